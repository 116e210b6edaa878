// Encoded words of header values (RFC 2047): "=?charset?B|Q?text?=" decoded to bytes.
// No character set conversion happens; the charset name only gates.
#pragma once

#include <string>

namespace vellmo {

// The value with every encoded word replaced by its decoded bytes. Fails with EMIMEError
// ("Unsupported character set", "Invalid hexadecimal digit", "Unexpected end of text",
// "Unknown encoding", "Unterminated text") or EListError ("List index out of bounds (%d)").
std::string DecodeHeaderText(const std::string &value);

// Q encoding: "=XX" escapes and "_" for a space. Fails with EMIMEError "Unexpected end of
// text" or "Invalid hexadecimal digit".
std::string DecodeQuotedPrintable(const std::string &text);

// Base64 with "=" counted as a zero digit; bytes outside the alphabet are skipped. Never fails.
std::string DecodeBase64(const std::string &text);

// 0-9, A-F, a-f to 0..15. Fails with EMIMEError "Invalid hexadecimal digit".
int HexDigitValue(char c);

// Returns when the charset is accepted. Fails with EMIMEError "Unsupported character set".
void CheckCharset(const std::string &charset);

} // namespace vellmo
