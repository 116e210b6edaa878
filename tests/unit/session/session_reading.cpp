// What the session reads after the listing: the headers where "Get Headers" is ticked (at once
// or later, once per listing, in the list's order even once sorted, never while something is
// pending or for an empty mailbox), and messages into reader windows of their own.
#include "Conversation.h"
#include "SessionMirrors.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Logs in with "Get Headers" ticked and lists these "number size" lines. The list command is
// taken; after the list's "." the first top is the only command not yet taken.
void listWithHeaders(Conversation &c, const QByteArrayList &listLines)
{
    // Ticking before the login means the first top goes out with the list's "." and does not wait
    // for a later tick.
    c.session.setHeadersWanted(true);
    c.logIn();
    // The stat count matches the number of list lines: two lines give "+OK 2 1000". The total size
    // plays no part in these tests.
    c.server("+OK " + QByteArray::number(listLines.size()) + " 1000");
    c.server("+OK");
    // Drains the list command, so the caller's next sent() holds only what the list's end sends.
    c.sent();
    for (const QByteArray &line : listLines)
        c.server(line);
    c.server(".");
}

// One whole top reply: the status line, the header lines and the final ".", each line an
// arrival of its own or all of them in one.
void headerReply(Conversation &c, const QByteArrayList &lines, bool oneArrival = false)
{
    // Wraps the header lines in a whole reply: {"From: two"} becomes {"+OK", "From: two", "."}.
    QByteArrayList reply{"+OK"};
    reply += lines;
    reply += ".";
    // In one arrival, the session must split the lines itself, and the result must match the
    // line-by-line case.
    if (oneArrival) {
        c.serverLines(reply);
        return;
    }
    for (const QByteArray &line : reply)
        c.server(line);
}

} // namespace

// Checks when header fetches start and in what order, that they never start without a listing to
// serve, and that each retrieve opens its own reader.
class TestSessionReading : public QObject {
    Q_OBJECT

private slots:
    void fetchedInSortedOrder();
    void emptyMailboxFetchesNothing_data();
    void emptyMailboxFetchesNothing();
    void tickingLaterFetchesOnce();
    void tickingThatStartsNothing_data();
    void tickingThatStartsNothing();
    void untickingDoesNotStopFetch();
    void twoRetrievalsTwoReaders();
    void retrieveThatDoesNothing_data();
    void retrieveThatDoesNothing();
};

// Headers are ticked only after the list is sorted, so the tops must follow the rows as shown, not
// the server's numbering.
void TestSessionReading::fetchedInSortedOrder()
{
    Conversation c;
    // The mirror copies the list's rows as the model reports them. Comparing it with current() at
    // the end shows that every header update reached views.
    ListMirror view(c.session.messageList());
    c.list({"1 100", "2 300", "3 200"});
    // Sorting by size with true puts the largest first: sizes 100, 300 and 200 give rows 2 (300),
    // 3 (200), 1 (100).
    c.session.sortMessages(Mailbox::SortKey::Size, true);
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "3", "1"}));

    c.session.setHeadersWanted(true);
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    headerReply(c, {"From: two"});
    QCOMPARE(c.sent(), QByteArrayList{"top 3 0"});
    headerReply(c, {"From: three"});
    QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
    headerReply(c, {"From: one"});
    // After the last row's reply, no further top goes out.
    QCOMPARE(c.sent(), QByteArrayList{});

    // Each header went to its own message.
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "3", "1"}));
    QCOMPARE(c.from(0), QByteArray("two"));
    QCOMPARE(c.from(1), QByteArray("three"));
    QCOMPARE(c.from(2), QByteArray("one"));
    QCOMPARE(view.rows, view.current());
    // When the run ends, the status line goes back to the message count.
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
}

// Three ways to reach an empty mailbox: a zero count from stat, a list with no lines, or list
// lines that name no message.
void TestSessionReading::emptyMailboxFetchesNothing_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<QByteArrayList>("listLines");

    QTest::newRow("stat-counts-none") << QByteArray("+OK 0 0") << QByteArrayList{};
    QTest::newRow("list-gives-no-lines") << QByteArray("+OK 2 300") << QByteArrayList{};
    // "x 100" has no number and "0 200" has number zero; neither becomes a row, so the count stays
    // 0 although stat said 2.
    QTest::newRow("list-lines-name-no-message") << QByteArray("+OK 2 300") << QByteArrayList{"x 100", "0 200"};
}

