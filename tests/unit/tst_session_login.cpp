// Greeting, login, stat and list, played as conversations with a fake server.
#include "Conversation.h"
#include "StdStrings.h"

#include <QtTest>

#include <algorithm>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The log from the line "Connected" on.
Lines LogFromConnected(const FakeWindow &window)
{
    const auto it = std::find(window.log.begin(), window.log.end(), "Connected");
    return Lines(it, window.log.end());
}

bool Mentions(const Lines &lines, const std::string &text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}

} // namespace

class TestSessionLogin : public QObject {
    Q_OBJECT
private slots:
    void normalStartIsLoggedInOrder_data();
    void normalStartIsLoggedInOrder();
    void refusedLoginIsRetriedWithEnter_data();
    void refusedLoginIsRetriedWithEnter();
    void enterOnlyWhenIdle();
    void greetingRefusalIsLoggedAndWaits();
    void statusWordIsExactAndCaseSensitive_data();
    void statusWordIsExactAndCaseSensitive();
    void emptyMailboxEndsListing();
    void statCountStartsListing();
    void unreadableStatCountIsReported_data();
    void unreadableStatCountIsReported();
    void emptyMailboxClearsRowsOfEarlierConnection();
    void listLineBecomesRow_data();
    void listLineBecomesRow();
    void linesWhileIdleAreIgnored_data();
    void linesWhileIdleAreIgnored();
    void progressHint_data();
    void progressHint();
    void setBusyTwiceKeepsTimerRunning();
    void setIdleWhileIdle();
    void messageCountPhrase_data();
    void messageCountPhrase();
};

void TestSessionLogin::normalStartIsLoggedInOrder_data()
{
    QTest::addColumn<bool>("getHeaders");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::newRow("ends-with-count") << false << QByteArray("2 messages");
    QTest::newRow("ends-with-header-retrieval") << true << QByteArray("Retrieving headers...");
}

void TestSessionLogin::normalStartIsLoggedInOrder()
{
    QFETCH(bool, getHeaders);
    QFETCH(QByteArray, lastLine);

    Conversation c("bob", "s3cr3t-pw");
    c.window.headersChecked = getHeaders;
    c.Connect();
    QCOMPARE(c.Op(), opGreeting);
    QCOMPARE(c.window.status, std::string("Connected"));
    QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("Dis&connect"));
    QVERIFY(!c.window.buttons[Button::Conn].isDefault);
    QVERIFY(c.session.State().Connected);

    c.Server("+OK POP3 ready");
    QCOMPARE(c.Sent(), Lines{"user bob"});
    QCOMPARE(c.Op(), opUser);
    c.Server("+OK user accepted");
    QCOMPARE(c.Sent(), Lines{"pass s3cr3t-pw"});
    QCOMPARE(c.Op(), opPass);
    c.Server("+OK logged in");
    QCOMPARE(c.Sent(), Lines{"stat"});
    QCOMPARE(c.Op(), opStat);
    c.Server("+OK 2 320");
    QCOMPARE(c.Sent(), Lines{"list"});
    QCOMPARE(c.Op(), opList);
    c.Server("+OK 2 messages");
    c.Server("1 120");
    c.Server("2 200");
    c.Server(".");

    const Lines expected{"Connected",
                         "<Server> +OK POP3 ready",
                         "Logging in...",
                         "<Server> +OK user accepted",
                         "<Server> +OK logged in",
                         "Checking messages...",
                         "<Server> +OK 2 320",
                         Std(lastLine)};
    QCOMPARE(LogFromConnected(c.window), expected);
    QCOMPARE(c.window.status, Std(lastLine));
    // Commands are never logged: the password shows nowhere.
    QVERIFY(!Mentions(c.window.log, "s3cr3t-pw"));
    QVERIFY(!Mentions(c.window.log, "user bob"));
    QVERIFY(c.window.status.find("s3cr3t-pw") == std::string::npos);
    QCOMPARE(c.window.Captions(), (Lines{"1", "2"}));
}

