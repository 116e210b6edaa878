// The units that a PlainTextView's vertical scroll bar counts: a line each without wrapping;
// with wrapping, a piece each (a line, or a segment of a long one), so that the scroll bar
// reaches all of a long line and a change of width lays out nothing but the page. The long
// lines are kept in a list as they come, so that a unit and its piece are found by a binary
// search; the heights of the last pieces, asked for again and again while lines are added, are
// kept too.
#pragma once

#include "textview/PlainTextLayout.h"

#include <QHash>
#include <QList>

class PlainTextUnits {
public:
    PlainTextUnits(const PlainTextLines &lines, const PlainTextLayout &layout);

    qsizetype unitCount() const;
    qsizetype unitOf(qsizetype line, qsizetype segment) const;
    PlainTextLayout::Piece pieceOfUnit(qsizetype unit) const;
    // How high the unit's piece is laid out, in pixels.
    int pieceHeight(qsizetype unit) const;
    // The first unit of the page that ends `height` pixels into `unit`.
    qsizetype topEndingAt(qsizetype unit, int height) const;
    // The position on the row `rows` rows away from the one that holds `position` (up when
    // negative), at the same x.
    qsizetype rowsAway(qsizetype position, qsizetype rows) const;

    // Forgets what was worked out: the lines, the size, the font or the wrapping changed.
    void clear();
    // Forgets the heights of pieces well above the last unit, `last`, once many are kept.
    void trimHeights(qsizetype last);

private:
    // With wrapping, a line of more than one segment: its first scroll unit.
    struct LongLine {
        qsizetype line = 0;
        qsizetype firstUnit = 0;
        qsizetype segments = 0;
    };

    void update() const;

    const PlainTextLines &lines;
    const PlainTextLayout &layout;
    mutable QList<LongLine> longUnits;
    mutable qsizetype unitsLongLines = -1;     ///< long lines that longUnits covers
    mutable QHash<qsizetype, int> tailHeights; ///< heights of the last pieces with wrapping
};
