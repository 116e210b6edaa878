// Encoded words of header values: words decoded from their own charsets, blanks between
// adjacent words dropped, words that do not decode kept as written; base64 and Q decoding,
// the charset gate and their failures.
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
    // Handlers are tried in order, so MimeError and ListError come before std::exception and keep
    // their own prefix; anything not derived from std::exception passes through uncaught.
    try {
        call();
    } catch (const MimeError &e) {
        return QByteArray("MimeError: ") + e.what();
    } catch (const ListError &e) {
        return QByteArray("ListError: ") + e.what();
    } catch (const std::exception &e) {
        return QByteArray("other: ") + e.what();
    }
    // Reached only when the call returned normally.
    return "no failure";
}

} // namespace

// Tests of decodeHeaderText, the Q and base64 decoders, hexDigitValue and checkCharset; each
// failure is compared as the one-line text that Failure makes of it.
class TestEncodedWords : public QObject {
    Q_OBJECT
private slots:
    void decodeHeaderText_data();
    void decodeHeaderText();
    void decodeHeaderTextLongValues_data();
    void decodeHeaderTextLongValues();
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

// value: a header value as the header gives it; expected: the bytes it decodes to, UTF-8
// once a word decodes.
void TestEncodedWords::decodeHeaderText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");

    // The UTF-8 bytes that every split-word row must join back into.
    const QByteArray privet = QStringLiteral("Привет").toUtf8();

    QTest::newRow("plain-unchanged") << QByteArray("Hello world") << QByteArray("Hello world");
    QTest::newRow("empty-unchanged") << QByteArray() << QByteArray();
    QTest::newRow("base64-inside-text")
        << QByteArray("Re: =?utf-8?B?SGVsbG8=?= world") << QByteArray("Re: Hello world");
    QTest::newRow("adjacent-words") << QByteArray("=?us-ascii?Q?a?==?us-ascii?Q?b?=") << QByteArray("ab");
    QTest::newRow("q-escape-and-underscores")
        << QByteArray("=?iso-8859-1?Q?Caf=E9_au_lait?=") << QByteArray("Caf\xC3\xA9 au lait");
    // The encoded text starts with "=E9", so a "?=" follows the encoding letter at once; it must
    // not be taken as the end of the word.
    QTest::newRow("encoded-text-starts-with-equals")
        << QByteArray("=?iso-8859-1?Q?=E9t=E9?=") << QByteArray("\xC3\xA9t\xC3\xA9");
    // A "?=" seen before any "=?" is plain text.
    QTest::newRow("end-delimiter-before-word-ignored")
        << QByteArray("Why?= =?us-ascii?Q?x?=") << QByteArray("Why?= x");
    QTest::newRow("utf8-word") << QByteArray("=?utf-8?B?w6k=?=") << QByteArray("\xC3\xA9");
    // Only the first letter of the encoding field picks the decoding, so "Bx" means base64.
    QTest::newRow("first-letter-of-encoding-counts") << QByteArray("=?x?Bx?SGk=?=") << QByteArray("Hi");
    // The encoded text stops at its first "?", yet the word still runs on to the "?=" after it,
    // and what lies between is dropped.
    QTest::newRow("lone-question-mark-ends-encoded-text") << QByteArray("=?x?Q?a?b?=") << QByteArray("a");
    // Only the exact spelling "Vaxo" is refused, so this word in lower case decodes.
    QTest::newRow("refused-name-other-case") << QByteArray("=?vaxo?Q?x?=") << QByteArray("x");
    QTest::newRow("lower-case-b") << QByteArray("=?x?b?SGk=?=") << QByteArray("Hi");
    QTest::newRow("lower-case-q") << QByteArray("=?x?q?a_b?=") << QByteArray("a b");
    QTest::newRow("lower-case-q-escape") << QByteArray("=?x?Q?=c3=a9?=") << QByteArray("\xC3\xA9");
    QTest::newRow("blank-in-q-text-kept") << QByteArray("=?x?Q?a b?=") << QByteArray("a b");
    // Words need no blanks around them: text glued to either side stays, and the word still
    // decodes.
    QTest::newRow("text-glued-on-both-sides") << QByteArray("abc=?x?Q?d?=efg") << QByteArray("abcdefg");
    QTest::newRow("word-glued-to-text")
        << QByteArray("Re:=?UTF-8?Q?caf=C3=A9?=!") << QByteArray("Re:caf\xC3\xA9!");
    // Decoded bytes are not searched again for markers, so a word that decodes to "=?" or to
    // something shaped like a word stays literal.
    QTest::newRow("decoded-bytes-not-rescanned") << QByteArray("=?x?B?PT8=?=") << QByteArray("=?");
    QTest::newRow("decoded-word-lookalike-not-rescanned")
        << QByteArray("=?x?Q?=3D=3Fx=3FQ=3Fy=3F=3D?=") << QByteArray("=?x?Q?y?=");
    QTest::newRow("zero-byte-decoded") << QByteArray("=?x?Q?a=00b?=") << QByteArray("a\0b", 3);
    // The explicit lengths keep the zero bytes in both literals.
    QTest::newRow("zero-byte-around-word")
        << QByteArray("\0=?x?Q?a?=\0", 11) << QByteArray("\0a\0", 3);
    QTest::newRow("many-words")
        << QByteArray("=?a?Q?1?=-=?b?B?Mg==?=-=?c?q?3?=-=?d?b?NA==?=") << QByteArray("1-2-3-4");
    // With the charset empty, the fields move up: "Q" is read as the charset, "B" as the encoding
    // and "SGk=" as base64 text.
    QTest::newRow("empty-charset-moves-fields-up") << QByteArray("=??Q?B?SGk=?=") << QByteArray("Hi");

