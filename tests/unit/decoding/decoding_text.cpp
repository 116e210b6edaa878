// The shared text helpers: tokens, string lists, count phrases and 32-bit numbers.
#include "decode/Exceptions.h"
#include "decode/Text.h"

#include "StdStrings.h"
#include "TestClasses.h"

#include <QTest>

#include <climits>

using namespace vellmo;
using vellmo::test::Bytes;
using vellmo::test::Std;

namespace {

// Converts each item with Bytes, in order, so a whole splitString result can be compared with a
// QByteArrayList row.
QByteArrayList BytesList(const StringList &list)
{
    QByteArrayList result;
    for (const auto &item : list)
        result << Bytes(item);
    return result;
}

} // namespace

class TestText : public QObject {
    Q_OBJECT
private slots:
    void getToken_data();
    void getToken();
    void splitString_data();
    void splitString();
    void splitStringMatchesGetToken_data();
    void splitStringMatchesGetToken();
    void pluralText_data();
    void pluralText();
    void textToInt_data();
    void textToInt();
};

// getToken counts tokens from 1. A run of delimiters separates once, and delimiters at the start
// or end make no empty token. An index below 1 or past the last token gives an empty result rather
// than a failure.
void TestText::getToken_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("reply-status-word") << QByteArray("+OK 2 320") << ' ' << 1 << QByteArray("+OK");
    QTest::newRow("reply-count") << QByteArray("+OK 2 320") << ' ' << 2 << QByteArray("2");
    QTest::newRow("reply-size") << QByteArray("+OK 2 320") << ' ' << 3 << QByteArray("320");
    // "+OK 2 320" has three tokens, so index 4 is past the end and yields an empty array.
    QTest::newRow("past-last-token") << QByteArray("+OK 2 320") << ' ' << 4 << QByteArray();
    QTest::newRow("leading-delimiters-skipped") << QByteArray("  a   b ") << ' ' << 1 << QByteArray("a");
    QTest::newRow("delimiter-run-separates-once") << QByteArray("  a   b ") << ' ' << 2 << QByteArray("b");
    QTest::newRow("trailing-delimiter-no-token") << QByteArray("  a   b ") << ' ' << 3 << QByteArray();
    // In "10..0.1" the two dots in a row leave no empty field, so token 2 is "0" and token 3 is
    // "1", not the empty string between the dots.
    QTest::newRow("empty-address-field-ignored") << QByteArray("10..0.1") << '.' << 2 << QByteArray("0");
    QTest::newRow("address-last-field") << QByteArray("10..0.1") << '.' << 3 << QByteArray("1");
    QTest::newRow("header-name") << QByteArray("Subject: Re: hi") << ':' << 1 << QByteArray("Subject");
    // Only the given delimiter splits and nothing is trimmed: token 2 of "Subject: Re: hi" starts
    // with the blank after the first colon and stops at the second colon.
    QTest::newRow("header-value-keeps-space") << QByteArray("Subject: Re: hi") << ':' << 2 << QByteArray(" Re");
    QTest::newRow("index-zero") << QByteArray("abc") << ' ' << 0 << QByteArray();
    QTest::newRow("index-negative") << QByteArray("abc") << ' ' << -1 << QByteArray();
    // Both extremes of int must still give an empty result, the same as any other index outside 1
    // to the token count.
    QTest::newRow("index-smallest") << QByteArray("a b c") << ' ' << INT_MIN << QByteArray();
    QTest::newRow("index-largest") << QByteArray("a b c") << ' ' << INT_MAX << QByteArray();
    QTest::newRow("empty-text") << QByteArray() << ' ' << 1 << QByteArray();
    QTest::newRow("delimiters-only") << QByteArray(":::") << ':' << 1 << QByteArray();
    // Only the one delimiter byte separates, so the tab stays inside "a\tb".
    QTest::newRow("tab-is-no-delimiter") << QByteArray("a\tb c") << ' ' << 1 << QByteArray("a\tb");
    // The text is passed with its full length, so a zero byte inside a token is kept like any
    // other byte.
    QTest::newRow("zero-byte-inside-token") << QByteArray("x a\0b y", 7) << ' ' << 2 << QByteArray("a\0b", 3);
    // A zero byte can be the delimiter too: "a", then two zero bytes counted as one separation,
    // then "bc", so token 2 is "bc".
    QTest::newRow("zero-byte-as-delimiter") << QByteArray("a\0\0bc\0", 6) << '\0' << 2 << QByteArray("bc");
    // A byte above 0x7F works as the delimiter even though char may be signed.
    QTest::newRow("high-byte-as-delimiter") << QByteArray("a\xE9" "b") << '\xE9' << 2 << QByteArray("b");
}

