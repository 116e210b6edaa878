#include "textview/PlainTextView.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// How long scroll ranges may lag behind lines being added, in milliseconds.
constexpr int kRangeDelayMs = 40;

} // namespace

PlainTextView::PlainTextView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWrapping(true);
}

PlainTextView::~PlainTextView() = default;

void PlainTextView::appendLines(QStringView added)
{
    const qsizetype at = lines.lineCount() == 0 ? 0 : lines.size();
    const qsizetype before = lines.lineCount();
    lines.append(added);
    linesAdded(at, before);
}

void PlainTextView::setLines(PlainTextLines text)
{
    clear();
    lines = std::move(text);
    linesAdded(0, 0);
}

void PlainTextView::linesAdded(qsizetype at, qsizetype before)
{
    rangesDirty = true;
    if (!rangeTimer.isActive())
        rangeTimer.start(kRangeDelayMs, this);
    // Drawn again only when the lines added may show: no more than a page below the top line.
    const qsizetype topLine = wrapOn ? pieceOfUnit(verticalScrollBar()->value()).line : verticalScrollBar()->value();
    if (before <= topLine + viewport()->height() / rowHeight() + 1)
        viewport()->update();
    if (QAccessible::isActive()) {
        const QString inserted = lines.mid(at, lines.size() - at);
        QAccessibleTextInsertEvent event(this, static_cast<int>(at), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void PlainTextView::clear()
{
    lines.clear();
    anchor = caret = 0;
    widest = 0;
    longestMeasured = -1;
    slotWidths.clear();
    longUnits.clear();
    unitsLongLines = -1;
    tailHeights.clear();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

// Pieces on screen ------------------------------------------------------------------------------

template <typename Visit>
void PlainTextView::visitPieces(Visit visit) const
{
    const int bottom = viewport()->height();
    const int height = rowHeight();
    int y = kMargin;
    if (wrapOn) {
        Piece at = pieceOfUnit(verticalScrollBar()->value());
        for (;;) {
            QTextLayout layout;
            layOut(layout, at);
            if (visit(at, layout, QPointF(kMargin, y)))
                return;
            y += std::max(1, layout.lineCount()) * height;
            if (y >= bottom)
                return;
            if (at.segment + 1 < segmentCount(at.line))
                at = piece(at.line, at.segment + 1);
            else if (at.line + 1 < lines.rows())
                at = piece(at.line + 1, 0);
            else
                return;
        }
    }
    const int scrolled = horizontalScrollBar()->value();
    for (qsizetype line = verticalScrollBar()->value(); line < lines.rows() && y < bottom; ++line, y += height) {
        const qsizetype count = segmentCount(line);
        qsizetype first = 0;
        qsizetype last = 0;
        qreal slot = 0;
        if (count > 1) {
            slot = slotWidth(line);
            first = std::clamp<qsizetype>(static_cast<qsizetype>(scrolled / slot), 0, count - 1);
            last = std::clamp<qsizetype>(static_cast<qsizetype>((scrolled + viewport()->width()) / slot), 0, count - 1);
        }
        for (qsizetype segment = first; segment <= last; ++segment) {
            QTextLayout layout;
            const Piece at = piece(line, segment);
            layOut(layout, at);
            if (visit(at, layout, QPointF(kMargin - scrolled + static_cast<qreal>(segment) * slot, y)))
                return;
        }
    }
}

void PlainTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();
    const bool showCaret = hasFocus();
    const QRect area = event->rect();
    visitPieces([&](const Piece &at, QTextLayout &layout, QPointF origin) {
        QList<QTextLayout::FormatRange> ranges;
        if (from < at.end && to > at.start) {
            const qsizetype start = std::max(from, at.start) - at.start;
            const qsizetype end = std::min(to, at.end) - at.start;
            ranges.append({static_cast<int>(start), static_cast<int>(end - start), selected});
        }
        if (!wrapOn && segmentCount(at.line) > 1) {
            const qreal slot = slotWidth(at.line);
            painter.save();
            painter.setClipRect(QRectF(origin.x(), origin.y(), slot, rowHeight()));
            layout.draw(&painter, origin, ranges);
            painter.restore();
        } else {
            layout.draw(&painter, origin, ranges);
            if (!wrapOn)
                updateWidest(layout.lineAt(0).naturalTextWidth());
        }
        // A selected line break shows as a little highlight after its line, as in a QPlainTextEdit.
        const qsizetype lineEnd = lines.lineEnd(at.line);
        if (at.end == lineEnd && from <= lineEnd && to > lineEnd && layout.lineCount() > 0) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            const qreal x = last.cursorToX(static_cast<int>(at.end - at.start));
            painter.fillRect(QRectF(origin.x() + x, origin.y() + last.y(), QFontMetricsF(font()).averageCharWidth() / 2, rowHeight()),
                             colours.brush(QPalette::Highlight));
        }
        if (showCaret && holds(at, caret))
            layout.drawCursor(&painter, origin, static_cast<int>(caret - at.start));
        return origin.y() > area.bottom();
    });
}

qsizetype PlainTextView::positionAt(const QPointF &point) const
{
    if (!wrapOn) {
        const qsizetype line = std::clamp<qsizetype>(
            verticalScrollBar()->value() + static_cast<qsizetype>(std::floor((point.y() - kMargin) / rowHeight())), 0,
            lines.rows() - 1);
        return positionInLine(line, point.x() - kMargin + horizontalScrollBar()->value());
    }
    qsizetype found = -1;
    qsizetype lastEnd = lines.size();
    visitPieces([&](const Piece &at, QTextLayout &layout, QPointF origin) {
        const int rows = std::max(1, layout.lineCount());
        lastEnd = at.end;
        if (point.y() >= origin.y() + rows * rowHeight())
            return false;
        const int row = std::clamp(static_cast<int>(std::floor((point.y() - origin.y()) / rowHeight())), 0, rows - 1);
        found = at.start + layout.lineAt(row).xToCursor(point.x() - origin.x());
        return true;
    });
    return found >= 0 ? found : lastEnd;
}

qsizetype PlainTextView::positionInLine(qsizetype line, qreal x) const
{
    const qsizetype count = segmentCount(line);
    qsizetype segment = 0;
    qreal offset = 0;
    if (count > 1) {
        const qreal slot = slotWidth(line);
        segment = std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(x / slot)), 0, count - 1);
        offset = static_cast<qreal>(segment) * slot;
    }
    QTextLayout layout;
    const Piece at = piece(line, segment);
    layOut(layout, at);
    return at.start + layout.lineAt(0).xToCursor(x - offset);
}

