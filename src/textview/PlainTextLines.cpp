#include "textview/PlainTextLines.h"

#include <QLatin1StringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// How far around a position a word is looked for, in characters.
constexpr qsizetype kWordReach = 256;

bool isLatin1(QStringView text)
{
    const char16_t *p = text.utf16();
    char16_t all = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        all |= p[i];
    return all < 0x100;
}

} // namespace

void PlainTextLines::append(QStringView lines)
{
    if (!wide && !isLatin1(lines)) {
        chars = QString::fromLatin1(bytes);
        bytes = QByteArray();
        wide = true;
    }
    const bool first = starts.isEmpty();
    const qsizetype base = size() + (first ? 0 : 1);
    if (wide) {
        if (!first)
            chars.append(QLatin1Char('\n'));
        chars.append(lines);
    } else {
        const qsizetype old = bytes.size();
        const qsizetype needed = base + lines.size();
        if (bytes.capacity() < needed)
            bytes.reserve(std::max(needed, 2 * bytes.capacity()));
        bytes.resize(needed);
        char *out = bytes.data();
        if (!first)
            out[old] = '\n';
        const char16_t *in = lines.utf16();
        out += base;
        for (qsizetype i = 0, n = lines.size(); i < n; ++i)
            out[i] = static_cast<char>(in[i]);
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype lineBreak = lines.indexOf(QLatin1Char('\n'), from);
        const qsizetype end = lineBreak < 0 ? lines.size() : lineBreak;
        const qsizetype line = starts.size();
        starts.append(base + from);
        const qsizetype length = end - from;
        if (length > kLongLine)
            longOnes.append(line);
        if (length > longestLength) {
            longest = line;
            longestLength = length;
        }
        if (lineBreak < 0)
            break;
        from = lineBreak + 1;
    }
}

void PlainTextLines::clear()
{
    wide = false;
    bytes = QByteArray();
    chars = QString();
    starts = {};
    longOnes = {};
    longest = -1;
    longestLength = -1;
}

qsizetype PlainTextLines::indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs) const
{
    if (wide)
        return QStringView(chars).indexOf(what, from, cs);
    return QLatin1StringView(bytes).indexOf(what, from, cs);
}

qsizetype PlainTextLines::lastIndexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs) const
{
    if (wide)
        return QStringView(chars).lastIndexOf(what, from, cs);
    return QLatin1StringView(bytes).lastIndexOf(what, from, cs);
}

qsizetype PlainTextLines::lineAt(qsizetype position) const
{
    if (starts.isEmpty())
        return 0;
    const auto after = std::upper_bound(starts.cbegin(), starts.cend(), position);
    return std::max<qsizetype>(0, after - starts.cbegin() - 1);
}

qsizetype PlainTextLines::nextCharacter(qsizetype position, int direction) const
{
    if (direction < 0) {
        if (position <= 0)
            return 0;
        --position;
        if (position > 0 && at(position).isLowSurrogate() && at(position - 1).isHighSurrogate())
            --position;
        return position;
    }
    if (position >= size())
        return size();
    ++position;
    if (position < size() && at(position).isLowSurrogate() && at(position - 1).isHighSurrogate())
        ++position;
    return position;
}

std::pair<qsizetype, qsizetype> PlainTextLines::wordAt(qsizetype position) const
{
    const qsizetype line = lineAt(position);
    const qsizetype from = std::max(lineStart(line), position - kWordReach);
    const qsizetype to = std::min({lineEnd(line) + 1, size(), position + kWordReach});
    const QString around = mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, around);
    const qsizetype offset = position - from;
    finder.setPosition(offset);
    qsizetype start = finder.isAtBoundary() ? offset : finder.toPreviousBoundary();
    finder.setPosition(offset);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = around.size();
    return {from + start, from + end};
}
