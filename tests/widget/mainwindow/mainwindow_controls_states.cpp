// Which of the main window's buttons are enabled, with which captions, in each state of the
// connection; fields edited or emptied meanwhile, and a busy session.
#include "FakeServerWindow.h"
#include "TestClasses.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace vellmo::test;

// Each slot builds its own window. controlStates_data and connectEnabledByFields_data feed rows to
// their slots.
class TestMainWindowControlsStates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controlStates_data();
    void controlStates();
    void connectEnabledByFields_data();
    void connectEnabledByFields();
    void fieldEmptiedDuringConnectLeavesDisconnect();
    void editingWhileConnectedLeavesDisconnect();
    void busyStartsNothing();
    void emptyMailboxClearsEarlierRows();
};

void TestMainWindowControlsStates::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The stages build on each other: each stage runs the steps of every lower stage first. Stage 5,
// for example, goes through connect, greeting, login, part of the listing, the rest of it, and one
// deletion.
void TestMainWindowControlsStates::controlStates_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("readDelete");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("busy");
    // Connect is the default button only while no session is up: disconnected, connecting, or
    // closed by the server.
    QTest::newRow("disconnected") << 0 << "&Connect" << true << false << false << false;
    QTest::newRow("connecting") << 1 << "&Connect" << true << false << false << true;
    QTest::newRow("connected-awaiting-greeting") << 2 << "Dis&connect" << false << false << false << true;
    QTest::newRow("connected-busy-listing") << 3 << "Dis&connect" << false << true << false << true;
    QTest::newRow("connected-idle") << 4 << "Dis&connect" << false << true << false << false;
    QTest::newRow("connected-idle-after-a-deletion") << 5 << "Dis&connect" << false << true << true << false;
    QTest::newRow("closed-by-the-server") << 6 << "&Connect" << true << false << false << false;
}

void TestMainWindowControlsStates::controlStates()
{
    QFETCH(int, stage);
    QFETCH(QString, caption);
    QFETCH(bool, isDefault);
    QFETCH(bool, readDelete);
    QFETCH(bool, apply);
    QFETCH(bool, busy);
    FakeServerWindow w;
    w.fillIn();
    if (stage >= 1)
        w.click("connectButton");
    if (stage >= 2)
        w.net.completeConnect();
    if (stage >= 3) {
        // Replies to the greeting, user, pass, stat (two messages, 300 octets) and list, then the
        // listing's first line. The listing is still open, so the session stays busy.
        for (const char *line : {"+OK ready", "+OK", "+OK", "+OK 2 300", "+OK", "1 100"})
            w.server(line);
    }
    if (stage >= 4) {
        // The second line and the closing "." end the listing, and the session goes idle.
        w.server("2 200");
        w.server(".");
    }
    if (stage >= 5) {
        // Deleting message 1 with +OK leaves a deletion waiting, which enables Apply.
        w.selectRows({0});
        w.click("deleteButton");
        w.server("+OK");
    }
    if (stage >= 6)
        w.net.closeByServer();

    QPushButton *connect = w.button("connectButton");
    QCOMPARE(connect->text(), caption);
    // The fields were filled in, so the button is enabled in every stage, whatever its caption.
    QVERIFY(connect->isEnabled());
    QCOMPARE(connect->isDefault(), isDefault);
    QCOMPARE(w.button("readButton")->isEnabled(), readDelete);
    QCOMPARE(w.button("deleteButton")->isEnabled(), readDelete);
    QCOMPARE(w.button("applyButton")->isEnabled(), apply);
    // The busy cursor and the watchdog must agree: both run only from connecting until the listing
    // ends.
    QCOMPARE(busyCursor(), busy);
    QCOMPARE(w.session().connection().watchdog().isRunning(), busy);
    // The credential fields, the save boxes and the log are never disabled.
    for (const char *name : {"userEdit", "passwordEdit", "serverEdit", "saveUserBox", "savePasswordBox",
                             "saveServerBox", "logView"})
        QVERIFY2(w.get<QWidget>(name)->isEnabled(), name);
}

void TestMainWindowControlsStates::connectEnabledByFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("enabled");
    // Connect needs all three fields non-empty. Blanks count as text, so they are not trimmed
    // away.
    QTest::newRow("all-empty") << "" << "" << "" << false;
    QTest::newRow("user-only") << "bob" << "" << "" << false;
    QTest::newRow("server-missing") << "bob" << "secret" << "" << false;
    QTest::newRow("user-missing") << "" << "secret" << "pop.example.org" << false;
    QTest::newRow("password-missing") << "bob" << "" << "pop.example.org" << false;
    QTest::newRow("all-three") << "bob" << "secret" << "pop.example.org" << true;
    QTest::newRow("blanks-count") << " " << " " << " " << true;
}

