// Greeting, login, stat and list, played as conversations with a fake server: what the client
// sends, what it logs and shows, and what the mailbox holds afterwards.
#include "Conversation.h"
#include "SessionMirrors.h"

#include <QTest>
#include <QSignalSpy>

#include <algorithm>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The log from the line "Connected" on.
QByteArrayList logFromConnected(const SessionRecorder &seen)
{
    // Cuts off whatever was logged before "Connected", such as the connecting line, so an expected
    // log can start at the first line of the live connection.
    return seen.log.mid(seen.log.indexOf("Connected"));
}

// True when any line contains the text anywhere, not only as a whole line; an empty list gives
// false. Used to prove that sent credentials never reach the log.
bool mentions(const QByteArrayList &lines, const QByteArray &text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QByteArray &line) { return line.contains(text); });
}

// The listed messages as "number/size".
QByteArrayList listed(const Conversation &c)
{
    // Gives one "number/size" entry per mailbox message, in mailbox order: number 2 with size 300
    // gives "2/300", and a size the list line did not give shows as "7/-1".
    QByteArrayList shown;
    const Mailbox &mailbox = c.session.mailbox();
    for (int i = 0; i < mailbox.count(); ++i)
        shown.append(QByteArray::number(mailbox.at(i).number) + '/' + QByteArray::number(mailbox.at(i).size));
    return shown;
}

// Where a refusal arrives.
enum class Refused { Greeting, Stat, List };

} // namespace

// Registers the enum with Qt's meta-type system, so addColumn<Refused> and QFETCH can carry it as
// a data column.
Q_DECLARE_METATYPE(Refused)

class TestSessionLogin : public QObject {
    Q_OBJECT

private slots:
    // Each test with a _data twin runs once per row the twin adds, and QFETCH reads that row's
    // columns by name.
    void normalStartIsLoggedInOrder_data();
    void normalStartIsLoggedInOrder();
    void progressCountsLoginThenListLines();
    void refusedLoginIsRetriedOnTheSameConnection_data();
    void refusedLoginIsRetriedOnTheSameConnection();
    void logInOnlyWhenIdle_data();
    void logInOnlyWhenIdle();
    void logInWithoutConnectionReportsFailedSend();
    void statusWordIsExactAndCaseSensitive_data();
    void statusWordIsExactAndCaseSensitive();
    void emptyMailboxEndsListing_data();
    void emptyMailboxEndsListing();
    void unreadableStatCountIsReported_data();
    void unreadableStatCountIsReported();
    void statCountStartsListing();
    void listLineAddsMessage_data();
    void listLineAddsMessage();
    void otherLinesWhileIdleAreIgnored();
    void replyWhileIdleEndsTheConnection_data();
    void replyWhileIdleEndsTheConnection();
    void refusalEndsAtOnceWithServerWords_data();
    void refusalEndsAtOnceWithServerWords();
};

