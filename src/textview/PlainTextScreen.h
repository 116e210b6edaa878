// What of a PlainTextView is on screen: the pieces its scroll bars' values bring into the
// viewport, top down, and where each is drawn; from them, the position at a point and where a
// character is drawn.
#pragma once

#include "textview/PlainTextUnits.h"

#include <QPointF>
#include <QRect>

#include <functional>

class QAbstractScrollArea;
class QTextLayout;

class PlainTextScreen {
public:
    // Called with each piece on screen, laid out, and the viewport point its layout is drawn
    // at; true stops the visit.
    using Visit = std::function<bool(const PlainTextLayout::Piece &piece, QTextLayout &layout, QPointF origin)>;

    PlainTextScreen(const QAbstractScrollArea *view, const PlainTextLines &lines, const PlainTextLayout &layout,
                    const PlainTextUnits &units);

    // Visits the pieces on screen, top down (and left to right in a long line without wrapping).
    void visit(const Visit &visit) const;
    // The position nearest to `point`, in viewport coordinates.
    qsizetype positionAt(const QPointF &point) const;
    // Where the character at `position` is drawn, in viewport coordinates; empty when it is
    // not on screen.
    QRect characterRect(qsizetype position) const;

private:
    const QAbstractScrollArea *view;
    const PlainTextLines &lines;
    const PlainTextLayout &layout;
    const PlainTextUnits &units;
};
