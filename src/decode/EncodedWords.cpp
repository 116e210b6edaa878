#include "decode/EncodedWords.h"

#include "decode/Charsets.h"
#include "decode/Exceptions.h"
#include "decode/Text.h"

#include <cstdint>
#include <utility>

namespace vellmo {

namespace {

// The field of an encoded word at index (0 = charset, 1 = encoding, 2 = encoded text), with
// the string list's own error when the word has fewer fields.
const std::string &field(const StringList &fields, std::size_t index)
{
    if (index >= fields.size())
        throw ListError("List index out of bounds (" + std::to_string(index) + ")");
    return fields[index];
}

// The value of one base64 digit, "=" counting as 0; -1 for a byte outside the alphabet.
int base64DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return 0;
    return -1;
}

// Decodes the inside of one encoded word ("charset?encoding?text", the "=?" and "?=" cut
// off). Fails with MimeError or ListError.
std::string decodeWord(const std::string &inside)
{
    const StringList fields = splitString(inside, '?', false);
    const std::string &encoding = field(fields, 1);
    // Only the first letter of the encoding counts: "Bx" is base64.
    const char kind = encoding[0];
    const bool base64 = kind == 'B' || kind == 'b';
    if (!base64 && kind != 'Q' && kind != 'q')
        throw MimeError("Unknown encoding");
    const std::string &encoded = field(fields, 2);
    const std::string &charset = field(fields, 0);
    checkCharset(charset);
    std::string decoded = base64 ? decodeBase64(encoded) : decodeQuotedPrintable(encoded);
    // UTF-8, ASCII and Latin-1 words stay bytes, which the window shows as UTF-8 when valid,
    // else as Latin-1. Words in another charset iconv knows become UTF-8; an unknown charset
    // leaves the bytes to that same rule.
    if (isPassThroughCharset(charset))
        return decoded;
    if (auto converted = toUtf8(decoded, charset))
        return std::move(*converted);
    return decoded;
}

} // namespace

std::string decodeHeaderText(const std::string &value)
{
    std::string result;
    std::size_t pos = 0; // start of the part not yet decoded
    while (true) {
        const std::size_t open = value.find("=?", pos);
        if (open == std::string::npos) {
            result.append(value, pos, std::string::npos);
            return result;
        }
        // The charset ends at the first "?", the encoding at the next; the word ends at the
        // first "?=" that begins after the encoding's "?".
        const std::size_t charsetEnd = value.find('?', open + 2);
        const std::size_t encodingEnd =
            charsetEnd == std::string::npos ? std::string::npos : value.find('?', charsetEnd + 1);
        const std::size_t close =
            encodingEnd == std::string::npos ? std::string::npos : value.find("?=", encodingEnd + 1);
        if (close == std::string::npos)
            throw MimeError("Unterminated text");

        result.append(value, pos, open - pos);
        result += decodeWord(value.substr(open + 2, close - (open + 2)));
        pos = close + 2;
    }
}

std::string decodeQuotedPrintable(const std::string &text)
{
    std::string result;
    result.reserve(text.size());
    const std::size_t len = text.size();
    std::size_t pos = 0;
    while (pos < len) {
        const char c = text[pos];
        if (c == '=') {
            if (len - pos < 3)
                throw MimeError("Unexpected end of text");
            const int high = hexDigitValue(text[pos + 1]);
            const int low = hexDigitValue(text[pos + 2]);
            result += static_cast<char>(high * 16 + low);
            pos += 3;
            continue;
        }
        result += c == '_' ? ' ' : c;
        ++pos;
    }
    return result;
}

std::string decodeBase64(const std::string &text)
{
    std::string result;
    std::uint32_t accumulator = 0;
    int count = 0;
    for (const char c : text) {
        const int digit = base64DigitValue(c);
        if (digit < 0)
            continue;
        // Bits beyond 32 drop out; the 24 bits read below are always the last four digits.
        accumulator = accumulator * 64u + static_cast<std::uint32_t>(digit);
        if (++count < 4)
            continue;
        count = 0;
        // A zero byte ends the group: padding ("=") yields zero bits, so "xx==" gives one
        // byte and "xxx=" two.
        for (const int shift : {16, 8, 0}) {
            const auto byte = static_cast<unsigned char>((accumulator >> shift) & 0xFFu);
            if (byte == 0)
                break;
            result += static_cast<char>(byte);
        }
    }
    // A last group of one to three digits is dropped.
    return result;
}

int hexDigitValue(char c)
{
    const int value = hexDigit(c);
    if (value < 0)
        throw MimeError("Invalid hexadecimal digit");
    return value;
}

void checkCharset(const std::string &charset)
{
    // The one refused name, compared with its letter case.
    if (charset == "Vaxo")
        throw MimeError("Unsupported character set");
}

} // namespace vellmo
