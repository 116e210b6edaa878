// The main window's start and end, driven as a user drives it: the first start, the settings
// file it loads and saves on close, a save that fails, and the question before deletions that
// were not applied are dropped, by Disconnect or by closing the window.
#include "FakeServerWindow.h"
#include "ScratchFiles.h"
#include "settings/Settings.h"
#include "TestClasses.h"
#include "Texts.h"
#include "ui/main/GridDelegate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vellmo::test;

namespace {

// Gives a password in its scrambled, stored form as raw bytes, so the data rows can write a loaded
// file's "password=" value and expect a saved one without spelling it out; both directions hold
// only if the window scrambles the same way.
QByteArray scrambled(const char *password)
{
    return QByteArray::fromStdString(vellmo::scramblePassword(password));
}

} // namespace

// Each test makes its own FakeServerWindow and never reuses one from another test.
class TestMainWindowLifecycle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Start and end.
    void firstStartWithoutSettingsFile();
    void storedSettings_data();
    void storedSettings();
    void closeSavesSettings_data();
    void closeSavesSettings();
    void saveFailureShowsErrorAndCloses();
    void destroyedWhileShowingMessages();

    // Asking before deletions are dropped.
    void disconnectConfirmation_data();
    void disconnectConfirmation();
    void disconnectWithoutDeletionsAsksNothing();
    void closeWhileConnected_data();
    void closeWhileConnected();
};

// QtTest calls this once before the first test slot, so the setting holds for every test here.
void TestMainWindowLifecycle::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

// --- Start and end --------------------------------------------------------------------------

void TestMainWindowLifecycle::firstStartWithoutSettingsFile()
{
    // A window built with no arguments starts without a settings file, as the next check confirms
    // on w.path.
    FakeServerWindow w;
    QVERIFY(!QFile::exists(w.path));
    for (const char *edit : {"userEdit", "passwordEdit", "serverEdit"})
        QVERIFY2(w.edit(edit)->text().isEmpty(), edit);
    for (const char *box : {"saveUserBox", "savePasswordBox", "saveServerBox", "headersBox"})
        QVERIFY2(!w.box(box)->isChecked(), box);
    QVERIFY(!w.action("gridAction")->isChecked());
    QVERIFY(!w.grid()->gridLines());
    // With every field empty Connect is disabled, yet it already carries its unconnected label and
    // is the default button.
    QVERIFY(!w.button("connectButton")->isEnabled());
    QCOMPARE(w.button("connectButton")->text(), QStringLiteral("&Connect"));
    QVERIFY(w.button("connectButton")->isDefault());
    for (const char *button : {"applyButton", "readButton", "deleteButton"})
        QVERIFY2(!w.button(button)->isEnabled(), button);
    // The start-up log has exactly four lines: a title with two " - " separators whose varying
    // parts are only counted, the update prompt, a link, then "Ready".
    const QStringList log = w.logLines();
    QCOMPARE(log.size(), 4);
    QVERIFY2(log[0].startsWith(QStringLiteral("Vellmo 1.3 - ")) && log[0].count(QStringLiteral(" - ")) == 2,
             qPrintable(log[0]));
    QCOMPARE(log[1], QStringLiteral("Check for updates at:"));
    QVERIFY2(log[2].startsWith(QStringLiteral("https://")), qPrintable(log[2]));
    QCOMPARE(log[3], QStringLiteral("Ready"));
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(w.list()->model()->rowCount(), 0);
    QVERIFY(!w.progress()->isVisible());
    QVERIFY(!busyCursor());
    // No connection exists yet, so its watchdog timer must not run.
    QVERIFY(!w.session().connection().watchdog().isRunning());
    // Focus starts in the user field, so the first keystrokes fill it.
    QCOMPARE(QApplication::focusWidget(), w.edit("userEdit"));
    // Starting wrote nothing.
    QVERIFY(!QFile::exists(w.path));
}

