// Reading POP3 replies line by line: the status words, trimming, single-line and multi-line
// replies, raw and trimmed data lines, dot-stuffing, and lines that are no reply at all.
#include "pop3/ReplyReader.h"

#include "ByteLiterals.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using vellmo::test::raw;

namespace {

using Kind = ReplyReader::Kind;

// An item as one readable word and its text: "+OK ...", "-ERR ...", "data:...", "end",
// "other:...".
QByteArray describe(const ReplyReader::Item &item)
{
    switch (item.kind) {
    case Kind::Status:
        return (item.ok ? "status+ " : "status- ") + item.text;
    case Kind::Data:
        return "data:" + item.text;
    case Kind::End:
        return "end";
    case Kind::Other:
        return "other:" + item.text;
    case Kind::Continuation:
        return "continue:" + item.text;
    }
    return "?";
}

Request singleLine(const QByteArray &command)
{
    return {command, false, false, true};
}

Request multiLine(const QByteArray &command, bool raw)
{
    return {command, true, raw, true};
}

// Reads the lines in turn while a reply is awaited; a line that would come after the reply
// ended is a mistake of the test and shows as "<not awaited>".
QByteArrayList readAll(ReplyReader &reader, const QByteArrayList &lines)
{
    QByteArrayList items;
    for (const QByteArray &line : lines) {
        if (!reader.expecting()) {
            items << "<not awaited>";
            break;
        }
        items << describe(reader.read(line));
    }
    return items;
}

} // namespace

class TestReplyReader : public QObject {
    Q_OBJECT

private slots:
    void statusWords_data();
    void statusWords();
    void trimmed_data();
    void trimmed();
    void replies_data();
    void replies();
    void singleLineReplyEndsWithItsStatus();
    void otherLinesKeepTheStatusAwaited();
    void expectStartsAFreshReply();
    void continuationsOnlyInAnExchange_data();
    void continuationsOnlyInAnExchange();
    void clearStopsAwaiting();
    void requestIsKept();
};

// Each line read where the status of a single-line reply is awaited.
void TestReplyReader::statusWords_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("item");

    QTest::newRow("ok-alone") << QByteArray("+OK") << QByteArray("status+ +OK");
    QTest::newRow("ok-with-text") << QByteArray("+OK POP3 server ready") << QByteArray("status+ +OK POP3 server ready");
    QTest::newRow("err-alone") << QByteArray("-ERR") << QByteArray("status- -ERR");
    QTest::newRow("err-with-text") << QByteArray("-ERR no such message") << QByteArray("status- -ERR no such message");
    QTest::newRow("ok-lower-case") << QByteArray("+ok") << QByteArray("other:+ok");
    QTest::newRow("ok-mixed-case") << QByteArray("+Ok fine") << QByteArray("other:+Ok fine");
    QTest::newRow("err-lower-case") << QByteArray("-err bad") << QByteArray("other:-err bad");
    QTest::newRow("ok-with-comma") << QByteArray("+OK,") << QByteArray("other:+OK,");
    QTest::newRow("ok-with-comma-and-text") << QByteArray("+OK, fine") << QByteArray("other:+OK, fine");
    QTest::newRow("err-run-on") << QByteArray("-ERRx") << QByteArray("other:-ERRx");
    QTest::newRow("ok-run-on") << QByteArray("+OKAY") << QByteArray("other:+OKAY");
    QTest::newRow("ok-without-plus") << QByteArray("OK") << QByteArray("other:OK");
    QTest::newRow("star-line") << QByteArray("* hello") << QByteArray("other:* hello");
    QTest::newRow("empty-line") << QByteArray("") << QByteArray("other:");
    QTest::newRow("dot") << QByteArray(".") << QByteArray("other:.");
    QTest::newRow("ok-padded-with-blanks") << QByteArray("   +OK padded  ") << QByteArray("status+ +OK padded");
    QTest::newRow("err-padded-with-tabs") << QByteArray("\t-ERR x\t") << QByteArray("status- -ERR x");
    QTest::newRow("ok-padded-with-control-bytes")
        << raw("\x01\x1f+OK \x7f\x0b\0") << QByteArray("status+ +OK \x7f");
    QTest::newRow("ok-with-inner-blanks-kept") << QByteArray("+OK  2   300") << QByteArray("status+ +OK  2   300");
    QTest::newRow("other-is-trimmed-too") << QByteArray("  junk  ") << QByteArray("other:junk");
}

