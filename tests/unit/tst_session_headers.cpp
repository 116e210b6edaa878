// Fetching the headers of the listed messages: one "top N 0" after another, From, Subject and
// Date taken from each header, refusals of single messages, and the "Get Headers" box.
#include "Conversation.h"
#include "SessionMirrors.h"
#include "decode/HeaderDate.h"

#include <QTest>

#include <optional>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Logs in with "Get Headers" ticked and lists these "number size" lines. The list command is
// taken; after the list's "." the first top is the only command not yet taken.
void listWithHeaders(Conversation &c, const QByteArrayList &listLines)
{
    // Set before logging in, so the top run starts as soon as the list ends rather than on a later
    // tick.
    c.session.setHeadersWanted(true);
    c.logIn();
    // The STAT reply counts the list lines with a total of 1000; three lines give "+OK 3 1000", as
    // the log shows.
    c.server("+OK " + QByteArray::number(listLines.size()) + " 1000");
    c.server("+OK");
    c.sent();
    for (const QByteArray &line : listLines)
        c.server(line);
    // The list's "." ends it, and with headers wanted this sends "top" for the first listed
    // number.
    c.server(".");
}

// One whole top reply: the status line, the header lines and the final ".", each line an
// arrival of its own or all of them in one.
void headerReply(Conversation &c, const QByteArrayList &lines, bool oneArrival = false)
{
    QByteArrayList reply{"+OK"};
    reply += lines;
    reply += ".";
    // Delivering the whole reply in one arrival checks that the session splits lines itself rather
    // than relying on one line per arrival.
    if (oneArrival) {
        c.serverLines(reply);
        return;
    }
    for (const QByteArray &line : reply)
        c.server(line);
}

// Empty when no header was stored for that row, or when the header gave no date the parser
// accepted.
std::optional<double> dateOf(const Conversation &c, int index)
{
    const Message &message = c.session.mailbox().at(index);
    return message.headers ? message.headers->date : std::nullopt;
}

bool hasHeaders(const Conversation &c, int index)
{
    return c.session.mailbox().at(index).headers != nullptr;
}

} // namespace

class TestSessionHeaders : public QObject {
    Q_OBJECT

private slots:
    void fetchedOneAtATimeInListOrder();
    void fetchedInSortedOrder();
    void fieldsFromHeaderLines_data();
    void fieldsFromHeaderLines();
    void emptyMailboxFetchesNothing_data();
    void emptyMailboxFetchesNothing();
    void tickingLaterFetchesOnce();
    void tickingThatStartsNothing_data();
    void tickingThatStartsNothing();
    void untickingDoesNotStopFetch();
    void refusedTopGoesOnToNext_data();
    void refusedTopGoesOnToNext();
    void statusWordsAreExact();
    void failedSendEndsFetch();
};

