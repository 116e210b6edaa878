// Listing: "stat" for the count, then "list" for the numbers and sizes, which fill the message
// list, and "uidl" for the unique ids where the server offers it; all three at once to a server
// that takes commands ahead. What each line of a listing gives, counts that cannot be read,
// and a listing longer than the program holds.
#include "jobs/DeleteJob.h"
#include "jobs/RetrieveJob.h"
#include "JobScript.h"
#include "session/Listing.h"
#include "SessionNames.h"
#include "TestClasses.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

QByteArrayList numbered(const QByteArray &prefix, int first, int last, const QByteArray &suffix = {})
{
    QByteArrayList lines;
    for (int i = first; i <= last; ++i)
        lines << prefix + QByteArray::number(i) + suffix;
    return lines;
}

// Lists these "number size" lines one command at a time: stat, then list.
Listing &listed(JobScript &s, const QByteArrayList &lines)
{
    Listing &listing = s.start<Listing>();
    for (const QByteArray &line : listReplies(lines))
        s.server(line);
    return listing;
}

} // namespace

class TestJobsListing : public QObject {
    Q_OBJECT

private slots:
    void statCountStartsListing();
    void slowListNeverTimesOut();
    void unreadableStatCountIsReported_data();
    void unreadableStatCountIsReported();
    void listLineAddsMessage_data();
    void listLineAddsMessage();
    void listingGoesAtOnce_data();
    void listingGoesAtOnce();
    void uniqueIds_data();
    void uniqueIds();
    void listingBeyondRowLimit_data();
    void listingBeyondRowLimit();
    void listLinesCannotWriteCommands_data();
    void listLinesCannotWriteCommands();
};

void TestJobsListing::statCountStartsListing()
{
    JobScript s;
    s.listed({"8 800", "9 900"}); // an earlier listing's
    Listing &listing = s.start<Listing>();
    QSignalSpy found(&listing, &Listing::counted);
    QCOMPARE(listing.phase(), Phase::Listing);
    QCOMPARE(s.seen.status, QByteArray("Checking messages..."));
    QCOMPARE(s.sent(), QByteArrayList{"stat"});

    s.server("+OK 3 900");
    QCOMPARE(s.sent(), QByteArrayList{"list"});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().first().toBool(), true);
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, 3);
    QCOMPARE(s.seen.progressValue, 0);
    QVERIFY(s.list.mailbox().isEmpty());

    const qsizetype mark = s.seen.log.size();
    s.server("+OK 3 messages");
    s.server("1 100");
    s.server("2 200");
    s.server("3 300");
    QVERIFY(!listing.isFinished());
    QCOMPARE(s.seen.progressValue, 3);
    s.server(".");
    // List lines are data, not status lines: none is logged.
    QVERIFY(s.seen.logSince(mark).isEmpty());
    QVERIFY(listing.isFinished());
    QVERIFY(listing.succeeded());
    QVERIFY(listing.foundMessages());
    QCOMPARE(numbersAndSizes(s.list.mailbox()), (QByteArrayList{"1/100", "2/200", "3/300"}));
    QVERIFY(s.sent().isEmpty());
    QCOMPARE(s.seen.log, (QByteArrayList{"Checking messages...", "<Server> +OK 3 900"}));
}

void TestJobsListing::slowListNeverTimesOut()
{
    JobScript s;
    Listing &listing = s.start<Listing>();
    s.server("+OK 3 600");
    QCOMPARE(s.sent(), (QByteArrayList{"stat", "list"}));
    s.ticks(40);
    s.server("+OK 3 messages");
    for (const char *line : {"1 100", "2 200", "3 300"}) {
        s.ticks(40);
        QVERIFY(!listing.isFinished());
        s.server(line);
    }
    s.ticks(40);
    s.server(".");
    QVERIFY(listing.isFinished());
    QVERIFY(listing.succeeded());
    QCOMPARE(s.numbers(), (QByteArrayList{"1", "2", "3"}));
    QVERIFY(!s.seen.timedOut());
}

