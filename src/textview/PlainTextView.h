// A read-only view of plain text lines, for texts of any size: the lines are kept back to back
// in one string (a byte a character while all are Latin-1, else two, and eight bytes a line)
// and only the lines on screen are laid out and drawn. A line of several megabytes is laid out
// and drawn in segments of a few thousand characters, only those on screen. With a caret and a
// selection like a read-only QPlainTextEdit: keys and the mouse select, Ctrl+C copies, and
// find() searches.
//
// Without wrapping, every line is one row and the vertical scroll bar counts lines. With
// wrapping, lines wrap at the view's width and the vertical scroll bar counts pieces: a line,
// or a segment of a long line (a piece is at most about half a page high).
#pragma once

#include "textview/PlainTextLines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <utility>

class QTextLayout;

class PlainTextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PlainTextView(QWidget *parent = nullptr);
    ~PlainTextView() override;

    // Adds lines after those shown: one or more, joined by '\n' (an empty text is one empty
    // line). Neither the caret nor the scroll position moves.
    void appendLines(QStringView lines);
    // Shows these lines in place of those shown: as appendLines() after clear(), with the
    // text already split (which may be done away from the window's thread).
    void setLines(PlainTextLines text);
    void clear();
    // Lines added (none after clear()).
    qsizetype lineCount() const { return lines.lineCount(); }
    // The lines joined by '\n'.
    QString toPlainText() const { return lines.text(); }
    const PlainTextLines &textLines() const { return lines; }

    // The selection, with '\n' between lines; empty when nothing is selected.
    QString selectedText() const;
    bool hasSelection() const { return anchor != caret; }
    qsizetype selectionStart() const { return std::min(anchor, caret); }
    qsizetype selectionEnd() const { return std::max(anchor, caret); }
    // Selects from `anchorPosition` to `position`, the caret at `position`, and scrolls it in.
    void setSelection(qsizetype anchorPosition, qsizetype position);
    void selectAll();
    // The selection to the clipboard, if there is one.
    void copy() const;
    qsizetype cursorPosition() const { return caret; }
    // The text cannot be changed here, only read, selected and copied.
    bool isReadOnly() const { return true; }
    // Moves the caret to `position` with nothing selected, and scrolls it into view.
    void setCursorPosition(qsizetype position);

    void setWrapping(bool on);
    bool wrapping() const { return wrapOn; }

    // Selects the next match of `what` after the selection or the caret (before it with
    // QTextDocument::FindBackward), going round the text once; scrolls it into view. Honours
    // FindCaseSensitively and FindWholeWords. False, and nothing changes, when there is none.
    bool find(const QString &what, QTextDocument::FindFlags flags = {});

    // Scrolls so that the characters from `start` to `end` show, as far as they fit.
    void ensureVisible(qsizetype start, qsizetype end);
    // Where the character at `position` is drawn, in viewport coordinates; empty when it is
    // not on screen.
    QRect characterRect(qsizetype position) const;
    // The position nearest to `point`, in viewport coordinates.
    qsizetype positionAt(const QPointF &point) const;
    // The word around `position`: its start and end.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent *event) override;

private:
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
    // With wrapping, a line of more than one segment: its first scroll unit.
    struct LongLine {
        qsizetype line = 0;
        qsizetype firstUnit = 0;
        qsizetype segments = 0;
    };

    // Segments of a line: without wrapping, of 4096 characters, each drawn in a slot as wide
    // as the first; with wrapping, of about half a page, ending after a blank where one is near.
    qsizetype segmentLength() const;
    qsizetype segmentCount(qsizetype line) const;
    qsizetype segmentStart(qsizetype line, qsizetype segment) const;
    Piece piece(qsizetype line, qsizetype segment) const;
    Piece pieceAt(qsizetype position) const;
    // Whether the caret at `position` is drawn in the piece (a line's end is in its last).
    bool holds(const Piece &piece, qsizetype position) const;
    // Lays the piece out: wrapped at the view's width, or in one row.
    void layOut(QTextLayout &layout, const Piece &piece) const;
    qreal slotWidth(qsizetype line) const;
    int rowHeight() const;
    int pieceHeight(qsizetype unit) const;
    // Calls visit(piece, layout, origin) for each piece on screen, top down, until it returns true.
    template <typename Visit>
    void visitPieces(Visit visit) const;
    qsizetype positionInLine(qsizetype line, qreal x) const;

    // Scroll units: lines without wrapping, pieces with it.
    qsizetype unitCount() const;
    qsizetype unitOf(qsizetype line, qsizetype segment) const;
    Piece pieceOfUnit(qsizetype unit) const;
    void updateUnits() const;
    // The first unit of the page that ends `height` pixels into `unit`.
    qsizetype topEndingAt(qsizetype unit, int height) const;
    int pageHeight() const;
    int textWidth() const;
    // After a change of size, font or wrapping: segments, units and ranges anew.
    void relayout();
    void updateScrollBars();
    void flushRanges();
    // The widest line grows as lines are drawn; the horizontal range follows a little later.
    void updateWidest(qreal width);

    // Moves the caret (keeping the anchor when `select`), and scrolls it into view.
    void moveCaret(qsizetype position, bool select);
    qsizetype rowsAway(qsizetype position, qsizetype rows) const;
    qreal xOf(qsizetype position) const;
    qsizetype nextCharacter(qsizetype position, int direction) const;
    void selectionChanged(qsizetype oldAnchor, qsizetype oldCaret);
    void autoScroll();

    // After lines from `at` (line `before` on) were added: ranges, drawing, accessibility.
    void linesAdded(qsizetype at, qsizetype before);

    PlainTextLines lines;
    qsizetype anchor = 0;
    qsizetype caret = 0;
    bool wrapOn = false;
    qsizetype wrapSegment = PlainTextLines::kLongLine;
    bool dragging = false;
    QPoint dragPoint;
    QBasicTimer dragTimer;
    // Scroll ranges follow added lines a little later, once for many additions.
    QBasicTimer rangeTimer;
    bool rangesDirty = false;
    qreal widest = 0; ///< widest line measured, in pixels
    qsizetype longestMeasured = -1;
    mutable QHash<qsizetype, qreal> slotWidths;      ///< slot width of long lines without wrapping
    mutable QHash<qsizetype, int> tailHeights;  ///< heights of the last pieces with wrapping
    mutable QList<LongLine> longUnits;
    mutable qsizetype unitsLongLines = -1; ///< long lines that longUnits covers
};
