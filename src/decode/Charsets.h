// Character sets of mail: text in a declared charset converted to UTF-8 with the C library's
// iconv, which knows the ISO-8859 family, the Windows code pages, KOI8, and the Japanese,
// Chinese and Korean sets that mail uses.
#pragma once

#include <optional>
#include <string>

namespace vellmo {

// The name iconv knows for a charset as mail declares it: letter case aside, an RFC 2231
// language ("utf-8*en") cut off, and the common aliases of mail programs ("x-sjis",
// "ks_c_5601-1987", "latin1"...) mapped to their set. Empty when the name is empty.
std::string canonicalCharset(const std::string &declared);

// Whether the declared charset is one whose bytes are already what the program shows as they
// are: UTF-8, US-ASCII and ISO-8859-1 (the program shows UTF-8 when the bytes are valid UTF-8,
// else Latin-1).
bool isPassThroughCharset(const std::string &declared);

// The bytes converted from the declared charset to UTF-8, or nothing when no converter
// knows the charset. A byte sequence the charset does not allow (a charset that lies) becomes
// U+FFFD and the conversion goes on after it, so a known charset always gives text; the
// result is always valid UTF-8.
std::optional<std::string> toUtf8(const std::string &bytes, const std::string &declared);

} // namespace vellmo
