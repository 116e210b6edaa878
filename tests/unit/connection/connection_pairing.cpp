// Pop3Connection: the server's bytes cut into lines across arrivals, each reply handed to the
// command it answers, a reply that answers no command, sends that fail, and what a job keeps
// when the connection ends under it (a slow message is not cut off while its lines come).
#include "jobs/GreetingJob.h"
#include "jobs/LoginJob.h"
#include "jobs/RetrieveJob.h"
#include "JobScript.h"
#include "session/Listing.h"
#include "TestClasses.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The log lines that came from the server since mark, without their "<Server> " prefix.
QByteArrayList serverLinesSince(const JobScript &s, qsizetype mark)
{
    QByteArrayList lines;
    for (const QByteArray &entry : s.seen.logSince(mark)) {
        if (entry.startsWith("<Server> "))
            lines.append(entry.mid(9));
    }
    return lines;
}

} // namespace

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void statusLinesFramedAcrossArrivals_data();
    void statusLinesFramedAcrossArrivals();
    void messageLinesFramedAcrossArrivals_data();
    void messageLinesFramedAcrossArrivals();
    void partialLineOfEarlierConnectionIsDropped_data();
    void partialLineOfEarlierConnectionIsDropped();
    void otherLinesWhileIdleAreIgnored();
    void replyWhileIdleEndsTheConnection_data();
    void replyWhileIdleEndsTheConnection();
    void failedSendClosesTheConnection_data();
    void failedSendClosesTheConnection();
    void failedSendEndsRetrieval();
    void cutShortKeepsLines_data();
    void cutShortKeepsLines();
    void slowMessageNeverTimesOut();
};

// arrivals: the server's bytes; lines: the status lines they make (as logged after
// "<Server> "); answered: how many of the three commands in flight (the greeting and two
// more) got their replies.
void TestConnection::statusLinesFramedAcrossArrivals_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<int>("answered");

    QTest::newRow("greeting-split-across-arrivals")
        << QByteArrayList{"+OK PO", "P3 ready\r\n"} << QByteArrayList{"+OK POP3 ready"} << 1;
    QTest::newRow("three-lines-in-one-arrival")
        << QByteArrayList{"+OK hello\r\n+OK\r\n+OK in\r\n"} << QByteArrayList{"+OK hello", "+OK", "+OK in"} << 3;
    QTest::newRow("cr-ends-one-arrival-lf-starts-next")
        << QByteArrayList{"+OK ready\r", "\n+OK\r\n"} << QByteArrayList{"+OK ready", "+OK"} << 2;
    QTest::newRow("lf-inside-a-line") << QByteArrayList{"+OK x\ny\r\n"} << QByteArrayList{"+OK x\ny"} << 1;
    QTest::newRow("lone-lf-ends-nothing") << QByteArrayList{"+OK a\n+OK b\n", "\r\n"}
                                          << QByteArrayList{"+OK a\n+OK b"} << 1;
    QTest::newRow("cr-alone-ends-a-line") << QByteArrayList{"+OK ready\r+OK\r"} << QByteArrayList{"+OK ready", "+OK"}
                                          << 2;
    QTest::newRow("text-waits-for-its-line-end") << QByteArrayList{"+OK ready"} << QByteArrayList{} << 0;
    QTest::newRow("leading-tab-and-trailing-blanks-trimmed")
        << QByteArrayList{"\t+OK ready  \r\n"} << QByteArrayList{"+OK ready"} << 1;
    QTest::newRow("control-bytes-trimmed") << QByteArrayList{"\x01 +OK ready \x1f\r\n"}
                                           << QByteArrayList{"+OK ready"} << 1;
    QTest::newRow("zero-byte-dropped-rest-of-arrival-goes-on")
        << QByteArrayList{QByteArray("+OK re\0ady\r\n+OK\r\n", 17)} << QByteArrayList{"+OK ready", "+OK"} << 2;
    QTest::newRow("zero-byte-first") << QByteArrayList{QByteArray("\0+OK ready\r\n", 12)}
                                     << QByteArrayList{"+OK ready"} << 1;
}

