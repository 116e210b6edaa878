// Cutting the bytes from the server into lines: which lines come out of which pieces, what
// waits for more bytes, zero bytes, and forgetting a partial line.
#include "pop3/LineChannel.h"

#include "ByteLiterals.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using vellmo::test::raw;

namespace {

// Every line that is complete now.
QByteArrayList takeAll(LineChannel &channel)
{
    QByteArrayList lines;
    QByteArray line;
    while (channel.takeLine(line))
        lines << line;
    return lines;
}

// The pieces as they arrive, the lines taken after each one (as the session does).
QByteArrayList linesTakenPieceByPiece(const QByteArrayList &pieces)
{
    LineChannel channel;
    QByteArrayList lines;
    for (const QByteArray &piece : pieces) {
        channel.append(piece);
        lines += takeAll(channel);
    }
    return lines;
}

} // namespace

class TestLineChannel : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void sameLinesWhateverThePieces_data();
    void sameLinesWhateverThePieces();
    void textAfterLastCrWaits();
    void nothingBeforeTheFirstLineEnd();
    void megabyteLineComesOutWhole();
    void manyLinesThenAPartialOne();
    void clearForgetsWhatWaits_data();
    void clearForgetsWhatWaits();
    void waitingCountsTheLineStillArriving_data();
    void waitingCountsTheLineStillArriving();
};

// pieces: the bytes as they arrive; lines: what is taken, after each piece in turn; left: the
// text that still waits at the end (shown by ending it with one more CR).
void TestLineChannel::lines_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("cr-lf") << QByteArrayList{"+OK ready\r\n"} << QByteArrayList{"+OK ready"} << QByteArray();
    QTest::newRow("three-lines-in-one-piece")
        << QByteArrayList{"a\r\nb\r\nc\r\n"} << QByteArrayList{"a", "b", "c"} << QByteArray();
    QTest::newRow("cr-alone-ends-a-line") << QByteArrayList{"a\rb\r"} << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("lone-lf-ends-nothing") << QByteArrayList{"x\ny\r\n"} << QByteArrayList{"x\ny"} << QByteArray();
    QTest::newRow("lone-lf-only-waits") << QByteArrayList{"a\nb\n"} << QByteArrayList{} << QByteArray("a\nb\n");
    QTest::newRow("lf-at-the-very-start-is-kept")
        << QByteArrayList{"\nx\r\n"} << QByteArrayList{"\nx"} << QByteArray();
    QTest::newRow("second-lf-after-cr-lf-starts-the-next-line")
        << QByteArrayList{"a\r\n\nb\r\n"} << QByteArrayList{"a", "\nb"} << QByteArray();
    QTest::newRow("cr-lf-split-between-pieces")
        << QByteArrayList{"a\r", "\nb\r\n"} << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("cr-lf-split-then-nothing-more")
        << QByteArrayList{"a\r", "\n"} << QByteArrayList{"a"} << QByteArray();
    QTest::newRow("cr-lf-split-around-an-empty-piece")
        << QByteArrayList{"a\r", "", "\nb\r\n"} << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("cr-lf-cr-lf-gives-an-empty-line")
        << QByteArrayList{"a\r\n\r\n"} << QByteArrayList{"a", ""} << QByteArray();
    QTest::newRow("cr-lf-cr-lf-split-after-first-cr")
        << QByteArrayList{"a\r", "\n\r\n"} << QByteArrayList{"a", ""} << QByteArray();
    QTest::newRow("cr-lf-cr-lf-split-after-second-cr")
        << QByteArrayList{"a\r\n\r", "\n"} << QByteArrayList{"a", ""} << QByteArray();
    QTest::newRow("cr-cr-gives-an-empty-line") << QByteArrayList{"a\r\r"} << QByteArrayList{"a", ""} << QByteArray();
    QTest::newRow("line-split-across-pieces")
        << QByteArrayList{"+OK PO", "P3 re", "ady\r\n"} << QByteArrayList{"+OK POP3 ready"} << QByteArray();
    QTest::newRow("text-after-last-cr-waits") << QByteArrayList{"a\r\nb"} << QByteArrayList{"a"} << QByteArray("b");
    QTest::newRow("text-after-last-cr-joins-the-next-piece")
        << QByteArrayList{"a\r\nb", "c\r\n"} << QByteArrayList{"a", "bc"} << QByteArray();
    QTest::newRow("no-line-end-at-all") << QByteArrayList{"abc", "def"} << QByteArrayList{} << QByteArray("abcdef");
    QTest::newRow("blanks-and-tabs-kept")
        << QByteArrayList{" \tindented \t\r\n"} << QByteArrayList{" \tindented \t"} << QByteArray();
    QTest::newRow("high-and-control-bytes-kept")
        << QByteArrayList{"caf\xe9\xff\x01\x7f\r\n"} << QByteArrayList{"caf\xe9\xff\x01\x7f"} << QByteArray();
    QTest::newRow("zero-byte-dropped-bytes-around-kept")
        << QByteArrayList{raw("ab\0cd\r\n"), "ef\r\n"} << QByteArrayList{"abcd", "ef"} << QByteArray();
    QTest::newRow("zero-byte-first") << QByteArrayList{raw("\0a\r\n"), "b\r\n"} << QByteArrayList{"a", "b"}
                                     << QByteArray();
    QTest::newRow("zero-bytes-only") << QByteArrayList{raw("\0\0\0")} << QByteArrayList{} << QByteArray();
    QTest::newRow("zero-byte-before-the-final-dot")
        << QByteArrayList{raw("1 100\r\n\0.\r\n")} << QByteArrayList{"1 100", "."} << QByteArray();
    QTest::newRow("zero-byte-before-the-final-dot-in-its-own-piece")
        << QByteArrayList{"1 100\r\n", raw("\0"), ".\r\n"} << QByteArrayList{"1 100", "."} << QByteArray();
    QTest::newRow("zero-byte-between-cr-and-lf")
        << QByteArrayList{raw("a\r\0\nb\r\n")} << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("zero-byte-piece-between-cr-and-lf")
        << QByteArrayList{"a\r", raw("\0"), "\nb\r\n"} << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("zero-byte-in-waiting-text")
        << QByteArrayList{raw("a\r\nb\0c")} << QByteArrayList{"a"} << QByteArray("bc");
}