void TestSessionReading::emptyMailboxFetchesNothing()
{
    QFETCH(QByteArray, stat);
    QFETCH(QByteArrayList, listLines);

    Conversation c;
    c.session.setHeadersWanted(true);
    c.logIn();
    c.server(stat);
    // With a zero stat count the session may never enter Listing, so list replies are fed only
    // when it did.
    if (c.phase() == Phase::Listing) {
        c.server("+OK");
        for (const QByteArray &line : listLines)
            c.server(line);
        c.server(".");
    }
    // Every command is checked; on failure the message names the command that started with "top".
    for (const QByteArray &command : c.sent())
        QVERIFY2(!command.startsWith("top"), command.constData());
    QCOMPARE(c.seen.status, QByteArray("no messages"));
    // No fetch ran, so the progress bar must not be left showing.
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(c.session.mailbox().count(), 0);
}

// Ticking after the listing starts the fetch at that moment, and only once per listing, however
// often the box is toggled.
void TestSessionReading::tickingLaterFetchesOnce()
{
    Conversation c;
    c.list({"1 100", "2 200"});
    QCOMPARE(c.seen.status, QByteArray("2 messages"));
    // "-" is what a row shows before its headers have arrived.
    QCOMPARE(c.from(0), QByteArray("-"));

    // Records the log's length so logSince() compares only the entries written from the tick
    // onward.
    const qsizetype mark = c.seen.log.size();
    c.session.setHeadersWanted(true);
    QCOMPARE(c.seen.status, QByteArray("Retrieving headers..."));
    QCOMPARE(c.phase(), Phase::FetchingHeaders);
    QVERIFY(c.seen.progressVisible);
    // The progress maximum is the number of rows to fetch, here 2.
    QCOMPARE(c.seen.progressMaximum, 2);
    QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
    headerReply(c, {"From: Ann"});
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    headerReply(c, {"From: Ben"});
    QCOMPARE(c.seen.status, QByteArray("2 messages"));
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(c.from(0), QByteArray("Ann"));
    QCOMPARE(c.from(1), QByteArray("Ben"));
    // Exactly two status lines are logged: the start of the run and the count when it ends.
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Retrieving headers...", "2 messages"}));

    // Unticking and ticking again fetches nothing a second time.
    const QByteArrayList log = c.seen.log;
    // Unticking and then ticking again must not repeat a fetch this listing has already had; the
    // log and the phase stay as they were.
    c.session.setHeadersWanted(false);
    c.session.setHeadersWanted(true);
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), Phase::Ready);
}

// Each row sets up a state where ticking "Get Headers" must send nothing, log nothing and leave
// the phase as it is.
void TestSessionReading::tickingThatStartsNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("server-closed") << QByteArray("closed");
    QTest::newRow("user-disconnected") << QByteArray("disconnected");
    QTest::newRow("busy-reading") << QByteArray("busy");
    QTest::newRow("mailbox-empty") << QByteArray("empty");
    QTest::newRow("fetched-with-the-list") << QByteArray("fetched");
    QTest::newRow("new-connection-not-logged-in") << QByteArray("relogin-refused");
    QTest::newRow("new-connection-count-unreadable") << QByteArray("restat-unreadable");
}

void TestSessionReading::tickingThatStartsNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    if (situation == "empty") {
        c.logIn();
        c.server("+OK 0 0");
    } else if (situation == "fetched") {
        // The headers were fetched with the list; unticking afterwards sets up a re-tick with
        // nothing left to fetch.
        listWithHeaders(c, {"1 100"});
        headerReply(c, {"From: Ann"});
        c.session.setHeadersWanted(false);
    } else {
        c.list({"1 100", "2 200"});
    }
    if (situation == "relogin-refused" || situation == "restat-unreadable") {
        // The list of an earlier connection stays shown, but its headers are no business of
        // this one.
        c.net.closeByServer();
        // A new connection, while the earlier list stays shown.
        c.connect();
        c.server("+OK POP3 ready");
        if (situation == "relogin-refused") {
            // The user command is refused, so this connection never lists.
            c.server("-ERR no such user");
            QCOMPARE(c.seen.status, QByteArray("Error - Invalid username"));
        } else {
            c.server("+OK");
            c.server("+OK");
            // Login succeeds, but the stat count "x" cannot be read, so again no listing belongs
            // to this connection.
            c.server("+OK x");
            QCOMPARE(c.seen.status, QByteArray("Error - 'x' is not a valid integer value"));
        }
        // The session is back in Ready even though it has no listing of its own, which is why the
        // tick below is a real test.
        QCOMPARE(c.phase(), Phase::Ready);
    }
    if (situation == "closed")
        c.net.closeByServer();
    else if (situation == "disconnected")
        c.session.disconnectFromServer();
    else if (situation == "busy")
        c.session.retrieve(1);
    // Drains the commands sent during setup, so the check below sees only what the tick sends.
    c.sent();
    const QByteArrayList log = c.seen.log;
    const Phase phase = c.phase();

    c.session.setHeadersWanted(true);
    // Joining the commands into one string makes a failure show them all.
    QCOMPARE(c.sent().join(" | "), QByteArray());
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
}