void TestConnection::statusLinesFramedAcrossArrivals()
{
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, lines);
    QFETCH(int, answered);

    JobScript s;
    ReplyRecorder greeting;
    ReplyRecorder user;
    ReplyRecorder pass;
    s.command({}, greeting);
    s.command({"user bob"}, user);
    s.command({"pass secret"}, pass);
    QCOMPARE(s.sent(), (QByteArrayList{"user bob", "pass secret"}));
    const int flashes = s.seen.arrivals;
    for (const QByteArray &bytes : arrivals)
        s.net.deliver(bytes);
    QCOMPARE(serverLinesSince(s, 0), lines);
    // Each reply went to its own command, in order.
    QCOMPARE(greeting.replies + user.replies + pass.replies, lines);
    QCOMPARE(greeting.replies.size(), qsizetype(answered > 0 ? 1 : 0));
    QCOMPARE(pass.replies.size(), qsizetype(answered > 2 ? 1 : 0));
    QCOMPARE(s.connection.inFlight(), 3 - answered);
    // The read LED flashes once for each arrival.
    QCOMPARE(s.seen.arrivals, flashes + arrivals.size());
}

void TestConnection::messageLinesFramedAcrossArrivals_data()
{
    // A message's lines reach the reader window exactly as sent, so every byte of the framing
    // shows in them.
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("cr-ends-one-arrival-lf-starts-next")
        << QByteArrayList{"one\r", "\ntwo\r\n.\r\n"} << QByteArrayList{"one", "two"};
    QTest::newRow("cr-lf-then-empty-line-across-arrivals")
        << QByteArrayList{"one\r", "\n", "\r\n.\r\n"} << QByteArrayList{"one", ""};
    QTest::newRow("line-split-across-arrivals") << QByteArrayList{"hel", "lo\r\n.\r\n"} << QByteArrayList{"hello"};
    QTest::newRow("three-lines-in-one-arrival") << QByteArrayList{"a\r\nb\r\nc\r\n.\r\n"}
                                                << QByteArrayList{"a", "b", "c"};
    QTest::newRow("lf-inside-a-line") << QByteArrayList{"x\ny\r\n.\r\n"} << QByteArrayList{"x\ny"};
    QTest::newRow("cr-alone-ends-a-line") << QByteArrayList{"a\rb\r\n.\r\n"} << QByteArrayList{"a", "b"};
    QTest::newRow("empty-lines-kept") << QByteArrayList{"a\r\n\r\n\r\nb\r\n.\r\n"} << QByteArrayList{"a", "", "", "b"};
    QTest::newRow("blanks-kept") << QByteArrayList{"\tindented  \r\n.\r\n"} << QByteArrayList{"\tindented  "};
    QTest::newRow("zero-byte-dropped-rest-of-arrival-goes-on")
        << QByteArrayList{QByteArray("ab\0cd\r\nef\r\n.\r\n", 15)} << QByteArrayList{"abcd", "ef"};
}

void TestConnection::messageLinesFramedAcrossArrivals()
{
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, lines);

    JobScript s;
    RetrieveJob &job = s.start<RetrieveJob>(1u, 100);
    QCOMPARE(s.sent(), QByteArrayList{"retr 1"});
    s.server("+OK 100 octets");
    for (const QByteArray &bytes : arrivals)
        s.net.deliver(bytes);
    QCOMPARE(s.seen.readers.size(), 1);
    QCOMPARE(s.seen.readers[0].lines, lines);
    QVERIFY(s.seen.readers[0].complete);
    QVERIFY(job.isFinished());
}

void TestConnection::partialLineOfEarlierConnectionIsDropped_data()
{
    QTest::addColumn<bool>("serverCloses");

    QTest::newRow("after-disconnect") << false;
    QTest::newRow("after-server-closed") << true;
}

void TestConnection::partialLineOfEarlierConnectionIsDropped()
{
    QFETCH(bool, serverCloses);

    JobScript s;
    s.start<GreetingJob>();
    s.net.deliver("-ERR half a li");
    if (serverCloses)
        s.net.closeByServer();
    else
        s.closeConnection();
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);

    s.open();
    const qsizetype mark = s.seen.log.size();
    GreetingJob &greeting = s.start<GreetingJob>();
    s.server("+OK ready");
    QVERIFY(greeting.accepted());
    s.start<LoginJob>("bob", "secret");
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"<Server> +OK ready", "Logging in..."}));
    QCOMPARE(s.sent(), QByteArrayList{"user bob"});
}