void TestLineChannel::lines()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, left);

    LineChannel channel;
    QByteArrayList taken;
    for (const QByteArray &piece : pieces) {
        channel.append(piece);
        taken += takeAll(channel);
    }
    QCOMPARE(taken, lines);

    // Whatever waits comes out as one line once its CR arrives, and then nothing is left.
    channel.append("\r");
    QCOMPARE(takeAll(channel), QByteArrayList{left});
    QCOMPARE(takeAll(channel), QByteArrayList{});
}

// One stream cut into pieces of every size from one byte to the whole: the lines never depend
// on where the pieces end.
void TestLineChannel::sameLinesWhateverThePieces_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("list-reply") << QByteArray("+OK 2 messages\r\n1 120\r\n2 3400\r\n.\r\n")
                                << QByteArrayList{"+OK 2 messages", "1 120", "2 3400", "."};
    QTest::newRow("mixed-line-ends")
        << raw("a\r\nb\rc\nd\r\n\r\ne\r\r\nf\0g\r\n")
        << QByteArrayList{"a", "b", "c\nd", "", "e", "", "fg"};
    QTest::newRow("message-text")
        << QByteArray("+OK\r\nSubject: x\r\n\r\n..dotted\r\n \r\n\tindented\r\n.\r\n")
        << QByteArrayList{"+OK", "Subject: x", "", "..dotted", " ", "\tindented", "."};
}

void TestLineChannel::sameLinesWhateverThePieces()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArrayList, lines);

    for (qsizetype size = 1; size <= stream.size(); ++size) {
        QByteArrayList pieces;
        for (qsizetype at = 0; at < stream.size(); at += size)
            pieces << stream.mid(at, size);
        const QByteArrayList taken = linesTakenPieceByPiece(pieces);
        QVERIFY2(taken == lines, qPrintable(QStringLiteral("pieces of %1 bytes: %2 lines")
                                                .arg(size)
                                                .arg(taken.size())));
    }

    // And all of it appended before any line is taken.
    LineChannel channel;
    for (qsizetype at = 0; at < stream.size(); at += 3)
        channel.append(stream.mid(at, 3));
    QCOMPARE(takeAll(channel), lines);
}

void TestLineChannel::textAfterLastCrWaits()
{
    LineChannel channel;
    channel.append("+OK 1 2\r\n+OK hal");
    QByteArray line;
    QVERIFY(channel.takeLine(line));
    QCOMPARE(line, QByteArray("+OK 1 2"));
    // Asking again does not hand out the partial line, nor anything else.
    QVERIFY(!channel.takeLine(line));
    QVERIFY(!channel.takeLine(line));
    channel.append("f done\r");
    QVERIFY(channel.takeLine(line));
    QCOMPARE(line, QByteArray("+OK half done"));
    QVERIFY(!channel.takeLine(line));
}

void TestLineChannel::nothingBeforeTheFirstLineEnd()
{
    LineChannel channel;
    QByteArray line = "untouched";
    QVERIFY(!channel.takeLine(line));
    channel.append(QByteArray());
    QVERIFY(!channel.takeLine(line));
    channel.append("\n");
    QVERIFY(!channel.takeLine(line));
    QCOMPARE(line, QByteArray("untouched"));
}

