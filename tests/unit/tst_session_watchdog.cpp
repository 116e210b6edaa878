// The watchdog, driven tick by tick: every time-out path, the time-out LED's ramp, what
// restarts the count and what does not, and replies that come too late.
#include "Conversation.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// How an operation fails before its time-out.
enum class Failure { Send, Connection, UserRefused, StatRefused, UnreadableCount, Lookup, Connect };

// The expected ramp level of a flash at this tick.
int levelAt(int tick)
{
    // Ticks 0 to 9 give level 0, 10 to 29 level 1, 30 to 49 level 2, and 50 on level 3; tick 30,
    // for example, gives 2.
    return tick < 10 ? 0 : tick < 30 ? 1 : tick < 50 ? 2 : 3;
}

} // namespace

// Lets Failure be used in QTest data columns and QFETCH, which need a registered metatype.
Q_DECLARE_METATYPE(Failure)

class TestSessionWatchdog : public QObject {
    Q_OBJECT

private slots:
    void lookupTimesOut();
    void connectTimesOut();
    void responseTimesOut_data();
    void responseTimesOut();
    void ledRamp_data();
    void ledRamp();
    void sixtiethTickFlashesBeforeEnding();
    void everyAwaitedStepRestartsTheCount();
    void slowListNeverTimesOut();
    void ignoredLinesDoNotRestartTheCount_data();
    void ignoredLinesDoNotRestartTheCount();
    void replyAfterItsTimeOutReachesNothing_data();
    void replyAfterItsTimeOutReachesNothing();
    void errorIsNeverReplacedByTimeOut_data();
    void errorIsNeverReplacedByTimeOut();
};

void TestSessionWatchdog::lookupTimesOut()
{
    Conversation c;
    // This server name starts the session in LookingUp, unlike serverField, which starts it in
    // Connecting.
    c.session.connectToServer("pop3server", c.user, c.password);
    QCOMPARE(c.phase(), Phase::LookingUp);
    const qsizetype mark = c.seen.log.size();

    c.ticks(59);
    QCOMPARE(c.phase(), Phase::LookingUp);
    QVERIFY(c.seen.logSince(mark).isEmpty());
    QCOMPARE(c.net.closes, 0);
    // The 60th tick ends the lookup: one close, no lookup left pending, no connect ever tried, and
    // the server field flagged.
    c.ticks(1);
    QCOMPARE(c.seen.status, QByteArray("Error - DNS lookup timed out"));
    // Only the error is logged, with no Disconnected line, unlike a connect time-out.
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"Error - DNS lookup timed out"});
    QCOMPARE(c.net.closes, 1);
    QVERIFY(!c.net.lookupPending());
    QCOMPARE(c.seen.attention, QList<Field>{Field::Server});
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(c.net.connects.isEmpty());
    // Further ticks add nothing to the log once the lookup has ended.
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"Error - DNS lookup timed out"});
}

void TestSessionWatchdog::connectTimesOut()
{
    Conversation c;
    c.session.connectToServer(c.serverField, c.user, c.password);
    QCOMPARE(c.phase(), Phase::Connecting);
    const qsizetype mark = c.seen.log.size();

    c.ticks(59);
    QCOMPARE(c.phase(), Phase::Connecting);
    QVERIFY(c.seen.logSince(mark).isEmpty());
    c.ticks(1);
    // A connect time-out logs the error and then Disconnected, and the status ends on
    // Disconnected.
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Error - Connection attempt timed out", "Disconnected"}));
    QCOMPARE(c.seen.status, QByteArray("Disconnected"));
    QCOMPARE(c.seen.attention, QList<Field>{Field::Server});
    QCOMPARE(c.net.closes, 1);
    QVERIFY(!c.net.connectPending());
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.seen.progressVisible);
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark).size(), 2);
}

void TestSessionWatchdog::responseTimesOut_data()
{
    // stall names the step bringTo leaves waiting on the server; phase is where the session must
    // stand at that point.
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

void TestSessionWatchdog::responseTimesOut()
{
    QFETCH(Stage, stall);
    QFETCH(Phase, phase);

    Conversation c;
    c.bringTo(stall);
    QCOMPARE(c.phase(), phase);
    const qsizetype mark = c.seen.log.size();

    c.ticks(59);
    QCOMPARE(c.phase(), phase);
    QVERIFY(c.seen.logSince(mark).isEmpty());
    c.ticks(1);
    // Every response time-out shows the same status, kTimedOut, whatever step stalled.
    QCOMPARE(c.seen.status, kTimedOut);
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{kTimedOut});
    QVERIFY(!c.seen.progressVisible);
    // A reply that came now could not be told from the reply to the next command: the
    // connection is closed, without quit.
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.net.isOpen());
    QCOMPARE(c.net.closes, 1);
    QVERIFY(c.sent().isEmpty());
    // The fields get no attention mark, unlike after a lookup or connect time-out.
    QVERIFY(c.seen.attention.isEmpty());
    // A reader window keeps what arrived and can be closed.
    for (const SessionRecorder::Reader &reader : c.seen.readers)
        QVERIFY(reader.complete);
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{kTimedOut});
}