    // Linear white space between two encoded words goes; any other text between them stays,
    // and so do blanks before the first word and after the last.
    QTest::newRow("blank-between-words-dropped")
        << QByteArray("=?us-ascii?Q?a?= =?us-ascii?Q?b?=") << QByteArray("ab");
    QTest::newRow("split-base64-folded")
        << QByteArray("=?UTF-8?B?0J/RgNC4?=\r\n =?UTF-8?B?0LLQtdGC?=") << privet;
    QTest::newRow("split-q-folded")
        << QByteArray("=?UTF-8?Q?=D0=9F=D1=80=D0=B8?=\r\n =?UTF-8?Q?=D0=B2=D0=B5=D1=82?=") << privet;
    QTest::newRow("split-unfolded-blank") << QByteArray("=?UTF-8?B?0J/RgNC4?= =?UTF-8?B?0LLQtdGC?=") << privet;
    QTest::newRow("split-folded-tab") << QByteArray("=?UTF-8?B?0J/RgNC4?=\r\n\t=?UTF-8?B?0LLQtdGC?=") << privet;
    // The first word ends partway through a UTF-8 character and the second completes it, so the
    // bytes of adjacent words are joined before the character is read.
    QTest::newRow("split-in-a-character")
        << QByteArray("=?UTF-8?B?0J/RgNA=?=\r\n =?UTF-8?B?uNCy0LXRgg==?=") << privet;
    // Joining works even when the charset names differ in case.
    QTest::newRow("split-charset-case-differs")
        << QByteArray("=?utf-8?B?0J/RgNA=?= =?UTF-8?B?uNCy0LXRgg==?=") << privet;
    // The underscore before "?=" is a blank inside the word and stays; the fold after it is
    // dropped, which leaves one blank.
    QTest::newRow("folded-subject-one-blank")
        << QByteArray("=?UTF-8?Q?first_half_?=\r\n =?UTF-8?Q?second_half?=") << QByteArray("first half second half");
    QTest::newRow("many-blanks-and-folds-dropped")
        << QByteArray("=?x?Q?a?= \t\r\n \r\n\t =?x?Q?b?=") << QByteArray("ab");
    QTest::newRow("text-between-words-kept") << QByteArray("=?x?Q?a?= - =?x?Q?b?=") << QByteArray("a - b");
    QTest::newRow("blanks-around-words-kept")
        << QByteArray("Re:  =?x?Q?a?=  =?x?Q?b?=  end  ") << QByteArray("Re:  ab  end  ");
    QTest::newRow("blanks-after-last-word-kept") << QByteArray("=?x?Q?a?= \r\n ") << QByteArray("a \r\n ");