void TestReplyReader::statusWords()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, item);

    ReplyReader reader;
    reader.expect(singleLine("noop"));
    QCOMPARE(describe(reader.read(line)), item);
    // A status line ends the single-line reply; any other line leaves the status awaited.
    QCOMPARE(reader.expecting(), !item.startsWith("status"));
    QVERIFY(!reader.inData());
}

void TestReplyReader::trimmed_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("result");

    QTest::newRow("nothing-to-trim") << QByteArray("+OK 1 2") << QByteArray("+OK 1 2");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("only-blanks") << QByteArray(" \t \t") << QByteArray();
    QTest::newRow("blanks-both-ends") << QByteArray("  a b  ") << QByteArray("a b");
    QTest::newRow("tabs-both-ends") << QByteArray("\ta\tb\t") << QByteArray("a\tb");
    QTest::newRow("zero-bytes") << raw("\0a\0") << QByteArray("a");
    QTest::newRow("every-control-byte") << raw("\x01\x02\x1f a \x1e\x0d\x0a") << QByteArray("a");
    QTest::newRow("code-32-and-below-only") << raw("\0\x01\x10\x1f\x20") << QByteArray();
    QTest::newRow("delete-kept") << QByteArray("\x7f" "a\x7f") << QByteArray("\x7f" "a\x7f");
    QTest::newRow("high-bytes-kept") << QByteArray("\xa0" "caf\xe9\xa0") << QByteArray("\xa0" "caf\xe9\xa0");
    QTest::newRow("exclamation-mark-kept") << QByteArray("!a!") << QByteArray("!a!");
}

void TestReplyReader::trimmed()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, result);
    QCOMPARE(ReplyReader::trimmed(line), result);
}

