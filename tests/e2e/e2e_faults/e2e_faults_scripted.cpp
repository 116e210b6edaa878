// Faults that need exact bytes, against the scripted server: a server that goes quiet after
// its greeting or closes right after a reply, a reset in the middle of a message, a greeting
// without end, and a line feed inside the greeting. The window shows what happened and
// connects again.
#include "E2eFaultsTests.h"
#include "E2eWindow.h"
#include "ScriptedServer.h"
#include "TestClasses.h"
#include "textview/PlainTextView.h"

#include <QTest>

using vellmo::Phase;
using vellmo::test::E2eWindow;
using vellmo::test::kServerWaitMs;
using vellmo::test::ScriptedServer;
using namespace vellmo::test::faults;

namespace {

// The conversation the scripted server plays, step by step: the command it awaits (none for
// the greeting) and its reply.
struct ScriptStep {
    QByteArray phase;
    QByteArray command;
    QByteArray reply;
};

const QString kScriptUser = QStringLiteral("scripted-user");
const QString kScriptPassword = QStringLiteral("Scripted-pw-1");

const QList<ScriptStep> kScript{
    {"greeting", "", "+OK scripted server ready\r\n"},
    {"user", "user scripted-user", "+OK user accepted\r\n"},
    {"pass", "pass Scripted-pw-1", "+OK mailbox open\r\n"},
    {"stat", "stat", "+OK 2 40\r\n"},
    {"list", "list", "+OK 2 messages\r\n1 22\r\n2 18\r\n.\r\n"},
    {"retr", "retr 1", "+OK 22 octets\r\nSubject: one\r\n\r\nbody\r\n.\r\n"},
};

} // namespace

class TestE2eFaultsScripted : public QObject {
    Q_OBJECT

    // The window on the scripted server, logged in and so on up to the step `last`, whose reply
    // is the latest the server sent. Before "retr" the user reads the first message.
    static void playUpTo(ScriptedServer &server, E2eWindow &w, const QByteArray &last)
    {
        w.fill(kScriptUser, kScriptPassword, QString::fromStdString(server.Address()));
        w.click("connectButton");
        QVERIFY(server.WaitForClient());
        for (const ScriptStep &step : kScript) {
            if (step.phase == "retr") {
                QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("2 messages"), kServerWaitMs);
                w.clickRow(0);
                w.click("readButton");
            }
            if (!step.command.isEmpty())
                QCOMPARE(QByteArray::fromStdString(server.NextLine()), step.command);
            server.Send(step.reply);
            if (step.phase == last)
                return;
        }
        QFAIL("no such step");
    }

    // The window connects to a new scripted server and logs in there.
    static void connectsAgain(E2eWindow &w)
    {
        ScriptedServer again;
        w.edit("serverEdit")->setText(QString::fromStdString(again.Address()));
        w.click("connectButton");
        QVERIFY(again.WaitForClient());
        again.Send("+OK here again\r\n");
        QCOMPARE(QByteArray::fromStdString(again.NextLine()), QByteArray("user scripted-user"));
        QCOMPARE(w.status(), QStringLiteral("Logging in..."));
        QVERIFY(w.session().isBusy());
    }

