// The busy watchdog, driven tick by tick: every time-out path and the LED's colour ramp.
#include "Conversation.h"
#include "StdStrings.h"

#include <QtTest>

#include <algorithm>

using namespace vellmo;
using namespace vellmo::test;

namespace {

constexpr std::uint32_t kGray = 0x808080;
constexpr std::uint32_t kSilver = 0xC0C0C0;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// How a conversation is brought to the operation whose reply never comes.
enum Stall { StallGreeting, StallStat, StallListStatus, StallListData, StallTop, StallRetr, StallDele, StallQuit };

void BringTo(Conversation &c, Stall stall)
{
    switch (stall) {
    case StallGreeting:
        c.Connect();
        c.Server("-ERR busy"); // ignored: the greeting stays awaited
        break;
    case StallStat:
        c.LogIn();
        break;
    case StallListStatus:
        c.LogIn();
        c.Server("+OK 2 300");
        break;
    case StallListData:
        c.LogIn();
        c.Server("+OK 2 300");
        c.Server("+OK");
        c.Server("1 100");
        break;
    case StallTop:
        c.window.headersChecked = true;
        c.List({"1 100", "2 200"});
        c.Server("-ERR no top"); // ignored
        break;
    case StallRetr:
        c.List({"1 100"});
        c.window.Select({0});
        c.session.ButtonReadClick();
        c.Server("-ERR gone");
        break;
    case StallDele:
        c.List({"1 100", "2 200"});
        c.window.Select({0, 1});
        c.session.ButtonDeleteClick();
        c.Server("-ERR locked");
        break;
    case StallQuit:
        c.List({"1 100"});
        c.session.ButtonApplyClick();
        break;
    }
    c.Sent();
}

} // namespace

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
    void slowListNeverTimesOut();
    void ignoredLinesDoNotRestartCount();
    void timedOutReplyArrivingLateIsIgnored();
};

void TestSessionWatchdog::lookupTimesOut()
{
    Conversation c("bob", "secret", "pop3.example");
    c.session.OpenConnection();
    QCOMPARE(c.Op(), opLookup);
    const std::uint32_t handle = c.session.State().LookupHandle;
    QVERIFY(handle != 0);
    c.window.focused = Field::User;

    c.Ticks(59);
    QCOMPARE(c.Op(), opLookup);
    QVERIFY(c.net.cancelled.empty());
    c.Ticks(1);
    QCOMPARE(c.window.status, std::string("Error - DNS lookup timed out"));
    QCOMPARE(c.window.log.back(), std::string("Error - DNS lookup timed out"));
    QCOMPARE(c.net.cancelled, std::vector<std::uint32_t>{handle});
    QCOMPARE(c.net.pendingLookup, 0u); // the fake really dropped it
    QCOMPARE(c.window.focused, Field::Server);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(!c.session.State().Connected);
    QVERIFY(c.net.connects.empty());
    QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("&Connect"));
}

void TestSessionWatchdog::connectTimesOut()
{
    Conversation c;
    c.session.OpenConnection();
    QCOMPARE(c.Op(), opConnect);
    const std::int32_t socket = c.Socket();
    QVERIFY(c.net.IsOpen(socket));
    const std::size_t mark = c.LogMark();

    c.Ticks(59);
    QCOMPARE(c.Op(), opConnect);
    c.Ticks(1);
    QCOMPARE(c.LogSince(mark), (Lines{"Error - Connection attempt timed out", "Disconnected"}));
    QCOMPARE(c.window.status, std::string("Disconnected"));
    QVERIFY(c.window.questions.empty());
    QCOMPARE(c.window.focused, Field::Server);
    QVERIFY(!c.net.IsOpen(socket));
    QCOMPARE(c.net.closed, std::vector<std::int32_t>{socket});
    // The disconnected state.
    QVERIFY(!c.session.State().Connected);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("&Connect"));
    QVERIFY(c.window.buttons[Button::Conn].isDefault);
    QVERIFY(c.window.buttons[Button::Conn].enabled);
    QVERIFY(!c.window.buttons[Button::Read].enabled);
    QVERIFY(!c.window.buttons[Button::Delete].enabled);
    QVERIFY(!c.window.buttons[Button::Apply].enabled);
}

void TestSessionWatchdog::responseTimesOut_data()
{
    QTest::addColumn<int>("stall");
    QTest::addColumn<int>("op");
    QTest::newRow("greeting-refused") << int(StallGreeting) << int(opGreeting);
    QTest::newRow("stat-never-answered") << int(StallStat) << int(opStat);
    QTest::newRow("list-status-missing") << int(StallListStatus) << int(opList);
    QTest::newRow("list-lines-stop") << int(StallListData) << int(opListData);
    QTest::newRow("top-refused") << int(StallTop) << int(opTop);
    QTest::newRow("retr-refused") << int(StallRetr) << int(opRetr);
    QTest::newRow("dele-refused") << int(StallDele) << int(opDele);
    QTest::newRow("quit-never-answered") << int(StallQuit) << int(opQuit);
}

