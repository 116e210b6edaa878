// The main window's keys: Enter and Escape wherever the focus is, Delete in the list, and the
// Alt letters of the buttons and the menu, before and while connected.
#include "FakeServerWindow.h"
#include "TestClasses.h"
#include "ui/widgets/FlashLed.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace vellmo::test;

// Each private slot named with a _data twin is run once per row of that twin's table, and QFETCH
// picks up the row's values by column name and type.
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
    void enterInTheList_data();
    void enterInTheList();
    void deleteKey_data();
    void deleteKey();
    void altLetters_data();
    void altLetters();
    void menuLetterIsFree();
};

// Runs once before any row of any test.
void TestMainWindowKeys::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMainWindowKeys::enterKey_data()
{
    // The widget, looked up by object name, that holds the focus when the key is pressed.
    QTest::addColumn<QString>("focus");
    // Key and modifiers are stored as int and cast back with Qt::Key and Qt::KeyboardModifiers in
    // enterKey.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // When false the server field is left empty, which leaves Connect disabled, as enterKey checks
    // before pressing.
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QStringList>("logged"); // after queued failures are delivered
    const int none = Qt::NoModifier;
    const QStringList connecting{"Connecting... (127.0.0.1)"};
    // Rows that log in with no connection expect this pair of log lines, the second being the
    // failure the fake network queues.
    const QStringList loginWithoutConnection{"Logging in...", "Error - 10038: WSAENOTSOCK"};
    QTest::newRow("user-field-clicks-connect") << "userEdit" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("keypad-enter-in-password-clicks-connect")
        << "passwordEdit" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true << connecting;
    QTest::newRow("server-field-clicks-connect")
        << "serverEdit" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("save-box-clicks-connect") << "saveServerBox" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("get-headers-box-clicks-connect")
        << "headersBox" << int(Qt::Key_Return) << none << true << true << connecting;
    // With the fields filled, Connect takes Enter even from the list.
    QTest::newRow("list-clicks-connect") << "messageList" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("connect-button-clicks-itself")
        << "connectButton" << int(Qt::Key_Return) << none << true << true << connecting;
    // The log view takes Enter itself, so nothing is clicked and the status stays Ready.
    QTest::newRow("log-keeps-it") << "logView" << int(Qt::Key_Return) << none << true << false << QStringList{};
    // Enter with Shift is not taken as Enter anywhere, so even a focused field with Connect
    // enabled does nothing.
    QTest::newRow("shift-enter-is-no-enter")
        << "serverEdit" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << false << QStringList{};
    // With Connect disabled, Enter in the user or password field still starts a login; in the
    // server field or the list it does nothing.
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
    // Only the server field depends on the row; user and password are always filled.
    w.fill(QStringLiteral("bob"), QStringLiteral("secret"), filled ? QStringLiteral("127.0.0.1") : QString());
    QCOMPARE(w.button("connectButton")->isEnabled(), filled);
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    const qsizetype mark = w.logLines().size();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A login sends "user bob" at once: on no connection, the failure is told afterwards.
    const bool loggingIn = !connects && !logged.isEmpty();
    // The write LED is lit only for a login, which is the only case that expects log lines without
    // connecting.
    QCOMPARE(w.led("writeLed")->isLit(), loggingIn);
    if (loggingIn)
        QCOMPARE(w.status(), QStringLiteral("Logging in..."));
    // Failures are delivered only here, so the error line is logged after the LED and the "Logging
    // in..." status were checked.
    w.net.deliverQueued();
    QCOMPARE(w.net.connects.size(), connects ? 1 : 0);
    QCOMPARE(w.logLines().mid(mark), logged);
    // No row expects a command counted as sent, not even a login's "user bob".
    QCOMPARE(w.sent(), QByteArrayList{});
    // For a login row the status ends on the failure line, the last of the two logged; otherwise
    // it stays Ready.
    if (!logged.isEmpty())
        QCOMPARE(w.status(), logged.last());
    else
        QCOMPARE(w.status(), QStringLiteral("Ready"));
}

// Rows for a window that is connected, has one message left after deleteFirstOfTwo, and has that
// message, message 2, selected.
void TestMainWindowKeys::enterWhileConnected_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::newRow("apply-button-clicks-itself") << "applyButton" << QByteArrayList{"quit"};
    QTest::newRow("read-button-clicks-itself") << "readButton" << QByteArrayList{"retr 2"};
    QTest::newRow("delete-button-clicks-itself") << "deleteButton" << QByteArrayList{"dele 2"};
    // Enter in the user or password field starts a new login on the open connection instead of
    // connecting again.
    QTest::newRow("user-field-logs-in-again") << "userEdit" << QByteArrayList{"user bob"};
    QTest::newRow("password-field-logs-in-again") << "passwordEdit" << QByteArrayList{"user bob"};
    // The server field and the save boxes send nothing, so Enter in them must not reach a default
    // button that would disconnect.
    QTest::newRow("server-field-does-not-disconnect") << "serverEdit" << QByteArrayList{};
    // No button is the default while connected: Enter in the list reads, as Read does.
    QTest::newRow("list-reads-the-selected-message") << "messageList" << QByteArrayList{"retr 2"};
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
    // Whatever the row sends, the connection stays open and the fake network sees no close.
    QVERIFY(w.session().isConnected());
    QCOMPARE(w.net.closes, 0);
}

