// Line framing of what arrives, read and send failures, and socket events, fed chunk by chunk
// through the fake socket layer.
#include "Conversation.h"
#include "StdStrings.h"
#include "decode/Exceptions.h"

#include <QtTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The server lines that HandleLine logged since mark, without their "<Server> " prefix.
Lines ServerLinesSince(const Conversation &c, std::size_t mark)
{
    // compare(0, n, prefix) is zero only for entries that start with the prefix, so status lines
    // such as "Logging in..." are skipped and shorter entries never match.
    const std::string prefix = "<Server> ";
    Lines lines;
    for (const std::string &entry : c.LogSince(mark)) {
        if (entry.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(entry.substr(prefix.size()));
    }
    return lines;
}

// A window whose log refuses one line, as any step of the dispatcher might fail on a line.
class RefusingWindow : public FakeWindow {
public:
    // The exact log line to refuse; set to a "<Server> " line, it makes the throw happen while
    // that server line is handled.
    std::string refused;
    void AppendLog(const std::string &line) override
    {
        // The session reports the throw as "Error - " plus this message, which the test below
        // looks for.
        if (line == refused)
            throw EConvertError("refused by the window");
        FakeWindow::AppendLog(line);
    }
};

} // namespace

class TestTransportFraming : public QObject {
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void greetingSplitAcrossReads();
    void threeLinesInOneReadEvent();
    void chunkLargerThanOneReceive();
    void lineLongerThanOneReceive();
    void partialLineOfEarlierConnectionIsDropped();
    void failedSendIsReported_data();
    void failedSendIsReported();
    void wouldBlockIsNeverReported();
    void failedReceiveTakesNoText();
    void sendCommandIsOneLine();
    void closeEventEndsConnection_data();
    void closeEventEndsConnection();
    void otherEventsAreIgnored_data();
    void otherEventsAreIgnored();
    void linesAfterAFailedLineStillArrive();
    void failureInsideLineIsReportedAndNextLinesFollow();
};

void TestTransportFraming::framing_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("left"); // what waits in the receive text afterwards

    // A CR ends a line and its LF stays behind in the receive text; the next line loses it again
    // because leading bytes up to space are trimmed, so "left" is "\n" after each CRLF.
    QTest::newRow("three-lines-one-chunk") << QByteArrayList{"-ERR a\r\nb\r\nc\r\n"} << QByteArrayList{"-ERR a", "b", "c"}
                                           << QByteArray("\n");
    QTest::newRow("split-across-reads") << QByteArrayList{"-ERR PO", "P3 ready\r\n"}
                                        << QByteArrayList{"-ERR POP3 ready"} << QByteArray("\n");
    // The second line is just the leftover LF, which trims to one empty line.
    QTest::newRow("empty-line-once") << QByteArrayList{"a\r\n\r\n"} << QByteArrayList{"a", ""} << QByteArray("\n");
    // An LF inside a line survives: only the ends are trimmed.
    QTest::newRow("lf-inside-line") << QByteArrayList{"x\ny\r\n"} << QByteArrayList{"x\ny"} << QByteArray("\n");
    QTest::newRow("cr-alone-ends-line") << QByteArrayList{"a\rb\r"} << QByteArrayList{"a", "b"} << QByteArray("");
    // With no CR nothing is handed over, and all bytes wait.
    QTest::newRow("lf-alone-ends-nothing") << QByteArrayList{"a\nb\n"} << QByteArrayList{} << QByteArray("a\nb\n");
    QTest::newRow("text-waits-for-cr") << QByteArrayList{"abc"} << QByteArrayList{} << QByteArray("abc");
    QTest::newRow("cr-lf-split-between-reads") << QByteArrayList{"a\r", "\nb\r\n"} << QByteArrayList{"a", "b"}
                                               << QByteArray("\n");
    // A zero byte cuts off the rest of its chunk, so "ab" waits and joins "ef" from the next read
    // into "abef".
    QTest::newRow("zero-byte-drops-rest-of-chunk") << QByteArrayList{QByteArray("ab\0cd\r\n", 7), "ef\r\n"}
                                                   << QByteArrayList{"abef"} << QByteArray("\n");
    QTest::newRow("zero-byte-first") << QByteArrayList{QByteArray("\0a\r\n", 4), "b\r\n"} << QByteArrayList{"b"}
                                     << QByteArray("\n");
    QTest::newRow("tab-at-line-start") << QByteArrayList{"\tindented  \r\n"} << QByteArrayList{"indented"}
                                       << QByteArray("\n");
    // Bytes up to space are trimmed from both ends; 0x7f is above space, so it stays and shields
    // the space before it.
    QTest::newRow("control-bytes-trimmed") << QByteArrayList{"\x01\x1f a \x7f\r\n"} << QByteArrayList{"a \x7f"}
                                           << QByteArray("\n");
    // Bytes of 0x80 and up count as above space, so 0xa0 at either end is kept.
    QTest::newRow("high-bytes-kept") << QByteArrayList{"\xa0" "caf\xe9\xa0\r\n"}
                                     << QByteArrayList{"\xa0" "caf\xe9\xa0"} << QByteArray("\n");
}

