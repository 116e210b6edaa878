// Encoded words of header values: base64 and Q decoding, the charset gate and the failures.
#include "decode/EncodedWords.h"
#include "decode/Exceptions.h"
#include "StdStrings.h"
#include "TestClasses.h"

#include <QTest>

#include <functional>

using namespace vellmo;
using vellmo::test::Bytes;
using vellmo::test::Std;

namespace {

// "MimeError: <message>", "ListError: <message>", another kind's name, or "no failure".
QByteArray Failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const MimeError &e) {
        return QByteArray("MimeError: ") + e.what();
    } catch (const ListError &e) {
        return QByteArray("ListError: ") + e.what();
    } catch (const std::exception &e) {
        return QByteArray("other: ") + e.what();
    }
    return "no failure";
}

} // namespace

class TestEncodedWords : public QObject {
    Q_OBJECT
private slots:
    void decodeHeaderText_data();
    void decodeHeaderText();
    void decodeHeaderTextFails_data();
    void decodeHeaderTextFails();
    void decodeQuotedPrintable_data();
    void decodeQuotedPrintable();
    void decodeQuotedPrintableFails_data();
    void decodeQuotedPrintableFails();
    void decodeBase64_data();
    void decodeBase64();
    void hexDigitValue();
    void hexDigitValueFails_data();
    void hexDigitValueFails();
    void checkCharset_data();
    void checkCharset();
};

void TestEncodedWords::decodeHeaderText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain-unchanged") << QByteArray("Hello world") << QByteArray("Hello world");
    QTest::newRow("empty-unchanged") << QByteArray() << QByteArray();
    QTest::newRow("base64-inside-text")
        << QByteArray("Re: =?utf-8?B?SGVsbG8=?= world") << QByteArray("Re: Hello world");
    QTest::newRow("space-between-words-stays")
        << QByteArray("=?us-ascii?Q?a?= =?us-ascii?Q?b?=") << QByteArray("a b");
    QTest::newRow("adjacent-words") << QByteArray("=?us-ascii?Q?a?==?us-ascii?Q?b?=") << QByteArray("ab");
    QTest::newRow("q-escape-and-underscores")
        << QByteArray("=?iso-8859-1?Q?Caf=E9_au_lait?=") << QByteArray("Caf\xE9 au lait");
    QTest::newRow("encoded-text-starts-with-equals")
        << QByteArray("=?iso-8859-1?Q?=E9t=E9?=") << QByteArray("\xE9t\xE9");
    QTest::newRow("end-delimiter-before-word-ignored")
        << QByteArray("Why?= =?us-ascii?Q?x?=") << QByteArray("Why?= x");
    QTest::newRow("utf8-bytes-unconverted") << QByteArray("=?utf-8?B?w6k=?=") << QByteArray("\xC3\xA9");
    QTest::newRow("first-letter-of-encoding-counts") << QByteArray("=?x?Bx?SGk=?=") << QByteArray("Hi");
    QTest::newRow("lone-question-mark-ends-encoded-text") << QByteArray("=?x?Q?a?b?=") << QByteArray("a");
    QTest::newRow("refused-name-other-case") << QByteArray("=?vaxo?Q?x?=") << QByteArray("x");
    QTest::newRow("lower-case-b") << QByteArray("=?x?b?SGk=?=") << QByteArray("Hi");
    QTest::newRow("lower-case-q") << QByteArray("=?x?q?a_b?=") << QByteArray("a b");
    QTest::newRow("text-glued-on-both-sides") << QByteArray("abc=?x?Q?d?=efg") << QByteArray("abcdefg");
    QTest::newRow("decoded-bytes-not-rescanned") << QByteArray("=?x?B?PT8=?=") << QByteArray("=?");
    QTest::newRow("decoded-word-lookalike-not-rescanned")
        << QByteArray("=?x?Q?=3D=3Fx=3FQ=3Fy=3F=3D?=") << QByteArray("=?x?Q?y?=");
    QTest::newRow("zero-byte-decoded") << QByteArray("=?x?Q?a=00b?=") << QByteArray("a\0b", 3);
    QTest::newRow("zero-byte-around-word")
        << QByteArray("\0=?x?Q?a?=\0", 11) << QByteArray("\0a\0", 3);
    QTest::newRow("many-words")
        << QByteArray("=?a?Q?1?=-=?b?B?Mg==?=-=?c?q?3?=-=?d?b?NA==?=") << QByteArray("1-2-3-4");
    QTest::newRow("empty-charset-moves-fields-up") << QByteArray("=??Q?B?SGk=?=") << QByteArray("Hi");
    // Words in a charset other than UTF-8, ASCII and Latin-1 come out as UTF-8.
    QTest::newRow("koi8-r-word-converted")
        << QByteArray("Re: =?KOI8-R?B?8NLJ18XU?=") << QByteArray("Re: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    QTest::newRow("iso-2022-jp-word-converted")
        << QByteArray("=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC");
    QTest::newRow("windows-1252-q-word-converted")
        << QByteArray("=?windows-1252?Q?=93Hi=94?=") << QByteArray("\xE2\x80\x9CHi\xE2\x80\x9D");
    QTest::newRow("latin1-word-stays-bytes") << QByteArray("=?iso-8859-1?Q?caf=E9?=") << QByteArray("caf\xE9");
    QTest::newRow("utf8-and-koi8-words-together")
        << QByteArray("=?utf-8?B?w6k=?= =?koi8-r?Q?=F0?=") << QByteArray("\xC3\xA9 \xD0\x9F");
    QTest::newRow("lying-charset-keeps-the-rest")
        << QByteArray("=?iso-2022-jp?Q?ok=FF?=") << QByteArray("ok\xEF\xBF\xBD");
}