// Each row is a settings file's bytes and what the window should show after loading it; the last
// two columns say whether grid lines are on and whether Connect is enabled.
void TestMainWindowLifecycle::storedSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("fields");   // user, password, server
    QTest::addColumn<QList<bool>>("boxes");    // save user, save password, save server, headers
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("connectEnabled");
    QTest::newRow("every-field-kept")
        << "[settings]\nsaveusername=1\nusername=bob\nsavepassword=1\npassword=" + scrambled("secret")
               + "\nsaveserver=1\nserver=127.0.0.1\ngetheaders=1\ngridlines=1\nsecurity=none\n"
        << QStringList{"bob", "secret", "127.0.0.1"} << QList<bool>{true, true, true, true} << true << true;
    // With saveserver=0 the server field is still filled from server=, so a stored value is loaded
    // whatever its box says; gridlines=2 still counts as on.
    QTest::newRow("value-kept-while-its-box-is-off")
        << "[settings]\nsaveusername=1\nusername=bob\nsavepassword=1\npassword=" + scrambled("secret")
               + "\nsaveserver=0\nserver=127.0.0.1\ngetheaders=1\ngridlines=2\nsecurity=NONE\n"
        << QStringList{"bob", "secret", "127.0.0.1"} << QList<bool>{true, true, false, true} << true << true;
    // No server key leaves the server field empty, so Connect stays disabled and the test returns
    // before logging in; an empty password= gives an empty field.
    QTest::newRow("server-missing-connect-disabled")
        << QByteArray("[settings]\nsaveusername=1\nusername=bob\nsavepassword=0\npassword=\nsaveserver=0\n"
                      "getheaders=0\ngridlines=0\n")
        << QStringList{"bob", "", ""} << QList<bool>{true, false, false, false} << false << false;
    // The two UTF-8 bytes of the name's third letter are expected to become one character.
    QTest::newRow("utf8-user-name") << QByteArray("[settings]\nsaveusername=1\nusername=j\xC3\xBCrgen\n")
                                    << QStringList{QStringLiteral("j\u00FCrgen"), "", ""}
                                    << QList<bool>{true, false, false, false} << false << false;
    // The same letter as a single byte, which is not valid UTF-8, is expected to give the same
    // text.
    QTest::newRow("other-bytes-one-character-each") << QByteArray("[settings]\nsaveusername=1\nusername=j\xFCrgen\n")
                                                    << QStringList{QStringLiteral("j\u00FCrgen"), "", ""}
                                                    << QList<bool>{true, false, false, false} << false << false;
}

// Loads each file into a new window and compares every field, box and the grid flag in both the
// delegate and the menu action; rows with Connect enabled then log in, to show the loaded values
// are the ones used.
void TestMainWindowLifecycle::storedSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, fields);
    QFETCH(QList<bool>, boxes);
    QFETCH(bool, grid);
    QFETCH(bool, connectEnabled);
    FakeServerWindow w(ini);
    QCOMPARE(w.edit("userEdit")->text(), fields[0]);
    QCOMPARE(w.edit("passwordEdit")->text(), fields[1]);
    QCOMPARE(w.edit("serverEdit")->text(), fields[2]);
    QCOMPARE(w.box("saveUserBox")->isChecked(), boxes[0]);
    QCOMPARE(w.box("savePasswordBox")->isChecked(), boxes[1]);
    QCOMPARE(w.box("saveServerBox")->isChecked(), boxes[2]);
    QCOMPARE(w.box("headersBox")->isChecked(), boxes[3]);
    QCOMPARE(w.grid()->gridLines(), grid);
    QCOMPARE(w.action("gridAction")->isChecked(), grid);
    QCOMPARE(w.button("connectButton")->isEnabled(), connectEnabled);
    // Loading adds nothing to the four start-up log lines.
    QCOMPARE(w.logLines().size(), 4);
    if (!connectEnabled)
        return;
    // Enter in the user field connects at once; the stored "Get Headers" fetches headers.
    QTest::keyClick(w.edit("userEdit"), Qt::Key_Return);
    QCOMPARE(w.status(), QStringLiteral("Connecting... (127.0.0.1)"));
    // The connection completes, then the server answers the greeting, user, pass, a stat of one
    // 100-byte message and the list reply; the list ends with ".", after which the stored headers
    // setting asks for message 1's header with "top 1 0".
    w.net.completeConnect();
    for (const char *line : {"+OK ready", "+OK", "+OK", "+OK 1 100", "+OK", "1 100", "."})
        w.server(line);
    // The loaded password goes out unscrambled in "pass secret", not as the stored bytes.
    QCOMPARE(w.sent(), (QByteArrayList{"user bob", "pass secret", "stat", "list", "top 1 0"}));
    QCOMPARE(w.status(), QStringLiteral("Retrieving headers..."));
}

