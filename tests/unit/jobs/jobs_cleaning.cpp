// The jobs of cleaning a mailbox: RsetJob ("rset" undoes the deletions, or is refused in the
// server's words), PreviewJob ("top N L": the first lines as one text, capped, refusals, and
// nothing reported), the quit that only leaves (no "Changes applied", the server's close
// awaited, or the connection closed after a while), HeaderJob on some messages only, and the
// further fields it keeps for the junk rules.
#include "jobs/HeaderJob.h"
#include "jobs/PreviewJob.h"
#include "jobs/QuitJob.h"
#include "jobs/RsetJob.h"
#include "JobScript.h"
#include "SessionNames.h"
#include "TestClasses.h"

#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The kept fields as "name=value" lines, for comparisons.
QByteArrayList keptFieldLines(const Mailbox &mailbox, int index)
{
    QByteArrayList lines;
    const Message &message = mailbox.at(index);
    if (!message.headers)
        return {"<no headers>"};
    for (const auto &[name, value] : message.headers->fields)
        lines << QByteArray::fromStdString(name) + "=" + QByteArray::fromStdString(value);
    return lines;
}

} // namespace

class TestJobsCleaning : public QObject {
    Q_OBJECT

private slots:
    void rsetReply_data();
    void rsetReply();
    void unansweredRsetTimesOut();
    void previewReply_data();
    void previewReply();
    void previewKeepsOnlyTheCap();
    void leavingQuit_data();
    void leavingQuit();
    void headersOfSomeMessages();
    void keptFields_data();
    void keptFields();
    void keptFieldsBounded();
};

// reply: the server's answer to rset; accepted: whether the deletions are forgotten; status:
// what the status line shows after it.
void TestJobsCleaning::rsetReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("accepted") << QByteArray("+OK maildrop has 6 messages") << true
                              << QByteArray("Undoing deletions...");
    QTest::newRow("refused") << QByteArray("-ERR not now") << false
                             << QByteArray("Error - Undo refused: <Server> -ERR not now");
    QTest::newRow("refused-with-response-code")
        << QByteArray("-ERR [SYS/TEMP] try later") << false
        << QByteArray("Error - Undo refused: The server has a temporary problem; try again later: <Server> -ERR "
                      "[SYS/TEMP] try later");
}

void TestJobsCleaning::rsetReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, status);

    JobScript s;
    RsetJob &rset = s.start<RsetJob>();
    QCOMPARE(rset.phase(), Phase::Undoing);
    QCOMPARE(s.seen.status, QByteArray("Undoing deletions..."));
    QCOMPARE(s.sent(), QByteArrayList{"rset"});
    QVERIFY(!rset.isFinished());

    s.server(reply);
    QVERIFY(rset.isFinished());
    QCOMPARE(rset.accepted(), accepted);
    QCOMPARE(s.seen.status, status);
    QByteArrayList log{"Undoing deletions...", "<Server> " + reply};
    if (!accepted)
        log << status;
    QCOMPARE(s.seen.log, log);
    QVERIFY(!s.seen.progressVisible);
    // Either way the connection goes on.
    QVERIFY(s.connection.isOpen());
    QCOMPARE(s.sent(), QByteArrayList{});
    s.ticks(60);
    QVERIFY(!s.seen.timedOut());
}

void TestJobsCleaning::unansweredRsetTimesOut()
{
    JobScript s;
    RsetJob &rset = s.start<RsetJob>();
    s.sent();
    s.ticks(59);
    QVERIFY(s.connection.isOpen());
    s.ticks(1);
    QCOMPARE(s.seen.status, kTimedOut);
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!rset.isFinished());
    QVERIFY(!rset.accepted());
}

// lines: the body lines asked for; reply: the server's lines after the command; text: what
// ready() hands over, or, where refused, reason: what refused() hands over.
void TestJobsCleaning::previewReply_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QByteArrayList>("reply");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("header-and-two-lines")
        << 2 << QByteArrayList{"+OK", "From: a@example.org", "Subject: hi", "", "first", "second", "."}
        << QByteArray("From: a@example.org\r\nSubject: hi\r\n\r\nfirst\r\nsecond") << QByteArray();
    QTest::newRow("lines-as-sent-dots-unstuffed")
        << 3 << QByteArrayList{"+OK", "Subject: x", "", "..leading dot", "  indented ", "\tx", "."}
        << QByteArray("Subject: x\r\n\r\n.leading dot\r\n  indented \r\n\tx") << QByteArray();
    QTest::newRow("header-only") << 0 << QByteArrayList{"+OK", "Subject: only", "", "."}
                                 << QByteArray("Subject: only\r\n") << QByteArray();
    QTest::newRow("nothing-at-all") << 0 << QByteArrayList{"+OK", "."} << QByteArray() << QByteArray();
    QTest::newRow("refused") << 5 << QByteArrayList{"-ERR no such message"} << QByteArray()
                             << QByteArray("-ERR no such message");
    QTest::newRow("refused-with-control-bytes") << 5 << QByteArrayList{"-ERR bad\tthing\x01here"} << QByteArray()
                                                << QByteArray("-ERR bad thing here");
}

