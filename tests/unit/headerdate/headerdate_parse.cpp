// Whole header dates read into local date-time values, and the dates that cannot be read.
// The local zone is set per case through TZ (see tst_headerdate.cpp).
#include "HeaderDateTests.h"
#include "TestClasses.h"

#include <QTest>

#include <cmath>
#include <ctime>

using namespace vellmo;
using namespace vellmo::test::headerdate;

namespace {

// Date-time values here count whole days with the time of day as the fraction, so one second is
// 1/86400 of a day.
constexpr double kOneSecond = 1.0 / 86400.0;

// Adds the time of day as a day fraction to encodeDate's day number; for 12:00:00 the fraction is
// 43200 / 86400 = 0.5.
double Value(int year, int month, int day, int hour, int minute, int second)
{
    return vellmo::encodeDate(year, month, day) + (hour * 3600 + minute * 60 + second) * kOneSecond;
}

// A date-time value as "yyyy-MM-dd hh:mm:ss", rounded to the second, for readable failures.
QByteArray Text(double value)
{
    // floor rather than truncation keeps the fraction positive for values before day zero: -0.25
    // gives day -1 and 0.75 of a day, which is 18:00:00.
    const double days = std::floor(value);
    auto seconds = std::lround((value - days) * 86400.0);
    auto dayCount = static_cast<qint64>(days);
    // Rounding reaches 86400 when the value is within half a second of midnight; carrying that
    // into the next day keeps the time below 24:00:00.
    if (seconds == 86400) {
        seconds = 0;
        ++dayCount;
    }
    // Day 0 is printed as 30 December 1899. Both sides of each comparison go through Text, so this
    // choice affects only how a failure reads.
    const QDate date = QDate(1899, 12, 30).addDays(dayCount);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    return (date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
            + time.toString(QStringLiteral("hh:mm:ss")))
        .toLatin1();
}

} // namespace

class TestHeaderDateParse : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void utcToLocal_data();
    void utcToLocal();
    void parseHeaderDate_data();
    void parseHeaderDate();
    void parseHeaderDateFails_data();
    void parseHeaderDateFails();
};

// Every test function starts in Etc/GMT-1, which in the zone database is one hour east of UTC; the
// failing rows set no zone of their own and rely on it.
void TestHeaderDateParse::init()
{
    QVERIFY(SetZone("Etc/GMT-1"));
}

// Removes TZ after the last case and calls tzset again, so the C library rereads the zone for the
// rest of the process.
void TestHeaderDateParse::cleanupTestCase()
{
    qunsetenv("TZ");
    tzset();
}

// Each row gives a zone, a UTC value and the local value expected in that zone. Berlin is one hour
// ahead in winter and two in summer; New York is five hours behind in winter and four in summer.
// This shows the offset is taken from the date itself.
void TestHeaderDateParse::utcToLocal_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<double>("utc");
    QTest::addColumn<double>("local");

    QTest::newRow("one-hour-east") << QByteArray("Etc/GMT-1") << Value(2004, 1, 6, 11, 30, 15)
                                   << Value(2004, 1, 6, 12, 30, 15);
    QTest::newRow("utc-unchanged") << QByteArray("Etc/UTC") << Value(2004, 1, 6, 11, 30, 15)
                                   << Value(2004, 1, 6, 11, 30, 15);
    // 23:30 UTC plus one hour crosses midnight, so the local date moves to 7 January.
    QTest::newRow("berlin-winter") << QByteArray("Europe/Berlin") << Value(2004, 1, 6, 23, 30, 0)
                                   << Value(2004, 1, 7, 0, 30, 0);
    QTest::newRow("berlin-summer") << QByteArray("Europe/Berlin") << Value(2004, 7, 6, 10, 30, 15)
                                   << Value(2004, 7, 6, 12, 30, 15);
    QTest::newRow("new-york-winter") << QByteArray("America/New_York") << Value(2004, 1, 6, 3, 0, 0)
                                     << Value(2004, 1, 5, 22, 0, 0);
    QTest::newRow("new-york-summer") << QByteArray("America/New_York") << Value(2004, 7, 6, 10, 30, 15)
                                     << Value(2004, 7, 6, 6, 30, 15);
    // The UTC value lies before day zero, so a negative value must convert and cross into day
    // zero.
    QTest::newRow("before-day-zero") << QByteArray("Etc/GMT-1") << Value(1899, 12, 29, 23, 30, 0)
                                     << Value(1899, 12, 30, 0, 30, 0);
}

