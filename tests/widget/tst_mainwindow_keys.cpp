// The main window's keys: Enter and Escape wherever the focus is, and the Alt letters of the
// buttons, before and while connected.
#include "FakeServerWindow.h"
#include "ui/FlashLed.h"

#include <QApplication>
#include <QtTest>

using namespace vellmo::test;

// Tests the keyboard in the same way as the controls tests: each row runs on a fresh
// FakeServerWindow, sets the focus, sends one key and reads back the status, the log, sent() and
// the session.
class TestMainWindowKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void enterKey_data();
    void enterKey();
    void enterWhileConnected_data();
    void enterWhileConnected();
    void escapeKey_data();
    void escapeKey();
    void altLetters_data();
    void altLetters();
};

void TestMainWindowKeys::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMainWindowKeys::enterKey_data()
{
    QTest::addColumn<QString>("focus");
    // Keys and modifiers are stored as ints and cast back to Qt::Key and Qt::KeyboardModifiers in
    // the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QStringList>("logged"); // after queued failures are delivered
    const int none = Qt::NoModifier;
    const QStringList connecting{"Connecting... (127.0.0.1)"};
    const QStringList loginWithoutConnection{"Logging in...", "Error - 10038: WSAENOTSOCK"};
    // With all three fields filled, Enter in most widgets presses the default Connect button. The
    // log view keeps Enter for itself, and Shift+Return does not count as Enter.
    QTest::newRow("user-field-clicks-connect") << "userEdit" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("keypad-enter-in-password-clicks-connect")
        << "passwordEdit" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true << connecting;
    QTest::newRow("server-field-clicks-connect")
        << "serverEdit" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("save-box-clicks-connect") << "saveServerBox" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("get-headers-box-clicks-connect")
        << "headersBox" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("list-clicks-connect") << "messageList" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("connect-button-clicks-itself")
        << "connectButton" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("log-keeps-it") << "logView" << int(Qt::Key_Return) << none << true << false << QStringList{};
    QTest::newRow("shift-enter-is-no-enter")
        << "serverEdit" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << false << QStringList{};
    // With the server field empty, Connect is disabled. Enter in the user or password field still
    // starts a login, which fails because there is no connection; in the server field or the list
    // it does nothing.
    QTest::newRow("connect-disabled-user-field-logs-in-from-user")
        << "userEdit" << int(Qt::Key_Return) << none << false << false << loginWithoutConnection;
    QTest::newRow("connect-disabled-password-field-logs-in-from-user")
        << "passwordEdit" << int(Qt::Key_Return) << none << false << false << loginWithoutConnection;
    QTest::newRow("connect-disabled-server-field-does-nothing")
        << "serverEdit" << int(Qt::Key_Return) << none << false << false << QStringList{};
    QTest::newRow("connect-disabled-list-does-nothing")
        << "messageList" << int(Qt::Key_Return) << none << false << false << QStringList{};
}

void TestMainWindowKeys::enterKey()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, filled);
    QFETCH(bool, connects);
    QFETCH(QStringList, logged);
    FakeServerWindow w;
    // An empty QString for the server is what leaves Connect disabled in the rows that are not
    // filled.
    w.fill(QStringLiteral("bob"), QStringLiteral("secret"), filled ? QStringLiteral("127.0.0.1") : QString());
    QCOMPARE(w.button("connectButton")->isEnabled(), filled);
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    // Only log lines added after the key press are compared, so lines logged while filling the
    // form are left out.
    const qsizetype mark = w.logLines().size();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A login sends "user bob" at once: on no connection, the failure is told afterwards.
    const bool loggingIn = !connects && !logged.isEmpty();
    // The write LED and the "Logging in..." status are read before the queued failure is
    // delivered, while the login is still in progress.
    QCOMPARE(w.led("writeLed")->isLit(), loggingIn);
    if (loggingIn)
        QCOMPARE(w.status(), QStringLiteral("Logging in..."));
    w.net.deliverQueued();
    // Each connecting row makes exactly one connection attempt; every other row makes none.
    QCOMPARE(w.net.connects.size(), connects ? 1 : 0);
    QCOMPARE(w.logLines().mid(mark), logged);
    QCOMPARE(w.sent(), QByteArrayList{});
    // The status ends on the last logged line, or stays "Ready" when nothing was logged.
    if (!logged.isEmpty())
        QCOMPARE(w.status(), logged.last());
    else
        QCOMPARE(w.status(), QStringLiteral("Ready"));
}

void TestMainWindowKeys::enterWhileConnected_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QByteArrayList>("sent");
    // With a connection up, Enter on a focused button clicks that button, and Enter in the user or
    // password field logs in again. controlStates shows that Connect is no longer the default
    // while connected, so the other widgets have no default button to press.
    QTest::newRow("apply-button-clicks-itself") << "applyButton" << QByteArrayList{"quit"};
    QTest::newRow("read-button-clicks-itself") << "readButton" << QByteArrayList{"retr 2"};
    QTest::newRow("delete-button-clicks-itself") << "deleteButton" << QByteArrayList{"dele 2"};
    QTest::newRow("user-field-logs-in-again") << "userEdit" << QByteArrayList{"user bob"};
    QTest::newRow("password-field-logs-in-again") << "passwordEdit" << QByteArrayList{"user bob"};
    QTest::newRow("server-field-does-not-disconnect") << "serverEdit" << QByteArrayList{};
    QTest::newRow("list-does-not-disconnect") << "messageList" << QByteArrayList{};
    QTest::newRow("save-box-does-not-disconnect") << "saveUserBox" << QByteArrayList{};
    QTest::newRow("log-keeps-it") << "logView" << QByteArrayList{};
}