// The two rows differ only after the final "." of the listing. Without headers the run ends Ready
// with the count phrase. With headers, "top 1 0" goes out and the phase moves on to fetching
// headers.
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
    // The fake network holds the connect open until completeConnect, so the session waits in
    // Connecting with the dialling status.
    QCOMPARE(c.seen.status, QByteArray("Connecting... (127.0.0.1)"));
    QCOMPARE(c.phase(), Phase::Connecting);
    c.net.completeConnect();
    QCOMPARE(c.seen.status, QByteArray("Connected"));
    QCOMPARE(c.phase(), Phase::LoggingIn);
    QVERIFY(c.session.isConnected());
    QVERIFY(c.sent().isEmpty()); // the server speaks first

    // Each server reply drives exactly one next command: greeting to user, its +OK to pass, that
    // +OK to stat, stat's count to list. sent() returns only what was written since its last call.
    c.server("+OK POP3 ready");
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"pass s3cr3t-pw"});
    c.server("+OK logged in");
    QCOMPARE(c.sent(), QByteArrayList{"stat"});
    QCOMPARE(c.phase(), Phase::Listing);
    // The count 3 in the stat reply is what makes list go out; a count of 0 would end the listing
    // instead (see emptyMailboxEndsListing).
    c.server("+OK 3 900");
    QCOMPARE(c.sent(), QByteArrayList{"list"});
    // The list's own status line, its three data lines and the "." are not logged; only the
    // closing phrase is, as the expected log shows.
    c.server("+OK 3 messages");
    c.server("1 100");
    c.server("2 300");
    c.server("3 500");
    c.server(".");

    // Only server status lines, prefixed "<Server>", and the session's own phrases appear here;
    // list data and every command are absent.
    const QByteArrayList expected{"Connected",        "<Server> +OK POP3 ready", "Logging in...",
                                  "<Server> +OK",     "<Server> +OK logged in",  "Checking messages...",
                                  "<Server> +OK 3 900", lastLine};
    QCOMPARE(logFromConnected(c.seen), expected);
    QCOMPARE(c.seen.status, lastLine);
    QCOMPARE(c.sent(), sentAtEnd);
    QCOMPARE(c.phase(), phaseAtEnd);
    // Both rows list the same three messages, so wanting headers does not change the listing
    // itself.
    QCOMPARE(listed(c), (QByteArrayList{"1/100", "2/300", "3/500"}));
    QVERIFY(c.session.canReadAndDelete());
    // Commands are never logged: the password shows nowhere.
    QVERIFY(!mentions(c.seen.log, "s3cr3t-pw"));
    // The user command is not logged either, although it holds no password; the status is a
    // separate output from the log and is checked on its own.
    QVERIFY(!mentions(c.seen.log, "user bob"));
    QVERIFY(!c.seen.status.contains("s3cr3t-pw"));
}

void TestSessionLogin::progressCountsLoginThenListLines()
{
    Conversation c;
    c.connect();
    // Before the greeting the bar is hidden: connecting has no progress of its own.
    QVERIFY(!c.seen.progressVisible);

    c.server("+OK ready");
    QVERIFY(c.seen.progressVisible);
    // Login counts two steps. The answered greeting (user sent) gives 1 of 2, and the user's +OK
    // (pass sent) gives 2 of 2.
    QCOMPARE(c.seen.progressMaximum, 2);
    QCOMPARE(c.seen.progressValue, 1);
    c.server("+OK");
    QCOMPARE(c.seen.progressMaximum, 2);
    QCOMPARE(c.seen.progressValue, 2);
    c.server("+OK");
    // The third +OK answers pass and sends stat; bob and secret are Conversation's default
    // credentials.
    QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret", "stat"}));

    // The stat count is the bar's maximum; every list line moves it on.
    c.server("+OK 3 900");
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 3);
    // When stat answers, the bar restarts at 0 of 3. The list's "+OK" leaves it there; only
    // numbered lines move it.
    QCOMPARE(c.seen.progressValue, 0);
    c.server("+OK");
    c.server("1 100");
    QCOMPARE(c.seen.progressValue, 1);
    c.server("2 200");
    QCOMPARE(c.seen.progressValue, 2);
    c.server("3 300");
    QCOMPARE(c.seen.progressValue, 3);
    // After the third line the bar is full yet still shown; only the "." hides it and shows the
    // count phrase.
    QVERIFY(c.seen.progressVisible);
    c.server(".");
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
}

void TestSessionLogin::refusedLoginIsRetriedOnTheSameConnection_data()
{
    QTest::addColumn<bool>("atPass");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("barValue");

    // barValue is where the login left the bar: 1 when user is refused (greeting answered), 2 when
    // pass is refused. field is the input the session asks attention for.
    QTest::newRow("user-refused") << false << QByteArray("Error - Invalid username") << Field::UserName << 1;
    // Enter in the password field logs in again from the user name.
    QTest::newRow("pass-refused") << true << QByteArray("Error - Invalid password") << Field::Password << 2;
}