void TestHeaderDateParse::utcToLocal()
{
    QFETCH(QByteArray, zone);
    QFETCH(double, utc);
    QFETCH(double, local);
    // The zone is set per row because init fixed Etc/GMT-1 and each row names its own zone.
    QVERIFY(SetZone(zone));

    const double result = vellmo::utcToLocal(utc);
    // The texts are compared first so a failure shows readable dates. The numeric check then
    // requires agreement within a hundredth of a second, finer than the text's whole seconds.
    QCOMPARE(Text(result), Text(local));
    QVERIFY2(std::fabs(result - local) < 0.01 * kOneSecond, qPrintable(QString::number(result, 'f', 9)));
}

// parseHeaderDate takes the date with its own zone to UTC and returns the local time of the
// process zone. In the worked example, 12:30:15 +0200 is 10:30:15 UTC, and Etc/GMT-1 adds an hour
// to give 11:30:15.
void TestHeaderDateParse::parseHeaderDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    const QByteArray east("Etc/GMT-1");
    QTest::newRow("worked-example") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 +0200")
                                    << Value(2004, 1, 6, 11, 30, 15);
    // The day name is optional, and GMT is an offset of zero, so 12:30 becomes 13:30 local.
    QTest::newRow("no-day-name") << east << QByteArray("6 Jan 2004 12:30 GMT") << Value(2004, 1, 6, 13, 30, 0);
    // Tokens after the zone are ignored. -0530 makes 12:30:15 into 18:00:15 UTC, which is 19:00:15
    // local.
    QTest::newRow("sixth-token-ignored") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 -0530 (IST)")
                                         << Value(2004, 1, 6, 19, 0, 15);
    // Named US zones have fixed offsets. EDT is four hours behind, giving 16:30:15 UTC and
    // 17:30:15 local. PST is eight behind, giving 20:30:15 UTC and 21:30:15 local.
    QTest::newRow("EDT") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 EDT") << Value(2004, 1, 6, 17, 30, 15);
    QTest::newRow("PST") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 PST") << Value(2004, 1, 6, 21, 30, 15);
    QTest::newRow("UT") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 UT") << Value(2004, 1, 6, 13, 30, 15);
    // For military letters, Z gives 12:30:15 UTC, A gives 13:30:15 UTC and Y gives 00:30:15 UTC,
    // each then shown one hour later.
    QTest::newRow("military-Z") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 Z") << Value(2004, 1, 6, 13, 30, 15);
    QTest::newRow("military-A") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 A") << Value(2004, 1, 6, 14, 30, 15);
    QTest::newRow("military-Y") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 Y") << Value(2004, 1, 6, 1, 30, 15);
    // A two-digit offset is read as minutes, not hours: +02 takes two minutes off, giving 12:28:15
    // UTC and 13:28:15 local.
    QTest::newRow("two-digit-zone-is-minutes") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 +02")
                                               << Value(2004, 1, 6, 13, 28, 15);
    QTest::newRow("day-changes-backwards") << east << QByteArray("Tue, 06 Jan 2004 00:30:00 +0200")
                                           << Value(2004, 1, 5, 23, 30, 0);
    QTest::newRow("day-changes-forwards") << east << QByteArray("Tue, 06 Jan 2004 23:30:00 -0100")
                                          << Value(2004, 1, 7, 1, 30, 0);
    // 23:30 UTC on 31 December plus one hour lands on 1 January of the next year.
    QTest::newRow("year-changes") << east << QByteArray("Wed, 31 Dec 2003 23:30:00 +0000")
                                  << Value(2004, 1, 1, 0, 30, 0);
    QTest::newRow("runs-of-spaces") << east << QByteArray("Tue,  06  Jan 2004 12:30:15 +0200")
                                    << Value(2004, 1, 6, 11, 30, 15);
    QTest::newRow("leading-and-trailing-spaces") << east << QByteArray("  Tue, 06 Jan 2004 12:30:15 +0200  ")
                                                 << Value(2004, 1, 6, 11, 30, 15);
    // The time may be the hour alone, with minutes and seconds then zero.
    QTest::newRow("hours-only") << east << QByteArray("Tue, 06 Jan 2004 12 +0000") << Value(2004, 1, 6, 13, 0, 0);
    QTest::newRow("leap-day") << east << QByteArray("Sun, 29 Feb 2004 12:00 +0000") << Value(2004, 2, 29, 13, 0, 0);
    // The day name is not checked: "Xyz," is dropped just as "Tue," is.
    QTest::newRow("day-name-not-checked") << east << QByteArray("Xyz, 06 Jan 2004 12:30:15 +0200")
                                          << Value(2004, 1, 6, 11, 30, 15);

    // Two-digit years 00 to 49 mean 2000 to 2049, and 50 to 99 mean 1950 to 1999. Three-digit
    // years get 1900 added, so 104 is 2004 and 004 is 1904. One- and four-digit years are taken as
    // written.
    QTest::newRow("year-04-is-2004") << east << QByteArray("Tue, 06 Jan 04 12:30:15 +0200")
                                     << Value(2004, 1, 6, 11, 30, 15);
    QTest::newRow("year-99-is-1999") << east << QByteArray("Wed, 06 Jan 99 12:30:15 +0200")
                                     << Value(1999, 1, 6, 11, 30, 15);
    QTest::newRow("year-00-is-2000") << east << QByteArray("06 Jan 00 12:00 +0000") << Value(2000, 1, 6, 13, 0, 0);
    QTest::newRow("year-49-is-2049") << east << QByteArray("06 Jan 49 12:00 +0000") << Value(2049, 1, 6, 13, 0, 0);
    QTest::newRow("year-50-is-1950") << east << QByteArray("06 Jan 50 12:00 +0000") << Value(1950, 1, 6, 13, 0, 0);
    QTest::newRow("three-digit-year-104-is-2004") << east << QByteArray("06 Jan 104 12:00 +0000")
                                                  << Value(2004, 1, 6, 13, 0, 0);
    QTest::newRow("three-digit-year-004-is-1904") << east << QByteArray("06 Jan 004 12:00 +0000")
                                                  << Value(1904, 1, 6, 13, 0, 0);
    QTest::newRow("one-digit-year-as-written") << east << QByteArray("06 Jan 4 12:00 +0000")
                                               << Value(4, 1, 6, 13, 0, 0);
    QTest::newRow("four-digit-year-as-written") << east << QByteArray("06 Jan 0099 12:00 +0000")
                                                << Value(99, 1, 6, 13, 0, 0);

    const QByteArray berlin("Europe/Berlin");
    QTest::newRow("berlin-winter") << berlin << QByteArray("Tue, 06 Jan 2004 12:30:15 +0200")
                                   << Value(2004, 1, 6, 11, 30, 15);
    QTest::newRow("berlin-summer") << berlin << QByteArray("Tue, 06 Jul 2004 12:30:15 +0200")
                                   << Value(2004, 7, 6, 12, 30, 15);
    QTest::newRow("berlin-summer-from-GMT") << berlin << QByteArray("Tue, 06 Jul 2004 10:30:15 GMT")
                                            << Value(2004, 7, 6, 12, 30, 15);
    // In these rows the Berlin summer-time change is at 01:00 UTC. The second before it is
    // 01:59:59 local, and 01:00:00 UTC is already 03:00:00 local.
    QTest::newRow("berlin-last-winter-second") << berlin << QByteArray("Sun, 28 Mar 2004 00:59:59 +0000")
                                               << Value(2004, 3, 28, 1, 59, 59);
    QTest::newRow("berlin-first-summer-second") << berlin << QByteArray("Sun, 28 Mar 2004 01:00:00 +0000")
                                                << Value(2004, 3, 28, 3, 0, 0);
    // At 01:00 UTC on the October date Berlin goes back one hour, so 00:59:59 UTC is 02:59:59
    // local and the next second is 02:00:00 local.
    QTest::newRow("berlin-last-summer-second") << berlin << QByteArray("Sun, 31 Oct 2004 00:59:59 +0000")
                                               << Value(2004, 10, 31, 2, 59, 59);
    QTest::newRow("berlin-back-to-winter") << berlin << QByteArray("Sun, 31 Oct 2004 01:00:00 +0000")
                                           << Value(2004, 10, 31, 2, 0, 0);
    // New York in July is four hours behind UTC, so 10:30:15 UTC is 06:30:15 local.
    QTest::newRow("new-york-summer") << QByteArray("America/New_York")
                                     << QByteArray("Tue, 06 Jul 2004 12:30:15 +0200") << Value(2004, 7, 6, 6, 30, 15);
    QTest::newRow("utc-desktop") << QByteArray("Etc/UTC") << QByteArray("Tue, 06 Jan 2004 12:30:15 +0200")
                                 << Value(2004, 1, 6, 10, 30, 15);
}