QRect PlainTextView::characterRect(qsizetype position) const
{
    QRectF found;
    visitPieces([&](const Piece &at, QTextLayout &layout, QPointF origin) {
        if (!holds(at, position))
            return false;
        const int offset = static_cast<int>(position - at.start);
        const QTextLine row = layout.lineForTextPosition(offset);
        const qreal x = row.cursorToX(offset);
        const qreal next = offset < at.end - at.start ? row.cursorToX(offset + 1) : x + QFontMetricsF(font()).averageCharWidth();
        found = QRectF(origin.x() + std::min(x, next), origin.y() + row.y(), std::max<qreal>(1, std::abs(next - x)), rowHeight());
        return true;
    });
    const QRect rect = found.toAlignedRect();
    return rect.intersects(viewport()->rect()) ? rect : QRect();
}

// The row `rows` away from the one that holds `position` (up when negative), at the same x.
qsizetype PlainTextView::rowsAway(qsizetype position, qsizetype rows) const
{
    if (!wrapOn) {
        const qsizetype line = std::clamp<qsizetype>(lines.lineAt(position) + rows, 0, lines.rows() - 1);
        return positionInLine(line, xOf(position));
    }
    const Piece from = pieceAt(position);
    QTextLayout layout;
    layOut(layout, from);
    const int offset = static_cast<int>(position - from.start);
    const QTextLine row = layout.lineForTextPosition(offset);
    const qreal x = row.cursorToX(offset);
    qsizetype unit = unitOf(from.line, from.segment);
    qsizetype target = row.lineNumber() + rows;
    const qsizetype lastUnit = unitCount() - 1;
    while (target < 0 && unit > 0)
        target += pieceHeight(--unit) / rowHeight();
    while (unit < lastUnit && target >= pieceHeight(unit) / rowHeight())
        target -= pieceHeight(unit++) / rowHeight();
    const Piece to = pieceOfUnit(unit);
    QTextLayout toLayout;
    layOut(toLayout, to);
    target = std::clamp<qsizetype>(target, 0, std::max(1, toLayout.lineCount()) - 1);
    return to.start + toLayout.lineAt(static_cast<int>(target)).xToCursor(x);
}

// Where `position` is across its line (without wrapping) or its row (with it).
qreal PlainTextView::xOf(qsizetype position) const
{
    const Piece at = pieceAt(position);
    QTextLayout layout;
    layOut(layout, at);
    const int offset = static_cast<int>(position - at.start);
    const qreal x = layout.lineForTextPosition(offset).cursorToX(offset);
    return wrapOn || at.segment == 0 ? x : x + static_cast<qreal>(at.segment) * slotWidth(at.line);
}

void PlainTextView::ensureVisible(qsizetype start, qsizetype end)
{
    flushRanges();
    for (const qsizetype position : {end, start}) {
        const Piece at = pieceAt(position);
        if (!wrapOn) {
            QScrollBar *vertical = verticalScrollBar();
            const qsizetype rows = std::max(1, pageHeight() / rowHeight());
            if (at.line < vertical->value())
                vertical->setValue(static_cast<int>(at.line));
            else if (at.line >= vertical->value() + rows)
                vertical->setValue(static_cast<int>(at.line - rows + 1));
            const qreal x = xOf(position);
            updateWidest(x + 2);
            flushRanges();
            QScrollBar *horizontal = horizontalScrollBar();
            const int width = textWidth();
            if (x < horizontal->value())
                horizontal->setValue(std::max(0, static_cast<int>(x) - width / 4));
            else if (x > horizontal->value() + width - 2)
                horizontal->setValue(static_cast<int>(x) - width + width / 4);
            continue;
        }
        QTextLayout layout;
        layOut(layout, at);
        const int row = layout.lineForTextPosition(static_cast<int>(position - at.start)).lineNumber();
        const qsizetype unit = unitOf(at.line, at.segment);
        QScrollBar *vertical = verticalScrollBar();
        if (unit < vertical->value()) {
            vertical->setValue(static_cast<int>(unit));
        } else {
            const qsizetype top = topEndingAt(unit, (row + 1) * rowHeight());
            if (top > vertical->value())
                vertical->setValue(static_cast<int>(top));
        }
    }
}

void PlainTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void PlainTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

void PlainTextView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void PlainTextView::setWrapping(bool on)
{
    if (on == wrapOn && wrapSegment > 0)
        return;
    const qsizetype top = lines.lineStart(
        std::min(lines.rows() - 1, wrapOn ? pieceOfUnit(verticalScrollBar()->value()).line : qsizetype(verticalScrollBar()->value())));
    wrapOn = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    unitsLongLines = -1;
    relayout();
    verticalScrollBar()->setValue(static_cast<int>(wrapOn ? unitOf(lines.lineAt(top), 0) : lines.lineAt(top)));
    if (hasSelection() || caret > 0)
        ensureVisible(caret, caret);
}