// Unticking during a run lets it finish every row, instead of cutting it short after the current
// top.
void TestSessionReading::untickingDoesNotStopFetch()
{
    Conversation c;
    listWithHeaders(c, {"1 100", "2 200", "3 300"});
    QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
    // Unticked while the first top is still waiting for its reply.
    c.session.setHeadersWanted(false);
    headerReply(c, {"Subject: one"});
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    headerReply(c, {"Subject: two"});
    QCOMPARE(c.sent(), QByteArrayList{"top 3 0"});
    headerReply(c, {"Subject: three"});
    QCOMPARE(c.sent(), QByteArrayList{});
    // Row 2 is the third message, whose header came last.
    QCOMPARE(c.subject(2), QByteArray("three"));
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QCOMPARE(c.phase(), Phase::Ready);
}

// Each retrieve opens its own reader window. The second retrieve, made once the first finished, is
// not merged into the first reader.
void TestSessionReading::twoRetrievalsTwoReaders()
{
    Conversation c;
    c.list({"1 100", "2 200"});
    // retrieve takes the message number, and the session enters Retrieving at once.
    c.session.retrieve(1);
    QCOMPARE(c.phase(), Phase::Retrieving);
    c.server("+OK");
    c.server("one");
    c.server(".");
    QCOMPARE(c.phase(), Phase::Ready);
    c.session.retrieve(2);
    // No sent() was called between the two retrieves, so both commands appear here in order.
    QCOMPARE(c.sent(), (QByteArrayList{"retr 1", "retr 2"}));
    // The progress maximum is the size that message 2 had in the list: 200.
    QCOMPARE(c.seen.progressMaximum, 200);
    c.server("+OK");
    c.server("two");
    c.server(".");

    // One reader per retrieve, each with its own number, its own body lines, shown and complete.
    QCOMPARE(c.seen.readers.size(), 2);
    QCOMPARE(c.seen.readers[0].number, 1u);
    QCOMPARE(c.seen.readers[0].lines, QByteArrayList{"one"});
    QVERIFY(c.seen.readers[0].shown);
    QVERIFY(c.seen.readers[0].complete);
    QCOMPARE(c.seen.readers[1].number, 2u);
    QCOMPARE(c.seen.readers[1].lines, QByteArrayList{"two"});
    QVERIFY(c.seen.readers[1].shown);
    QVERIFY(c.seen.readers[1].complete);
    // A finished retrieve leaves "Done" in the status line instead of the count.
    QCOMPARE(c.seen.status, QByteArray("Done"));
    QCOMPARE(c.phase(), Phase::Ready);
}

// Each row leaves the session unable to retrieve: it was never connected, the connection has
// ended, or another step is still pending.
void TestSessionReading::retrieveThatDoesNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("never-connected") << QByteArray("never");
    QTest::newRow("server-closed") << QByteArray("closed");
    QTest::newRow("user-disconnected") << QByteArray("disconnected");
    QTest::newRow("busy-reading") << QByteArray("reading");
    QTest::newRow("busy-deleting") << QByteArray("deleting");
    QTest::newRow("busy-listing") << QByteArray("listing");
    QTest::newRow("busy-connecting") << QByteArray("connecting");
}

void TestSessionReading::retrieveThatDoesNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    if (situation == "listing") {
        // Logged in, with the stat and list replies not yet given, so the session is still busy
        // listing.
        c.logIn();
    } else if (situation == "connecting") {
        // The connect is never completed, so the session stays busy connecting.
        c.session.connectToServer(c.serverField, c.user, c.password);
    } else if (situation != "never") {
        c.list({"1 100", "2 200"});
    }
    if (situation == "closed")
        c.net.closeByServer();
    else if (situation == "disconnected")
        c.session.disconnectFromServer();
    else if (situation == "reading")
        c.session.retrieve(1);
    else if (situation == "deleting")
        c.session.deleteMessages({1});
    c.sent();
    const QByteArrayList log = c.seen.log;
    const Phase phase = c.phase();
    // The reader count is recorded, so a reader opened by the refused retrieve would show.
    const qsizetype readers = c.seen.readers.size();

    c.session.retrieve(2);
    QCOMPARE(c.sent(), QByteArrayList{});
    // Delivers anything queued, so a deferred effect of retrieve(2) would show up in the checks
    // below.
    c.net.deliverQueued();
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
    QCOMPARE(c.seen.readers.size(), readers);
}

VELLMO_TEST_CLASS(TestSessionReading);
#include "session_reading.moc"
