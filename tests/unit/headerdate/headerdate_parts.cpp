// The parts of a header date and their failures: calendar dates, times of day, month names
// and zones, by offset and by name.
#include "HeaderDateTests.h"
#include "TestClasses.h"

#include <QTest>

#include <ctime>

using namespace vellmo;
using namespace vellmo::test::headerdate;

// Each private slot is one Qt test: a slot with a _data twin is run once per row that the twin
// adds, and the name and columns fetched must match those the twin declared.
class TestHeaderDateParts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void encodeDate_data();
    void encodeDate();
    void encodeDateFails_data();
    void encodeDateFails();
    void strToTime_data();
    void strToTime();
    void strToTimeFails_data();
    void strToTimeFails();
    void monthFromName();
    void monthFromNameFails_data();
    void monthFromNameFails();
    void zoneOffset_data();
    void zoneOffset();
    void zoneOffsetFails_data();
    void zoneOffsetFails();
    void zoneAbbrevOffsetFails_data();
    void zoneAbbrevOffsetFails();
};

void TestHeaderDateParts::init()
{
    // Runs before each case, so a zone set inside one case (zoneOffset's New York) does not carry
    // into the next.
    QVERIFY(SetZone("Etc/GMT-1"));
}

void TestHeaderDateParts::cleanupTestCase()
{
    // Removing TZ alone is not enough: tzset makes the C library read the environment again, so
    // later code sees the default zone instead of the last one set here.
    qunsetenv("TZ");
    tzset();
}

void TestHeaderDateParts::encodeDate_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<double>("expected");

    // Serial days count from 1899-12-30 as 0, and each whole day adds 1.
    QTest::newRow("day-zero") << 1899 << 12 << 30 << 0.0;
    QTest::newRow("day-one") << 1899 << 12 << 31 << 1.0;
    // 1900 is not a leap year, so from 0 on Dec 30: Dec 31 is 1, Jan 31 is 32, Feb 28 is 60, and
    // Mar 1 is 61.
    QTest::newRow("1900-no-leap-day") << 1900 << 3 << 1 << 61.0;
    QTest::newRow("unix-epoch") << 1970 << 1 << 1 << 25569.0;
    QTest::newRow("2000-leap-day") << 2000 << 2 << 29 << 36585.0;
    QTest::newRow("6-jan-2004") << 2004 << 1 << 6 << 37992.0;
    // The ends of the accepted range: year 1 falls before day zero, so its serial is negative.
    QTest::newRow("first-day") << 1 << 1 << 1 << -693593.0;
    QTest::newRow("last-day") << 9999 << 12 << 31 << 2958465.0;
}

void TestHeaderDateParts::encodeDate()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(double, expected);

    // An exact comparison: the result must be a whole number of days, with no fraction.
    QCOMPARE(vellmo::encodeDate(year, month, day), expected);
}

void TestHeaderDateParts::encodeDateFails_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");

    // Years must lie in 1..9999 and months in 1..12, and the day must exist in that month.
    QTest::newRow("year-0") << 0 << 1 << 1;
    QTest::newRow("year-10000") << 10000 << 1 << 1;
    QTest::newRow("year-negative") << -1 << 1 << 1;
    QTest::newRow("month-0") << 2004 << 0 << 1;
    QTest::newRow("month-13") << 2004 << 13 << 1;
    QTest::newRow("day-0") << 2004 << 1 << 0;
    QTest::newRow("day-32") << 2004 << 1 << 32;
    QTest::newRow("april-31") << 2004 << 4 << 31;
    // Leap years follow the Gregorian rule: 2004 allows Feb 29 but not Feb 30, 2001 does not allow
    // it, and 1900 as a century not divisible by 400 does not either.
    QTest::newRow("feb-30-leap-year") << 2004 << 2 << 30;
    QTest::newRow("feb-29-common-year") << 2001 << 2 << 29;
    QTest::newRow("feb-29-century") << 1900 << 2 << 29;
}

void TestHeaderDateParts::encodeDateFails()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);

    // Every rejected date gives the same message, so a caller cannot tell from it which field was
    // wrong.
    QCOMPARE(Failure([&] { vellmo::encodeDate(year, month, day); }),
             QByteArray("ConvertError: Invalid argument to date encode"));
}

