#include "decode/EncodedWords.h"

#include "decode/Charsets.h"
#include "decode/Exceptions.h"
#include "decode/Text.h"
#include "decode/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vellmo {

namespace {

constexpr std::size_t kNone = std::string::npos;

bool isLinearWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the text is made of blanks, tabs and line ends only (or is empty).
bool isLinearWhiteSpace(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return isLinearWhiteSpace(c); });
}

// Deliberate: one charset name is refused, compared with its letter case ("vaxo" passes).
bool isRefusedCharset(const std::string &charset)
{
    return charset == "Vaxo";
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

// Q text decoded into `out`. Returns why it cannot be decoded, or nullptr when it was.
const char *decodeQInto(const std::string &text, std::string &out)
{
    out.reserve(out.size() + text.size());
    const std::size_t len = text.size();
    std::size_t pos = 0;
    while (pos < len) {
        const char c = text[pos];
        if (c == '=') {
            if (len - pos < 3)
                return "Unexpected end of text";
            const int high = hexDigit(text[pos + 1]);
            const int low = hexDigit(text[pos + 2]);
            if (high < 0 || low < 0)
                return "Invalid hexadecimal digit";
            out += static_cast<char>(high * 16 + low);
            pos += 3;
            continue;
        }
        out += c == '_' ? ' ' : c;
        ++pos;
    }
    return nullptr;
}

struct DecodedWord {
    std::string charset; ///< as the word writes it
    std::string bytes;
};

// Decodes the inside of one encoded word ("charset?encoding?text", the "=?" and "?=" cut
// off). Nothing when the word does not decode: a field missing, an encoding other than B and
// Q, the refused charset, a broken Q escape.
std::optional<DecodedWord> decodeWord(const std::string &inside)
{
    // An empty field vanishes and the later ones move up; fields after the third are ignored.
    StringList fields = splitString(inside, '?', false);
    if (fields.size() < 3)
        return std::nullopt;
    // Only the first letter of the encoding counts: "Bx" is base64.
    const char kind = fields[1][0];
    const bool base64 = kind == 'B' || kind == 'b';
    if ((!base64 && kind != 'Q' && kind != 'q') || isRefusedCharset(fields[0]))
        return std::nullopt;
    DecodedWord word{std::move(fields[0]), {}};
    if (base64)
        word.bytes = decodeBase64(fields[2]);
    else if (decodeQInto(fields[2], word.bytes))
        return std::nullopt;
    return word;
}

// Where the charset or the encoding field that begins at `from` ends: at the "?" that closes
// it, or at linear white space, which no charset or encoding name holds. kNone when neither
// follows.
std::size_t nameEnd(const std::string &value, std::size_t from)
{
    for (std::size_t i = from; i < value.size(); ++i) {
        if (value[i] == '?' || isLinearWhiteSpace(value[i]))
            return i;
    }
    return kNone;
}

// From "=?" to past "?=".
struct WordSpan {
    std::size_t begin;
    std::size_t end;
};

// The next encoded word at or after `from`: "=?", the charset up to the first "?", the encoding
// up to the next "?", and the encoded text up to the first "?=" after that. A "=?" whose
// charset or encoding holds a blank begins no word, and the search goes on after it. Nothing
// when no word follows. Once a search runs to the end of the value, no later "=?" can begin a
// word either, so the value is read a bounded number of times however many "=?" it holds.
std::optional<WordSpan> nextWord(const std::string &value, std::size_t from)
{
    for (std::size_t open = value.find("=?", from); open != kNone; open = value.find("=?", open + 2)) {
        const std::size_t charsetEnd = nameEnd(value, open + 2);
        if (charsetEnd == kNone)
            return std::nullopt;
        if (value[charsetEnd] != '?')
            continue;
        const std::size_t encodingEnd = nameEnd(value, charsetEnd + 1);
        if (encodingEnd == kNone)
            return std::nullopt;
        if (value[encodingEnd] != '?')
            continue;
        const std::size_t close = value.find("?=", encodingEnd + 1);
        if (close == kNone)
            return std::nullopt;
        return WordSpan{open, close + 2};
    }
    return std::nullopt;
}

// The decoded bytes of one word, or of adjacent words in one charset, as UTF-8.
std::string wordText(const std::string &bytes, const std::string &charset)
{
    // UTF-8, ASCII and Latin-1 words, and words in a charset no converter knows, follow the
    // rule for bytes in no declared charset; the others are converted from their charset.
    if (!isPassThroughCharset(charset)) {
        if (auto converted = toUtf8(bytes, charset))
            return std::move(*converted);
    }
    return utf8OrLatin1(bytes);
}

} // namespace

std::string decodeHeaderText(const std::string &value)
{
    std::string result;
    bool decodedAny = false;
    std::size_t copied = 0; // the value up to here is in the result or in the run below
    // The words decoded since the last text between words, not yet converted. Adjacent words
    // in one charset are converted together, so that a character a mailer split between two
    // words comes out whole.
    std::string runCharset;
    std::string runBytes;
    std::size_t from = 0;
    while (const auto span = nextWord(value, from)) {
        from = span->end;
        auto word = decodeWord(value.substr(span->begin + 2, span->end - span->begin - 4));
        if (!word)
            continue; // stays as written, with the text around the words
        const std::string_view between(value.data() + copied, span->begin - copied);
        // Linear white space between two encoded words is no part of the text.
        const bool adjacent = decodedAny && isLinearWhiteSpace(between);
        if (adjacent && equalsIgnoringAsciiCase(word->charset, runCharset)) {
            runBytes += word->bytes;
        } else {
            if (decodedAny)
                result += wordText(runBytes, runCharset);
            if (!adjacent)
                result += utf8OrLatin1(between);
            runCharset = std::move(word->charset);
            runBytes = std::move(word->bytes);
        }
        decodedAny = true;
        copied = span->end;
    }
    if (!decodedAny)
        return value;
    result += wordText(runBytes, runCharset);
    result += utf8OrLatin1(std::string_view(value).substr(copied));
    return result;
}

std::string decodeQuotedPrintable(const std::string &text)
{
    std::string result;
    if (const char *failure = decodeQInto(text, result))
        throw MimeError(failure);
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
        // Deliberate: a zero byte ends the group. Padding ("=") yields zero bits, so "xx=="
        // gives one byte and "xxx=" two.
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
    if (isRefusedCharset(charset))
        throw MimeError("Unsupported character set");
}

} // namespace vellmo
