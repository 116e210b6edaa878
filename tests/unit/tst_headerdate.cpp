// Header dates to local date-time values: dates, times, zones, the parse and its failures.
//
// The local zone is set per case through TZ. Etc/GMT-1 is one hour east of Greenwich all year
// (the sign of the Etc names is inverted), Europe/Berlin is the same in winter and two hours
// east in summer.
#include "decode/HeaderDate.h"
#include "decode/Exceptions.h"

#include <QTest>

#include <cmath>
#include <ctime>
#include <functional>

using namespace vellmo;

namespace {

constexpr double kOneSecond = 1.0 / 86400.0;

// Sets the desktop zone of this process; fails the test when the zone data is missing, since
// the C library would then quietly fall back to UTC.
bool SetZone(const QByteArray &zone)
{
    const QString file = QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone);
    if (!QFile::exists(file)) {
        qWarning("Zone data %s is missing: install tzdata", qPrintable(file));
        return false;
    }
    qputenv("TZ", zone);
    tzset();
    return true;
}

double Value(int year, int month, int day, int hour, int minute, int second)
{
    return vellmo::encodeDate(year, month, day) + (hour * 3600 + minute * 60 + second) * kOneSecond;
}

// A date-time value as "yyyy-MM-dd hh:mm:ss", rounded to the second, for readable failures.
QByteArray Text(double value)
{
    const double days = std::floor(value);
    auto seconds = std::lround((value - days) * 86400.0);
    auto dayCount = static_cast<qint64>(days);
    if (seconds == 86400) {
        seconds = 0;
        ++dayCount;
    }
    const QDate date = QDate(1899, 12, 30).addDays(dayCount);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    return (date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
            + time.toString(QStringLiteral("hh:mm:ss")))
        .toLatin1();
}

// "DateTimeError: <message>", "ConvertError: <message>", another kind's name, or
// "no failure".
QByteArray Failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DateTimeError &e) {
        return QByteArray("DateTimeError: ") + e.what();
    } catch (const ConvertError &e) {
        return QByteArray("ConvertError: ") + e.what();
    } catch (const std::exception &e) {
        return QByteArray("other: ") + e.what();
    }
    return "no failure";
}

} // namespace

class TestHeaderDate : public QObject {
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
    void utcToLocal_data();
    void utcToLocal();
    void parseHeaderDate_data();
    void parseHeaderDate();
    void parseHeaderDateFails_data();
    void parseHeaderDateFails();
};

void TestHeaderDate::init()
{
    QVERIFY(SetZone("Etc/GMT-1"));
}

void TestHeaderDate::cleanupTestCase()
{
    qunsetenv("TZ");
    tzset();
}

void TestHeaderDate::encodeDate_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<double>("expected");

    QTest::newRow("day-zero") << 1899 << 12 << 30 << 0.0;
    QTest::newRow("day-one") << 1899 << 12 << 31 << 1.0;
    QTest::newRow("1900-no-leap-day") << 1900 << 3 << 1 << 61.0;
    QTest::newRow("unix-epoch") << 1970 << 1 << 1 << 25569.0;
    QTest::newRow("2000-leap-day") << 2000 << 2 << 29 << 36585.0;
    QTest::newRow("6-jan-2004") << 2004 << 1 << 6 << 37992.0;
    QTest::newRow("first-day") << 1 << 1 << 1 << -693593.0;
    QTest::newRow("last-day") << 9999 << 12 << 31 << 2958465.0;
}

void TestHeaderDate::encodeDate()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(double, expected);

    QCOMPARE(vellmo::encodeDate(year, month, day), expected);
}

void TestHeaderDate::encodeDateFails_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");

    QTest::newRow("year-0") << 0 << 1 << 1;
    QTest::newRow("year-10000") << 10000 << 1 << 1;
    QTest::newRow("year-negative") << -1 << 1 << 1;
    QTest::newRow("month-0") << 2004 << 0 << 1;
    QTest::newRow("month-13") << 2004 << 13 << 1;
    QTest::newRow("day-0") << 2004 << 1 << 0;
    QTest::newRow("day-32") << 2004 << 1 << 32;
    QTest::newRow("april-31") << 2004 << 4 << 31;
    QTest::newRow("feb-30-leap-year") << 2004 << 2 << 30;
    QTest::newRow("feb-29-common-year") << 2001 << 2 << 29;
    QTest::newRow("feb-29-century") << 1900 << 2 << 29;
}

