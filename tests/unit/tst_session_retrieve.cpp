// Reading one message: "retr N" into a reader window of its own, its lines exactly as sent,
// the progress bar counting octets, refusals, and retrievals cut short.
#include "Conversation.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

class TestSessionRetrieve : public QObject {
    Q_OBJECT

private slots:
    void readsOneMessage();
    void linesKeptAsSent_data();
    void linesKeptAsSent();
    void lineEndSplitAcrossArrivals();
    void oneBatchPerArrival();
    void replyCutAnywhere();
    void progressCountsOctets_data();
    void progressCountsOctets();
    void messageListedWithoutSize();
    void twoRetrievalsTwoReaders();
    void retrieveThatDoesNothing_data();
    void retrieveThatDoesNothing();
    void refusedRetrClosesReader();
    void cutShortKeepsLines_data();
    void cutShortKeepsLines();
    void statusWordsAreExact();
    void failedSendEndsRetrieval();
    void slowMessageNeverTimesOut();
};

void TestSessionRetrieve::readsOneMessage()
{
    Conversation c;
    c.list({"1 120", "2 300"});
    const qsizetype mark = c.seen.log.size();

    c.session.retrieve(1);
    QCOMPARE(c.seen.status, QByteArray("Retrieving message 1..."));
    QCOMPARE(c.sent(), QByteArrayList{"retr 1"});
    QCOMPARE(c.phase(), Phase::Retrieving);
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 120);
    QCOMPARE(c.seen.progressValue, 0);
    QCOMPARE(c.seen.readers.size(), 1);
    QCOMPARE(c.seen.readers[0].number, 1u);
    QVERIFY(!c.seen.readers[0].shown);

    c.server("+OK 120 octets");
    QVERIFY(c.seen.readers[0].shown);
    QCOMPARE(c.seen.readers[0].lines, QByteArrayList{});
    c.server("Subject: hi");
    c.server("");
    c.server("Body text.");
    QCOMPARE(c.phase(), Phase::Retrieving);
    QVERIFY(!c.seen.readers[0].complete);
    c.server(".");

    QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"Subject: hi", "", "Body text."}));
    QVERIFY(c.seen.readers[0].complete);
    QVERIFY(!c.seen.readers[0].refused);
    QCOMPARE(c.seen.status, QByteArray("Done"));
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.seen.progressValue, 13 + 2 + 12);
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(c.sent(), QByteArrayList{});
    // The status line is logged, the message itself is not.
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Retrieving message 1...", "<Server> +OK 120 octets", "Done"}));
}

// sent: one line of the message as the server sends it (without CR LF); shown: the line the
// reader gets.
void TestSessionRetrieve::linesKeptAsSent_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("doubled-dot-loses-one") << QByteArray("..leading") << QByteArray(".leading");
    QTest::newRow("lone-doubled-dot") << QByteArray("..") << QByteArray(".");
    QTest::newRow("tripled-dot") << QByteArray("...") << QByteArray("..");
    QTest::newRow("single-dot-and-text") << QByteArray(".x") << QByteArray(".x");
    QTest::newRow("blank-then-dot-is-a-line") << QByteArray(" .") << QByteArray(" .");
    QTest::newRow("dot-then-blank-is-a-line") << QByteArray(". ") << QByteArray(". ");
    QTest::newRow("dot-then-tab-is-a-line") << QByteArray(".\t") << QByteArray(".\t");
    QTest::newRow("leading-blanks-stay") << QByteArray("   indented") << QByteArray("   indented");
    QTest::newRow("leading-tab-stays") << QByteArray("\tTab") << QByteArray("\tTab");
    QTest::newRow("trailing-blanks-stay") << QByteArray("trailing   ") << QByteArray("trailing   ");
    QTest::newRow("trailing-tab-stays") << QByteArray("text\t") << QByteArray("text\t");
    QTest::newRow("empty-line-stays") << QByteArray("") << QByteArray("");
    QTest::newRow("blanks-only") << QByteArray("   ") << QByteArray("   ");
    QTest::newRow("plus-ok-is-data") << QByteArray("+OK not a status") << QByteArray("+OK not a status");
    QTest::newRow("bare-plus-ok-is-data") << QByteArray("+OK") << QByteArray("+OK");
    QTest::newRow("minus-err-is-data") << QByteArray("-ERR not a status") << QByteArray("-ERR not a status");
    QTest::newRow("bare-minus-err-is-data") << QByteArray("-ERR") << QByteArray("-ERR");
    QTest::newRow("lone-lf-inside-line") << QByteArray("a\nb") << QByteArray("a\nb");
    QTest::newRow("high-bytes") << QByteArray("caf\xe9 \xc3\xa9") << QByteArray("caf\xe9 \xc3\xa9");
}