void TestJobsListing::unreadableStatCountIsReported_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("word-not-a-number") << QByteArray("+OK x") << QByteArray("Error - 'x' is not a valid integer value");
    QTest::newRow("word-and-size") << QByteArray("+OK x 0") << QByteArray("Error - 'x' is not a valid integer value");
    QTest::newRow("no-count") << QByteArray("+OK") << QByteArray("Error - '' is not a valid integer value");
    QTest::newRow("count-with-comma") << QByteArray("+OK 3, 900")
                                      << QByteArray("Error - '3,' is not a valid integer value");
}

void TestJobsListing::unreadableStatCountIsReported()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, error);

    JobScript s;
    Listing &listing = s.start<Listing>();
    s.sent();
    const qsizetype mark = s.seen.log.size();
    s.server(reply);
    QCOMPARE(s.seen.status, error);
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"<Server> " + reply, error}));
    QVERIFY(!s.seen.progressVisible);
    QVERIFY(listing.isFinished());
    QVERIFY(!listing.succeeded());
    QVERIFY(s.sent().isEmpty());
    s.ticks(60);
    QCOMPARE(s.seen.logSince(mark).size(), 2);

    // The connection stays usable: a new listing runs on it.
    QVERIFY(s.connection.isOpen());
    s.start<Listing>();
    QCOMPARE(s.sent(), QByteArrayList{"stat"});
    s.server("+OK 1 10");
    QCOMPARE(s.sent(), QByteArrayList{"list"});
}

// line: one line of the list reply; messages: what it lists, as number/size (-1 for a size
// not given).
void TestJobsListing::listLineAddsMessage_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("messages");

    QTest::newRow("number-and-size") << QByteArray("7 1200") << QByteArrayList{"7/1200"};
    QTest::newRow("number-only-size-unknown") << QByteArray("7") << QByteArrayList{"7/-1"};
    QTest::newRow("more-words") << QByteArray("7 1200 extra") << QByteArrayList{"7/1200"};
    QTest::newRow("double-space") << QByteArray("7  1200") << QByteArrayList{"7/1200"};
    QTest::newRow("size-beyond-32-bits") << QByteArray("7 5000000000") << QByteArrayList{"7/5000000000"};
    QTest::newRow("size-not-a-number") << QByteArray("7 big") << QByteArrayList{"7/-1"};
    QTest::newRow("word-not-a-number") << QByteArray("x 100") << QByteArrayList{};
    QTest::newRow("number-zero") << QByteArray("0 100") << QByteArrayList{};
    QTest::newRow("negative-number") << QByteArray("-3 100") << QByteArrayList{};
    QTest::newRow("empty-line") << QByteArray("") << QByteArrayList{};
    // Inside the listing, status words are data too: they neither end nor refuse it.
    QTest::newRow("plus-ok-is-data") << QByteArray("+OK 5") << QByteArrayList{};
    QTest::newRow("minus-err-is-data") << QByteArray("-ERR 9") << QByteArrayList{};
}

void TestJobsListing::listLineAddsMessage()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, messages);

    JobScript s;
    Listing &listing = s.start<Listing>();
    s.server("+OK 1 1200");
    s.server("+OK");
    const qsizetype mark = s.seen.log.size();
    s.server(line);
    QCOMPARE(numbersAndSizes(s.list.mailbox()), messages);
    QVERIFY(s.seen.logSince(mark).isEmpty());
    QVERIFY(!listing.isFinished());
    if (!messages.isEmpty()) {
        const Message &message = s.list.mailbox().at(0);
        QVERIFY(!message.headers); // the header is not known yet
        QVERIFY(!message.deletionSent);
    }

    s.server(".");
    QVERIFY(listing.isFinished());
    QVERIFY(listing.succeeded());
    QCOMPARE(numbersAndSizes(s.list.mailbox()), messages);
    QVERIFY(s.seen.logSince(mark).isEmpty());
}

