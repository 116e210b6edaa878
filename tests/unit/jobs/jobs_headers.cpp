// HeaderJob: "top N 0" for each listed message in the list's order, From, Subject and Date
// taken from each header, refusals of single messages, and what a header may hold.
#include "decode/HeaderDate.h"
#include "jobs/HeaderJob.h"
#include "JobScript.h"
#include "SessionMirrors.h"
#include "SessionNames.h"
#include "TestClasses.h"

#include <QTest>

#include <optional>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// One whole top reply: the status line, the header lines and the final ".", each line an
// arrival of its own or all of them in one.
void headerReply(JobScript &s, const QByteArrayList &lines, bool oneArrival = false)
{
    // The status line comes first and the lone "." last, so the job sees the same framing as a
    // real top reply; the lines passed in sit between them unchanged.
    QByteArrayList reply{"+OK"};
    reply += lines;
    reply += ".";
    // With oneArrival every line reaches the job in one arrival, so the same header can be checked
    // both whole and split line by line; fieldsFromHeaderLines runs each row both ways.
    if (oneArrival) {
        s.serverLines(reply);
        return;
    }
    // Each line is a separate arrival here, so the job must keep its place in the reply between
    // calls.
    for (const QByteArray &line : reply)
        s.server(line);
}

std::optional<double> dateOf(const JobScript &s, int index)
{
    const Message &message = s.list.mailbox().at(index);
    // The date stays empty both when no header has been read for the message and when its Date
    // field could not be parsed; the callers tell the two apart with hasHeaders.
    return message.headers ? message.headers->date : std::nullopt;
}

bool hasHeaders(const JobScript &s, int index)
{
    // A message gets headers only once its own top reply is read, so this tells whether a reply
    // reached this message and not only the one before it.
    return s.list.mailbox().at(index).headers != nullptr;
}

// Small limits, so that a test needs only small headers.
Limits smallHeaderLimits()
{
    // Both limits are set on the connection before listing; headerBeyondSizeLimit counts up to
    // exactly 2000 octets, and headerFieldKeptUpToLimit builds fields around 50.
    Limits limits;
    limits.headerSize = 2000;
    limits.headerField = 50;
    return limits;
}

} // namespace

// QTest runs the private slots in the order declared, and each _data slot fills the rows that the
// test of the same name reads with QFETCH.
class TestJobsHeaders : public QObject {
    Q_OBJECT

private slots:
    void fetchedOneAtATimeInListOrder();
    void fieldsFromHeaderLines_data();
    void fieldsFromHeaderLines();
    void refusedTopGoesOnToNext_data();
    void refusedTopGoesOnToNext();
    void statusWordsAreExact();
    void failedSendEndsFetch();
    void headerBeyondSizeLimit();
    void headerFieldKeptUpToLimit_data();
    void headerFieldKeptUpToLimit();
};