void TestSessionRetrieve::linesKeptAsSent()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, shown);

    for (const bool oneArrival : {false, true}) {
        const QByteArray how = oneArrival ? "reply in one arrival" : "one line per arrival";
        Conversation c;
        c.list({"4 500"});
        c.session.retrieve(4);
        const QByteArrayList reply{"+OK", "first", sent, "last", "."};
        if (oneArrival) {
            c.serverLines(reply);
        } else {
            for (const QByteArray &line : reply)
                c.server(line);
        }
        QVERIFY2(c.seen.readers.size() == 1, how.constData());
        QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"first", shown, "last"}));
        QVERIFY2(c.seen.readers[0].complete, how.constData());
        QCOMPARE(c.seen.status, QByteArray("Done"));
        QCOMPARE(c.phase(), Phase::Ready);
    }
}

void TestSessionRetrieve::lineEndSplitAcrossArrivals()
{
    Conversation c;
    c.list({"4 500"});
    c.session.retrieve(4);
    // The CR ending "abc" arrives without its LF, which comes only in the next arrival; the line
    // must be handed over once, neither early nor twice.
    c.net.deliver("+OK\r\nabc\r");
    c.net.deliver("\n  def\r");
    c.net.deliver("\n");
    // By now the empty line has completed across two arrivals, and the terminating dot arrives
    // with only its CR.
    c.net.deliver("\r\n.\r");
    // Done already shows before the last LF comes: the dot and its CR are enough to end the
    // retrieval.
    QCOMPARE(c.seen.status, QByteArray("Done"));
    c.net.deliver("\n");
    QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"abc", "  def", ""}));
    // Each CR LF counted once, wherever the arrivals cut it.
    QCOMPARE(c.seen.progressValue, (3 + 2) + (5 + 2) + (0 + 2));
    QCOMPARE(c.phase(), Phase::Ready);

    // The LF after the message's last CR is no part of the next reply.
    c.session.retrieve(4);
    c.net.deliver("+OK\r\n");
    // The second reader is shown on this +OK, so the leftover LF was neither read as a line nor
    // allowed to spoil the status line.
    QVERIFY(c.seen.readers[1].shown);
    c.net.deliver("x\r\n.\r\n");
    QCOMPARE(c.seen.readers[1].lines, QByteArrayList{"x"});
}

void TestSessionRetrieve::oneBatchPerArrival()
{
    Conversation c;
    c.list({"1 500"});
    c.session.retrieve(1);
    // The status line and two message lines in one arrival open the reader and hand both lines
    // over together, as a single batch.
    c.net.deliver("+OK\r\none\r\ntwo\r\n");
    QVERIFY(c.seen.readers[0].shown);
    QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"one", "two"}));
    QCOMPARE(c.seen.readers[0].batches, 1);

    // The trailing "fi" is an unfinished line; it is held back while the two complete lines go
    // over as the second batch.
    c.net.deliver("three\r\nfour\r\nfi");
    QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"one", "two", "three", "four"}));
    QCOMPARE(c.seen.readers[0].batches, 2);

    // A piece that completes no line hands nothing over.
    c.net.deliver("ve");
    QCOMPARE(c.seen.readers[0].batches, 2);

    // This arrival completes "five" from the held pieces, adds "six" and ends the message, all in
    // a third batch.
    c.net.deliver("\r\nsix\r\n.\r\n");
    QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"one", "two", "three", "four", "five", "six"}));
    QCOMPARE(c.seen.readers[0].batches, 3);
    QVERIFY(c.seen.readers[0].complete);
    QCOMPARE(c.seen.status, QByteArray("Done"));
}