void TestEncodedWords::decodeHeaderText()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);

    QCOMPARE(Bytes(vellmo::decodeHeaderText(Std(value))), expected);
}

void TestEncodedWords::decodeHeaderTextFails_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("failure");

    QTest::newRow("refused-charset") << QByteArray("=?Vaxo?Q?x?=") << QByteArray("MimeError: Unsupported character set");
    QTest::newRow("unknown-encoding") << QByteArray("=?x?Y?abc?=") << QByteArray("MimeError: Unknown encoding");
    QTest::newRow("empty-charset-makes-text-the-encoding")
        << QByteArray("=??Q?SGk=?=") << QByteArray("MimeError: Unknown encoding");
    QTest::newRow("empty-encoding-vanishes")
        << QByteArray("=?x??abc?=") << QByteArray("MimeError: Unknown encoding");
    QTest::newRow("encoding-checked-before-charset")
        << QByteArray("=?Vaxo?Y?abc?=") << QByteArray("MimeError: Unknown encoding");
    QTest::newRow("empty-encoded-text") << QByteArray("=?x?Q?" "?=") << QByteArray("ListError: List index out of bounds (2)");
    QTest::newRow("encoded-text-checked-before-charset")
        << QByteArray("=?Vaxo?B?" "?=") << QByteArray("ListError: List index out of bounds (2)");
    QTest::newRow("no-fields-but-charset")
        << QByteArray("=??x?" "?=") << QByteArray("ListError: List index out of bounds (1)");
    QTest::newRow("no-fields-at-all") << QByteArray("=???" "?=") << QByteArray("ListError: List index out of bounds (1)");
    QTest::newRow("no-end-delimiter") << QByteArray("=?x?Q?abc") << QByteArray("MimeError: Unterminated text");
    QTest::newRow("no-encoding-field") << QByteArray("=?abc?=") << QByteArray("MimeError: Unterminated text");
    QTest::newRow("no-charset-end") << QByteArray("=?abc") << QByteArray("MimeError: Unterminated text");
    QTest::newRow("plain-text-with-marker") << QByteArray("Is 1+1=? Yes") << QByteArray("MimeError: Unterminated text");
    QTest::newRow("end-delimiter-needs-its-own-question-mark")
        << QByteArray("=?x?Q?=") << QByteArray("MimeError: Unterminated text");
    QTest::newRow("q-escape-cut-short") << QByteArray("=?x?Q?ab=E?=") << QByteArray("MimeError: Unexpected end of text");
    QTest::newRow("q-escape-bad-digit") << QByteArray("=?x?Q?=ZZ?=") << QByteArray("MimeError: Invalid hexadecimal digit");
    QTest::newRow("later-word-fails-whole-value")
        << QByteArray("=?x?Q?a?= =?Vaxo?Q?b?=") << QByteArray("MimeError: Unsupported character set");
    QTest::newRow("unterminated-after-good-word")
        << QByteArray("=?x?Q?a?= and =?") << QByteArray("MimeError: Unterminated text");
}

void TestEncodedWords::decodeHeaderTextFails()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, failure);

    QCOMPARE(Failure([&] { vellmo::decodeHeaderText(Std(value)); }), failure);
}

void TestEncodedWords::decodeQuotedPrintable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("underscore-is-space") << QByteArray("a_b") << QByteArray("a b");
    QTest::newRow("lower-case-escape") << QByteArray("a=e9") << QByteArray("a\xE9");
    QTest::newRow("upper-case-escape") << QByteArray("=E9=C3=A9") << QByteArray("\xE9\xC3\xA9");
    QTest::newRow("escaped-equals-and-underscore") << QByteArray("=3D=5F") << QByteArray("=_");
    QTest::newRow("escaped-zero-byte") << QByteArray("a=00b") << QByteArray("a\0b", 3);
    QTest::newRow("space-kept") << QByteArray("a b") << QByteArray("a b");
    QTest::newRow("other-bytes-kept") << QByteArray("?\t\xFF") << QByteArray("?\t\xFF");
    QTest::newRow("escape-at-end") << QByteArray("ab=41") << QByteArray("abA");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestEncodedWords::decodeQuotedPrintable()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    QCOMPARE(Bytes(vellmo::decodeQuotedPrintable(Std(text))), expected);
}