// Whole replies: the request, the lines as cut, what is read from each, and whether a reply
// is still awaited afterwards.
void TestReplyReader::replies_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("rawData");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArrayList>("items");
    QTest::addColumn<bool>("awaitedAfter");

    QTest::newRow("single-line-ok") << false << false << QByteArrayList{"+OK 3 400"}
                                    << QByteArrayList{"status+ +OK 3 400"} << false;
    QTest::newRow("single-line-err") << false << false << QByteArrayList{"-ERR no"}
                                     << QByteArrayList{"status- -ERR no"} << false;
    QTest::newRow("list-reply")
        << true << false << QByteArrayList{"+OK 2 messages", "1 120", "2 3400", "."}
        << QByteArrayList{"status+ +OK 2 messages", "data:1 120", "data:2 3400", "end"} << false;
    QTest::newRow("empty-list") << true << false << QByteArrayList{"+OK", "."}
                                << QByteArrayList{"status+ +OK", "end"} << false;
    QTest::newRow("data-still-to-come")
        << true << false << QByteArrayList{"+OK", "1 120"} << QByteArrayList{"status+ +OK", "data:1 120"} << true;
    QTest::newRow("status-words-inside-data-are-data")
        << true << true << QByteArrayList{"+OK", "-ERR quoted", "+OK again", "."}
        << QByteArrayList{"status+ +OK", "data:-ERR quoted", "data:+OK again", "end"} << false;
    QTest::newRow("raw-data-keeps-blanks-and-tabs")
        << true << true << QByteArrayList{"+OK", "  indented\t", "\tx ", "", "."}
        << QByteArrayList{"status+ +OK", "data:  indented\t", "data:\tx ", "data:", "end"} << false;
    QTest::newRow("trimmed-data-drops-blanks-and-tabs")
        << true << false << QByteArrayList{"+OK", "  1 120\t", "\t2 3400 ", "."}
        << QByteArrayList{"status+ +OK", "data:1 120", "data:2 3400", "end"} << false;
    QTest::newRow("status-line-trimmed-in-raw-mode-too")
        << true << true << QByteArrayList{"  +OK message follows \t", "x", "."}
        << QByteArrayList{"status+ +OK message follows", "data:x", "end"} << false;
    QTest::newRow("doubled-dot-loses-one")
        << true << true << QByteArrayList{"+OK", "..", "..x", "...", "a..", "."}
        << QByteArrayList{"status+ +OK", "data:.", "data:.x", "data:..", "data:a..", "end"} << false;
    QTest::newRow("doubled-dot-after-trimming")
        << true << false << QByteArrayList{"+OK", "  ..x  ", "."}
        << QByteArrayList{"status+ +OK", "data:.x", "end"} << false;
    QTest::newRow("doubled-dot-behind-a-blank-kept-in-raw-mode")
        << true << true << QByteArrayList{"+OK", " ..x", "."}
        << QByteArrayList{"status+ +OK", "data: ..x", "end"} << false;
    QTest::newRow("blank-dot-is-data-in-raw-mode")
        << true << true << QByteArrayList{"+OK", " .", ". ", "\t.", "."}
        << QByteArrayList{"status+ +OK", "data: .", "data:. ", "data:\t.", "end"} << false;
    QTest::newRow("blank-dot-ends-trimmed-data")
        << true << false << QByteArrayList{"+OK", "1 120", " ."}
        << QByteArrayList{"status+ +OK", "data:1 120", "end"} << false;
    QTest::newRow("dot-blank-tab-ends-trimmed-data")
        << true << false << QByteArrayList{"+OK", ". \t"} << QByteArrayList{"status+ +OK", "end"} << false;
    QTest::newRow("err-ends-a-multi-line-request")
        << true << false << QByteArrayList{"-ERR no such message"} << QByteArrayList{"status- -ERR no such message"}
        << false;
    QTest::newRow("err-ends-a-raw-multi-line-request")
        << true << true << QByteArrayList{"-ERR"} << QByteArrayList{"status- -ERR"} << false;
    QTest::newRow("other-lines-before-a-single-line-status")
        << false << false << QByteArrayList{"* hello", "+ok", "+OK"}
        << QByteArrayList{"other:* hello", "other:+ok", "status+ +OK"} << false;
    QTest::newRow("other-lines-before-a-multi-line-status")
        << true << false << QByteArrayList{"junk", "", "1 120", "+OK", "1 120", "."}
        << QByteArrayList{"other:junk", "other:", "other:1 120", "status+ +OK", "data:1 120", "end"} << false;
    QTest::newRow("dot-before-the-status-ends-nothing")
        << true << false << QByteArrayList{".", "+OK", "."} << QByteArrayList{"other:.", "status+ +OK", "end"} << false;
    QTest::newRow("other-lines-then-err")
        << true << true << QByteArrayList{"-ERRx", "-ERR gone"} << QByteArrayList{"other:-ERRx", "status- -ERR gone"}
        << false;
}

void TestReplyReader::replies()
{
    QFETCH(bool, multi);
    QFETCH(bool, rawData);
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArrayList, items);
    QFETCH(bool, awaitedAfter);

    ReplyReader reader;
    reader.expect(multi ? multiLine("retr 1", rawData) : singleLine("stat"));
    QVERIFY(reader.expecting());
    QVERIFY(!reader.inData());
    QCOMPARE(readAll(reader, lines), items);
    QCOMPARE(reader.expecting(), awaitedAfter);
    // Data lines are being read exactly while a multi-line reply has begun and not ended.
    QCOMPARE(reader.inData(), awaitedAfter && items.contains("status+ +OK"));
}

void TestReplyReader::singleLineReplyEndsWithItsStatus()
{
    ReplyReader reader;
    reader.expect(singleLine("user bob"));
    const ReplyReader::Item item = reader.read("+OK");
    QCOMPARE(item.kind, Kind::Status);
    QVERIFY(item.ok);
    QVERIFY(!reader.expecting());
    QVERIFY(!reader.inData());

    // The next command's reply is read afresh: a "-ERR" now is its status.
    reader.expect(singleLine("pass secret"));
    const ReplyReader::Item refused = reader.read("-ERR invalid password");
    QCOMPARE(refused.kind, Kind::Status);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.text, QByteArray("-ERR invalid password"));
    QVERIFY(!reader.expecting());
}