// The reply in two or three arrivals, cut after every byte: the reader gets every line once,
// whole and dot-unstuffed, and nothing beyond them; the bar counts each line once.
void TestSessionRetrieve::replyCutAnywhere()
{
    // The reply holds a dot-stuffed line, a lone doubled dot, a bare LF inside a line, an empty
    // line and bytes above 127, so some cut falls inside each of them, and between every CR and
    // its LF.
    const QByteArray reply = "+OK 60 octets\r\nSubject: cut\r\n\r\n..dotted\r\na\nb\r\n  \xC3\xA9t\xE9\r\n"
                             "..\r\nlast\r\n.\r\n";
    const QByteArrayList lines{"Subject: cut", "", ".dotted", "a\nb", "  \xC3\xA9t\xE9", ".", "last"};
    // The count uses the lines as shown, each plus two: ".dotted" counts 9 though "..dotted" takes
    // 10 bytes on the wire. The total is 47, below the listed 500, so the cap on the bar cannot
    // hide a miscount.
    qint64 octets = 0;
    for (const QByteArray &line : lines)
        octets += line.size() + 2;
    for (qsizetype cut = 1; cut < reply.size(); ++cut) {
        // The middle piece is either one byte, giving three arrivals, or everything after the cut,
        // giving two; the third delivery happens only when bytes remain.
        for (const qsizetype piece : {qsizetype(1), reply.size()}) {
            const QByteArray where = "cut at " + QByteArray::number(cut) + ", middle piece " + QByteArray::number(piece);
            Conversation c;
            c.list({"1 500"});
            c.session.retrieve(1);
            c.net.deliver(reply.left(cut));
            c.net.deliver(reply.mid(cut, piece));
            if (cut + piece < reply.size())
                c.net.deliver(reply.mid(cut + piece));
            QVERIFY2(c.seen.status == "Done", where.constData());
            QVERIFY2(c.seen.readers.size() == 1, where.constData());
            QVERIFY2(c.seen.readers[0].lines == lines, where.constData());
            // Nothing of the terminator or of a later line may linger with the reader after its
            // seven lines.
            QVERIFY2(c.seen.readers[0].bytesAfterLastLine == 0, where.constData());
            // At most one batch per arrival, so three arrivals give at most three batches.
            QVERIFY2(c.seen.readers[0].batches <= 3, where.constData());
            QVERIFY2(c.seen.progressValue == octets, where.constData());
        }
    }
}

// size: the listed size; lines: the message; value: where the bar stands after the last line.
void TestSessionRetrieve::progressCountsOctets_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<QByteArrayList>("lines");
    // maximum is the bar's maximum, which comes from the listed size.
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("value");

    QTest::newRow("line-and-its-line-end") << QByteArray("300") << QByteArrayList{"0123456789"} << qint64(300)
                                           << qint64(12);
    QTest::newRow("empty-line-counts-its-line-end") << QByteArray("300") << QByteArrayList{"ab", "", "cde"}
                                                    << qint64(300) << qint64(4 + 2 + 5);
    QTest::newRow("blanks-count") << QByteArray("300") << QByteArrayList{"  x\t"} << qint64(300) << qint64(6);
    QTest::newRow("whole-message-fills-the-bar") << QByteArray("12") << QByteArrayList{"abc", "", "defg"}
                                                 << qint64(12) << qint64(12);
    // Ten bytes plus CR LF make 12, but the bar stops at the listed 5.
    QTest::newRow("never-beyond-the-listed-size") << QByteArray("5") << QByteArrayList{"0123456789"} << qint64(5)
                                                  << qint64(5);
    // With a maximum of zero the value stays at zero, though "abc" would count 5.
    QTest::newRow("listed-size-zero") << QByteArray("0") << QByteArrayList{"abc"} << qint64(0) << qint64(0);
    // No lines between +OK and the dot: the bar stays at zero and the reader gets an empty list.
    QTest::newRow("empty-message") << QByteArray("300") << QByteArrayList{} << qint64(300) << qint64(0);
}

