// What scripts/demo sets up, checked piece by piece: the stored password form it writes
// (the program must read it back), its settings file, and its sample mailbox as Dovecot
// serves it.
#include "DemoLibrary.h"
#include "Dovecot.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using vellmo::test::Dovecot;
using vellmo::test::Pop3Probe;
using vellmo::test::RunDemoLibrary;

namespace {

// Reads every .eml file in the directory in file-name order, so two runs of the generator compare
// message by message. A file that cannot be opened is skipped, and a directory with none gives an
// empty list.
QList<QByteArray> ReadMailbox(const QString &dir)
{
    QList<QByteArray> messages;
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(QDir(dir).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            messages << file.readAll();
    }
    return messages;
}

// The value of a header field of a raw message, folded lines joined.
QByteArray Header(const QByteArray &message, const QByteArray &name)
{
    // The header section ends at the first empty line; the lines are split on line feeds only.
    const QByteArray head = message.left(message.indexOf("\n\n"));
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The name must match exactly, case included, followed by a colon and a space.
        if (!lines[i].startsWith(name + ": "))
            continue;
        QByteArray value = lines[i].mid(name.size() + 2);
        // Continuation lines start with a blank or a tab and are appended with that blank kept;
        // "Subject: a" followed by " b" gives "a b".
        while (i + 1 < lines.size() && (lines[i + 1].startsWith(' ') || lines[i + 1].startsWith('\t')))
            value += lines[++i];
        return value;
    }
    // A missing header gives a default-constructed, null array; mailboxVariety uses isNull to find
    // a message without a Subject.
    return {};
}

} // namespace

// Runs the demo library's entry points and compares what they produce with what the program and
// Dovecot expect.
class TestE2eDemo : public QObject {
    Q_OBJECT

private slots:
    // The sample mailbox is generated once into a temporary directory and read into m_messages;
    // mailboxVariety, mailboxBodies and dovecotServesTheMailbox all use that copy.
    void initTestCase()
    {
        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
        QVERIFY(m_mailDir.isValid());
        // A null result from RunDemoLibrary counts as a failed run.
        QVERIFY(!RunDemoLibrary({QStringLiteral("vellmo_demo_mailbox"), m_mailDir.path()}).isNull());
        m_messages = ReadMailbox(m_mailDir.path());
    }

    void scramble_data()
    {
        QTest::addColumn<QByteArray>("password");
        // The stored form the demo writes into the settings file for the given password.
        QTest::addColumn<QByteArray>("stored");

        // s = code + key code: 's' 115 + 'Q' 81 = 196 = 12 * 16 + 4 -> '-' '%', and so on.
        QTest::newRow("secret") << QByteArray("secret") << QByteArray("-%.0*+*&.&-!");
        // The tenth character takes the key's first again: 'j' 106 + 'Q' 81 = 187 -> ',' ','.
        QTest::newRow("key-starts-over-after-nine")
            << QByteArray("abcdefghij") << QByteArray(",#.-*+)(.&,#**+)/\",,");
        // 'Z' 90 + 'Q' 81 = 171 -> '+' ','; '9' 57 + 'z' 122 = 179 -> ',' '$'.
        QTest::newRow("capital-and-digit") << QByteArray("Z9") << QByteArray("+,,$");
    }

