#include "decode/DateTimeDecode.h"

#include "decode/Exceptions.h"

namespace vellmo {

// Placeholder until the decoder lands.
double ParseHeaderDate(const std::string &) { throw EDateTimeError("Missing token"); }
int MonthFromName(const std::string &) { throw EDateTimeError("Invalid month name"); }
std::int32_t ZoneOffset(const std::string &) { throw EDateTimeError("Unrecognized time zone"); }
std::int32_t ZoneAbbrevOffset(const std::string &) { throw EDateTimeError("Unrecognized time zone"); }
double EncodeDate(std::int32_t, std::int32_t, std::int32_t) { throw EConvertError("Invalid argument to date encode"); }
double StrToTime(const std::string &text) { throw EConvertError("'" + text + "' is not a valid time"); }
double UtcToLocal(double utc) { return utc; }

} // namespace vellmo