void TestJobsHeaders::fetchedOneAtATimeInListOrder()
{
    JobScript s;
    ListMirror view(s.list);
    // The listed numbers are 3, 7 and 9, not 1 to 3, so the top commands must carry each message's
    // own number in the list's order.
    s.listed({"3 100", "7 200", "9 300"});
    HeaderJob &job = s.start<HeaderJob>();
    QCOMPARE(job.phase(), Phase::FetchingHeaders);
    QCOMPARE(s.seen.status, QByteArray("Retrieving headers..."));
    QCOMPARE(s.sent(), QByteArrayList{"top 3 0"});
    QVERIFY(s.seen.progressVisible);
    // The progress maximum is the count of listed messages, one step per top.
    QCOMPARE(s.seen.progressMaximum, 3);

    s.server("+OK header follows");
    s.server("From: Alice <alice@example.org>");
    s.server("Subject: First");
    QCOMPARE(s.sent(), QByteArrayList{}); // one top at a time: the next waits for the "."
    s.server(".");
    QCOMPARE(s.sent(), QByteArrayList{"top 7 0"});
    QCOMPARE(view.rows, view.current());

    // Subject comes before From here: the order of fields in a header does not matter.
    headerReply(s, {"Subject: Second", "From: Bob"});
    QCOMPARE(s.sent(), QByteArrayList{"top 9 0"});
    QVERIFY(!job.isFinished());
    // Other fields are skipped and the empty line adds nothing, so this message has no Subject and
    // shows "-".
    headerReply(s, {"Received: somewhere", "From: Carol", ""});
    QCOMPARE(s.sent(), QByteArrayList{});

    QCOMPARE(s.seen.status, QByteArray("3 messages"));
    QVERIFY(!s.seen.progressVisible);
    QVERIFY(job.isFinished());
    QCOMPARE(s.numbers(), (QByteArrayList{"3", "7", "9"}));
    QCOMPARE(s.from(0), QByteArray("Alice <alice@example.org>"));
    QCOMPARE(s.from(1), QByteArray("Bob"));
    QCOMPARE(s.from(2), QByteArray("Carol"));
    QCOMPARE(s.subject(0), QByteArray("First"));
    QCOMPARE(s.subject(1), QByteArray("Second"));
    QCOMPARE(s.subject(2), QByteArray("-"));
    // The size from the listing is kept when the header fills in the message.
    QCOMPARE(s.list.mailbox().at(1).size, 200);
    QCOMPARE(view.rows, view.current());
    QCOMPARE(view.faults, QByteArrayList{});

    // Neither the top status lines nor the header lines reach the log.
    QCOMPARE(s.seen.log, (QByteArrayList{"Retrieving headers...", "3 messages"}));
}

