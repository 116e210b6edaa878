// DeleteJob: a "dele" for each chosen message, one at a time or sent ahead, each message marked
// as its command goes out, refusals that end the run, and a run cut short. QuitJob: "quit"
// commits the deletions and the program closes the connection itself.
#include "jobs/DeleteJob.h"
#include "jobs/QuitJob.h"
#include "JobScript.h"
#include "SessionMirrors.h"
#include "SessionNames.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

const QByteArrayList kSix{"1 10", "2 20", "3 30", "4 40", "5 50", "6 60"};

QByteArrayList numbered(const QByteArray &prefix, int first, int last)
{
    QByteArrayList lines;
    for (int i = first; i <= last; ++i)
        lines << prefix + QByteArray::number(i);
    return lines;
}

} // namespace

class TestJobsDelete : public QObject {
    Q_OBJECT

private slots:
    void deleteThreeOfSix();
    void refusedDeleEndsRun_data();
    void refusedDeleEndsRun();
    void timeOutInTheMiddleOfARun_data();
    void timeOutInTheMiddleOfARun();
    void statusWordsAreExact();
    void failedSendEndsRun();
    void deletionsSentAhead_data();
    void deletionsSentAhead();
    void quitCommitsAndClosesTheConnection();
    void refusedQuitKeepsConnection();
    void unansweredQuitTimesOut();
};

void TestJobsDelete::deleteThreeOfSix()
{
    JobScript s;
    ListMirror view(s.list);
    s.listed(kSix);
    QCOMPARE(view.rows, view.current());

    DeleteJob &job = s.start<DeleteJob>(Numbers{2, 4, 5});
    QCOMPARE(job.phase(), Phase::Deleting);
    QCOMPARE(s.seen.status, QByteArray("Deleting 3 messages..."));
    QCOMPARE(s.sent(), QByteArrayList{"dele 2"});
    QCOMPARE(s.numbers(), (QByteArrayList{"1", "-", "3", "4", "5", "6"}));
    QCOMPARE(view.rows, view.current());
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, 3);

    s.server("+OK message 2 deleted");
    QCOMPARE(s.sent(), QByteArrayList{"dele 4"});
    QCOMPARE(s.numbers(), (QByteArrayList{"1", "-", "3", "-", "5", "6"}));
    s.server("+OK message 4 deleted");
    QCOMPARE(s.sent(), QByteArrayList{"dele 5"});
    QCOMPARE(s.numbers(), (QByteArrayList{"1", "-", "3", "-", "-", "6"}));
    QCOMPARE(view.rows, view.current());
    QVERIFY(!job.isFinished());
    s.server("+OK message 5 deleted");
    QCOMPARE(s.sent(), QByteArrayList{});

    QCOMPARE(s.numbers(), (QByteArrayList{"1", "3", "6"}));
    QCOMPARE(view.rows, view.current());
    QCOMPARE(view.faults, QByteArrayList{});
    QCOMPARE(s.list.mailbox().at(1).size, 30);
    QCOMPARE(s.seen.status, QByteArray("3 messages"));
    QVERIFY(job.deletedAny());
    QVERIFY(!s.seen.progressVisible);
    QVERIFY(job.isFinished());
    QCOMPARE(s.seen.log, (QByteArrayList{"Deleting 3 messages...", "<Server> +OK message 2 deleted",
                                         "<Server> +OK message 4 deleted", "<Server> +OK message 5 deleted",
                                         "3 messages"}));
}

// earlierRun: message 6 was deleted before; refused: which of the dele commands for 2, 4 and 5
// the server refuses; left: the list after the refusal; waiting: whether deletions then wait
// for Apply (this run's or the earlier one's).
void TestJobsDelete::refusedDeleEndsRun_data()
{
    QTest::addColumn<bool>("earlierRun");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QByteArrayList>("left");
    QTest::addColumn<bool>("waiting");

    QTest::newRow("first-refused") << false << 0 << QByteArrayList{"1", "2", "3", "4", "5", "6"} << false;
    QTest::newRow("second-refused") << false << 1 << QByteArrayList{"1", "3", "4", "5", "6"} << true;
    QTest::newRow("third-refused") << false << 2 << QByteArrayList{"1", "3", "5", "6"} << true;
    QTest::newRow("first-refused-after-an-earlier-run") << true << 0 << QByteArrayList{"1", "2", "3", "4", "5"}
                                                        << true;
}