void TestSessionLogin::refusedLoginIsRetriedOnTheSameConnection()
{
    QFETCH(bool, atPass);
    QFETCH(QByteArray, error);
    QFETCH(Field, field);
    QFETCH(int, barValue);

    Conversation c;
    c.password = "wrong";
    c.connect();
    c.server("+OK ready");
    if (atPass)
        c.server("+OK");
    // Discards the commands written so far, so later sent() checks see only what the refusal or
    // the retry causes.
    c.sent();
    // logSince(mark) returns just the lines appended after this size, isolating the refusal's
    // entries.
    const qsizetype mark = c.seen.log.size();

    // The same -ERR gives a different error depending on which login step is awaited. The server's
    // raw line is logged before the session's error.
    c.server("-ERR no such thing");
    QCOMPARE(c.seen.status, error);
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> -ERR no such thing", error}));
    QCOMPARE(c.seen.attention, QList<Field>{field});
    // A refused login leaves the session Ready on the open connection rather than closing it.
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
    // Still only the two refusal lines: no time-out line was added by the ticks.
    QCOMPARE(c.seen.logSince(mark).size(), 2);

    // Enter in the corrected field: the same connection is used again.
    c.session.logIn("alice", "better");
    QCOMPARE(c.seen.status, QByteArray("Logging in..."));
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 2);
    // The retry restarts the bar at 1 of 2, as a fresh greeting would.
    QCOMPARE(c.seen.progressValue, 1);
    QCOMPARE(c.sent(), QByteArrayList{"user alice"});
    QCOMPARE(c.phase(), Phase::LoggingIn);
    // One connect and zero closes prove that the retry reuses the first socket.
    QCOMPARE(c.net.connects.size(), 1);
    QCOMPARE(c.net.closes, 0);

    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"pass better"});
    c.server("+OK welcome");
    QCOMPARE(c.sent(), QByteArrayList{"stat"});
    QCOMPARE(c.phase(), Phase::Listing);
    QCOMPARE(c.seen.status, QByteArray("Checking messages..."));
}

void TestSessionLogin::logInOnlyWhenIdle_data()
{
    QTest::addColumn<int>("okLines"); // "+OK" lines after the connect
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArrayList>("sentAfterReply");

    // logIn with other credentials while a reply is awaited: the reply still goes on with
    // the credentials of the running login.
    QTest::newRow("awaiting-greeting") << 0 << QByteArray("+OK ready") << QByteArrayList{"user bob"};
    // Rows stop at different awaited replies: 0 +OK lines waits for the greeting, 1 for user's
    // reply, 2 for pass's, 3 for stat's. sentAfterReply is the running login's next step, still
    // with bob and secret.
    QTest::newRow("awaiting-user-reply") << 1 << QByteArray("+OK") << QByteArrayList{"pass secret"};
    QTest::newRow("awaiting-pass-reply") << 2 << QByteArray("+OK") << QByteArrayList{"stat"};
    QTest::newRow("awaiting-stat-reply") << 3 << QByteArray("+OK 1 100") << QByteArrayList{"list"};
}

void TestSessionLogin::logInOnlyWhenIdle()
{
    QFETCH(int, okLines);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArrayList, sentAfterReply);

    Conversation c;
    c.connect();
    for (int i = 0; i < okLines; ++i)
        c.server("+OK");
    // Drops what was already written, so an empty sent() after logIn proves logIn wrote nothing.
    c.sent();
    const Phase before = c.phase();
    // Snapshots of log, phase and bar value let the test prove that logIn, called while busy, left
    // all three untouched.
    const QByteArrayList log = c.seen.log;
    const qint64 barValue = c.seen.progressValue;

    c.session.logIn("mallory", "other");
    QVERIFY(c.sent().isEmpty());
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), before);
    QCOMPARE(c.seen.progressValue, barValue);

    // The awaited reply still drives the running login, so its next command goes out as if logIn
    // had never been called.
    c.server(reply);
    QCOMPARE(c.sent(), sentAfterReply);
}