// A line of one megabyte without a line end, in pieces of 4 KB: no line is taken until its
// CR comes, and then the whole of it, byte for byte.
void TestLineChannel::megabyteLineComesOutWhole()
{
    constexpr qsizetype kPiece = 4096;
    constexpr qsizetype kTotal = 1024 * 1024;
    QByteArray whole;
    whole.reserve(kTotal);
    for (qsizetype i = 0; i < kTotal; ++i)
        whole += static_cast<char>('!' + (i * 7 + i / kPiece) % 90);

    LineChannel channel;
    channel.append("+OK\r\n");
    QCOMPARE(takeAll(channel), QByteArrayList{"+OK"});
    for (qsizetype at = 0; at < kTotal; at += kPiece) {
        channel.append(whole.mid(at, kPiece));
        QByteArray line;
        QVERIFY2(!channel.takeLine(line), qPrintable(QStringLiteral("a line after %1 bytes").arg(at + kPiece)));
    }
    channel.append("\r\nnext\r\n");
    const QByteArrayList lines = takeAll(channel);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].size(), kTotal);
    QVERIFY(lines[0] == whole);
    QCOMPARE(lines[1], QByteArray("next"));
}

// Many short lines taken, then a partial line: the partial line survives whatever the channel
// does with what it has handed out.
void TestLineChannel::manyLinesThenAPartialOne()
{
    QByteArray piece;
    QByteArrayList expected;
    for (int i = 1; i <= 3000; ++i) {
        const QByteArray line = QByteArray::number(i) + ' ' + QByteArray::number(i * 10);
        piece += line + "\r\n";
        expected << line;
    }
    piece += "partial ";

    LineChannel channel;
    channel.append(piece);
    QCOMPARE(takeAll(channel), expected);
    channel.append("line");
    QCOMPARE(takeAll(channel), QByteArrayList{});
    channel.append(" ends\r\n.\r\n");
    QCOMPARE(takeAll(channel), (QByteArrayList{"partial line ends", "."}));
}

void TestLineChannel::clearForgetsWhatWaits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("partial-line") << QByteArray("-ERR half a li") << QByteArray("+OK ready\r\n")
                                  << QByteArrayList{"+OK ready"};
    QTest::newRow("lines-not-yet-taken") << QByteArray("a\r\nb\r\n") << QByteArray("+OK\r\n") << QByteArrayList{"+OK"};
    // The LF of the earlier connection's CR is not this connection's: a new stream that starts
    // with a lone LF keeps it.
    QTest::newRow("cr-whose-lf-never-came") << QByteArray("a\r") << QByteArray("\nb\r\n") << QByteArrayList{"\nb"};
}

void TestLineChannel::clearForgetsWhatWaits()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArrayList, lines);

    LineChannel channel;
    channel.append(before);
    QByteArray line;
    if (before.endsWith('\r'))
        QVERIFY(channel.takeLine(line));
    channel.clear();
    QVERIFY(!channel.takeLine(line));
    channel.append(after);
    QCOMPARE(takeAll(channel), lines);
}

// pieces: the bytes as they arrive, every complete line taken after each; waiting: what
// waiting() says at the end.
void TestLineChannel::waitingCountsTheLineStillArriving_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<int>("waiting");
    QTest::newRow("nothing") << QByteArrayList{} << 0;
    QTest::newRow("all-taken") << QByteArrayList{"a\r\n"} << 0;
    QTest::newRow("text-after-the-last-line") << QByteArrayList{"a\r\nbcd"} << 3;
    QTest::newRow("over-several-pieces") << QByteArrayList{"ab", "cd", "e"} << 5;
    QTest::newRow("lone-lf-counts") << QByteArrayList{"a\nb"} << 3;
    QTest::newRow("lf-of-the-line-end-in-its-own-piece") << QByteArrayList{"a\r", "\n"} << 0;
    QTest::newRow("lf-of-the-line-end-before-text") << QByteArrayList{"a\r", "\nbc"} << 2;
    QTest::newRow("second-lf-counts") << QByteArrayList{"a\r", "\n\n"} << 1;
    QTest::newRow("zero-bytes-not-counted") << QByteArrayList{raw("a\0\0b")} << 2;
}

void TestLineChannel::waitingCountsTheLineStillArriving()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, waiting);
    LineChannel channel;
    for (const QByteArray &piece : pieces) {
        channel.append(piece);
        takeAll(channel);
    }
    QCOMPARE(channel.waiting(), waiting);
}

VELLMO_TEST_CLASS(TestLineChannel);
#include "connection_lines.moc"