void TestText::getToken()
{
    QFETCH(QByteArray, text);
    QFETCH(char, delimiter);
    QFETCH(int, index);
    QFETCH(QByteArray, expected);

    QCOMPARE(Bytes(vellmo::getToken(Std(text), index, delimiter)), expected);
}

// splitString returns the tokens in order. With quoteGrouping, a double-quoted stretch is not
// split at delimiters and keeps its quotes. Text touching the quotes with no delimiter between
// joins the same token.
void TestText::splitString_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<bool>("quoteGrouping");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("header-date")
        << QByteArray("Tue, 06 Jan 2004 12:30:15 +0200") << ' ' << false
        << QByteArrayList{"Tue,", "06", "Jan", "2004", "12:30:15", "+0200"};
    QTest::newRow("encoded-word-fields")
        << QByteArray("iso-8859-1?Q?caf=E9") << '?' << false << QByteArrayList{"iso-8859-1", "Q", "caf=E9"};
    QTest::newRow("empty-fields-vanish") << QByteArray("?Q??abc?") << '?' << false << QByteArrayList{"Q", "abc"};
    QTest::newRow("runs-and-ends") << QByteArray("   a  b ") << ' ' << false << QByteArrayList{"a", "b"};
    QTest::newRow("empty-text") << QByteArray() << ' ' << false << QByteArrayList{};
    QTest::newRow("delimiters-only") << QByteArray("   ") << ' ' << false << QByteArrayList{};
    QTest::newRow("delimiters-only-grouped") << QByteArray("   ") << ' ' << true << QByteArrayList{};
    QTest::newRow("zero-byte-kept")
        << QByteArray("a\0 b", 4) << ' ' << false << QByteArrayList{QByteArray("a\0", 2), "b"};

    QTest::newRow("grouped-quoted-stretch")
        << QByteArray("a \"b c\" d") << ' ' << true << QByteArrayList{"a", "\"b c\"", "d"};
    QTest::newRow("grouped-quote-inside-token")
        << QByteArray("x=\"1 2\"y z") << ' ' << true << QByteArrayList{"x=\"1 2\"y", "z"};
    // An opening quote with no closing one keeps grouping to the end of the text, so the rest
    // becomes one token.
    QTest::newRow("grouped-unclosed-quote-runs-to-end")
        << QByteArray("a \"b c") << ' ' << true << QByteArrayList{"a", "\"b c"};
    QTest::newRow("grouped-two-quoted-tokens")
        << QByteArray("\"a b\" \"c d\"") << ' ' << true << QByteArrayList{"\"a b\"", "\"c d\""};
    // Two quotes with nothing between still form a token of their own, unlike an empty field
    // between delimiters.
    QTest::newRow("grouped-empty-quotes")
        << QByteArray("\"\" x") << ' ' << true << QByteArrayList{"\"\"", "x"};
    // Without grouping, quotes are ordinary bytes and the quoted stretch splits at its blank.
    QTest::newRow("ungrouped-quotes-split")
        << QByteArray("a \"b c\" d") << ' ' << false << QByteArrayList{"a", "\"b", "c\"", "d"};
}

void TestText::splitString()
{
    QFETCH(QByteArray, text);
    QFETCH(char, delimiter);
    QFETCH(bool, quoteGrouping);
    QFETCH(QByteArrayList, expected);

    QCOMPARE(BytesList(vellmo::splitString(Std(text), delimiter, quoteGrouping)), expected);
}

// Rows for the agreement check. The quote row shows quotes play no part without grouping, and the
// empty row needs an empty list and an empty token 1.
void TestText::splitStringMatchesGetToken_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("delimiter");

    QTest::newRow("reply") << QByteArray("+OK 2 320") << ' ';
    QTest::newRow("runs-and-ends") << QByteArray("  a   b ") << ' ';
    QTest::newRow("address") << QByteArray(".10..0.1.") << '.';
    QTest::newRow("quotes-are-plain") << QByteArray("a \"b c\" d") << ' ';
    QTest::newRow("empty") << QByteArray() << '?';
}