void TestHeaderDateParts::strToTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("seconds");

    // Missing minutes and seconds count as zero, so "12" equals "12:00:00".
    QTest::newRow("hours-only-noon") << QByteArray("12") << 12 * 3600;
    QTest::newRow("hours-and-minutes") << QByteArray("12:30") << 12 * 3600 + 30 * 60;
    QTest::newRow("full") << QByteArray("12:30:15") << 12 * 3600 + 30 * 60 + 15;
    QTest::newRow("midnight") << QByteArray("00:00:00") << 0;
    QTest::newRow("last-second") << QByteArray("23:59:59") << 86399;
    QTest::newRow("single-digits") << QByteArray("7:5:3") << 7 * 3600 + 5 * 60 + 3;
    // Fields are read as decimal numbers, not by width: any count of digits is allowed, and
    // leading zeros do not change the value.
    QTest::newRow("leading-zeros") << QByteArray("007:05:003") << 7 * 3600 + 5 * 60 + 3;
}

void TestHeaderDateParts::strToTime()
{
    QFETCH(QByteArray, text);
    QFETCH(int, seconds);

    // The result is a fraction of a day: "12" gives 43200 / 86400 = 0.5, and 23:59:59 stays below
    // 1.
    QCOMPARE(vellmo::strToTime(text.toStdString()), seconds / 86400.0);
}

void TestHeaderDateParts::strToTimeFails_data()
{
    QTest::addColumn<QByteArray>("text");

    // Hours must be below 24, and minutes and seconds below 60.
    QTest::newRow("hour-24") << QByteArray("24:00:00");
    QTest::newRow("second-60") << QByteArray("23:59:60");
    QTest::newRow("minute-60") << QByteArray("23:60");
    QTest::newRow("empty") << QByteArray();
    // Every separator needs digits on both sides, at most three fields are allowed, and only
    // digits and colons may appear, so signs, dots, fractions and AM or PM markers all fail.
    QTest::newRow("separator-at-end") << QByteArray("12:");
    QTest::newRow("no-hours") << QByteArray(":30");
    QTest::newRow("empty-minutes") << QByteArray("12::30");
    QTest::newRow("four-fields") << QByteArray("12:30:15:00");
    QTest::newRow("dot-separator") << QByteArray("12.30");
    QTest::newRow("afternoon-marker") << QByteArray("12:30PM");
    QTest::newRow("fraction-of-second") << QByteArray("12:30:15.5");
    QTest::newRow("sign") << QByteArray("+12");
    QTest::newRow("letter-in-field") << QByteArray("12:3a");
    // A number too large for an int fails with the same message instead of wrapping.
    QTest::newRow("huge-hour") << QByteArray("99999999999999999999");
}

void TestHeaderDateParts::strToTimeFails()
{
    QFETCH(QByteArray, text);

    // The message quotes the input as given, so the expected text is built from the row's own
    // text.
    QCOMPARE(Failure([&] { vellmo::strToTime(text.toStdString()); }),
             "ConvertError: '" + text + "' is not a valid time");
}

void TestHeaderDateParts::monthFromName()
{
    // Only these exact three-letter English abbreviations are accepted, and the month number is
    // the index plus one.
    const char *names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month)
        QCOMPARE(vellmo::monthFromName(names[month - 1]), month);
}

void TestHeaderDateParts::monthFromNameFails_data()
{
    QTest::addColumn<QByteArray>("token");

    // Matching is exact and case-sensitive: other cases, full names, prefixes, padding, digits and
    // empty input all fail.
    QTest::newRow("upper-case") << QByteArray("JAN");
    QTest::newRow("lower-case") << QByteArray("jan");
    QTest::newRow("full-name") << QByteArray("January");
    QTest::newRow("short") << QByteArray("Ja");
    QTest::newRow("trailing-blank") << QByteArray("Jan ");
    QTest::newRow("number") << QByteArray("1");
    QTest::newRow("empty") << QByteArray();
}

void TestHeaderDateParts::monthFromNameFails()
{
    QFETCH(QByteArray, token);

    QCOMPARE(Failure([&] { vellmo::monthFromName(token.toStdString()); }),
             QByteArray("DateTimeError: Invalid month name"));
}