// lines: the header of message 1; from, subject: the decoded values ("-" while unknown);
// date: the text whose parsed value the date must hold, empty while it is unknown.
void TestJobsHeaders::fieldsFromHeaderLines_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QByteArray>("date");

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
    // A Date the parser cannot read leaves the date unknown rather than set to some default.
    QTest::newRow("date-unparsable-stays-unknown") << QByteArrayList{"Date: someday soon"} << dash << dash << noDate;
    // These rows show field names are matched without regard to case.
    QTest::newRow("from-upper-case-name") << QByteArrayList{"FROM: Alice"} << QByteArray("Alice") << dash << noDate;
    QTest::newRow("subject-lower-case-name") << QByteArrayList{"subject: hi"} << dash << QByteArray("hi") << noDate;
    QTest::newRow("date-upper-case-name") << QByteArrayList{"DATE: " + july} << dash << dash << july;
    QTest::newRow("mixed-case-name") << QByteArrayList{"fRoM: x"} << QByteArray("x") << dash << noDate;
    // No blank is needed after the colon.
    QTest::newRow("from-without-blank") << QByteArrayList{"From:x"} << QByteArray("x") << dash << noDate;
    // Blanks and tabs are trimmed at both ends of the value, but only at the ends, as the folded
    // rows below show.
    QTest::newRow("blanks-trimmed-both-ends") << QByteArrayList{"Subject: \t padded \t "} << dash
                                              << QByteArray("padded") << noDate;
    // Encoded words are decoded to UTF-8, as the expected bytes show.
    QTest::newRow("q-encoded-subject") << QByteArrayList{"Subject: =?ISO-8859-1?Q?Caf=E9_au_lait?="} << dash
                                       << QByteArray("Caf\xc3\xa9 au lait") << noDate;
    QTest::newRow("b-encoded-from")
        << QByteArrayList{"From: =?utf-8?B?QW5kcsOp?= <andre@example.org>"}
        << QByteArray("Andr\xc3\xa9 <andre@example.org>") << dash << noDate;
    // A "=?" that begins no encoded word, and a word that does not decode, stay as written.
    QTest::newRow("marker-without-word-kept") << QByteArrayList{"Subject: Is 1+1=? Yes"} << dash
                                              << QByteArray("Is 1+1=? Yes") << noDate;
    QTest::newRow("marker-with-blanks-kept") << QByteArrayList{"Subject: Is 2+2 =? 4"} << dash
                                             << QByteArray("Is 2+2 =? 4") << noDate;
    QTest::newRow("marker-at-end-kept") << QByteArrayList{"Subject: Price =?"} << dash << QByteArray("Price =?")
                                        << noDate;
    // A word whose charset is refused is kept as written rather than dropped or emptied.
    QTest::newRow("refused-charset-word-kept") << QByteArrayList{"From: =?Vaxo?Q?x?="} << QByteArray("=?Vaxo?Q?x?=")
                                               << dash << noDate;
    // One failed word does not stop the next from decoding, and the blank between them stays.
    QTest::newRow("failed-word-kept-rest-decoded")
        << QByteArrayList{"Subject: =?Vaxo?Q?x?= =?UTF-8?Q?caf=C3=A9?="} << dash
        << QByteArray("=?Vaxo?Q?x?= caf\xc3\xa9") << noDate;
    // Mailers split long values into words on folded lines: the folds between words go.
    QTest::newRow("split-word-folded") << QByteArrayList{"Subject: =?UTF-8?B?0J/RgNC4?=", " =?UTF-8?B?0LLQtdGC?="}
                                       << dash << QStringLiteral("Привет").toUtf8() << noDate;
    // The fold between two encoded words goes with no blank left in its place; the blank after
    // "half" comes from the underscore inside the first word.
    QTest::newRow("folded-halves") << QByteArrayList{"Subject: =?UTF-8?Q?first_half_?=", "\t=?UTF-8?Q?second_half?="}
                                   << dash << QByteArray("first half second half") << noDate;
    QTest::newRow("charset-per-word") << QByteArrayList{"Subject: =?UTF-8?Q?=E2=82=AC?= =?ISO-8859-1?Q?=A3?="}
                                      << dash << QByteArray("\xe2\x82\xac\xc2\xa3") << noDate;
    // Between plain words the fold's line break goes but its leading blank stays, so "Hello" and "
    // world" join as "Hello world".
    QTest::newRow("folded-subject-unfolded") << QByteArrayList{"Subject: Hello", " world"} << dash
                                             << QByteArray("Hello world") << noDate;
    // A leading tab on the continuation is kept as a tab, not turned into a blank.
    QTest::newRow("folded-with-tab-kept") << QByteArrayList{"Subject: Hello", "\tworld"} << dash
                                          << QByteArray("Hello\tworld") << noDate;
    // The three blanks inside stay; only the trailing blanks are trimmed.
    QTest::newRow("folded-blanks-kept-inside") << QByteArrayList{"From: Alice", "   <alice@example.org>  "}
                                               << QByteArray("Alice   <alice@example.org>") << dash << noDate;
    QTest::newRow("folded-three-lines") << QByteArrayList{"Subject: a", " b", " c"} << dash << QByteArray("a b c")
                                        << noDate;
    // Between plain text and an encoded word the blank stays: "Re:" and "Hello" give "Re: Hello".
    QTest::newRow("encoded-word-on-continuation") << QByteArrayList{"Subject: Re:", " =?utf-8?B?SGVsbG8=?="} << dash
                                                  << QByteArray("Re: Hello") << noDate;
    // An empty value on the field's own line is filled from the continuation, its leading blank
    // trimmed.
    QTest::newRow("value-only-on-continuation") << QByteArrayList{"Subject:", " later"} << dash << QByteArray("later")
                                                << noDate;
    // The Date is unfolded before it is parsed, so the expected text is the joined line.
    QTest::newRow("folded-date") << QByteArrayList{"Date: Tue, 1 Jul 2003", " 10:52:37 +0200"} << dash << dash
                                 << QByteArray("Tue, 1 Jul 2003 10:52:37 +0200");
    // Continuation lines belong to the field before them, so a "From:" or "Subject:" inside them
    // is not a field of its own.
    QTest::newRow("continuation-of-other-field") << QByteArrayList{"Received: from x", " From: y", "\tSubject: z"}
                                                 << dash << dash << noDate;
    // The fold after To continues To, not the earlier Subject, which keeps "kept".
    QTest::newRow("continuation-after-other-field-not-ours")
        << QByteArrayList{"Subject: kept", "To: bob", " more"} << dash << QByteArray("kept") << noDate;
    QTest::newRow("other-fields-change-nothing") << QByteArrayList{"To: bob", "Received: from x", "Size: 5"} << dash
                                                 << dash << noDate;
    // A name that only begins or ends like a known one is another field.
    QTest::newRow("field-name-must-match-whole") << QByteArrayList{"From-Address: a", "X-Subject: b", "Dates: c"}
                                                 << dash << dash << noDate;
    // Inside a top reply the lines after the status are header lines, so "+OK From: x" is a field
    // named "+OK From" and sets nothing.
    QTest::newRow("status-words-are-header-lines") << QByteArrayList{"+OK From: x", "-ERR"} << dash << dash << noDate;
    // Each repeat of a field replaces the earlier value: "a" then "b" gives "b".
    QTest::newRow("last-occurrence-wins") << QByteArrayList{"From: a", "From: b"} << QByteArray("b") << dash << noDate;
    // An undecodable later Subject still replaces a good earlier one, kept as written.
    QTest::newRow("word-kept-as-written-later-wins") << QByteArrayList{"Subject: fine", "Subject: =?Vaxo?Q?x?="}
                                                     << dash << QByteArray("=?Vaxo?Q?x?=") << noDate;
    QTest::newRow("decodable-later-replaces-undecodable")
        << QByteArrayList{"Subject: =?Vaxo?Q?x?=", "Subject: fine"} << dash << QByteArray("fine") << noDate;
    // Unlike From and Subject, an unparsable later Date does not undo an earlier parsed one.
    QTest::newRow("unparsable-later-date-keeps-earlier") << QByteArrayList{"Date: " + july, "Date: junk"} << dash
                                                         << dash << july;
    // An empty line does not end the reading of fields: "From: b" after it still counts.
    QTest::newRow("empty-line-changes-nothing") << QByteArrayList{"Subject: a", "", "From: b"} << QByteArray("b")
                                                << QByteArray("a") << noDate;
    // A continuation after an empty line does not extend the field before the empty line.
    QTest::newRow("continuation-after-empty-line-changes-nothing")
        << QByteArrayList{"Subject: a", "", " b"} << dash << QByteArray("a") << noDate;
}

