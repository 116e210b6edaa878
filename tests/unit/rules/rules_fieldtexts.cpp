// FieldTexts: the search keys made from a table for Latin text are those of searchKey, ASCII
// values compared by their bytes answer as their keys would, every occurrence of a field is
// read, and a long value is cut to what a view shows.
#include "mailbox/Mailbox.h"
#include "rules/FieldTexts.h"
#include "text/SearchText.h"

#include "TestClasses.h"

#include <QTest>

using namespace vellmo;

class TestFieldTexts : public QObject {
    Q_OBJECT

private slots:
    void tableKeysAreSearchKeys();
    void comparisons_data();
    void comparisons();
    void everyOccurrenceRead();
    void longValuesCut();
};

// makeSearchKey fills a reused QString, while searchKey returns a new one. Both must agree on each
// code unit below 0x300 and on mixed strings with ligatures, combining marks, titlecase digraphs,
// dotted and dotless i, and the empty string.
void TestFieldTexts::tableKeysAreSearchKeys()
{
    QString key;
    for (char16_t c = 0; c < 0x300; ++c) {
        const QChar character(c);
        makeSearchKey(QStringView(&character, 1), key);
        // On a mismatch the failing code unit is printed in hex.
        QVERIFY2(key == searchKey(QStringView(&character, 1)), qPrintable(QString::number(c, 16)));
    }
    const QStringList texts{"Ærøskøbing ÉLAN", "Straße ǅemal ǈ", "İstanbul ıi", "µ ¼ ŉ ſ", "ﬁle Ω ̈a",
                            "plain ASCII Text", ""};
    for (const QString &text : texts) {
        makeSearchKey(text, key);
        QCOMPARE(key, searchKey(text));
    }
}

// Each row gives a subject value and a needle, plus whether the value contains the needle and
// whether it equals it. Case and accents are expected to fold away; for equality the blanks at the
// value's ends are dropped but blanks inside are kept.
void TestFieldTexts::comparisons_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("contains");
    QTest::addColumn<bool>("equals");

    QTest::newRow("ascii-case") << QByteArray("Hello World") << "WORLD" << true << false;
    QTest::newRow("ascii-whole") << QByteArray(" \t Hello World \r") << "hello world" << true << true;
    // An accented needle still matches a plain ASCII value, so needle and value fold to the same
    // key.
    QTest::newRow("ascii-value-accented-needle") << QByteArray("Cafe creme") << "Café" << true << false;
    // Folding does not carry letters across scripts, so a Latin value never matches a Cyrillic
    // needle.
    QTest::newRow("ascii-value-needle-other-script") << QByteArray("privet") << "привет" << false << false;
    QTest::newRow("ascii-needle-at-end") << QByteArray("abcabd") << "abd" << true << false;
    QTest::newRow("ascii-needle-longer") << QByteArray("ab") << "abc" << false << false;
    // Two blanks inside the value are not squeezed to one, so neither test matches.
    QTest::newRow("ascii-blank-inside-kept") << QByteArray("a  b") << "a b" << false << false;
    QTest::newRow("utf8-value") << QByteArray("Un CAFÉ gratuit") << "cafe" << true << false;
    QTest::newRow("utf8-value-other-script") << QByteArray("Привет, мир") << "ПРИВЕТ" << true << false;
    QTest::newRow("utf8-value-whole") << QByteArray("\xc2\xa0Élan ") << "elan" << true << true;
    // Per the row name, Latin-1 bytes are still read and fold to the same key as the needle.
    QTest::newRow("latin1-bytes") << QByteArray("caf\xe9") << "CAFÉ" << true << true;
}

void TestFieldTexts::comparisons()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, needle);
    QFETCH(bool, contains);
    QFETCH(bool, equals);
    HeaderValues headers;
    headers.subject = value.toStdString();
    FieldTexts field;
    // gather takes the named field's value from the parsed headers; the subject gives a single
    // text at index 0.
    field.gather("subject", headers);
    QCOMPARE(field.count(), std::size_t(1));
    QCOMPARE(field.contains(0, searchNeedle(needle)), contains);
    // The needle is trimmed before equals, matching how the value's ends are dropped; contains
    // gets the needle unchanged.
    QCOMPARE(field.equals(0, searchNeedle(needle.trimmed())), equals);
}

void TestFieldTexts::everyOccurrenceRead()
{
    HeaderValues headers;
    // Fields without a member of their own sit in a list of name-value pairs. Only the two
    // "received" ones must be gathered, in their order, skipping the field between them.
    headers.fields = {{"received", "from a"}, {"x-other", "b"}, {"received", "from Ç"}};
    FieldTexts field;
    field.gather("received", headers);
    QCOMPARE(field.count(), std::size_t(2));
    QCOMPARE(field.text(0), QStringLiteral("from a"));
    QCOMPARE(field.text(1), QStringLiteral("from Ç"));
    QVERIFY(field.contains(1, searchNeedle("c")));

    // Another message reuses the buffers and finds only its own values.
    field.reset();
    headers.fields = {{"received", "x"}};
    field.gather("received", headers);
    QCOMPARE(field.count(), std::size_t(1));
    QCOMPARE(field.text(0), QStringLiteral("x"));
    QVERIFY(!field.contains(0, searchNeedle("from")));
}

void TestFieldTexts::longValuesCut()
{
    HeaderValues headers;
    // Both values exceed the cut. The subject has 5000 bytes before the needle. The from value has
    // two non-ASCII bytes near byte 3000 and then 5000 more bytes, so its needle is never reached
    // either.
    headers.subject = std::string(5000, 'x') + "needle";
    headers.from = std::string(3000, 'a') + "\xc3\xa9" + std::string(5000, 'b') + "needle";
    FieldTexts subject;
    subject.gather("subject", headers);
    // Both texts come out at exactly kMaxRuleFieldChars, so the multi-byte character in the from
    // value does not change the cut length.
    QCOMPARE(subject.text(0).size(), kMaxRuleFieldChars);
    QVERIFY(!subject.contains(0, searchNeedle("needle")));
    QVERIFY(subject.contains(0, searchNeedle("xxx")));
    FieldTexts from;
    from.gather("from", headers);
    QCOMPARE(from.text(0).size(), kMaxRuleFieldChars);
    QVERIFY(!from.contains(0, searchNeedle("needle")));
    // Called on its own, ruleFieldText makes the same cut for a long value that ends in bytes that
    // are not ASCII.
    QCOMPARE(ruleFieldText(std::string(4100, 'a') + std::string(10, '\xff')).size(), kMaxRuleFieldChars);
}

VELLMO_TEST_CLASS(TestFieldTexts);
#include "rules_fieldtexts.moc"