void TestEncodedWords::decodeQuotedPrintableFails_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("failure");

    QTest::newRow("one-digit-left") << QByteArray("ab=E") << QByteArray("MimeError: Unexpected end of text");
    QTest::newRow("no-digit-left") << QByteArray("ab=") << QByteArray("MimeError: Unexpected end of text");
    QTest::newRow("bad-low-digit") << QByteArray("ab=EG") << QByteArray("MimeError: Invalid hexadecimal digit");
    QTest::newRow("bad-high-digit") << QByteArray("=G0") << QByteArray("MimeError: Invalid hexadecimal digit");
    QTest::newRow("soft-line-break-unknown") << QByteArray("a=\r\nb") << QByteArray("MimeError: Invalid hexadecimal digit");
}

void TestEncodedWords::decodeQuotedPrintableFails()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, failure);

    QCOMPARE(Failure([&] { vellmo::decodeQuotedPrintable(Std(text)); }), failure);
}

void TestEncodedWords::decodeBase64_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("one-pad") << QByteArray("SGVsbG8=") << QByteArray("Hello");
    QTest::newRow("two-letters") << QByteArray("SGk=") << QByteArray("Hi");
    QTest::newRow("two-pads") << QByteArray("QQ==") << QByteArray("A");
    QTest::newRow("full-group") << QByteArray("QUJD") << QByteArray("ABC");
    QTest::newRow("longer") << QByteArray("SGVsbG8gd29ybGQ=") << QByteArray("Hello world");
    QTest::newRow("missing-pad-drops-group") << QByteArray("SGk") << QByteArray();
    QTest::newRow("short-last-group-dropped") << QByteArray("SGVsbG8") << QByteArray("Hel");
    QTest::newRow("space-skipped") << QByteArray("SG k=") << QByteArray("Hi");
    QTest::newRow("outside-alphabet-skipped") << QByteArray("!S*G\r\nk-=") << QByteArray("Hi");
    QTest::newRow("zero-byte-skipped") << QByteArray("SG\0k=", 5) << QByteArray("Hi");
    QTest::newRow("zero-first-byte-drops-group") << QByteArray("AAAA") << QByteArray();
    QTest::newRow("zero-middle-byte-stops-group") << QByteArray("QQBC") << QByteArray("A");
    QTest::newRow("groups-in-a-row") << QByteArray("SGk=SGk=") << QByteArray("HiHi");
    QTest::newRow("pad-then-group") << QByteArray("SGk=QQ==") << QByteArray("HiA");
    QTest::newRow("high-bytes") << QByteArray("////") << QByteArray("\xFF\xFF\xFF");
    QTest::newRow("plus-and-slash") << QByteArray("+/+/") << QByteArray("\xFB\xFF\xBF");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one-digit") << QByteArray("Q") << QByteArray();
}

void TestEncodedWords::decodeBase64()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    QCOMPARE(Bytes(vellmo::decodeBase64(Std(text))), expected);
}

void TestEncodedWords::hexDigitValue()
{
    const QByteArray upper = "0123456789ABCDEF";
    const QByteArray lower = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(vellmo::hexDigitValue(upper[i]), i);
        QCOMPARE(vellmo::hexDigitValue(lower[i]), i);
    }
}

void TestEncodedWords::hexDigitValueFails_data()
{
    QTest::addColumn<char>("c");

    QTest::newRow("G") << 'G';
    QTest::newRow("g") << 'g';
    QTest::newRow("before-0") << '/';
    QTest::newRow("after-9") << ':';
    QTest::newRow("before-A") << '@';
    QTest::newRow("before-a") << '`';
    QTest::newRow("space") << ' ';
    QTest::newRow("zero-byte") << '\0';
    QTest::newRow("high-byte") << '\xB9';
}

void TestEncodedWords::hexDigitValueFails()
{
    QFETCH(char, c);

    QCOMPARE(Failure([&] { vellmo::hexDigitValue(c); }), QByteArray("MimeError: Invalid hexadecimal digit"));
}

void TestEncodedWords::checkCharset_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("failure");

    QTest::newRow("refused") << QByteArray("Vaxo") << QByteArray("MimeError: Unsupported character set");
    QTest::newRow("lower-case-accepted") << QByteArray("vaxo") << QByteArray("no failure");
    QTest::newRow("upper-case-accepted") << QByteArray("VAXO") << QByteArray("no failure");
    QTest::newRow("longer-accepted") << QByteArray("Vaxo ") << QByteArray("no failure");
    QTest::newRow("utf-8") << QByteArray("utf-8") << QByteArray("no failure");
    QTest::newRow("empty") << QByteArray() << QByteArray("no failure");
}

void TestEncodedWords::checkCharset()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, failure);

    QCOMPARE(Failure([&] { vellmo::checkCharset(Std(charset)); }), failure);
}

VELLMO_TEST_CLASS(TestEncodedWords);
#include "decoding_encodedwords.moc"