void TestJobsDelete::refusedDeleEndsRun()
{
    QFETCH(bool, earlierRun);
    QFETCH(int, refused);
    QFETCH(QByteArrayList, left);
    QFETCH(bool, waiting);
    const QByteArrayList commands{"dele 2", "dele 4", "dele 5"};

    JobScript s;
    ListMirror view(s.list);
    s.listed(kSix);
    bool earlierDeleted = false;
    if (earlierRun) {
        DeleteJob &earlier = s.start<DeleteJob>(Numbers{6});
        s.server("+OK");
        s.sent();
        QVERIFY(earlier.isFinished());
        earlierDeleted = earlier.deletedAny();
    }
    DeleteJob &job = s.start<DeleteJob>(Numbers{2, 4, 5});
    for (int i = 0; i < refused; ++i) {
        QCOMPARE(s.sent(), QByteArrayList{commands[i]});
        s.server("+OK");
    }
    QCOMPARE(s.sent(), QByteArrayList{commands[refused]});
    const qsizetype mark = s.seen.log.size();
    s.server("-ERR locked");

    // The run ends at once, in the server's words; nothing more is sent.
    QCOMPARE(s.sent(), QByteArrayList{});
    QCOMPARE(s.seen.status, QByteArray("Error - <Server> -ERR locked"));
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"<Server> -ERR locked", "Error - <Server> -ERR locked"}));
    QCOMPARE(s.numbers(), left);
    QCOMPARE(view.rows, view.current());
    QCOMPARE(earlierDeleted || job.deletedAny(), waiting);
    QVERIFY(!s.seen.progressVisible);
    QVERIFY(job.isFinished());
    QVERIFY(s.connection.isOpen());

    s.ticks(60);
    QVERIFY(!s.seen.timedOut());
    QVERIFY(s.connection.isOpen());
}

void TestJobsDelete::timeOutInTheMiddleOfARun_data()
{
    QTest::addColumn<bool>("earlierRun");
    QTest::newRow("first-run") << false;
    QTest::newRow("after-an-earlier-run") << true;
}

void TestJobsDelete::timeOutInTheMiddleOfARun()
{
    QFETCH(bool, earlierRun);

    JobScript s;
    ListMirror view(s.list);
    s.listed(kSix);
    if (earlierRun) {
        s.start<DeleteJob>(Numbers{6});
        s.server("+OK");
    }
    DeleteJob &job = s.start<DeleteJob>(Numbers{2, 4, 5});
    s.server("+OK");
    s.sent();
    s.ticks(59);
    QVERIFY(s.connection.isOpen());
    s.ticks(1);

    QCOMPARE(s.seen.status, kTimedOut);
    // The marks of this run stay: 2 was accepted, 4 went out unanswered, 5 never went out.
    QByteArrayList marked{"1", "-", "3", "-", "5"};
    if (!earlierRun)
        marked += "6";
    QCOMPARE(s.numbers(), marked);
    QCOMPARE(view.rows, view.current());
    // The connection is closed without quit: no deletion of this connection is committed,
    // an earlier run's neither, and a late reply can reach no later command.
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!s.net.isOpen());
    QVERIFY(!job.isFinished());
    QCOMPARE(s.sent(), QByteArrayList{});
}

void TestJobsDelete::statusWordsAreExact()
{
    JobScript s;
    s.listed(kSix);
    DeleteJob &job = s.start<DeleteJob>(Numbers{2, 3});
    QCOMPARE(s.sent(), QByteArrayList{"dele 2"});
    const qsizetype mark = s.seen.log.size();

    // No status word: ignored, but logged; the next dele waits for a real "+OK".
    s.server("+ok");
    s.server("+OK,");
    s.server("-ERR,");
    QCOMPARE(s.sent(), QByteArrayList{});
    QVERIFY(!job.isFinished());
    QCOMPARE(s.numbers(), (QByteArrayList{"1", "-", "3", "4", "5", "6"}));

    s.server("+OK");
    QCOMPARE(s.sent(), QByteArrayList{"dele 3"});
    s.server("+OK");
    QCOMPARE(s.numbers(), (QByteArrayList{"1", "4", "5", "6"}));
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"<Server> +ok", "<Server> +OK,", "<Server> -ERR,", "<Server> +OK",
                                                    "<Server> +OK", "4 messages"}));
}

void TestJobsDelete::failedSendEndsRun()
{
    JobScript s;
    s.listed(kSix);
    DeleteJob &job = s.start<DeleteJob>(Numbers{2, 4});
    QCOMPARE(s.sent(), QByteArrayList{"dele 2"});
    s.net.writeError = 10054;
    s.server("+OK");

    QCOMPARE(s.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!job.isFinished());
    // The error stays: no time-out replaces it.
    s.ticks(60);
    QCOMPARE(s.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!s.seen.timedOut());
}