// The listing goes at once to a server that takes commands ahead; what the server says to
// stat still decides what is listed. status: what the listing last reported.
void TestJobsListing::listingGoesAtOnce_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<QByteArrayList>("list");
    QTest::addColumn<QByteArrayList>("listed");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("two-messages") << QByteArray("+OK 2 300") << QByteArrayList{"+OK", "1 100", "2 200", "."}
                                  << QByteArrayList{"1", "2"} << QByteArray("Checking messages...");
    QTest::newRow("empty-mailbox") << QByteArray("+OK 0 0") << QByteArrayList{"+OK", "."} << QByteArrayList{}
                                   << QByteArray("Checking messages...");
    QTest::newRow("stat-refused-list-answered")
        << QByteArray("-ERR locked") << QByteArrayList{"+OK", "1 100", "."} << QByteArrayList{}
        << QByteArray("Error - <Server> -ERR locked");
    QTest::newRow("both-refused") << QByteArray("-ERR locked") << QByteArrayList{"-ERR locked"}
                                  << QByteArrayList{} << QByteArray("Error - <Server> -ERR locked");
    QTest::newRow("list-refused") << QByteArray("+OK 2 300") << QByteArrayList{"-ERR no list"}
                                  << QByteArrayList{} << QByteArray("Error - <Server> -ERR no list");
}

void TestJobsListing::listingGoesAtOnce()
{
    QFETCH(QByteArray, stat);
    QFETCH(QByteArrayList, list);
    QFETCH(QByteArrayList, listed);
    QFETCH(QByteArray, status);

    JobScript s;
    s.offer({"TOP", "USER", "pipelining"});
    Listing &listing = s.start<Listing>();
    QCOMPARE(s.sent(), (QByteArrayList{"stat", "list"}));
    s.server(stat);
    QVERIFY(!listing.isFinished()); // the reply to list is still awaited
    s.serverLines(list);
    QCOMPARE(s.numbers(), listed);
    QCOMPARE(s.seen.status, status);
    QVERIFY(listing.isFinished());
    QCOMPARE(listing.succeeded(), !status.startsWith("Error"));
    QCOMPARE(s.connection.inFlight(), 0);
    QCOMPARE(s.sent(), QByteArrayList{});
}

// Where UIDL is offered, each message keeps the id the server gave it; ids that are not ids,
// and a refused UIDL, leave messages without one.
void TestJobsListing::uniqueIds_data()
{
    QTest::addColumn<QByteArrayList>("offered");
    QTest::addColumn<QByteArrayList>("reply"); ///< empty: no uidl is sent
    QTest::addColumn<QByteArrayList>("ids");
    const QByteArray longest(70, 'x');
    QTest::newRow("offered")
        << QByteArrayList{"PIPELINING", "UIDL"}
        << QByteArrayList{"+OK", "1 whqtswO00WBw418f9t5JxYwZ", "2 " + longest + "y", "3 bad\x01id", "9 not-listed",
                          "no-number", "4 !~" + longest.left(68), "."}
        << QByteArrayList{"whqtswO00WBw418f9t5JxYwZ", "", "", "!~" + longest.left(68)};
    QTest::newRow("refused") << QByteArrayList{"TOP", "UIDL"} << QByteArrayList{"-ERR not now"}
                             << QByteArrayList{"", "", "", ""};
    QTest::newRow("not-offered") << QByteArrayList{"PIPELINING"} << QByteArrayList{}
                                 << QByteArrayList{"", "", "", ""};
}

void TestJobsListing::uniqueIds()
{
    QFETCH(QByteArrayList, offered);
    QFETCH(QByteArrayList, reply);
    QFETCH(QByteArrayList, ids);

    JobScript s;
    s.offer(offered);
    const bool ahead = offered.contains("PIPELINING");
    Listing &listing = s.start<Listing>();
    QByteArrayList commands{"stat"};
    if (ahead)
        commands << "list";
    if (ahead && !reply.isEmpty())
        commands << "uidl";
    QCOMPARE(s.sent(), commands);
    s.server("+OK 4 1000");
    if (!ahead)
        QCOMPARE(s.sent(), QByteArrayList{"list"});
    s.serverLines(QByteArrayList{"+OK"} + numbered("", 1, 4, " 120") + QByteArrayList{"."});
    if (!reply.isEmpty()) {
        // Sent with the listing where commands go ahead, else after it.
        if (!ahead)
            QCOMPARE(s.sent(), QByteArrayList{"uidl"});
        QVERIFY(!listing.isFinished());
        s.serverLines(reply);
    }
    QCOMPARE(s.sent(), QByteArrayList{});
    QVERIFY(listing.isFinished());
    QVERIFY(listing.succeeded());
    QByteArrayList kept;
    for (int i = 0; i < s.list.mailbox().count(); ++i)
        kept << QByteArray::fromStdString(s.list.mailbox().at(i).uniqueId);
    QCOMPARE(kept, ids);
}

