// UTF-8 as the program keeps text: which bytes are valid UTF-8, and bytes in no declared
// charset written as UTF-8 (kept when valid, else one character per byte).
#include "decode/Utf8.h"
#include "StdStrings.h"
#include "TestClasses.h"

#include <QTest>

using vellmo::test::Bytes;
using vellmo::test::Std;

class TestUtf8 : public QObject {
    Q_OBJECT
private slots:
    void validUtf8_data();
    void validUtf8();
    void utf8OrLatin1_data();
    void utf8OrLatin1();
    void latin1ToUtf8EveryByte();
    void withReplacements_data();
    void withReplacements();
};

// Rows cover each sequence length and its limits. Overlong forms, leads above F4, a lone FF byte,
// a four-byte sequence cut at the end and a bad third byte are all rejected. ED 9F BF, just below
// the surrogate range, is accepted.
void TestUtf8::validUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii") << QByteArray("plain") << true;
    QTest::newRow("two-bytes") << QByteArray("\xC3\xA9") << true;
    QTest::newRow("three-bytes") << QByteArray("\xE2\x82\xAC") << true;
    QTest::newRow("four-bytes-highest") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("last-before-surrogates") << QByteArray("\xED\x9F\xBF") << true;
    QTest::newRow("c1-overlong") << QByteArray("\xC1\xBF") << false;
    QTest::newRow("f0-overlong") << QByteArray("\xF0\x8F\xBF\xBF") << false;
    QTest::newRow("f5-lead") << QByteArray("\xF5\x80\x80\x80") << false;
    QTest::newRow("ff-byte") << QByteArray("\xFF") << false;
    QTest::newRow("four-bytes-cut") << QByteArray("\xF0\x9F\x98") << false;
    QTest::newRow("bad-third-byte") << QByteArray("\xE2\x82\x41") << false;
}

void TestUtf8::validUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(vellmo::isValidUtf8(Std(bytes)), valid);
}

void TestUtf8::utf8OrLatin1_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("ascii-kept") << QByteArray("plain text") << QByteArray("plain text");
    QTest::newRow("zero-byte-kept") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
    QTest::newRow("utf8-kept") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e");
    // Bytes that are not valid UTF-8 are read as Latin-1, giving the same output as the UTF-8 row
    // above.
    QTest::newRow("latin1-converted") << QByteArray("Gr\xFC\xDF" "e") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e");
    // One byte that is not UTF-8 makes every byte a Latin-1 character, the valid ones too.
    QTest::newRow("mixed-all-latin1") << QByteArray("\xC3\xA9\xFF") << QByteArray("\xC3\x83\xC2\xA9\xC3\xBF");
    // A lone 0x80 is not valid UTF-8, so it becomes the two-byte encoding of code point 0x80.
    QTest::newRow("c1-byte") << QByteArray("\x80") << QByteArray("\xC2\x80");
}

void TestUtf8::utf8OrLatin1()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    const std::string text = vellmo::utf8OrLatin1(Std(bytes));
    QCOMPARE(Bytes(text), expected);
    // Whichever way the bytes were taken, the result must itself be valid UTF-8.
    QVERIFY(vellmo::isValidUtf8(text));
}

// Builds all 256 byte values in order and checks latin1ToUtf8 against Qt's own Latin-1 reading.
// Each byte, the zero byte included, must become the character with the same number.
void TestUtf8::latin1ToUtf8EveryByte()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    const std::string text = vellmo::latin1ToUtf8(bytes);
    QCOMPARE(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QString::fromLatin1(bytes.data(), 256));
}

void TestUtf8::withReplacements_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    // r is the three-byte UTF-8 form of the replacement character U+FFFD.
    const QByteArray r("\xEF\xBF\xBD");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("valid-kept") << QByteArray("a\xC3\xA9\xF0\x9F\x98\x80") << QByteArray("a\xC3\xA9\xF0\x9F\x98\x80");
    QTest::newRow("stray-byte") << QByteArray("a\xFF" "b") << "a" + r + "b";
    // Each byte of a five-byte form gets its own replacement, five in all, and the following "z"
    // is kept.
    QTest::newRow("five-byte-form") << QByteArray("\xF8\x88\x80\x80\x80" "z") << r.repeated(5) + "z";
    // A sequence cut off at the end gives one replacement per leftover byte, here two.
    QTest::newRow("cut-off-at-end") << QByteArray("ok\xE2\x82") << "ok" + r + r;
    // An encoded surrogate is invalid, and each of its three bytes is replaced.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << r.repeated(3);
}

void TestUtf8::withReplacements()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    const std::string text = vellmo::withReplacements(Std(bytes));
    QCOMPARE(Bytes(text), expected);
    // The replaced text must again be valid UTF-8.
    QVERIFY(vellmo::isValidUtf8(text));
}

VELLMO_TEST_CLASS(TestUtf8);
#include "decoding_utf8.moc"
