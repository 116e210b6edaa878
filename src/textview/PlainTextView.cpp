/*
 * Ties the parts together. They are built as members in declaration order, each referring to those
 * declared before it. Added text goes through linesAdded(), which has PlainTextScrolling schedule
 * new ranges and a redraw and tells screen readers what was inserted. paintEvent() draws the
 * pieces that PlainTextScreen visits, with the selection as a format range, a mark for a selected
 * line break and the caret. Resizes and font changes lay everything out anew through relayout().
 */
#include "textview/PlainTextView.h"

#include "textview/PlainTextFind.h"
#include "textview/PlainTextInput.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

PlainTextView::PlainTextView(QWidget *parent) : QAbstractScrollArea(parent)
{
    new PlainTextInput(this, lines, selection, screen, units, layout);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWrapping(true);
}

PlainTextView::~PlainTextView() = default;

void PlainTextView::appendLines(QStringView added)
{
    // Inserted text is reported from the old end of the text, or from 0 when there were no lines.
    const qsizetype at = lines.lineCount() == 0 ? 0 : lines.size();
    const qsizetype before = lines.lineCount();
    lines.append(added);
    linesAdded(at, before);
}

void PlainTextView::setLines(PlainTextLines text)
{
    // The old selection and scroll state go first, so they never refer to the new text.
    clear();
    lines = std::move(text);
    linesAdded(0, 0);
}

void PlainTextView::linesAdded(qsizetype at, qsizetype before)
{
    scrolling.linesAdded(before);
    // The inserted text is copied only while accessibility is active, since it may be large.
    if (QAccessible::isActive()) {
        const QString inserted = lines.mid(at, lines.size() - at);
        QAccessibleTextInsertEvent event(this, static_cast<int>(at), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void PlainTextView::clear()
{
    lines.clear();
    // The selection's clear() neither draws nor notifies; the viewport is redrawn below.
    selection.clear();
    scrolling.clear();
    viewport()->update();
}

void PlainTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    const qsizetype from = selection.start();
    const qsizetype to = selection.end();
    const qsizetype caret = selection.caret();
    const bool showCaret = hasFocus();
    const bool wrapOn = layout.wrapping();
    const QRect area = event->rect();
    screen.visit([&](const PlainTextLayout::Piece &at, QTextLayout &laidOut, QPointF origin) {
        QList<QTextLayout::FormatRange> ranges;
        // The selection's overlap with the piece is converted to piece offsets: a piece from 100
        // to 200 and a selection from 150 to 300 give start 50 and length 50.
        if (from < at.end && to > at.start) {
            const qsizetype start = std::max(from, at.start) - at.start;
            const qsizetype end = std::min(to, at.end) - at.start;
            ranges.append({static_cast<int>(start), static_cast<int>(end - start), selected});
        }
        // A segment is clipped to its slot so that its text cannot run into the next segment.
        if (!wrapOn && layout.segmentCount(at.line) > 1) {
            const qreal slot = layout.slotWidth(at.line);
            painter.save();
            painter.setClipRect(QRectF(origin.x(), origin.y(), slot, layout.rowHeight()));
            laidOut.draw(&painter, origin, ranges);
            painter.restore();
        } else {
            laidOut.draw(&painter, origin, ranges);
            // A one-piece line reports the width it was drawn at, so the horizontal range grows as
            // wider lines come into view.
            if (!wrapOn)
                scrolling.updateWidest(laidOut.lineAt(0).naturalTextWidth());
        }
        // A selected line break shows as a little highlight after its line, as in a QPlainTextEdit.
        const qsizetype lineEnd = lines.lineEnd(at.line);
        // The mark goes only after the piece that ends its line, and only when the selection spans
        // that line end (from <= lineEnd < to).
        if (at.end == lineEnd && from <= lineEnd && to > lineEnd && laidOut.lineCount() > 0) {
            const QTextLine last = laidOut.lineAt(laidOut.lineCount() - 1);
            const qreal x = last.cursorToX(static_cast<int>(at.end - at.start));
            painter.fillRect(QRectF(origin.x() + x, origin.y() + last.y(), QFontMetricsF(font()).averageCharWidth() / 2,
                                    layout.rowHeight()),
                             colours.brush(QPalette::Highlight));
        }
        if (showCaret && layout.holds(at, caret))
            laidOut.drawCursor(&painter, origin, static_cast<int>(caret - at.start));
        // Stops once a piece starts below the area being repainted.
        return origin.y() > area.bottom();
    });
}

void PlainTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    scrolling.relayout();
}

void PlainTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        scrolling.relayout();
}

void PlainTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret is drawn only while the view has focus, so a change of focus needs a redraw.
    viewport()->update();
}

void PlainTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void PlainTextView::scrollContentsBy(int, int)
{
    // Nothing is scrolled pixel by pixel; the viewport is drawn again from the new scroll values
    // that visit() reads.
    viewport()->update();
}

void PlainTextView::setWrapping(bool on)
{
    if (on == layout.wrapping())
        return;
    scrolling.setWrapping(on);
    const qsizetype caret = selection.caret();
    // After the change of mode the caret is brought back into view, unless it is at the start with
    // nothing selected, where the top already shows it.
    if (hasSelection() || caret > 0)
        ensureVisible(caret, caret);
}

bool PlainTextView::find(const QString &what, QTextDocument::FindFlags flags)
{
    const qsizetype found = findText(lines, what, flags, selection.start(), selection.end());
    if (found < 0)
        return false;
    // The match is selected with the caret at its end, and then the whole match is scrolled into
    // view.
    setSelection(found, found + what.size());
    ensureVisible(found, found + what.size());
    return true;
}