void TestJobsHeaders::fieldsFromHeaderLines()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, subject);
    QFETCH(QByteArray, date);

    // Each value is compared with the way the reply came in front of it.
    for (const bool oneArrival : {false, true}) {
        // Each comparison is prefixed with this text, so a failure names the way the reply
        // arrived.
        const QByteArray how = oneArrival ? "reply in one arrival: " : "one line per arrival: ";
        JobScript s;
        s.listed({"1 100", "2 200"});
        s.start<HeaderJob>();
        QCOMPARE(s.sent(), QByteArrayList{"top 1 0"});
        const qsizetype mark = s.seen.log.size();
        headerReply(s, lines, oneArrival);
        // Joining everything sent shows any extra or missing command in a failure; "top 2 0" alone
        // means the reply to message 1 was taken as complete.
        QCOMPARE(how + s.sent().join(" | "), how + "top 2 0");

        QVERIFY2(hasHeaders(s, 0), how.constData());
        QCOMPARE(how + s.from(0), how + from);
        QCOMPARE(how + s.subject(0), how + subject);
        const std::optional<double> value = dateOf(s, 0);
        // Presence is compared first as words, so a missing or unexpected date fails readably; the
        // value is then checked against parsing the expected text, with no fixed number in the
        // table.
        QCOMPARE(how + (value ? "date" : "no date"), how + (date.isEmpty() ? "no date" : "date"));
        if (value)
            QCOMPARE(*value, vellmo::parseHeaderDate(date.toStdString()));
        // The next message's header has not arrived yet, and nothing of this one was logged.
        QVERIFY2(!hasHeaders(s, 1), how.constData());
        // Neither the status line nor any header line of a top reply is logged.
        QCOMPARE(s.seen.logSince(mark), QByteArrayList{});
    }
}