void TestSessionLogin::refusedLoginIsRetriedWithEnter_data()
{
    QTest::addColumn<bool>("atPass");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("barPosition");
    QTest::addColumn<QByteArray>("retryCommand");
    QTest::addColumn<int>("retryOp");
    QTest::newRow("user-refused") << false << QByteArray("Error - Invalid username") << int(Field::User) << 1
                                  << QByteArray("user alice") << int(opUser);
    // Enter in the password field logs in again from the user name.
    QTest::newRow("pass-refused") << true << QByteArray("Error - Invalid password") << int(Field::Pass) << 2
                                  << QByteArray("user alice") << int(opUser);
}

void TestSessionLogin::refusedLoginIsRetriedWithEnter()
{
    QFETCH(bool, atPass);
    QFETCH(QByteArray, error);
    QFETCH(int, focus);
    QFETCH(int, barPosition);
    QFETCH(QByteArray, retryCommand);
    QFETCH(int, retryOp);

    Conversation c("bob", "wrong");
    c.Connect();
    c.Server("+OK ready");
    if (atPass)
        c.Server("+OK");
    c.Sent();
    const std::int32_t socket = c.Socket();

    c.Server("-ERR no such thing");
    QCOMPARE(c.window.status, Std(error));
    QCOMPARE(c.LogSince(c.LogMark() - 2), (Lines{"<Server> -ERR no such thing", Std(error)}));
    QCOMPARE(int(c.window.focused), focus);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(c.session.State().Connected);
    QVERIFY(c.net.IsOpen(socket));
    // The bar stays where the login left it.
    QVERIFY(c.window.progressVisible);
    QCOMPARE(c.window.progressPosition, barPosition);
    QCOMPARE(c.window.progressMax, 2);
    QVERIFY(c.Sent().empty());

    // Correct the field and press Enter in it: the same connection is used again.
    c.window.fields[Field::User] = "alice";
    c.window.fields[Field::Pass] = "better";
    if (atPass) {
        c.session.EditPassKeyPress('x');
        QVERIFY(c.Sent().empty());
        c.session.EditPassKeyPress(13);
    } else {
        c.session.EditUserKeyPress('x');
        QVERIFY(c.Sent().empty());
        c.session.EditUserKeyPress(13);
    }
    QCOMPARE(c.window.status, std::string("Logging in..."));
    QCOMPARE(c.window.progressPosition, 1);
    QCOMPARE(c.Sent(), Lines{Std(retryCommand)});
    QCOMPARE(int(c.Op()), retryOp);
    QCOMPARE(c.Socket(), socket);
    QCOMPARE(c.net.connects.size(), std::size_t{1});

    c.Server("+OK");
    QCOMPARE(c.Sent(), Lines{"pass better"});
    c.Server("+OK welcome");
    QCOMPARE(c.Sent(), Lines{"stat"});
    QCOMPARE(c.Op(), opStat);
}

void TestSessionLogin::enterOnlyWhenIdle()
{
    Conversation c;
    c.Connect();
    c.Server("+OK ready");
    c.Sent();
    QCOMPARE(c.Op(), opUser);
    c.session.EditUserKeyPress(13);
    c.session.EditPassKeyPress(13);
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.Op(), opUser);
}

void TestSessionLogin::greetingRefusalIsLoggedAndWaits()
{
    Conversation c;
    c.Connect();
    c.Server("-ERR too busy");
    QCOMPARE(c.window.log.back(), std::string("<Server> -ERR too busy"));
    QCOMPARE(c.window.status, std::string("Connected"));
    QCOMPARE(c.Op(), opGreeting);
    QVERIFY(c.Sent().empty());
}

