// From Connect to the count phrase, played as conversations with a fake server: the jobs in
// their order (greeting, login, listing, headers), what the client sends, logs and shows, and
// what the mailbox holds afterwards; a refused login retried on the same connection, a new
// login after a refusal, credentials that cannot be sent, and a login without a connection.
#include "Conversation.h"
#include "SessionMirrors.h"
#include "TestClasses.h"

#include <QTest>
#include <QSignalSpy>

#include <algorithm>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The log from the line "Connected" on.
QByteArrayList logFromConnected(const SessionRecorder &seen)
{
    return seen.log.mid(seen.log.indexOf("Connected"));
}

bool mentions(const QByteArrayList &lines, const QByteArray &text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QByteArray &line) { return line.contains(text); });
}

} // namespace

class TestSessionLogin : public QObject {
    Q_OBJECT

private slots:
    void normalStartIsLoggedInOrder_data();
    void normalStartIsLoggedInOrder();
    void progressCountsLoginThenListLines();
    void closeAfterRefusalKeepsTheReason_data();
    void closeAfterRefusalKeepsTheReason();
    void refusedLoginIsRetriedOnTheSameConnection_data();
    void refusedLoginIsRetriedOnTheSameConnection();
    void logInWithoutConnectionReportsFailedSend();
    void emptyMailboxEndsListing_data();
    void emptyMailboxEndsListing();
    void unsendableCredentials_data();
    void unsendableCredentials();
    void loginAgainAfterARefusal_data();
    void loginAgainAfterARefusal();
};

void TestSessionLogin::normalStartIsLoggedInOrder_data()
{
    QTest::addColumn<bool>("headersWanted");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::addColumn<QByteArrayList>("sentAtEnd");
    QTest::addColumn<Phase>("phaseAtEnd");

    QTest::newRow("ends-with-count-phrase") << false << QByteArray("3 messages") << QByteArrayList{} << Phase::Ready;
    QTest::newRow("headers-wanted-ends-with-top")
        << true << QByteArray("Retrieving headers...") << QByteArrayList{"top 1 0"} << Phase::FetchingHeaders;
}

void TestSessionLogin::normalStartIsLoggedInOrder()
{
    QFETCH(bool, headersWanted);
    QFETCH(QByteArray, lastLine);
    QFETCH(QByteArrayList, sentAtEnd);
    QFETCH(Phase, phaseAtEnd);

    Conversation c;
    c.password = "s3cr3t-pw";
    c.session.setHeadersWanted(headersWanted);
    c.session.connectToServer(c.serverField, c.user, c.password);
    QCOMPARE(c.seen.status, QByteArray("Connecting... (127.0.0.1)"));
    QCOMPARE(c.phase(), Phase::Connecting);
    c.net.completeConnect();
    QCOMPARE(c.seen.status, QByteArray("Connected"));
    QCOMPARE(c.phase(), Phase::LoggingIn);
    QVERIFY(c.session.isConnected());
    QVERIFY(c.sent().isEmpty()); // the server speaks first

    c.server("+OK POP3 ready");
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"pass s3cr3t-pw"});
    c.server("+OK logged in");
    QCOMPARE(c.sent(), QByteArrayList{"stat"});
    QCOMPARE(c.phase(), Phase::Listing);
    c.server("+OK 3 900");
    QCOMPARE(c.sent(), QByteArrayList{"list"});
    c.server("+OK 3 messages");
    c.server("1 100");
    c.server("2 300");
    c.server("3 500");
    c.server(".");

    const QByteArrayList expected{"Connected",        "<Server> +OK POP3 ready", "Logging in...",
                                  "<Server> +OK",     "<Server> +OK logged in",  "Checking messages...",
                                  "<Server> +OK 3 900", lastLine};
    QCOMPARE(logFromConnected(c.seen), expected);
    QCOMPARE(c.seen.status, lastLine);
    QCOMPARE(c.sent(), sentAtEnd);
    QCOMPARE(c.phase(), phaseAtEnd);
    QCOMPARE(numbersAndSizes(c.session.mailbox()), (QByteArrayList{"1/100", "2/300", "3/500"}));
    QVERIFY(c.session.canReadAndDelete());
    // Commands are never logged: the password shows nowhere.
    QVERIFY(!mentions(c.seen.log, "s3cr3t-pw"));
    QVERIFY(!mentions(c.seen.log, "user bob"));
    QVERIFY(!c.seen.status.contains("s3cr3t-pw"));
}

