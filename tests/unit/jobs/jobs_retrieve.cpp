// RetrieveJob: one message with "retr N" into a reader window of its own, its lines exactly as
// sent, the progress bar counting octets, a refusal, and a message too large to hold.
#include "jobs/RetrieveJob.h"
#include "JobScript.h"
#include "SessionNames.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Small limits, so that a test needs only small messages.
Limits smallMessageLimits()
{
    Limits limits;
    limits.messageLine = 1000;
    limits.messageSize = 1024 * 1024;
    return limits;
}

} // namespace

class TestJobsRetrieve : public QObject {
    Q_OBJECT

private slots:
    void readsOneMessage();
    void linesKeptAsSent_data();
    void linesKeptAsSent();
    void lineEndSplitAcrossArrivals();
    void oneBatchPerArrival();
    void replyCutAnywhere();
    void progressCountsOctets_data();
    void progressCountsOctets();
    void messageListedWithoutSize();
    void statusWordsAreExact();
    void refusedRetrClosesReader();
    void messageListedTooLarge_data();
    void messageListedTooLarge();
    void messageGrowingBeyondSizeLimit();
};

void TestJobsRetrieve::readsOneMessage()
{
    JobScript s;
    RetrieveJob &job = s.start<RetrieveJob>(1u, 120);
    QCOMPARE(job.phase(), Phase::Retrieving);
    QCOMPARE(s.seen.status, QByteArray("Retrieving message 1..."));
    QCOMPARE(s.sent(), QByteArrayList{"retr 1"});
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, 120);
    QCOMPARE(s.seen.progressValue, 0);
    QCOMPARE(s.seen.readers.size(), 1);
    QCOMPARE(s.seen.readers[0].number, 1u);
    QVERIFY(!s.seen.readers[0].shown);

    s.server("+OK 120 octets");
    QVERIFY(s.seen.readers[0].shown);
    QCOMPARE(s.seen.readers[0].lines, QByteArrayList{});
    s.server("Subject: hi");
    s.server("");
    s.server("Body text.");
    QVERIFY(!job.isFinished());
    QVERIFY(!s.seen.readers[0].complete);
    s.server(".");

    QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"Subject: hi", "", "Body text."}));
    QVERIFY(s.seen.readers[0].complete);
    QVERIFY(!s.seen.readers[0].refused);
    QCOMPARE(s.seen.status, QByteArray("Done"));
    QVERIFY(!s.seen.progressVisible);
    QCOMPARE(s.seen.progressValue, 13 + 2 + 12);
    QVERIFY(job.isFinished());
    QCOMPARE(s.connection.inFlight(), 0);
    QCOMPARE(s.sent(), QByteArrayList{});
    // The status line is logged, the message itself is not.
    QCOMPARE(s.seen.log, (QByteArrayList{"Retrieving message 1...", "<Server> +OK 120 octets", "Done"}));
}

// sent: one line of the message as the server sends it (without CR LF); shown: the line the
// reader gets.
void TestJobsRetrieve::linesKeptAsSent_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("doubled-dot-loses-one") << QByteArray("..leading") << QByteArray(".leading");
    QTest::newRow("lone-doubled-dot") << QByteArray("..") << QByteArray(".");
    QTest::newRow("tripled-dot") << QByteArray("...") << QByteArray("..");
    QTest::newRow("single-dot-and-text") << QByteArray(".x") << QByteArray(".x");
    QTest::newRow("blank-then-dot-is-a-line") << QByteArray(" .") << QByteArray(" .");
    QTest::newRow("dot-then-blank-is-a-line") << QByteArray(". ") << QByteArray(". ");
    QTest::newRow("dot-then-tab-is-a-line") << QByteArray(".\t") << QByteArray(".\t");
    QTest::newRow("leading-blanks-stay") << QByteArray("   indented") << QByteArray("   indented");
    QTest::newRow("leading-tab-stays") << QByteArray("\tTab") << QByteArray("\tTab");
    QTest::newRow("trailing-blanks-stay") << QByteArray("trailing   ") << QByteArray("trailing   ");
    QTest::newRow("trailing-tab-stays") << QByteArray("text\t") << QByteArray("text\t");
    QTest::newRow("empty-line-stays") << QByteArray("") << QByteArray("");
    QTest::newRow("blanks-only") << QByteArray("   ") << QByteArray("   ");
    QTest::newRow("plus-ok-is-data") << QByteArray("+OK not a status") << QByteArray("+OK not a status");
    QTest::newRow("bare-plus-ok-is-data") << QByteArray("+OK") << QByteArray("+OK");
    QTest::newRow("minus-err-is-data") << QByteArray("-ERR not a status") << QByteArray("-ERR not a status");
    QTest::newRow("bare-minus-err-is-data") << QByteArray("-ERR") << QByteArray("-ERR");
    QTest::newRow("lone-lf-inside-line") << QByteArray("a\nb") << QByteArray("a\nb");
    QTest::newRow("high-bytes") << QByteArray("caf\xe9 \xc3\xa9") << QByteArray("caf\xe9 \xc3\xa9");
}