void TestSessionRetrieve::progressCountsOctets()
{
    QFETCH(QByteArray, size);
    QFETCH(QByteArrayList, lines);
    QFETCH(qint64, maximum);
    QFETCH(qint64, value);

    Conversation c;
    c.list({"3 " + size});
    c.session.retrieve(3);
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, maximum);
    c.server("+OK");
    for (const QByteArray &line : lines)
        c.server(line);
    QCOMPARE(c.seen.progressValue, value);
    // The bar stays visible with all lines in; only the terminating dot hides it.
    QVERIFY(c.seen.progressVisible);
    c.server(".");
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.seen.readers[0].lines, lines);
}

void TestSessionRetrieve::messageListedWithoutSize()
{
    Conversation c;
    // A list line with a number but no size still lists the message.
    c.list({"7"});
    QCOMPARE(c.numbers(), QByteArrayList{"7"});
    c.session.retrieve(7);
    QCOMPARE(c.sent(), QByteArrayList{"retr 7"});
    QCOMPARE(c.seen.status, QByteArray("Retrieving message 7..."));
    QVERIFY(c.seen.progressVisible);
    // With no size known the maximum is zero, and the value stays zero as lines come, as in the
    // listed-size-zero row.
    QCOMPARE(c.seen.progressMaximum, 0);
    c.server("+OK");
    c.server("hello");
    QCOMPARE(c.seen.progressValue, 0);
    c.server(".");
    QCOMPARE(c.seen.status, QByteArray("Done"));
    QCOMPARE(c.seen.readers.size(), 1);
    QCOMPARE(c.seen.readers[0].lines, QByteArrayList{"hello"});
    QVERIFY(c.seen.readers[0].complete);
    QCOMPARE(c.phase(), Phase::Ready);
}

void TestSessionRetrieve::twoRetrievalsTwoReaders()
{
    Conversation c;
    c.list({"1 100", "2 200"});
    c.session.retrieve(1);
    c.server("+OK");
    c.server("one");
    c.server(".");
    // Issued only after the first message has ended; the bar's maximum then becomes message 2's
    // listed 200.
    c.session.retrieve(2);
    QCOMPARE(c.sent(), (QByteArrayList{"retr 1", "retr 2"}));
    QCOMPARE(c.seen.progressMaximum, 200);
    c.server("+OK");
    c.server("two");
    c.server(".");

    // Each retrieval gets its own reader, in order, and the first keeps its lines after the second
    // ends.
    QCOMPARE(c.seen.readers.size(), 2);
    QCOMPARE(c.seen.readers[0].number, 1u);
    QCOMPARE(c.seen.readers[0].lines, QByteArrayList{"one"});
    QVERIFY(c.seen.readers[0].shown);
    QVERIFY(c.seen.readers[0].complete);
    QCOMPARE(c.seen.readers[1].number, 2u);
    QCOMPARE(c.seen.readers[1].lines, QByteArrayList{"two"});
    QVERIFY(c.seen.readers[1].shown);
    QVERIFY(c.seen.readers[1].complete);
    QCOMPARE(c.seen.status, QByteArray("Done"));
}

void TestSessionRetrieve::retrieveThatDoesNothing_data()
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

void TestSessionRetrieve::retrieveThatDoesNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    // Each situation leaves the session where retrieve must do nothing: logIn stops while the
    // count is still being listed, connectToServer stops before the connection is made, and the
    // remaining cases start from a listed mailbox.
    if (situation == "listing") {
        c.logIn();
    } else if (situation == "connecting") {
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
    // Drains the commands the setup sent, so the check below sees only what retrieve(2) sends.
    c.sent();
    // Log, phase and reader count are taken just before the call; none of them may change.
    const QByteArrayList log = c.seen.log;
    const Phase phase = c.phase();
    const qsizetype readers = c.seen.readers.size();

    c.session.retrieve(2);
    QCOMPARE(c.sent(), QByteArrayList{});
    // Queued network events are delivered as well, so an effect that would only show later is
    // caught too.
    c.net.deliverQueued();
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
    QCOMPARE(c.seen.readers.size(), readers);
}