void TestHeaderDateParse::parseHeaderDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    QVERIFY(SetZone(zone));

    const double result = vellmo::parseHeaderDate(text.toStdString());
    QCOMPARE(Text(result), Text(expected));
    QVERIFY2(std::fabs(result - expected) < 0.01 * kOneSecond, qPrintable(QString::number(result, 'f', 9)));
}

// Each row's text must fail with the given kind and message. Day, month, year, calendar date, time
// and zone are checked in that order, so a text with several faults reports the first.
void TestHeaderDateParse::parseHeaderDateFails_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("failure");

    const QByteArray missing("DateTimeError: Missing token");
    const QByteArray dateEncode("ConvertError: Invalid argument to date encode");
    const QByteArray unrecognized("DateTimeError: Unrecognized time zone");
    const QByteArray military("DateTimeError: Illegal military letter in time zone");

    QTest::newRow("empty") << QByteArray() << missing;
    QTest::newRow("spaces-only") << QByteArray("   ") << missing;
    QTest::newRow("day-name-only") << QByteArray("Tue,") << missing;
    QTest::newRow("no-zone") << QByteArray("Tue, 06 Jan 2004 12:30:15") << missing;
    // "Tue,06" is dropped whole as the day name, taking the day with it. Only four tokens remain,
    // and the zone is missing.
    QTest::newRow("glued-day-name-removed-whole") << QByteArray("Tue,06 Jan 2004 12:30:15 +0200") << missing;
    // With a trailing comment the same drop leaves five tokens, so "Jan" is read as the day and
    // fails as a number.
    QTest::newRow("glued-day-name-shifts-tokens") << QByteArray("Tue,06 Jan 2004 12:30:15 +0200 (CET)")
                                                  << QByteArray("ConvertError: 'Jan' is not a valid integer value");
    // "Tuesday," is not taken for a day name, so it stays as the day token and fails as a number.
    QTest::newRow("long-day-name-taken-for-day") << QByteArray("Tuesday, 06 Jan 2004 12:30:15 +0200")
                                                 << QByteArray("ConvertError: 'Tuesday,' is not a valid integer value");
    // Month names must match in case, so "jan" fails.
    QTest::newRow("month-lower-case") << QByteArray("06 jan 2004 12:30:15 +0200")
                                      << QByteArray("DateTimeError: Invalid month name");
    QTest::newRow("year-not-a-number") << QByteArray("06 Jan 2004x 12:30:15 +0200")
                                       << QByteArray("ConvertError: '2004x' is not a valid integer value");
    QTest::newRow("day-checked-first") << QByteArray("y6 jan 2004x 24:00 UTC")
                                       << QByteArray("ConvertError: 'y6' is not a valid integer value");
    QTest::newRow("month-checked-before-year") << QByteArray("06 jan 2004x 24:00 UTC")
                                               << QByteArray("DateTimeError: Invalid month name");
    // Dates that do not exist fail in encodeDate: 1900 is not a leap year and February has no
    // 31st. Years 0 and 10000 are out of its range.
    QTest::newRow("feb-29-1900") << QByteArray("Thu, 29 Feb 1900 12:00 +0000") << dateEncode;
    QTest::newRow("feb-31") << QByteArray("Tue, 31 Feb 2004 12:00 +0000") << dateEncode;
    QTest::newRow("year-0") << QByteArray("06 Jan 0 12:00 +0000") << dateEncode;
    QTest::newRow("year-10000") << QByteArray("06 Jan 10000 12:00 +0000") << dateEncode;
    QTest::newRow("date-checked-before-time") << QByteArray("31 Feb 2004 24:00 UTC") << dateEncode;
    // Hours run to 23 and seconds to 59, so neither 24:00:00 nor a leap second is accepted; the
    // message quotes the whole time token.
    QTest::newRow("hour-24") << QByteArray("Tue, 06 Jan 2004 24:00:00 +0200")
                             << QByteArray("ConvertError: '24:00:00' is not a valid time");
    QTest::newRow("second-60") << QByteArray("Tue, 06 Jan 2004 23:59:60 +0200")
                               << QByteArray("ConvertError: '23:59:60' is not a valid time");
    QTest::newRow("time-checked-before-zone") << QByteArray("06 Jan 2004 12:30PM UTC")
                                              << QByteArray("ConvertError: '12:30PM' is not a valid time");
    // UTC, CET, BST and a lower-case gmt are not among the known names, and an offset written with
    // a colon is rejected too.
    QTest::newRow("UTC") << QByteArray("Tue, 06 Jan 2004 12:30:15 UTC") << unrecognized;
    QTest::newRow("CET") << QByteArray("Tue, 06 Jan 2004 12:30:15 CET") << unrecognized;
    QTest::newRow("BST") << QByteArray("Tue, 06 Jan 2004 12:30:15 BST") << unrecognized;
    QTest::newRow("gmt-lower-case") << QByteArray("Tue, 06 Jan 2004 12:30:15 gmt") << unrecognized;
    QTest::newRow("colon-offset") << QByteArray("Tue, 06 Jan 2004 12:30:15 +02:00") << unrecognized;
    // J is not accepted as a military letter, and the letters match in upper case only, so a
    // lower-case z fails.
    QTest::newRow("military-J") << QByteArray("Tue, 06 Jan 2004 12:30:15 J") << military;
    QTest::newRow("military-lower-z") << QByteArray("Tue, 06 Jan 2004 12:30:15 z") << military;
}

void TestHeaderDateParse::parseHeaderDateFails()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, failure);

    // Failure turns whatever parseHeaderDate throws into "kind: message", so one comparison checks
    // both the exception type and its text.
    QCOMPARE(Failure([&] { vellmo::parseHeaderDate(text.toStdString()); }), failure);
}

VELLMO_TEST_CLASS(TestHeaderDateParse);

#include "headerdate_parse.moc"