void TestSessionLogin::logInWithoutConnectionReportsFailedSend()
{
    Conversation c;
    // logIn on a session that never connected logs its phrase at once; the failure is only
    // reported once deliverQueued hands over the fake network's pending events.
    c.session.logIn("bob", "secret");
    QCOMPARE(c.seen.log, QByteArrayList{"Logging in..."});
    c.net.deliverQueued();

    QCOMPARE(c.seen.log, (QByteArrayList{"Logging in...", "Error - 10038: WSAENOTSOCK"}));
    QCOMPARE(c.seen.status, QByteArray("Error - 10038: WSAENOTSOCK"));
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.seen.progressVisible);
    // Nothing was written and no connect was tried: logIn does not dial on its own.
    QVERIFY(c.net.written.isEmpty());
    QVERIFY(c.net.connects.isEmpty());
    // The error stays: no time-out replaces it.
    c.ticks(60);
    QCOMPARE(c.seen.log.size(), 2);
    QCOMPARE(c.seen.status, QByteArray("Error - 10038: WSAENOTSOCK"));
}

void TestSessionLogin::statusWordIsExactAndCaseSensitive_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("plus-ok") << QByteArray("+OK") << QByteArrayList{"user bob"} << QByteArray("Logging in...");
    QTest::newRow("plus-ok-with-text") << QByteArray("+OK hello there") << QByteArrayList{"user bob"}
                                       << QByteArray("Logging in...");
    // Only an exact, upper-case "+OK" followed by a space or the end of the line counts as
    // success. Lower case, punctuation, glued text or a missing plus make the line no status line,
    // so the status stays "Connected".
    QTest::newRow("lower-case-ok") << QByteArray("+ok hello") << QByteArrayList{} << QByteArray("Connected");
    QTest::newRow("comma-after-ok") << QByteArray("+OK, hello") << QByteArrayList{} << QByteArray("Connected");
    QTest::newRow("text-glued-to-ok") << QByteArray("+OKhello") << QByteArrayList{} << QByteArray("Connected");
    QTest::newRow("ok-without-plus") << QByteArray("OK hello") << QByteArrayList{} << QByteArray("Connected");
    // An exact "-ERR" refuses the greeting and is shown with the server's words; "-err" or "-ERR:"
    // is ignored like any other non-status line.
    QTest::newRow("refusal") << QByteArray("-ERR busy") << QByteArrayList{}
                             << QByteArray("Error - <Server> -ERR busy");
    QTest::newRow("lower-case-refusal") << QByteArray("-err busy") << QByteArrayList{} << QByteArray("Connected");
    QTest::newRow("colon-after-refusal") << QByteArray("-ERR: busy") << QByteArrayList{} << QByteArray("Connected");
}

void TestSessionLogin::statusWordIsExactAndCaseSensitive()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArrayList, sent);
    QFETCH(QByteArray, status);

    Conversation c;
    c.connect();
    const qsizetype mark = c.seen.log.size();
    c.server(greeting);
    // The greeting's lines are logged, also those that are no status line.
    QCOMPARE(c.seen.logSince(mark).value(0), "<Server> " + greeting);
    QCOMPARE(c.sent(), sent);
    QCOMPARE(c.seen.status, status);
    // Success and refusal rows end here; the rest go on to show that the ignored line changed
    // nothing.
    if (status != "Connected")
        return;

    // An ignored line leaves the greeting awaited.
    QCOMPARE(c.seen.logSince(mark).size(), 1);
    QCOMPARE(c.phase(), Phase::LoggingIn);
    c.server("+OK ready");
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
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
        // c.list logs in and lists two messages, so the empty stat below has earlier rows to
        // clear.
        c.list({"1 100", "2 200"});
        QCOMPARE(c.numbers(), (QByteArrayList{"1", "2"}));
        if (earlier == 1) {
            // The server closes the socket; the listed messages survive, and c.logIn then connects
            // and logs in anew.
            c.net.closeByServer();
            QCOMPARE(c.numbers(), (QByteArrayList{"1", "2"})); // the end of a connection keeps them
            c.logIn();
        } else {
            // A second login on the still open connection: user and pass are sent, then stat after
            // the second +OK.
            c.session.logIn(c.user, c.password);
            c.server("+OK");
            c.server("+OK");
            QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret", "stat"}));
        }
    }
    // The spy is attached after any earlier listing, so only the reset caused by the empty stat is
    // counted.
    QSignalSpy resets(&c.session.messageList(), &MessageList::reset);
    const qsizetype mark = c.seen.log.size();

    // A count of 0 ends the listing at once: no list command follows, whatever the mailbox held
    // before.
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

