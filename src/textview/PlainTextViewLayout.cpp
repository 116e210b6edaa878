// How a PlainTextView lays its lines out: segments of long lines, the pieces that are laid out
// and drawn, scroll units and ranges.
#include "textview/PlainTextView.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// With wrapping, a segment ends after a blank found this far before its length at most.
constexpr qsizetype kBlankLookBack = 128;
// A row without wrapping is laid out this wide: wider than any segment.
constexpr qreal kUnwrappedWidth = 1e6;

} // namespace

// Geometry ------------------------------------------------------------------------------------

int PlainTextView::rowHeight() const
{
    // The row height is the font height rounded up, at least 1, so callers can divide by it.
    return std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

int PlainTextView::pageHeight() const
{
    // The viewport height less a margin on each side, at least 1.
    return std::max(1, viewport()->height() - 2 * kMargin);
}

int PlainTextView::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * kMargin);
}

qsizetype PlainTextView::segmentLength() const
{
    // With wrapping, the segment length is computed by relayout; without it, it is the fixed
    // kSegment.
    return wrapOn ? wrapSegment : kSegment;
}

// With wrapping, a segment is about half a page high, so that the vertical scroll bar, which
// counts pieces, reaches all of a long line.
void PlainTextView::relayout()
{
    // Before the caches are dropped, the first visible text position is remembered: with wrapping,
    // the start of the piece at the scroll value; otherwise, the start of that row's line, clamped
    // to the last row. Afterwards, the view scrolls back to the piece holding that position.
    const qsizetype top = wrapOn ? pieceOfUnit(verticalScrollBar()->value()).start
                                 : lines.lineStart(std::min(lines.rows() - 1, qsizetype(verticalScrollBar()->value())));
    const QFontMetricsF metrics(font());
    const auto perRow = static_cast<qsizetype>(textWidth() / std::max(1.0, metrics.averageCharWidth()));
    const qsizetype rowsPerPage = pageHeight() / rowHeight();
    // The segment length is max(chars per row, 20) × max(rows per page / 2, 2), clamped to
    // kLongLine..8192. For example, 80 characters per row and 40 rows give 80 × 20 = 1600
    // characters.
    wrapSegment = std::clamp<qsizetype>(std::max<qsizetype>(perRow, 20) * std::max<qsizetype>(rowsPerPage / 2, 2),
                                        PlainTextLines::kLongLine, 8192);
    // Every cache below depends on the segment length, the width or the font. Setting
    // unitsLongLines to -1 forces updateUnits to rebuild from scratch.
    longUnits.clear();
    unitsLongLines = -1;
    tailHeights.clear();
    slotWidths.clear();
    widest = 0;
    longestMeasured = -1;
    updateScrollBars();
    const Piece first = pieceAt(top);
    verticalScrollBar()->setValue(static_cast<int>(wrapOn ? unitOf(first.line, first.segment) : first.line));
    viewport()->update();
}

qsizetype PlainTextView::segmentCount(qsizetype line) const
{
    const qsizetype length = lines.lineLength(line);
    const qsizetype size = segmentLength();
    // A line no longer than a segment has one segment; longer lines round up, so 2500 characters
    // with a segment length of 1000 give 3.
    return length <= size ? 1 : (length + size - 1) / size;
}

qsizetype PlainTextView::segmentStart(qsizetype line, qsizetype segment) const
{
    const qsizetype start = lines.lineStart(line);
    if (segment == 0)
        return start;
    // The nominal start is segment × length past the line's start. With wrapping, it moves back to
    // just after the nearest space or tab within 128 characters, so words are not cut. If no blank
    // is found, or without wrapping, a start on a low surrogate moves back one so that a pair is
    // not split.
    qsizetype at = start + segment * segmentLength();
    if (wrapOn) {
        for (qsizetype back = at; back > at - kBlankLookBack; --back) {
            if (lines.at(back - 1) == QLatin1Char(' ') || lines.at(back - 1) == QLatin1Char('\t'))
                return back;
        }
    }
    if (lines.at(at).isLowSurrogate())
        --at;
    return at;
}

PlainTextView::Piece PlainTextView::piece(qsizetype line, qsizetype segment) const
{
    Piece piece;
    piece.line = line;
    piece.segment = segment;
    piece.start = segmentStart(line, segment);
    // A piece ends where the next segment starts; the last piece ends at the line's end.
    piece.end = segment + 1 < segmentCount(line) ? segmentStart(line, segment + 1) : lines.lineEnd(line);
    return piece;
}