void TestTransportFraming::framing()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, left);

    Conversation c;
    // Connect leaves the session waiting for the greeting, and the mark skips its own log lines.
    c.Connect();
    const std::size_t mark = c.LogMark();
    for (const QByteArray &chunk : chunks)
        c.net.Deliver(Std(chunk));
    QCOMPARE(ServerLinesSince(c, mark), StdLines(lines));
    QCOMPARE(c.session.State().RecvText, Std(left));
    QCOMPARE(c.Op(), opGreeting); // none of these lines is a "+OK"
}

void TestTransportFraming::greetingSplitAcrossReads()
{
    Conversation c;
    c.Connect();
    const std::size_t mark = c.LogMark();
    // Half a greeting logs and sends nothing; the command goes out only once the CR arrives.
    c.net.Deliver("+OK PO");
    QVERIFY(c.LogSince(mark).empty());
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.Op(), opGreeting);
    c.net.Deliver("P3 ready\r\n");
    QCOMPARE(ServerLinesSince(c, mark), Lines{"+OK POP3 ready"});
    // Sent() lists commands without their CRLF.
    QCOMPARE(c.Sent(), Lines{"user bob"});
    QCOMPARE(c.session.State().RecvText, std::string("\n"));
}

void TestTransportFraming::threeLinesInOneReadEvent()
{
    Conversation c;
    c.Connect();
    const int events = c.window.events;
    const int reads = c.window.flashes[Led::Read];
    // One Deliver is one read event and one read LED flash, yet all three lines are handled inside
    // it.
    c.net.Deliver("+OK hello\r\n+OK\r\n+OK in\r\n");
    QCOMPARE(c.window.events, events + 1);
    QCOMPARE(c.window.flashes[Led::Read], reads + 1);
    // The commands went out in between, each after the line that called for it.
    QCOMPARE(c.Sent(), (Lines{"user bob", "pass secret", "stat"}));
    QCOMPARE(c.Op(), opStat);
    // LogMark() - 5 takes the last five entries; the pass command logs no line of its own.
    QCOMPARE(c.LogSince(c.LogMark() - 5), (Lines{"<Server> +OK hello", "Logging in...", "<Server> +OK",
                                                 "<Server> +OK in", "Checking messages..."}));
}