void TestSessionLogin::unreadableStatCountIsReported_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("word-not-a-number") << QByteArray("+OK x") << QByteArray("Error - 'x' is not a valid integer value");
    QTest::newRow("word-and-size") << QByteArray("+OK x 0") << QByteArray("Error - 'x' is not a valid integer value");
    QTest::newRow("no-count") << QByteArray("+OK") << QByteArray("Error - '' is not a valid integer value");
    // The count is the first word after "+OK", taken up to the next space: "+OK 3, 900" gives
    // "3,", and a bare "+OK" gives the empty word, quoted as ''.
    QTest::newRow("count-with-comma") << QByteArray("+OK 3, 900")
                                      << QByteArray("Error - '3,' is not a valid integer value");
}

void TestSessionLogin::unreadableStatCountIsReported()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, error);

    Conversation c;
    // c.logIn leaves stat sent with its reply awaited, so the next server line is read as the stat
    // reply.
    c.logIn();
    const qsizetype mark = c.seen.log.size();
    c.server(reply);
    QCOMPARE(c.seen.status, error);
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> " + reply, error}));
    QVERIFY(!c.seen.progressVisible);
    // An unreadable count ends the listing but not the connection: the phase is Ready, and no list
    // is sent.
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.sent().isEmpty());
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark).size(), 2);

    // The connection stays usable: a new login runs on it.
    QVERIFY(c.session.isConnected());
    c.session.logIn(c.user, c.password);
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    c.server("+OK");
    c.server("+OK");
    QCOMPARE(c.sent(), (QByteArrayList{"pass secret", "stat"}));
    c.server("+OK 1 10");
    QCOMPARE(c.sent(), QByteArrayList{"list"});
}

void TestSessionLogin::statCountStartsListing()
{
    Conversation c;
    c.list({"8 800", "9 900"});
    // A new login on the same connection lists afresh.
    c.session.logIn(c.user, c.password);
    c.server("+OK");
    c.server("+OK");
    QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret", "stat"}));

    c.server("+OK 3 900");
    QCOMPARE(c.sent(), QByteArrayList{"list"});
    QCOMPARE(c.phase(), Phase::Listing);
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 3);
    QCOMPARE(c.seen.progressValue, 0);
    // The earlier 8 and 9 are gone once stat answers, although no list line has arrived yet; Read
    // and Delete stay enabled during the listing.
    QVERIFY(c.session.mailbox().isEmpty());
    QVERIFY(c.session.canReadAndDelete());

    const qsizetype mark = c.seen.log.size();
    c.server("+OK 3 messages");
    c.server("1 100");
    c.server("2 200");
    c.server("3 300");
    // Still Listing after the third of 3 promised lines: only "." ends a listing, not reaching the
    // stat count.
    QCOMPARE(c.phase(), Phase::Listing);
    // List lines are data, not status lines: none is logged.
    QVERIFY(c.seen.logSince(mark).isEmpty());
    c.server(".");
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"3 messages"});
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(listed(c), (QByteArrayList{"1/100", "2/200", "3/300"}));
    QVERIFY(c.sent().isEmpty());
}

void TestSessionLogin::listLineAddsMessage_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("messages"); // number/size; -1 for a size not given
    QTest::addColumn<QByteArray>("phrase");

    QTest::newRow("number-and-size") << QByteArray("7 1200") << QByteArrayList{"7/1200"} << QByteArray("1 message");
    QTest::newRow("number-only-size-unknown") << QByteArray("7") << QByteArrayList{"7/-1"} << QByteArray("1 message");
    QTest::newRow("more-words") << QByteArray("7 1200 extra") << QByteArrayList{"7/1200"} << QByteArray("1 message");
    // A line splits at spaces, and a run of spaces counts as one. The first word must be a
    // positive number, or the line adds nothing. The second word is the size, beyond 32 bits too,
    // or -1 where it does not parse.
    QTest::newRow("double-space") << QByteArray("7  1200") << QByteArrayList{"7/1200"} << QByteArray("1 message");
    QTest::newRow("size-beyond-32-bits") << QByteArray("7 5000000000") << QByteArrayList{"7/5000000000"}
                                         << QByteArray("1 message");
    QTest::newRow("size-not-a-number") << QByteArray("7 big") << QByteArrayList{"7/-1"} << QByteArray("1 message");
    QTest::newRow("word-not-a-number") << QByteArray("x 100") << QByteArrayList{} << QByteArray("no messages");
    // Zero and negative numbers are refused just like words, so such lines add no message.
    QTest::newRow("number-zero") << QByteArray("0 100") << QByteArrayList{} << QByteArray("no messages");
    QTest::newRow("negative-number") << QByteArray("-3 100") << QByteArrayList{} << QByteArray("no messages");
    QTest::newRow("empty-line") << QByteArray("") << QByteArrayList{} << QByteArray("no messages");
    // Inside the listing, status words are data too: they neither end nor refuse it.
    QTest::newRow("plus-ok-is-data") << QByteArray("+OK 5") << QByteArrayList{} << QByteArray("no messages");
    QTest::newRow("minus-err-is-data") << QByteArray("-ERR 9") << QByteArrayList{} << QByteArray("no messages");
}

