// The main window's controls, driven as a user drives them: caption and layout, tab order,
// the names a screen reader reads, and which buttons are enabled, with which captions, in
// each state of the connection.
#include "FakeServerWindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace vellmo::test;

// Tests the main window's layout, accessibility text and which controls are enabled. Each test
// builds its own FakeServerWindow, drives it through the helper (fillIn, click,
// net.completeConnect, server replies, list), then reads back widget state, accessible text or the
// session. Every `_data` method adds columns that its test fetches in the same order, and each row
// runs on a fresh window. The network side does nothing until the test calls completeConnect,
// closeByServer or server(), so the order of those calls decides which connection state is being
// checked. The assertions rely on sent() returning only the commands sent since its previous call.
class TestMainWindowControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Layout.
    void captionAndSize();
    void resizeKeepsLogHeight();
    void tabOrder_data();
    void tabOrder();
    void accessibleNames_data();
    void accessibleNames();
    void securityChoiceIsLabelled();
    void connectButtonReadsDisconnectWhileConnected();
    void tickBoxesSayWhatTheyDo_data();
    void tickBoxesSayWhatTheyDo();
    void aboutBox();

    // Controls.
    void controlStates_data();
    void controlStates();
    void connectEnabledByFields_data();
    void connectEnabledByFields();
    void fieldEmptiedDuringConnectLeavesDisconnect();
    void editingWhileConnectedLeavesDisconnect();
    void busyStartsNothing();
    void emptyMailboxClearsEarlierRows();
};

void TestMainWindowControls::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

// --- Layout ---------------------------------------------------------------------------------

void TestMainWindowControls::captionAndSize()
{
    FakeServerWindow w;
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Vellmo 1.3"));
    QCOMPARE(w.form->minimumWidth(), 360);
    // The window opens wider than its minimum, so the resize below has room to shrink.
    QVERIFY(w.form->width() >= 493);
    // Asking for 100 pixels is clamped to the 360-pixel minimum once events are processed, so the
    // width read back is 360, not 100.
    w.form->resize(100, w.form->height());
    QCoreApplication::processEvents();
    QCOMPARE(w.form->width(), 360);
    QCOMPARE(w.edit("passwordEdit")->echoMode(), QLineEdit::Password);
}

void TestMainWindowControls::resizeKeepsLogHeight()
{
    FakeServerWindow w;
    QPlainTextEdit *log = w.log();
    QWidget *panel = w.get<QWidget>("listPanel");
    const int logHeight = log->height();
    const int listHeight = panel->height();
    // The log must start with a visible height, so the later equality checks prove it kept that
    // height rather than staying collapsed.
    QVERIFY(logHeight >= 30);
    // The extra 50 pixels of width change no heights. All 100 extra pixels of height go to the
    // list panel and none to the log.
    w.form->resize(w.form->width() + 50, w.form->height() + 100);
    QCoreApplication::processEvents();
    QCOMPARE(log->height(), logHeight);
    QCOMPARE(panel->height(), listHeight + 100);
    // Shrinking by 60 takes height from the panel only: listHeight + 100 - 60 = listHeight + 40,
    // while the log stays at logHeight.
    w.form->resize(w.form->width(), w.form->height() - 60);
    QCoreApplication::processEvents();
    QCOMPARE(log->height(), logHeight);
    QCOMPARE(panel->height(), listHeight + 40);
}

void TestMainWindowControls::tabOrder_data()
{
    QTest::addColumn<bool>("buttonsEnabled");
    QTest::addColumn<QStringList>("order");
    // Each list ends with userEdit again, so the last Tab must wrap the focus chain back to the
    // start. Disabled buttons are skipped by Tab, which is why the second row is four names
    // shorter.
    QTest::newRow("every-button-enabled")
        << true
        << QStringList{"userEdit",     "passwordEdit", "serverEdit", "securityBox", "logView",    "saveUserBox",
                       "savePasswordBox", "saveServerBox", "connectButton", "applyButton", "headersBox",
                       "readButton",   "deleteButton", "messageList", "userEdit"};
    // A fresh window has empty fields, so Connect, Apply, Read and Delete are all disabled and Tab
    // passes over them.
    QTest::newRow("disabled-buttons-left-out")
        << false
        << QStringList{"userEdit",      "passwordEdit", "serverEdit", "securityBox", "logView", "saveUserBox",
                       "savePasswordBox", "saveServerBox", "headersBox", "messageList", "userEdit"};
}

