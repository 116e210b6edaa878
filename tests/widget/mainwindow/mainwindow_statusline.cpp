// The main window's status line and log: the progress bar and its hint, the read, write and
// time-out LEDs, and the server's bytes as the status line and the log show them.
#include "FakeServerWindow.h"
#include "TestClasses.h"
#include "ui/widgets/FlashLed.h"

#include <QApplication>
#include <QColor>
#include <QProgressBar>
#include <QTest>

using namespace vellmo::test;

class TestMainWindowStatusLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void progressDuringLoginAndListing();
    void progressWhileReading_data();
    void progressWhileReading();
    void activityLeds();
    void timeoutLedRamp_data();
    void timeoutLedRamp();
    void serverBytesShown_data();
    void serverBytesShown();
};

// Windows are shown and closed in these tests; without this, the first close would end the
// program.
void TestMainWindowStatusLine::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The login is two steps: after the greeting, "user bob" makes 1 of 2; the next "+OK" makes 2 of
// 2. The reply "+OK 4 400" then restarts the bar with maximum 4 for the listing lines, and the
// final "." hides it.
void TestMainWindowStatusLine::progressDuringLoginAndListing()
{
    FakeServerWindow w;
    QProgressBar *bar = w.progress();
    QVERIFY(!bar->isVisible());
    w.connectToServer();
    QVERIFY(!bar->isVisible());
    w.server("+OK ready");
    QCOMPARE(w.sent(), QByteArrayList{"user bob"});
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 2);
    QCOMPARE(bar->value(), 1);
    // The hint puts the percent sign first: 1 of 2 gives "%50".
    QCOMPARE(bar->toolTip(), QStringLiteral("%50"));
    w.server("+OK");
    QCOMPARE(bar->value(), 2);
    QCOMPARE(bar->toolTip(), QStringLiteral("%100"));
    w.server("+OK logged in");
    w.server("+OK 4 400");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 0);
    w.server("+OK");
    // Three lines in one delivery each count: 3 of 4 gives "%75".
    w.net.deliver("1 100\r\n2 100\r\n3 100\r\n");
    QCOMPARE(bar->value(), 3);
    QCOMPARE(bar->toolTip(), QStringLiteral("%75"));
    w.server("4 100");
    w.server(".");
    QCOMPARE(w.status(), QStringLiteral("4 messages"));
    QVERIFY(!bar->isVisible());
}

// listed is the message's listing line and sets its expected size. Size 0 or no size counts as
// complete after the first line. In the last row, 10 characters plus CRLF make 12 of 20 octets,
// which gives "%60".
void TestMainWindowStatusLine::progressWhileReading_data()
{
    QTest::addColumn<QByteArray>("listed");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QString>("hint");
    QTest::newRow("size-zero-is-complete-at-once") << QByteArray("1 0") << QByteArray("hello") << "%100";
    QTest::newRow("size-unknown-is-complete-at-once") << QByteArray("1") << QByteArray("hello") << "%100";
    QTest::newRow("twelve-of-twenty-octets") << QByteArray("1 20") << QByteArray("0123456789") << "%60";
}

void TestMainWindowStatusLine::progressWhileReading()
{
    QFETCH(QByteArray, listed);
    QFETCH(QByteArray, firstLine);
    QFETCH(QString, hint);
    FakeServerWindow w;
    w.list({listed});
    w.selectRows({0});
    w.click("readButton");
    // The bar appears on the click, before any reply.
    QVERIFY(w.progress()->isVisible());
    w.server("+OK");
    w.server(firstLine);
    QVERIFY(w.progress()->isVisible());
    QCOMPARE(w.progress()->toolTip(), hint);
    w.server(".");
    QCOMPARE(w.status(), QStringLiteral("Done"));
    QVERIFY(!w.progress()->isVisible());
}

// Read is green and write is red. Connecting alone lights neither. A partial greeting lights only
// read; completing it sends "user bob", which lights write.
void TestMainWindowStatusLine::activityLeds()
{
    FakeServerWindow w;
    FlashLed *read = w.led("readLed");
    FlashLed *write = w.led("writeLed");
    QCOMPARE(read->onColor(), QColor(0, 255, 0));
    QCOMPARE(write->onColor(), QColor(255, 0, 0));
    QVERIFY(!read->isLit());
    QVERIFY(!write->isLit());
    w.connectToServer();
    QVERIFY(!read->isLit());
    QVERIFY(!write->isLit());
    // Half of the greeting: bytes arrived, nothing went out.
    w.net.deliver("+OK rea");
    QVERIFY(read->isLit());
    QVERIFY(!write->isLit());
    w.net.deliver("dy\r\n");
    QCOMPARE(w.sent(), QByteArrayList{"user bob"});
    QVERIFY(write->isLit());
    // Traffic keeps the time-out LED dark.
    QVERIFY(!w.led("timeoutLed")->isLit());
}

