// Charset conversion of mail text to UTF-8: the sets mail uses, their aliases, charsets that
// lie about their bytes and names no converter knows.
#include "decode/Charsets.h"
#include "StdStrings.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;

using vellmo::test::Std;

// Data-driven tests of toUtf8, canonicalCharset and isPassThroughCharset: each _data slot fills a
// table of named rows, and its partner slot runs once per row, fetching the columns by name.
class TestCharsets : public QObject {
    Q_OBJECT

private slots:
    void converted_data();
    void converted();
    void convertedBytesAreUtf8_data();
    void convertedBytesAreUtf8();
    void unknownCharset_data();
    // A name no converter knows gives nothing rather than a guess.
    void unknownCharset();
    void canonicalName_data();
    void canonicalName();
    void passThrough_data();
    void passThrough();
};

// Each row pairs a declared charset name with raw bytes and the QString that the result must equal
// once read back as UTF-8; the names come in mixed case, as aliases, with a language suffix and in
// quotes, so this table also checks that names are matched loosely.
void TestCharsets::converted_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("koi8-r") << QByteArray("KOI8-R") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4") << u"Привет"_qs;
    QTest::newRow("koi8-u") << QByteArray("koi8-u") << QByteArray("\xF5\xCB\xD2\xC1\xA7\xCE\xC1") << u"Україна"_qs;
    QTest::newRow("iso-2022-jp")
        << QByteArray("ISO-2022-JP") << QByteArray("\x1B$BF|K\\8l\x1B(B") << u"日本語"_qs;
    // The bytes stop while still shifted into the double-byte set, with no escape back; the
    // characters already complete must still come out rather than the whole text failing.
    QTest::newRow("iso-2022-jp-unterminated-shift")
        << QByteArray("iso-2022-jp") << QByteArray("a\x1B$BF|K\\") << u"a日本"_qs;
    QTest::newRow("shift_jis") << QByteArray("Shift_JIS") << QByteArray("\x93\xFA\x96\x7B\x8C\xEA") << u"日本語"_qs;
    QTest::newRow("euc-jp") << QByteArray("EUC-JP") << QByteArray("\xC6\xFC\xCB\xDC\xB8\xEC") << u"日本語"_qs;
    QTest::newRow("gb2312") << QByteArray("GB2312") << QByteArray("\xD6\xD0\xCE\xC4") << u"中文"_qs;
    // The same bytes as the GB2312 row, declared as GBK, must give the same text.
    QTest::newRow("gbk") << QByteArray("gbk") << QByteArray("\xD6\xD0\xCE\xC4") << u"中文"_qs;
    QTest::newRow("gb18030") << QByteArray("GB18030") << QByteArray("\xA2\xE3\xD6\xD0") << u"€中"_qs;
    QTest::newRow("big5") << QByteArray("Big5") << QByteArray("\xA4\xA4\xA4\xE5") << u"中文"_qs;
    QTest::newRow("windows-1252-quotes")
        << QByteArray("windows-1252") << QByteArray("\x93Hi\x94 \x80") << u"“Hi” €"_qs;
    QTest::newRow("windows-1250") << QByteArray("windows-1250") << QByteArray("Dobr\xFD \xF8\xE1" "dek")
                                  << u"Dobrý řádek"_qs;
    QTest::newRow("windows-1251") << QByteArray("windows-1251") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")
                                  << u"Привет"_qs;
    QTest::newRow("windows-1258") << QByteArray("windows-1258") << QByteArray("Vi\xEA\xD2t") << u"Vi\u1EC3t"_qs;
    QTest::newRow("iso-8859-2") << QByteArray("ISO-8859-2") << QByteArray("\xA3\xF3" "d\xBC") << u"Łódź"_qs;
    QTest::newRow("iso-8859-7") << QByteArray("iso-8859-7") << QByteArray("\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1")
                                << u"Καλημέρα"_qs;
    // Written without the hyphen after "iso", this spelling must still be recognized.
    QTest::newRow("iso8859-15-spelling") << QByteArray("iso8859-15") << QByteArray("\xA4") << u"€"_qs;
    // A language tag after "*", as an RFC 2231 parameter value may carry, is dropped before the
    // name is looked up.
    QTest::newRow("rfc2231-language") << QByteArray("koi8-r*ru") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4")
                                      << u"Привет"_qs;
    QTest::newRow("quoted-name") << QByteArray("\"KOI8-R\"") << QByteArray("\xF0") << u"П"_qs;
    QTest::newRow("utf-8-valid") << QByteArray("UTF-8") << QByteArray("caf\xC3\xA9") << u"café"_qs;
    // Empty input is a success with empty text, not a missing result, because converted checks
    // has_value before comparing.
    QTest::newRow("empty-text") << QByteArray("KOI8-R") << QByteArray() << QString();
    // The explicit length 3 keeps the zero byte; a QByteArray or QString built from the literal
    // alone would end at it.
    QTest::newRow("zero-byte-kept") << QByteArray("KOI8-R") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
    // Every byte the set does not allow is one replacement character; what follows still shows.
    QTest::newRow("ascii-with-high-byte") << QByteArray("US-ASCII") << QByteArray("a\xE9z") << u"a\uFFFDz"_qs;
    // A seven-bit set given two bytes with the high bit set yields one replacement per byte, and
    // the ASCII around them stays unchanged.
    QTest::newRow("iso-2022-jp-with-8bit") << QByteArray("ISO-2022-JP") << QByteArray("ok \xC3\xA9 end")
                                           << u"ok \uFFFD\uFFFD end"_qs;
    // The text ends after the first byte of a two-byte character; the complete character before it
    // survives and the dangling byte becomes one replacement.
    QTest::newRow("shift_jis-cut-off") << QByteArray("Shift_JIS") << QByteArray("\x93\xFA\x96") << u"日\uFFFD"_qs;
    QTest::newRow("utf-8-invalid") << QByteArray("UTF-8") << QByteArray("a\xFF" "b") << u"a\uFFFDb"_qs;
}

