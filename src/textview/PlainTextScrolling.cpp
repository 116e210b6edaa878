/*
 * Keeps the view's scroll bars in step with the text and its layout. updateRanges() sets the
 * ranges, either at once or from rangeTimer once linesAdded() or updateWidest() has marked them
 * dirty, so that a burst of changes costs one update. flushRanges() applies a pending update
 * before a scroll value is relied on. relayout() and setWrapping() note the text position at the
 * top before laying out anew and restore the scroll value from it afterwards.
 */
#include "textview/PlainTextScrolling.h"

#include "textview/PlainTextLayout.h"
#include "textview/PlainTextLines.h"
#include "textview/PlainTextUnits.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

// How long scroll ranges may lag behind lines being added, in milliseconds.
constexpr int kRangeDelayMs = 40;

} // namespace

PlainTextScrolling::PlainTextScrolling(QAbstractScrollArea *scrolled, const PlainTextLines &text,
                                       PlainTextLayout &laidOut, PlainTextUnits &scrollUnits)
    : view(scrolled), lines(text), layout(laidOut), units(scrollUnits)
{
}

void PlainTextScrolling::linesAdded(qsizetype before)
{
    rangesDirty = true;
    // A timer already running is not restarted, so steady additions still update the ranges every
    // kRangeDelayMs instead of postponing them forever.
    if (!rangeTimer.isActive())
        rangeTimer.start(kRangeDelayMs, this);
    // Drawn again only when the lines added may show: no more than a page below the top line.
    const int value = view->verticalScrollBar()->value();
    const qsizetype topLine = layout.wrapping() ? units.pieceOfUnit(value).line : value;
    // Take a top line of 100, a viewport 600 high and rows 20 high: that gives 30 rows, so lines
    // added from 131 on are redrawn and those from 132 on are not.
    if (before <= topLine + view->viewport()->height() / layout.rowHeight() + 1)
        view->viewport()->update();
}

void PlainTextScrolling::clear()
{
    // The widest width and the longest line measured belong to the old text and must be measured
    // again.
    widest = 0;
    longestMeasured = -1;
    layout.forgetWidths();
    units.clear();
    updateRanges();
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
}

void PlainTextScrolling::relayout()
{
    const int value = view->verticalScrollBar()->value();
    // The top is remembered as a text position, because segments and units change with the new
    // layout; min keeps a value beyond the last line on the last line.
    const qsizetype top = layout.wrapping() ? units.pieceOfUnit(value).start
                                            : lines.lineStart(std::min(lines.rows() - 1, qsizetype(value)));
    layout.refit();
    // Units depend on the segments that refit() has just changed, so they are worked out again.
    units.clear();
    widest = 0;
    longestMeasured = -1;
    updateRanges();
    // The piece that now holds the remembered position gives the new scroll value: its unit with
    // wrapping, its line without.
    const PlainTextLayout::Piece first = layout.pieceAt(top);
    view->verticalScrollBar()->setValue(static_cast<int>(layout.wrapping() ? units.unitOf(first.line, first.segment) : first.line));
    view->viewport()->update();
}

void PlainTextScrolling::setWrapping(bool on)
{
    const int value = view->verticalScrollBar()->value();
    // The start of the top line is remembered rather than a piece start, because segments differ
    // between the two modes.
    const qsizetype top =
        lines.lineStart(std::min(lines.rows() - 1, layout.wrapping() ? units.pieceOfUnit(value).line : qsizetype(value)));
    layout.setWrapping(on);
    // Wrapped lines never run past the width, so the horizontal bar is not needed.
    view->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    units.clear();
    relayout();
    // relayout() placed the top piece; this puts the start of the remembered line at the top
    // instead.
    view->verticalScrollBar()->setValue(static_cast<int>(on ? units.unitOf(lines.lineAt(top), 0) : lines.lineAt(top)));
}