void TestMainWindowControls::tabOrder()
{
    QFETCH(bool, buttonsEnabled);
    QFETCH(QStringList, order);
    FakeServerWindow w;
    if (buttonsEnabled) {
        // This loop checks the row's premise. After the helper runs, all four buttons must be
        // enabled, or Tab would skip them and the expected order would be wrong.
        w.deleteFirstOfTwo();
        for (const char *button : {"connectButton", "applyButton", "readButton", "deleteButton"})
            QVERIFY2(w.button(button)->isEnabled(), button);
    }
    // Focus and Tab only move inside the active window, so the form must be active before
    // focusWidget is read.
    QCOMPARE(QApplication::activeWindow(), w.form.get());
    w.edit("userEdit")->setFocus();
    QStringList visited;
    // The focused name is recorded before each Tab. The last entry is therefore read after
    // order.size() - 1 presses, and the final press is never checked.
    for (qsizetype i = 0; i < order.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, order);
}

void TestMainWindowControls::accessibleNames_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    // Each pair gives both the row name and the object name, followed by the expected accessible
    // name. The save boxes share names with their fields, such as "Username". They are told apart
    // by the descriptions checked in tickBoxesSayWhatTheyDo.
    const char *pairs[][2] = {
        {"userEdit", "Username"},       {"passwordEdit", "Password"},        {"serverEdit", "Server"},
        {"messageList", "Messages"},    {"logView", "Log"},                  {"statusLabel", "Status"},
        {"progressBar", "Progress"},    {"readLed", "Read"},                 {"writeLed", "Write"},
        {"timeoutLed", "Timeout"},      {"saveUserBox", "Username"},         {"savePasswordBox", "Password"},
        {"saveServerBox", "Server"},    {"headersBox", "Get Headers"},       {"connectButton", "Connect"},
        {"applyButton", "Apply"},       {"readButton", "Read"},              {"deleteButton", "Delete"},
        {"lockLabel", "Encrypted connection"},
    };
    for (const auto &pair : pairs)
        QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
}

void TestMainWindowControls::accessibleNames()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    FakeServerWindow w;
    // findChild searches all descendants by object name. A null result fails the row instead of
    // crashing on the comparison below.
    auto *widget = w.form->findChild<QWidget *>(object);
    QVERIFY(widget);
    QCOMPARE(accessibleName(widget), name);
}

// A choice box is announced by its label and its current choice, as screen readers on Linux
// take them: the label "Security" is its label, the choice its value.
void TestMainWindowControls::securityChoiceIsLabelled()
{
    FakeServerWindow w;
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(w.get<QWidget>("securityBox"));
    QVERIFY(box);
    const auto labels = box->relations(QAccessible::Label);
    // Exactly one Label relation is allowed. Its first member is the label's interface and its
    // second is the relation flag.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("Security"));
    // "None" is the last of the four choices listed below, so a fresh window starts on the last
    // entry.
    QCOMPARE(box->text(QAccessible::Value), QStringLiteral("None"));
    QStringList choices;
    for (int i = 0; i < w.get<QComboBox>("securityBox")->count(); ++i)
        choices << w.get<QComboBox>("securityBox")->itemText(i);
    QCOMPARE(choices, (QStringList{"Automatic", "TLS", "STLS required", "None"}));
}

void TestMainWindowControls::connectButtonReadsDisconnectWhileConnected()
{
    FakeServerWindow w;
    QPushButton *button = w.button("connectButton");
    w.fillIn();
    // The accessible name is the caption without its '&' mnemonic. It stays "Connect" while the
    // connection is pending and changes only once completeConnect reports success.
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
    w.click("connectButton");
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
    w.net.completeConnect();
    QCOMPARE(accessibleName(button), QStringLiteral("Disconnect"));
    w.click("connectButton");
    // Clicking the same button while connected disconnects, and the accessible name follows
    // straight back.
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
}

// The tick boxes keep their "Save" tooltip; what they keep is their accessible description.
void TestMainWindowControls::tickBoxesSayWhatTheyDo_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("description");
    // Each row names a tick box and the accessible description it must carry. The visible tooltip
    // is the same "Save" for all three.
    QTest::newRow("user") << "saveUserBox" << "Remember the user name";
    QTest::newRow("password") << "savePasswordBox"
                              << "Remember the password (kept scrambled, not encrypted, in Vellmo.ini)";
    QTest::newRow("server") << "saveServerBox" << "Remember the server";
}