// Deletions go ahead to a server that offers pipelining. After a refusal nothing more is sent,
// the replies to what was sent are still read, and every message the server accepted leaves
// the list.
void TestJobsDelete::deletionsSentAhead_data()
{
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<QByteArrayList>("replies"); ///< to dele 1, 2... as far as sent
    QTest::addColumn<int>("sentAtOnce");
    QTest::addColumn<QByteArrayList>("left");
    QTest::addColumn<QByteArray>("status");
    const QByteArrayList allAccepted{"+OK", "+OK", "+OK", "+OK", "+OK"};
    const QByteArrayList secondRefused{"+OK", "-ERR locked", "+OK", "+OK", "+OK"};
    QTest::newRow("ahead-all-accepted") << true << allAccepted << 5 << QByteArrayList{}
                                        << QByteArray("no messages");
    QTest::newRow("ahead-second-refused") << true << secondRefused << 5 << QByteArrayList{"2"}
                                          << QByteArray("Error - <Server> -ERR locked");
    QTest::newRow("one-at-a-time-second-refused") << false << secondRefused.mid(0, 2) << 1
                                                  << QByteArrayList{"2", "3", "4", "5"}
                                                  << QByteArray("Error - <Server> -ERR locked");
}

void TestJobsDelete::deletionsSentAhead()
{
    QFETCH(bool, pipelining);
    QFETCH(QByteArrayList, replies);
    QFETCH(int, sentAtOnce);
    QFETCH(QByteArrayList, left);
    QFETCH(QByteArray, status);

    JobScript s;
    if (pipelining)
        s.offer({"PIPELINING"});
    s.listed({"1 120", "2 120", "3 120", "4 120", "5 120"});
    DeleteJob &job = s.start<DeleteJob>(Numbers{1, 2, 3, 4, 5});
    QByteArrayList deles = s.sent();
    QCOMPARE(deles.size(), sentAtOnce);
    for (const QByteArray &reply : replies) {
        s.server(reply);
        deles += s.sent();
    }
    QCOMPARE(deles, numbered("dele ", 1, static_cast<int>(replies.size())));
    QCOMPARE(s.numbers(), left);
    QCOMPARE(s.seen.status, status);
    QVERIFY(job.deletedAny());
    QVERIFY(job.isFinished());
}

void TestJobsDelete::quitCommitsAndClosesTheConnection()
{
    JobScript s;
    QuitJob &quit = s.start<QuitJob>();
    QCOMPARE(quit.phase(), Phase::Quitting);
    QCOMPARE(s.sent(), QByteArrayList{"quit"});

    // The client closes once the server has committed, whether the server closes or not: a
    // session that looked connected would offer to apply deletions that are already applied.
    s.server("+OK bye");
    QCOMPARE(s.seen.log, (QByteArrayList{"<Server> +OK bye", "Changes applied"}));
    QCOMPARE(s.seen.status, QByteArray("Changes applied"));
    QVERIFY(quit.committed());
    QVERIFY(quit.isFinished());
    QVERIFY(!s.net.isOpen());
    QCOMPARE(s.net.closes, 1);
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);

    // The server's own close afterwards is no news.
    s.net.closeByServer();
    QCOMPARE(s.seen.log, (QByteArrayList{"<Server> +OK bye", "Changes applied"}));
    QCOMPARE(s.seen.status, QByteArray("Changes applied"));
}

void TestJobsDelete::refusedQuitKeepsConnection()
{
    JobScript s;
    QuitJob &refused = s.start<QuitJob>();
    QCOMPARE(s.sent(), QByteArrayList{"quit"});
    s.server("-ERR cannot commit");

    QCOMPARE(s.seen.status, QByteArray("Error - <Server> -ERR cannot commit"));
    QCOMPARE(s.seen.log, (QByteArrayList{"<Server> -ERR cannot commit", "Error - <Server> -ERR cannot commit"}));
    QVERIFY(refused.isFinished());
    QVERIFY(!refused.committed());
    QVERIFY(s.connection.isOpen());
    QCOMPARE(s.net.closes, 0);
    s.ticks(60);
    QVERIFY(!s.seen.timedOut());

    // Quit can be tried again on the same connection.
    s.start<QuitJob>();
    QCOMPARE(s.sent(), QByteArrayList{"quit"});
}

void TestJobsDelete::unansweredQuitTimesOut()
{
    JobScript s;
    QuitJob &quit = s.start<QuitJob>();
    QCOMPARE(s.sent(), QByteArrayList{"quit"});
    s.ticks(59);
    QVERIFY(s.connection.isOpen());
    s.ticks(1);

    QCOMPARE(s.seen.status, kTimedOut);
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!s.net.isOpen());
    QVERIFY(!quit.committed());
    QVERIFY(!s.seen.log.contains("Changes applied"));
}

VELLMO_TEST_CLASS(TestJobsDelete);
#include "jobs_delete.moc"
