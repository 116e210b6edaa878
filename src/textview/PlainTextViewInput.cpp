// The caret, the selection, keys, the mouse and finding text in a PlainTextView.
#include "textview/PlainTextView.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// How far around a position a word is looked for, in characters.
constexpr qsizetype kWordReach = 256;
// How often the view scrolls while the mouse drags outside it, in milliseconds.
constexpr int kDragScrollMs = 50;

} // namespace

QString PlainTextView::selectedText() const
{
    // The selected text runs from the lower end to the higher one; it is empty when anchor equals
    // caret.
    return lines.mid(selectionStart(), selectionEnd() - selectionStart());
}

void PlainTextView::setSelection(qsizetype anchorPosition, qsizetype position)
{
    const qsizetype oldAnchor = anchor;
    const qsizetype oldCaret = caret;
    // anchor is the fixed end and caret the moving one, and either may be the larger; both are
    // clamped to 0..size. The view scrolls only to the caret, and selectionChanged compares the
    // new ends with the saved old ones to repaint and notify.
    anchor = std::clamp<qsizetype>(anchorPosition, 0, lines.size());
    caret = std::clamp<qsizetype>(position, 0, lines.size());
    ensureVisible(caret, caret);
    selectionChanged(oldAnchor, oldCaret);
}

void PlainTextView::setCursorPosition(qsizetype position)
{
    setSelection(position, position);
}

void PlainTextView::selectAll()
{
    const qsizetype oldAnchor = anchor;
    const qsizetype oldCaret = caret;
    anchor = 0;
    // The anchor is set to 0 and the caret to the end. Because setSelection is not used, the view
    // does not scroll.
    caret = lines.size();
    selectionChanged(oldAnchor, oldCaret);
}

void PlainTextView::copy() const
{
    // Without a selection, the clipboard is left as it was.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void PlainTextView::moveCaret(qsizetype position, bool select)
{
    // With select, the anchor stays, so the selection grows or shrinks. Otherwise both ends move
    // to position, which drops the selection.
    setSelection(select ? anchor : position, position);
}

void PlainTextView::selectionChanged(qsizetype oldAnchor, qsizetype oldCaret)
{
    // An unchanged selection causes no repaint and no events.
    if (oldAnchor == anchor && oldCaret == caret)
        return;
    viewport()->update();
    // Accessibility events are built only while an assistive client is active.
    if (!QAccessible::isActive())
        return;
    if (oldCaret != caret) {
        QAccessibleTextCursorEvent event(this, static_cast<int>(caret));
        QAccessible::updateAccessibility(&event);
    }
    // A selection event is sent when there is a selection now or there was one before (old anchor
    // different from old caret), so that clearing a selection is reported too.
    if (hasSelection() || oldAnchor != oldCaret) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(selectionStart()), static_cast<int>(selectionEnd()));
        event.setCursorPosition(static_cast<int>(caret));
        QAccessible::updateAccessibility(&event);
    }
}

qsizetype PlainTextView::nextCharacter(qsizetype position, int direction) const
{
    // Steps one character in either direction, treating a high surrogate followed by a low one as
    // one character, and stays within 0..size. For example, with a pair at 4 and 5, stepping back
    // from 6 lands on 4.
    if (direction < 0) {
        if (position <= 0)
            return 0;
        --position;
        if (position > 0 && lines.at(position).isLowSurrogate() && lines.at(position - 1).isHighSurrogate())
            --position;
        return position;
    }
    if (position >= lines.size())
        return lines.size();
    ++position;
    if (position < lines.size() && lines.at(position).isLowSurrogate() && lines.at(position - 1).isHighSurrogate())
        ++position;
    return position;
}

