// The connection's watchdog, driven tick by tick: every wait for the server times out after 60
// ticks and closes the connection, the time-out LED's ramp, what restarts the count and what
// does not, replies that come too late, and errors that no time-out replaces.
#include "jobs/GreetingJob.h"
#include "jobs/LoginJob.h"
#include "JobScript.h"
#include "net/ServerAddress.h"
#include "session/Listing.h"
#include "SessionNames.h"
#include "TestClasses.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// How an operation fails before its time-out.
enum class Failure { Send, Connection, UserRefused, StatRefused, UnreadableCount, Lookup, Connect };

// The expected ramp level of a flash at this tick.
int levelAt(int tick)
{
    return tick < 10 ? 0 : tick < 30 ? 1 : tick < 50 ? 2 : 3;
}

void open(JobScript &s, const char *field)
{
    s.connection.open(parseServerField(field, false), {});
}

} // namespace

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(vellmo::Pop3Connection::State)

class TestConnectionWatchdog : public QObject {
    Q_OBJECT

private slots:
    void attemptTimesOut_data();
    void attemptTimesOut();
    void responseTimesOut_data();
    void responseTimesOut();
    void ledRamp_data();
    void ledRamp();
    void sixtiethTickFlashesBeforeEnding();
    void everyAwaitedStepRestartsTheCount();
    void ignoredLinesDoNotRestartTheCount_data();
    void ignoredLinesDoNotRestartTheCount();
    void replyAfterItsTimeOutReachesNothing_data();
    void replyAfterItsTimeOutReachesNothing();
    void errorIsNeverReplacedByTimeOut_data();
    void errorIsNeverReplacedByTimeOut();
};

// The lookup and the connect time out alike: their own error, which stays in the status line.
void TestConnectionWatchdog::attemptTimesOut_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<Pop3Connection::State>("state");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("lookup") << QByteArray("pop3server") << Pop3Connection::State::LookingUp
                            << QByteArray("Error - DNS lookup timed out");
    QTest::newRow("connect") << QByteArray("127.0.0.1") << Pop3Connection::State::Connecting
                             << QByteArray("Error - Connection attempt timed out");
}

void TestConnectionWatchdog::attemptTimesOut()
{
    QFETCH(QByteArray, field);
    QFETCH(Pop3Connection::State, state);
    QFETCH(QByteArray, error);

    JobScript s(JobScript::Start::Closed);
    QSignalSpy failed(&s.connection, &Pop3Connection::openFailed);
    open(s, field.constData());
    QCOMPARE(s.connection.state(), state);
    const qsizetype mark = s.seen.log.size();

    s.ticks(59);
    QCOMPARE(s.connection.state(), state);
    QVERIFY(s.seen.logSince(mark).isEmpty());
    QCOMPARE(s.net.closes, 0);
    s.ticks(1);
    QCOMPARE(s.seen.status, error);
    QCOMPARE(s.seen.logSince(mark), QByteArrayList{error});
    QCOMPARE(failed.size(), 1);
    QCOMPARE(s.net.closes, 1);
    QVERIFY(!s.net.lookupPending());
    QVERIFY(!s.net.connectPending());
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QCOMPARE(s.net.connects.size(), state == Pop3Connection::State::Connecting ? 1 : 0);
    s.ticks(60);
    QCOMPARE(s.seen.status, error);
    QCOMPARE(s.seen.logSince(mark), QByteArrayList{error});
}