void TestMainWindowKeys::enterWhileConnected()
{
    QFETCH(QString, focus);
    QFETCH(QByteArrayList, sent);
    FakeServerWindow w;
    w.deleteFirstOfTwo();
    w.selectRows({0}); // message 2
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(w.sent(), sent);
    QVERIFY(w.session().isConnected());
    // No row closes the connection, even the ones that send nothing.
    QCOMPARE(w.net.closes, 0);
}

void TestMainWindowKeys::escapeKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("status");
    // Escape acts like Connect while disconnected, if Connect is enabled, and like Disconnect
    // while connected. The log view keeps Escape in both states.
    QTest::newRow("field-connects") << "userEdit" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("list-connects") << "messageList" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("save-box-connects") << "savePasswordBox" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("log-keeps-it") << "logView" << true << false << "Ready";
    QTest::newRow("connect-disabled-does-nothing") << "userEdit" << false << false << "Ready";
    QTest::newRow("connected-disconnects") << "serverEdit" << true << true << "Disconnected";
    QTest::newRow("connected-list-disconnects") << "messageList" << true << true << "Disconnected";
    QTest::newRow("connected-log-keeps-it") << "logView" << true << true << "Connected";
}

void TestMainWindowKeys::escapeKey()
{
    QFETCH(QString, focus);
    QFETCH(bool, filled);
    QFETCH(bool, connected);
    QFETCH(QString, status);
    FakeServerWindow w;
    if (connected)
        w.connectToServer();
    else
        w.fill(QStringLiteral("bob"), QStringLiteral("secret"), filled ? QStringLiteral("127.0.0.1") : QString());
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(w.status(), status);
    // A connected row stays connected unless its expected status is "Disconnected". For example,
    // "connected-log-keeps-it" must still be connected.
    QCOMPARE(w.session().isConnected(), connected && status != QLatin1String("Disconnected"));
}

void TestMainWindowKeys::altLetters_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QString>("status");
    // The setups are: "filled" has the fields filled, "empty" has nothing, "listed" has two
    // messages with the second row selected, and "deleted" has the second message deleted with the
    // first row then selected. A disabled button ignores its Alt letter, and the status is left as
    // the setup made it.
    QTest::newRow("c-connects") << "filled" << int(Qt::Key_C) << QByteArrayList{} << "Connecting... (127.0.0.1)";
    QTest::newRow("c-ignored-when-disabled") << "empty" << int(Qt::Key_C) << QByteArrayList{} << "Ready";
    QTest::newRow("c-disconnects") << "listed" << int(Qt::Key_C) << QByteArrayList{} << "Disconnected";
    QTest::newRow("r-reads") << "listed" << int(Qt::Key_R) << QByteArrayList{"retr 2"} << "Retrieving message 2...";
    QTest::newRow("r-ignored-when-disabled") << "filled" << int(Qt::Key_R) << QByteArrayList{} << "Ready";
    QTest::newRow("d-deletes") << "listed" << int(Qt::Key_D) << QByteArrayList{"dele 2"} << "Deleting 1 message...";
    QTest::newRow("d-ignored-when-disabled") << "filled" << int(Qt::Key_D) << QByteArrayList{} << "Ready";
    QTest::newRow("a-ignored-when-disabled") << "listed" << int(Qt::Key_A) << QByteArrayList{} << "2 messages";
    QTest::newRow("a-applies") << "deleted" << int(Qt::Key_A) << QByteArrayList{"quit"} << "1 message";
    // Alt+G toggles the "Get Headers" box in every setup. Only while connected does it also send a
    // request for headers.
    QTest::newRow("g-fetches-headers") << "listed" << int(Qt::Key_G) << QByteArrayList{"top 1 0"} << "Retrieving headers...";
    QTest::newRow("g-ticks-box-while-disconnected") << "empty" << int(Qt::Key_G) << QByteArrayList{} << "Ready";
}

void TestMainWindowKeys::altLetters()
{
    QFETCH(QString, setup);
    QFETCH(int, key);
    QFETCH(QByteArrayList, sent);
    QFETCH(QString, status);
    FakeServerWindow w;
    if (setup == QLatin1String("filled")) {
        w.fillIn();
    } else if (setup != QLatin1String("empty")) {
        w.list({"1 100", "2 200"});
        w.selectRows({1});
        if (setup == QLatin1String("deleted")) {
            w.click("deleteButton");
            w.server("+OK");
            // This discards the commands sent so far, so the comparison below covers only what the
            // Alt key sends.
            w.sent();
            w.selectRows({0});
        }
    }
    // The box's state is recorded first, so the check below expects it toggled for G and unchanged
    // for every other letter.
    const bool headers = w.box("headersBox")->isChecked();
    QCOMPARE(QApplication::activeWindow(), w.form.get());
    // The key goes to the user field, so it reaches a button only as a window-wide Alt shortcut.
    // That is why the form must be the active window.
    QTest::keyClick(w.edit("userEdit"), Qt::Key(key), Qt::AltModifier);
    QCOMPARE(w.sent(), sent);
    QCOMPARE(w.status(), status);
    QCOMPARE(w.box("headersBox")->isChecked(), key == Qt::Key_G ? !headers : headers);
}

QTEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindow_keys.moc"
