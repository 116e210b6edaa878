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
//
// Its parts: the text (PlainTextLines), how it is cut into pieces and laid out
// (PlainTextLayout), the scroll bar's units (PlainTextUnits), the pieces on screen
// (PlainTextScreen), the scroll bars (PlainTextScrolling), the caret and the selection
// (PlainTextSelection), keys and the mouse (PlainTextInput) and finding (PlainTextFind). What
// screen readers see of it is PlainTextViewAccessible, installed apart from the view.
#pragma once

#include "textview/PlainTextLayout.h"
#include "textview/PlainTextLines.h"
#include "textview/PlainTextScreen.h"
#include "textview/PlainTextScrolling.h"
#include "textview/PlainTextSelection.h"
#include "textview/PlainTextUnits.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QTextDocument>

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
    QString selectedText() const { return selection.text(); }
    bool hasSelection() const { return !selection.isEmpty(); }
    qsizetype selectionStart() const { return selection.start(); }
    qsizetype selectionEnd() const { return selection.end(); }
    // Selects from `anchorPosition` to `position`, the caret at `position`, and scrolls it in.
    void setSelection(qsizetype anchorPosition, qsizetype position) { selection.select(anchorPosition, position); }
    void selectAll() { selection.selectAll(); }
    // The selection to the clipboard, if there is one.
    void copy() const { selection.copy(); }
    qsizetype cursorPosition() const { return selection.caret(); }
    // The text cannot be changed here, only read, selected and copied.
    bool isReadOnly() const { return true; }
    // Moves the caret to `position` with nothing selected, and scrolls it into view.
    void setCursorPosition(qsizetype position) { selection.select(position, position); }

    void setWrapping(bool on);
    bool wrapping() const { return layout.wrapping(); }

    // Selects the next match of `what` after the selection or the caret (before it with
    // QTextDocument::FindBackward), going round the text once; scrolls it into view. Honours
    // FindCaseSensitively and FindWholeWords. False, and nothing changes, when there is none.
    bool find(const QString &what, QTextDocument::FindFlags flags = {});

    // Scrolls so that the characters from `start` to `end` show, as far as they fit.
    void ensureVisible(qsizetype start, qsizetype end) { scrolling.ensureVisible(start, end); }
    // Where the character at `position` is drawn, in viewport coordinates; empty when it is
    // not on screen.
    QRect characterRect(qsizetype position) const { return screen.characterRect(position); }
    // The position nearest to `point`, in viewport coordinates.
    qsizetype positionAt(const QPointF &point) const { return screen.positionAt(point); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // After lines from `at` (line `before` on) were added: ranges, drawing, accessibility.
    void linesAdded(qsizetype at, qsizetype before);

    PlainTextLines lines;
    PlainTextLayout layout{lines, this};
    PlainTextUnits units{lines, layout};
    PlainTextScreen screen{this, lines, layout, units};
    PlainTextScrolling scrolling{this, lines, layout, units};
    PlainTextSelection selection{this, lines, scrolling};
};