    // A word that does not decode stays as written, blanks around it included; the rest of
    // the value decodes around it.
    QTest::newRow("marker-without-word") << QByteArray("Is 2+2 =? 4") << QByteArray("Is 2+2 =? 4");
    QTest::newRow("marker-at-end") << QByteArray("Price =?") << QByteArray("Price =?");
    QTest::newRow("marker-before-word")
        << QByteArray("Is 2+2 =? 4 =?UTF-8?Q?yes?=") << QByteArray("Is 2+2 =? 4 yes");
    QTest::newRow("marker-with-question-marks-before-word")
        << QByteArray("A=?B?C =?UTF-8?Q?yes?=") << QByteArray("A=?B?C yes");
    QTest::newRow("marker-only") << QByteArray("=?") << QByteArray("=?");
    QTest::newRow("markers-in-a-row") << QByteArray("=?=?=?") << QByteArray("=?=?=?");
    QTest::newRow("no-end-delimiter") << QByteArray("=?x?Q?abc") << QByteArray("=?x?Q?abc");
    QTest::newRow("no-encoding-field") << QByteArray("=?abc?=") << QByteArray("=?abc?=");
    QTest::newRow("no-charset-end") << QByteArray("=?abc") << QByteArray("=?abc");
    QTest::newRow("end-delimiter-needs-its-own-question-mark") << QByteArray("=?x?Q?=") << QByteArray("=?x?Q?=");
    QTest::newRow("plain-text-with-marker") << QByteArray("Is 1+1=? Yes") << QByteArray("Is 1+1=? Yes");
    // The blank in the charset keeps the first piece from being an encoded word, so it stays as
    // written along with the blank after it, and only the second word decodes.
    QTest::newRow("blank-in-charset-no-word")
        << QByteArray("=?UTF 8?Q?a?= =?UTF-8?Q?b?=") << QByteArray("=?UTF 8?Q?a?= b");
    QTest::newRow("refused-charset") << QByteArray("=?Vaxo?Q?x?=") << QByteArray("=?Vaxo?Q?x?=");
    QTest::newRow("refused-charset-rest-decoded")
        << QByteArray("=?Vaxo?Q?x?= =?UTF-8?Q?y?=") << QByteArray("=?Vaxo?Q?x?= y");
    QTest::newRow("unknown-encoding") << QByteArray("=?x?Y?abc?=") << QByteArray("=?x?Y?abc?=");
    QTest::newRow("unknown-encoding-rest-decoded")
        << QByteArray("Re: =?UTF-8?X?abc?= =?UTF-8?Q?ok?=") << QByteArray("Re: =?UTF-8?X?abc?= ok");
    // Here the empty charset moves "Q" into the charset field and "SGk=" into the encoding, whose
    // first letter names no decoding, so the word fails.
    QTest::newRow("empty-charset-makes-text-the-encoding") << QByteArray("=??Q?SGk=?=") << QByteArray("=??Q?SGk=?=");
    QTest::newRow("empty-encoding-vanishes") << QByteArray("=?x??abc?=") << QByteArray("=?x??abc?=");
    // An empty encoded text is no word either: the value is kept as written rather than decoded to
    // nothing.
    QTest::newRow("empty-encoded-text") << QByteArray("=?x?Q?" "?=") << QByteArray("=?x?Q?" "?=");
    QTest::newRow("no-fields-but-charset") << QByteArray("=??x?" "?=") << QByteArray("=??x?" "?=");
    QTest::newRow("no-fields-at-all") << QByteArray("=???" "?=") << QByteArray("=???" "?=");
    // A Q escape with only one digit fails the word, which then stays as written, with the text
    // after it.
    QTest::newRow("q-escape-cut-short")
        << QByteArray("=?UTF-8?Q?ab=E?= tail") << QByteArray("=?UTF-8?Q?ab=E?= tail");
    QTest::newRow("q-escape-bad-digit") << QByteArray("=?x?Q?=ZZ?=") << QByteArray("=?x?Q?=ZZ?=");
    QTest::newRow("q-escape-broken-rest-decoded")
        << QByteArray("=?UTF-8?Q?ab=E?= =?UTF-8?Q?c?=") << QByteArray("=?UTF-8?Q?ab=E?= c");
    // A word that does not decode is no encoded word: the blanks on either side of it stay.
    QTest::newRow("malformed-word-between-good-words")
        << QByteArray("=?UTF-8?Q?a?= =?UTF-8?Q?=ZZ?= =?UTF-8?Q?b?=") << QByteArray("a =?UTF-8?Q?=ZZ?= b");
    QTest::newRow("refused-word-between-good-words")
        << QByteArray("=?x?Q?a?=\r\n =?Vaxo?Q?b?=\r\n =?x?Q?c?=") << QByteArray("a\r\n =?Vaxo?Q?b?=\r\n c");
    QTest::newRow("later-word-fails") << QByteArray("=?x?Q?a?= =?Vaxo?Q?b?=") << QByteArray("a =?Vaxo?Q?b?=");
    QTest::newRow("unterminated-after-good-word")
        << QByteArray("=?x?Q?a?= and =?") << QByteArray("a and =?");

