// What a server can make the connection hold, and how many commands wait for their replies:
// lines longer than their limit end the connection (without quit, so nothing is deleted), as
// do too many lines that answer nothing; commands go ahead of their replies only to a server
// that offers pipelining, within a budget of bytes, and their replies are matched in order.
#include "jobs/CapaJob.h"
#include "jobs/DeleteJob.h"
#include "jobs/HeaderJob.h"
#include "jobs/LoginJob.h"
#include "JobScript.h"
#include "TestClasses.h"

#include <QTest>

#include <algorithm>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Small limits, so that a test needs only small lines.
Limits smallLimits()
{
    Limits limits;
    limits.statusLine = 100;
    limits.messageLine = 1000;
    limits.strayLines = 3;
    return limits;
}

// Whether the connection let go of the server: closed, the socket closed, nothing guarded.
bool droppedConnection(JobScript &s)
{
    return s.connection.state() == Pop3Connection::State::Closed && !s.net.isOpen()
           && !s.connection.watchdog().isRunning();
}

// The reply to "top N 0": a header whose From is folded.
QByteArray headerReply(int n)
{
    const QByteArray number = QByteArray::number(n);
    return "+OK\r\nFrom: Sender " + number + "\r\n <sender" + number + "@example.org>\r\nSubject: Subject " + number
           + "\r\nDate: Tue, 06 Jan 2004 12:30:15 +0200\r\n\r\n.\r\n";
}

QByteArrayList numbered(const QByteArray &prefix, int first, int last, const QByteArray &suffix = {})
{
    QByteArrayList lines;
    for (int i = first; i <= last; ++i)
        lines << prefix + QByteArray::number(i) + suffix;
    return lines;
}

// The bytes of commands sent and not answered yet, as the server sees them.
qsizetype bytesOf(const QByteArrayList &commands)
{
    qsizetype bytes = 0;
    for (const QByteArray &command : commands)
        bytes += command.size() + 2;
    return bytes;
}

// What the server's CAPA reply said.
enum class Offer {
    Pipelining,  ///< PIPELINING (and TOP, USER)
    Uidl,        ///< UIDL, no PIPELINING
    CapaRefused, ///< "-ERR": an old server
    NotAsked,    ///< the user chose no encryption: CAPA was not asked
};

} // namespace

Q_DECLARE_METATYPE(Offer)

class TestConnectionLimits : public QObject {
    Q_OBJECT

private slots:
    void lineLimits_data();
    void lineLimits();
    void waitingLineGrowsPieceByPiece();
    void linesThatAnswerNothing_data();
    void linesThatAnswerNothing();
    void topsGoAheadOnlyWhereOffered_data();
    void topsGoAheadOnlyWhereOffered();
    void commandsInFlightStayWithinBudget_data();
    void commandsInFlightStayWithinBudget();
    void repliesMatchedInOrder_data();
    void repliesMatchedInOrder();
    void serverGivesUpMidway_data();
    void serverGivesUpMidway();
};

// stage: where the line arrives; line: the line (long ones made of "x"); ended: whether its
// CR LF arrives too; dropped: whether the connection ends for it.
void TestConnectionLimits::lineLimits_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("dropped");

    const auto status = [](int length) { return "+OK " + QByteArray(length - 4, 'x'); };
    const auto text = [](int length) { return QByteArray(length, 'x'); };
    QTest::newRow("greeting-at-limit") << Stage::AwaitingGreeting << status(100) << true << false;
    QTest::newRow("greeting-over-limit") << Stage::AwaitingGreeting << status(101) << true << true;
    QTest::newRow("greeting-arriving-at-limit") << Stage::AwaitingGreeting << status(100) << false << false;
    QTest::newRow("greeting-arriving-over-limit") << Stage::AwaitingGreeting << status(101) << false << true;
    QTest::newRow("list-line-at-limit") << Stage::Listing << text(100) << true << false;
    QTest::newRow("list-line-over-limit") << Stage::Listing << text(101) << true << true;
    QTest::newRow("list-line-arriving-over-limit") << Stage::Listing << text(101) << false << true;
    QTest::newRow("retr-status-over-status-limit") << Stage::AwaitingRetr << status(101) << true << true;
    QTest::newRow("header-line-at-message-limit") << Stage::InAHeader << text(1000) << true << false;
    QTest::newRow("header-line-over-message-limit") << Stage::InAHeader << text(1001) << true << true;
    QTest::newRow("message-line-at-limit") << Stage::InAMessage << text(1000) << true << false;
    QTest::newRow("message-line-arriving-at-limit") << Stage::InAMessage << text(1000) << false << false;
    QTest::newRow("message-line-over-limit") << Stage::InAMessage << text(1001) << true << true;
    QTest::newRow("message-line-arriving-over-limit") << Stage::InAMessage << text(1001) << false << true;
    QTest::newRow("nothing-awaited-over-status-limit") << Stage::Listed << text(101) << false << true;
    QTest::newRow("quit-over-status-limit") << Stage::AwaitingQuit << text(101) << true << true;
}