// Without quote grouping the list is exactly getToken's tokens 1, 2, 3, ...
void TestText::splitStringMatchesGetToken()
{
    QFETCH(QByteArray, text);
    QFETCH(char, delimiter);

    const StringList list = vellmo::splitString(Std(text), delimiter, false);
    // getToken counts from 1, so list item i is compared with token i + 1, with the index cast to
    // match getToken's std::int32_t.
    for (std::size_t i = 0; i < list.size(); ++i)
        QCOMPARE(Bytes(list[i]), Bytes(vellmo::getToken(Std(text), static_cast<std::int32_t>(i + 1), delimiter)));
    // Asking for the token one past the list must give empty, so splitString may not drop a token
    // that getToken would still find.
    QCOMPARE(Bytes(vellmo::getToken(Std(text), static_cast<std::int32_t>(list.size() + 1), delimiter)), QByteArray());
}

// pluralText writes "no" with the plural word for any count at or below zero, including INT_MIN.
// It writes the count with the singular word for exactly 1, and the count with the plural word
// otherwise.
void TestText::pluralText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("zero") << 0 << QByteArray("no messages");
    QTest::newRow("negative") << -5 << QByteArray("no messages");
    QTest::newRow("smallest") << INT_MIN << QByteArray("no messages");
    QTest::newRow("one-singular") << 1 << QByteArray("1 message");
    QTest::newRow("two") << 2 << QByteArray("2 messages");
    // The digits are written plainly with no group separator, and INT_MAX comes out with all ten
    // digits.
    QTest::newRow("no-group-separator") << 250 << QByteArray("250 messages");
    QTest::newRow("largest") << INT_MAX << QByteArray("2147483647 messages");
}

void TestText::pluralText()
{
    QFETCH(int, count);
    QFETCH(QByteArray, expected);

    QCOMPARE(Bytes(vellmo::pluralText(count, "message", "messages")), expected);
}

