// Reading a fuzzer's input as choices and bytes, and the checks every target makes of what
// the program would show.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace vellmo::fuzz {

// Takes choices from the front of the input; what is left are the bytes under test.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : next(data), left(size) {}

    // One byte; 0 once the input is used up.
    std::uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *next++;
    }
    // Up to `count` bytes.
    std::string bytes(std::size_t count)
    {
        count = count < left ? count : left;
        std::string taken(reinterpret_cast<const char *>(next), count);
        next += count;
        left -= count;
        return taken;
    }
    std::string rest() { return bytes(left); }
    std::size_t remaining() const { return left; }

private:
    const std::uint8_t *next;
    std::size_t left;
};

// Whether a character could start a line, hide text or reorder it on screen.
inline bool actsOnLayout(char16_t c, bool tabAllowed)
{
    if (c == u'\t')
        return !tabAllowed;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Ends the run (a finding) when shown text holds such a character.
inline void requireVisible(const QString &text, bool tabAllowed = false)
{
    for (const QChar c : text) {
        if (actsOnLayout(c.unicode(), tabAllowed))
            std::abort();
    }
}

} // namespace vellmo::fuzz
