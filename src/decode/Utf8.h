// UTF-8 as the program keeps text: whether bytes are valid UTF-8, and the one rule by which
// bytes in no declared charset become text: UTF-8 when they are valid UTF-8, else one
// character per byte (ISO 8859-1), so that every byte stays visible.
#pragma once

#include <string>
#include <string_view>

namespace vellmo {

// Valid UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The bytes with each byte that begins no valid UTF-8 sequence replaced by U+FFFD. Never fails.
std::string withReplacements(std::string_view bytes);

// Each byte as the ISO 8859-1 character of its value, written in UTF-8. Never fails.
std::string latin1ToUtf8(std::string_view bytes);

// The bytes by the rule above, written in UTF-8: as they are when they are valid UTF-8, else
// through latin1ToUtf8. Never fails.
std::string utf8OrLatin1(std::string_view bytes);

} // namespace vellmo