void TestSessionLogin::progressCountsLoginThenListLines()
{
    Conversation c;
    c.connect();
    QVERIFY(!c.seen.progressVisible);

    c.server("+OK ready");
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 2);
    QCOMPARE(c.seen.progressValue, 1);
    c.server("+OK");
    QCOMPARE(c.seen.progressMaximum, 2);
    QCOMPARE(c.seen.progressValue, 2);
    c.server("+OK");
    QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret", "stat"}));

    // The stat count is the bar's maximum; every list line moves it on.
    c.server("+OK 3 900");
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 3);
    QCOMPARE(c.seen.progressValue, 0);
    c.server("+OK");
    c.server("1 100");
    QCOMPARE(c.seen.progressValue, 1);
    c.server("2 200");
    QCOMPARE(c.seen.progressValue, 2);
    c.server("3 300");
    QCOMPARE(c.seen.progressValue, 3);
    QVERIFY(c.seen.progressVisible);
    c.server(".");
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
}

// A server that refuses a login with its reason and then closes (Dovecot with a locked
// mailbox): the status line keeps the reason, the log says that it closed. Without a reason,
// and after a command sent since, the close is said as always.
void TestSessionLogin::closeAfterRefusalKeepsTheReason_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<bool>("commandBetween");
    QTest::addColumn<QByteArray>("status");

    const QByteArray inUse =
        "Error - The mailbox is in use by another session (perhaps another mail program); try again later";
    QTest::newRow("in-use") << QByteArray("-ERR [IN-USE] locked") << false << inUse;
    QTest::newRow("no-code") << QByteArray("-ERR no") << false << QByteArray("Connection closed by host");
    QTest::newRow("in-use-then-retried") << QByteArray("-ERR [IN-USE] locked") << true
                                         << QByteArray("Connection closed by host");
}

void TestSessionLogin::closeAfterRefusalKeepsTheReason()
{
    QFETCH(QByteArray, refusal);
    QFETCH(bool, commandBetween);
    QFETCH(QByteArray, status);

    Conversation c;
    c.connect();
    c.server("+OK ready");
    c.server("+OK");
    c.server(refusal);
    if (commandBetween)
        c.session.logIn("bob", "secret");
    c.net.closeByServer();
    QVERIFY(!c.session.isConnected());
    QCOMPARE(c.seen.status, status);
    QCOMPARE(c.seen.log.last(), QByteArray("Connection closed by host"));
}

void TestSessionLogin::refusedLoginIsRetriedOnTheSameConnection_data()
{
    QTest::addColumn<bool>("atPass");
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QList<Field>>("attention");
    QTest::addColumn<int>("barValue");

    QTest::newRow("user-refused") << false << QByteArray("-ERR no such thing") << QByteArray("Error - Invalid username")
                                  << QList<Field>{Field::UserName} << 1;
    // Enter in the password field logs in again from the user name.
    QTest::newRow("pass-refused") << true << QByteArray("-ERR no such thing") << QByteArray("Error - Invalid password")
                                  << QList<Field>{Field::Password} << 2;
    // A locked mailbox is no wrong password: nothing asks the user to retype it.
    QTest::newRow("pass-in-use")
        << true << QByteArray("-ERR [IN-USE] Mailbox is locked")
        << QByteArray("Error - The mailbox is in use by another session (perhaps another mail program); try again later")
        << QList<Field>{} << 2;
    QTest::newRow("user-sys-temp") << false << QByteArray("-ERR [SYS/TEMP] Database down")
                                   << QByteArray("Error - The server has a temporary problem; try again later")
                                   << QList<Field>{} << 1;
    QTest::newRow("pass-auth") << true << QByteArray("-ERR [AUTH] Authentication failed")
                               << QByteArray("Error - The server did not accept the user name or password")
                               << QList<Field>{Field::Password} << 2;
}

