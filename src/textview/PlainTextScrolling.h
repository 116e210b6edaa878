// The scroll bars of a PlainTextView. Their ranges follow added lines a little later, once for
// many additions, and the horizontal one grows with the widest line measured so far. It keeps
// characters in view, and the text at the top in place when the lines are laid out anew.
#pragma once

#include <QBasicTimer>
#include <QObject>

class PlainTextLayout;
class PlainTextLines;
class PlainTextUnits;
class QAbstractScrollArea;

class PlainTextScrolling : public QObject {
public:
    PlainTextScrolling(QAbstractScrollArea *view, const PlainTextLines &lines, PlainTextLayout &layout,
                       PlainTextUnits &units);

    // Lines were added from line `before` on: the ranges follow soon, and the viewport is drawn
    // again if they may show.
    void linesAdded(qsizetype before);
    // The ranges for the lines now.
    void updateRanges();
    // The ranges now, if lines were added since they were last set.
    void flushRanges();
    // A line drawn this wide; the horizontal range follows a little later.
    void updateWidest(qreal width);
    // The text went: nothing measured is kept, both scroll bars back at the start.
    void clear();
    // After a change of size or font: segments, units and ranges anew, the same text at the top.
    void relayout();
    // Wrapping on or off, the same line at the top.
    void setWrapping(bool on);
    // Scrolls so that the characters from `start` to `end` show, as far as they fit.
    void ensureVisible(qsizetype start, qsizetype end);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QAbstractScrollArea *view;
    const PlainTextLines &lines;
    PlainTextLayout &layout;
    PlainTextUnits &units;
    QBasicTimer rangeTimer;
    bool rangesDirty = false;
    qreal widest = 0; ///< widest line measured, in pixels
    qsizetype longestMeasured = -1;
};