// Tops go out in list order, 3 then 7 then 9, each only after the previous reply's "."; the
// progress maximum is the number of messages, 3.
void TestSessionHeaders::fetchedOneAtATimeInListOrder()
{
    Conversation c;
    ListMirror view(c.session.messageList());
    listWithHeaders(c, {"3 100", "7 200", "9 300"});
    QCOMPARE(c.seen.status, QByteArray("Retrieving headers..."));
    QCOMPARE(c.sent(), QByteArrayList{"top 3 0"});
    QCOMPARE(c.phase(), Phase::FetchingHeaders);
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 3);

    c.server("+OK header follows");
    c.server("From: Alice <alice@example.org>");
    c.server("Subject: First");
    QCOMPARE(c.sent(), QByteArrayList{}); // one top at a time: the next waits for the "."
    c.server(".");
    QCOMPARE(c.sent(), QByteArrayList{"top 7 0"});
    QCOMPARE(view.rows, view.current());

    headerReply(c, {"Subject: Second", "From: Bob"});
    QCOMPARE(c.sent(), QByteArrayList{"top 9 0"});
    QCOMPARE(c.phase(), Phase::FetchingHeaders);
    // "Received" is not one of the three fields and the empty line ends nothing, so message 9 gets
    // From but its subject stays "-".
    headerReply(c, {"Received: somewhere", "From: Carol", ""});
    QCOMPARE(c.sent(), QByteArrayList{});

    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(c.numbers(), (QByteArrayList{"3", "7", "9"}));
    // Each value is the field text after the colon, with the blanks at its ends trimmed.
    QCOMPARE(c.from(0), QByteArray("Alice <alice@example.org>"));
    QCOMPARE(c.from(1), QByteArray("Bob"));
    QCOMPARE(c.from(2), QByteArray("Carol"));
    QCOMPARE(c.subject(0), QByteArray("First"));
    QCOMPARE(c.subject(1), QByteArray("Second"));
    QCOMPARE(c.subject(2), QByteArray("-"));
    QCOMPARE(c.session.mailbox().at(1).size, 200);
    QCOMPARE(view.rows, view.current());
    QCOMPARE(view.faults, QByteArrayList{});

    // Neither the top status lines nor the header lines reach the log.
    QCOMPARE(c.seen.log, (QByteArrayList{"Connecting... (127.0.0.1)", "Connected", "<Server> +OK POP3 ready",
                                         "Logging in...", "<Server> +OK", "<Server> +OK logged in",
                                         "Checking messages...", "<Server> +OK 3 1000", "Retrieving headers...",
                                         "3 messages"}));
}

void TestSessionHeaders::fetchedInSortedOrder()
{
    Conversation c;
    ListMirror view(c.session.messageList());
    c.list({"1 100", "2 300", "3 200"});
    // Sizes 100, 300 and 200 sorted with true give 2, 3, 1, largest first, and the tops follow
    // that shown order.
    c.session.sortMessages(Mailbox::SortKey::Size, true);
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "3", "1"}));

    // Ticking with the list already shown starts the run at once with the first shown message.
    c.session.setHeadersWanted(true);
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    headerReply(c, {"From: two"});
    QCOMPARE(c.sent(), QByteArrayList{"top 3 0"});
    headerReply(c, {"From: three"});
    QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
    headerReply(c, {"From: one"});
    QCOMPARE(c.sent(), QByteArrayList{});

    // Each header went to its own message.
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "3", "1"}));
    QCOMPARE(c.from(0), QByteArray("two"));
    QCOMPARE(c.from(1), QByteArray("three"));
    QCOMPARE(c.from(2), QByteArray("one"));
    QCOMPARE(view.rows, view.current());
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
}