void TestSessionLogin::refusedLoginIsRetriedOnTheSameConnection()
{
    QFETCH(bool, atPass);
    QFETCH(QByteArray, refusal);
    QFETCH(QByteArray, error);
    QFETCH(QList<Field>, attention);
    QFETCH(int, barValue);

    Conversation c;
    c.password = "wrong";
    c.connect();
    c.server("+OK ready");
    if (atPass)
        c.server("+OK");
    c.sent();
    const qsizetype mark = c.seen.log.size();

    c.server(refusal);
    QCOMPARE(c.seen.status, error);
    // The server's own words stay in the log.
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> " + refusal, error}));
    QCOMPARE(c.seen.attention, attention);
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());
    QVERIFY(c.net.isOpen());
    // The bar stays where the login left it.
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 2);
    QCOMPARE(c.seen.progressValue, barValue);
    QVERIFY(c.sent().isEmpty());
    // Nothing is awaited: no time-out follows.
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark).size(), 2);

    // Enter in the corrected field: the same connection is used again.
    c.session.logIn("alice", "better");
    QCOMPARE(c.seen.status, QByteArray("Logging in..."));
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 2);
    QCOMPARE(c.seen.progressValue, 1);
    QCOMPARE(c.sent(), QByteArrayList{"user alice"});
    QCOMPARE(c.phase(), Phase::LoggingIn);
    QCOMPARE(c.net.connects.size(), 1);
    QCOMPARE(c.net.closes, 0);

    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"pass better"});
    c.server("+OK welcome");
    QCOMPARE(c.sent(), QByteArrayList{"stat"});
    QCOMPARE(c.phase(), Phase::Listing);
    QCOMPARE(c.seen.status, QByteArray("Checking messages..."));
}

void TestSessionLogin::logInWithoutConnectionReportsFailedSend()
{
    Conversation c;
    c.session.logIn("bob", "secret");
    QCOMPARE(c.seen.log, QByteArrayList{"Logging in..."});
    c.net.deliverQueued();

    QCOMPARE(c.seen.log, (QByteArrayList{"Logging in...", "Error - 10038: WSAENOTSOCK"}));
    QCOMPARE(c.seen.status, QByteArray("Error - 10038: WSAENOTSOCK"));
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.seen.progressVisible);
    QVERIFY(c.net.written.isEmpty());
    QVERIFY(c.net.connects.isEmpty());
    // The error stays: no time-out replaces it.
    c.ticks(60);
    QCOMPARE(c.seen.log.size(), 2);
    QCOMPARE(c.seen.status, QByteArray("Error - 10038: WSAENOTSOCK"));
}

void TestSessionLogin::emptyMailboxEndsListing_data()
{
    QTest::addColumn<int>("earlier"); // 0: none, 1: an earlier connection, 2: this connection

    QTest::newRow("first-listing") << 0;
    QTest::newRow("messages-of-earlier-connection") << 1;
    QTest::newRow("messages-of-earlier-listing-on-this-connection") << 2;
}

void TestSessionLogin::emptyMailboxEndsListing()
{
    QFETCH(int, earlier);

    Conversation c;
    if (earlier == 0) {
        c.logIn();
    } else {
        c.list({"1 100", "2 200"});
        QCOMPARE(c.numbers(), (QByteArrayList{"1", "2"}));
        if (earlier == 1) {
            c.net.closeByServer();
            QCOMPARE(c.numbers(), (QByteArrayList{"1", "2"})); // the end of a connection keeps them
            c.logIn();
        } else {
            c.session.logIn(c.user, c.password);
            c.server("+OK");
            c.server("+OK");
            QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret", "stat"}));
        }
    }
    QSignalSpy resets(&c.session.messageList(), &MessageList::reset);
    const qsizetype mark = c.seen.log.size();

    c.server("+OK 0 0");
    QVERIFY(c.session.mailbox().isEmpty());
    QCOMPARE(resets.size(), 1); // a view of the list follows
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> +OK 0 0", "no messages"}));
    QCOMPARE(c.seen.status, QByteArray("no messages"));
    QVERIFY(!c.seen.progressVisible);
    QVERIFY(c.sent().isEmpty());
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());
    // Nothing is listed: Read and Delete have nothing to act on.
    QVERIFY(!c.session.canReadAndDelete());
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark).size(), 2);
}