void TestCharsets::converted()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    // QVERIFY returns from the slot on failure, so the dereference below never touches an empty
    // result.
    const auto text = toUtf8(Std(bytes), Std(charset));
    QVERIFY(text.has_value());
    // The length is passed explicitly so that zero bytes in the result are compared too; without
    // it the conversion would stop at the first zero byte.
    QCOMPARE(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())), expected);
}

// The bytes themselves (QString would hide long forms): code points beyond U+10FFFF, which
// iconv writes in the five- and six-byte forms of old UTF-8, become one U+FFFD per byte.
void TestCharsets::convertedBytesAreUtf8_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    // One replacement character in UTF-8 form; the expected columns repeat it once for each byte
    // of a unit that lies beyond Unicode.
    const QByteArray replacement("\xEF\xBF\xBD");
    // The explicit lengths 8 and 4 are needed because these literals contain zero bytes; every
    // four bytes form one UCS-4 unit.
    QTest::newRow("ucs-4-in-unicode") << QByteArray("UCS-4") << QByteArray("\0\0\0A\0\x01\xF6\x00", 8)
                                      << QByteArray("A\xF0\x9F\x98\x80");
    QTest::newRow("ucs-4-beyond-unicode") << QByteArray("UCS-4") << QByteArray("\0\x20\0\0\0\0\0B", 8)
                                          << replacement.repeated(5) + "B";
    QTest::newRow("ucs-4-highest") << QByteArray("UCS-4") << QByteArray("\x7F\xFF\xFF\xFF", 4)
                                   << replacement.repeated(6);
}

void TestCharsets::convertedBytesAreUtf8()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);

    const auto text = toUtf8(Std(bytes), Std(charset));
    QVERIFY(text.has_value());
    QCOMPARE(QByteArray::fromStdString(*text), expected);
}

void TestCharsets::unknownCharset_data()
{
    QTest::addColumn<QByteArray>("charset");

    QTest::newRow("made-up") << QByteArray("x-no-such-set");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks") << QByteArray("  ");
    // The name carries an option suffix after "//" and must be refused as a whole, so such a
    // suffix in a mail header never reaches the converter as an option.
    QTest::newRow("iconv-options-not-passed") << QByteArray("UTF-8//TRANSLIT");
    // A name of 300 letters must also give no result.
    QTest::newRow("overlong-name") << QByteArray(300, 'a');
}

void TestCharsets::unknownCharset()
{
    QFETCH(QByteArray, charset);
    // A plain literal serves as the text, since only the charset decides the outcome here.
    QVERIFY(!toUtf8("text", Std(charset)).has_value());
}

void TestCharsets::canonicalName_data()
{
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<QByteArray>("expected");

    // The Shift_JIS spellings and the x-sjis alias all map to CP932, and the Korean and GB2312
    // names map to the wider code pages CP949 and GBK.
    QTest::newRow("x-sjis") << QByteArray("x-sjis") << QByteArray("CP932");
    QTest::newRow("shift_jis") << QByteArray("SHIFT_JIS") << QByteArray("CP932");
    QTest::newRow("gb2312-as-gbk") << QByteArray("gb2312") << QByteArray("GBK");
    QTest::newRow("korean") << QByteArray("ks_c_5601-1987") << QByteArray("CP949");
    QTest::newRow("latin1") << QByteArray("Latin1") << QByteArray("ISO-8859-1");
    QTest::newRow("iso_8859") << QByteArray("ISO_8859-5") << QByteArray("ISO-8859-5");
    // Only the part before "*" is kept, in the case it was declared in.
    QTest::newRow("language-cut") << QByteArray("us-ascii*en") << QByteArray("us-ascii");
    // Names with no special mapping come back lower-cased.
    QTest::newRow("other-lowered") << QByteArray("KOI8-R") << QByteArray("koi8-r");
}

void TestCharsets::canonicalName()
{
    QFETCH(QByteArray, declared);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(canonicalCharset(Std(declared))), expected);
}

void TestCharsets::passThrough_data()
{
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<bool>("expected");

    // Only the UTF-8, US-ASCII and ISO-8859-1 spellings report true; ISO-8859-15, windows-1252 and
    // an unknown name report false.
    QTest::newRow("utf-8") << QByteArray("UTF-8") << true;
    QTest::newRow("utf8") << QByteArray("utf8") << true;
    QTest::newRow("us-ascii") << QByteArray("us-ascii") << true;
    QTest::newRow("iso-8859-1") << QByteArray("ISO-8859-1") << true;
    QTest::newRow("latin1") << QByteArray("latin1") << true;
    QTest::newRow("iso-8859-15") << QByteArray("iso-8859-15") << false;
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << false;
    QTest::newRow("unknown") << QByteArray("x") << false;
}

void TestCharsets::passThrough()
{
    QFETCH(QByteArray, declared);
    QFETCH(bool, expected);
    QCOMPARE(isPassThroughCharset(Std(declared)), expected);
}

VELLMO_TEST_CLASS(TestCharsets);
#include "decoding_charsets.moc"