// lines: the header of message 1; from, subject: the decoded values ("-" while unknown);
// date: the text whose parsed value the date must hold, empty while it is unknown.
void TestSessionHeaders::fieldsFromHeaderLines_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QByteArray>("date");

    // noDate is a null QByteArray, so isEmpty() marks the rows whose date must stay unknown.
    const QByteArray dash("-");
    const QByteArray noDate;
    const QByteArray july("Tue, 1 Jul 2003 10:52:37 +0200");

    QTest::newRow("all-three") << QByteArrayList{"From: Alice <alice@example.org>", "Subject: Hello there",
                                                 "Date: " + july}
                               << QByteArray("Alice <alice@example.org>") << QByteArray("Hello there") << july;
    // With only a Date line, From and Subject stay "-".
    QTest::newRow("date-in-local-time") << QByteArrayList{"Date: " + july} << dash << dash << july;
    QTest::newRow("date-with-named-zone") << QByteArrayList{"Date: Mon, 3 Feb 2020 08:00:00 EST"} << dash << dash
                                          << QByteArray("Mon, 3 Feb 2020 08:00:00 EST");
    QTest::newRow("date-unparsable-stays-unknown") << QByteArrayList{"Date: someday soon"} << dash << dash << noDate;
    // Field names match in any letter case, and a blank after the colon is not required.
    QTest::newRow("from-upper-case-name") << QByteArrayList{"FROM: Alice"} << QByteArray("Alice") << dash << noDate;
    QTest::newRow("subject-lower-case-name") << QByteArrayList{"subject: hi"} << dash << QByteArray("hi") << noDate;
    QTest::newRow("date-upper-case-name") << QByteArrayList{"DATE: " + july} << dash << dash << july;
    QTest::newRow("mixed-case-name") << QByteArrayList{"fRoM: x"} << QByteArray("x") << dash << noDate;
    QTest::newRow("from-without-blank") << QByteArrayList{"From:x"} << QByteArray("x") << dash << noDate;
    // Blanks and tabs are trimmed at both ends of the value.
    QTest::newRow("blanks-trimmed-both-ends") << QByteArrayList{"Subject: \t padded \t "} << dash
                                              << QByteArray("padded") << noDate;
    // Q encoding turns =E9 into the single byte 0xE9 and "_" into a blank; the decoded bytes are
    // kept as they are, with no charset conversion.
    QTest::newRow("q-encoded-subject") << QByteArrayList{"Subject: =?ISO-8859-1?Q?Caf=E9_au_lait?="} << dash
                                       << QByteArray("Caf\xe9 au lait") << noDate;
    // The B-encoded word decodes to bytes that are stored as they are, with no charset conversion,
    // and the text around it is kept.
    QTest::newRow("b-encoded-from-bytes-unconverted")
        << QByteArrayList{"From: =?utf-8?B?QW5kcsOp?= <andre@example.org>"}
        << QByteArray("Andr\xc3\xa9 <andre@example.org>") << dash << noDate;
    // Text with "=?" that cannot be decoded leaves the field unknown rather than storing it raw.
    QTest::newRow("undecodable-stays-unknown") << QByteArrayList{"Subject: Is 1+1=? Yes"} << dash << dash << noDate;
    QTest::newRow("unknown-charset-stays-unknown") << QByteArrayList{"From: =?Vaxo?Q?x?="} << dash << dash << noDate;
    // A line that starts with a blank or a tab continues the field before it. The line break is
    // dropped, the continuation's leading blank or tab is kept, and trimming applies only to the
    // ends of the whole value.
    QTest::newRow("folded-subject-unfolded") << QByteArrayList{"Subject: Hello", " world"} << dash
                                             << QByteArray("Hello world") << noDate;
    QTest::newRow("folded-with-tab-kept") << QByteArrayList{"Subject: Hello", "\tworld"} << dash
                                          << QByteArray("Hello\tworld") << noDate;
    QTest::newRow("folded-blanks-kept-inside") << QByteArrayList{"From: Alice", "   <alice@example.org>  "}
                                               << QByteArray("Alice   <alice@example.org>") << dash << noDate;
    QTest::newRow("folded-three-lines") << QByteArrayList{"Subject: a", " b", " c"} << dash << QByteArray("a b c")
                                        << noDate;
    // A continuation is decoded together with the rest of the value, so an encoded word on it
    // works as on the first line.
    QTest::newRow("encoded-word-on-continuation") << QByteArrayList{"Subject: Re:", " =?utf-8?B?SGVsbG8=?="} << dash
                                                  << QByteArray("Re: Hello") << noDate;
    QTest::newRow("value-only-on-continuation") << QByteArrayList{"Subject:", " later"} << dash << QByteArray("later")
                                                << noDate;
    // The folded parts are joined before the date is parsed, so the two lines give the same value
    // as the one-line form.
    QTest::newRow("folded-date") << QByteArrayList{"Date: Tue, 1 Jul 2003", " 10:52:37 +0200"} << dash << dash
                                 << QByteArray("Tue, 1 Jul 2003 10:52:37 +0200");
    // Continuations belong to the field before them, so " From: y" under Received sets nothing.
    QTest::newRow("continuation-of-other-field") << QByteArrayList{"Received: from x", " From: y", "\tSubject: z"}
                                                 << dash << dash << noDate;
    // After To, a continuation goes with To and is not added to the Subject.
    QTest::newRow("continuation-after-other-field-not-ours")
        << QByteArrayList{"Subject: kept", "To: bob", " more"} << dash << QByteArray("kept") << noDate;
    QTest::newRow("other-fields-change-nothing") << QByteArrayList{"To: bob", "Received: from x", "Size: 5"} << dash
                                                 << dash << noDate;
    // Names such as "From-Address" or "Dates" do not match the three fields.
    QTest::newRow("field-name-must-match-whole") << QByteArrayList{"From-Address: a", "X-Subject: b", "Dates: c"}
                                                 << dash << dash << noDate;
    // Inside a reply, lines that start with a status word are ordinary header lines that name no
    // field.
    QTest::newRow("status-words-are-header-lines") << QByteArrayList{"+OK From: x", "-ERR"} << dash << dash << noDate;
    // A later occurrence replaces an earlier one only when its value decodes or parses; otherwise
    // the earlier value stays.
    QTest::newRow("last-occurrence-wins") << QByteArrayList{"From: a", "From: b"} << QByteArray("b") << dash << noDate;
    QTest::newRow("undecodable-later-keeps-earlier") << QByteArrayList{"Subject: fine", "Subject: =?Vaxo?Q?x?="}
                                                     << dash << QByteArray("fine") << noDate;
    QTest::newRow("decodable-later-replaces-undecodable")
        << QByteArrayList{"Subject: =?Vaxo?Q?x?=", "Subject: fine"} << dash << QByteArray("fine") << noDate;
    QTest::newRow("unparsable-later-date-keeps-earlier") << QByteArrayList{"Date: " + july, "Date: junk"} << dash
                                                         << dash << july;
    // An empty line inside the reply neither ends the header nor is continued, so From after it is
    // still taken and " b" is not added to the Subject.
    QTest::newRow("empty-line-changes-nothing") << QByteArrayList{"Subject: a", "", "From: b"} << QByteArray("b")
                                                << QByteArray("a") << noDate;
    QTest::newRow("continuation-after-empty-line-changes-nothing")
        << QByteArrayList{"Subject: a", "", " b"} << dash << QByteArray("a") << noDate;
}

