#include "decode/HeaderDate.h"

#include "decode/Exceptions.h"
#include "decode/Text.h"

#include <array>
#include <cmath>
#include <ctime>

namespace vellmo {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kMinutesPerDay = 1440.0;
// Day number of 1 January 1970 (the C library's epoch) in date-time values.
constexpr double kUnixEpochDay = 25569.0;

constexpr std::array<const char *, 12> kMonthNames{
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isLeapYear(std::int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int32_t daysInMonth(std::int32_t year, std::int32_t month)
{
    static constexpr std::array<std::int32_t, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return kDays[static_cast<std::size_t>(month - 1)];
}

// Days from 1 January 1970 of a Gregorian date (year >= 1).
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = year / 400; // year >= 0 here
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// RFC 5322 reading of obsolete short years: a token of two digits 00-49 is 2000-2049,
// 50-99 is 1950-1999, a token of three digits is 1900 plus its value. Other tokens are used
// as written.
std::int32_t widenYear(const std::string &token, std::int32_t year)
{
    for (const char c : token) {
        if (c < '0' || c > '9')
            return year;
    }
    if (token.size() == 2)
        return year < 50 ? year + 2000 : year + 1900;
    if (token.size() == 3)
        return year + 1900;
    return year;
}

// The hours of a military zone letter; J and anything outside the table fail.
std::int32_t militaryHours(char letter)
{
    if (letter >= 'A' && letter <= 'I')
        return -(letter - 'A' + 1);
    if (letter >= 'K' && letter <= 'M')
        return -(letter - 'K' + 10);
    if (letter >= 'N' && letter <= 'Y')
        return letter - 'N' + 1;
    if (letter == 'Z')
        return 0;
    throw DateTimeError("Illegal military letter in time zone");
}

// A run of decimal digits at pos, at most maximum; moves pos past it. False when there is
// no digit or the value is too large.
bool readTimeField(const std::string &text, std::size_t &pos, int maximum, int &value)
{
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        if (value > maximum)
            return false;
        ++pos;
    }
    return pos > start;
}

} // namespace

double parseHeaderDate(const std::string &text)
{
    return utcToLocal(parseHeaderDateUtc(text));
}

double parseHeaderDateUtc(const std::string &text)
{
    StringList tokens = splitString(text, ' ', false);
    if (tokens.empty())
        throw DateTimeError("Missing token");
    // A first token with a comma as its fourth character is the day name; whatever follows
    // the comma goes with it.
    if (tokens[0].size() >= 4 && tokens[0][3] == ',')
        tokens.erase(tokens.begin());
    if (tokens.size() < 5)
        throw DateTimeError("Missing token");

    const std::int32_t day = textToInt(tokens[0]);
    const std::int32_t month = monthFromName(tokens[1]);
    const std::int32_t year = widenYear(tokens[2], textToInt(tokens[2]));
    const double date = encodeDate(year, month, day);
    const double time = strToTime(tokens[3]);
    const std::int32_t zone = zoneOffset(tokens[4]);
    // Tokens after the zone (such as "(CET)") are ignored.
    return date + time - zone / kMinutesPerDay;
}

int monthFromName(const std::string &token)
{
    for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
        if (token == kMonthNames[i])
            return static_cast<int>(i) + 1;
    }
    throw DateTimeError("Invalid month name");
}

std::int32_t zoneOffset(const std::string &token)
{
    std::int32_t number = 0;
    if (textToInt(token, number)) {
        // hhmm: +0200 is 120, -0530 is -330, +02 is 2 minutes; no range check.
        return number / 100 * 60 + number % 100;
    }
    switch (token.size()) {
    case 3:
        if (token[2] == 'T')
            return token == "GMT" ? 0 : zoneAbbrevOffset(token);
        break;
    case 2:
        if (token == "UT")
            return 0;
        break;
    case 1:
        return militaryHours(token[0]) * 60;
    default:
        break;
    }
    throw DateTimeError("Unrecognized time zone");
}

std::int32_t zoneAbbrevOffset(const std::string &token)
{
    if (token.size() >= 2) {
        std::int32_t hours = 0;
        switch (token[0]) {
        case 'E': hours = -5; break;
        case 'C': hours = -6; break;
        case 'M': hours = -7; break;
        case 'P': hours = -8; break;
        default: throw DateTimeError("Unrecognized time zone");
        }
        if (token[1] == 'D')
            return (hours + 1) * 60;
        if (token[1] == 'S')
            return hours * 60;
    }
    throw DateTimeError("Unrecognized time zone");
}

double encodeDate(std::int32_t year, std::int32_t month, std::int32_t day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        throw ConvertError("Invalid argument to date encode");
    return static_cast<double>(daysFromCivil(year, month, day)) + kUnixEpochDay;
}

double strToTime(const std::string &text)
{
    // h[:m[:s]], each a run of decimal digits; 0-23, 0-59, 0-59.
    int fields[3] = {0, 0, 0};
    const int maxima[3] = {23, 59, 59};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos == text.size())
                break;
            if (text[pos] != ':')
                break; // reported below: pos stops short of the end
            ++pos;
        }
        if (!readTimeField(text, pos, maxima[i], fields[i]))
            throw ConvertError("'" + text + "' is not a valid time");
    }
    if (pos != text.size())
        throw ConvertError("'" + text + "' is not a valid time");
    return (fields[0] * 3600 + fields[1] * 60 + fields[2]) / kSecondsPerDay;
}

double utcToLocal(double utc)
{
    // The zone rules of the C library at this instant decide, daylight-saving time included.
    tzset();
    const double seconds = std::round((utc - kUnixEpochDay) * kSecondsPerDay);
    const auto instant = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&instant, &local) == nullptr)
        return utc;
    // The local wall clock read as if it were UTC, minus the instant: the offset in force.
    const std::time_t wallClock = timegm(&local);
    return utc + static_cast<double>(wallClock - instant) / kSecondsPerDay;
}

} // namespace vellmo
