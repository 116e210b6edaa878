// Shared text helpers: tokens, string lists, count phrases and 32-bit numbers.
//
// Texts are byte strings (std::string): any byte may occur, zero included; positions in
// comments count from 1. Delimiters are compared byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellmo {

using StringList = std::vector<std::string>;

// The index-th token (1 = first) of text, tokens being maximal runs without the delimiter.
// Runs of delimiters and delimiters at either end separate nothing. Returns the empty text
// when there are fewer tokens than index asks for, or when index is 0 or below. Never fails.
std::string getToken(const std::string &text, std::int32_t index, char delimiter);

// All tokens of text, in order. With quoteGrouping, a delimiter between double quotes does
// not split and the quotes stay in the token; an unclosed quote runs to the end. Never fails.
StringList splitString(const std::string &text, char delimiter, bool quoteGrouping);

// The count phrase: "no messages", "1 message", "12 messages". Never fails.
std::string pluralText(std::int32_t count, const std::string &singular, const std::string &plural);

// Checking form: the number, or nothing when text is not a 32-bit integer. Accepts leading
// spaces, one sign, decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"
// (a 32-bit pattern read as signed). Nothing else, not even a trailing blank.
std::optional<std::int32_t> tryTextToInt(const std::string &text);

// Converting form of the same. Fails with ConvertError "'%s' is not a valid integer value".
std::int32_t textToInt(const std::string &text);

// Checking form with the spelling the callers use: true and the number on success.
bool textToInt(const std::string &text, std::int32_t &value);

// A message number: a positive integer in the forms tryTextToInt reads; 0 when the word is none.
std::uint32_t messageNumber(const std::string &word);

// The value of a hexadecimal digit (0-9, A-F, a-f), or -1 for any other byte.
int hexDigit(char c);

// Whether two texts are equal, letter case of A-Z aside.
bool equalsIgnoringAsciiCase(const std::string &a, const std::string &b);

} // namespace vellmo
