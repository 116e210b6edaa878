// Encoded words of header values (RFC 2047): "=?charset?B|Q?text?=" decoded to bytes.
// Words in UTF-8, US-ASCII, ISO-8859-1 or a charset no converter knows stay the bytes they
// decode to; words in another known charset (KOI8-R, ISO-2022-JP, Windows-1252...) are
// converted to UTF-8.
#pragma once

#include <string>

namespace vellmo {

// The value with every encoded word replaced by its decoded bytes. Fails with MimeError
// ("Unsupported character set", "Invalid hexadecimal digit", "Unexpected end of text",
// "Unknown encoding", "Unterminated text") or ListError ("List index out of bounds (%d)").
std::string decodeHeaderText(const std::string &value);

// Q encoding: "=XX" escapes and "_" for a space. Fails with MimeError "Unexpected end of
// text" or "Invalid hexadecimal digit".
std::string decodeQuotedPrintable(const std::string &text);

// Base64 with "=" counted as a zero digit; bytes outside the alphabet are skipped. Never fails.
std::string decodeBase64(const std::string &text);

// 0-9, A-F, a-f to 0..15. Fails with MimeError "Invalid hexadecimal digit".
int hexDigitValue(char c);

// Returns when the charset is accepted. Fails with MimeError "Unsupported character set".
void checkCharset(const std::string &charset);

} // namespace vellmo