void TestSessionRetrieve::refusedRetrClosesReader()
{
    Conversation c;
    c.list({"1 100", "2 200"});
    const qsizetype mark = c.seen.log.size();
    c.session.retrieve(1);
    // The reader made for the retr is kept, but marked refused and never shown.
    c.server("-ERR no such message");

    QCOMPARE(c.seen.readers.size(), 1);
    QVERIFY(c.seen.readers[0].refused);
    QVERIFY(!c.seen.readers[0].shown);
    QCOMPARE(c.seen.readers[0].lines, QByteArrayList{});
    // The status repeats the server's line after "Error - ".
    QCOMPARE(c.seen.status, QByteArray("Error - <Server> -ERR no such message"));
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Retrieving message 1...", "<Server> -ERR no such message",
                                                    "Error - <Server> -ERR no such message"}));

    // No time-out follows: nothing is awaited.
    c.ticks(60);
    QVERIFY(!c.timedOut());
    QCOMPARE(c.phase(), Phase::Ready);

    // The connection stays usable.
    c.session.retrieve(2);
    // Nothing drained the sent commands earlier in this test, so both show here.
    QCOMPARE(c.sent(), (QByteArrayList{"retr 1", "retr 2"}));
    c.server("+OK");
    c.server("fine");
    c.server(".");
    QCOMPARE(c.seen.readers.size(), 2);
    QCOMPARE(c.seen.readers[1].lines, QByteArrayList{"fine"});
    QCOMPARE(c.seen.status, QByteArray("Done"));
}

void TestSessionRetrieve::cutShortKeepsLines_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<QByteArray>("status");
    // endsConnection marks the rows after which the session must be disconnected; the other two
    // rows leave that unchecked.
    QTest::addColumn<bool>("endsConnection");

    QTest::newRow("user-disconnects") << QByteArray("disconnect") << QByteArray("Disconnected") << true;
    QTest::newRow("server-closes") << QByteArray("close") << QByteArray("Connection closed by host") << true;
    // The code 10054 is passed to fail() below; the status shows the code with its name.
    QTest::newRow("connection-reset") << QByteArray("reset") << QByteArray("Error - 10054: WSAECONNRESET") << false;
    // This row waits the whole 60 ticks with no data.
    QTest::newRow("server-falls-silent") << QByteArray("silent") << QByteArray("Error - Server response timed out")
                                         << false;
}

void TestSessionRetrieve::cutShortKeepsLines()
{
    QFETCH(QByteArray, how);
    QFETCH(QByteArray, status);
    QFETCH(bool, endsConnection);

    Conversation c;
    c.list({"1 100"});
    c.session.retrieve(1);
    c.server("+OK");
    c.server("line one");
    // This arrival ends with an unfinished "line t", which no CR LF ever completes.
    c.net.deliver("line two\r\nline t");
    if (how == "disconnect")
        c.session.disconnectFromServer();
    else if (how == "close")
        c.net.closeByServer();
    else if (how == "reset")
        c.net.fail(10054);
    else
        c.ticks(60);

    QCOMPARE(c.seen.status, status);
    QCOMPARE(c.seen.readers.size(), 1);
    // Only complete lines stay; the unfinished piece is dropped, and the reader counts as complete
    // though the dot never came.
    QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"line one", "line two"}));
    QVERIFY(c.seen.readers[0].complete);
    QVERIFY(!c.seen.readers[0].refused);
    QVERIFY(!c.seen.progressVisible);
    // Every path leaves the session not busy, so a new command can start.
    QVERIFY(!c.session.isBusy());
    if (endsConnection) {
        QVERIFY(!c.session.isConnected());
        QCOMPARE(c.phase(), Phase::Disconnected);
    }

    // What still comes belongs to no retrieval.
    c.server("ost line");
    // Not even a terminating dot changes the reader or the status.
    c.server(".");
    QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"line one", "line two"}));
    QCOMPARE(c.seen.status, status);
}