    // Each word is converted from its own charset; words in a charset other than UTF-8, ASCII
    // and Latin-1 that a converter knows come out as UTF-8.
    QTest::newRow("utf8-and-latin1-words")
        << QByteArray("=?UTF-8?Q?=E2=82=AC?= =?ISO-8859-1?Q?=A3?=") << QByteArray("\xE2\x82\xAC\xC2\xA3");
    QTest::newRow("koi8-r-word-converted")
        << QByteArray("Re: =?KOI8-R?B?8NLJ18XU?=") << QByteArray("Re: ") + privet;
    QTest::newRow("koi8-r-next-to-utf8")
        << QByteArray("=?KOI8-R?B?8NLJ18XU?= =?UTF-8?B?w6k=?=") << privet + QByteArray("\xC3\xA9");
    QTest::newRow("utf8-and-koi8-words-together")
        << QByteArray("=?utf-8?B?w6k=?= =?koi8-r?Q?=F0?=") << QByteArray("\xC3\xA9\xD0\x9F");
    QTest::newRow("iso-2022-jp-word-converted")
        << QByteArray("=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC");
    QTest::newRow("windows-1252-q-word-converted")
        << QByteArray("=?windows-1252?Q?=93Hi=94?=") << QByteArray("\xE2\x80\x9CHi\xE2\x80\x9D");
    QTest::newRow("latin1-word-as-utf8") << QByteArray("=?iso-8859-1?Q?caf=E9?=") << QByteArray("caf\xC3\xA9");
    // Bytes that a word's declared ASCII or UTF-8 cannot hold, and words in a charset no converter
    // knows, are read as Latin-1 instead of failing.
    QTest::newRow("ascii-word-high-byte-as-latin1") << QByteArray("=?us-ascii?Q?=A3?=") << QByteArray("\xC2\xA3");
    QTest::newRow("utf8-word-not-utf8-as-latin1") << QByteArray("=?UTF-8?Q?caf=E9?=") << QByteArray("caf\xC3\xA9");
    QTest::newRow("unknown-charset-not-utf8-as-latin1") << QByteArray("=?x-none?Q?=E9?=") << QByteArray("\xC3\xA9");
    // Four UCS-4 bytes beyond Unicode give five replacements, one per byte of the long form, as in
    // the charset tests.
    QTest::newRow("beyond-unicode-replaced")
        << QByteArray("=?UCS-4?Q?=00=20=00=00?=") << QByteArray("\xEF\xBF\xBD").repeated(5);
    // The converter knows this charset, so the bad byte becomes one replacement rather than going
    // through the Latin-1 fallback.
    QTest::newRow("lying-charset-keeps-the-rest")
        << QByteArray("=?iso-2022-jp?Q?ok=FF?=") << QByteArray("ok\xEF\xBF\xBD");