void TestSessionWatchdog::responseTimesOut()
{
    QFETCH(int, stall);
    QFETCH(int, op);
    Conversation c;
    BringTo(c, Stall(stall));
    QCOMPARE(int(c.Op()), op);
    const std::int32_t socket = c.Socket();

    c.Ticks(59);
    QCOMPARE(int(c.Op()), op);
    QVERIFY(c.window.timerEnabled);
    c.Ticks(1);
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.window.status, std::string("Error - Server response timed out"));
    QCOMPARE(c.window.log.back(), std::string("Error - Server response timed out"));
    QCOMPARE(c.Op(), opIdle);
    QCOMPARE(int(c.session.State().LastOp), op);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(!c.window.busyCursor);
    // Still connected: nothing was closed.
    QVERIFY(c.session.State().Connected);
    QVERIFY(c.net.IsOpen(socket));
    QVERIFY(c.net.closed.empty());
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("Dis&connect"));
}

void TestSessionWatchdog::ledRamp_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("flashes");
    QTest::addColumn<uint>("lastColor");
    QTest::newRow("tick-1-dark") << 1 << 0 << 0u;
    QTest::newRow("tick-2-dark") << 2 << 0 << 0u;
    QTest::newRow("tick-3-gray") << 3 << 1 << uint(kGray);
    QTest::newRow("tick-9-gray") << 9 << 7 << uint(kGray);
    QTest::newRow("tick-29-gray") << 29 << 27 << uint(kGray);
    QTest::newRow("tick-30-silver") << 30 << 28 << uint(kSilver);
    QTest::newRow("tick-49-silver") << 49 << 47 << uint(kSilver);
    QTest::newRow("tick-50-white") << 50 << 48 << uint(kWhite);
    QTest::newRow("tick-59-white") << 59 << 57 << uint(kWhite);
}

void TestSessionWatchdog::ledRamp()
{
    QFETCH(int, ticks);
    QFETCH(int, flashes);
    QFETCH(uint, lastColor);
    Conversation c;
    c.LogIn();
    c.Ticks(ticks);
    QCOMPARE(c.window.flashes[Led::Timeout], flashes);
    QCOMPARE(int(c.window.timeoutFlashColors.size()), flashes);
    if (flashes > 0)
        QCOMPARE(uint(c.window.timeoutFlashColors.back()), lastColor);
    QCOMPARE(c.Op(), opStat);
}

void TestSessionWatchdog::sixtiethTickFlashesBeforeEnding()
{
    Conversation c;
    c.LogIn();
    c.Ticks(60);
    std::vector<std::uint32_t> expected;
    for (int tick = 3; tick <= 60; ++tick)
        expected.push_back(tick < 30 ? kGray : tick < 50 ? kSilver : kWhite);
    QCOMPARE(c.window.timeoutFlashColors, expected);
    QCOMPARE(c.Op(), opIdle);
    // The timer stops; only the next SetBusy starts it again, with the count at 0.
    QVERIFY(!c.window.timerEnabled);
    QCOMPARE(std::count(c.window.log.begin(), c.window.log.end(), "Error - Server response timed out"), 1);
    c.session.SetBusy(opStat);
    QCOMPARE(c.session.State().WatchdogTicks, 0);
    QVERIFY(c.window.timerEnabled);
}

void TestSessionWatchdog::slowListNeverTimesOut()
{
    Conversation c;
    c.LogIn();
    c.Server("+OK 3 600");
    QCOMPARE(c.Sent(), Lines{"list"});
    const int starts = c.window.timerStarts;
    c.Ticks(40);
    c.Server("+OK 3 messages");
    for (const char *line : {"1 100", "2 200", "3 300"}) {
        c.Ticks(40);
        QCOMPARE(c.Op(), opListData);
        c.Server(line);
    }
    c.Ticks(40);
    c.Server(".");
    QCOMPARE(c.window.status, std::string("3 messages"));
    QCOMPARE(c.window.rows.size(), std::size_t{3});
    QCOMPARE(std::count(c.window.log.begin(), c.window.log.end(), "Error - Server response timed out"), 0);
    // Each line restarted the count, not the timer's period.
    QCOMPARE(c.window.timerStarts, starts);
}

void TestSessionWatchdog::ignoredLinesDoNotRestartCount()
{
    Conversation c;
    c.LogIn();
    c.Ticks(30);
    c.Server("-ERR not now"); // ignored in stat, but logged
    QCOMPARE(c.session.State().WatchdogTicks, 30);
    c.Ticks(30);
    QCOMPARE(c.window.status, std::string("Error - Server response timed out"));
}

void TestSessionWatchdog::timedOutReplyArrivingLateIsIgnored()
{
    Conversation c;
    c.LogIn();
    c.Ticks(60);
    const Lines log = c.window.log;
    c.Server("+OK 2 300");
    QCOMPARE(c.window.log, log);
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.Op(), opIdle);
}

QTEST_APPLESS_MAIN(TestSessionWatchdog)
#include "tst_session_watchdog.moc"
