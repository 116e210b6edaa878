// The main window on the real socket layer when the server or the network fails at every
// phase of the conversation. Against Dovecot, through a proxy that closes, stalls, resets or
// refuses one command's reply: the window shows what happened, answers again at once, and
// Dovecot keeps every message unless quit reached it. Against the scripted server, the cases
// that need exact bytes: a server that goes quiet or closes right after a reply, a reset in
// the middle of a message, a line without end, and a line feed inside the greeting.
#include "Dovecot.h"
#include "E2eWindow.h"
#include "SampleMailbox.h"
#include "FaultProxy.h"
#include "ScriptedServer.h"
#include "textview/PlainTextView.h"

#include <QTest>

using vellmo::Phase;
using vellmo::Watchdog;
using vellmo::test::busyCursor;
using vellmo::test::Dovecot;
using vellmo::test::E2eWindow;
using vellmo::test::fiveMessages;
using vellmo::test::pick;
using vellmo::test::FaultProxy;
using vellmo::test::kServerWaitMs;
using vellmo::test::ScriptedServer;

using Fault = FaultProxy::Fault;

namespace {

constexpr char kPassword[] = "Fault-pw-9";
const QString kClosed = QStringLiteral("Connection closed by host");
const QString kTimedOut = QStringLiteral("Error - Server response timed out");
const QString kRefused = QStringLiteral("Error - <Server> -ERR injected fault");

// The rows deleted before the dele and quit faults (0-based), and what quit leaves.
const QList<int> kChosen{1, 3};
const QList<int> kLeftByQuit{0, 2, 4};
// The message read before the retr faults, and the lines of it that the reset passes on
// (status line included).
constexpr int kReadRow = 1;
constexpr int kLinesBeforeReset = 4;

// What the program is doing while it waits for the reply to this command.
Phase phaseOf(const QByteArray &command)
{
    if (command == "greeting" || command == "user" || command == "pass")
        return Phase::LoggingIn;
    if (command == "stat" || command == "list")
        return Phase::Listing;
    if (command == "top")
        return Phase::FetchingHeaders;
    if (command == "retr")
        return Phase::Retrieving;
    if (command == "dele")
        return Phase::Deleting;
    return Phase::Quitting;
}

// The watchdog's whole wait, tick by tick, without waiting.
void runOutWatchdog(E2eWindow &w)
{
    for (int i = 0; i < Watchdog::kTickLimit; ++i)
        w.session().connection().watchdog().tick();
}

// After a failure the window answers: nothing pending, no busy cursor, the watchdog stopped,
// Connect (or Disconnect, while connected) usable, and no reader window still receiving.
void checkAnswering(E2eWindow &w, bool connected)
{
    QVERIFY(!w.session().isBusy());
    QVERIFY(!busyCursor());
    QVERIFY(!w.session().connection().watchdog().isRunning());
    QCOMPARE(w.session().isConnected(), connected);
    QVERIFY(w.button("connectButton")->isEnabled());
    QCOMPARE(w.button("connectButton")->text(), connected ? QStringLiteral("Dis&connect") : QStringLiteral("&Connect"));
    for (const ReaderWindow *reader : w.readers())
        QVERIFY2(!reader->isReceiving(), qPrintable(reader->windowTitle()));
}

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

class TestE2eFaults : public QObject {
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
    void initTestCase()
    {
        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
    }

    // --- Dovecot behind the proxy ----------------------------------------------------------

    void faultAtEveryPhase_data()
    {
        QTest::addColumn<QByteArray>("command"); // the command whose reply fails; "greeting"
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("status");     // what the window shows then
        QTest::addColumn<bool>("connected");     // whether the connection is still open

        for (const char *command : {"greeting", "user", "pass", "stat", "list", "top", "retr", "dele", "quit"}) {
            // A reset by the server, like its orderly close, is the end of the connection.
            QTest::addRow("%s-close", command) << QByteArray(command) << Fault::Close << kClosed << false;
            // A reply that does not come in time could not be told from the next one: closed.
            QTest::addRow("%s-stall", command) << QByteArray(command) << Fault::Stall << kTimedOut << false;
            QTest::addRow("%s-reset", command) << QByteArray(command) << Fault::Reset << kClosed << false;
        }
        QTest::newRow("retr-reset-mid-message") << QByteArray("retr") << Fault::ResetMidReply << kClosed << false;

        // A refused user name is the program's own words; every other refusal shows the
        // server's. A refused header goes on with the next message's.
        QTest::newRow("user-refuse") << QByteArray("user") << Fault::Refuse << "Error - Invalid username" << true;
        QTest::newRow("top-refuse") << QByteArray("top") << Fault::Refuse << "5 messages" << true;
        for (const char *command : {"stat", "list", "retr", "dele", "quit"})
            QTest::addRow("%s-refuse", command) << QByteArray(command) << Fault::Refuse << kRefused << true;
    }