void TestMainWindowStatusLine::timeoutLedRamp_data()
{
    // ticks is how far the watchdog is advanced. Below 3 nothing flashes; the rows show gray up to
    // 29, silver from 30 to 49 and white from 50, and at 60 the connection times out.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<QColor>("color");
    const QColor dark(0, 0, 0);
    const QColor gray(128, 128, 128);
    const QColor silver(192, 192, 192);
    const QColor white(255, 255, 255);
    QTest::newRow("tick-1-no-flash") << 1 << false << dark;
    QTest::newRow("tick-2-no-flash") << 2 << false << dark;
    QTest::newRow("tick-3-level-0") << 3 << true << gray;
    QTest::newRow("tick-9-level-0") << 9 << true << gray;
    QTest::newRow("tick-10-level-1") << 10 << true << gray;
    QTest::newRow("tick-29-level-1") << 29 << true << gray;
    QTest::newRow("tick-30-level-2") << 30 << true << silver;
    QTest::newRow("tick-49-level-2") << 49 << true << silver;
    QTest::newRow("tick-50-level-3") << 50 << true << white;
    QTest::newRow("tick-60-level-3-then-time-out") << 60 << true << white;
}

void TestMainWindowStatusLine::timeoutLedRamp()
{
    QFETCH(int, ticks);
    QFETCH(bool, lit);
    QFETCH(QColor, color);
    FakeServerWindow w;
    FlashLed *led = w.led("timeoutLed");
    w.connectToServer();
    // The watchdog runs from the connect on, before the server says anything.
    QVERIFY(w.session().connection().watchdog().isRunning());
    w.ticks(ticks);
    QCOMPARE(led->isLit(), lit);
    QCOMPARE(led->onColor(), color);
    // Below 60 the window still waits: status "Connected" and a busy cursor.
    if (ticks < 60) {
        QCOMPARE(w.status(), QStringLiteral("Connected"));
        QVERIFY(busyCursor());
        return;
    }
    // At 60 the time-out stops the watchdog and restores the cursor.
    QCOMPARE(w.status(), QStringLiteral("Error - Server response timed out"));
    QVERIFY(!w.session().connection().watchdog().isRunning());
    QVERIFY(!busyCursor());
    // The time-out ends the connection: the window shows it disconnected.
    QVERIFY(!w.session().isConnected());
    QCOMPARE(w.button("connectButton")->text(), QStringLiteral("&Connect"));
}

void TestMainWindowStatusLine::serverBytesShown_data()
{
    // Each greeting is an -ERR line; shown is the text after "Error - <Server> ". The cut-UTF-8
    // row, by its name, makes the line fall back to one character per byte, and the byte that
    // lands among the C1 controls becomes U+FFFD.
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("-ERR go away") << QStringLiteral("-ERR go away");
    QTest::newRow("utf8-as-utf8") << QByteArray("-ERR Gr\xC3\xBC\xC3\x9F" "e") << QStringLiteral("-ERR Gr\u00FC\u00DFe");
    QTest::newRow("latin1-one-character-per-byte") << QByteArray("-ERR caf\xE9") << QStringLiteral("-ERR caf\u00E9");
    QTest::newRow("cut-utf8-one-character-per-byte-c1-control-replaced")
        << QByteArray("-ERR \xE2\x82 x") << QStringLiteral("-ERR \u00E2\uFFFD x");
    // What could pass for the program's own lines, or rearrange or hide text, shows as what it is.
    QTest::newRow("line-feeds-cannot-start-lines")
        << QByteArray("-ERR ready\nError - Invalid password\nDisconnected")
        << QStringLiteral("-ERR ready^JError - Invalid password^JDisconnected");
    // Controls show in caret notation, like the line feeds above.
    QTest::newRow("escape-and-backspace-visible")
        << QByteArray("-ERR \x1B[2Jx\x08y") << QStringLiteral("-ERR ^[[2Jx^Hy");
    QTest::newRow("bidi-override-replaced")
        << QByteArray("-ERR \xE2\x80\xAEtxt.exe") << QStringLiteral("-ERR \uFFFDtxt.exe");
    QTest::newRow("line-separator-replaced")
        << QByteArray("-ERR a\xE2\x80\xA8" "b") << QStringLiteral("-ERR a\uFFFDb");
    // A tab becomes a single blank.
    QTest::newRow("tab-a-blank") << QByteArray("-ERR a\tb") << QStringLiteral("-ERR a b");
    QTest::newRow("markup-stays-text") << QByteArray("-ERR <a href=\"http://x.example/\">Log in again</a>")
                                       << QStringLiteral("-ERR <a href=\"http://x.example/\">Log in again</a>");
}

// mark skips the log lines written while connecting. The greeting then must add exactly two lines:
// the server's line, then the error built from it.
void TestMainWindowStatusLine::serverBytesShown()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QString, shown);
    FakeServerWindow w;
    w.connectToServer();
    const qsizetype mark = w.logLines().size();
    w.server(greeting);
    QCOMPARE(w.status(), QStringLiteral("Error - <Server> ") + shown);
    QCOMPARE(w.logLines().mid(mark),
             (QStringList{QStringLiteral("<Server> ") + shown, QStringLiteral("Error - <Server> ") + shown}));
}

VELLMO_TEST_CLASS(TestMainWindowStatusLine);
#include "mainwindow_statusline.moc"