void TestJobsRetrieve::linesKeptAsSent()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, shown);

    for (const bool oneArrival : {false, true}) {
        const QByteArray how = oneArrival ? "reply in one arrival" : "one line per arrival";
        JobScript s;
        RetrieveJob &job = s.start<RetrieveJob>(4u, 500);
        const QByteArrayList reply{"+OK", "first", sent, "last", "."};
        if (oneArrival) {
            s.serverLines(reply);
        } else {
            for (const QByteArray &line : reply)
                s.server(line);
        }
        QVERIFY2(s.seen.readers.size() == 1, how.constData());
        QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"first", shown, "last"}));
        QVERIFY2(s.seen.readers[0].complete, how.constData());
        QCOMPARE(s.seen.status, QByteArray("Done"));
        QVERIFY2(job.isFinished(), how.constData());
    }
}

void TestJobsRetrieve::lineEndSplitAcrossArrivals()
{
    JobScript s;
    RetrieveJob &first = s.start<RetrieveJob>(4u, 500);
    s.net.deliver("+OK\r\nabc\r");
    s.net.deliver("\n  def\r");
    s.net.deliver("\n");
    s.net.deliver("\r\n.\r");
    QCOMPARE(s.seen.status, QByteArray("Done"));
    s.net.deliver("\n");
    QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"abc", "  def", ""}));
    // Each CR LF counted once, wherever the arrivals cut it.
    QCOMPARE(s.seen.progressValue, (3 + 2) + (5 + 2) + (0 + 2));
    QVERIFY(first.isFinished());

    // The LF after the message's last CR is no part of the next reply.
    s.start<RetrieveJob>(4u, 500);
    s.net.deliver("+OK\r\n");
    QVERIFY(s.seen.readers[1].shown);
    s.net.deliver("x\r\n.\r\n");
    QCOMPARE(s.seen.readers[1].lines, QByteArrayList{"x"});
    QVERIFY(s.connection.isOpen());
}

void TestJobsRetrieve::oneBatchPerArrival()
{
    JobScript s;
    s.start<RetrieveJob>(1u, 500);
    s.net.deliver("+OK\r\none\r\ntwo\r\n");
    QVERIFY(s.seen.readers[0].shown);
    QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"one", "two"}));
    QCOMPARE(s.seen.readers[0].batches, 1);

    s.net.deliver("three\r\nfour\r\nfi");
    QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"one", "two", "three", "four"}));
    QCOMPARE(s.seen.readers[0].batches, 2);

    // A piece that completes no line hands nothing over.
    s.net.deliver("ve");
    QCOMPARE(s.seen.readers[0].batches, 2);

    s.net.deliver("\r\nsix\r\n.\r\n");
    QCOMPARE(s.seen.readers[0].lines, (QByteArrayList{"one", "two", "three", "four", "five", "six"}));
    QCOMPARE(s.seen.readers[0].batches, 3);
    QVERIFY(s.seen.readers[0].complete);
    QCOMPARE(s.seen.status, QByteArray("Done"));
}