// A user name or password with a line break would end its command early and let the rest
// go to the server as a command of its own: it is refused before anything is sent.
void TestSessionLogin::unsendableCredentials_data()
{
    QTest::addColumn<bool>("again"); // logging in again on the connection, not connecting
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<Field>("field");

    for (const bool again : {false, true}) {
        const char *how = again ? "again-" : "connect-";
        QTest::addRow("%suser-lf", how) << again << QByteArray("bob\ndele 1") << QByteArray("secret")
                                        << QByteArray("Error - Username contains a line break") << Field::UserName;
        QTest::addRow("%suser-cr", how) << again << QByteArray("bob\r") << QByteArray("secret")
                                        << QByteArray("Error - Username contains a line break") << Field::UserName;
        QTest::addRow("%spassword-cr-lf", how) << again << QByteArray("bob") << QByteArray("secret\r\nquit")
                                               << QByteArray("Error - Password contains a line break")
                                               << Field::Password;
        QTest::addRow("%spassword-zero", how) << again << QByteArray("bob") << QByteArray("sec\0ret", 7)
                                              << QByteArray("Error - Password contains a zero byte") << Field::Password;
    }
}

void TestSessionLogin::unsendableCredentials()
{
    QFETCH(bool, again);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, error);
    QFETCH(Field, field);

    Conversation c;
    if (again) {
        c.bringTo(Stage::UserRefused);
        c.session.logIn(user, password);
        QVERIFY(c.session.isConnected());
    } else {
        c.session.connectToServer(c.serverField, user, password);
        QVERIFY(c.net.connects.isEmpty());
        QVERIFY(c.net.lookups.isEmpty());
    }
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.status, error);
    QCOMPARE(c.seen.log.last(), error);
    QCOMPARE(c.seen.attention.last(), field);
    QVERIFY(!c.session.isBusy());
}

// After a refusal or a count that cannot be read, the session is ready on the same connection
// and a login runs on it again.
void TestSessionLogin::loginAgainAfterARefusal_data()
{
    QTest::addColumn<QByteArray>("stat"); ///< empty: the greeting is refused
    QTest::addColumn<QByteArray>("list"); ///< empty: no list is sent

    QTest::newRow("greeting-refused") << QByteArray() << QByteArray();
    QTest::newRow("stat-refused") << QByteArray("-ERR no way") << QByteArray();
    QTest::newRow("count-unreadable") << QByteArray("+OK x") << QByteArray();
    QTest::newRow("list-refused") << QByteArray("+OK 2 200") << QByteArray("-ERR no way");
}

void TestSessionLogin::loginAgainAfterARefusal()
{
    QFETCH(QByteArray, stat);
    QFETCH(QByteArray, list);

    Conversation c;
    StateMirror buttons(c.session);
    if (stat.isEmpty()) {
        c.connect();
        c.server("-ERR no way");
    } else {
        c.logIn();
        c.server(stat);
        if (!list.isEmpty()) {
            QCOMPARE(c.sent(), QByteArrayList{"list"});
            c.server(list);
        }
    }
    QVERIFY(c.seen.status.startsWith("Error - "));
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(buttons.shown, buttons.current());
    QVERIFY(c.sent().isEmpty());
    c.ticks(60);
    QVERIFY(!c.timedOut());

    c.session.logIn(c.user, c.password);
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    QCOMPARE(c.phase(), Phase::LoggingIn);
    QCOMPARE(c.net.connects.size(), 1);
    c.server("+OK");
    c.server("+OK");
    QCOMPARE(c.sent(), (QByteArrayList{"pass secret", "stat"}));
    QCOMPARE(c.phase(), Phase::Listing);
}

VELLMO_TEST_CLASS(TestSessionLogin);
#include "session_login.moc"