void TestMainWindowControls::tickBoxesSayWhatTheyDo()
{
    QFETCH(QString, object);
    QFETCH(QString, description);
    FakeServerWindow w;
    auto *box = w.form->findChild<QCheckBox *>(object);
    QVERIFY(box);
    QCOMPARE(box->toolTip(), QStringLiteral("Save"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Description), description);
    // The accessible name is the box's own visible text, so only the description tells a screen
    // reader what is being remembered.
    QCOMPARE(accessible->text(QAccessible::Name), box->text());
    // The server field's placeholder is checked in every row; it does not depend on the row's
    // data.
    QCOMPARE(w.edit("serverEdit")->placeholderText(), QStringLiteral("host:port or pop3s://host:port"));
}

void TestMainWindowControls::aboutBox()
{
    FakeServerWindow w;
    auto *help = w.get<QMenu>("helpMenu");
    // The Help menu must be reachable from the menu bar through its menuAction, not merely exist
    // as a child object.
    QVERIFY(w.form->menuBar()->actions().contains(help->menuAction()));
    QAction *about = w.action("aboutAction");
    QVERIFY(help->actions().contains(about));
    QCOMPARE(about->text(), QStringLiteral("&About Vellmo"));
    about->trigger();
    // The box does not block: the test goes on with it open, and closes it.
    auto *box = w.form->findChild<QMessageBox *>(QStringLiteral("aboutBox"));
    QVERIFY(box);
    // QTRY_VERIFY keeps processing events until the box is shown or the timeout expires, because
    // showing it need not be immediate.
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("About Vellmo"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // Splitting on '\n' must give exactly three lines. The first is built by joining the literal
    // with the VELLMO_VERSION macro at compile time.
    const QStringList lines = box->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Vellmo " VELLMO_VERSION));
    QVERIFY(lines[1].contains(QStringLiteral("POP3")));
    QCOMPARE(lines[2], QString::fromLatin1(kWebAddress));
    // A QPointer becomes null when its object is destroyed. The check after the click therefore
    // proves that Ok deletes the box, not just hides it.
    const QPointer<QMessageBox> watched(box);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!watched);
    // The About Qt entry is a plain action in the Help menu, not a submenu.
    QVERIFY(w.action("aboutQtAction")->menu() == nullptr);
    QVERIFY(help->actions().contains(w.action("aboutQtAction")));
}

// --- Controls -------------------------------------------------------------------------------

void TestMainWindowControls::controlStates_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("readDelete");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("busy");
    // Stages add up: each row repeats every step of the rows above it. Both captions put '&'
    // before the c, so Alt+C reaches the button whether it reads Connect or Disconnect. The button
    // is the default only when no connection is up.
    QTest::newRow("disconnected") << 0 << "&Connect" << true << false << false << false;
    QTest::newRow("connecting") << 1 << "&Connect" << true << false << false << true;
    QTest::newRow("connected-awaiting-greeting") << 2 << "Dis&connect" << false << false << false << true;
    QTest::newRow("connected-busy-listing") << 3 << "Dis&connect" << false << true << false << true;
    QTest::newRow("connected-idle") << 4 << "Dis&connect" << false << true << false << false;
    QTest::newRow("connected-idle-after-a-deletion") << 5 << "Dis&connect" << false << true << true << false;
    QTest::newRow("closed-by-the-server") << 6 << "&Connect" << true << false << false << false;
}