// Each row gives the three save boxes, the Security choice and the exact file expected after
// closing; every row turns headers and grid on, so getheaders=1 and gridlines=1 appear in all of
// them.
void TestMainWindowLifecycle::closeSavesSettings_data()
{
    QTest::addColumn<QList<bool>>("boxes"); // save user, save password, save server
    QTest::addColumn<QString>("security");  // the "Security" box's choice
    QTest::addColumn<QByteArray>("file");
    // The default choice writes no key: the file is as it always was.
    QTest::newRow("user-and-server-kept")
        << QList<bool>{true, false, true} << "Automatic"
        << QByteArray("[settings]\nsaveusername=1\nusername=bob\nsavepassword=0\npassword=\nsaveserver=1\n"
                      "server=pop.example.org:995\ngetheaders=1\ngridlines=1\n");
    // An unchecked box leaves its username or server key out entirely, whereas password= is
    // written in every row, empty unless its box is checked.
    QTest::newRow("password-kept-scrambled")
        << QList<bool>{false, true, false} << "Automatic"
        << "[settings]\nsaveusername=0\nsavepassword=1\npassword=" + scrambled("secret")
               + "\nsaveserver=0\ngetheaders=1\ngridlines=1\n";
    // "STLS required" is stored as security=stls after all the other keys.
    QTest::newRow("security-choice-kept")
        << QList<bool>{false, false, false} << "STLS required"
        << QByteArray("[settings]\nsaveusername=0\nsavepassword=0\npassword=\nsaveserver=0\ngetheaders=1\n"
                      "gridlines=1\nsecurity=stls\n");
}

// Fills the fields, sets the choices, turns the grid on with one trigger from its off start, then
// closes; any dialog is rejected, so an unexpected question would both refuse the close and show
// up in dialog().seen.
void TestMainWindowLifecycle::closeSavesSettings()
{
    QFETCH(QList<bool>, boxes);
    QFETCH(QString, security);
    QFETCH(QByteArray, file);
    FakeServerWindow w;
    w.fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("pop.example.org:995"));
    w.get<QComboBox>("securityBox")->setCurrentText(security);
    // setCurrentText changes nothing when no entry has that exact text, so this check keeps a
    // mistyped choice from silently saving the default.
    QCOMPARE(w.get<QComboBox>("securityBox")->currentText(), security);
    w.box("saveUserBox")->setChecked(boxes[0]);
    w.box("savePasswordBox")->setChecked(boxes[1]);
    w.box("saveServerBox")->setChecked(boxes[2]);
    w.box("headersBox")->setChecked(true);
    w.action("gridAction")->trigger();
    w.answer([](QDialog *dialog) { dialog->reject(); });
    QVERIFY(w.form->close());
    QVERIFY(!w.form->isVisible());
    // Runs queued events, so a dialog posted after close() would be seen before the check.
    QCoreApplication::processEvents();
    QVERIFY(!w.dialog().seen);
    // The comparison is byte for byte, so key order and line endings count.
    QCOMPARE(fileContent(w.path), file);
}