void TestTransportFraming::chunkLargerThanOneReceive()
{
    Conversation c;
    c.LogIn();
    // These replies lead to the per-message lines that fill the window rows.
    c.Server("+OK 1000 1000000");
    c.Server("+OK");
    std::string chunk;
    for (int i = 1; i <= 1000; ++i)
        chunk += std::to_string(i) + " 1000\r\n";
    chunk += ".\r\n";
    // With 9 one-digit, 90 two-digit, 900 three-digit and one four-digit number the chunk is 72 +
    // 810 + 9000 + 11 + 3 = 9896 bytes.
    QVERIFY(chunk.size() > 2 * 4098);

    // One read event receives at most 4098 bytes; the rest waits for the next one.
    c.net.Deliver(chunk);
    QCOMPARE(c.net.pending.size(), chunk.size() - 4098);
    const int reads = c.net.DeliverInReads("");
    // The 5798 bytes left after the first receive need ceil(5798 / 4098) = 2 more read events.
    QCOMPARE(reads, int((chunk.size() - 4098 + 4097) / 4098));
    QCOMPARE(c.window.rows.size(), std::size_t{1000});
    QCOMPARE(c.window.rows.back().caption, std::string("1000"));
    // Rows keep arrival order: row 299 holds message 300, with its size in the Size column.
    QCOMPARE(c.window.rows[299].caption, std::string("300"));
    QCOMPARE(c.window.rows[299].subItems[MessageRow::Size], std::string("1000"));
    QCOMPARE(c.window.status, std::string("1000 messages"));
    QVERIFY(c.net.pending.empty());
}

void TestTransportFraming::lineLongerThanOneReceive()
{
    Conversation c;
    c.Connect();
    const std::string text = "-ERR " + std::string(5000, 'x');
    // The 5007 bytes take a read of 4098 and one of 909; the line is joined whole across them.
    const int reads = c.net.DeliverInReads(text + "\r\n");
    QCOMPARE(reads, 2);
    QCOMPARE(c.window.log.back(), "<Server> " + text);
}

void TestTransportFraming::partialLineOfEarlierConnectionIsDropped()
{
    Conversation c;
    c.Connect();
    c.net.Deliver("-ERR half a li");
    // The half line still sits in the receive text when Disconnect runs.
    c.session.Disconnect();
    QCOMPARE(c.window.status, std::string("Disconnected"));

    c.Connect();
    const std::size_t mark = c.LogMark();
    // The new connection starts with empty receive text: the greeting is not glued to the old half
    // line.
    c.Server("+OK ready");
    QCOMPARE(ServerLinesSince(c, mark), Lines{"+OK ready"});
    QCOMPARE(c.Sent(), Lines{"user bob"});
}

void TestTransportFraming::failedSendIsReported_data()
{
    QTest::addColumn<int>("okLines");   // "+OK" lines before the failing send
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("op");        // what is pending after the failure
    QTest::newRow("user-send-fails") << 0 << QByteArray("Error - 10054: WSAECONNRESET") << int(opIdle);
    QTest::newRow("pass-send-fails") << 1 << QByteArray("Error - 10054: WSAECONNRESET") << int(opIdle);
    // stat enters its operation after the send: the watchdog ends it later.
    QTest::newRow("stat-send-fails") << 2 << QByteArray("Error - 10054: WSAECONNRESET") << int(opStat);
}

void TestTransportFraming::failedSendIsReported()
{
    QFETCH(int, okLines);
    QFETCH(QByteArray, status);
    QFETCH(int, op);
    Conversation c;
    c.Connect();
    // Each "+OK" advances one step, so the failing send is user, pass or stat for 0, 1 or 2 lines.
    for (int i = 0; i < okLines; ++i)
        c.Server("+OK");
    c.net.sendError = 10054;
    c.Server("+OK");
    QCOMPARE(c.window.status, Std(status));
    QCOMPARE(c.window.log.back(), Std(status));
    QCOMPARE(int(c.Op()), op);
    // A failed send is only reported: the connection and its socket stay up.
    QVERIFY(c.session.State().Connected);
    QVERIFY(c.net.IsOpen(c.Socket()));
}