// Message 1's top reply carries the row's lines. Only after its "." may "top 2 0" go out, and
// message 2 must still have no header.
void TestSessionHeaders::fieldsFromHeaderLines()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, subject);
    QFETCH(QByteArray, date);

    // Each value is compared with the way the reply came in front of it.
    for (const bool oneArrival : {false, true}) {
        const QByteArray how = oneArrival ? "reply in one arrival: " : "one line per arrival: ";
        Conversation c;
        listWithHeaders(c, {"1 100", "2 200"});
        QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
        const qsizetype mark = c.seen.log.size();
        headerReply(c, lines, oneArrival);
        // The sent commands are joined, so a failing compare shows all of them at once.
        QCOMPARE(how + c.sent().join(" | "), how + "top 2 0");

        QVERIFY2(hasHeaders(c, 0), how.constData());
        QCOMPARE(how + c.from(0), how + from);
        QCOMPARE(how + c.subject(0), how + subject);
        const std::optional<double> value = dateOf(c, 0);
        // Presence is compared first. The value is then checked against parseHeaderDate on the
        // expected text, so folded and named-zone dates are compared with that parser's own
        // result.
        QCOMPARE(how + (value ? "date" : "no date"), how + (date.isEmpty() ? "no date" : "date"));
        if (value)
            QCOMPARE(*value, vellmo::parseHeaderDate(date.toStdString()));
        // The next message's header has not arrived yet, and nothing of this one was logged.
        QVERIFY2(!hasHeaders(c, 1), how.constData());
        QCOMPARE(c.seen.logSince(mark), QByteArrayList{});
    }
}

void TestSessionHeaders::emptyMailboxFetchesNothing_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<QByteArrayList>("listLines");

    QTest::newRow("stat-counts-none") << QByteArray("+OK 0 0") << QByteArrayList{};
    QTest::newRow("list-gives-no-lines") << QByteArray("+OK 2 300") << QByteArrayList{};
    QTest::newRow("list-lines-name-no-message") << QByteArray("+OK 2 300") << QByteArrayList{"x 100", "0 200"};
}