void TestHeaderDate::encodeDateFails()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);

    QCOMPARE(Failure([&] { vellmo::encodeDate(year, month, day); }),
             QByteArray("ConvertError: Invalid argument to date encode"));
}

void TestHeaderDate::strToTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("seconds");

    QTest::newRow("hours-only-noon") << QByteArray("12") << 12 * 3600;
    QTest::newRow("hours-and-minutes") << QByteArray("12:30") << 12 * 3600 + 30 * 60;
    QTest::newRow("full") << QByteArray("12:30:15") << 12 * 3600 + 30 * 60 + 15;
    QTest::newRow("midnight") << QByteArray("00:00:00") << 0;
    QTest::newRow("last-second") << QByteArray("23:59:59") << 86399;
    QTest::newRow("single-digits") << QByteArray("7:5:3") << 7 * 3600 + 5 * 60 + 3;
    QTest::newRow("leading-zeros") << QByteArray("007:05:003") << 7 * 3600 + 5 * 60 + 3;
}

void TestHeaderDate::strToTime()
{
    QFETCH(QByteArray, text);
    QFETCH(int, seconds);

    QCOMPARE(vellmo::strToTime(text.toStdString()), seconds / 86400.0);
}

void TestHeaderDate::strToTimeFails_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("hour-24") << QByteArray("24:00:00");
    QTest::newRow("second-60") << QByteArray("23:59:60");
    QTest::newRow("minute-60") << QByteArray("23:60");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("separator-at-end") << QByteArray("12:");
    QTest::newRow("no-hours") << QByteArray(":30");
    QTest::newRow("empty-minutes") << QByteArray("12::30");
    QTest::newRow("four-fields") << QByteArray("12:30:15:00");
    QTest::newRow("dot-separator") << QByteArray("12.30");
    QTest::newRow("afternoon-marker") << QByteArray("12:30PM");
    QTest::newRow("fraction-of-second") << QByteArray("12:30:15.5");
    QTest::newRow("sign") << QByteArray("+12");
    QTest::newRow("letter-in-field") << QByteArray("12:3a");
    QTest::newRow("huge-hour") << QByteArray("99999999999999999999");
}

void TestHeaderDate::strToTimeFails()
{
    QFETCH(QByteArray, text);

    QCOMPARE(Failure([&] { vellmo::strToTime(text.toStdString()); }),
             "ConvertError: '" + text + "' is not a valid time");
}

void TestHeaderDate::monthFromName()
{
    const char *names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month)
        QCOMPARE(vellmo::monthFromName(names[month - 1]), month);
}

void TestHeaderDate::monthFromNameFails_data()
{
    QTest::addColumn<QByteArray>("token");

    QTest::newRow("upper-case") << QByteArray("JAN");
    QTest::newRow("lower-case") << QByteArray("jan");
    QTest::newRow("full-name") << QByteArray("January");
    QTest::newRow("short") << QByteArray("Ja");
    QTest::newRow("trailing-blank") << QByteArray("Jan ");
    QTest::newRow("number") << QByteArray("1");
    QTest::newRow("empty") << QByteArray();
}

void TestHeaderDate::monthFromNameFails()
{
    QFETCH(QByteArray, token);

    QCOMPARE(Failure([&] { vellmo::monthFromName(token.toStdString()); }),
             QByteArray("DateTimeError: Invalid month name"));
}

void TestHeaderDate::zoneOffset_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("minutes");

    QTest::newRow("plus-two-hours") << QByteArray("+0200") << 120;
    QTest::newRow("minus-half-hours") << QByteArray("-0530") << -330;
    QTest::newRow("unsigned") << QByteArray("0100") << 60;
    QTest::newRow("two-digits-are-minutes") << QByteArray("+02") << 2;
    QTest::newRow("minutes-not-range-checked") << QByteArray("+0260") << 180;
    QTest::newRow("minus-zero") << QByteArray("-0000") << 0;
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
    QTest::newRow("military-N") << QByteArray("N") << 60;
    QTest::newRow("military-Y") << QByteArray("Y") << 720;
    QTest::newRow("military-Z") << QByteArray("Z") << 0;
}