    // Raw text around the words (RFC 6532 headers, or Latin-1 from an old mailer) becomes
    // UTF-8 with the words, piece by piece; with no word decoded the value stays as it was.
    QTest::newRow("raw-utf8-around-word")
        << QByteArray("Gr\xC3\xBC\xC3\x9F" "e =?UTF-8?Q?=E2=82=AC?= f\xC3\xBCr") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC f\xC3\xBCr");
    QTest::newRow("raw-latin1-around-word")
        << QByteArray("Gr\xFC\xDF" "e =?UTF-8?Q?=E2=82=AC?=") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    QTest::newRow("raw-utf8-and-latin1-pieces")
        << QByteArray("\xC3\xA9 =?x?Q?a?= \xE9") << QByteArray("\xC3\xA9 a \xC3\xA9");
    // Once any word decodes, raw Latin-1 is converted to UTF-8 even inside a word that failed.
    QTest::newRow("raw-latin1-in-failed-word")
        << QByteArray("=?Vaxo?Q?\xE9?= =?x?Q?a?=") << QByteArray("=?Vaxo?Q?\xC3\xA9?= a");
    // When no word decodes, the raw bytes come back untouched and are not converted.
    QTest::newRow("raw-latin1-without-word-unchanged") << QByteArray("caf\xE9") << QByteArray("caf\xE9");
    QTest::newRow("raw-latin1-with-failed-word-unchanged")
        << QByteArray("caf\xE9 =?Vaxo?Q?x?=") << QByteArray("caf\xE9 =?Vaxo?Q?x?=");
}

void TestEncodedWords::decodeHeaderText()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);

    QCOMPARE(Bytes(vellmo::decodeHeaderText(Std(value))), expected);
}

// Values of a megabyte built to make a decoder that searches again from every "=?" take
// quadratic time: each must come back as it was (or its words decoded), once.
void TestEncodedWords::decodeHeaderTextLongValues_data()
{
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("expectedUnit");

    QTest::newRow("markers") << QByteArray("=?") << QByteArray("=?");
    QTest::newRow("marker-and-letter") << QByteArray("=?a") << QByteArray("=?a");
    QTest::newRow("charset-never-ends") << QByteArray("=?a=") << QByteArray("=?a=");
    QTest::newRow("encoding-never-ends") << QByteArray("=?a?b=") << QByteArray("=?a?b=");
    QTest::newRow("no-end-delimiter") << QByteArray("=?a?b?c") << QByteArray("=?a?b?c");
    QTest::newRow("blank-in-charset") << QByteArray("=?a ") << QByteArray("=?a ");
    QTest::newRow("blank-in-encoding") << QByteArray("=?a?b ") << QByteArray("=?a?b ");
    QTest::newRow("failing-words") << QByteArray("=?x?Y?a?= ") << QByteArray("=?x?Y?a?= ");
    QTest::newRow("adjacent-words") << QByteArray("=?x?Q?a?= ") << QByteArray("a");
    QTest::newRow("words-apart") << QByteArray("=?x?Q?a?=-") << QByteArray("a-");
    QTest::newRow("charsets-alternating") << QByteArray("=?koi8-r?Q?=F0?= =?utf-8?Q?a?= ") << QByteArray("\xD0\x9F" "a");
}

void TestEncodedWords::decodeHeaderTextLongValues()
{
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, expectedUnit);

    // count fills about a megabyte: for the 10-byte unit "=?x?Q?a?= ", 1048576 / 10 = 104857
    // copies, or 1048570 bytes.
    const int count = (1 << 20) / int(unit.size());
    QByteArray expected = expectedUnit.repeated(count);
    // A last word's blanks stay: nothing follows them.
    if (unit.endsWith(' ') && !expectedUnit.endsWith(' '))
        expected += ' ';
    // The whole value goes through a single call, so a search that restarts at every marker would
    // make these rows run far longer than the others.
    QCOMPARE(Bytes(vellmo::decodeHeaderText(Std(unit.repeated(count)))), expected);
}