// Rows press Enter in the list after three messages are listed; "setup" names what happens before
// the key.
void TestMainWindowKeys::enterInTheList_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QByteArrayList>("sent");
    // Rows 2 and 1 are selected and message 2, in row 1, is read: the lowest selected row wins,
    // not the first one selected.
    QTest::newRow("reads-the-first-selected") << "listed" << QList<int>{2, 1} << QByteArrayList{"retr 2"};
    QTest::newRow("nothing-selected-reads-nothing") << "listed" << QList<int>{} << QByteArrayList{};
    QTest::newRow("keypad-enter-reads") << "keypad" << QList<int>{0} << QByteArrayList{"retr 1"};
    QTest::newRow("busy-reads-nothing") << "busy" << QList<int>{0} << QByteArrayList{};
    QTest::newRow("closed-connection-reads-nothing") << "closed" << QList<int>{0} << QByteArrayList{};
}

void TestMainWindowKeys::enterInTheList()
{
    QFETCH(QString, setup);
    QFETCH(QList<int>, selected);
    QFETCH(QByteArrayList, sent);
    FakeServerWindow w;
    w.list({"1 100", "2 200", "3 300"});
    if (!selected.isEmpty())
        w.selectRows(selected);
    if (setup == QLatin1String("busy")) {
        w.click("readButton");
        QCOMPARE(w.sent(), QByteArrayList{"retr 1"});
    } else if (setup == QLatin1String("closed")) {
        // Clearing the server field disables Connect, so Enter cannot reach Connect and start a
        // new connection.
        w.net.closeByServer();
        // The fields are filled: Connect is the default button again and takes Enter.
        w.edit("serverEdit")->clear();
    }
    // Enter reaches the list only if Connect is not an enabled default button.
    QVERIFY(!w.button("connectButton")->isDefault() || !w.button("connectButton")->isEnabled());
    w.list()->setFocus();
    const bool keypad = setup == QLatin1String("keypad");
    QTest::keyClick(w.list(), keypad ? Qt::Key_Enter : Qt::Key_Return,
                    keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(w.sent(), sent);
    // The only connection is the one list() made; Enter in the list never opens another.
    QCOMPARE(w.net.connects.size(), 1);
    if (!sent.isEmpty())
        QVERIFY(w.form->latestReader());
}

void TestMainWindowKeys::deleteKey_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QString>("status");
    // Every row selects rows 0 and 2, so a delete covers two messages, and "1" stays first in
    // column 0 unless dele went out.
    const int none = Qt::NoModifier;
    // One dele at a time: the server here offers no pipelining.
    QTest::newRow("list-deletes-the-selected") << "listed" << "messageList" << none << QByteArrayList{"dele 1"}
                                               << "Deleting 2 messages...";
    QTest::newRow("keypad-delete") << "listed" << "messageList" << int(Qt::KeypadModifier)
                                   << QByteArrayList{"dele 1"} << "Deleting 2 messages...";
    // Shift+Delete leaves the list and status untouched, showing "3 messages".
    QTest::newRow("shift-delete-is-no-delete") << "listed" << "messageList" << int(Qt::ShiftModifier)
                                               << QByteArrayList{} << "3 messages";
    QTest::newRow("button-disabled-does-nothing") << "closed" << "messageList" << none << QByteArrayList{}
                                                  << "Connection closed by host";
    QTest::newRow("busy-does-nothing") << "busy" << "messageList" << none << QByteArrayList{}
                                       << "Retrieving message 1...";
    // Delete in a field edits the field, never the list.
    QTest::newRow("field-keeps-it") << "listed" << "userEdit" << none << QByteArrayList{} << "3 messages";
}

void TestMainWindowKeys::deleteKey()
{
    QFETCH(QString, setup);
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    QFETCH(QByteArrayList, sent);
    QFETCH(QString, status);
    FakeServerWindow w;
    w.list({"1 100", "2 200", "3 300"});
    w.selectRows({0, 2});
    if (setup == QLatin1String("busy")) {
        w.click("readButton");
        QCOMPARE(w.sent(), QByteArrayList{"retr 1"});
    } else if (setup == QLatin1String("closed")) {
        w.net.closeByServer();
    }
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    // The text is kept so the field row can show the key left it as it was.
    const QString userText = w.edit("userEdit")->text();
    QTest::keyClick(target, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.sent(), sent);
    QCOMPARE(w.status(), status);
    // A dele that went out shows "-" in its row until the server answers.
    QCOMPARE(w.column(0).first(), sent.isEmpty() ? QStringLiteral("1") : QStringLiteral("-"));
    if (focus == QLatin1String("userEdit"))
        QCOMPARE(w.edit("userEdit")->text(), userText);
}