void TestSessionRetrieve::statusWordsAreExact()
{
    Conversation c;
    c.list({"1 100"});
    c.session.retrieve(1);
    // The mark is taken after retrieve, so the log below holds only the server's lines and what
    // follows them.
    const qsizetype mark = c.seen.log.size();

    // No status word: ignored, but logged as the server's line.
    for (const QByteArray &line : QByteArrayList{"+ok", "+OK,", "-ERR,", "early text", "."})
        c.server(line);
    QCOMPARE(c.seen.readers.size(), 1);
    // None of the five lines counted as the status: the reader is neither shown nor refused and
    // the phase still waits, so even a lone dot before +OK ends nothing.
    QVERIFY(!c.seen.readers[0].shown);
    QVERIFY(!c.seen.readers[0].refused);
    QCOMPARE(c.phase(), Phase::Retrieving);

    c.server("+OK");
    c.server("text");
    c.server(".");
    QVERIFY(c.seen.readers[0].shown);
    QCOMPARE(c.seen.readers[0].lines, QByteArrayList{"text"});
    // Every ignored line is logged with the <Server> prefix, as is the +OK; the message line
    // "text" is not, and Done follows.
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> +ok", "<Server> +OK,", "<Server> -ERR,",
                                                    "<Server> early text", "<Server> .", "<Server> +OK", "Done"}));
}

void TestSessionRetrieve::failedSendEndsRetrieval()
{
    Conversation c;
    c.list({"1 100"});
    // The next write fails with 10054.
    c.net.writeError = 10054;
    c.session.retrieve(1);
    // The failure is not reported during the call: the status still reads Retrieving until queued
    // events are delivered.
    QCOMPARE(c.seen.status, QByteArray("Retrieving message 1..."));
    c.net.deliverQueued();

    QCOMPARE(c.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!c.seen.progressVisible);
    QVERIFY(!c.session.isBusy());
    // The reader made for the command is marked complete but was never shown, since no +OK came.
    QCOMPARE(c.seen.readers.size(), 1);
    QVERIFY(c.seen.readers[0].complete);
    QVERIFY(!c.seen.readers[0].shown);
    // The error stays: no time-out replaces it.
    c.ticks(60);
    QCOMPARE(c.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!c.timedOut());
}

void TestSessionRetrieve::slowMessageNeverTimesOut()
{
    Conversation c;
    c.list({"1 100"});
    c.session.retrieve(1);
    // Forty ticks between every step make 200 in all, longer than one time-out, yet each line
    // restarts the count.
    c.ticks(40);
    c.server("+OK");
    for (const QByteArray &line : QByteArrayList{"one", "", "three"}) {
        c.ticks(40);
        c.server(line);
    }
    c.ticks(40);
    QCOMPARE(c.phase(), Phase::Retrieving);
    c.server(".");
    QVERIFY(!c.timedOut());
    QCOMPARE(c.seen.status, QByteArray("Done"));
    QCOMPARE(c.seen.readers[0].lines, (QByteArrayList{"one", "", "three"}));

    // Silence after a line ends it 60 ticks later.
    c.session.retrieve(1);
    c.server("+OK");
    c.server("one");
    // Fifty-nine ticks after the line the retrieval is still running; the 60th ends it.
    c.ticks(59);
    QCOMPARE(c.phase(), Phase::Retrieving);
    c.ticks(1);
    QCOMPARE(c.seen.status, QByteArray("Error - Server response timed out"));
    // The second reader, cut short, is marked complete with what it had.
    QVERIFY(c.seen.readers[1].complete);
}

QTEST_GUILESS_MAIN(TestSessionRetrieve)
#include "tst_session_retrieve.moc"