// When STAT counts none there is no list step; otherwise the list gives no usable lines. In both
// cases no top goes out.
void TestSessionHeaders::emptyMailboxFetchesNothing()
{
    QFETCH(QByteArray, stat);
    QFETCH(QByteArrayList, listLines);

    Conversation c;
    c.session.setHeadersWanted(true);
    c.logIn();
    c.server(stat);
    // Lines whose number is not a number, or is 0, add no message, so the mailbox stays at count
    // 0.
    if (c.phase() == Phase::Listing) {
        c.server("+OK");
        for (const QByteArray &line : listLines)
            c.server(line);
        c.server(".");
    }
    for (const QByteArray &command : c.sent())
        QVERIFY2(!command.startsWith("top"), command.constData());
    QCOMPARE(c.seen.status, QByteArray("no messages"));
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(c.session.mailbox().count(), 0);
}

void TestSessionHeaders::tickingLaterFetchesOnce()
{
    Conversation c;
    c.list({"1 100", "2 200"});
    QCOMPARE(c.seen.status, QByteArray("2 messages"));
    QCOMPARE(c.from(0), QByteArray("-"));

    const qsizetype mark = c.seen.log.size();
    // Ticking after a plain list starts the run at once, with the progress maximum equal to the
    // two listed messages.
    c.session.setHeadersWanted(true);
    QCOMPARE(c.seen.status, QByteArray("Retrieving headers..."));
    QCOMPARE(c.phase(), Phase::FetchingHeaders);
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 2);
    QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
    headerReply(c, {"From: Ann"});
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    headerReply(c, {"From: Ben"});
    QCOMPARE(c.seen.status, QByteArray("2 messages"));
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(c.from(0), QByteArray("Ann"));
    QCOMPARE(c.from(1), QByteArray("Ben"));
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Retrieving headers...", "2 messages"}));

    // Unticking and ticking again fetches nothing a second time.
    const QByteArrayList log = c.seen.log;
    // The headers are already stored, so ticking again finds nothing to fetch.
    c.session.setHeadersWanted(false);
    c.session.setHeadersWanted(true);
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), Phase::Ready);
}

void TestSessionHeaders::tickingThatStartsNothing_data()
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

// Builds each situation and ticks "Get Headers" once; in none of them may a top go out, the log
// change or the phase move.
void TestSessionHeaders::tickingThatStartsNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    if (situation == "empty") {
        c.logIn();
        c.server("+OK 0 0");
    } else if (situation == "fetched") {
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
        // A new connection is opened while the earlier list is still shown.
        c.connect();
        c.server("+OK POP3 ready");
        if (situation == "relogin-refused") {
            // A refused user leaves the session ready but not logged in on this connection.
            c.server("-ERR no such user");
            QCOMPARE(c.seen.status, QByteArray("Error - Invalid username"));
        } else {
            // The user and password are accepted, but the STAT count "x" is no integer, so this
            // connection never gets its own count.
            c.server("+OK");
            c.server("+OK");
            c.server("+OK x");
            QCOMPARE(c.seen.status, QByteArray("Error - 'x' is not a valid integer value"));
        }
        QCOMPARE(c.phase(), Phase::Ready);
    }
    if (situation == "closed")
        c.net.closeByServer();
    else if (situation == "disconnected")
        c.session.disconnectFromServer();
    else if (situation == "busy")
        c.session.retrieve(1);
    c.sent();
    const QByteArrayList log = c.seen.log;
    const Phase phase = c.phase();

    c.session.setHeadersWanted(true);
    // The sent commands are joined, so a failure shows any top that went out.
    QCOMPARE(c.sent().join(" | "), QByteArray());
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
}