void TestHeaderDate::zoneOffset()
{
    QFETCH(QByteArray, token);
    QFETCH(int, minutes);

    QCOMPARE(vellmo::zoneOffset(token.toStdString()), minutes);
    // The desktop's zone does not enter the zone offset.
    QVERIFY(SetZone("America/New_York"));
    QCOMPARE(vellmo::zoneOffset(token.toStdString()), minutes);
}

void TestHeaderDate::zoneOffsetFails_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("failure");

    const QByteArray unrecognized("DateTimeError: Unrecognized time zone");
    const QByteArray military("DateTimeError: Illegal military letter in time zone");
    QTest::newRow("UTC") << QByteArray("UTC") << unrecognized;
    QTest::newRow("CET-second-letter") << QByteArray("CET") << unrecognized;
    QTest::newRow("BST-first-letter") << QByteArray("BST") << unrecognized;
    QTest::newRow("gmt-lower-case") << QByteArray("gmt") << unrecognized;
    QTest::newRow("ut-lower-case") << QByteArray("ut") << unrecognized;
    QTest::newRow("two-letters") << QByteArray("ET") << unrecognized;
    QTest::newRow("colon-offset") << QByteArray("+02:00") << unrecognized;
    QTest::newRow("four-letters") << QByteArray("EEST") << unrecognized;
    QTest::newRow("empty") << QByteArray() << unrecognized;
    QTest::newRow("military-J") << QByteArray("J") << military;
    QTest::newRow("military-lower-z") << QByteArray("z") << military;
    QTest::newRow("military-symbol") << QByteArray("+") << military;
}

void TestHeaderDate::zoneOffsetFails()
{
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, failure);

    QCOMPARE(Failure([&] { vellmo::zoneOffset(token.toStdString()); }), failure);
}

void TestHeaderDate::zoneAbbrevOffsetFails_data()
{
    QTest::addColumn<QByteArray>("token");

    QTest::newRow("first-letter-B") << QByteArray("BST");
    QTest::newRow("first-letter-G") << QByteArray("GMT");
    QTest::newRow("second-letter-E") << QByteArray("CET");
    QTest::newRow("lower-case") << QByteArray("est");
    QTest::newRow("too-short") << QByteArray("E");
    QTest::newRow("empty") << QByteArray();
}

void TestHeaderDate::zoneAbbrevOffsetFails()
{
    QFETCH(QByteArray, token);

    QCOMPARE(Failure([&] { vellmo::zoneAbbrevOffset(token.toStdString()); }),
             QByteArray("DateTimeError: Unrecognized time zone"));
}

void TestHeaderDate::utcToLocal_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<double>("utc");
    QTest::addColumn<double>("local");

    QTest::newRow("one-hour-east") << QByteArray("Etc/GMT-1") << Value(2004, 1, 6, 11, 30, 15)
                                   << Value(2004, 1, 6, 12, 30, 15);
    QTest::newRow("utc-unchanged") << QByteArray("Etc/UTC") << Value(2004, 1, 6, 11, 30, 15)
                                   << Value(2004, 1, 6, 11, 30, 15);
    QTest::newRow("berlin-winter") << QByteArray("Europe/Berlin") << Value(2004, 1, 6, 23, 30, 0)
                                   << Value(2004, 1, 7, 0, 30, 0);
    QTest::newRow("berlin-summer") << QByteArray("Europe/Berlin") << Value(2004, 7, 6, 10, 30, 15)
                                   << Value(2004, 7, 6, 12, 30, 15);
    QTest::newRow("new-york-winter") << QByteArray("America/New_York") << Value(2004, 1, 6, 3, 0, 0)
                                     << Value(2004, 1, 5, 22, 0, 0);
    QTest::newRow("new-york-summer") << QByteArray("America/New_York") << Value(2004, 7, 6, 10, 30, 15)
                                     << Value(2004, 7, 6, 6, 30, 15);
    QTest::newRow("before-day-zero") << QByteArray("Etc/GMT-1") << Value(1899, 12, 29, 23, 30, 0)
                                     << Value(1899, 12, 30, 0, 30, 0);
}