void TestJobsHeaders::refusedTopGoesOnToNext_data()
{
    QTest::addColumn<int>("refused");
    QTest::newRow("first-refused") << 0;
    QTest::newRow("middle-refused") << 1;
    QTest::newRow("last-refused") << 2;
}

// Unlike a refused dele, which ends a DeleteJob's run, a refused top only leaves that message
// without a header and goes on.
void TestJobsHeaders::refusedTopGoesOnToNext()
{
    QFETCH(int, refused);
    const QByteArrayList names{"Ann", "Ben", "Cid"};

    JobScript s;
    ListMirror view(s.list);
    s.listed({"1 100", "2 200", "3 300"});
    HeaderJob &job = s.start<HeaderJob>();
    const qsizetype mark = s.seen.log.size();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(s.sent(), QByteArrayList{"top " + QByteArray::number(i + 1) + " 0"});
        if (i != refused) {
            headerReply(s, {"From: " + names[i]});
            continue;
        }
        s.server("-ERR no such message");
        // Reported at once, in the server's own words; the next top (if any) goes out at once.
        if (i < 2) {
            // Checked only for the first two: after a refusal of the last, the job finishes at
            // once and the status becomes the message count.
            QCOMPARE(s.seen.status, QByteArray("Error - <Server> -ERR no such message"));
            QVERIFY(!job.isFinished());
        }
    }
    QCOMPARE(s.sent(), QByteArrayList{});
    QCOMPARE(s.seen.status, QByteArray("3 messages"));
    QVERIFY(!s.seen.progressVisible);
    QVERIFY(job.isFinished());
    // The error line is logged once, in the server's words, and no server line of any top reply is
    // logged.
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"Error - <Server> -ERR no such message", "3 messages"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(s.from(i), i == refused ? QByteArray("-") : names[i]);
    QCOMPARE(view.rows, view.current());

    // Nothing waits any more: no time-out follows.
    s.ticks(60);
    QVERIFY(!s.seen.timedOut());
    QVERIFY(s.connection.isOpen());
}

void TestJobsHeaders::statusWordsAreExact()
{
    JobScript s;
    s.listed({"1 100", "2 200"});
    HeaderJob &job = s.start<HeaderJob>();
    QCOMPARE(s.sent(), QByteArrayList{"top 1 0"});
    const qsizetype mark = s.seen.log.size();

    // No status word: ignored, and (as every top status line) not logged.
    for (const QByteArray &line : QByteArrayList{"+ok", "+OK,", "-err", "-ERR,", "From: too early", "."})
        s.server(line);
    QCOMPARE(s.sent(), QByteArrayList{});
    QVERIFY(!job.isFinished());
    // Ignored lines leave the status untouched as well.
    QCOMPARE(s.seen.status, QByteArray("Retrieving headers..."));

    headerReply(s, {"From: Ann"});
    QCOMPARE(s.sent(), QByteArrayList{"top 2 0"});
    QCOMPARE(s.from(0), QByteArray("Ann"));
    QCOMPARE(s.seen.logSince(mark), QByteArrayList{});
}