void TestMainWindowControls::controlStates()
{
    QFETCH(int, stage);
    QFETCH(QString, caption);
    QFETCH(bool, isDefault);
    QFETCH(bool, readDelete);
    QFETCH(bool, apply);
    QFETCH(bool, busy);
    FakeServerWindow w;
    w.fillIn();
    // Stage 1 only starts the connection. Until completeConnect runs, the window is busy but still
    // shows Connect.
    if (stage >= 1)
        w.click("connectButton");
    if (stage >= 2)
        w.net.completeConnect();
    if (stage >= 3) {
        // A greeting and two "+OK" replies lead the window to send user, pass and stat. "+OK 2
        // 300" answers stat with two messages, and "+OK" plus "1 100" begin a listing that is left
        // unfinished, which keeps the window busy with Read and Delete already enabled.
        for (const char *line : {"+OK ready", "+OK", "+OK", "+OK 2 300", "+OK", "1 100"})
            w.server(line);
    }
    if (stage >= 4) {
        // The second entry and the closing "." end the listing, so the busy state clears.
        w.server("2 200");
        w.server(".");
    }
    if (stage >= 5) {
        // Deleting row 0 and having the server accept it is what turns on Apply in stage 5.
        w.selectRows({0});
        w.click("deleteButton");
        w.server("+OK");
    }
    // A close from the server side returns the button to Connect and makes it the default again.
    // Read, Delete and Apply are disabled and the busy state ends.
    if (stage >= 6)
        w.net.closeByServer();

    QPushButton *connect = w.button("connectButton");
    QCOMPARE(connect->text(), caption);
    // The fields stay filled in every stage, so Connect or Disconnect is enabled in every row.
    QVERIFY(connect->isEnabled());
    QCOMPARE(connect->isDefault(), isDefault);
    QCOMPARE(w.button("readButton")->isEnabled(), readDelete);
    QCOMPARE(w.button("deleteButton")->isEnabled(), readDelete);
    QCOMPARE(w.button("applyButton")->isEnabled(), apply);
    // The busy cursor and the connection's watchdog timer must agree with the row's busy flag.
    QCOMPARE(busyCursor(), busy);
    QCOMPARE(w.session().connection().watchdog().isRunning(), busy);
    // The credential fields, the save boxes and the log are never disabled.
    for (const char *name : {"userEdit", "passwordEdit", "serverEdit", "saveUserBox", "savePasswordBox",
                             "saveServerBox", "logView"})
        QVERIFY2(w.get<QWidget>(name)->isEnabled(), name);
}

void TestMainWindowControls::connectEnabledByFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("enabled");
    // Connect is enabled only when all three fields are non-empty. A single space counts as
    // filled, so blank text is not trimmed.
    QTest::newRow("all-empty") << "" << "" << "" << false;
    QTest::newRow("user-only") << "bob" << "" << "" << false;
    QTest::newRow("server-missing") << "bob" << "secret" << "" << false;
    QTest::newRow("user-missing") << "" << "secret" << "pop.example.org" << false;
    QTest::newRow("password-missing") << "bob" << "" << "pop.example.org" << false;
    QTest::newRow("all-three") << "bob" << "secret" << "pop.example.org" << true;
    QTest::newRow("blanks-count") << " " << " " << " " << true;
}

void TestMainWindowControls::connectEnabledByFields()
{
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(QString, server);
    QFETCH(bool, enabled);
    FakeServerWindow w;
    // keyClicks types one character at a time, so the enabled state is recomputed on every
    // keystroke, as it is for a user.
    QTest::keyClicks(w.edit("userEdit"), user);
    QTest::keyClicks(w.edit("passwordEdit"), pass);
    QTest::keyClicks(w.edit("serverEdit"), server);
    QCOMPARE(w.button("connectButton")->isEnabled(), enabled);
    if (!enabled)
        return;
    // Emptying a field takes it back, one key at a time; typing again gives it back.
    w.edit("passwordEdit")->setFocus();
    // For "secret" the button must still be enabled before each of the six Backspaces, and
    // disabled only after the last one. For the blanks row, one Backspace is enough.
    for (qsizetype i = 0; i < pass.size(); ++i) {
        QVERIFY(w.button("connectButton")->isEnabled());
        QTest::keyClick(w.edit("passwordEdit"), Qt::Key_Backspace);
    }
    QVERIFY(w.edit("passwordEdit")->text().isEmpty());
    QVERIFY(!w.button("connectButton")->isEnabled());
    QTest::keyClicks(w.edit("passwordEdit"), QStringLiteral("x"));
    QVERIFY(w.button("connectButton")->isEnabled());
}