void TestEncodedWords::decodeQuotedPrintable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    // In Q text an underscore stands for a blank, and escapes accept hex digits in either case.
    QTest::newRow("underscore-is-space") << QByteArray("a_b") << QByteArray("a b");
    QTest::newRow("lower-case-escape") << QByteArray("a=e9") << QByteArray("a\xE9");
    QTest::newRow("upper-case-escape") << QByteArray("=E9=C3=A9") << QByteArray("\xE9\xC3\xA9");
    QTest::newRow("escaped-equals-and-underscore") << QByteArray("=3D=5F") << QByteArray("=_");
    QTest::newRow("escaped-zero-byte") << QByteArray("a=00b") << QByteArray("a\0b", 3);
    QTest::newRow("space-kept") << QByteArray("a b") << QByteArray("a b");
    // Bytes other than "=" and "_" pass through, tab and high bytes included.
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

    // An "=" with fewer than two characters after it fails with an end-of-text error rather than
    // being copied.
    QTest::newRow("one-digit-left") << QByteArray("ab=E") << QByteArray("MimeError: Unexpected end of text");
    QTest::newRow("no-digit-left") << QByteArray("ab=") << QByteArray("MimeError: Unexpected end of text");
    QTest::newRow("bad-low-digit") << QByteArray("ab=EG") << QByteArray("MimeError: Invalid hexadecimal digit");
    QTest::newRow("bad-high-digit") << QByteArray("=G0") << QByteArray("MimeError: Invalid hexadecimal digit");
    // No soft line break is recognized: an "=" followed by CR counts as a bad hex digit.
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
    // Only complete groups of four decode, so a group without its padding is dropped whole; in the
    // next row the full first group gives "Hel" and the three letters left at the end are dropped.
    QTest::newRow("missing-pad-drops-group") << QByteArray("SGk") << QByteArray();
    QTest::newRow("short-last-group-dropped") << QByteArray("SGVsbG8") << QByteArray("Hel");
    QTest::newRow("space-skipped") << QByteArray("SG k=") << QByteArray("Hi");
    // Characters outside the base64 alphabet, CR and LF included, are skipped, and the remaining
    // ones still form groups.
    QTest::newRow("outside-alphabet-skipped") << QByteArray("!S*G\r\nk-=") << QByteArray("Hi");
    QTest::newRow("zero-byte-skipped") << QByteArray("SG\0k=", 5) << QByteArray("Hi");
    // A zero byte in a group ends it: with the first byte zero nothing comes out, and with a
    // middle one only the bytes before it.
    QTest::newRow("zero-first-byte-drops-group") << QByteArray("AAAA") << QByteArray();
    QTest::newRow("zero-middle-byte-stops-group") << QByteArray("QQBC") << QByteArray("A");
    // Padding ends a group but not the decoding, so further groups follow.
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
    // upper and lower list the digits in order of value, so position i must give i in either case.
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(vellmo::hexDigitValue(upper[i]), i);
        QCOMPARE(vellmo::hexDigitValue(lower[i]), i);
    }
}

void TestEncodedWords::hexDigitValueFails_data()
{
    QTest::addColumn<char>("c");

    // Characters just outside each accepted range check its bounds, together with a blank, a zero
    // byte and a high byte.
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

    // Only the exact spelling "Vaxo" fails; other cases, a trailing blank and an empty name all
    // pass.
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

    // checkCharset is run only for the failure it may throw; any result it returns is ignored.
    QCOMPARE(Failure([&] { vellmo::checkCharset(Std(charset)); }), failure);
}

VELLMO_TEST_CLASS(TestEncodedWords);
#include "decoding_encodedwords.moc"