void TestConnectionLimits::lineLimits()
{
    QFETCH(Stage, stage);
    QFETCH(QByteArray, line);
    QFETCH(bool, ended);
    QFETCH(bool, dropped);

    JobScript s;
    s.connection.setLimits(smallLimits());
    s.bringTo(stage);
    const qsizetype rows = s.list.mailbox().count();
    const int closes = s.net.closes;
    s.net.deliver(ended ? line + "\r\n" : line);

    if (!dropped) {
        QVERIFY(s.net.isOpen());
        QVERIFY(!s.seen.status.startsWith("Error"));
        return;
    }
    const qsizetype limit = stage == Stage::InAHeader || stage == Stage::InAMessage ? 1000 : 100;
    const QByteArray error = "Error - Server sent a line longer than " + QByteArray::number(limit) + " bytes";
    QCOMPARE(s.seen.status, error);
    QCOMPARE(s.seen.log.last(), error);
    QVERIFY(droppedConnection(s));
    QCOMPARE(s.net.closes, closes + 1);
    QCOMPARE(s.sent(), QByteArrayList{}); // no quit: nothing is committed
    // The rows listed so far stay, and a reader window keeps what arrived.
    QCOMPARE(s.list.mailbox().count(), rows);
    if (stage == Stage::AwaitingRetr || stage == Stage::InAMessage) {
        QVERIFY(s.seen.readers.last().complete);
        if (stage == Stage::InAMessage)
            QCOMPARE(s.seen.readers.last().lines, QByteArrayList{"first line"});
    }
    QVERIFY(s.runningJob() == nullptr);
}

// A line without an end is held only up to the limit, however it is cut.
void TestConnectionLimits::waitingLineGrowsPieceByPiece()
{
    JobScript s;
    s.connection.setLimits(smallLimits());
    s.bringTo(Stage::AwaitingGreeting);
    for (int i = 0; i < 10; ++i)
        s.net.deliver(QByteArray(10, 'x'));
    QVERIFY(s.net.isOpen());
    s.net.deliver("x");
    QVERIFY(droppedConnection(s));
    QCOMPARE(s.seen.status, QByteArray("Error - Server sent a line longer than 100 bytes"));
}

// stage: where the lines arrive; lines: how many lines that are no reply; dropped: whether
// the connection ends for them.
void TestConnectionLimits::linesThatAnswerNothing_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("greeting-at-limit") << Stage::AwaitingGreeting << 3 << false;
    QTest::newRow("greeting-over-limit") << Stage::AwaitingGreeting << 4 << true;
    // The count starts again with every command: the ignored line before the greeting
    // does not count for the reply to "user".
    QTest::newRow("user-at-limit-after-ignored-greeting-line") << Stage::AwaitingUser << 3 << false;
    QTest::newRow("stat-over-limit") << Stage::AwaitingStat << 4 << true;
    QTest::newRow("dele-over-limit") << Stage::AwaitingDele << 4 << true;
    QTest::newRow("quit-over-limit") << Stage::AwaitingQuit << 4 << true;
}