void TestSessionWatchdog::ledRamp_data()
{
    QTest::addColumn<int>("ticks");

    // Ticks at the ramp's edges: 1 and 2 give no flash yet, 3 the first, and 9/10, 29/30, 49/50
    // sit on each side of a level change.
    for (const int ticks : {1, 2, 3, 9, 10, 29, 30, 49, 50, 59})
        QTest::addRow("after-tick-%d", ticks) << ticks;
}

void TestSessionWatchdog::ledRamp()
{
    QFETCH(int, ticks);

    Conversation c;
    c.logIn();
    c.ticks(ticks);
    QList<int> expected;
    // Flashes start at tick 3, one per tick from there, each at levelAt of its tick; 10 ticks give
    // 8 flashes, seven at level 0 and one at level 1.
    for (int tick = 3; tick <= ticks; ++tick)
        expected.append(levelAt(tick));
    QCOMPARE(c.seen.timeoutFlashes, expected);
    // Ticks below 60 change neither the phase nor the status.
    QCOMPARE(c.phase(), Phase::Listing);
    QCOMPARE(c.seen.status, QByteArray("Checking messages..."));
}

void TestSessionWatchdog::sixtiethTickFlashesBeforeEnding()
{
    Conversation c;
    c.logIn();
    c.ticks(59);
    // Ticks 3 to 59 give 57 flashes.
    QCOMPARE(c.seen.timeoutFlashes.size(), 57);

    // What the session emits at the 60th tick, in order.
    QByteArrayList events;
    // Handlers connected now record only what the 60th tick emits, in the order it is emitted.
    QObject::connect(&c.session.connection().watchdog(), &Watchdog::flash, &c.session,
                     [&](int level) { events.append("flash " + QByteArray::number(level)); });
    QObject::connect(&c.session.report(), &StatusReport::statusChanged, &c.session,
                     [&](const QByteArray &text) { events.append(text); });
    c.ticks(1);
    // The last flash, at level 3, comes before the status changes.
    QCOMPARE(events, (QByteArrayList{"flash 3", kTimedOut}));
    QCOMPARE(c.seen.timeoutFlashes.size(), 58);
    QCOMPARE(c.seen.timeoutFlashes.last(), 3);

    // The LED stays dark afterwards.
    c.ticks(60);
    QCOMPARE(c.seen.timeoutFlashes.size(), 58);
    // The time-out status is logged once.
    QCOMPARE(c.seen.log.count(kTimedOut), 1);
}

void TestSessionWatchdog::everyAwaitedStepRestartsTheCount()
{
    // Each answer comes one tick before its time-out: the lookup, the connect, every command
    // sent, the "+OK" of the list and every list line start the count again.
    Conversation c;
    c.session.connectToServer("pop3server", c.user, c.password);
    c.ticks(59);
    // Each wait is 59 ticks, one short of the time-out.
    c.net.completeLookup(QHostAddress(QStringLiteral("10.1.2.3")));
    c.ticks(59);
    c.net.completeConnect();
    // The greeting, the answers to user, pass and stat, the list's +OK and the two list lines;
    // with the lookup, the connect and the final dot, that makes ten waits.
    for (const char *line : {"+OK ready", "+OK", "+OK", "+OK 2 300", "+OK", "1 100", "2 200"}) {
        c.ticks(59);
        c.server(line);
    }
    c.ticks(59);
    c.server(".");
    QCOMPARE(c.seen.status, QByteArray("2 messages"));
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "2"}));
    QVERIFY(!c.timedOut());
    QVERIFY(!c.seen.log.contains("Error - DNS lookup timed out"));
    QVERIFY(!c.seen.log.contains("Error - Connection attempt timed out"));
    QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret", "stat", "list"}));
    // The LED's ramp started over each of the ten times.
    QList<int> ramp;
    // Each 59-tick wait gives flashes for ticks 3 to 59, 57 of them, so ten waits give 570.
    for (int tick = 3; tick <= 59; ++tick)
        ramp.append(levelAt(tick));
    QList<int> expected;
    for (int wait = 0; wait < 10; ++wait)
        expected += ramp;
    QCOMPARE(c.seen.timeoutFlashes, expected);
}

void TestSessionWatchdog::slowListNeverTimesOut()
{
    Conversation c;
    c.logIn();
    // The stat answer makes the session send list.
    c.server("+OK 3 600");
    QCOMPARE(c.sent(), QByteArrayList{"list"});
    // Five gaps of 40 ticks, 200 ticks in all.
    c.ticks(40);
    c.server("+OK 3 messages");
    for (const char *line : {"1 100", "2 200", "3 300"}) {
        c.ticks(40);
        QCOMPARE(c.phase(), Phase::Listing);
        c.server(line);
    }
    c.ticks(40);
    c.server(".");
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "2", "3"}));
    QVERIFY(!c.timedOut());
    QCOMPARE(c.phase(), Phase::Ready);
}