void TestMainWindowKeys::escapeKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("status");
    // Escape while disconnected with the fields filled connects, as Enter does, except in the log
    // view.
    QTest::newRow("field-connects") << "userEdit" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("list-connects") << "messageList" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("save-box-connects") << "savePasswordBox" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("log-keeps-it") << "logView" << true << false << "Ready";
    QTest::newRow("connect-disabled-does-nothing") << "userEdit" << false << false << "Ready";
    // While connected, Escape disconnects from a field or the list, but the log view keeps it and
    // the status stays Connected.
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
    // connectToServer fills the fields itself, so "filled" matters only for the disconnected rows.
    if (connected)
        w.connectToServer();
    else
        w.fill(QStringLiteral("bob"), QStringLiteral("secret"), filled ? QStringLiteral("127.0.0.1") : QString());
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(w.status(), status);
    // The session stays connected only in connected rows whose Escape did not disconnect.
    QCOMPARE(w.session().isConnected(), connected && status != QLatin1String("Disconnected"));
}

// Setups: "empty" fills nothing, "filled" fills the fields, "listed" lists two messages with row 1
// selected, and "deleted" additionally deletes message 2 and selects row 0.
void TestMainWindowKeys::altLetters_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QString>("status");
    QTest::newRow("c-connects") << "filled" << int(Qt::Key_C) << QByteArrayList{} << "Connecting... (127.0.0.1)";
    QTest::newRow("c-ignored-when-disabled") << "empty" << int(Qt::Key_C) << QByteArrayList{} << "Ready";
    QTest::newRow("c-disconnects") << "listed" << int(Qt::Key_C) << QByteArrayList{} << "Disconnected";
    QTest::newRow("r-reads") << "listed" << int(Qt::Key_R) << QByteArrayList{"retr 2"} << "Retrieving message 2...";
    QTest::newRow("r-ignored-when-disabled") << "filled" << int(Qt::Key_R) << QByteArrayList{} << "Ready";
    QTest::newRow("d-deletes") << "listed" << int(Qt::Key_D) << QByteArrayList{"dele 2"} << "Deleting 1 message...";
    QTest::newRow("d-ignored-when-disabled") << "filled" << int(Qt::Key_D) << QByteArrayList{} << "Ready";
    // Nothing is pending after a plain listing, so the Apply letter is ignored; after a delete,
    // Alt+A sends quit.
    QTest::newRow("a-ignored-when-disabled") << "listed" << int(Qt::Key_A) << QByteArrayList{} << "2 messages";
    QTest::newRow("a-applies") << "deleted" << int(Qt::Key_A) << QByteArrayList{"quit"} << "1 message";
    // Alt+G ticks the Get Headers box in every setup; only while connected does it also fetch the
    // headers with "top 1 0".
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
            // The server's +OK completes the delete, and the bare sent() call discards "dele 2" so
            // only the letter's command is compared.
            w.click("deleteButton");
            w.server("+OK");
            w.sent();
            w.selectRows({0});
        }
    }
    // The box's state before the key is needed because Alt+G flips it, while every other letter
    // must leave it as it was.
    const bool headers = w.box("headersBox")->isChecked();
    // Alt letters act only in the active window, so a failure here rather than later points at the
    // window not being active.
    QCOMPARE(QApplication::activeWindow(), w.form.get());
    // The key goes to the user field so the letter is handled as a shortcut, not by the list.
    QTest::keyClick(w.edit("userEdit"), Qt::Key(key), Qt::AltModifier);
    QCOMPARE(w.sent(), sent);
    QCOMPARE(w.status(), status);
    QCOMPARE(w.box("headersBox")->isChecked(), key == Qt::Key_G ? !headers : headers);
}

// The Help menu's letter is none of the letters the window's buttons and boxes answer to.
void TestMainWindowKeys::menuLetterIsFree()
{
    FakeServerWindow w;
    auto *help = w.get<QMenu>("helpMenu");
    QCOMPARE(help->title(), QStringLiteral("&Help"));
    // QKeySequence::mnemonic turns the ampersand in "&Help" into the Alt+letter sequence the menu
    // answers to.
    const QKeySequence menuKey = QKeySequence::mnemonic(help->title());
    QVERIFY(!menuKey.isEmpty());
    for (auto *button : w.form->findChildren<QAbstractButton *>())
        QVERIFY2(button->shortcut() != menuKey, qPrintable(button->objectName()));
    // A label's mnemonic, read the same way, would move the focus to its buddy and so also compete
    // for the letter.
    for (auto *label : w.form->findChildren<QLabel *>())
        QVERIFY2(QKeySequence::mnemonic(label->text()) != menuKey, qPrintable(label->objectName()));
    // Alt+H opens the menu and clicks nothing.
    w.fillIn();
    QTest::keyClick(w.edit("userEdit"), Qt::Key_H, Qt::AltModifier);
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(w.net.connects.size(), 0);
}

VELLMO_TEST_CLASS(TestMainWindowKeys);
#include "mainwindow_keys.moc"