void TestSessionLogin::statusWordIsExactAndCaseSensitive_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plus-ok") << QByteArray("+OK") << true;
    QTest::newRow("plus-ok-with-text") << QByteArray("+OK hello there") << true;
    QTest::newRow("lower-case") << QByteArray("+ok hello") << false;
    QTest::newRow("comma-behind") << QByteArray("+OK, hello") << false;
    QTest::newRow("glued-text") << QByteArray("+OKhello") << false;
    QTest::newRow("other-word") << QByteArray("OK hello") << false;
}

void TestSessionLogin::statusWordIsExactAndCaseSensitive()
{
    QFETCH(QByteArray, greeting);
    QFETCH(bool, accepted);
    Conversation c;
    c.Connect();
    c.Server(Std(greeting));
    QVERIFY(Mentions(c.window.log, "<Server> " + Std(greeting)));
    QCOMPARE(c.Sent(), accepted ? Lines{"user bob"} : Lines{});
    QCOMPARE(c.Op(), accepted ? opUser : opGreeting);
}

void TestSessionLogin::emptyMailboxEndsListing()
{
    Conversation c;
    c.LogIn();
    const std::size_t mark = c.LogMark();
    c.Server("+OK 0 0");
    QCOMPARE(c.LogSince(mark), (Lines{"<Server> +OK 0 0", "no messages"}));
    QCOMPARE(c.window.status, std::string("no messages"));
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.window.progressVisible);
    QVERIFY(c.Sent().empty());
    QVERIFY(!c.window.buttons[Button::Delete].enabled);
    QVERIFY(!c.window.buttons[Button::Read].enabled);
    QVERIFY(c.session.State().Connected);
}

void TestSessionLogin::statCountStartsListing()
{
    Conversation c;
    c.LogIn();
    c.window.AddRow({"99", {"1", "a", "b", "c"}});
    c.Server("+OK 3 900");
    QCOMPARE(c.Sent(), Lines{"list"});
    QCOMPARE(c.Op(), opList);
    QVERIFY(c.window.progressVisible);
    QCOMPARE(c.window.progressMax, 3);
    QCOMPARE(c.window.progressPosition, 0);
    QVERIFY(c.window.rows.empty());
    QVERIFY(c.window.buttons[Button::Delete].enabled);
    QVERIFY(c.window.buttons[Button::Read].enabled);
    QVERIFY(c.session.State().HeadersPending);
    QVERIFY(!c.session.State().DeletesPending);

    c.Server("+OK");
    QCOMPARE(c.Op(), opListData);
    c.Server("1 100");
    c.Server("2 200");
    QCOMPARE(c.window.progressPosition, 2);
    QCOMPARE(c.window.progressHint, std::string("%66"));
    c.Server("3 300");
    c.Server(".");
    QCOMPARE(c.window.status, std::string("3 messages"));
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.Op(), opIdle);
    // List lines are data, not status lines: none is logged.
    QCOMPARE(c.window.log.back(), std::string("3 messages"));
    QCOMPARE(c.window.log[c.window.log.size() - 2], std::string("<Server> +OK 3 900"));
}

void TestSessionLogin::unreadableStatCountIsReported_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("word-not-a-number") << QByteArray("+OK x 0") << QByteArray("Error - 'x' is not a valid integer value");
    QTest::newRow("no-count") << QByteArray("+OK") << QByteArray("Error - '' is not a valid integer value");
    QTest::newRow("count-with-comma") << QByteArray("+OK 3, 900") << QByteArray("Error - '3,' is not a valid integer value");
}

void TestSessionLogin::unreadableStatCountIsReported()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, error);
    Conversation c;
    c.LogIn();
    const std::size_t mark = c.LogMark();
    c.Server(Std(reply));
    QCOMPARE(c.window.status, Std(error));
    QCOMPARE(c.LogSince(mark), (Lines{"<Server> " + Std(reply), Std(error)}));
    QCOMPARE(c.Op(), opIdle);
    QCOMPARE(c.session.State().LastOp, opStat);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(!c.window.progressVisible);
    QVERIFY(c.Sent().empty());

    // The connection stays usable: a new login runs on it.
    QVERIFY(c.session.State().Connected);
    QVERIFY(c.net.IsOpen(c.Socket()));
    c.session.EditUserKeyPress(13);
    QCOMPARE(c.Sent(), Lines{"user bob"});
    c.Server("+OK");
    c.Server("+OK");
    QCOMPARE(c.Sent(), (Lines{"pass secret", "stat"}));
    c.Server("+OK 1 10");
    QCOMPARE(c.Sent(), Lines{"list"});
}

