/*
 * Maps positions in PlainTextLines to laid-out pieces and x coordinates for a scroll area. Long
 * lines are cut into segments, so no single QTextLayout has to hold a whole huge line. The segment
 * length depends on wrapping; refit must run after a change of size, font or wrapping so that
 * wrapSegment and the cached slot widths match the view. Each query lays out one piece in a fresh
 * QTextLayout, and only slot widths are cached between calls.
 */
#include "textview/PlainTextLayout.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// With wrapping, a segment ends after a blank found this far before its length at most.
constexpr qsizetype kBlankLookBack = 128;
// A row without wrapping is laid out this wide: wider than any segment.
constexpr qreal kUnwrappedWidth = 1e6;

} // namespace

PlainTextLayout::PlainTextLayout(const PlainTextLines &text, const QAbstractScrollArea *shownIn)
    : lines(text), view(shownIn)
{
}

int PlainTextLayout::rowHeight() const
{
    // The height is rounded up and kept at least 1, because page heights are divided by it.
    return std::max(1, static_cast<int>(std::ceil(QFontMetricsF(view->font()).height())));
}

int PlainTextLayout::pageHeight() const
{
    return std::max(1, view->viewport()->height() - 2 * kMargin);
}

int PlainTextLayout::textWidth() const
{
    return std::max(1, view->viewport()->width() - 2 * kMargin);
}

qsizetype PlainTextLayout::segmentLength() const
{
    return wrapOn ? wrapSegment : kSegment;
}

// With wrapping, a segment is about half a page high, so that the vertical scroll bar, which
// counts pieces, reaches all of a long line.
void PlainTextLayout::refit()
{
    const QFontMetricsF metrics(view->font());
    // Worked example: a text width of 800 pixels at 8 pixels a character gives 100 characters per
    // row. A 600-pixel page with 16-pixel rows gives 37 rows, half of that is 18, and 100 × 18 =
    // 1800, which is inside the 512 to 8192 clamp.
    const auto perRow = static_cast<qsizetype>(textWidth() / std::max(1.0, metrics.averageCharWidth()));
    const qsizetype rowsPerPage = pageHeight() / rowHeight();
    wrapSegment = std::clamp<qsizetype>(std::max<qsizetype>(perRow, 20) * std::max<qsizetype>(rowsPerPage / 2, 2),
                                        PlainTextLines::kLongLine, 8192);
    // Widths measured with the old font or size no longer apply.
    slotWidths.clear();
}

qsizetype PlainTextLayout::segmentCount(qsizetype line) const
{
    const qsizetype length = lines.lineLength(line);
    const qsizetype size = segmentLength();
    // For example, 9000 characters with kSegment 4096 give (9000+4095)/4096 = 3 segments.
    return length <= size ? 1 : (length + size - 1) / size;
}

qsizetype PlainTextLayout::segmentStart(qsizetype line, qsizetype segment) const
{
    const qsizetype start = lines.lineStart(line);
    if (segment == 0)
        return start;
    qsizetype at = start + segment * segmentLength();
    if (wrapOn) {
        // Looks back up to kBlankLookBack characters for a space or tab and starts the segment
        // just after it, so a word is not cut between segments. When no blank is found, the cut
        // stays at the fixed offset.
        for (qsizetype back = at; back > at - kBlankLookBack; --back) {
            if (lines.at(back - 1) == QLatin1Char(' ') || lines.at(back - 1) == QLatin1Char('\t'))
                return back;
        }
    }
    // A cut that falls between the two halves of a surrogate pair moves back by one, so the pair
    // stays in one segment.
    if (lines.at(at).isLowSurrogate())
        --at;
    return at;
}

PlainTextLayout::Piece PlainTextLayout::piece(qsizetype line, qsizetype segment) const
{
    Piece piece;
    piece.line = line;
    piece.segment = segment;
    piece.start = segmentStart(line, segment);
    // Each segment ends where the next one begins, and the last ends at the line's end, so the
    // pieces of a line cover it without gaps.
    piece.end = segment + 1 < segmentCount(line) ? segmentStart(line, segment + 1) : lines.lineEnd(line);
    return piece;
}

PlainTextLayout::Piece PlainTextLayout::pieceAt(qsizetype position) const
{
    const qsizetype line = lines.lineAt(position);
    const qsizetype count = segmentCount(line);
    if (count == 1)
        return piece(line, 0);
    // Division guesses the segment from the fixed length. Because a wrapped segment can start
    // earlier after a blank, the next segment may already hold the position, hence the step
    // forward.
    qsizetype segment = std::min(count - 1, (position - lines.lineStart(line)) / segmentLength());
    if (segment + 1 < count && position >= segmentStart(line, segment + 1))
        ++segment;
    return piece(line, segment);
}

bool PlainTextLayout::holds(const Piece &piece, qsizetype position) const
{
    // A position equal to a piece's end belongs to the next piece, except in the line's last
    // piece, where the caret at the line's end is drawn.
    return position >= piece.start
           && (position < piece.end || (position == piece.end && piece.segment + 1 == segmentCount(piece.line)));
}

void PlainTextLayout::layOut(QTextLayout &layout, const Piece &piece) const
{
    layout.setText(lines.mid(piece.start, piece.end - piece.start));
    layout.setFont(view->font());
    QTextOption option;
    option.setWrapMode(wrapOn ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal width = wrapOn ? textWidth() : kUnwrappedWidth;
    const int height = rowHeight();
    int y = 0;
    layout.beginLayout();
    // Each row is placed one rowHeight below the previous one, so rows line up with the fixed row
    // height the view scrolls and pages by.
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += height;
    }
    layout.endLayout();
}

qreal PlainTextLayout::slotWidth(qsizetype line) const
{
    const auto known = slotWidths.constFind(line);
    if (known != slotWidths.constEnd())
        return *known;
    QTextLayout layout;
    layOut(layout, piece(line, 0));
    // The first segment's natural width serves as the slot width for all of the line's segments.
    // It is kept at least 1 so that positionInLine never divides by zero.
    const qreal width = std::max<qreal>(1, layout.lineAt(0).naturalTextWidth());
    slotWidths.insert(line, width);
    return width;
}

qreal PlainTextLayout::xOf(qsizetype position) const
{
    const Piece at = pieceAt(position);
    QTextLayout layout;
    layOut(layout, at);
    const int offset = static_cast<int>(position - at.start);
    const qreal x = layout.lineForTextPosition(offset).cursorToX(offset);
    // Without wrapping, a later segment is drawn in its own slot, so its x gains one slot width
    // for each segment before it. For example, in segment 2 with 30000-pixel slots, x 12 becomes
    // 60012.
    return wrapOn || at.segment == 0 ? x : x + static_cast<qreal>(at.segment) * slotWidth(at.line);
}

qsizetype PlainTextLayout::positionInLine(qsizetype line, qreal x) const
{
    const qsizetype count = segmentCount(line);
    qsizetype segment = 0;
    qreal offset = 0;
    if (count > 1) {
        const qreal slot = slotWidth(line);
        // The slot under x picks the segment, clamped to the line's segments, and x is then taken
        // relative to that slot's left edge.
        segment = std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(x / slot)), 0, count - 1);
        offset = static_cast<qreal>(segment) * slot;
    }
    QTextLayout layout;
    const Piece at = piece(line, segment);
    layOut(layout, at);
    return at.start + layout.lineAt(0).xToCursor(x - offset);
}
