// The failures that the decoders and conversions raise. Each carries a fixed English message.
#pragma once

#include <stdexcept>
#include <string>

namespace vellmo {

// Base of every failure of ours that carries a message text.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string &message) : std::runtime_error(message) {}
};

// A text that is not a number, a date or a time where one is required.
class ConvertError : public Exception {
public:
    using Exception::Exception;
};

// An encoded word of a header value that cannot be decoded.
class MimeError : public Exception {
public:
    using Exception::Exception;
};

// A header date that cannot be read.
class DateTimeError : public Exception {
public:
    using Exception::Exception;
};

// An index past the end of a string list: "List index out of bounds (%d)".
class ListError : public Exception {
public:
    using Exception::Exception;
};

// The settings file could not be written: "Unable to write to %s".
class IniFileError : public Exception {
public:
    using Exception::Exception;
};

} // namespace vellmo