void TestJobsHeaders::failedSendEndsFetch()
{
    JobScript s;
    s.listed({"1 100", "2 200"});
    HeaderJob &job = s.start<HeaderJob>();
    QCOMPARE(s.sent(), QByteArrayList{"top 1 0"});
    // The failure is set before the reply, so the reply to top 1 is still read whole and only
    // sending top 2 fails.
    s.net.writeError = 10054;
    headerReply(s, {"From: Ann"});

    QCOMPARE(s.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!job.isFinished());
    QCOMPARE(s.from(0), QByteArray("Ann"));
    // Message 2's header was never asked for, so its From stays "-".
    QCOMPARE(s.from(1), QByteArray("-"));
    // The error stays: no time-out replaces it.
    s.ticks(60);
    QCOMPARE(s.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!s.seen.timedOut());
}

// A header that goes on and on ends the fetching: the connection is closed without quit, and
// the headers read so far stay.
void TestJobsHeaders::headerBeyondSizeLimit()
{
    JobScript s;
    s.connection.setLimits(smallHeaderLimits());
    s.listed({"1 100", "2 100"});
    s.start<HeaderJob>();
    headerReply(s, {"Subject: first", ""});
    // Both tops appear because sent() had not been read since start: top 2 went out after the
    // reply to top 1.
    QCOMPARE(s.sent(), (QByteArrayList{"top 1 0", "top 2 0"}));
    s.server("+OK");
    // "X-Filler: " is 10 octets, plus 88 and CR LF gives 100; twenty lines make exactly 2000.
    const QByteArray line = "X-Filler: " + QByteArray(88, 'x'); // 100 octets with its CR LF
    for (int i = 0; i < 20; ++i)
        s.server(line);
    // A header of exactly 2000 octets is still within the limit; the status line is not counted.
    QVERIFY(s.net.isOpen());
    // The "x" line adds 3 octets with its CR LF, taking the header past 2000.
    s.server("x");
    QCOMPARE(s.seen.status, QByteArray("Error - Header of message 2 is larger than 2000 bytes"));
    QCOMPARE(s.connection.state(), Pop3Connection::State::Closed);
    QVERIFY(!s.net.isOpen());
    // The watchdog is stopped, so no later time-out replaces the error.
    QVERIFY(!s.connection.watchdog().isRunning());
    QCOMPARE(s.sent(), QByteArrayList{}); // no quit
    QCOMPARE(s.subject(0), QByteArray("first"));
    // Message 1's header stays; the partial header of message 2 is not kept.
    QCOMPARE(s.subject(1), QByteArray("-"));
}

// lines: a header as sent; subject: what the list keeps of its Subject.
void TestJobsHeaders::headerFieldKeptUpToLimit_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("subject");
    const QByteArray forty(40, 'a');
    // 40 octets, a blank and "b" make 42, within the 50 limit.
    QTest::newRow("within-limit") << QByteArrayList{"Subject: " + forty, " b"} << forty + " b";
    QTest::newRow("fold-beyond-limit-dropped") << QByteArrayList{"Subject: " + forty, " " + QByteArray(20, 'b')}
                                               << forty;
    QTest::newRow("later-small-fold-still-fits")
        << QByteArrayList{"Subject: " + forty, " " + QByteArray(20, 'b'), " c"} << forty + " c";
    // A first line past the limit is cut instead of dropped: 60 octets become 49.
    QTest::newRow("first-line-cut") << QByteArrayList{"Subject: " + QByteArray(60, 'a')} << QByteArray(49, 'a');
}

void TestJobsHeaders::headerFieldKeptUpToLimit()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, subject);

    JobScript s;
    s.connection.setLimits(smallHeaderLimits());
    s.listed({"1 100"});
    s.start<HeaderJob>();
    // The empty line is followed by the final "." that headerReply adds.
    headerReply(s, lines + QByteArrayList{""});
    QCOMPARE(s.subject(0), subject);
    // With one message the status word is singular.
    QCOMPARE(s.seen.status, QByteArray("1 message"));
}

VELLMO_TEST_CLASS(TestJobsHeaders);
#include "jobs_headers.moc"