PlainTextView::Piece PlainTextView::pieceAt(qsizetype position) const
{
    const qsizetype line = lines.lineAt(position);
    const qsizetype count = segmentCount(line);
    if (count == 1)
        return piece(line, 0);
    // The first guess uses the nominal length. Because starts can move back to a blank, the
    // position may already belong to the next segment, which is checked once.
    qsizetype segment = std::min(count - 1, (position - lines.lineStart(line)) / segmentLength());
    if (segment + 1 < count && position >= segmentStart(line, segment + 1))
        ++segment;
    return piece(line, segment);
}

bool PlainTextView::holds(const Piece &piece, qsizetype position) const
{
    // A position equal to a piece's end belongs to that piece only when it is the line's last
    // segment; otherwise it is the start of the next piece.
    return position >= piece.start
           && (position < piece.end || (position == piece.end && piece.segment + 1 == segmentCount(piece.line)));
}

void PlainTextView::layOut(QTextLayout &layout, const Piece &piece) const
{
    layout.setText(lines.mid(piece.start, piece.end - piece.start));
    layout.setFont(font());
    QTextOption option;
    // With wrapping, rows break at word boundaries, or anywhere if needed, within the text width;
    // without it, the one row is laid out 1e6 wide. Rows are stacked rowHeight apart from y = 0.
    option.setWrapMode(wrapOn ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal width = wrapOn ? textWidth() : kUnwrappedWidth;
    const int height = rowHeight();
    int y = 0;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += height;
    }
    layout.endLayout();
}

qreal PlainTextView::slotWidth(qsizetype line) const
{
    const auto known = slotWidths.constFind(line);
    if (known != slotWidths.constEnd())
        return *known;
    QTextLayout layout;
    layOut(layout, piece(line, 0));
    // The natural width of the first segment's first row, at least 1, is cached per line.
    // updateScrollBars multiplies it by the segment count to estimate the width of a long line.
    const qreal width = std::max<qreal>(1, layout.lineAt(0).naturalTextWidth());
    slotWidths.insert(line, width);
    return width;
}

int PlainTextView::pieceHeight(qsizetype unit) const
{
    // Without wrapping every piece is one row; with wrapping it is its row count × rowHeight, at
    // least one row.
    if (!wrapOn)
        return rowHeight();
    const auto known = tailHeights.constFind(unit);
    if (known != tailHeights.constEnd())
        return *known;
    QTextLayout layout;
    layOut(layout, pieceOfUnit(unit));
    const int height = std::max(1, layout.lineCount()) * rowHeight();
    // The last pages are asked for again and again while lines are added.
    if (unit + 4 * (pageHeight() / rowHeight() + 1) >= unitCount())
        tailHeights.insert(unit, height);
    return height;
}

// Scroll units ----------------------------------------------------------------------------------

void PlainTextView::updateUnits() const
{
    const QList<qsizetype> &longOnes = lines.longLines();
    // Only entries past the first unitsLongLines are processed, so new long lines are appended. A
    // count of -1 or 0 rebuilds the list from scratch.
    if (unitsLongLines == longOnes.size())
        return;
    const qsizetype size = segmentLength();
    qsizetype from = unitsLongLines < 0 ? 0 : unitsLongLines;
    if (from == 0)
        longUnits.clear();
    for (; from < longOnes.size(); ++from) {
        const qsizetype line = longOnes[from];
        // A listed line that is no longer than one segment takes a single unit, like any short
        // line, and gets no entry.
        if (lines.lineLength(line) <= size)
            continue;
        const qsizetype extra = longUnits.isEmpty() ? 0 : longUnits.last().firstUnit - longUnits.last().line + longUnits.last().segments - 1;
        longUnits.append({line, line + extra, segmentCount(line)});
    }
    unitsLongLines = longOnes.size();
}

qsizetype PlainTextView::unitCount() const
{
    if (!wrapOn)
        return lines.rows();
    updateUnits();
    if (longUnits.isEmpty())
        return lines.rows();
    const LongLine &last = longUnits.last();
    // The total is the row count plus the extra units that all long lines add.
    return lines.rows() + last.firstUnit - last.line + last.segments - 1;
}

