/*
 * Walks the pieces that the scroll bars bring into the viewport. It lays each one out afresh in a
 * QTextLayout and passes it, with the point where it is drawn, to a callback; positionAt() and
 * characterRect() are built on that walk. With wrapping, the vertical value is a unit that
 * PlainTextUnits turns into a piece, and pieces stack down the page as high as their wrapped rows.
 * Without wrapping, the value is a line and each line is one row. Only the segments of a long line
 * that the horizontal value and the viewport width cover are laid out.
 */
#include "textview/PlainTextScreen.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using Piece = PlainTextLayout::Piece;

PlainTextScreen::PlainTextScreen(const QAbstractScrollArea *shownIn, const PlainTextLines &text,
                                 const PlainTextLayout &laidOut, const PlainTextUnits &scrollUnits)
    : view(shownIn), lines(text), layout(laidOut), units(scrollUnits)
{
}

void PlainTextScreen::visit(const Visit &visit) const
{
    constexpr int kMargin = PlainTextLayout::kMargin;
    const QWidget *viewport = view->viewport();
    const int bottom = viewport->height();
    const int height = layout.rowHeight();
    int y = kMargin;
    if (layout.wrapping()) {
        // With wrapping the vertical value counts units, and the piece of that unit starts the
        // page.
        Piece at = units.pieceOfUnit(view->verticalScrollBar()->value());
        for (;;) {
            QTextLayout laidOut;
            layout.layOut(laidOut, at);
            if (visit(at, laidOut, QPointF(kMargin, y)))
                return;
            // A piece laid out to no rows still takes one row, so y always advances and the loop
            // ends.
            y += std::max(1, laidOut.lineCount()) * height;
            if (y >= bottom)
                return;
            // Moves to the next segment of the same line, else to the first piece of the next
            // line, else stops at the end of the text.
            if (at.segment + 1 < layout.segmentCount(at.line))
                at = layout.piece(at.line, at.segment + 1);
            else if (at.line + 1 < lines.rows())
                at = layout.piece(at.line + 1, 0);
            else
                return;
        }
    }
    const int scrolled = view->horizontalScrollBar()->value();
    // Without wrapping the vertical value is the first line shown, and each line takes exactly one
    // row.
    for (qsizetype line = view->verticalScrollBar()->value(); line < lines.rows() && y < bottom; ++line, y += height) {
        const qsizetype count = layout.segmentCount(line);
        qsizetype first = 0;
        qsizetype last = 0;
        qreal slot = 0;
        // Segments of a long line sit side by side, each slotWidth wide. With slot 1000, scrolled
        // 2500 and a viewport 800 wide, first is 2 and last is 3300 / 1000 = 3, so only segments 2
        // and 3 are laid out. A one-segment line keeps slot 0.
        if (count > 1) {
            slot = layout.slotWidth(line);
            first = std::clamp<qsizetype>(static_cast<qsizetype>(scrolled / slot), 0, count - 1);
            last = std::clamp<qsizetype>(static_cast<qsizetype>((scrolled + viewport->width()) / slot), 0, count - 1);
        }
        for (qsizetype segment = first; segment <= last; ++segment) {
            QTextLayout laidOut;
            const Piece at = layout.piece(line, segment);
            layout.layOut(laidOut, at);
            if (visit(at, laidOut, QPointF(kMargin - scrolled + static_cast<qreal>(segment) * slot, y)))
                return;
        }
    }
}

qsizetype PlainTextScreen::positionAt(const QPointF &point) const
{
    const int rowHeight = layout.rowHeight();
    // Without wrapping the row comes straight from y and the scroll value, kept within the lines,
    // and x is shifted by the horizontal scroll.
    if (!layout.wrapping()) {
        const qsizetype line = std::clamp<qsizetype>(
            view->verticalScrollBar()->value() + static_cast<qsizetype>(std::floor((point.y() - PlainTextLayout::kMargin) / rowHeight)),
            0, lines.rows() - 1);
        return layout.positionInLine(line, point.x() - PlainTextLayout::kMargin + view->horizontalScrollBar()->value());
    }
    qsizetype found = -1;
    // Starts at the end of the text and follows each piece visited, so a point below everything on
    // screen maps to the end of the last piece shown.
    qsizetype lastEnd = lines.size();
    visit([&](const Piece &at, QTextLayout &laidOut, QPointF origin) {
        const int rows = std::max(1, laidOut.lineCount());
        lastEnd = at.end;
        // The point lies below this piece, so the walk goes on to the next one.
        if (point.y() >= origin.y() + rows * rowHeight)
            return false;
        // A point above the first piece gives a negative row, and the clamp maps it to row 0.
        const int row = std::clamp(static_cast<int>(std::floor((point.y() - origin.y()) / rowHeight)), 0, rows - 1);
        found = at.start + laidOut.lineAt(row).xToCursor(point.x() - origin.x());
        return true;
    });
    return found >= 0 ? found : lastEnd;
}

QRect PlainTextScreen::characterRect(qsizetype position) const
{
    QRectF found;
    visit([&](const Piece &at, QTextLayout &laidOut, QPointF origin) {
        if (!layout.holds(at, position))
            return false;
        const int offset = static_cast<int>(position - at.start);
        const QTextLine row = laidOut.lineForTextPosition(offset);
        const qreal x = row.cursorToX(offset);
        // At the end of a piece there is no next character, so the caret slot is one average
        // character wide.
        const qreal next = offset < at.end - at.start ? row.cursorToX(offset + 1)
                                                      : x + QFontMetricsF(view->font()).averageCharWidth();
        // min and abs keep the rect correct when the next cursor x lies to the left, as in
        // right-to-left text. The width is at least one pixel.
        found = QRectF(origin.x() + std::min(x, next), origin.y() + row.y(), std::max<qreal>(1, std::abs(next - x)),
                       layout.rowHeight());
        return true;
    });
    const QRect rect = found.toAlignedRect();
    // A piece may reach below the viewport, so a rect that misses the viewport entirely is
    // reported as empty.
    return rect.intersects(view->viewport()->rect()) ? rect : QRect();
}