void TestSessionLogin::emptyMailboxClearsRowsOfEarlierConnection()
{
    Conversation c;
    c.List({"1 100", "2 200"});
    QCOMPARE(c.window.rows.size(), std::size_t{2});
    c.net.DeliverClose();
    QVERIFY(!c.session.State().Connected);
    QCOMPARE(c.window.rows.size(), std::size_t{2}); // the end of a connection keeps the list

    c.LogIn();
    c.Server("+OK 0 0");
    QVERIFY(c.window.rows.empty());
    QCOMPARE(c.window.status, std::string("no messages"));
    QVERIFY(!c.window.buttons[Button::Delete].enabled);
    QVERIFY(!c.window.buttons[Button::Read].enabled);
}

void TestSessionLogin::listLineBecomesRow_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("size");
    QTest::newRow("number-and-size") << QByteArray("7 1200") << QByteArray("7") << QByteArray("1200");
    QTest::newRow("number-only") << QByteArray("7") << QByteArray("7") << QByteArray("");
    QTest::newRow("more-words") << QByteArray("7 1200 extra") << QByteArray("7") << QByteArray("1200");
    QTest::newRow("plus-ok-is-data") << QByteArray("+OK 5") << QByteArray("+OK") << QByteArray("5");
    QTest::newRow("minus-err-is-data") << QByteArray("-ERR 9") << QByteArray("-ERR") << QByteArray("9");
    QTest::newRow("double-space") << QByteArray("7  1200") << QByteArray("7") << QByteArray("1200");
}

void TestSessionLogin::listLineBecomesRow()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, size);
    Conversation c;
    c.LogIn();
    c.Server("+OK 1 1200");
    c.Server("+OK");
    const std::size_t mark = c.LogMark();
    c.Server(Std(line));
    QCOMPARE(c.Op(), opListData);
    QCOMPARE(c.window.rows.size(), std::size_t{1});
    const MessageRow &row = c.window.rows[0];
    QCOMPARE(row.caption, Std(caption));
    QCOMPARE(row.subItems[MessageRow::Size], Std(size));
    QCOMPARE(row.subItems[MessageRow::From], std::string("-"));
    QCOMPARE(row.subItems[MessageRow::Subject], std::string("-"));
    QCOMPARE(row.subItems[MessageRow::Date], std::string("-"));
    QVERIFY(c.LogSince(mark).empty());
    c.Server(".");
    QCOMPARE(c.window.status, std::string("1 message"));
    QCOMPARE(c.Op(), opIdle);
}

void TestSessionLogin::linesWhileIdleAreIgnored_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::newRow("ok-and-dot") << QByteArrayList{"+OK", "."};
    QTest::newRow("late-refusal") << QByteArrayList{"-ERR late"};
    QTest::newRow("list-like") << QByteArrayList{"3 300", "+OK 4 400"};
}

void TestSessionLogin::linesWhileIdleAreIgnored()
{
    QFETCH(QByteArrayList, lines);
    Conversation c;
    c.List({"1 100"});
    const Lines log = c.window.log;
    const std::string status = c.window.status;
    for (const QByteArray &line : lines)
        c.Server(Std(line));
    QCOMPARE(c.window.log, log);
    QCOMPARE(c.window.status, status);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.window.Captions(), Lines{"1"});
}