// stall: where the server falls silent; phase: the phase of the job that waits.
void TestConnectionWatchdog::responseTimesOut_data()
{
    QTest::addColumn<Stage>("stall");
    QTest::addColumn<Phase>("phase");

    QTest::newRow("greeting-never-comes") << Stage::AwaitingGreeting << Phase::LoggingIn;
    QTest::newRow("greeting-after-ignored-line") << Stage::GreetingAfterIgnoredLine << Phase::LoggingIn;
    QTest::newRow("user-never-answered") << Stage::AwaitingUser << Phase::LoggingIn;
    QTest::newRow("pass-never-answered") << Stage::AwaitingPass << Phase::LoggingIn;
    QTest::newRow("stat-never-answered") << Stage::AwaitingStat << Phase::Listing;
    QTest::newRow("list-status-missing") << Stage::AwaitingList << Phase::Listing;
    QTest::newRow("list-lines-stop") << Stage::Listing << Phase::Listing;
    QTest::newRow("top-never-answered") << Stage::FetchingHeaders << Phase::FetchingHeaders;
    QTest::newRow("top-lines-stop") << Stage::InAHeader << Phase::FetchingHeaders;
    QTest::newRow("retr-never-answered") << Stage::AwaitingRetr << Phase::Retrieving;
    QTest::newRow("retr-lines-stop") << Stage::InAMessage << Phase::Retrieving;
    QTest::newRow("dele-never-answered") << Stage::AwaitingDele << Phase::Deleting;
    QTest::newRow("quit-never-answered") << Stage::AwaitingQuit << Phase::Quitting;
}

void TestConnectionWatchdog::responseTimesOut()
{
    QFETCH(Stage, stall);
    QFETCH(Phase, phase);

    JobScript s;
    s.bringTo(stall);
    QVERIFY(s.runningJob());
    QCOMPARE(s.runningJob()->phase(), phase);
    const qsizetype mark = s.seen.log.size();

    s.ticks(59);
    QVERIFY(s.runningJob());
    QVERIFY(s.seen.logSince(mark).isEmpty());
    s.ticks(1);
    QCOMPARE(s.seen.status, kTimedOut);
    QCOMPARE(s.seen.logSince(mark), QByteArrayList{kTimedOut});
    // A reply that came now could not be told from the reply to the next command: the
    // connection is closed, without quit, and the job is abandoned.
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!s.net.isOpen());
    QCOMPARE(s.net.closes, 1);
    QVERIFY(s.sent().isEmpty());
    QVERIFY(s.runningJob() == nullptr);
    // A reader window keeps what arrived and can be closed.
    for (const ReportRecorder::Reader &reader : s.seen.readers)
        QVERIFY(reader.complete);
    s.ticks(60);
    QCOMPARE(s.seen.logSince(mark), QByteArrayList{kTimedOut});
}

void TestConnectionWatchdog::ledRamp_data()
{
    QTest::addColumn<int>("ticks");

    for (const int ticks : {1, 2, 3, 9, 10, 29, 30, 49, 50, 59})
        QTest::addRow("after-tick-%d", ticks) << ticks;
}

void TestConnectionWatchdog::ledRamp()
{
    QFETCH(int, ticks);

    JobScript s;
    Listing &listing = s.start<Listing>();
    s.ticks(ticks);
    QList<int> expected;
    for (int tick = 3; tick <= ticks; ++tick)
        expected.append(levelAt(tick));
    QCOMPARE(s.seen.timeoutFlashes, expected);
    QVERIFY(!listing.isFinished());
    QCOMPARE(s.seen.status, QByteArray("Checking messages..."));
}

void TestConnectionWatchdog::sixtiethTickFlashesBeforeEnding()
{
    JobScript s;
    s.start<Listing>();
    s.ticks(59);
    QCOMPARE(s.seen.timeoutFlashes.size(), 57);

    // What the connection and its report emit at the 60th tick, in order.
    QByteArrayList events;
    QObject::connect(&s.connection.watchdog(), &Watchdog::flash, &s,
                     [&](int level) { events.append("flash " + QByteArray::number(level)); });
    QObject::connect(&s.report, &StatusReport::statusChanged, &s, [&](const QByteArray &text) { events.append(text); });
    s.ticks(1);
    QCOMPARE(events, (QByteArrayList{"flash 3", kTimedOut}));
    QCOMPARE(s.seen.timeoutFlashes.size(), 58);
    QCOMPARE(s.seen.timeoutFlashes.last(), 3);

    // The LED stays dark afterwards.
    s.ticks(60);
    QCOMPARE(s.seen.timeoutFlashes.size(), 58);
    QCOMPARE(s.seen.log.count(kTimedOut), 1);
}