void TestSessionLogin::listLineAddsMessage()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, messages);
    QFETCH(QByteArray, phrase);

    Conversation c;
    c.logIn();
    // A stat count of 1 sends list. The "+OK" after it is the list's status line, so the tested
    // line is the first data line.
    c.server("+OK 1 1200");
    c.server("+OK");
    const qsizetype mark = c.seen.log.size();
    c.server(line);
    QCOMPARE(listed(c), messages);
    // No data line is logged, including those that add nothing.
    QVERIFY(c.seen.logSince(mark).isEmpty());
    QCOMPARE(c.phase(), Phase::Listing);
    if (!messages.isEmpty()) {
        const Message &message = c.session.mailbox().at(0);
        QVERIFY(!message.headers); // the header is not known yet
        QVERIFY(!message.deletionSent);
    }

    // The "." ends the listing, and the phrase counts only the messages actually added: "no
    // messages" for every row that added none.
    c.server(".");
    QCOMPARE(c.seen.status, phrase);
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(listed(c), messages);
}

void TestSessionLogin::otherLinesWhileIdleAreIgnored()
{
    Conversation c;
    c.list({"1 100"});
    QCOMPARE(c.phase(), Phase::Ready);
    // Snapshots taken once the listing is over and the session is Ready, so any later change could
    // only come from the idle lines.
    const QByteArrayList log = c.seen.log;
    const QByteArray status = c.seen.status;

    // Lines that answer nothing: neither logged nor taken for anything.
    for (const QByteArray &line : QByteArrayList{"3 300", "4 400", ".", "", "+ok lower case", "OK"})
        c.server(line);
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.seen.status, status);
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());
    QVERIFY(c.sent().isEmpty());
    // The "3 300" and "4 400" lines added no message; the mailbox still holds only what the
    // listing gave.
    QCOMPARE(listed(c), QByteArrayList{"1/100"});
    QVERIFY(!c.seen.progressVisible);
    // Nothing started the watchdog either.
    c.ticks(60);
    QCOMPARE(c.seen.log, log);
}

void TestSessionLogin::replyWhileIdleEndsTheConnection_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArrayList>("logged");

    const QByteArray noCommand = "Error - Server sent a reply to no command";
    // Success- or data-like lines while nothing is awaited log only this error, and the first of
    // them ends the connection. A refusal instead logs the server's line, then an error quoting
    // it.
    QTest::newRow("ok-and-dot") << QByteArrayList{"+OK", "."} << QByteArrayList{noCommand};
    QTest::newRow("list-like-lines") << QByteArrayList{"3 300", "+OK 4 400", "4 400", "."}
                                     << QByteArrayList{noCommand};
    QTest::newRow("greeting-like") << QByteArrayList{"+OK POP3 ready"} << QByteArrayList{noCommand};
    // A refusal may be one answered twice, or the server's words before it closes: shown as such.
    QTest::newRow("late-refusal") << QByteArrayList{"-ERR late"}
                                  << QByteArrayList{"<Server> -ERR late", "Error - <Server> -ERR late"};
    // Leading and trailing blanks, tabs included, are trimmed before the refusal is logged and
    // quoted.
    QTest::newRow("indented-refusal") << QByteArrayList{"  -ERR [SYS/TEMP] shutting down \t"}
                                      << QByteArrayList{"<Server> -ERR [SYS/TEMP] shutting down",
                                                        "Error - <Server> -ERR [SYS/TEMP] shutting down"};
}