// The reply in two or three arrivals, cut after every byte: the reader gets every line once,
// whole and dot-unstuffed, and nothing beyond them; the bar counts each line once.
void TestJobsRetrieve::replyCutAnywhere()
{
    const QByteArray reply = "+OK 60 octets\r\nSubject: cut\r\n\r\n..dotted\r\na\nb\r\n  \xC3\xA9t\xE9\r\n"
                             "..\r\nlast\r\n.\r\n";
    const QByteArrayList lines{"Subject: cut", "", ".dotted", "a\nb", "  \xC3\xA9t\xE9", ".", "last"};
    qint64 octets = 0;
    for (const QByteArray &line : lines)
        octets += line.size() + 2;
    for (qsizetype cut = 1; cut < reply.size(); ++cut) {
        for (const qsizetype piece : {qsizetype(1), reply.size()}) {
            const QByteArray where = "cut at " + QByteArray::number(cut) + ", middle piece " + QByteArray::number(piece);
            JobScript s;
            s.start<RetrieveJob>(1u, 500);
            s.net.deliver(reply.left(cut));
            s.net.deliver(reply.mid(cut, piece));
            if (cut + piece < reply.size())
                s.net.deliver(reply.mid(cut + piece));
            QVERIFY2(s.seen.status == "Done", where.constData());
            QVERIFY2(s.seen.readers.size() == 1, where.constData());
            QVERIFY2(s.seen.readers[0].lines == lines, where.constData());
            QVERIFY2(s.seen.readers[0].bytesAfterLastLine == 0, where.constData());
            QVERIFY2(s.seen.readers[0].batches <= 3, where.constData());
            QVERIFY2(s.seen.progressValue == octets, where.constData());
        }
    }
}

// size: the listed size; lines: the message; value: where the bar stands after the last line.
void TestJobsRetrieve::progressCountsOctets_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("value");

    QTest::newRow("line-and-its-line-end") << QByteArray("300") << QByteArrayList{"0123456789"} << qint64(300)
                                           << qint64(12);
    QTest::newRow("empty-line-counts-its-line-end") << QByteArray("300") << QByteArrayList{"ab", "", "cde"}
                                                    << qint64(300) << qint64(4 + 2 + 5);
    QTest::newRow("blanks-count") << QByteArray("300") << QByteArrayList{"  x\t"} << qint64(300) << qint64(6);
    QTest::newRow("whole-message-fills-the-bar") << QByteArray("12") << QByteArrayList{"abc", "", "defg"}
                                                 << qint64(12) << qint64(12);
    QTest::newRow("never-beyond-the-listed-size") << QByteArray("5") << QByteArrayList{"0123456789"} << qint64(5)
                                                  << qint64(5);
    QTest::newRow("listed-size-zero") << QByteArray("0") << QByteArrayList{"abc"} << qint64(0) << qint64(0);
    QTest::newRow("empty-message") << QByteArray("300") << QByteArrayList{} << qint64(300) << qint64(0);
}

void TestJobsRetrieve::progressCountsOctets()
{
    QFETCH(QByteArray, size);
    QFETCH(QByteArrayList, lines);
    QFETCH(qint64, maximum);
    QFETCH(qint64, value);

    JobScript s;
    s.start<RetrieveJob>(3u, size.toLongLong());
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, maximum);
    s.server("+OK");
    for (const QByteArray &line : lines)
        s.server(line);
    QCOMPARE(s.seen.progressValue, value);
    QVERIFY(s.seen.progressVisible);
    s.server(".");
    QVERIFY(!s.seen.progressVisible);
    QCOMPARE(s.seen.readers[0].lines, lines);
}

// The list gave no size (-1): the bar has nothing to count against.
void TestJobsRetrieve::messageListedWithoutSize()
{
    JobScript s;
    RetrieveJob &job = s.start<RetrieveJob>(7u, -1);
    QCOMPARE(s.sent(), QByteArrayList{"retr 7"});
    QCOMPARE(s.seen.status, QByteArray("Retrieving message 7..."));
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, 0);
    s.server("+OK");
    s.server("hello");
    QCOMPARE(s.seen.progressValue, 0);
    s.server(".");
    QCOMPARE(s.seen.status, QByteArray("Done"));
    QCOMPARE(s.seen.readers.size(), 1);
    QCOMPARE(s.seen.readers[0].lines, QByteArrayList{"hello"});
    QVERIFY(s.seen.readers[0].complete);
    QVERIFY(job.isFinished());
}

void TestJobsRetrieve::statusWordsAreExact()
{
    JobScript s;
    RetrieveJob &job = s.start<RetrieveJob>(1u, 100);
    const qsizetype mark = s.seen.log.size();

    // No status word: ignored, but logged as the server's line.
    for (const QByteArray &line : QByteArrayList{"+ok", "+OK,", "-ERR,", "early text", "."})
        s.server(line);
    QCOMPARE(s.seen.readers.size(), 1);
    QVERIFY(!s.seen.readers[0].shown);
    QVERIFY(!s.seen.readers[0].refused);
    QVERIFY(!job.isFinished());

    s.server("+OK");
    s.server("text");
    s.server(".");
    QVERIFY(s.seen.readers[0].shown);
    QCOMPARE(s.seen.readers[0].lines, QByteArrayList{"text"});
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"<Server> +ok", "<Server> +OK,", "<Server> -ERR,",
                                                    "<Server> early text", "<Server> .", "<Server> +OK", "Done"}));
}