void TestReplyReader::otherLinesKeepTheStatusAwaited()
{
    ReplyReader reader;
    reader.expect(multiLine("list", false));
    for (const QByteArray &line : QByteArrayList{"* notice", "+OK,", "-ERRx", "", "."}) {
        const ReplyReader::Item item = reader.read(line);
        QCOMPARE(item.kind, Kind::Other);
        QVERIFY(!item.ok);
        QVERIFY(reader.expecting());
        QVERIFY(!reader.inData());
    }
    QCOMPARE(reader.read("+OK").kind, Kind::Status);
    QVERIFY(reader.inData());
}

// "+ " and base64, or a bare "+", continue a SASL exchange (RFC 5034) and leave its status
// awaited; for any other command they are lines that answer nothing.
void TestReplyReader::continuationsOnlyInAnExchange_data()
{
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<QByteArrayList>("items");

    QTest::newRow("auth") << true
                          << QByteArrayList{"continue:", "continue:", "continue:cj1meXVq", "other:+abc", "other:+ok",
                                            "status+ +OK done"};
    QTest::newRow("user") << false
                          << QByteArrayList{"other:+", "other:+", "other:+ cj1meXVq", "other:+abc", "other:+ok",
                                            "status+ +OK done"};
}

void TestReplyReader::continuationsOnlyInAnExchange()
{
    QFETCH(bool, exchange);
    QFETCH(QByteArrayList, items);

    ReplyReader reader;
    Request request = singleLine(exchange ? "auth PLAIN" : "user bob");
    request.exchange = exchange;
    reader.expect(request);
    QCOMPARE(readAll(reader, {"+ ", "+", "+ cj1meXVq  ", "+abc", "+ok", "+OK done"}), items);
    QVERIFY(!reader.expecting());
}

// A new expect() in the middle of a reply forgets it: the next status is awaited again.
void TestReplyReader::expectStartsAFreshReply()
{
    ReplyReader reader;
    reader.expect(multiLine("retr 1", true));
    QCOMPARE(readAll(reader, {"+OK", "Subject: x"}), (QByteArrayList{"status+ +OK", "data:Subject: x"}));
    QVERIFY(reader.inData());

    reader.expect(singleLine("noop"));
    QVERIFY(reader.expecting());
    QVERIFY(!reader.inData());
    QCOMPARE(readAll(reader, {".", "body line", "+OK"}), (QByteArrayList{"other:.", "other:body line", "status+ +OK"}));
    QVERIFY(!reader.expecting());
}

void TestReplyReader::clearStopsAwaiting()
{
    ReplyReader reader;
    QVERIFY(!reader.expecting());
    QVERIFY(!reader.inData());

    reader.expect(multiLine("list", false));
    QCOMPARE(describe(reader.read("+OK")), QByteArray("status+ +OK"));
    QVERIFY(reader.inData());
    reader.clear();
    QVERIFY(!reader.expecting());
    QVERIFY(!reader.inData());

    // After a clear, the same request starts from its status again.
    reader.expect(multiLine("list", false));
    QCOMPARE(readAll(reader, {"1 120", "+OK", "1 120", "."}),
             (QByteArrayList{"other:1 120", "status+ +OK", "data:1 120", "end"}));
}

void TestReplyReader::requestIsKept()
{
    ReplyReader reader;
    const Request top{"top 3 0", true, true, false};
    reader.expect(top);
    QCOMPARE(reader.request().command, QByteArray("top 3 0"));
    QVERIFY(reader.request().multiLine);
    QVERIFY(reader.request().rawData);
    QVERIFY(!reader.request().logged);
    QCOMPARE(readAll(reader, {"+OK", "From: a", "."}), (QByteArrayList{"status+ +OK", "data:From: a", "end"}));
    // The request stays readable after its reply ended.
    QCOMPARE(reader.request().command, QByteArray("top 3 0"));
}

VELLMO_TEST_CLASS(TestReplyReader);
#include "connection_replies.moc"