void TestSessionLogin::progressHint_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<QList<int>>("steps"); // 0 stands for ProgressStep, others for ProgressStepBy
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("hint");
    QTest::newRow("one-of-two") << 2 << QList<int>{0} << 1 << QByteArray("%50");
    QTest::newRow("truncated") << 3 << QList<int>{0} << 1 << QByteArray("%33");
    QTest::newRow("step-by") << 300 << QList<int>{12} << 12 << QByteArray("%4");
    QTest::newRow("full") << 2 << QList<int>{0, 0} << 2 << QByteArray("%100");
    QTest::newRow("never-past-maximum") << 2 << QList<int>{0, 0, 0} << 2 << QByteArray("%100");
    QTest::newRow("step-by-past-maximum") << 10 << QList<int>{7, 7} << 10 << QByteArray("%100");
    QTest::newRow("maximum-zero") << 0 << QList<int>{5} << 0 << QByteArray("%100");
    QTest::newRow("maximum-zero-step") << 0 << QList<int>{0} << 0 << QByteArray("%100");
}

void TestSessionLogin::progressHint()
{
    QFETCH(int, max);
    QFETCH(QList<int>, steps);
    QFETCH(int, position);
    QFETCH(QByteArray, hint);
    Conversation c;
    c.window.progressPosition = 5;
    c.session.ProgressStart(max);
    QVERIFY(c.window.progressVisible);
    QCOMPARE(c.window.progressPosition, 0);
    QCOMPARE(c.window.progressMax, max);
    for (int step : steps) {
        if (step == 0)
            c.session.ProgressStep();
        else
            c.session.ProgressStepBy(step);
    }
    QCOMPARE(c.window.progressPosition, position);
    QCOMPARE(c.window.progressHint, Std(hint));
    c.session.ProgressHide();
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.window.progressPosition, position);
    QCOMPARE(c.window.progressHint, Std(hint));
}

void TestSessionLogin::setBusyTwiceKeepsTimerRunning()
{
    Conversation c;
    c.session.SetBusy(opStat);
    QCOMPARE(c.window.timerStarts, 1);
    QVERIFY(c.window.timerEnabled);
    QCOMPARE(c.window.timerInterval, 500);
    QVERIFY(c.window.busyCursor);
    c.Ticks(5);
    QCOMPARE(c.session.State().WatchdogTicks, 5);

    c.session.SetBusy(opList);
    QCOMPARE(c.Op(), opList);
    QCOMPARE(c.session.State().WatchdogTicks, 0);
    QCOMPARE(c.window.timerStarts, 1); // the period was not restarted
    QVERIFY(c.window.timerEnabled);

    c.session.SetIdle();
    QCOMPARE(c.Op(), opIdle);
    QCOMPARE(c.session.State().LastOp, opList);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(!c.window.busyCursor);
    c.session.SetBusy(opStat);
    QCOMPARE(c.window.timerStarts, 2); // a stopped timer starts afresh
}

void TestSessionLogin::setIdleWhileIdle()
{
    Conversation c;
    c.session.SetBusy(opStat);
    c.session.SetIdle();
    c.session.SetIdle();
    QCOMPARE(c.session.State().LastOp, opIdle);
    QVERIFY(!c.window.timerEnabled);
    QVERIFY(!c.window.busyCursor);
}

void TestSessionLogin::messageCountPhrase_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QByteArray>("phrase");
    QTest::newRow("none") << 0 << QByteArray("no messages");
    QTest::newRow("one") << 1 << QByteArray("1 message");
    QTest::newRow("twelve") << 12 << QByteArray("12 messages");
}

void TestSessionLogin::messageCountPhrase()
{
    QFETCH(int, rows);
    QFETCH(QByteArray, phrase);
    Conversation c;
    for (int i = 0; i < rows; ++i)
        c.window.AddRow({std::to_string(i + 1), {"1", "-", "-", "-"}});
    c.session.ReportMessageCount();
    QCOMPARE(c.window.status, Std(phrase));
    QCOMPARE(c.window.log.back(), Std(phrase));
}

QTEST_APPLESS_MAIN(TestSessionLogin)
#include "tst_session_login.moc"
