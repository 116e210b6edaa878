// Where the main window keeps the password, with a real keyring and without one: a file with
// the scrambled password still loads, and a save with a keyring moves the password there and
// out of the file; without one the file keeps it scrambled as always. The password comes from
// the keyring at the start, unless the user typed first; clearing the box or unticking
// "save password" removes it; the label beside the box says where it is kept.
#include "FakeServerWindow.h"
#include "FakeTransport.h"
#include "KeyringCase.h"
#include "ScratchFiles.h"
#include "TestClasses.h"
#include "secrets/SecretStore.h"
#include "settings/Settings.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PasswordKeeping.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::keyring;
using Outcome = SecretStore::Outcome;

namespace {

const QString kBobKey = QStringLiteral("password:bob@pop.example.org:995");

// Bob's settings, every value kept, the password's stored form as given.
QByteArray bobsFile(const QByteArray &storedPassword, bool savePassword = true)
{
    return "[settings]\nsaveusername=1\nusername=bob\nsavepassword=" + QByteArray(savePassword ? "1" : "0")
           + "\npassword=" + storedPassword + "\nsaveserver=1\nserver=pop.example.org:995\ngetheaders=0\ngridlines=0\n";
}

QByteArray scrambledForm(const char *password)
{
    return QByteArray::fromStdString(scramblePassword(password));
}

QLabel *storageLabel(const WindowDriver &w)
{
    return w.get<QLabel>("passwordStorageLabel");
}

const QString kInKeyring = QStringLiteral("Kept in the system keyring");
const QString kInFile = QStringLiteral("Kept in Vellmo.ini (scrambled): no keyring answered");

} // namespace

class TestPasswordKeepingWindow : public QObject {
    Q_OBJECT