std::pair<qsizetype, qsizetype> PlainTextView::wordAt(qsizetype position) const
{
    const qsizetype line = lines.lineAt(position);
    // The search window runs from max(line start, position - 256) to min(line end + 1, size,
    // position + 256). A word therefore never spans two lines, and the boundary finder reads at
    // most 512 characters.
    const qsizetype from = std::max(lines.lineStart(line), position - kWordReach);
    // The line break after the line is a word of its own.
    const qsizetype to = std::min({lines.lineEnd(line) + 1, lines.size(), position + kWordReach});
    const QString around = lines.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, around);
    const qsizetype offset = position - from;
    finder.setPosition(offset);
    // A position already on a boundary is the word's start. Otherwise the start is the previous
    // boundary. setPosition is called again because toPreviousBoundary moved the finder.
    qsizetype start = finder.isAtBoundary() ? offset : finder.toPreviousBoundary();
    finder.setPosition(offset);
    qsizetype end = finder.toNextBoundary();
    // Either search returns -1 when there is no boundary that way; the window's own ends are used
    // instead.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = around.size();
    return {from + start, from + end};
}

void PlainTextView::keyPressEvent(QKeyEvent *event)
{
    // Copy and Select All reach this handler as key presses because event() accepts their
    // ShortcutOverride.
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // The page is the number of rows that fit in the viewport, at least 1, so Page Up and Page
    // Down always move.
    const qsizetype page = std::max(1, (viewport()->height() - 8) / rowHeight());
    qsizetype to = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        // Without Shift, Left collapses an existing selection to its start instead of stepping.
        // With Control, it goes to the start of the word holding the character before the caret,
        // whatever the first choice was.
        to = !select && hasSelection() ? selectionStart() : nextCharacter(caret, -1);
        if (control)
            to = wordAt(nextCharacter(caret, -1)).first;
        break;
    case Qt::Key_Right:
        to = !select && hasSelection() ? selectionEnd() : nextCharacter(caret, 1);
        if (control)
            to = wordAt(caret).second;
        break;
    case Qt::Key_Up:
        to = rowsAway(caret, -1);
        break;
    case Qt::Key_Down:
        to = rowsAway(caret, 1);
        break;
    case Qt::Key_PageUp:
        to = rowsAway(caret, -page);
        break;
    case Qt::Key_PageDown:
        to = rowsAway(caret, page);
        break;
    case Qt::Key_Home:
        // Home and End go to the start or end of the caret's line; with Control they go to the
        // start or end of the text.
        to = control ? 0 : lines.lineStart(lines.lineAt(caret));
        break;
    case Qt::Key_End:
        to = control ? lines.size() : lines.lineEnd(lines.lineAt(caret));
        break;
    default:
        // Unhandled keys are ignored, so the event goes on to the parent widget.
        event->ignore();
        return;
    }
    moveCaret(to, select);
}

void PlainTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // dragging lets mouseMoveEvent extend the selection; Shift+click keeps the anchor, so it
    // extends the existing selection.
    dragging = true;
    moveCaret(positionAt(event->position()), event->modifiers() & Qt::ShiftModifier);
}

void PlainTextView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a left press that began here, or after the button was let go, are ignored.
    if (!dragging || !(event->buttons() & Qt::LeftButton))
        return;
    dragPoint = event->position().toPoint();
    // Inside the viewport the caret follows the mouse and auto-scroll stops. Outside it, a 50 ms
    // timer drives autoScroll; the timer is started only when it is not already running, so it is
    // not restarted on every move.
    if (viewport()->rect().contains(dragPoint)) {
        dragTimer.stop();
        moveCaret(positionAt(event->position()), true);
    } else if (!dragTimer.isActive()) {
        dragTimer.start(kDragScrollMs, this);
    }
}

void PlainTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Ends the drag and stops any auto-scroll.
    dragging = false;
    dragTimer.stop();
}

void PlainTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A double-click selects the word under the pointer, with the anchor at its start and the
    // caret at its end.
    const auto [start, end] = wordAt(positionAt(event->position()));
    setSelection(start, end);
}