void TestJobsCleaning::previewReply()
{
    QFETCH(int, lines);
    QFETCH(QByteArrayList, reply);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, reason);

    JobScript s;
    s.seen.status = "3 messages";
    PreviewJob &job = s.start<PreviewJob>(7u, lines);
    QSignalSpy ready(&job, &PreviewJob::ready);
    QSignalSpy refused(&job, &PreviewJob::refused);
    QCOMPARE(job.phase(), Phase::Previewing);
    QCOMPARE(job.number(), 7u);
    QCOMPARE(s.sent(), QByteArrayList{"top 7 " + QByteArray::number(lines)});

    for (const QByteArray &line : reply)
        s.server(line);
    QVERIFY(job.isFinished());
    if (reason.isEmpty()) {
        QCOMPARE(refused.count(), 0);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready[0][0].value<std::uint32_t>(), 7u);
        QCOMPARE(ready[0][1].toByteArray(), text);
    } else {
        QCOMPARE(ready.count(), 0);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused[0][0].value<std::uint32_t>(), 7u);
        QCOMPARE(refused[0][1].toByteArray(), reason);
    }
    // Nothing for the status line, the log or the progress bar.
    QCOMPARE(s.seen.status, QByteArray("3 messages"));
    QCOMPARE(s.seen.log, QByteArrayList{});
    QVERIFY(!s.seen.progressVisible);
    QCOMPARE(s.connection.inFlight(), 0);
}

// A server that sends more than a preview keeps: the text ends at the cap, and the rest of the
// reply is still read, so that the next reply goes to its own command.
void TestJobsCleaning::previewKeepsOnlyTheCap()
{
    JobScript s;
    s.offer({"PIPELINING"});
    PreviewJob &job = s.start<PreviewJob>(1u, 10);
    QSignalSpy ready(&job, &PreviewJob::ready);
    ReplyRecorder after;
    s.command({"noop"}, after);
    QCOMPARE(s.sent(), (QByteArrayList{"top 1 10", "noop"}));

    const QByteArray line(999, 'x'); // 1001 bytes with its CR LF
    QByteArrayList reply{"+OK"};
    for (int i = 0; i < 300; ++i)
        reply << line;
    reply << "." << "+OK noop";
    s.serverLines(reply);

    QCOMPARE(ready.count(), 1);
    const QByteArray text = ready[0][1].toByteArray();
    QCOMPARE(text.size(), PreviewJob::kMaxText);
    QVERIFY(text.startsWith(line + "\r\n" + line + "\r\n"));
    QCOMPARE(text.count('x'), PreviewJob::kMaxText - 2 * (PreviewJob::kMaxText / 1001));
    QCOMPARE(after.replies, QByteArrayList{"+OK noop"});
    QVERIFY(s.connection.isOpen());
    QVERIFY(!s.seen.timedOut());
}

// closedBy: "server" closes the connection after its "+OK", or nobody and the watchdog's ticks
// run out the wait.
void TestJobsCleaning::leavingQuit_data()
{
    QTest::addColumn<QByteArray>("closedBy");
    QTest::newRow("server-closes") << QByteArray("server");
    QTest::newRow("server-stays-open") << QByteArray("nobody");
}

void TestJobsCleaning::leavingQuit()
{
    QFETCH(QByteArray, closedBy);

    JobScript s;
    s.seen.status = "5 messages";
    QSignalSpy closed(&s.connection, &Pop3Connection::closed);
    QuitJob &quit = s.start<QuitJob>(QuitJob::Purpose::Leave);
    QCOMPARE(quit.phase(), Phase::Quitting);
    QCOMPARE(s.sent(), QByteArrayList{"quit"});
    s.server("+OK Logging out.");
    // Nothing was committed: the status line stays, and the server's close is awaited.
    QCOMPARE(s.seen.status, QByteArray("5 messages"));
    QVERIFY(!quit.committed());
    QVERIFY(quit.left());
    QVERIFY(s.connection.isOpen());
    QVERIFY(!quit.isFinished());

    if (closedBy == "server") {
        s.net.closeByServer();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!quit.isFinished()); // abandoned with the connection, as whatever runs it does
        QCOMPARE(s.net.closes, 0);
    } else {
        s.ticks(QuitJob::kLeaveTicks - 1);
        QVERIFY(s.connection.isOpen());
        s.ticks(1);
        QVERIFY(quit.isFinished());
        QCOMPARE(s.net.closes, 1);
        QCOMPARE(closed.count(), 0);
        s.ticks(60);
    }
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QCOMPARE(s.seen.status, QByteArray("5 messages"));
    QVERIFY(!s.seen.log.contains("Changes applied"));
    QVERIFY(!s.seen.timedOut());
    QByteArrayList log{"<Server> +OK Logging out."};
    if (closedBy == "server")
        log << "Connection closed by host";
    QCOMPARE(s.seen.log, log);
}