void TestConnectionLimits::linesThatAnswerNothing()
{
    QFETCH(Stage, stage);
    QFETCH(int, lines);
    QFETCH(bool, dropped);

    JobScript s;
    s.connection.setLimits(smallLimits());
    if (stage == Stage::AwaitingUser) {
        s.bringTo(Stage::GreetingAfterIgnoredLine);
        s.server("+OK ready");
        s.start<LoginJob>("bob", "secret");
        QCOMPARE(s.sent(), QByteArrayList{"user bob"});
    } else {
        s.bringTo(stage);
    }
    Job *waiting = s.runningJob();
    QVERIFY(waiting);
    for (int i = 0; i < lines; ++i)
        s.server("* hello " + QByteArray::number(i));
    if (!dropped) {
        QVERIFY(s.net.isOpen());
        QCOMPARE(s.runningJob(), waiting);
        QVERIFY(!waiting->isFinished());
        QCOMPARE(s.seen.log.last(), "<Server> * hello " + QByteArray::number(lines - 1));
        return;
    }
    QCOMPARE(s.seen.status, QByteArray("Error - Server sent more than 3 lines that answer nothing"));
    QVERIFY(droppedConnection(s));
    QCOMPARE(s.sent(), QByteArrayList{}); // no quit
}

// The tops go ahead only to a server that offers pipelining: all of them, while they stay
// within the budget of bytes in flight; replies fill the rows in the order of the commands.
// What the server offers is what its reply to CAPA said, if it was asked.
void TestConnectionLimits::topsGoAheadOnlyWhereOffered_data()
{
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<int>("inFlight"); ///< the most commands in flight
    QTest::newRow("pipelining") << Offer::Pipelining << 250;
    QTest::newRow("capa-without-pipelining") << Offer::Uidl << 1;
    QTest::newRow("capa-refused") << Offer::CapaRefused << 1;
    QTest::newRow("capa-not-asked") << Offer::NotAsked << 1;
}

void TestConnectionLimits::topsGoAheadOnlyWhereOffered()
{
    QFETCH(Offer, offer);
    QFETCH(int, inFlight);
    constexpr int count = 250;

    JobScript s;
    if (offer != Offer::NotAsked) {
        s.start<CapaJob>();
        QCOMPARE(s.sent(), QByteArrayList{"capa"});
        switch (offer) {
        case Offer::Pipelining: s.serverLines({"+OK Capability list follows", "TOP", "USER", "pipelining", "."}); break;
        case Offer::Uidl: s.serverLines({"+OK", "TOP", "UIDL", "."}); break;
        default: s.server("-ERR unknown command"); break;
        }
    }
    s.listed(numbered("", 1, count, " 120"));
    s.start<HeaderJob>();
    QByteArrayList tops = s.sent();
    int most = 0;
    for (int answered = 0; answered < count; ++answered) {
        most = std::max(most, static_cast<int>(tops.size()) - answered);
        s.net.deliver(headerReply(answered + 1));
        tops += s.sent();
    }
    QCOMPARE(most, inFlight);
    QCOMPARE(tops, numbered("top ", 1, count, " 0"));
    QCOMPARE(s.seen.status, QByteArray("250 messages"));
    for (const int i : {0, 99, 100, 249}) {
        QCOMPARE(s.subject(i), "Subject " + QByteArray::number(i + 1));
        QCOMPARE(s.from(i), "Sender " + QByteArray::number(i + 1) + " <sender" + QByteArray::number(i + 1)
                                + "@example.org>");
    }
}

// However many commands wait, those in flight stay within the budget of bytes (the last one
// sent may cross it), and more go out as replies come, in order.
void TestConnectionLimits::commandsInFlightStayWithinBudget_data()
{
    QTest::addColumn<bool>("deleting"); ///< else reading headers
    QTest::newRow("tops") << false;
    QTest::newRow("deles") << true;
}