private slots:
    void greetingThenSilence()
    {
        ScriptedServer server;
        E2eWindow w;
        playUpTo(server, w, "greeting");
        QCOMPARE(QByteArray::fromStdString(server.NextLine()), QByteArray("user scripted-user"));
        QCOMPARE(w.session().phase(), Phase::LoggingIn);
        QVERIFY(w.session().connection().watchdog().isRunning());

        runOutWatchdog(w);
        // The time-out closes the connection, without quit.
        QCOMPARE(w.status(), kTimedOut);
        QCOMPARE(w.logLines().last(), kTimedOut);
        QTRY_VERIFY_WITH_TIMEOUT(server.ClientDisconnected(), kServerWaitMs);
        QVERIFY(server.Pending().isEmpty()); // no quit on the way out
        checkAnswering(w, false);
        if (QTest::currentTestFailed())
            return;
        connectsAgain(w);
    }

    void serverClosesAfterReply_data()
    {
        QTest::addColumn<QByteArray>("phase");   // the step whose reply comes just before the close
        QTest::addColumn<QStringList>("logTail"); // the log from that reply on

        QTest::newRow("after-greeting")
            << QByteArray("greeting")
            << QStringList{"<Server> +OK scripted server ready", "Logging in...", kClosed};
        QTest::newRow("after-user") << QByteArray("user") << QStringList{"<Server> +OK user accepted", kClosed};
        QTest::newRow("after-pass") << QByteArray("pass")
                                    << QStringList{"<Server> +OK mailbox open", "Checking messages...", kClosed};
        QTest::newRow("after-stat") << QByteArray("stat") << QStringList{"<Server> +OK 2 40", kClosed};
        // The status line of a listing is not logged: the one before is stat's.
        QTest::newRow("after-list") << QByteArray("list") << QStringList{"<Server> +OK 2 40", "2 messages", kClosed};
        QTest::newRow("after-retr")
            << QByteArray("retr")
            << QStringList{"Retrieving message 1...", "<Server> +OK 22 octets", "Done", kClosed};
    }

    void serverClosesAfterReply()
    {
        QFETCH(QByteArray, phase);
        QFETCH(QStringList, logTail);
        ScriptedServer server;
        E2eWindow w;
        playUpTo(server, w, phase);
        if (QTest::currentTestFailed())
            return;
        server.Close();

        QTRY_COMPARE_WITH_TIMEOUT(w.status(), kClosed, kServerWaitMs);
        const QStringList log = w.logLines();
        QCOMPARE(log.mid(log.size() - logTail.size()), logTail);
        QVERIFY2(!w.logText().contains(QStringLiteral("Error")), qPrintable(w.logText()));
        checkAnswering(w, false);
        if (QTest::currentTestFailed())
            return;
        for (const char *button : {"readButton", "deleteButton", "applyButton"})
            QVERIFY2(!w.button(button)->isEnabled(), button);
        if (phase == "list" || phase == "retr")
            QCOMPARE(w.column(0), (QStringList{"1", "2"})); // the list keeps its rows
        if (phase == "retr") {
            // The whole message came before the close.
            QCOMPARE(w.readers().size(), 1);
            ReaderWindow *reader = w.readers().first();
            QVERIFY(reader->isVisible());
            QCOMPARE(reader->view()->toPlainText(), QStringLiteral("Subject: one\n\nbody"));
        }
        connectsAgain(w);
    }

    void resetInsideMessage()
    {
        ScriptedServer server;
        E2eWindow w;
        playUpTo(server, w, "list");
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("2 messages"), kServerWaitMs);
        w.clickRow(0);
        w.click("readButton");
        QCOMPARE(QByteArray::fromStdString(server.NextLine()), QByteArray("retr 1"));
        server.Send("+OK 40 octets\r\nSubject: one\r\n\r\nfirst body line\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(w.form->latestReader() && w.form->latestReader()->lineCount() == 3, kServerWaitMs);
        QCOMPARE(w.session().phase(), Phase::Retrieving);

        server.Reset();
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), kClosed, kServerWaitMs);
        const QStringList log = w.logLines();
        QCOMPARE(log.mid(log.size() - 3), (QStringList{"Retrieving message 1...", "<Server> +OK 40 octets", kClosed}));
        checkAnswering(w, false);
        if (QTest::currentTestFailed())
            return;

        // The reader keeps what came, complete as far as it goes, and can be closed.
        QCOMPARE(w.readers().size(), 1);
        ReaderWindow *reader = w.readers().first();
        QVERIFY(reader->isVisible());
        QCOMPARE(reader->view()->toPlainText(), QStringLiteral("Subject: one\n\nfirst body line"));
        QVERIFY(reader->close());
        connectsAgain(w);
    }

    void greetingLineLength_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<bool>("accepted");

        const QByteArray start = "+OK ";
        QTest::newRow("8192-bytes-then-line-end") << start + QByteArray(8192 - 4, 'x') + "\r\n" << true;
        QTest::newRow("8193-bytes-no-line-end") << start + QByteArray(8193 - 4, 'x') << false;
        QTest::newRow("8193-bytes-then-line-end") << start + QByteArray(8193 - 4, 'x') + "\r\n" << false;
        QTest::newRow("65536-bytes-no-line-end") << start + QByteArray(65536 - 4, 'x') << false;
    }

    void greetingLineLength()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(bool, accepted);
        ScriptedServer server;
        E2eWindow w;
        w.fill(kScriptUser, kScriptPassword, QString::fromStdString(server.Address()));
        w.click("connectButton");
        QVERIFY(server.WaitForClient());
        server.Send(greeting);

        if (accepted) {
            QCOMPARE(QByteArray::fromStdString(server.NextLine()), QByteArray("user scripted-user"));
            QCOMPARE(w.status(), QStringLiteral("Logging in..."));
            QVERIFY(w.session().isConnected());
            return;
        }
        // The program ends the connection itself, without quit, and logs nothing of the line.
        const QString tooLong = QStringLiteral("Error - Server sent a line longer than 8192 bytes");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), tooLong, kServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(server.ClientDisconnected(), kServerWaitMs);
        QVERIFY(server.Pending().isEmpty());
        const QStringList log = w.logLines();
        QCOMPARE(log.last(), tooLong);
        QCOMPARE(log.filter(QStringLiteral("<Server>")), QStringList());
        checkAnswering(w, false);
        if (QTest::currentTestFailed())
            return;
        connectsAgain(w);
    }

    void lineFeedInsideGreeting()
    {
        ScriptedServer server;
        E2eWindow w;
        w.fill(kScriptUser, kScriptPassword, QString::fromStdString(server.Address()));
        w.click("connectButton");
        QVERIFY(server.WaitForClient());
        server.Send("+OK a\nError - Invalid password\r\n");

        // A lone line feed ends nothing: one greeting, accepted, and the login goes on.
        QCOMPARE(QByteArray::fromStdString(server.NextLine()), QByteArray("user scripted-user"));
        QCOMPARE(w.status(), QStringLiteral("Logging in..."));
        const QStringList log = w.logLines();
        const QStringList serverLines = log.filter(QRegularExpression(QStringLiteral("^<Server> ")));
        QCOMPARE(serverLines, QStringList{QStringLiteral("<Server> +OK a^JError - Invalid password")});
        QVERIFY(!log.contains(QStringLiteral("Error - Invalid password")));
        QCOMPARE(log.mid(log.indexOf(QStringLiteral("Connected"))),
                 (QStringList{"Connected", QStringLiteral("<Server> +OK a^JError - Invalid password"),
                              "Logging in..."}));
    }
};

VELLMO_TEST_CLASS(TestE2eFaultsScripted);

#include "e2e_faults_scripted.moc"