void TestSessionLogin::replyWhileIdleEndsTheConnection()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArrayList, logged);

    Conversation c;
    // Created before the listing; its rows are compared with current() at the end, so the doubtful
    // marks must have reached a view of the list, not only the mailbox.
    ListMirror view(c.session.messageList());
    c.list({"1 100", "2 200"});
    const qsizetype mark = c.seen.log.size();

    // A reply when no command waits: the server answered something twice, so what came before
    // may belong to other commands. The connection ends at once, without quit, and the rows
    // are marked as not to be trusted.
    for (const QByteArray &line : lines)
        c.server(line);
    // The status shows the last error line; the hint about the list that follows it is logged but
    // does not become the status.
    QCOMPARE(c.seen.status, logged.last());
    QCOMPARE(c.seen.logSince(mark),
             logged + QByteArrayList{"The list may not match the mailbox: connect again to list it anew"});
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.net.isOpen());
    QVERIFY(c.sent().isEmpty());
    // The messages stay listed and each is marked doubtful rather than removed.
    QCOMPARE(listed(c), (QByteArrayList{"1/100", "2/200"}));
    QVERIFY(c.session.mailbox().at(0).doubtful);
    QVERIFY(c.session.mailbox().at(1).doubtful);
    QCOMPARE(view.rows, view.current());
    QVERIFY(!c.seen.progressVisible);
}

void TestSessionLogin::refusalEndsAtOnceWithServerWords_data()
{
    QTest::addColumn<Refused>("at");
    QTest::addColumn<QByteArrayList>("logged");

    QTest::newRow("greeting-refused")
        << Refused::Greeting
        << QByteArrayList{"<Server> -ERR no way", "Error - <Server> -ERR no way"};
    // Refusals of stat and of the greeting both log the raw server line and then the error quoting
    // it.
    QTest::newRow("stat-refused") << Refused::Stat
                                  << QByteArrayList{"<Server> -ERR no way", "Error - <Server> -ERR no way"};
    // The status line of the list reply is not logged; the refusal shows it.
    QTest::newRow("list-refused") << Refused::List << QByteArrayList{"Error - <Server> -ERR no way"};
}

void TestSessionLogin::refusalEndsAtOnceWithServerWords()
{
    QFETCH(Refused, at);
    QFETCH(QByteArrayList, logged);

    Conversation c;
    // A greeting refusal needs only the connect. Stat and list refusals log in first, and the list
    // case also answers stat so that list's reply is awaited.
    if (at == Refused::Greeting) {
        c.connect();
    } else {
        c.logIn();
        if (at == Refused::List) {
            c.server("+OK 2 200");
            QCOMPARE(c.sent(), QByteArrayList{"list"});
        }
    }
    const qsizetype mark = c.seen.log.size();

    c.server("-ERR no way");
    QCOMPARE(c.seen.status, QByteArray("Error - <Server> -ERR no way"));
    QCOMPARE(c.seen.logSince(mark), logged);
    // Every refusal point, the greeting included, leaves the session Ready on an open connection.
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());
    QVERIFY(!c.seen.progressVisible);
    QVERIFY(c.sent().isEmpty());
    // No 30-second wait follows.
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark), logged);
    QCOMPARE(c.seen.status, QByteArray("Error - <Server> -ERR no way"));

    // The connection stays usable.
    c.session.logIn(c.user, c.password);
    // Even after a refused greeting, logIn starts directly with user, without waiting for another
    // greeting.
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    QCOMPARE(c.phase(), Phase::LoggingIn);
}

// QTEST_GUILESS_MAIN builds a main that runs every private slot without a GUI application; the
// .moc include supplies the meta-object code for this file's Q_OBJECT class.
QTEST_GUILESS_MAIN(TestSessionLogin)
#include "tst_session_login.moc"