void TestHeaderDate::utcToLocal()
{
    QFETCH(QByteArray, zone);
    QFETCH(double, utc);
    QFETCH(double, local);
    QVERIFY(SetZone(zone));

    const double result = vellmo::utcToLocal(utc);
    QCOMPARE(Text(result), Text(local));
    QVERIFY2(std::fabs(result - local) < 0.01 * kOneSecond, qPrintable(QString::number(result, 'f', 9)));
}

void TestHeaderDate::parseHeaderDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    const QByteArray east("Etc/GMT-1");
    QTest::newRow("worked-example") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 +0200")
                                    << Value(2004, 1, 6, 11, 30, 15);
    QTest::newRow("no-day-name") << east << QByteArray("6 Jan 2004 12:30 GMT") << Value(2004, 1, 6, 13, 30, 0);
    QTest::newRow("sixth-token-ignored") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 -0530 (IST)")
                                         << Value(2004, 1, 6, 19, 0, 15);
    QTest::newRow("EDT") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 EDT") << Value(2004, 1, 6, 17, 30, 15);
    QTest::newRow("PST") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 PST") << Value(2004, 1, 6, 21, 30, 15);
    QTest::newRow("UT") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 UT") << Value(2004, 1, 6, 13, 30, 15);
    QTest::newRow("military-Z") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 Z") << Value(2004, 1, 6, 13, 30, 15);
    QTest::newRow("military-A") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 A") << Value(2004, 1, 6, 14, 30, 15);
    QTest::newRow("military-Y") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 Y") << Value(2004, 1, 6, 1, 30, 15);
    QTest::newRow("two-digit-zone-is-minutes") << east << QByteArray("Tue, 06 Jan 2004 12:30:15 +02")
                                               << Value(2004, 1, 6, 13, 28, 15);
    QTest::newRow("day-changes-backwards") << east << QByteArray("Tue, 06 Jan 2004 00:30:00 +0200")
                                           << Value(2004, 1, 5, 23, 30, 0);
    QTest::newRow("day-changes-forwards") << east << QByteArray("Tue, 06 Jan 2004 23:30:00 -0100")
                                          << Value(2004, 1, 7, 1, 30, 0);
    QTest::newRow("year-changes") << east << QByteArray("Wed, 31 Dec 2003 23:30:00 +0000")
                                  << Value(2004, 1, 1, 0, 30, 0);
    QTest::newRow("runs-of-spaces") << east << QByteArray("Tue,  06  Jan 2004 12:30:15 +0200")
                                    << Value(2004, 1, 6, 11, 30, 15);
    QTest::newRow("leading-and-trailing-spaces") << east << QByteArray("  Tue, 06 Jan 2004 12:30:15 +0200  ")
                                                 << Value(2004, 1, 6, 11, 30, 15);
    QTest::newRow("hours-only") << east << QByteArray("Tue, 06 Jan 2004 12 +0000") << Value(2004, 1, 6, 13, 0, 0);
    QTest::newRow("leap-day") << east << QByteArray("Sun, 29 Feb 2004 12:00 +0000") << Value(2004, 2, 29, 13, 0, 0);
    QTest::newRow("day-name-not-checked") << east << QByteArray("Xyz, 06 Jan 2004 12:30:15 +0200")
                                          << Value(2004, 1, 6, 11, 30, 15);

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
    QTest::newRow("berlin-last-winter-second") << berlin << QByteArray("Sun, 28 Mar 2004 00:59:59 +0000")
                                               << Value(2004, 3, 28, 1, 59, 59);
    QTest::newRow("berlin-first-summer-second") << berlin << QByteArray("Sun, 28 Mar 2004 01:00:00 +0000")
                                                << Value(2004, 3, 28, 3, 0, 0);
    QTest::newRow("berlin-last-summer-second") << berlin << QByteArray("Sun, 31 Oct 2004 00:59:59 +0000")
                                               << Value(2004, 10, 31, 2, 59, 59);
    QTest::newRow("berlin-back-to-winter") << berlin << QByteArray("Sun, 31 Oct 2004 01:00:00 +0000")
                                           << Value(2004, 10, 31, 2, 0, 0);
    QTest::newRow("new-york-summer") << QByteArray("America/New_York")
                                     << QByteArray("Tue, 06 Jul 2004 12:30:15 +0200") << Value(2004, 7, 6, 6, 30, 15);
    QTest::newRow("utc-desktop") << QByteArray("Etc/UTC") << QByteArray("Tue, 06 Jan 2004 12:30:15 +0200")
                                 << Value(2004, 1, 6, 10, 30, 15);
}