    // Checks both directions: the demo's output matches the stored form, and the program's own
    // unscramblePassword gives the password back.
    void scramble()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, stored);
        QCOMPARE(RunDemoLibrary({QStringLiteral("vellmo_demo_scramble"), QString::fromLatin1(password)}),
                 stored);
        QCOMPARE(vellmo::unscramblePassword(stored.toStdString()), password.toStdString());
    }

    // The generated password must be exactly twelve ASCII letters or digits. The demo's scramble
    // and the program's scramblePassword must agree on it, and it must round-trip.
    void generatedPasswordIsReadBackByTheProgram()
    {
        const QByteArray password = RunDemoLibrary({QStringLiteral("vellmo_demo_password")});
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{12}$"))
                     .match(QString::fromLatin1(password))
                     .hasMatch(),
                 password.constData());
        const QByteArray stored =
            RunDemoLibrary({QStringLiteral("vellmo_demo_scramble"), QString::fromLatin1(password)});
        QCOMPARE(stored.toStdString(), vellmo::scramblePassword(password.toStdString()));
        QCOMPARE(vellmo::unscramblePassword(stored.toStdString()), password.toStdString());
    }

    // The vellmo subdirectory does not exist in the fresh temporary directory, so the demo must
    // create it when writing the file.
    void settingsFile()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QString path = config.filePath(QStringLiteral("vellmo/Vellmo.ini"));
        QVERIFY(!RunDemoLibrary({QStringLiteral("vellmo_demo_settings"), path,
                                 QStringLiteral("127.0.0.1:24567"), QStringLiteral("secret")})
                     .isNull());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file is compared byte for byte; the password line is the stored form of
        // "secret" from the scramble data.
        QCOMPARE(file.readAll(), QByteArray("[settings]\n"
                                            "saveusername=1\n"
                                            "username=demo\n"
                                            "savepassword=1\n"
                                            "password=-%.0*+*&.&-!\n"
                                            "saveserver=1\n"
                                            "server=127.0.0.1:24567\n"
                                            "getheaders=1\n"
                                            "gridlines=0\n"));
        // Mode 0600: the file holds the password.
        QCOMPARE(QFileInfo(path).permissions().toInt(),
                 (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser).toInt());
    }

    // Each row names a header and a pattern that at least one generated message must match.
    void mailboxVariety_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("pattern");

        QTest::newRow("subject-utf8-b") << QByteArray("Subject") << QStringLiteral("=\\?UTF-8\\?B\\?");
        QTest::newRow("subject-utf8-q") << QByteArray("Subject") << QStringLiteral("=\\?UTF-8\\?Q\\?");
        QTest::newRow("subject-latin1-q") << QByteArray("Subject") << QStringLiteral("=\\?ISO-8859-1\\?Q\\?");
        QTest::newRow("subject-two-words") << QByteArray("Subject") << QStringLiteral("\\?= =\\?");
        QTest::newRow("subject-folded") << QByteArray("Subject") << QStringLiteral("digest: 12");
        QTest::newRow("sender-utf8-b") << QByteArray("From") << QStringLiteral("^=\\?UTF-8\\?B\\?");
        QTest::newRow("sender-utf8-q") << QByteArray("From") << QStringLiteral("^=\\?UTF-8\\?Q\\?");
        QTest::newRow("sender-latin1-q") << QByteArray("From") << QStringLiteral("^=\\?ISO-8859-1\\?Q\\?");
        QTest::newRow("subject-koi8-r") << QByteArray("Subject") << QStringLiteral("=\\?KOI8-R\\?B\\?");
        QTest::newRow("subject-iso-2022-jp") << QByteArray("Subject") << QStringLiteral("=\\?ISO-2022-JP\\?B\\?");
        QTest::newRow("multipart-mixed") << QByteArray("Content-Type") << QStringLiteral("^multipart/mixed;");
        QTest::newRow("html-only") << QByteArray("Content-Type") << QStringLiteral("^text/html;");
        QTest::newRow("date-plus-0100") << QByteArray("Date") << QStringLiteral(" \\+0100$");
        QTest::newRow("date-minus-0500") << QByteArray("Date") << QStringLiteral(" -0500$");
        QTest::newRow("date-gmt") << QByteArray("Date") << QStringLiteral(" GMT$");
        QTest::newRow("date-ut") << QByteArray("Date") << QStringLiteral(" UT$");
        QTest::newRow("date-est") << QByteArray("Date") << QStringLiteral(" EST$");
        QTest::newRow("date-pdt") << QByteArray("Date") << QStringLiteral(" PDT$");
        QTest::newRow("date-military") << QByteArray("Date") << QStringLiteral(":\\d\\d [A-IK-Z]$");
        QTest::newRow("date-no-day-name") << QByteArray("Date") << QStringLiteral("^\\d");
        QTest::newRow("date-two-digit-year") << QByteArray("Date") << QStringLiteral(" \\d\\d \\d\\d:");
        QTest::newRow("no-subject") << QByteArray("Subject") << QString(); // a message without
    }

    // Passes at the first message whose header matches. Values are read as Latin-1, so each raw
    // byte stays one character for the pattern. The mailbox must hold exactly 29 messages.
    void mailboxVariety()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, pattern);
        QCOMPARE(m_messages.size(), 29);
        for (const QByteArray &message : std::as_const(m_messages)) {
            const QByteArray value = Header(message, header);
            if (pattern.isEmpty() ? value.isNull()
                                  : QRegularExpression(pattern).match(QString::fromLatin1(value)).hasMatch())
                return;
        }
        QFAIL("no message has such a header");
    }

    // Looks for the body lines that POP3 dot-stuffing and blank-line handling must survive, then
    // generates the mailbox again to check that the output is the same each time.
    void mailboxBodies()
    {
        const QByteArray all = m_messages.join();
        QVERIFY(all.contains("\n.profile and .bashrc"));   // a line starting with a dot
        QVERIFY(all.contains("\n   .\n"));                 // blanks and a dot
        QVERIFY(all.contains("\n.\n"));                    // a dot alone
        QVERIFY(all.contains("\n        \n"));             // blanks only
        QVERIFY(all.contains("\n    Two roads diverged")); // indented lines

        QTemporaryDir again;
        QVERIFY(!RunDemoLibrary({QStringLiteral("vellmo_demo_mailbox"), again.path()}).isNull());
        QCOMPARE(ReadMailbox(again.path()), m_messages); // the same every time
    }

    // Loads the generated mailbox into Dovecot and checks it over POP3: STAT must report 29
    // messages and the sum of their POP3 sizes, and LIST must number them 1 to 29.
    void dovecotServesTheMailbox()
    {
        std::vector<std::string> messages;
        std::size_t sum = 0;
        for (const QByteArray &message : std::as_const(m_messages)) {
            messages.push_back(message.toStdString());
            sum += Dovecot::Pop3Size(messages.back());
        }
        QVERIFY2(m_dovecot.SetMailbox("demo-mailbox", "DemoPass123", messages), m_dovecot.error().c_str());

        Pop3Probe pop3;
        QCOMPARE(pop3.LogIn(m_dovecot.port(), "demo-mailbox", "DemoPass123"), QByteArray());
        QCOMPARE(pop3.Command("STAT"), "+OK 29 " + QByteArray::number(qulonglong(sum)));
        QVERIFY(pop3.Command("LIST").startsWith("+OK"));
        const QList<QByteArray> list = pop3.ReadBody();
        QCOMPARE(list.size(), 29);
        qulonglong largest = 0;
        for (qsizetype i = 0; i < list.size(); ++i) {
            QVERIFY(list[i].startsWith(QByteArray::number(i + 1) + ' '));
            largest = std::max(largest, list[i].mid(list[i].indexOf(' ') + 1).toULongLong());
        }
        // At least one message must be over 3,000,000 bytes.
        QVERIFY2(largest > 3000000, QByteArray::number(largest).constData());

        // The dot lines go out stuffed.
        QVERIFY(pop3.Command("RETR 9").startsWith("+OK"));
        // ReadBody keeps the dot stuffing, so each line that starts with a dot arrives with one
        // more; "   ." starts with blanks and arrives unchanged.
        const QList<QByteArray> body = pop3.ReadBody();
        QVERIFY(body.contains("..profile and .bashrc are hidden files"));
        QVERIFY(body.contains("   ."));
        QVERIFY(body.contains(".."));
        QVERIFY(body.contains("...."));
        QVERIFY(pop3.Command("QUIT").startsWith("+OK"));
    }

private:
    Dovecot m_dovecot;
    QTemporaryDir m_mailDir;
    // The generated messages in file-name order, as ReadMailbox returns them.
    QList<QByteArray> m_messages;
};

QTEST_GUILESS_MAIN(TestE2eDemo)
#include "tst_e2e_demo.moc"