void TestJobsRetrieve::refusedRetrClosesReader()
{
    JobScript s;
    RetrieveJob &refused = s.start<RetrieveJob>(1u, 100);
    s.server("-ERR no such message");

    QCOMPARE(s.seen.readers.size(), 1);
    QVERIFY(s.seen.readers[0].refused);
    QVERIFY(!s.seen.readers[0].shown);
    QCOMPARE(s.seen.readers[0].lines, QByteArrayList{});
    QCOMPARE(s.seen.status, QByteArray("Error - <Server> -ERR no such message"));
    QVERIFY(!s.seen.progressVisible);
    QVERIFY(refused.isFinished());
    QCOMPARE(s.seen.log, (QByteArrayList{"Retrieving message 1...", "<Server> -ERR no such message",
                                         "Error - <Server> -ERR no such message"}));

    // No time-out follows: nothing is awaited.
    s.ticks(60);
    QVERIFY(!s.seen.timedOut());
    QVERIFY(s.connection.isOpen());

    // The connection stays usable.
    s.start<RetrieveJob>(2u, 200);
    QCOMPARE(s.sent(), (QByteArrayList{"retr 1", "retr 2"}));
    s.server("+OK");
    s.server("fine");
    s.server(".");
    QCOMPARE(s.seen.readers.size(), 2);
    QCOMPARE(s.seen.readers[1].lines, QByteArrayList{"fine"});
    QCOMPARE(s.seen.status, QByteArray("Done"));
}

void TestJobsRetrieve::messageListedTooLarge_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at-limit") << QByteArray("1048576") << false;
    QTest::newRow("one-over-limit") << QByteArray("1048577") << true;
    QTest::newRow("beyond-32-bits") << QByteArray("99999999999") << true;
}

// A message listed larger than the limit is not asked for; the connection stays.
void TestJobsRetrieve::messageListedTooLarge()
{
    QFETCH(QByteArray, size);
    QFETCH(bool, refused);

    JobScript s;
    s.connection.setLimits(smallMessageLimits());
    RetrieveJob &job = s.start<RetrieveJob>(1u, size.toLongLong());
    if (!refused) {
        QCOMPARE(s.sent(), QByteArrayList{"retr 1"});
        QCOMPARE(s.seen.readers.size(), 1);
        QVERIFY(!job.isFinished());
        return;
    }
    QCOMPARE(s.sent(), QByteArrayList{});
    QCOMPARE(s.seen.status, QByteArray("Error - Message 1 is too large to read (over 1 MB)"));
    QCOMPARE(s.seen.readers.size(), 0);
    QVERIFY(job.isFinished());
    QVERIFY(s.connection.isOpen());
    QCOMPARE(s.connection.inFlight(), 0);
}

// A message that goes on beyond the limit (whatever its listed size said) is not followed:
// the connection is closed without quit, and the window keeps what arrived.
void TestJobsRetrieve::messageGrowingBeyondSizeLimit()
{
    JobScript s;
    s.connection.setLimits(smallMessageLimits());
    RetrieveJob &job = s.start<RetrieveJob>(1u, 100);
    QCOMPARE(s.sent(), QByteArrayList{"retr 1"});
    s.server("+OK");
    const QByteArray line(998, 'x'); // 1000 octets with its CR LF
    const QByteArray arrival = QByteArray(line + "\r\n").repeated(1048);
    s.net.deliver(arrival); // 1,048,000 octets: within the limit
    QVERIFY(s.net.isOpen());
    QCOMPARE(s.seen.readers[0].lines.size(), 1048);
    s.net.deliver(line + "\r\n");
    QVERIFY(!s.net.isOpen());
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QCOMPARE(s.sent(), QByteArrayList{}); // no quit: nothing is committed
    QCOMPARE(s.seen.status, QByteArray("Error - Message 1 is too large to read (over 1 MB)"));
    QCOMPARE(s.seen.readers[0].lines.size(), 1048);
    QVERIFY(s.seen.readers[0].complete);
    QVERIFY(!job.isFinished()); // abandoned: it never came to its end
}

VELLMO_TEST_CLASS(TestJobsRetrieve);
#include "jobs_retrieve.moc"
