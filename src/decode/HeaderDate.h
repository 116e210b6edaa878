// Header dates (RFC 822 / RFC 5322 layout) to a local date-time value.
//
// A date-time value is a double: whole days from 30 December 1899, the fraction the time of
// day. The local zone is the C library's (so TZ decides), with its rules for the instant.
#pragma once

#include <cstdint>
#include <string>

namespace vellmo {

// The instant of the date text as local time of the desktop. Fails with DateTimeError
// ("Missing token", "Invalid month name", "Unrecognized time zone", "Illegal military letter
// in time zone") or ConvertError ("'%s' is not a valid integer value", "Invalid argument to
// date encode", "'%s' is not a valid time").
double parseHeaderDate(const std::string &text);
// The same instant as a UTC date-time value: what orders dates, since local time repeats an
// hour when the clocks go back. Fails as parseHeaderDate does.
double parseHeaderDateUtc(const std::string &text);

// "Jan".."Dec" (exact case) to 1..12. Fails with DateTimeError "Invalid month name".
int monthFromName(const std::string &token);

// The zone's offset east of Greenwich in minutes: numeric (+hhmm), "GMT", "UT", the
// American names (EST ... PDT) and military letters. Fails with DateTimeError
// "Unrecognized time zone" or "Illegal military letter in time zone".
std::int32_t zoneOffset(const std::string &token);

// EST, EDT, CST, CDT, MST, MDT, PST, PDT in minutes. Fails with DateTimeError
// "Unrecognized time zone".
std::int32_t zoneAbbrevOffset(const std::string &token);

// Day count of a date (years 1..9999). Fails with ConvertError "Invalid argument to date encode".
double encodeDate(std::int32_t year, std::int32_t month, std::int32_t day);

// Fraction of a day of "h[:m[:s]]". Fails with ConvertError "'%s' is not a valid time".
double strToTime(const std::string &text);

// Local date-time value of a UTC date-time value, by the C library's zone rules at that instant.
double utcToLocal(double utc);

} // namespace vellmo