void PlainTextScrolling::updateRanges()
{
    rangesDirty = false;
    rangeTimer.stop();
    QScrollBar *vertical = view->verticalScrollBar();
    // The number of whole rows on a page, at least one.
    const int rows = std::max(1, layout.pageHeight() / layout.rowHeight());
    if (layout.wrapping()) {
        const qsizetype last = units.unitCount() - 1;
        units.trimHeights(last);
        // The maximum is the first unit of the page whose bottom is the bottom of the last piece,
        // so scrolling to the end shows the last piece at the bottom of the viewport.
        vertical->setRange(0, static_cast<int>(units.topEndingAt(last, units.pieceHeight(last))));
        vertical->setPageStep(std::max(1, rows / 2));
        view->horizontalScrollBar()->setRange(0, 0);
        return;
    }
    // Scrolled to the end, the last line sits on the last row: with 1000 lines and 30 rows the
    // maximum is 970.
    vertical->setRange(0, static_cast<int>(std::max<qsizetype>(0, lines.rows() - rows)));
    vertical->setPageStep(rows);
    const qsizetype longest = lines.longestLine();
    // The longest line is measured only when it changes, and widest only ever grows until clear()
    // or relayout() resets it.
    if (longest >= 0 && longest != longestMeasured) {
        longestMeasured = longest;
        // A line of several segments counts as segments times the slot width, without laying out
        // all of it.
        if (layout.segmentCount(longest) > 1) {
            widest = std::max(widest, static_cast<qreal>(layout.segmentCount(longest)) * layout.slotWidth(longest));
        } else {
            QTextLayout laidOut;
            layout.layOut(laidOut, layout.piece(longest, 0));
            widest = std::max(widest, laidOut.lineAt(0).naturalTextWidth());
        }
    }
    QScrollBar *horizontal = view->horizontalScrollBar();
    // Two pixels past the widest text matches the x + 2 that ensureVisible() reports, so a caret
    // after the last character can be scrolled to.
    horizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(widest)) + 2 - layout.textWidth()));
    horizontal->setPageStep(layout.textWidth());
    horizontal->setSingleStep(std::max(1, QFontMetrics(view->font()).averageCharWidth() * 2));
}

void PlainTextScrolling::flushRanges()
{
    if (rangesDirty)
        updateRanges();
}

void PlainTextScrolling::updateWidest(qreal width)
{
    // widest only grows, so narrower widths change nothing.
    if (width <= widest)
        return;
    widest = width;
    // When the ranges are already dirty, an update is already pending. Otherwise a zero timer runs
    // after the current event, so the many widths that one paint reports lead to a single update.
    if (!rangesDirty) {
        rangesDirty = true;
        rangeTimer.start(0, this);
    }
}

void PlainTextScrolling::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == rangeTimer.timerId())
        updateRanges();
    else
        QObject::timerEvent(event);
}

void PlainTextScrolling::ensureVisible(qsizetype start, qsizetype end)
{
    // A pending update is flushed first so that the vertical maximum includes lines added just
    // now; otherwise setValue() would be clamped to a stale range.
    flushRanges();
    QScrollBar *vertical = view->verticalScrollBar();
    // The end is handled first, then the start, so the start wins when both cannot show.
    for (const qsizetype position : {end, start}) {
        const PlainTextLayout::Piece at = layout.pieceAt(position);
        if (!layout.wrapping()) {
            const qsizetype rows = std::max(1, layout.pageHeight() / layout.rowHeight());
            // Scrolls by the least amount that brings the line between the top row and the last
            // one.
            if (at.line < vertical->value())
                vertical->setValue(static_cast<int>(at.line));
            else if (at.line >= vertical->value() + rows)
                vertical->setValue(static_cast<int>(at.line - rows + 1));
            const qreal x = layout.xOf(position);
            // The position's x is reported as a width and applied at once, so the horizontal range
            // reaches it before the value is set.
            updateWidest(x + 2);
            flushRanges();
            QScrollBar *horizontal = view->horizontalScrollBar();
            const int width = layout.textWidth();
            // A position out of view lands a quarter of the width inside it. With width 800, x
            // 1500 and value 0, the value becomes 1500 - 800 + 200 = 900, which puts x three
            // quarters of the way across.
            if (x < horizontal->value())
                horizontal->setValue(std::max(0, static_cast<int>(x) - width / 4));
            else if (x > horizontal->value() + width - 2)
                horizontal->setValue(static_cast<int>(x) - width + width / 4);
            continue;
        }
        QTextLayout laidOut;
        layout.layOut(laidOut, at);
        // The wrapped row within the piece that holds the position.
        const int row = laidOut.lineForTextPosition(static_cast<int>(position - at.start)).lineNumber();
        const qsizetype unit = units.unitOf(at.line, at.segment);
        if (unit < vertical->value()) {
            vertical->setValue(static_cast<int>(unit));
        } else {
            // The page that ends just below this row starts at top, and the view scrolls down only
            // if top lies below the current one.
            const qsizetype top = units.topEndingAt(unit, (row + 1) * layout.rowHeight());
            if (top > vertical->value())
                vertical->setValue(static_cast<int>(top));
        }
    }
}