void TestHeaderDate::parseHeaderDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    QVERIFY(SetZone(zone));

    const double result = vellmo::parseHeaderDate(text.toStdString());
    QCOMPARE(Text(result), Text(expected));
    QVERIFY2(std::fabs(result - expected) < 0.01 * kOneSecond, qPrintable(QString::number(result, 'f', 9)));
}

void TestHeaderDate::parseHeaderDateFails_data()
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
    QTest::newRow("glued-day-name-removed-whole") << QByteArray("Tue,06 Jan 2004 12:30:15 +0200") << missing;
    QTest::newRow("glued-day-name-shifts-tokens") << QByteArray("Tue,06 Jan 2004 12:30:15 +0200 (CET)")
                                                  << QByteArray("ConvertError: 'Jan' is not a valid integer value");
    QTest::newRow("long-day-name-taken-for-day") << QByteArray("Tuesday, 06 Jan 2004 12:30:15 +0200")
                                                 << QByteArray("ConvertError: 'Tuesday,' is not a valid integer value");
    QTest::newRow("month-lower-case") << QByteArray("06 jan 2004 12:30:15 +0200")
                                      << QByteArray("DateTimeError: Invalid month name");
    QTest::newRow("year-not-a-number") << QByteArray("06 Jan 2004x 12:30:15 +0200")
                                       << QByteArray("ConvertError: '2004x' is not a valid integer value");
    QTest::newRow("day-checked-first") << QByteArray("y6 jan 2004x 24:00 UTC")
                                       << QByteArray("ConvertError: 'y6' is not a valid integer value");
    QTest::newRow("month-checked-before-year") << QByteArray("06 jan 2004x 24:00 UTC")
                                               << QByteArray("DateTimeError: Invalid month name");
    QTest::newRow("feb-29-1900") << QByteArray("Thu, 29 Feb 1900 12:00 +0000") << dateEncode;
    QTest::newRow("feb-31") << QByteArray("Tue, 31 Feb 2004 12:00 +0000") << dateEncode;
    QTest::newRow("year-0") << QByteArray("06 Jan 0 12:00 +0000") << dateEncode;
    QTest::newRow("year-10000") << QByteArray("06 Jan 10000 12:00 +0000") << dateEncode;
    QTest::newRow("date-checked-before-time") << QByteArray("31 Feb 2004 24:00 UTC") << dateEncode;
    QTest::newRow("hour-24") << QByteArray("Tue, 06 Jan 2004 24:00:00 +0200")
                             << QByteArray("ConvertError: '24:00:00' is not a valid time");
    QTest::newRow("second-60") << QByteArray("Tue, 06 Jan 2004 23:59:60 +0200")
                               << QByteArray("ConvertError: '23:59:60' is not a valid time");
    QTest::newRow("time-checked-before-zone") << QByteArray("06 Jan 2004 12:30PM UTC")
                                              << QByteArray("ConvertError: '12:30PM' is not a valid time");
    QTest::newRow("UTC") << QByteArray("Tue, 06 Jan 2004 12:30:15 UTC") << unrecognized;
    QTest::newRow("CET") << QByteArray("Tue, 06 Jan 2004 12:30:15 CET") << unrecognized;
    QTest::newRow("BST") << QByteArray("Tue, 06 Jan 2004 12:30:15 BST") << unrecognized;
    QTest::newRow("gmt-lower-case") << QByteArray("Tue, 06 Jan 2004 12:30:15 gmt") << unrecognized;
    QTest::newRow("colon-offset") << QByteArray("Tue, 06 Jan 2004 12:30:15 +02:00") << unrecognized;
    QTest::newRow("military-J") << QByteArray("Tue, 06 Jan 2004 12:30:15 J") << military;
    QTest::newRow("military-lower-z") << QByteArray("Tue, 06 Jan 2004 12:30:15 z") << military;
}

void TestHeaderDate::parseHeaderDateFails()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, failure);

    QCOMPARE(Failure([&] { vellmo::parseHeaderDate(text.toStdString()); }), failure);
}

QTEST_APPLESS_MAIN(TestHeaderDate)
#include "tst_headerdate.moc"