// Unticking while the run is under way does not stop it; all three tops go out and every subject
// is stored.
void TestSessionHeaders::untickingDoesNotStopFetch()
{
    Conversation c;
    listWithHeaders(c, {"1 100", "2 200", "3 300"});
    QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
    c.session.setHeadersWanted(false);
    headerReply(c, {"Subject: one"});
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    headerReply(c, {"Subject: two"});
    QCOMPARE(c.sent(), QByteArrayList{"top 3 0"});
    headerReply(c, {"Subject: three"});
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.subject(2), QByteArray("three"));
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QCOMPARE(c.phase(), Phase::Ready);
}

void TestSessionHeaders::refusedTopGoesOnToNext_data()
{
    QTest::addColumn<int>("refused");
    QTest::newRow("first-refused") << 0;
    QTest::newRow("middle-refused") << 1;
    QTest::newRow("last-refused") << 2;
}

// Refuses the top of one message and answers the others. A refusal is reported at once and the run
// moves on to the next message, which then stays the only one without From.
void TestSessionHeaders::refusedTopGoesOnToNext()
{
    QFETCH(int, refused);
    const QByteArrayList names{"Ann", "Ben", "Cid"};

    Conversation c;
    ListMirror view(c.session.messageList());
    listWithHeaders(c, {"1 100", "2 200", "3 300"});
    const qsizetype mark = c.seen.log.size();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(c.sent(), QByteArrayList{"top " + QByteArray::number(i + 1) + " 0"});
        if (i != refused) {
            headerReply(c, {"From: " + names[i]});
            continue;
        }
        c.server("-ERR no such message");
        // Reported at once, in the server's own words; the next top (if any) goes out at once.
        if (i < 2) {
            QCOMPARE(c.seen.status, QByteArray("Error - <Server> -ERR no such message"));
            QCOMPARE(c.phase(), Phase::FetchingHeaders);
        }
    }
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    // Only the error and the final count are logged; the refusal line itself is not logged as a
    // server line.
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Error - <Server> -ERR no such message", "3 messages"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(c.from(i), i == refused ? QByteArray("-") : names[i]);
    QCOMPARE(view.rows, view.current());

    // Nothing waits any more: no time-out follows.
    c.ticks(60);
    QVERIFY(!c.timedOut());
    QVERIFY(c.session.isConnected());
    QCOMPARE(c.phase(), Phase::Ready);
}

void TestSessionHeaders::statusWordsAreExact()
{
    Conversation c;
    listWithHeaders(c, {"1 100", "2 200"});
    QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
    const qsizetype mark = c.seen.log.size();

    // No status word: ignored, and (as every top status line) not logged.
    for (const QByteArray &line : QByteArrayList{"+ok", "+OK,", "-err", "-ERR,", "From: too early", "."})
        c.server(line);
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.phase(), Phase::FetchingHeaders);
    QCOMPARE(c.seen.status, QByteArray("Retrieving headers..."));

    headerReply(c, {"From: Ann"});
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    QCOMPARE(c.from(0), QByteArray("Ann"));
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{});
}

// Message 1's header is stored from its reply; the send of "top 2 0" that follows fails, so
// message 2 keeps "-".
void TestSessionHeaders::failedSendEndsFetch()
{
    Conversation c;
    listWithHeaders(c, {"1 100", "2 200"});
    QCOMPARE(c.sent(), QByteArrayList{"top 1 0"});
    c.net.writeError = 10054;
    headerReply(c, {"From: Ann"});

    QCOMPARE(c.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!c.seen.progressVisible);
    QVERIFY(!c.session.isBusy());
    QCOMPARE(c.from(0), QByteArray("Ann"));
    QCOMPARE(c.from(1), QByteArray("-"));
    // The error stays: no time-out replaces it.
    c.ticks(60);
    QCOMPARE(c.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!c.timedOut());
}

// QTEST_GUILESS_MAIN creates a core application without a GUI for the test run.
QTEST_GUILESS_MAIN(TestSessionHeaders)
#include "tst_session_headers.moc"