    void faultAtEveryPhase()
    {
        QFETCH(QByteArray, command);
        QFETCH(Fault, fault);
        QFETCH(QString, status);
        QFETCH(bool, connected);
        const std::string user = "e2e-faults-" + std::string(QTest::currentDataTag());
        const std::vector<std::string> five = fiveMessages(user);
        QVERIFY2(m_dovecot.SetMailbox(user, kPassword, five), m_dovecot.error().c_str());
        // Mail goes only when quit reaches Dovecot: then the two messages deleted before it.
        const bool quitReached = command == "quit" && fault != Fault::Refuse;
        const std::vector<std::string> kept = quitReached ? pick(five, kLeftByQuit) : five;

        FaultProxy proxy(m_dovecot.port(), command, fault, kLinesBeforeReset);
        QVERIFY(proxy.isListening());
        E2eWindow w;
        if (command == "top") {
            QTest::mouseClick(w.box("headersBox"), Qt::LeftButton); // "Get Headers"
            QVERIFY(w.box("headersBox")->isChecked());
        }
        w.fill(user, kPassword, proxy.address());
        w.click("connectButton");

        // Up to the phase: read a message, delete two, or delete two and apply.
        if (command == "retr" || command == "dele" || command == "quit") {
            QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
            if (command == "retr") {
                w.clickRow(kReadRow);
                w.click("readButton");
            } else {
                w.selectRows(kChosen);
                w.click("deleteButton");
            }
            if (command == "quit") {
                QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("3 messages"), kServerWaitMs);
                QVERIFY(w.button("applyButton")->isEnabled());
                w.click("applyButton");
            }
        }

        QTRY_VERIFY_WITH_TIMEOUT(proxy.struck(), kServerWaitMs);
        if (fault == Fault::Stall) {
            // The program waits where the reply stopped coming, until its watchdog gives up.
            QTRY_COMPARE_WITH_TIMEOUT(w.session().phase(), phaseOf(command), kServerWaitMs);
            QVERIFY(w.session().connection().watchdog().isRunning());
            QVERIFY(w.status() != status);
            runOutWatchdog(w);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), status, kServerWaitMs);
        const QStringList log = w.logLines();
        QCOMPARE(log.last(), status);
        QVERIFY(!log.contains(QStringLiteral("Changes applied"))); // no quit reply came
        // One error at most, the one shown: the end of a connection is none.
        const bool ended = fault == Fault::Close || fault == Fault::Reset || fault == Fault::ResetMidReply;
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^Error - "))).size(), ended ? 0 : 1);
        if (command == "user" && fault == Fault::Refuse)
            QCOMPARE(log.mid(log.size() - 2), (QStringList{"<Server> -ERR injected fault", status}));
        else if (fault == Fault::Refuse)
            QCOMPARE(log.count(kRefused), 1);
        checkAnswering(w, connected);
        if (QTest::currentTestFailed())
            return;

        if (command == "retr" && fault == Fault::ResetMidReply) {
            // The reader keeps the lines that came and can be closed.
            QCOMPARE(w.readers().size(), 1);
            ReaderWindow *reader = w.readers().first();
            QVERIFY(reader->isVisible());
            QCOMPARE(reader->windowTitle(), QStringLiteral("Message %1").arg(kReadRow + 1));
            const QStringList stored = QString::fromStdString(five[kReadRow]).split(QLatin1Char('\n'));
            QCOMPARE(reader->view()->toPlainText().split(QLatin1Char('\n')), stored.mid(0, kLinesBeforeReset - 1));
            QCOMPARE(reader->view()->lineCount(), kLinesBeforeReset - 1);
            QVERIFY(reader->close());
        } else if (command == "retr") {
            // The window of a read that the server never accepted goes unseen.
            QTRY_VERIFY_WITH_TIMEOUT(w.readers().isEmpty(), kServerWaitMs);
        }
        if (command == "top" && fault == Fault::Refuse) {
            // The first message's header was refused; the others were fetched.
            QCOMPARE(w.column(2), (QStringList{"-", "sender2@example.org", "sender3@example.org",
                                               "sender4@example.org", "sender5@example.org"}));
        }
        if (command == "quit" && fault == Fault::Refuse) {
            // The server did not commit: the deletions still wait for Apply.
            QVERIFY(w.button("applyButton")->isEnabled());
        }

        // The user leaves the failed connection; deletions not applied are asked about.
        if (w.session().isConnected()) {
            const bool asks = w.session().hasUnappliedDeletions();
            QCOMPARE(asks, command == "quit");
            if (asks)
                w.answerButton(QMessageBox::Ok);
            w.click("connectButton");
            QCOMPARE(w.dialog().seen, asks);
            QCOMPARE(w.status(), QStringLiteral("Disconnected"));
            checkAnswering(w, false);
            if (QTest::currentTestFailed())
                return;
        }

        // No mail lost: only a quit that reached Dovecot removed the messages deleted before.
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        QCOMPARE(stored, kept);

        // Connected again, straight to Dovecot, the user sees every message.
        w.edit("serverEdit")->setText(QString::fromStdString(m_dovecot.server()));
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("%1 messages").arg(kept.size()), kServerWaitMs);
        QStringList numbers, sizes;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            numbers << QString::number(i + 1);
            sizes << QString::number(Dovecot::Pop3Size(kept[i]));
        }
        QCOMPARE(w.column(0), numbers);
        QCOMPARE(w.column(1), sizes);
        QVERIFY(!w.session().isBusy());
    }

    // --- The scripted server ---------------------------------------------------------------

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

private:
    Dovecot m_dovecot;
};

QTEST_MAIN(TestE2eFaults)
#include "tst_e2e_faults.moc"
