/*
 * Turns key and mouse events on a scroll area into caret moves and selections over PlainTextLines,
 * through an event filter on the view and its viewport. Keys are taken on the view and mouse
 * events on the viewport. Both end in PlainTextSelection's select with an anchor and a caret. A
 * left press starts a drag; a move outside the viewport starts a timer, and each tick scrolls the
 * view and extends the selection until the release. Positions under the mouse come from
 * PlainTextScreen, and moves by rows come from PlainTextUnits.
 */
#include "textview/PlainTextInput.h"

#include "textview/PlainTextLayout.h"
#include "textview/PlainTextLines.h"
#include "textview/PlainTextScreen.h"
#include "textview/PlainTextSelection.h"
#include "textview/PlainTextUnits.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>

namespace {

// How often the view scrolls while the mouse drags outside it, in milliseconds.
constexpr int kDragScrollMs = 50;

} // namespace

PlainTextInput::PlainTextInput(QAbstractScrollArea *watched, const PlainTextLines &text, PlainTextSelection &selected,
                               const PlainTextScreen &onScreen, const PlainTextUnits &scrollUnits,
                               const PlainTextLayout &laidOut)
    : QObject(watched),
      view(watched),
      lines(text),
      selection(selected),
      screen(onScreen),
      units(scrollUnits),
      layout(laidOut)
{
    // Both filters are needed, because the view receives the key events while the viewport
    // receives the mouse events.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

bool PlainTextInput::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type comes first: while the view is being destroyed its viewport still sends
    // events, and the view is no longer a scroll area to ask for anything. Keys and clicks do
    // not come then. A disabled view takes neither, as any widget.
    switch (event->type()) {
    // Accepting the override makes these keys arrive here as a KeyPress instead of firing a window
    // shortcut bound to the same keys.
    case QEvent::ShortcutOverride: {
        if (watched != view || !view->isEnabled())
            return false;
        // Copying and selecting all are the view's own while it has the focus.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress:
        return watched == view && view->isEnabled() && keyPressed(static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return watched == view->viewport() && view->isEnabled() && mouseEvent(static_cast<QMouseEvent *>(event));
    default:
        return false;
    }
}

bool PlainTextInput::keyPressed(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        selection.copy();
        return true;
    }
    if (event == QKeySequence::SelectAll) {
        selection.selectAll();
        return true;
    }
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const qsizetype caret = selection.caret();
    // A page is the number of rows that fit in the viewport less 8 pixels, and at least one. For
    // example, a 400-pixel viewport with 16-pixel rows moves (400-8)/16 = 24 rows.
    const qsizetype page = std::max(1, (view->viewport()->height() - 8) / layout.rowHeight());
    qsizetype to = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        // Without Shift, Left on a selection goes to the selection's start rather than one
        // character back. With Ctrl, the target is instead the start of the word before the caret.
        to = !select && !selection.isEmpty() ? selection.start() : lines.nextCharacter(caret, -1);
        if (control)
            to = lines.wordAt(lines.nextCharacter(caret, -1)).first;
        break;
    case Qt::Key_Right:
        to = !select && !selection.isEmpty() ? selection.end() : lines.nextCharacter(caret, 1);
        // Ctrl+Right goes to the end of the word at the caret, as wordAt finds it.
        if (control)
            to = lines.wordAt(caret).second;
        break;
    case Qt::Key_Up:
        to = units.rowsAway(caret, -1);
        break;
    case Qt::Key_Down:
        to = units.rowsAway(caret, 1);
        break;
    case Qt::Key_PageUp:
        to = units.rowsAway(caret, -page);
        break;
    case Qt::Key_PageDown:
        to = units.rowsAway(caret, page);
        break;
    case Qt::Key_Home:
        // With Ctrl, Home and End go to the ends of the whole text; without it, they go to the
        // ends of the caret's line.
        to = control ? 0 : lines.lineStart(lines.lineAt(caret));
        break;
    case Qt::Key_End:
        to = control ? lines.size() : lines.lineEnd(lines.lineAt(caret));
        break;
    default:
        // Scrolling by keys is the view's, as in any scroll area; other keys go to its parent.
        return false;
    }
    // Shift keeps the anchor and moves only the caret. Otherwise the anchor and the caret both go
    // to the target, which leaves nothing selected.
    selection.select(select ? selection.anchor() : to, to);
    return true;
}

bool PlainTextInput::mouseEvent(QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton)
            return false;
        // A left press places the caret, or with Shift extends the selection from the anchor, and
        // starts a drag. Presses of other buttons are left to the view.
        dragging = true;
        {
            const qsizetype to = screen.positionAt(event->position());
            selection.select(event->modifiers() & Qt::ShiftModifier ? selection.anchor() : to, to);
        }
        return true;
    case QEvent::MouseMove:
        // Moves that are not part of a left-button drag are still consumed, so the view does not
        // act on them.
        if (!dragging || !(event->buttons() & Qt::LeftButton))
            return true;
        dragPoint = event->position().toPoint();
        // Inside the viewport, the selection follows the mouse directly and any auto-scroll stops.
        // Outside it, the timer is started only once, and autoScroll works from the last point
        // kept in dragPoint.
        if (view->viewport()->rect().contains(dragPoint)) {
            dragTimer.stop();
            selection.select(selection.anchor(), screen.positionAt(event->position()));
        } else if (!dragTimer.isActive()) {
            dragTimer.start(kDragScrollMs, this);
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (event->button() != Qt::LeftButton)
            return false;
        // Releasing the left button ends the drag and its scrolling.
        dragging = false;
        dragTimer.stop();
        return true;
    case QEvent::MouseButtonDblClick:
        // The press before a double click has already started a drag, and the release that follows
        // ends it.
        if (event->button() == Qt::LeftButton) {
            const auto [start, end] = lines.wordAt(screen.positionAt(event->position()));
            selection.select(start, end);
        }
        return true;
    default:
        return false;
    }
}

void PlainTextInput::autoScroll()
{
    const QRect inside = view->viewport()->rect();
    // Scrolls one step towards the mouse on each axis where it lies outside the viewport. It then
    // takes the nearest point inside the viewport, so the selection ends at the edge row or column
    // that has just scrolled into view.
    if (dragPoint.y() < inside.top())
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (dragPoint.y() > inside.bottom())
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (dragPoint.x() < inside.left())
        view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (dragPoint.x() > inside.right())
        view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const QPoint clamped(std::clamp(dragPoint.x(), inside.left(), inside.right()),
                         std::clamp(dragPoint.y(), inside.top(), inside.bottom()));
    selection.set(selection.anchor(), screen.positionAt(clamped));
}

void PlainTextInput::timerEvent(QTimerEvent *event)
{
    // Other timers are passed on to QObject.
    if (event->timerId() == dragTimer.timerId())
        autoScroll();
    else
        QObject::timerEvent(event);
}
