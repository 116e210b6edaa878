// What the keyboard and the mouse do in a PlainTextView, as in a read-only QPlainTextEdit: the
// arrows, Home, End and the page keys move the caret (Shift selects, Ctrl goes by words and to
// the ends of the text), Ctrl+C copies and Ctrl+A selects all, also where a shortcut of the
// window has the same keys; a click places the caret, a drag selects (scrolling while the mouse
// is outside the view), a double click selects a word. It watches the view and its viewport.
#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPoint>

class PlainTextLayout;
class PlainTextLines;
class PlainTextScreen;
class PlainTextSelection;
class PlainTextUnits;
class QAbstractScrollArea;
class QKeyEvent;
class QMouseEvent;

class PlainTextInput : public QObject {
public:
    // Watches `view`, a child of it from now on.
    PlainTextInput(QAbstractScrollArea *view, const PlainTextLines &lines, PlainTextSelection &selection,
                   const PlainTextScreen &screen, const PlainTextUnits &units, const PlainTextLayout &layout);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // False for a key the view leaves to others.
    bool keyPressed(QKeyEvent *event);
    // False for an event the view leaves to others.
    bool mouseEvent(QMouseEvent *event);
    // While the mouse drags outside the view, the view scrolls towards it and the selection follows.
    void autoScroll();

    QAbstractScrollArea *view;
    const PlainTextLines &lines;
    PlainTextSelection &selection;
    const PlainTextScreen &screen;
    const PlainTextUnits &units;
    const PlainTextLayout &layout;
    bool dragging = false;
    QPoint dragPoint;
    QBasicTimer dragTimer;
};
