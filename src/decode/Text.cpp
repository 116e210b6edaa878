/*
 * Byte-string helpers shared by the decoders, none of which keep state. Token scanning skips runs
 * of delimiters, and list splitting can group by quotes. The 32-bit integer reader has its
 * checking, throwing and message-number forms all resting on tryTextToInt. The header date parser
 * builds on splitString and textToInt.
 */
#include "decode/Text.h"

#include "decode/Exceptions.h"

namespace vellmo {

std::string getToken(const std::string &text, std::int32_t index, char delimiter)
{
    // An index of 0 or below is never reached by the count: no token.
    if (index <= 0)
        return {};
    std::size_t pos = 0;
    const std::size_t len = text.size();
    std::int32_t remaining = index;
    // Each pass skips a delimiter run, then takes one token and counts it down: getToken(",a,,b",
    // 2, ',') skips ",", takes "a" (remaining 1), skips ",,", takes "b" (remaining 0) and returns
    // "b".
    while (true) {
        while (pos < len && text[pos] == delimiter)
            ++pos;
        if (pos >= len)
            return {};
        const std::size_t start = pos;
        while (pos < len && text[pos] != delimiter)
            ++pos;
        if (--remaining == 0)
            return text.substr(start, pos - start);
    }
}

StringList splitString(const std::string &text, char delimiter, bool quoteGrouping)
{
    StringList list;
    std::size_t pos = 0;
    const std::size_t len = text.size();
    // A token ends only while quoted is false or at the end of the text, so every new token starts
    // unquoted even though the flag lives outside the loop.
    bool quoted = false;
    while (true) {
        while (pos < len && text[pos] == delimiter)
            ++pos;
        if (pos >= len)
            return list;
        const std::size_t start = pos;
        // The byte at start is never a delimiter, so it is taken unconditionally. splitString("a
        // \"b c\" d", ' ', true) gives a, "b c" (quotes kept) and d.
        do {
            if (quoteGrouping && text[pos] == '"')
                quoted = !quoted;
            ++pos;
        } while (pos < len && (quoted || text[pos] != delimiter));
        list.push_back(text.substr(start, pos - start));
    }
}

std::string pluralText(std::int32_t count, const std::string &singular, const std::string &plural)
{
    // Only a count of exactly 1 takes the singular: 0 and negative counts give "no messages", and
    // 12 gives "12 messages".
    const std::string &noun = count == 1 ? singular : plural;
    if (count <= 0)
        return "no " + noun;
    return std::to_string(count) + " " + noun;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool equalsIgnoringAsciiCase(const std::string &a, const std::string &b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::optional<std::int32_t> tryTextToInt(const std::string &text)
{
    std::size_t pos = 0;
    const std::size_t len = text.size();
    while (pos < len && text[pos] == ' ')
        ++pos;
    if (pos >= len)
        return std::nullopt;
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+') {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= len)
        return std::nullopt;

    bool hex = false;
    // "$ff", "xff" and "0xff" all read 255, and "-x10" reads -16. A prefix with no digits after it
    // fails at the next check.
    if (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X') {
        hex = true;
        ++pos;
    } else if (text[pos] == '0' && pos + 1 < len && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        hex = true;
        pos += 2;
    }
    if (pos >= len)
        return std::nullopt;

    if (hex) {
        std::uint64_t value = 0;
        for (; pos < len; ++pos) {
            const int digit = hexDigit(text[pos]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // The cap is the 32-bit pattern, not the signed range, so "FFFFFFFF" is accepted and
            // comes out as -1.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        auto result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        // The sign applies to the 32-bit pattern; negating the smallest value wraps as on the wire.
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(result)) : result;
    }

    std::int64_t value = 0;
    for (; pos < len; ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // One past the largest positive value is allowed so that "-2147483648" fits; "2147483648"
        // without a minus is rejected below.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t textToInt(const std::string &text)
{
    if (auto value = tryTextToInt(text))
        return *value;
    throw ConvertError("'" + text + "' is not a valid integer value");
}

std::uint32_t messageNumber(const std::string &word)
{
    const std::optional<std::int32_t> value = tryTextToInt(word);
    // Zero, negative and unreadable words all give 0; "$FFFFFFFF" reads as -1 and also gives 0.
    return value && *value > 0 ? static_cast<std::uint32_t>(*value) : 0;
}

bool textToInt(const std::string &text, std::int32_t &value)
{
    if (auto parsed = tryTextToInt(text)) {
        value = *parsed;
        return true;
    }
    return false;
}

} // namespace vellmo