void TestJobsCleaning::headersOfSomeMessages()
{
    JobScript s;
    s.listed({"1 100", "2 200", "3 300", "4 400"});
    HeaderJob &job = s.start<HeaderJob>(Numbers{2, 4});
    QCOMPARE(s.seen.status, QByteArray("Retrieving headers..."));
    QCOMPARE(s.seen.progressMaximum, 2);
    QCOMPARE(s.sent(), QByteArrayList{"top 2 0"});
    s.serverLines({"+OK", "From: two", "."});
    QCOMPARE(s.sent(), QByteArrayList{"top 4 0"});
    s.serverLines({"+OK", "From: four", "."});
    QCOMPARE(s.sent(), QByteArrayList{});
    QVERIFY(job.isFinished());
    QCOMPARE(s.from(0), QByteArray("-"));
    QCOMPARE(s.from(1), QByteArray("two"));
    QCOMPARE(s.from(2), QByteArray("-"));
    QCOMPARE(s.from(3), QByteArray("four"));
    QCOMPARE(s.seen.status, QByteArray("4 messages"));
}

// kept: the names given to keepFields; header: message 1's header; fields: what it keeps, as
// "name=value" in the header's order.
void TestJobsCleaning::keptFields_data()
{
    QTest::addColumn<QByteArrayList>("kept");
    QTest::addColumn<QByteArrayList>("header");
    QTest::addColumn<QByteArrayList>("fields");

    const QByteArrayList header{"From: Alice <a@example.org>", "X-Spam-Flag: YES", "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
                                "Received: from a", "\tby b", "List-Id: <news.example.org>", "x-spam-flag: also"};
    QTest::newRow("none-kept") << QByteArrayList{} << header << QByteArrayList{};
    QTest::newRow("every-occurrence-in-header-order")
        << QByteArrayList{"x-spam-flag", "list-id"} << header
        << QByteArrayList{"x-spam-flag=YES", "list-id=<news.example.org>", "x-spam-flag=also"};
    QTest::newRow("folded-value-unfolded") << QByteArrayList{"received"} << header
                                           << QByteArrayList{"received=from a\tby b"};
    QTest::newRow("encoded-words-decoded-beside-the-subject")
        << QByteArrayList{"subject"} << header << QByteArrayList{"subject=Grüße"};
    QTest::newRow("upper-case-name-taken-in-lower-case") << QByteArrayList{"List-ID"} << header
                                                         << QByteArrayList{"list-id=<news.example.org>"};
    QTest::newRow("names-no-field-can-have-passed-over")
        << QByteArrayList{"", "list id", "list-id:", "x-spam-flag\r\nbcc", "l\xc3\xadst"} << header
        << QByteArrayList{};
}

void TestJobsCleaning::keptFields()
{
    QFETCH(QByteArrayList, kept);
    QFETCH(QByteArrayList, header);
    QFETCH(QByteArrayList, fields);

    JobScript s;
    s.listed({"1 100"});
    std::vector<std::string> names;
    for (const QByteArray &name : kept)
        names.push_back(name.toStdString());
    HeaderJob &job = s.start<HeaderJob>();
    job.keepFields(names);
    s.sent();
    s.serverLines(QByteArrayList{"+OK"} + header + QByteArrayList{"."});
    QVERIFY(job.isFinished());
    QCOMPARE(keptFieldLines(s.list.mailbox(), 0), fields);
    // The list's own fields are there all the same.
    QCOMPARE(s.from(0), QByteArray("Alice <a@example.org>"));
    QCOMPARE(s.subject(0), QByteArray("Grüße"));
}

// A hostile header: a value beyond the bound is cut (where a character ends), fields beyond the
// bound are dropped.
void TestJobsCleaning::keptFieldsBounded()
{
    JobScript s;
    s.listed({"1 100"});
    HeaderJob &job = s.start<HeaderJob>();
    job.keepFields({"x-long", "x-many"});
    s.sent();
    // "é" is two bytes: the bound falls inside the last one.
    const QByteArray longValue = QByteArray(HeaderJob::kKeptValueBytes - 1, 'a') + "\xc3\xa9" + "tail";
    QByteArrayList reply{"+OK", "X-Long: " + longValue};
    for (std::size_t i = 0; i < HeaderJob::kKeptFieldsPerMessage + 10; ++i)
        reply << "X-Many: " + QByteArray::number(static_cast<int>(i));
    reply << ".";
    s.serverLines(reply);
    QVERIFY(job.isFinished());

    const QByteArrayList fields = keptFieldLines(s.list.mailbox(), 0);
    QCOMPARE(static_cast<std::size_t>(fields.size()), HeaderJob::kKeptFieldsPerMessage);
    QCOMPARE(fields[0], "x-long=" + QByteArray(HeaderJob::kKeptValueBytes - 1, 'a'));
    QCOMPARE(fields.last(), "x-many=" + QByteArray::number(static_cast<int>(HeaderJob::kKeptFieldsPerMessage) - 2));
}

VELLMO_TEST_CLASS(TestJobsCleaning);
#include "jobs_cleaning.moc"
