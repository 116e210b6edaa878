/*
 * Checks and repairs UTF-8 at the byte level. At each position, sequenceLength decides whether a
 * well-formed sequence starts there and how long it is. The validator, the replacing copy and the
 * UTF-8-or-Latin-1 choice all walk the input with it. The Latin-1 conversion maps each byte to the
 * code point of the same value.
 */
#include "decode/Utf8.h"

namespace vellmo {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// The length of the valid UTF-8 sequence at p[i] (1 to 4), or 0 when none begins there.
std::size_t sequenceLength(const unsigned char *p, std::size_t n, std::size_t i)
{
    const unsigned char c = p[i];
    if (c < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80; // the allowed range of the second byte
    unsigned char high = 0xBF;
    // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms.
    // Continuation bytes 80-BF and bytes F5-FF fall through to 0.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0; // no overlong forms
        else if (c == 0xED)
            high = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90; // no overlong forms
        else if (c == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of the input counts as invalid, which also keeps the reads
    // of p[i + k] inside the buffer.
    if (n - i < length)
        return 0;
    if (p[i + 1] < low || p[i + 1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (p[i + k] < 0x80 || p[i + k] > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = sequenceLength(p, n, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string withReplacements(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = sequenceLength(p, n, i);
        if (length == 0) {
            out += kReplacement;
            // Only the offending byte is replaced and scanning resumes at the next one, so a
            // truncated "\xE2\x82" at the end becomes two U+FFFD.
            ++i;
            continue;
        }
        out.append(bytes.data() + i, length);
        i += length;
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Bytes 80-FF need two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string utf8OrLatin1(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return latin1ToUtf8(bytes);
}

} // namespace vellmo