// While the mouse drags outside the view, the view scrolls towards it and the selection follows.
void PlainTextView::autoScroll()
{
    // Each tick scrolls one step toward the mouse on each axis the mouse is outside of.
    const QRect inside = viewport()->rect();
    if (dragPoint.y() < inside.top())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (dragPoint.y() > inside.bottom())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (dragPoint.x() < inside.left())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (dragPoint.x() > inside.right())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The point is clamped into the viewport, so positionAt gets a visible position.
    const QPoint clamped(std::clamp(dragPoint.x(), inside.left(), inside.right()),
                         std::clamp(dragPoint.y(), inside.top(), inside.bottom()));
    const qsizetype oldAnchor = anchor;
    const qsizetype oldCaret = caret;
    // Only the caret moves, so the anchor of the drag is kept; setSelection is not used, so there
    // is no extra ensureVisible.
    caret = positionAt(clamped);
    selectionChanged(oldAnchor, oldCaret);
}

void PlainTextView::timerEvent(QTimerEvent *event)
{
    // The drag timer and the range timer share timerEvent, told apart by their ids; any other
    // timer goes to the base class.
    if (event->timerId() == dragTimer.timerId())
        autoScroll();
    else if (event->timerId() == rangeTimer.timerId())
        updateScrollBars();
    else
        QAbstractScrollArea::timerEvent(event);
}

void PlainTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repaints the viewport so that it is drawn in its new focus state.
    viewport()->update();
}

void PlainTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Repaints the viewport so that it is drawn in its new focus state.
    viewport()->update();
}

bool PlainTextView::event(QEvent *event)
{
    // Copying and selecting all are the view's own while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the ShortcutOverride makes Qt deliver these keys to keyPressEvent instead of
        // firing an application shortcut bound to the same keys.
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool PlainTextView::find(const QString &what, QTextDocument::FindFlags flags)
{
    // An empty search string finds nothing and leaves the selection unchanged.
    if (what.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = flags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool backward = flags & QTextDocument::FindBackward;
    const auto wholeWord = [&](qsizetype at) {
        if (!(flags & QTextDocument::FindWholeWords))
            return true;
        const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
        const qsizetype end = at + what.size();
        // A whole word must not have a letter, digit or underscore just before or just after it;
        // the edges of the text count as non-word characters.
        return (at == 0 || !wordChar(lines.at(at - 1))) && (end >= lines.size() || !wordChar(lines.at(end)));
    };
    // The match after the selection, or before it; once round the end of the text.
    const auto search = [&](qsizetype from, qsizetype limit) -> qsizetype {
        // When a candidate fails the whole-word check, the search moves one step past it and looks
        // again. Backward searches reject matches below limit; forward searches reject matches
        // above limit when limit >= 0.
        qsizetype at = from;
        for (;;) {
            if (backward) {
                if (at < 0)
                    return -1;
                at = lines.lastIndexOf(what, at, cs);
                if (at < 0 || at < limit)
                    return -1;
            } else {
                at = lines.indexOf(what, at, cs);
                if (at < 0 || (limit >= 0 && at > limit))
                    return -1;
            }
            if (wholeWord(at))
                return at;
            at += backward ? -1 : 1;
        }
    };
    qsizetype found;
    if (backward) {
        // A backward search first goes from just before the selection down to 0, then wraps from
        // the end down to the selection's start. For a selection 10..13 in 100 characters, it
        // searches 9..0 and then 99..10.
        const qsizetype from = selectionStart() - 1;
        found = from >= 0 ? search(from, 0) : -1;
        if (found < 0)
            found = search(lines.size() - 1, selectionStart());
    } else {
        // Starting one past the selection's start avoids finding the current match again. The wrap
        // then covers 0..from - 1; for a selection starting at 10, the search covers 11..end and
        // then 0..10.
        const qsizetype from = hasSelection() ? selectionStart() + 1 : caret;
        found = search(from, -1);
        if (found < 0)
            found = search(0, from - 1);
    }
    if (found < 0)
        return false;
    setSelection(found, found + what.size());
    // setSelection brings only the caret into view, so the whole match is made visible here.
    ensureVisible(found, found + what.size());
    return true;
}