void TestConnectionWatchdog::everyAwaitedStepRestartsTheCount()
{
    // Each answer comes one tick before its time-out: the lookup, the connect, every command
    // sent, the "+OK" of the list and every list line start the count again. Each job starts
    // as soon as the one before it has finished, as the session has it.
    JobScript s(JobScript::Start::Closed);
    open(s, "pop3server");
    s.ticks(59);
    s.net.completeLookup(QHostAddress(QStringLiteral("10.1.2.3")));
    s.ticks(59);
    s.net.completeConnect();
    s.start<GreetingJob>();
    Listing *listing = nullptr;
    for (const char *line : {"+OK ready", "+OK", "+OK", "+OK 2 300", "+OK", "1 100", "2 200"}) {
        s.ticks(59);
        s.server(line);
        if (QByteArray(line) == "+OK ready")
            s.start<LoginJob>("bob", "secret");
        else if (!listing && s.runningJob() == nullptr)
            listing = &s.start<Listing>();
    }
    s.ticks(59);
    s.server(".");
    QVERIFY(listing && listing->isFinished() && listing->succeeded());
    QCOMPARE(s.numbers(), (QByteArrayList{"1", "2"}));
    QVERIFY(!s.seen.timedOut());
    QVERIFY(!s.seen.log.contains("Error - DNS lookup timed out"));
    QVERIFY(!s.seen.log.contains("Error - Connection attempt timed out"));
    QCOMPARE(s.sent(), (QByteArrayList{"user bob", "pass secret", "stat", "list"}));
    // The LED's ramp started over each of the ten times.
    QList<int> ramp;
    for (int tick = 3; tick <= 59; ++tick)
        ramp.append(levelAt(tick));
    QList<int> expected;
    for (int wait = 0; wait < 10; ++wait)
        expected += ramp;
    QCOMPARE(s.seen.timeoutFlashes, expected);
}

void TestConnectionWatchdog::ignoredLinesDoNotRestartTheCount_data()
{
    QTest::addColumn<Stage>("stall");
    QTest::addColumn<QByteArray>("ignored");

    QTest::newRow("greeting-lower-case-ok") << Stage::AwaitingGreeting << QByteArray("+ok ready");
    QTest::newRow("greeting-no-status-word") << Stage::AwaitingGreeting << QByteArray("hello");
    QTest::newRow("stat-comma-after-ok") << Stage::AwaitingStat << QByteArray("+OK, 3 300");
    QTest::newRow("list-status-lower-case-err") << Stage::AwaitingList << QByteArray("-err later");
}

void TestConnectionWatchdog::ignoredLinesDoNotRestartTheCount()
{
    QFETCH(Stage, stall);
    QFETCH(QByteArray, ignored);

    JobScript s;
    s.bringTo(stall);
    s.ticks(30);
    s.server(ignored);
    s.ticks(29);
    QVERIFY(!s.seen.timedOut());
    s.ticks(1);
    QCOMPARE(s.seen.status, kTimedOut);
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
}

void TestConnectionWatchdog::replyAfterItsTimeOutReachesNothing_data()
{
    QTest::addColumn<Stage>("stall");
    QTest::addColumn<QByteArrayList>("late");

    QTest::newRow("greeting") << Stage::AwaitingGreeting << QByteArrayList{"+OK ready"};
    QTest::newRow("stat-reply") << Stage::AwaitingStat << QByteArrayList{"+OK 2 300"};
    QTest::newRow("stat-refusal") << Stage::AwaitingStat << QByteArrayList{"-ERR late"};
    QTest::newRow("rest-of-list") << Stage::Listing << QByteArrayList{"2 200", "."};
    QTest::newRow("retr-reply") << Stage::AwaitingRetr << QByteArrayList{"+OK", "text", "."};
}