void TestJobsListing::listingBeyondRowLimit_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("rows");
    QTest::newRow("at-limit") << QByteArrayList{"1 10", "2 20", "3 30"} << false << 3;
    QTest::newRow("one-over-limit") << QByteArrayList{"1 10", "2 20", "3 30", "4 40"} << true << 3;
    // A listing that never ends ends all the same, whatever its lines look like.
    QTest::newRow("lines-without-number-count-too") << QByteArrayList{"1 10", "x", "", "2 20"} << true << 1;
    QTest::newRow("repeated-numbers-count") << QByteArrayList{"1 10", "1 10", "1 10", "1 10"} << true << 3;
}

void TestJobsListing::listingBeyondRowLimit()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(bool, dropped);
    QFETCH(int, rows);

    JobScript s;
    Limits limits;
    limits.messages = 3;
    s.connection.setLimits(limits);
    Listing &listing = listed(s, lines);
    QCOMPARE(s.sent(), (QByteArrayList{"stat", "list"}));
    QCOMPARE(s.list.mailbox().count(), rows);
    if (!dropped) {
        QVERIFY(listing.isFinished());
        QVERIFY(listing.succeeded());
        QVERIFY(s.connection.isOpen());
        return;
    }
    QCOMPARE(s.seen.status, QByteArray("Error - Server listed more than 3 messages"));
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!s.net.isOpen());
    QVERIFY(!s.connection.watchdog().isRunning());
    QVERIFY(!listing.isFinished()); // abandoned with the connection
    QCOMPARE(s.sent(), QByteArrayList{}); // no quit
}

// A listing's line with a line feed inside (a lone LF ends no line) names a message only by a
// clean number; what the program sends and says about it is its own.
void TestJobsListing::listLinesCannotWriteCommands_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("numbers"); // the rows listed
    QTest::newRow("feed-inside-the-number") << QByteArray("1\ndele 2 100") << QByteArrayList{};
    QTest::newRow("feed-inside-the-size") << QByteArray("1 100\ndele 2") << QByteArrayList{"1"};
    QTest::newRow("feed-after-the-size") << QByteArray("1 100 \nquit") << QByteArrayList{"1"};
    QTest::newRow("cr-alone-ends-the-line") << QByteArray("1 100\rdele 2") << QByteArrayList{"1"};
}

void TestJobsListing::listLinesCannotWriteCommands()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, numbers);

    JobScript s;
    listed(s, {line});
    s.sent();
    QCOMPARE(s.numbers(), numbers);
    for (int i = 0; i < s.list.mailbox().count(); ++i) {
        const Message &message = s.list.mailbox().at(i);
        const QByteArray number = QByteArray::number(message.number);
        s.start<RetrieveJob>(message.number, message.size);
        QCOMPARE(s.sent(), QByteArrayList{"retr " + number});
        QCOMPARE(s.seen.status, "Retrieving message " + number + "...");
        s.server("+OK");
        s.server(".");
    }
    s.start<DeleteJob>(Numbers{1});
    for (const QByteArray &command : s.sent())
        QCOMPARE(command, QByteArray("dele 1"));
    for (const QByteArray &logged : s.seen.log)
        QVERIFY2(!logged.startsWith("dele") && !logged.startsWith("quit"), logged.constData());
}

VELLMO_TEST_CLASS(TestJobsListing);
#include "jobs_listing.moc"