void TestTransportFraming::wouldBlockIsNeverReported()
{
    Conversation c;
    c.session.OpenConnection(); // connect answers "would block", as it always does
    QCOMPARE(c.window.status, std::string("Connecting... (127.0.0.1)"));
    QCOMPARE(c.Op(), opConnect);
    c.net.CompleteConnect(0);

    // A send failing with 10035 is passed over silently: only the server line and "Logging in..."
    // are logged.
    c.net.sendError = 10035;
    const std::size_t mark = c.LogMark();
    c.Server("+OK");
    QCOMPARE(c.LogSince(mark), (Lines{"<Server> +OK", "Logging in..."}));
    QCOMPARE(c.Op(), opUser);

    // Reporting 10035 directly also changes neither status, operation nor log.
    c.session.ReportSocketError(10035);
    QCOMPARE(c.window.status, std::string("Logging in..."));
    QCOMPARE(c.Op(), opUser);
    QCOMPARE(c.LogMark(), mark + 2);
}

void TestTransportFraming::failedReceiveTakesNoText()
{
    Conversation c;
    c.Connect();
    c.net.Deliver("+OK rea");
    // The next receive fails, so the fake keeps "dy\r\n" waiting and the receive text keeps the
    // partial line.
    c.net.recvError = 10054;
    c.net.Deliver("dy\r\n");
    QCOMPARE(c.window.status, std::string("Error - 10054: WSAECONNRESET"));
    QCOMPARE(c.session.State().RecvText, std::string("+OK rea"));
    QCOMPARE(c.net.pending, std::string("dy\r\n"));
    // The failure ends the pending operation but not the connection, and no command is sent.
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(c.session.State().Connected);
    QVERIFY(c.Sent().empty());

    // The next read event takes the waiting bytes; the line is complete now (and ignored,
    // since nothing is pending any more).
    c.net.recvError = 0;
    const std::size_t mark = c.LogMark();
    c.net.Deliver("");
    // With nothing pending the completed line is not even logged; the LF behind its CR stays as
    // usual.
    QCOMPARE(c.session.State().RecvText, std::string("\n"));
    QVERIFY(c.LogSince(mark).empty());
}

void TestTransportFraming::sendCommandIsOneLine()
{
    Conversation c;
    c.Connect();
    const std::size_t sends = c.net.sent.size();
    const int writes = c.window.flashes[Led::Write];
    // SendCommand appends CRLF and makes one send and one write LED flash per command.
    c.session.SendCommand("stat");
    QCOMPARE(c.net.sent.size(), sends + 1);
    QCOMPARE(c.net.sent.back(), std::string("stat\r\n"));
    QCOMPARE(c.window.flashes[Led::Write], writes + 1);
    // Bytes go out as they are, none converted.
    c.session.SendCommand(std::string("user \xe9t\xe9", 8));
    QCOMPARE(c.net.sent.back(), std::string("user \xe9t\xe9\r\n", 10));
}

void TestTransportFraming::closeEventEndsConnection_data()
{
    QTest::addColumn<int>("error");
    // A close reads the same whatever error comes with it.
    QTest::newRow("orderly") << 0;
    QTest::newRow("reset") << 10054;
    QTest::newRow("aborted") << 10053;
}

void TestTransportFraming::closeEventEndsConnection()
{
    QFETCH(int, error);
    Conversation c;
    c.LogIn();
    const std::int32_t socket = c.Socket();
    const std::size_t mark = c.LogMark();
    // Any close error ends the connection the same way: one log line, idle window, progress
    // hidden, socket closed once.
    c.net.DeliverClose(error);
    QCOMPARE(c.LogSince(mark), Lines{"Connection closed by host"});
    QCOMPARE(c.window.status, std::string("Connection closed by host"));
    QVERIFY(!c.session.State().Connected);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("&Connect"));
    QVERIFY(c.window.buttons[Button::Conn].isDefault);
    QVERIFY(!c.net.IsOpen(socket));
    QCOMPARE(c.net.closed, std::vector<std::int32_t>{socket});
}