void TestMainWindowControls::fieldEmptiedDuringConnectLeavesDisconnect()
{
    FakeServerWindow w;
    w.fillIn();
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Connecting... (127.0.0.1)"));
    // Emptying the server field mid-connect does not stop the attempt. Once it completes,
    // Disconnect stays enabled, so the connection can still be closed.
    w.edit("serverEdit")->clear();
    w.net.completeConnect();
    QPushButton *connect = w.button("connectButton");
    QCOMPARE(connect->text(), QStringLiteral("Dis&connect"));
    QVERIFY(connect->isEnabled());
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // The disconnect closes the connection exactly once.
    QCOMPARE(w.net.closes, 1);
    QCOMPARE(connect->text(), QStringLiteral("&Connect"));
    // Once disconnected, the button again follows the fields. With the server field empty it stays
    // disabled until a character is typed.
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("serverEdit"), QStringLiteral("x"));
    QVERIFY(connect->isEnabled());
}

void TestMainWindowControls::editingWhileConnectedLeavesDisconnect()
{
    FakeServerWindow w;
    // list leaves a connected session with one listed message. Clearing the fields then must not
    // disable Disconnect.
    w.list({"1 100"});
    QPushButton *connect = w.button("connectButton");
    for (const char *name : {"serverEdit", "userEdit", "passwordEdit"}) {
        w.edit(name)->clear();
        QVERIFY2(connect->isEnabled(), name);
        QCOMPARE(connect->text(), QStringLiteral("Dis&connect"));
    }
    QTest::keyClicks(w.edit("userEdit"), QStringLiteral("x"));
    QVERIFY(connect->isEnabled());
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // After the disconnect, only the user field holds text, so Connect is disabled. Typing a
    // password still leaves the server field empty, and only the server keystroke enables it.
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("passwordEdit"), QStringLiteral("p"));
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("serverEdit"), QStringLiteral("s"));
    QVERIFY(connect->isEnabled());
}

void TestMainWindowControls::busyStartsNothing()
{
    FakeServerWindow w;
    w.list({"1 100", "2 200"});
    w.selectRows({0});
    w.click("readButton");
    // Reading message 1 makes the window busy until the server's reply ends.
    QCOMPARE(w.sent(), QByteArrayList{"retr 1"});
    QCOMPARE(w.status(), QStringLiteral("Retrieving message 1..."));
    // Busy now: Read, Delete, "Get Headers" and a double click start nothing.
    w.selectRows({1});
    w.click("readButton");
    w.click("deleteButton");
    w.box("headersBox")->click();
    w.doubleClickRow(1);
    // None of the four actions sent a command. The status, the single reader and both list rows
    // are unchanged.
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.status(), QStringLiteral("Retrieving message 1..."));
    QCOMPARE(w.readers().size(), 1);
    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    // The retrieval goes on as before.
    w.server("+OK");
    w.server("body");
    w.server(".");
    // After the reply, still only one reader exists, and it is for message 1. The ignored actions
    // were dropped, not queued to run once the window was idle.
    QCOMPARE(w.status(), QStringLiteral("Done"));
    QCOMPARE(w.readers().size(), 1);
    QCOMPARE(w.readers().first()->number(), 1u);
}

void TestMainWindowControls::emptyMailboxClearsEarlierRows()
{
    FakeServerWindow w;
    w.list({"1 100", "2 200"});
    // Clicking Connect on the listed session disconnects it.
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // The rows of the last connection stay in view while disconnected.
    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    // The earlier rows stay in the list, but Read is disabled because there is no connection.
    QVERIFY(!w.button("readButton")->isEnabled());
    w.click("connectButton");
    w.net.completeConnect();
    for (const char *line : {"+OK ready", "+OK", "+OK"})
        w.server(line);
    // After the greeting and two "+OK" replies, the window has sent the login and stat commands.
    QCOMPARE(w.sent(), (QByteArrayList{"user bob", "pass secret", "stat"}));
    // A stat reply of zero messages sends no further command and empties the list left from the
    // previous connection. It also leaves Read and Delete disabled, hides the progress bar and
    // shows no busy cursor.
    w.server("+OK 0 0");
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.status(), QStringLiteral("no messages"));
    QCOMPARE(w.list()->model()->rowCount(), 0);
    QVERIFY(!w.button("readButton")->isEnabled());
    QVERIFY(!w.button("deleteButton")->isEnabled());
    QVERIFY(!w.progress()->isVisible());
    QVERIFY(!busyCursor());
}

// QTEST_MAIN provides a main that creates the application object and runs every private slot. The
// moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestMainWindowControls)
#include "tst_mainwindow_controls.moc"
