/*
 * Stores all lines in one buffer, as Latin-1 bytes until a wider character arrives and as UTF-16
 * from then on, with a list of line starts searched by binary search. linesFrom gives a view onto
 * another text's storage, offset by firstLine and base. ownStorage runs before each append, so
 * shared storage is copied and rebased before it grows. append keeps the long-line list and the
 * longest line up to date, and every lookup converts positions through base.
 */
#include "textview/PlainTextLines.h"

#include <QLatin1StringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// How far around a position a word is looked for, in characters.
constexpr qsizetype kWordReach = 256;

bool isLatin1(QStringView text)
{
    // The OR of all code units stays below 0x100 only if every one of them does.
    const char16_t *p = text.utf16();
    char16_t all = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        all |= p[i];
    return all < 0x100;
}

} // namespace

PlainTextLines PlainTextLines::linesFrom(const PlainTextLines &whole, qsizetype first)
{
    PlainTextLines part;
    if (first >= whole.lineCount())
        return part;
    part.wide = whole.wide;
    part.bytes = whole.bytes;
    part.chars = whole.chars;
    part.starts = whole.starts;
    part.firstLine = whole.firstLine + first;
    part.base = whole.starts[part.firstLine];
    // The long lines and the longest line are counted anew, in the part's own line numbers.
    for (qsizetype line = 0, count = part.lineCount(); line < count; ++line) {
        const qsizetype length = part.lineLength(line);
        if (length > kLongLine)
            part.longOnes.append(line);
        if (length > part.longestLength) {
            part.longest = line;
            part.longestLength = length;
        }
    }
    return part;
}

void PlainTextLines::ownStorage()
{
    // A text that does not share storage this way already owns its storage.
    if (firstLine == 0 && base == 0)
        return;
    // Slicing off everything before base, and subtracting base from each start kept, makes
    // positions and storage offsets equal again. The starts of lines before firstLine are dropped.
    if (wide)
        chars = chars.sliced(base);
    else
        bytes = bytes.sliced(base);
    QList<qsizetype> own;
    own.reserve(lineCount());
    for (qsizetype line = firstLine; line < starts.size(); ++line)
        own.append(starts[line] - base);
    starts = std::move(own);
    firstLine = 0;
    base = 0;
}

void PlainTextLines::append(QStringView lines)
{
    ownStorage();
    // The first appended text with a character above 0xFF widens the whole text once. Later
    // appends go on in UTF-16 until clear.
    if (!wide && !isLatin1(lines)) {
        chars = QString::fromLatin1(bytes);
        bytes = QByteArray();
        wide = true;
    }
    const bool first = starts.isEmpty();
    // New lines start after the old text plus the '\n' that joins them to it. The very first
    // append has no break before it.
    const qsizetype at = size() + (first ? 0 : 1);
    if (wide) {
        if (!first)
            chars.append(QLatin1Char('\n'));
        chars.append(lines);
    } else {
        const qsizetype old = bytes.size();
        const qsizetype needed = at + lines.size();
        if (bytes.capacity() < needed)
            bytes.reserve(std::max(needed, 2 * bytes.capacity()));
        bytes.resize(needed);
        char *out = bytes.data();
        if (!first)
            out[old] = '\n';
        const char16_t *in = lines.utf16();
        out += at;
        for (qsizetype i = 0, n = lines.size(); i < n; ++i)
            out[i] = static_cast<char>(in[i]);
    }
    qsizetype from = 0;
    // Records one start for each '\n'-separated part, so an empty view still records one empty
    // line.
    for (;;) {
        const qsizetype lineBreak = lines.indexOf(QLatin1Char('\n'), from);
        const qsizetype end = lineBreak < 0 ? lines.size() : lineBreak;
        const qsizetype line = starts.size();
        starts.append(at + from);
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
    firstLine = 0;
    base = 0;
    longOnes = {};
    longest = -1;
    longestLength = -1;
}

qsizetype PlainTextLines::indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs) const
{
    if (wide)
        return QStringView(chars).sliced(base).indexOf(what, from, cs);
    return QLatin1StringView(latin1()).indexOf(what, from, cs);
}

qsizetype PlainTextLines::lastIndexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs) const
{
    if (wide)
        return QStringView(chars).sliced(base).lastIndexOf(what, from, cs);
    return QLatin1StringView(latin1()).lastIndexOf(what, from, cs);
}

qsizetype PlainTextLines::lineAt(qsizetype position) const
{
    if (lineCount() == 0)
        return 0;
    const auto begin = starts.cbegin() + firstLine;
    const auto after = std::upper_bound(begin, starts.cend(), position + base);
    return std::max<qsizetype>(0, after - begin - 1);
}

qsizetype PlainTextLines::nextCharacter(qsizetype position, int direction) const
{
    if (direction < 0) {
        if (position <= 0)
            return 0;
        --position;
        // Steps over both halves of a surrogate pair, so the caret never lands between them.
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
    // The search is limited to kWordReach characters either side, within the line and its break,
    // so a huge line never gets a boundary finder over all of its text.
    const qsizetype from = std::max(lineStart(line), position - kWordReach);
    const qsizetype to = std::min({lineEnd(line) + 1, size(), position + kWordReach});
    const QString around = mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, around);
    const qsizetype offset = position - from;
    finder.setPosition(offset);
    // At a boundary, the position itself starts the word; otherwise the previous boundary does.
    // When there is no previous or next boundary, the result falls back to the ends of the range.
    qsizetype start = finder.isAtBoundary() ? offset : finder.toPreviousBoundary();
    finder.setPosition(offset);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = around.size();
    return {from + start, from + end};
}
