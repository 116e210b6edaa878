/*
 * Holds the anchor and the caret as text positions, and every change passes through set(). set()
 * redraws the viewport and, while accessibility is active, sends the caret and selection events.
 * select() keeps both positions within the text and scrolls the caret into view before setting
 * them.
 */
#include "textview/PlainTextSelection.h"

#include "textview/PlainTextLines.h"
#include "textview/PlainTextScrolling.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>

PlainTextSelection::PlainTextSelection(QAbstractScrollArea *shownIn, const PlainTextLines &text,
                                       PlainTextScrolling &scrolled)
    : view(shownIn), lines(text), scrolling(scrolled)
{
}

QString PlainTextSelection::text() const
{
    return lines.mid(start(), end() - start());
}

void PlainTextSelection::select(qsizetype anchor, qsizetype caret)
{
    const qsizetype to = std::clamp<qsizetype>(caret, 0, lines.size());
    scrolling.ensureVisible(to, to);
    set(std::clamp<qsizetype>(anchor, 0, lines.size()), to);
}

void PlainTextSelection::selectAll()
{
    set(0, lines.size());
}

void PlainTextSelection::copy() const
{
    // With nothing selected the clipboard is left as it was.
    if (!isEmpty())
        QGuiApplication::clipboard()->setText(text());
}

void PlainTextSelection::set(qsizetype anchor, qsizetype caret)
{
    const qsizetype oldAnchor = anchorAt;
    const qsizetype oldCaret = caretAt;
    anchorAt = anchor;
    caretAt = caret;
    // An unchanged selection is neither redrawn nor sent to screen readers.
    if (oldAnchor == anchorAt && oldCaret == caretAt)
        return;
    view->viewport()->update();
    if (!QAccessible::isActive())
        return;
    if (oldCaret != caretAt) {
        QAccessibleTextCursorEvent event(view, static_cast<int>(caretAt));
        QAccessible::updateAccessibility(&event);
    }
    // A selection that has just become empty is reported too, because the old anchor and caret
    // differed.
    if (!isEmpty() || oldAnchor != oldCaret) {
        QAccessibleTextSelectionEvent event(view, static_cast<int>(start()), static_cast<int>(end()));
        event.setCursorPosition(static_cast<int>(caretAt));
        QAccessible::updateAccessibility(&event);
    }
}