void TestConnection::otherLinesWhileIdleAreIgnored()
{
    JobScript s;
    s.listed({"1 100"});

    // Lines that answer nothing: neither logged nor taken for anything.
    for (const QByteArray &line : QByteArrayList{"3 300", "4 400", ".", "", "+ok lower case", "OK"})
        s.server(line);
    QCOMPARE(s.seen.log, QByteArrayList{});
    QCOMPARE(s.seen.status, QByteArray());
    QVERIFY(s.connection.isOpen());
    QVERIFY(s.sent().isEmpty());
    QCOMPARE(numbersAndSizes(s.list.mailbox()), QByteArrayList{"1/100"});
    QVERIFY(!s.seen.progressVisible);
    // Nothing started the watchdog either.
    QVERIFY(!s.connection.watchdog().isRunning());
    s.ticks(60);
    QCOMPARE(s.seen.log, QByteArrayList{});
}

void TestConnection::replyWhileIdleEndsTheConnection_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArrayList>("logged");

    const QByteArray noCommand = "Error - Server sent a reply to no command";
    QTest::newRow("ok-and-dot") << QByteArrayList{"+OK", "."} << QByteArrayList{noCommand};
    QTest::newRow("list-like-lines") << QByteArrayList{"3 300", "+OK 4 400", "4 400", "."}
                                     << QByteArrayList{noCommand};
    QTest::newRow("greeting-like") << QByteArrayList{"+OK POP3 ready"} << QByteArrayList{noCommand};
    // A refusal may be one answered twice, or the server's words before it closes: shown as such.
    QTest::newRow("late-refusal") << QByteArrayList{"-ERR late"}
                                  << QByteArrayList{"<Server> -ERR late", "Error - <Server> -ERR late"};
    QTest::newRow("indented-refusal") << QByteArrayList{"  -ERR [SYS/TEMP] shutting down \t"}
                                      << QByteArrayList{"<Server> -ERR [SYS/TEMP] shutting down",
                                                        "Error - <Server> -ERR [SYS/TEMP] shutting down"};
}

void TestConnection::replyWhileIdleEndsTheConnection()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArrayList, logged);

    JobScript s;
    s.listed({"1 100", "2 200"});
    QSignalSpy pairingLost(&s.connection, &Pop3Connection::pairingLost);
    QSignalSpy closed(&s.connection, &Pop3Connection::closed);

    // A reply when no command waits: the server answered something twice, so what came before
    // may belong to other commands. The connection ends at once, without quit, and says so.
    for (const QByteArray &line : lines)
        s.server(line);
    QCOMPARE(s.seen.status, logged.last());
    QCOMPARE(s.seen.log, logged);
    QCOMPARE(pairingLost.size(), 1);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!s.net.isOpen());
    QVERIFY(s.sent().isEmpty());
    QCOMPARE(numbersAndSizes(s.list.mailbox()), (QByteArrayList{"1/100", "2/200"}));
}

// stage: where the jobs stand; reply: the server's line whose answer cannot be sent; next: the
// job that the session starts after that reply, if any (its first command fails).
void TestConnection::failedSendClosesTheConnection_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("next");

    QTest::newRow("user-send-fails") << Stage::AwaitingGreeting << QByteArray("+OK ready") << QByteArray("login");
    QTest::newRow("pass-send-fails") << Stage::AwaitingUser << QByteArray("+OK") << QByteArray();
    QTest::newRow("stat-send-fails") << Stage::AwaitingPass << QByteArray("+OK") << QByteArray("listing");
    QTest::newRow("list-send-fails") << Stage::AwaitingStat << QByteArray("+OK 2 200") << QByteArray();
}