void TestConnectionLimits::commandsInFlightStayWithinBudget()
{
    QFETCH(bool, deleting);
    constexpr int count = 300;
    constexpr qsizetype budget = 200;

    JobScript s;
    Limits limits;
    limits.pipelineBytes = budget;
    s.connection.setLimits(limits);
    s.offer({"PIPELINING"});
    s.listed(numbered("", 1, count, " 120"));
    Job *job = nullptr;
    if (deleting) {
        Numbers all;
        for (std::uint32_t n = 1; n <= count; ++n)
            all.push_back(n);
        job = &s.start<DeleteJob>(all);
    } else {
        job = &s.start<HeaderJob>();
    }
    QByteArrayList sent = s.sent();
    qsizetype most = 0;
    for (int answered = 0; answered < count; ++answered) {
        const qsizetype flying = bytesOf(sent.mid(answered));
        QVERIFY2(flying < budget + 12, qPrintable(QString::number(flying)));
        QCOMPARE(s.connection.inFlight(), sent.size() - answered);
        most = std::max(most, flying);
        if (deleting)
            s.server("+OK");
        else
            s.net.deliver(headerReply(answered + 1));
        sent += s.sent();
    }
    QVERIFY(most >= budget);
    QCOMPARE(sent, deleting ? numbered("dele ", 1, count) : numbered("top ", 1, count, " 0"));
    QVERIFY(job->isFinished());
}

// Replies to commands sent ahead are matched in order, however they are cut into arrivals; a
// refused top changes only its own row.
void TestConnectionLimits::repliesMatchedInOrder_data()
{
    QTest::addColumn<int>("piece"); ///< bytes per arrival; 0: all in one
    QTest::newRow("one-arrival") << 0;
    QTest::newRow("pieces-of-7-bytes") << 7;
    QTest::newRow("byte-by-byte") << 1;
}

void TestConnectionLimits::repliesMatchedInOrder()
{
    QFETCH(int, piece);

    JobScript s;
    s.offer({"PIPELINING"});
    s.listed(numbered("", 1, 6, " 120"));
    HeaderJob &job = s.start<HeaderJob>();
    QCOMPARE(s.sent(), numbered("top ", 1, 6, " 0"));
    QByteArray replies;
    for (int n = 1; n <= 6; ++n)
        replies += n == 3 ? QByteArray("-ERR no such message\r\n") : headerReply(n);
    for (qsizetype at = 0; at < replies.size(); at += piece > 0 ? piece : replies.size())
        s.net.deliver(replies.mid(at, piece > 0 ? piece : replies.size()));
    QCOMPARE(s.sent(), QByteArrayList{});
    QCOMPARE((QByteArrayList{s.subject(0), s.subject(1), s.subject(2), s.subject(3), s.subject(4), s.subject(5)}),
             (QByteArrayList{"Subject 1", "Subject 2", "-", "Subject 4", "Subject 5", "Subject 6"}));
    QVERIFY(s.seen.log.contains("Error - <Server> -ERR no such message"));
    QCOMPARE(s.seen.status, QByteArray("6 messages"));
    QVERIFY(job.isFinished());
}

// A reply must come within its time also mid-way; a server that closes or falls silent
// mid-way ends the run as it would one at a time, and the rows filled stay filled.
void TestConnectionLimits::serverGivesUpMidway_data()
{
    QTest::addColumn<bool>("closes"); ///< else it falls silent
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("closes") << true << QByteArray("Connection closed by host");
    QTest::newRow("falls-silent") << false << kTimedOut;
}

void TestConnectionLimits::serverGivesUpMidway()
{
    QFETCH(bool, closes);
    QFETCH(QByteArray, status);

    JobScript s;
    s.offer({"PIPELINING"});
    s.listed(numbered("", 1, 6, " 120"));
    s.start<HeaderJob>();
    QCOMPARE(s.sent().size(), 6);
    for (int n = 1; n <= 3; ++n) {
        s.ticks(59);
        s.net.deliver(headerReply(n));
    }
    QVERIFY(!s.seen.timedOut());
    if (closes)
        s.net.closeByServer();
    else
        s.ticks(60);
    QCOMPARE(s.seen.status, status);
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(s.runningJob() == nullptr);
    QCOMPARE(s.list.mailbox().count(), 6);
    QCOMPARE((QByteArrayList{s.subject(0), s.subject(2), s.subject(3), s.subject(5)}),
             (QByteArrayList{"Subject 1", "Subject 3", "-", "-"}));
}

VELLMO_TEST_CLASS(TestConnectionLimits);
#include "connection_limits.moc"