void TestSessionWatchdog::ignoredLinesDoNotRestartTheCount_data()
{
    QTest::addColumn<Stage>("stall");
    QTest::addColumn<QByteArray>("ignored");

    QTest::newRow("greeting-lower-case-ok") << Stage::AwaitingGreeting << QByteArray("+ok ready");
    QTest::newRow("greeting-no-status-word") << Stage::AwaitingGreeting << QByteArray("hello");
    QTest::newRow("stat-comma-after-ok") << Stage::AwaitingStat << QByteArray("+OK, 3 300");
    QTest::newRow("list-status-lower-case-err") << Stage::AwaitingList << QByteArray("-err later");
}

void TestSessionWatchdog::ignoredLinesDoNotRestartTheCount()
{
    QFETCH(Stage, stall);
    QFETCH(QByteArray, ignored);

    Conversation c;
    c.bringTo(stall);
    // The ignored line arrives at tick 30; had it restarted the count, tick 60 would pass without
    // a time-out.
    c.ticks(30);
    c.server(ignored);
    c.ticks(29);
    QVERIFY(!c.timedOut());
    // The 60th tick since the stage began still times out.
    c.ticks(1);
    QCOMPARE(c.seen.status, kTimedOut);
    QCOMPARE(c.phase(), Phase::Disconnected);
}

void TestSessionWatchdog::replyAfterItsTimeOutReachesNothing_data()
{
    QTest::addColumn<Stage>("stall");
    QTest::addColumn<QByteArrayList>("late");

    QTest::newRow("greeting") << Stage::AwaitingGreeting << QByteArrayList{"+OK ready"};
    QTest::newRow("stat-reply") << Stage::AwaitingStat << QByteArrayList{"+OK 2 300"};
    QTest::newRow("stat-refusal") << Stage::AwaitingStat << QByteArrayList{"-ERR late"};
    QTest::newRow("rest-of-list") << Stage::Listing << QByteArrayList{"2 200", "."};
    QTest::newRow("retr-reply") << Stage::AwaitingRetr << QByteArrayList{"+OK", "text", "."};
}

void TestSessionWatchdog::replyAfterItsTimeOutReachesNothing()
{
    QFETCH(Stage, stall);
    QFETCH(QByteArrayList, late);

    Conversation c;
    c.bringTo(stall);
    // Numbers listed before the time-out; the late lines must not change them.
    const QByteArrayList numbers = c.numbers();
    c.ticks(60);
    QCOMPARE(c.seen.status, kTimedOut);
    const QByteArrayList log = c.seen.log;
    const QList<SessionRecorder::Reader> readers = c.seen.readers;

    // The connection was closed at the time-out; whatever still came for it reaches nothing.
    QVERIFY(!c.net.isOpen());
    c.serverLines(late);
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.seen.status, kTimedOut);
    QVERIFY(c.sent().isEmpty());
    QCOMPARE(c.phase(), Phase::Disconnected);
    QCOMPARE(c.numbers(), numbers);
    QCOMPARE(c.seen.readers.size(), readers.size());
    // Only a stage with a retrieval running has a reader to compare.
    if (!readers.isEmpty()) {
        QCOMPARE(c.seen.readers.last().shown, readers.last().shown);
        QCOMPARE(c.seen.readers.last().lines, readers.last().lines);
    }
}

void TestSessionWatchdog::errorIsNeverReplacedByTimeOut_data()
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

void TestSessionWatchdog::errorIsNeverReplacedByTimeOut()
{
    QFETCH(Failure, failure);
    QFETCH(QByteArray, error);

    // Each failure comes half-way to a time-out.
    Conversation c;
    switch (failure) {
    case Failure::Send:
        // The +OK answers user, so the next command, pass, is the send that fails.
        c.connect();
        c.server("+OK ready");
        c.ticks(30);
        c.net.writeError = 10054;
        c.server("+OK");
        break;
    case Failure::Connection:
        // logIn leaves stat awaiting its answer, and the connection failure cuts that wait off.
        c.logIn();
        c.ticks(30);
        c.net.fail(10054);
        break;
    case Failure::UserRefused:
        c.connect();
        c.server("+OK ready");
        c.ticks(30);
        c.server("-ERR who?");
        break;
    case Failure::StatRefused:
        c.logIn();
        c.ticks(30);
        c.server("-ERR locked");
        break;
    case Failure::UnreadableCount:
        c.logIn();
        c.ticks(30);
        // An x in place of the count makes the stat answer unreadable.
        c.server("+OK x");
        break;
    case Failure::Lookup:
        c.session.connectToServer("nowhere", c.user, c.password);
        c.ticks(30);
        c.net.failLookup(11001);
        break;
    case Failure::Connect:
        c.session.connectToServer(c.serverField, c.user, c.password);
        c.ticks(30);
        c.net.failConnect(10061);
        break;
    }
    // Each failure reports its own error, and that error is the last log line.
    QCOMPARE(c.seen.status, error);
    const QByteArrayList log = c.seen.log;
    QCOMPARE(log.last(), error);

    // Sixty more ticks, ninety since the step began, pass with no time-out added.
    c.ticks(60);
    QCOMPARE(c.seen.status, error);
    QCOMPARE(c.seen.log, log);
}

QTEST_GUILESS_MAIN(TestSessionWatchdog)
#include "tst_session_watchdog.moc"