void TestMainWindowControlsStates::connectEnabledByFields()
{
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(QString, server);
    QFETCH(bool, enabled);
    FakeServerWindow w;
    QTest::keyClicks(w.edit("userEdit"), user);
    QTest::keyClicks(w.edit("passwordEdit"), pass);
    QTest::keyClicks(w.edit("serverEdit"), server);
    QCOMPARE(w.button("connectButton")->isEnabled(), enabled);
    // Only rows where Connect ended up enabled go on to the emptying check.
    if (!enabled)
        return;
    // Emptying a field takes it back, one key at a time; typing again gives it back.
    w.edit("passwordEdit")->setFocus();
    // One Backspace per character of the password. Connect is checked before each press, so it
    // stays enabled until the last character goes; "secret" takes six presses.
    for (qsizetype i = 0; i < pass.size(); ++i) {
        QVERIFY(w.button("connectButton")->isEnabled());
        QTest::keyClick(w.edit("passwordEdit"), Qt::Key_Backspace);
    }
    QVERIFY(w.edit("passwordEdit")->text().isEmpty());
    QVERIFY(!w.button("connectButton")->isEnabled());
    QTest::keyClicks(w.edit("passwordEdit"), QStringLiteral("x"));
    QVERIFY(w.button("connectButton")->isEnabled());
}

void TestMainWindowControlsStates::fieldEmptiedDuringConnectLeavesDisconnect()
{
    FakeServerWindow w;
    w.fillIn();
    w.click("connectButton");
    // The status names the address being connected to.
    QCOMPARE(w.status(), QStringLiteral("Connecting... (127.0.0.1)"));
    // Emptying a field mid-connect does not stop the connection. Disconnect stays enabled once it
    // completes, although the fields are incomplete.
    w.edit("serverEdit")->clear();
    w.net.completeConnect();
    QPushButton *connect = w.button("connectButton");
    QCOMPARE(connect->text(), QStringLiteral("Dis&connect"));
    QVERIFY(connect->isEnabled());
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // Exactly one close of the connection.
    QCOMPARE(w.net.closes, 1);
    QCOMPARE(connect->text(), QStringLiteral("&Connect"));
    // Once disconnected, the empty server field disables Connect again until it holds text.
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("serverEdit"), QStringLiteral("x"));
    QVERIFY(connect->isEnabled());
}

void TestMainWindowControlsStates::editingWhileConnectedLeavesDisconnect()
{
    FakeServerWindow w;
    w.list({"1 100"});
    QPushButton *connect = w.button("connectButton");
    // While connected, Disconnect stays enabled with all three fields emptied.
    for (const char *name : {"serverEdit", "userEdit", "passwordEdit"}) {
        w.edit(name)->clear();
        QVERIFY2(connect->isEnabled(), name);
        QCOMPARE(connect->text(), QStringLiteral("Dis&connect"));
    }
    QTest::keyClicks(w.edit("userEdit"), QStringLiteral("x"));
    QVERIFY(connect->isEnabled());
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // After disconnecting, all three fields must hold text: user "x" and password "p" are not
    // enough, and only the server's "s" enables Connect.
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("passwordEdit"), QStringLiteral("p"));
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("serverEdit"), QStringLiteral("s"));
    QVERIFY(connect->isEnabled());
}

void TestMainWindowControlsStates::busyStartsNothing()
{
    FakeServerWindow w;
    w.list({"1 100", "2 200"});
    w.selectRows({0});
    w.click("readButton");
    QCOMPARE(w.sent(), QByteArrayList{"retr 1"});
    QCOMPARE(w.status(), QStringLiteral("Retrieving message 1..."));
    // Busy now: Read, Delete, "Get Headers" and a double click start nothing.
    w.selectRows({1});
    w.click("readButton");
    w.click("deleteButton");
    w.box("headersBox")->click();
    w.doubleClickRow(1);
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.status(), QStringLiteral("Retrieving message 1..."));
    QCOMPARE(w.readers().size(), 1);
    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    // The retrieval goes on as before.
    w.server("+OK");
    w.server("body");
    w.server(".");
    QCOMPARE(w.status(), QStringLiteral("Done"));
    QCOMPARE(w.readers().size(), 1);
    QCOMPARE(w.readers().first()->number(), 1u);
}

void TestMainWindowControlsStates::emptyMailboxClearsEarlierRows()
{
    FakeServerWindow w;
    w.list({"1 100", "2 200"});
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // The rows of the last connection stay in view while disconnected.
    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    QVERIFY(!w.button("readButton")->isEnabled());
    w.click("connectButton");
    w.net.completeConnect();
    for (const char *line : {"+OK ready", "+OK", "+OK"})
        w.server(line);
    QCOMPARE(w.sent(), (QByteArrayList{"user bob", "pass secret", "stat"}));
    // A stat of zero messages ends the exchange, since nothing needs listing. The rows from the
    // earlier connection are cleared, and the busy signs are gone.
    w.server("+OK 0 0");
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.status(), QStringLiteral("no messages"));
    QCOMPARE(w.list()->model()->rowCount(), 0);
    QVERIFY(!w.button("readButton")->isEnabled());
    QVERIFY(!w.button("deleteButton")->isEnabled());
    QVERIFY(!w.progress()->isVisible());
    QVERIFY(!busyCursor());
}

VELLMO_TEST_CLASS(TestMainWindowControlsStates);

#include "mainwindow_controls_states.moc"
