// Encoded words of header values (RFC 2047): "=?charset?B|Q?text?=" decoded to text.
//
// Each word is decoded from its own charset: words in UTF-8, US-ASCII or ISO-8859-1, and
// words in a charset no converter knows, become UTF-8 by the program's rule for bytes in no
// declared charset (UTF-8 when valid, else Latin-1); words in another charset iconv knows
// (KOI8-R, ISO-2022-JP, Windows-1252...) are converted. Linear white space between two
// adjacent encoded words is dropped (RFC 2047 section 6.2), so a subject that a mailer split
// into words folded onto several lines reads as one text again. A word that does not decode
// stays as written and the rest of the value is decoded around it (section 6.3).
#pragma once

#include <string>

namespace vellmo {

// The value with every encoded word decoded. A value without a word that decodes comes back
// unchanged, byte for byte. Once a word decodes, the whole result is UTF-8: the text around
// the words is kept when it is valid UTF-8 (raw UTF-8 headers, RFC 6532), else each piece of
// it between two words is read as Latin-1. Time linear in the value's length. Never fails.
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