void TestConnectionWatchdog::replyAfterItsTimeOutReachesNothing()
{
    QFETCH(Stage, stall);
    QFETCH(QByteArrayList, late);

    JobScript s;
    s.bringTo(stall);
    Job *waited = s.runningJob();
    const QByteArrayList numbers = s.numbers();
    s.ticks(60);
    QCOMPARE(s.seen.status, kTimedOut);
    const QByteArrayList log = s.seen.log;
    const QList<ReportRecorder::Reader> readers = s.seen.readers;

    // The connection was closed at the time-out; whatever still came for it reaches nothing.
    QVERIFY(!s.net.isOpen());
    s.serverLines(late);
    QCOMPARE(s.seen.log, log);
    QCOMPARE(s.seen.status, kTimedOut);
    QVERIFY(s.sent().isEmpty());
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!waited->isFinished());
    QCOMPARE(s.numbers(), numbers);
    QCOMPARE(s.seen.readers.size(), readers.size());
    if (!readers.isEmpty()) {
        QCOMPARE(s.seen.readers.last().shown, readers.last().shown);
        QCOMPARE(s.seen.readers.last().lines, readers.last().lines);
    }
}

void TestConnectionWatchdog::errorIsNeverReplacedByTimeOut_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("failed-send") << Failure::Send << QByteArray("Error - 10054: WSAECONNRESET");
    QTest::newRow("connection-failed-while-awaiting-stat")
        << Failure::Connection << QByteArray("Error - 10054: WSAECONNRESET");
    QTest::newRow("refused-user") << Failure::UserRefused << QByteArray("Error - Invalid username");
    QTest::newRow("refused-stat") << Failure::StatRefused << QByteArray("Error - <Server> -ERR locked");
    QTest::newRow("unreadable-count") << Failure::UnreadableCount
                                      << QByteArray("Error - 'x' is not a valid integer value");
    QTest::newRow("lookup-failed") << Failure::Lookup << QByteArray("Error - 11001: WSAHOST_NOT_FOUND");
    QTest::newRow("connect-refused") << Failure::Connect << QByteArray("Error - 10061: Connection refused");
}

void TestConnectionWatchdog::errorIsNeverReplacedByTimeOut()
{
    QFETCH(Failure, failure);
    QFETCH(QByteArray, error);

    // Each failure comes half-way to a time-out.
    const bool dialing = failure == Failure::Lookup || failure == Failure::Connect;
    JobScript s(dialing ? JobScript::Start::Closed : JobScript::Start::Open);
    switch (failure) {
    case Failure::Send:
        s.bringTo(Stage::AwaitingUser);
        s.ticks(30);
        s.net.writeError = 10054;
        s.server("+OK");
        break;
    case Failure::Connection:
        s.bringTo(Stage::AwaitingStat);
        s.ticks(30);
        s.net.fail(10054);
        break;
    case Failure::UserRefused:
        s.bringTo(Stage::AwaitingUser);
        s.ticks(30);
        s.server("-ERR who?");
        break;
    case Failure::StatRefused:
        s.bringTo(Stage::AwaitingStat);
        s.ticks(30);
        s.server("-ERR locked");
        break;
    case Failure::UnreadableCount:
        s.bringTo(Stage::AwaitingStat);
        s.ticks(30);
        s.server("+OK x");
        break;
    case Failure::Lookup:
        open(s, "nowhere");
        s.ticks(30);
        s.net.failLookup(11001);
        break;
    case Failure::Connect:
        open(s, "127.0.0.1");
        s.ticks(30);
        s.net.failConnect(10061);
        break;
    }
    QCOMPARE(s.seen.status, error);
    const QByteArrayList log = s.seen.log;
    QCOMPARE(log.last(), error);

    s.ticks(60);
    QCOMPARE(s.seen.status, error);
    QCOMPARE(s.seen.log, log);
}

VELLMO_TEST_CLASS(TestConnectionWatchdog);
#include "connection_watchdog.moc"