// Rows give the text, whether it is valid, and the value when valid; an invalid row's value is
// never read. Leading spaces are skipped but tabs are not, and nothing may follow the number. At
// most one sign may come before the digits or a hex prefix. The hex prefixes are "$", "x", "X",
// "0x" and "0X", with hex digits of either case.
void TestText::textToInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("blanks-only") << QByteArray("   ") << false << 0;
    QTest::newRow("leading-blanks") << QByteArray("  42") << true << 42;
    QTest::newRow("trailing-blank") << QByteArray("42 ") << false << 0;
    QTest::newRow("leading-tab") << QByteArray("\t42") << false << 0;
    QTest::newRow("plus") << QByteArray("+42") << true << 42;
    QTest::newRow("minus") << QByteArray("-42") << true << -42;
    QTest::newRow("blanks-then-sign") << QByteArray(" -42") << true << -42;
    QTest::newRow("blank-after-sign") << QByteArray("- 42") << false << 0;
    QTest::newRow("two-signs") << QByteArray("+-42") << false << 0;
    QTest::newRow("sign-alone") << QByteArray("-") << false << 0;
    QTest::newRow("leading-zeros") << QByteArray("0042") << true << 42;
    QTest::newRow("zero") << QByteArray("0") << true << 0;
    QTest::newRow("minus-zero") << QByteArray("-0") << true << 0;
    QTest::newRow("letter-after-digits") << QByteArray("4a") << false << 0;
    QTest::newRow("blank-inside") << QByteArray("1 2") << false << 0;

    // "$2A" is hex 2A, which is 2 * 16 + 10 = 42.
    QTest::newRow("hex-dollar") << QByteArray("$2A") << true << 42;
    QTest::newRow("hex-dollar-lower") << QByteArray("$2a") << true << 42;
    QTest::newRow("hex-x") << QByteArray("x2A") << true << 42;
    QTest::newRow("hex-X-lower-digit") << QByteArray("X2a") << true << 42;
    QTest::newRow("hex-0x") << QByteArray("0x2A") << true << 42;
    QTest::newRow("hex-0X") << QByteArray("0X2a") << true << 42;
    QTest::newRow("hex-negative") << QByteArray("-$2A") << true << -42;
    QTest::newRow("hex-plus") << QByteArray("+0x2A") << true << 42;
    QTest::newRow("hex-no-digits-dollar") << QByteArray("$") << false << 0;
    QTest::newRow("hex-no-digits-0x") << QByteArray("0x") << false << 0;
    QTest::newRow("hex-no-digits-x") << QByteArray("x") << false << 0;
    QTest::newRow("hex-bad-digit") << QByteArray("$2G") << false << 0;
    // The sign must come before the prefix, and a second prefix counts as a bad digit.
    QTest::newRow("hex-sign-after-prefix") << QByteArray("$-1") << false << 0;
    QTest::newRow("hex-double-prefix") << QByteArray("0x0x1") << false << 0;
    // Hex digits give a 32-bit pattern read as a signed value: all ones, $FFFFFFFF, is -1, and
    // $80000000 is INT_MIN.
    QTest::newRow("hex-all-ones-is-minus-one") << QByteArray("$FFFFFFFF") << true << -1;
    QTest::newRow("hex-0x-all-ones") << QByteArray("0xffffffff") << true << -1;
    // The sign is applied after the pattern is read: $FFFFFFFF is -1, and negating that gives 1.
    QTest::newRow("hex-sign-applies-to-pattern") << QByteArray("-$FFFFFFFF") << true << 1;
    QTest::newRow("hex-largest-positive") << QByteArray("$7FFFFFFF") << true << INT_MAX;
    QTest::newRow("hex-smallest-pattern") << QByteArray("$80000000") << true << INT_MIN;
    // A 33rd bit does not fit the pattern and makes the text invalid instead of being cut off.
    QTest::newRow("hex-33-bits") << QByteArray("$100000000") << false << 0;
    // Leading zeros do not count toward the 32 bits, so eleven digits whose value is FF still give
    // 255.
    QTest::newRow("hex-leading-zeros-free") << QByteArray("$000000000FF") << true << 255;
    QTest::newRow("hex-long-overflow") << QByteArray("$FFFFFFFFFFFFFFFFFFFF") << false << 0;

    // Decimal text must lie in the int32 range. 2147483647 and -2147483648 pass, one past either
    // end fails, and leading zeros are allowed before a value at the limit.
    QTest::newRow("decimal-largest") << QByteArray("2147483647") << true << INT_MAX;
    QTest::newRow("decimal-one-past-largest") << QByteArray("2147483648") << false << 0;
    QTest::newRow("decimal-smallest") << QByteArray("-2147483648") << true << INT_MIN;
    QTest::newRow("decimal-one-below-smallest") << QByteArray("-2147483649") << false << 0;
    QTest::newRow("decimal-long-overflow") << QByteArray("99999999999999999999") << false << 0;
    QTest::newRow("decimal-leading-zeros-at-limit") << QByteArray("0002147483647") << true << INT_MAX;

    // A zero byte makes the text invalid wherever it stands, before, inside or after the digits,
    // since the text is given with its full length.
    QTest::newRow("zero-byte-inside") << QByteArray("4\0" "2", 3) << false << 0;
    QTest::newRow("zero-byte-after") << QByteArray("42\0", 3) << false << 0;
    QTest::newRow("zero-byte-before") << QByteArray("\0" "42", 3) << false << 0;
    QTest::newRow("zero-byte-in-hex") << QByteArray("$2\0A", 4) << false << 0;
}

// Each row goes through three entry points: tryTextToInt, the flag form with an out value, and the
// throwing form. All three must agree on which texts are valid and what value they give.
void TestText::textToInt()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const std::string input = Std(text);

    // Checking form, optional result.
    const std::optional<std::int32_t> tried = vellmo::tryTextToInt(input);
    QCOMPARE(tried.has_value(), valid);
    if (valid)
        QCOMPARE(*tried, value);

    // Checking form, flag and out value.
    std::int32_t out = 12345;
    QCOMPARE(vellmo::textToInt(input, out), valid);
    if (valid)
        QCOMPARE(out, value);

    // Converting form.
    if (valid) {
        QCOMPARE(vellmo::textToInt(input), value);
        return;
    }
    // An invalid text must throw ConvertError; if the call returns instead, QFAIL ends the case.
    try {
        vellmo::textToInt(input);
        QFAIL("no ConvertError");
    } catch (const ConvertError &e) {
        // The message quotes the input in single quotes, e.g. "'4a' is not a valid integer value".
        const std::string expected = "'" + input + "' is not a valid integer value";
        // The message is carried as a C string, so a zero byte in the text ends it there.
        QCOMPARE(QByteArray(e.what()), QByteArray(expected.c_str()));
    }
}

VELLMO_TEST_CLASS(TestText);
#include "decoding_text.moc"