void TestHeaderDateParts::zoneOffset_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("minutes");

    QTest::newRow("plus-two-hours") << QByteArray("+0200") << 120;
    QTest::newRow("minus-half-hours") << QByteArray("-0530") << -330;
    QTest::newRow("unsigned") << QByteArray("0100") << 60;
    // A numeric token is read as one number n and split as hhmm, giving n / 100 * 60 + n % 100
    // minutes: "+02" is 0 hours and 2 minutes.
    QTest::newRow("two-digits-are-minutes") << QByteArray("+02") << 2;
    // The minute part is not range-checked, so "+0260" gives 2 * 60 + 60 = 180.
    QTest::newRow("minutes-not-range-checked") << QByteArray("+0260") << 180;
    QTest::newRow("minus-zero") << QByteArray("-0000") << 0;
    // The number goes through a general integer conversion that accepts "$" as hex, so "$10" is
    // 16, and 16 as hhmm is 16 minutes.
    QTest::newRow("integer-conversion-hex") << QByteArray("$10") << 16;
    QTest::newRow("digit-is-a-number") << QByteArray("5") << 5;
    QTest::newRow("GMT") << QByteArray("GMT") << 0;
    QTest::newRow("UT") << QByteArray("UT") << 0;
    QTest::newRow("EST") << QByteArray("EST") << -300;
    QTest::newRow("EDT") << QByteArray("EDT") << -240;
    QTest::newRow("CST") << QByteArray("CST") << -360;
    QTest::newRow("CDT") << QByteArray("CDT") << -300;
    QTest::newRow("MST") << QByteArray("MST") << -420;
    QTest::newRow("MDT") << QByteArray("MDT") << -360;
    QTest::newRow("PST") << QByteArray("PST") << -480;
    QTest::newRow("PDT") << QByteArray("PDT") << -420;
    QTest::newRow("military-A") << QByteArray("A") << -60;
    QTest::newRow("military-I") << QByteArray("I") << -540;
    QTest::newRow("military-K-skips-J") << QByteArray("K") << -600;
    QTest::newRow("military-M") << QByteArray("M") << -720;
    // N to Y give +1 to +12 hours, and Z gives zero.
    QTest::newRow("military-N") << QByteArray("N") << 60;
    QTest::newRow("military-Y") << QByteArray("Y") << 720;
    QTest::newRow("military-Z") << QByteArray("Z") << 0;
}

void TestHeaderDateParts::zoneOffset()
{
    QFETCH(QByteArray, token);
    QFETCH(int, minutes);

    QCOMPARE(vellmo::zoneOffset(token.toStdString()), minutes);
    // The desktop's zone does not enter the zone offset.
    QVERIFY(SetZone("America/New_York"));
    QCOMPARE(vellmo::zoneOffset(token.toStdString()), minutes);
}

void TestHeaderDateParts::zoneOffsetFails_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("failure");

    const QByteArray unrecognized("DateTimeError: Unrecognized time zone");
    const QByteArray military("DateTimeError: Illegal military letter in time zone");
    // Only GMT, UT and the four US zone pairs are accepted as names, all in upper case; other zone
    // names such as UTC, CET or BST fail.
    QTest::newRow("UTC") << QByteArray("UTC") << unrecognized;
    QTest::newRow("CET-second-letter") << QByteArray("CET") << unrecognized;
    QTest::newRow("BST-first-letter") << QByteArray("BST") << unrecognized;
    QTest::newRow("gmt-lower-case") << QByteArray("gmt") << unrecognized;
    QTest::newRow("ut-lower-case") << QByteArray("ut") << unrecognized;
    QTest::newRow("two-letters") << QByteArray("ET") << unrecognized;
    QTest::newRow("colon-offset") << QByteArray("+02:00") << unrecognized;
    QTest::newRow("four-letters") << QByteArray("EEST") << unrecognized;
    QTest::newRow("empty") << QByteArray() << unrecognized;
    // A one-character token that is not a digit or an accepted letter gets the military message
    // instead: J, any lower-case letter, and signs.
    QTest::newRow("military-J") << QByteArray("J") << military;
    QTest::newRow("military-lower-z") << QByteArray("z") << military;
    QTest::newRow("military-symbol") << QByteArray("+") << military;
}

void TestHeaderDateParts::zoneOffsetFails()
{
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, failure);

    QCOMPARE(Failure([&] { vellmo::zoneOffset(token.toStdString()); }), failure);
}

void TestHeaderDateParts::zoneAbbrevOffsetFails_data()
{
    QTest::addColumn<QByteArray>("token");

    // zoneAbbrevOffset is narrower than zoneOffset: it refuses GMT, which zoneOffset accepts, and
    // it also refuses any first letter or second letter it does not expect, lower case, and
    // anything shorter than three letters.
    QTest::newRow("first-letter-B") << QByteArray("BST");
    QTest::newRow("first-letter-G") << QByteArray("GMT");
    QTest::newRow("second-letter-E") << QByteArray("CET");
    QTest::newRow("lower-case") << QByteArray("est");
    QTest::newRow("too-short") << QByteArray("E");
    QTest::newRow("empty") << QByteArray();
}

void TestHeaderDateParts::zoneAbbrevOffsetFails()
{
    QFETCH(QByteArray, token);

    // Every rejection here gives the same message, so no military-letter message comes from this
    // function.
    QCOMPARE(Failure([&] { vellmo::zoneAbbrevOffset(token.toStdString()); }),
             QByteArray("DateTimeError: Unrecognized time zone"));
}

VELLMO_TEST_CLASS(TestHeaderDateParts);

#include "headerdate_parts.moc"