qsizetype PlainTextView::unitOf(qsizetype line, qsizetype segment) const
{
    if (!wrapOn)
        return line;
    updateUnits();
    const auto after = std::upper_bound(longUnits.cbegin(), longUnits.cend(), line,
                                        [](qsizetype l, const LongLine &long_) { return l < long_.line; });
    if (after == longUnits.cbegin())
        return line + segment;
    const LongLine &before = *(after - 1);
    if (before.line == line)
        return before.firstUnit + segment;
    return line + before.firstUnit - before.line + before.segments - 1 + segment;
}

PlainTextView::Piece PlainTextView::pieceOfUnit(qsizetype unit) const
{
    // The unit is clamped to the valid range, so out-of-range scroll values still map to a piece.
    unit = std::clamp<qsizetype>(unit, 0, unitCount() - 1);
    if (!wrapOn)
        return piece(unit, 0);
    const auto after = std::upper_bound(longUnits.cbegin(), longUnits.cend(), unit,
                                        [](qsizetype u, const LongLine &long_) { return u < long_.firstUnit; });
    if (after == longUnits.cbegin())
        return piece(unit, 0);
    const LongLine &before = *(after - 1);
    if (unit < before.firstUnit + before.segments)
        return piece(before.line, unit - before.firstUnit);
    return piece(unit - (before.firstUnit - before.line + before.segments - 1), 0);
}

// Walks upward while the pieces above still fit in a page. It returns the top unit of a page that
// ends with unit, given that unit's height.
qsizetype PlainTextView::topEndingAt(qsizetype unit, int height) const
{
    const int page = pageHeight();
    while (unit > 0) {
        const int above = pieceHeight(unit - 1);
        if (height + above > page)
            break;
        height += above;
        --unit;
    }
    return unit;
}

void PlainTextView::updateScrollBars()
{
    // Clearing the flag and stopping the timer keeps a pending deferred update from running again.
    rangesDirty = false;
    rangeTimer.stop();
    QScrollBar *vertical = verticalScrollBar();
    const int rows = std::max(1, pageHeight() / rowHeight());
    if (wrapOn) {
        const qsizetype last = unitCount() - 1;
        // Beyond 4096 cached heights, those more than 1024 units before the last are dropped.
        if (tailHeights.size() > 4096)
            tailHeights.removeIf([last](QHash<qsizetype, int>::iterator known) { return known.key() + 1024 < last; });
        // The maximum is the top unit of the page that ends with the last piece, so the last piece
        // can reach the bottom. The page step is half a page, and there is no horizontal scrolling
        // while wrapping.
        vertical->setRange(0, static_cast<int>(topEndingAt(last, pieceHeight(last))));
        vertical->setPageStep(std::max(1, rows / 2));
        horizontalScrollBar()->setRange(0, 0);
    } else {
        vertical->setRange(0, static_cast<int>(std::max<qsizetype>(0, lines.rows() - rows)));
        vertical->setPageStep(rows);
        const qsizetype longest = lines.longestLine();
        // The width is measured only when the longest line changes. Multi-segment lines are
        // estimated rather than laid out in full, and widest only grows.
        if (longest >= 0 && longest != longestMeasured) {
            longestMeasured = longest;
            if (segmentCount(longest) > 1) {
                widest = std::max(widest, static_cast<qreal>(segmentCount(longest)) * slotWidth(longest));
            } else {
                QTextLayout layout;
                layOut(layout, piece(longest, 0));
                widest = std::max(widest, layout.lineAt(0).naturalTextWidth());
            }
        }
        QScrollBar *horizontal = horizontalScrollBar();
        // The range is the widest row plus 2 pixels, less the text width; a single step is two
        // average characters.
        horizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(widest)) + 2 - textWidth()));
        horizontal->setPageStep(textWidth());
        horizontal->setSingleStep(std::max(1, QFontMetrics(font()).averageCharWidth() * 2));
    }
}

void PlainTextView::flushRanges()
{
    // Applies a pending deferred update now rather than waiting for the timer.
    if (rangesDirty)
        updateScrollBars();
}

void PlainTextView::updateWidest(qreal width)
{
    if (width <= widest)
        return;
    widest = width;
    // The first growth starts a 0 ms timer, and later growth before it fires only updates widest.
    // The timer runs updateScrollBars through timerEvent, so many widenings lead to one range
    // update.
    if (!rangesDirty) {
        rangesDirty = true;
        rangeTimer.start(0, this);
    }
}