void TestMainWindowLifecycle::saveFailureShowsErrorAndCloses()
{
    QTemporaryDir dir;
    // The settings file would need a directory where a plain file stands. Its name looks like
    // markup: the box shows it as it is.
    const QString blocker = dir.filePath(QStringLiteral("<i>blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The settings path runs through the plain file as if it were a directory, so writing there
    // fails.
    const QString path = blocker + QStringLiteral("/Vellmo.ini");
    FakeServerWindow w({}, path);
    w.box("saveUserBox")->setChecked(true);
    w.answerButton(QMessageBox::Ok);
    QVERIFY(w.form->close());
    QVERIFY(w.dialog().seen);
    QCOMPARE(w.dialog().title, QStringLiteral("Vellmo"));
    // The path appears with its "<i>" as typed, and plainText confirms the box did not treat it as
    // markup.
    QCOMPARE(w.dialog().text, QStringLiteral("Unable to write to ") + path);
    QVERIFY(w.dialog().plainText);
    // The failed save does not stop the close: the window is hidden after the error is confirmed.
    QVERIFY(!w.form->isVisible());
}

void TestMainWindowLifecycle::destroyedWhileShowingMessages()
{
    // The program ends with its window still shown (the desktop session ends, say): the list
    // must not read the session's messages once they are gone.
    auto w = std::make_unique<FakeServerWindow>();
    // Three rows listed and one selected, so the view holds rows and a selection into the
    // session's messages at destruction.
    w->list({"1 100", "2 200", "3 300"});
    w->selectRows({1});
    QVERIFY(w->list()->isVisible());
    // The flag is copied out before the window goes, so it can still be read once the window and
    // all it owns are destroyed.
    const std::shared_ptr<bool> outlived = w->viewOutlivedMessages;
    w.reset();
    QVERIFY2(!*outlived, "the list view still showed rows of the destroyed session's messages");
}

// --- Asking before deletions are dropped ----------------------------------------------------

void TestMainWindowLifecycle::disconnectConfirmation_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("disconnects");
    // The answer strings are matched below to pick how the question box is answered.
    QTest::newRow("cancel-keeps-everything") << "cancel" << false;
    QTest::newRow("closing-the-box-is-cancel") << "close" << false;
    // Cancel is the default: Enter keeps the deletions waiting.
    QTest::newRow("enter-is-cancel") << "enter" << false;
    QTest::newRow("ok-disconnects") << "ok" << true;
}

// One message of two is marked but not applied, so Apply is enabled; clicking Connect, labelled
// "Dis&connect" while connected, must ask first, and only OK disconnects.
void TestMainWindowLifecycle::disconnectConfirmation()
{
    QFETCH(QString, answer);
    QFETCH(bool, disconnects);
    FakeServerWindow w;
    w.deleteFirstOfTwo();
    QVERIFY(w.button("applyButton")->isEnabled());
    const QString status = w.status();
    QCOMPARE(status, QStringLiteral("1 message"));
    // The reply is scripted before the click, so it is in place when the question box appears.
    if (answer == QLatin1String("ok"))
        w.answerButton(QMessageBox::Ok);
    else if (answer == QLatin1String("cancel"))
        w.answerButton(QMessageBox::Cancel);
    else if (answer == QLatin1String("enter"))
        w.answer([](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    else
        w.answer([](QDialog *dialog) { dialog->close(); });
    w.click("connectButton");
    QVERIFY(w.dialog().seen);
    QCOMPARE(w.dialog().title, QStringLiteral("Confirm"));
    QCOMPARE(w.dialog().text, ShownDisconnectQuestion());
    // With OK the connection closes exactly once and the status reads "Disconnected"; on any other
    // answer connection, status, Apply and the button label stay as they were.
    QCOMPARE(w.session().isConnected(), !disconnects);
    QCOMPARE(w.net.closes, disconnects ? 1 : 0);
    QCOMPARE(w.status(), disconnects ? QStringLiteral("Disconnected") : status);
    QCOMPARE(w.button("applyButton")->isEnabled(), !disconnects);
    QCOMPARE(w.button("connectButton")->text(), disconnects ? QStringLiteral("&Connect") : QStringLiteral("Dis&connect"));
    // No command goes out in any case: disconnecting drops the deletions without sending them.
    QCOMPARE(w.sent(), QByteArrayList{});
}

// With nothing marked Disconnect asks nothing; the callback rejects any dialog, so a question
// would both stop the disconnect and set dialog().seen.
void TestMainWindowLifecycle::disconnectWithoutDeletionsAsksNothing()
{
    FakeServerWindow w;
    w.list({"1 100"});
    QVERIFY(!w.button("applyButton")->isEnabled());
    w.answer([](QDialog *dialog) { dialog->reject(); });
    w.click("connectButton");
    QCoreApplication::processEvents();
    QVERIFY(!w.dialog().seen);
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    QCOMPARE(w.net.closes, 1);
    QVERIFY(!w.session().isConnected());
    // The listed row stays in the list after disconnecting.
    QCOMPARE(w.column(0), QStringList{"1"});
    QCOMPARE(w.sent(), QByteArrayList{});
}

void TestMainWindowLifecycle::closeWhileConnected_data()
{
    QTest::addColumn<bool>("deletionsWaiting");
    QTest::addColumn<QString>("answer");
    QTest::newRow("deletions-waiting-cancel-keeps-the-window") << true << "cancel";
    QTest::newRow("deletions-waiting-ok-closes") << true << "ok";
    QTest::newRow("no-deletions-waiting-asks-nothing") << false << "";
}

void TestMainWindowLifecycle::closeWhileConnected()
{
    QFETCH(bool, deletionsWaiting);
    QFETCH(QString, answer);
    // Only the first row cancels; "ok" and the empty answer of the no-deletions row both let the
    // close go on.
    const bool cancel = answer == QLatin1String("cancel");
    FakeServerWindow w;
    // Save-user is checked so a written file can be recognised by its username line.
    w.box("saveUserBox")->setChecked(true);
    if (deletionsWaiting) {
        w.deleteFirstOfTwo();
        w.answerButton(cancel ? QMessageBox::Cancel : QMessageBox::Ok);
    } else {
        w.list({"1 100", "2 200"});
        w.answer([](QDialog *dialog) { dialog->reject(); });
    }
    // close() returns false only when the question is cancelled.
    QCOMPARE(w.form->close(), !cancel);
    QCoreApplication::processEvents();
    QCOMPARE(w.dialog().seen, deletionsWaiting);
    if (deletionsWaiting) {
        QCOMPARE(w.dialog().title, QStringLiteral("Confirm"));
        QCOMPARE(w.dialog().text, ShownDisconnectQuestion());
    }
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.form->isVisible(), cancel);
    QCOMPARE(w.session().isConnected(), cancel);
    // A refused close keeps the window, the connection and Apply, and writes no settings file; an
    // accepted one closes the connection once and saves.
    QCOMPARE(w.net.closes, cancel ? 0 : 1);
    if (cancel) {
        QVERIFY(w.button("applyButton")->isEnabled());
        QCOMPARE(w.button("connectButton")->text(), QStringLiteral("Dis&connect"));
        QVERIFY(!QFile::exists(w.path));
    } else {
        const QByteArray saved = fileContent(w.path);
        // Only the start of the saved file is compared.
        QVERIFY2(saved.startsWith("[settings]\nsaveusername=1\nusername=bob\n"), saved.constData());
    }
}

VELLMO_TEST_CLASS(TestMainWindowLifecycle);
#include "mainwindow_lifecycle.moc"