    bool withKeyring = false;
    SecretStore store;

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        const std::optional<bool> expected = keyringExpected();
        QVERIFY2(expected, "run through tests/support/with-keyring.sh, which sets VELLMO_TEST_KEYRING");
        withKeyring = *expected;
    }
    // Each case starts and ends with no entry of bob's.
    void init() { removeSecret(store, kBobKey); }
    void cleanup() { removeSecret(store, kBobKey); }

    void labelSaysWhereItIsKept()
    {
        FakeServerWindow w;
        QLabel *label = storageLabel(w);
        QTRY_COMPARE(label->text(), withKeyring ? kInKeyring : kInFile);
        QCOMPARE(accessibleName(label), QStringLiteral("Password storage"));
        QCOMPARE(label->accessibleDescription(), label->text());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        const QString remembers = w.box("savePasswordBox")->accessibleDescription();
        QCOMPARE(remembers, withKeyring ? QStringLiteral("Remember the password (kept in the system keyring)")
                                        : QStringLiteral("Remember the password (kept scrambled, not encrypted, in Vellmo.ini)"));
        QVERIFY(label->isVisible());
        // Beside the password box, on its line.
        const QRect edit = w.edit("passwordEdit")->geometry();
        QVERIFY(label->geometry().left() > edit.right());
        QVERIFY(label->geometry().top() < edit.bottom() && label->geometry().bottom() > edit.top());
    }

    // A file of today, the password scrambled in it: the window shows it at once; the next
    // save with a keyring moves it there and leaves the file's password empty.
    void scrambledFileMovesToKeyring()
    {
        FakeServerWindow w(bobsFile(scrambledForm("secret")));
        QCOMPARE(w.edit("passwordEdit")->text(), QStringLiteral("secret"));
        QVERIFY(w.form->close());
        QCOMPARE(fileContent(w.path), bobsFile(withKeyring ? QByteArray() : scrambledForm("secret")));
        const Answered kept = readSecret(store, kBobKey);
        QCOMPARE(kept.outcome, withKeyring ? Outcome::Done : Outcome::NoKeyring);
        QCOMPARE(kept.secret, withKeyring ? QByteArray("secret") : QByteArray());
    }

    // With the password in the keyring the box fills when the answer comes, and Connect with
    // it; a second start and save keep it where it is.
    void passwordComesFromKeyring()
    {
        if (withKeyring)
            QCOMPARE(writeSecret(store, kBobKey, "s\xC3\xA9same").outcome, Outcome::Done);
        FakeServerWindow w(bobsFile({}));
        const QString expected = withKeyring ? QStringLiteral("s\u00E9same") : QString();
        QTRY_COMPARE(storageLabel(w)->text(), withKeyring ? kInKeyring : kInFile);
        QTRY_COMPARE(w.edit("passwordEdit")->text(), expected);
        QCOMPARE(w.button("connectButton")->isEnabled(), withKeyring);
        QVERIFY(w.form->close());
        QCOMPARE(fileContent(w.path), bobsFile({}));
        QCOMPARE(readSecret(store, kBobKey).secret, withKeyring ? QByteArray("s\xC3\xA9same") : QByteArray());
    }

    // What the user types before the keyring answers stays.
    void typingBeforeTheAnswerWins()
    {
        if (!withKeyring)
            QSKIP("needs a keyring");
        QCOMPARE(writeSecret(store, kBobKey, "stored").outcome, Outcome::Done);
        ScratchDir files;
        const std::string path = files.fileWith(bobsFile({}).toStdString());
        FakeTransport net;
        // Made, not shown: no event has run, so no answer has come yet.
        MainWindow window(&net, path);
        auto *keeping = window.findChild<PasswordKeeping *>();
        QVERIFY(keeping);
        QSignalSpy answers(keeping, &PasswordKeeping::answered);
        auto *edit = window.findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        QVERIFY(edit->text().isEmpty());
        QTest::keyClicks(edit, QStringLiteral("typed"));
        // The probe's answer and the password's.
        QTRY_COMPARE(answers.count(), 2);
        QCOMPARE(edit->text(), QStringLiteral("typed"));
    }

    // A close while the answer is still on its way waits for it: the password is not lost.
    void closeBeforeTheAnswerKeepsThePassword()
    {
        if (withKeyring)
            QCOMPARE(writeSecret(store, kBobKey, "stored").outcome, Outcome::Done);
        ScratchDir files;
        const std::string path = files.fileWith(bobsFile({}).toStdString());
        {
            FakeTransport net;
            MainWindow window(&net, path);
            QVERIFY(window.close());
        }
        QCOMPARE(fileContent(QString::fromStdString(path)), bobsFile({}));
        QCOMPARE(readSecret(store, kBobKey).secret, withKeyring ? QByteArray("stored") : QByteArray());
    }

    // An empty box, or "save password" unticked, and a save: no entry, no password in the file.
    void clearingRemoves_data()
    {
        QTest::addColumn<bool>("clearBox");
        QTest::addColumn<bool>("untick");
        QTest::newRow("box-cleared") << true << false;
        QTest::newRow("save-unticked") << false << true;
    }
    void clearingRemoves()
    {
        QFETCH(bool, clearBox);
        QFETCH(bool, untick);
        if (withKeyring)
            QCOMPARE(writeSecret(store, kBobKey, "stored").outcome, Outcome::Done);
        // The file keeps it too, as a file of today would.
        FakeServerWindow w(bobsFile(scrambledForm("stored")));
        QCOMPARE(w.edit("passwordEdit")->text(), QStringLiteral("stored"));
        if (clearBox)
            w.edit("passwordEdit")->clear();
        if (untick)
            w.box("savePasswordBox")->setChecked(false);
        QVERIFY(w.form->close());
        QCOMPARE(fileContent(w.path), bobsFile({}, !untick));
        QCOMPARE(readSecret(store, kBobKey).outcome, withKeyring ? Outcome::NotFound : Outcome::NoKeyring);
    }

    // A new password saved from an empty start: into the keyring, or scrambled into the file.
    void newPasswordSaved()
    {
        FakeServerWindow w;
        w.fill(QStringLiteral("bob"), QStringLiteral("fresh"), QStringLiteral("pop.example.org:995"));
        w.get<QComboBox>("securityBox")->setCurrentIndex(0);
        for (const char *box : {"saveUserBox", "savePasswordBox", "saveServerBox"})
            w.box(box)->setChecked(true);
        QVERIFY(w.form->close());
        QCOMPARE(fileContent(w.path), bobsFile(withKeyring ? QByteArray() : scrambledForm("fresh")));
        QCOMPARE(readSecret(store, kBobKey).secret, withKeyring ? QByteArray("fresh") : QByteArray());
    }
};

VELLMO_TEST_CLASS(TestPasswordKeepingWindow);

#include "passwordkeeping_window.moc"