void TestConnection::failedSendClosesTheConnection()
{
    QFETCH(Stage, stage);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, next);

    JobScript s;
    s.bringTo(stage);
    s.net.writeError = 10054;
    const qsizetype mark = s.seen.log.size();
    QSignalSpy closed(&s.connection, &Pop3Connection::closed);

    s.server(reply);
    if (next == "login")
        s.start<LoginJob>("bob", "secret");
    else if (next == "listing")
        s.start<Listing>();
    s.net.deliverQueued();
    // Whether the server got the command cannot be told: no later reply could be paired with
    // its command, so the connection ends, reported once.
    QCOMPARE(s.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QCOMPARE(s.seen.logSince(mark).count("Error - 10054: WSAECONNRESET"), 1);
    QCOMPARE(s.seen.log.last(), QByteArray("Error - 10054: WSAECONNRESET"));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!s.net.isOpen());
    QVERIFY(s.sent().isEmpty());
    QVERIFY(s.runningJob() == nullptr); // abandoned
    // No time-out follows the error.
    const QByteArrayList log = s.seen.log;
    s.ticks(60);
    QCOMPARE(s.seen.log, log);
    QCOMPARE(s.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
}

void TestConnection::failedSendEndsRetrieval()
{
    JobScript s;
    s.net.writeError = 10054;
    RetrieveJob &job = s.start<RetrieveJob>(1u, 100);
    QCOMPARE(s.seen.status, QByteArray("Retrieving message 1..."));
    s.net.deliverQueued();

    QCOMPARE(s.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!job.isFinished());
    QCOMPARE(s.seen.readers.size(), 1);
    QVERIFY(s.seen.readers[0].complete);
    QVERIFY(!s.seen.readers[0].shown);
    // The error stays: no time-out replaces it.
    s.ticks(60);
    QCOMPARE(s.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!s.seen.timedOut());
}

// how: the way the connection ends while a message arrives; status: what the status line then
// says ("Retrieving..." where the end is the user's and nothing is reported).
void TestConnection::cutShortKeepsLines_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("user-disconnects") << QByteArray("disconnect") << QByteArray("Retrieving message 1...");
    QTest::newRow("server-closes") << QByteArray("close") << QByteArray("Connection closed by host");
    QTest::newRow("connection-reset") << QByteArray("reset") << QByteArray("Error - 10054: WSAECONNRESET");
    QTest::newRow("server-falls-silent") << QByteArray("silent") << kTimedOut;
}

void TestConnection::cutShortKeepsLines()
{
    QFETCH(QByteArray, how);
    QFETCH(QByteArray, status);

    JobScript s;
    RetrieveJob &job = s.start<RetrieveJob>(1u, 100);
    s.server("+OK");
    s.server("line one");
    s.net.deliver("line two\r\nline t");
    if (how == "disconnect")
        s.closeConnection();
    else if (how == "close")
        s.net.closeByServer();
    else if (how == "reset")
        s.net.fail(10054);
    else
        s.ticks(60);

    QCOMPARE(s.seen.status, status);
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QCOMPARE(s.seen.readers.size(), 1);
    QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"line one", "line two"}));
    QVERIFY(s.seen.readers[0].complete);
    QVERIFY(!s.seen.readers[0].refused);
    QVERIFY(!job.isFinished());

    // What still comes belongs to no retrieval.
    s.server("ost line");
    s.server(".");
    QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"line one", "line two"}));
    QCOMPARE(s.seen.status, status);
}

void TestConnection::slowMessageNeverTimesOut()
{
    JobScript s;
    RetrieveJob &slow = s.start<RetrieveJob>(1u, 100);
    s.ticks(40);
    s.server("+OK");
    for (const QByteArray &line : QByteArrayList{"one", "", "three"}) {
        s.ticks(40);
        s.server(line);
    }
    s.ticks(40);
    QVERIFY(!slow.isFinished());
    s.server(".");
    QVERIFY(!s.seen.timedOut());
    QCOMPARE(s.seen.status, QByteArray("Done"));
    QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"one", "", "three"}));

    // Silence after a line ends it 60 ticks later.
    s.start<RetrieveJob>(1u, 100);
    s.server("+OK");
    s.server("one");
    s.ticks(59);
    QVERIFY(s.connection.isOpen());
    s.ticks(1);
    QCOMPARE(s.seen.status, kTimedOut);
    QVERIFY(s.seen.readers[1].complete);
}

VELLMO_TEST_CLASS(TestConnection);
#include "connection_pairing.moc"