void TestTransportFraming::otherEventsAreIgnored_data()
{
    QTest::addColumn<int>("event");
    QTest::newRow("write") << 2;
    QTest::newRow("out-of-band") << 4;
    QTest::newRow("accept") << 8;
    QTest::newRow("connect") << int(FD_CONNECT);
    QTest::newRow("none") << 0;
    // Read and close together are ignored too, so the event is matched as a whole value, not bit
    // by bit.
    QTest::newRow("read-and-close-together") << int(FD_READ | FD_CLOSE);
}

void TestTransportFraming::otherEventsAreIgnored()
{
    QFETCH(int, event);
    Conversation c;
    c.Connect();
    // Data is left waiting so that any receive would show as a change in pending or the log.
    c.net.pending = "+OK ready\r\n"; // data waits, but no read event announces it
    const Lines log = c.window.log;
    const int reads = c.window.flashes[Led::Read];
    c.session.WMSocketEvent(event, 0);
    QCOMPARE(c.window.log, log);
    QCOMPARE(c.net.pending, std::string("+OK ready\r\n"));
    QCOMPARE(c.window.flashes[Led::Read], reads);
    QCOMPARE(c.Op(), opGreeting);
    QVERIFY(c.session.State().Connected);
    QVERIFY(c.Sent().empty());
}

void TestTransportFraming::linesAfterAFailedLineStillArrive()
{
    Conversation c;
    c.LogIn();
    // The "x" fails integer conversion; the error is shown and the line is still consumed, leaving
    // only the LF.
    c.net.Deliver("+OK x 0\r\n");
    QCOMPARE(c.window.status, std::string("Error - 'x' is not a valid integer value"));
    QCOMPARE(c.session.State().RecvText, std::string("\n"));

    // The failed line is not handed over again ahead of the next one.
    c.session.EditUserKeyPress(13);
    // Enter sends "user bob" at once, and the next reply is taken as its answer.
    QCOMPARE(c.Sent(), Lines{"user bob"});
    c.net.Deliver("-ERR who?\r\n");
    QCOMPARE(c.window.status, std::string("Error - Invalid username"));
    // No further command follows the -ERR reply.
    QVERIFY(c.Sent().empty());
    // Exactly one log entry of the failed line proves it was not handled a second time.
    QCOMPARE(std::count(c.window.log.begin(), c.window.log.end(), "<Server> +OK x 0"), 1);
}

void TestTransportFraming::failureInsideLineIsReportedAndNextLinesFollow()
{
    // The session is built by hand around RefusingWindow, since the test needs its own window
    // type.
    RefusingWindow window;
    window.refused = "<Server> boom";
    window.fields[Field::User] = "bob";
    window.fields[Field::Pass] = "secret";
    // A dotted address needs no lookup, so CompleteConnect alone finishes connecting.
    window.fields[Field::Server] = "127.0.0.1";
    FakeSocketLayer net;
    MailSession session(window, net);
    session.OpenConnection();
    net.CompleteConnect(0);

    // Both lines come in one read: the first throws while being logged, and the second is still
    // handled as the greeting.
    net.Deliver("boom\r\n+OK ready\r\n");
    // Log order: the error, then the second server line, then the login it triggers.
    QCOMPARE(window.log[window.log.size() - 3], std::string("Error - refused by the window"));
    QCOMPARE(window.log[window.log.size() - 2], std::string("<Server> +OK ready"));
    QCOMPARE(window.log.back(), std::string("Logging in..."));
    QCOMPARE(net.TakeCommands(), Lines{"user bob"});
    QCOMPARE(session.State().RecvText, std::string("\n"));

    // The failed line is gone: the next read event does not hand it over again.
    net.Deliver("+OK\r\n");
    QCOMPARE(net.TakeCommands(), Lines{"pass secret"});
    // The error is logged once, so "boom" was not handed over again with "+OK".
    QCOMPARE(std::count(window.log.begin(), window.log.end(), "Error - refused by the window"), 1);
}

// QTEST_APPLESS_MAIN runs the slots without creating a QApplication.
QTEST_APPLESS_MAIN(TestTransportFraming)
#include "tst_transport_framing.moc"
