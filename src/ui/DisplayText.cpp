/*
 * Turns the byte strings that the session hands to the window into text for the screen, and typed
 * text back into bytes. Bytes that form strict UTF-8 are decoded as UTF-8, and a leading byte
 * order mark is kept as U+FEFF. Any other bytes are read as Latin-1, one character per byte, so
 * every byte still shows as something. FieldBytes goes the other way and always yields UTF-8.
 */
#include "ui/DisplayText.h"

#include <QByteArray>

// Strict UTF-8 check. It rejects truncated sequences, overlong forms, surrogates and code points
// above U+10FFFF. For example, "\xE0\x80\x80" fails because its second byte is below 0xA0.
bool IsValidUtf8(const std::string &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80; // the allowed range of the second byte
        unsigned char high = 0xBF;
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
            // Stray continuation bytes (0x80–0xBF), the always-overlong leads 0xC0 and 0xC1, and
            // leads from 0xF5 upward all land here.
            return false;
        }
        // The sequence runs past the end of the string. Since i < n, the subtraction cannot wrap.
        if (n - i < length)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

QString DisplayText(const std::string &bytes)
{
    const auto size = static_cast<qsizetype>(bytes.size());
    // Latin-1 maps each byte to exactly one character, so no byte is dropped or replaced.
    if (!IsValidUtf8(bytes))
        return QString::fromLatin1(bytes.data(), size);
    // QString::fromUtf8 skips a leading byte order mark; the window shows it like any other.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return QChar(0xFEFF) + QString::fromUtf8(bytes.data() + 3, size - 3);
    return QString::fromUtf8(bytes.data(), size);
}

std::string FieldBytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}
