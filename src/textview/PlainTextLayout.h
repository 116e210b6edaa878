// How a PlainTextView cuts its lines into pieces and lays them out. A piece is a whole line, or
// a segment of a long one: without wrapping, a line longer than kSegment characters is laid out
// in segments of that many, each drawn in a slot as wide as the first; with wrapping, lines wrap
// at the view's width, and a long one is laid out in segments of about half a page, each ending
// after a blank where one is near. Only pieces that are needed are laid out, one at a time.
#pragma once

#include "textview/PlainTextLines.h"

#include <QHash>

class QAbstractScrollArea;
class QTextLayout;

class PlainTextLayout {
public:
    // Space between the text and the viewport's edges, as a QPlainTextEdit's document margin.
    static constexpr int kMargin = 4;
    // Without wrapping, a line longer than this is laid out in segments of this many characters.
    static constexpr qsizetype kSegment = 4096;

    // One piece of a line as it is laid out: the whole line, or a segment of a long one.
    struct Piece {
        qsizetype line = 0;
        qsizetype segment = 0;
        qsizetype start = 0; ///< position of its first character
        qsizetype end = 0;   ///< position after its last
    };

    // The lines shown in `view`, laid out in its font and for its viewport's size.
    PlainTextLayout(const PlainTextLines &lines, const QAbstractScrollArea *view);

    bool wrapping() const { return wrapOn; }
    void setWrapping(bool on) { wrapOn = on; }
    // After a change of size, font or wrapping: the segments' length anew, no widths kept.
    void refit();
    // Forgets the widths measured (the lines went).
    void forgetWidths() { slotWidths.clear(); }

    // Segments of a line: without wrapping, of kSegment characters; with wrapping, of about
    // half a page.
    qsizetype segmentLength() const;
    qsizetype segmentCount(qsizetype line) const;
    Piece piece(qsizetype line, qsizetype segment) const;
    Piece pieceAt(qsizetype position) const;
    // Whether the caret at `position` is drawn in the piece (a line's end is in its last).
    bool holds(const Piece &piece, qsizetype position) const;
    // Lays the piece out: wrapped at the view's width, or in one row.
    void layOut(QTextLayout &layout, const Piece &piece) const;
    // Without wrapping, how wide each segment's slot of a long line is drawn.
    qreal slotWidth(qsizetype line) const;

    int rowHeight() const;
    int pageHeight() const;
    int textWidth() const;

    // Where `position` is across its line (without wrapping) or its row (with it).
    qreal xOf(qsizetype position) const;
    // Without wrapping, the position in the line nearest to `x` pixels from its start.
    qsizetype positionInLine(qsizetype line, qreal x) const;

private:
    qsizetype segmentStart(qsizetype line, qsizetype segment) const;

    const PlainTextLines &lines;
    const QAbstractScrollArea *view;
    bool wrapOn = false;
    qsizetype wrapSegment = PlainTextLines::kLongLine;
    mutable QHash<qsizetype, qreal> slotWidths; ///< slot width of long lines without wrapping
};
