// The caret of a PlainTextView and the anchor of its selection: what lies between them is
// selected. A change is drawn, and told to screen readers (the caret moved, the selection
// changed), as a QPlainTextEdit tells them.
#pragma once

#include <QString>

#include <algorithm>

class PlainTextLines;
class PlainTextScrolling;
class QAbstractScrollArea;

class PlainTextSelection {
public:
    PlainTextSelection(QAbstractScrollArea *view, const PlainTextLines &lines, PlainTextScrolling &scrolling);

    qsizetype anchor() const { return anchorAt; }
    qsizetype caret() const { return caretAt; }
    bool isEmpty() const { return anchorAt == caretAt; }
    qsizetype start() const { return std::min(anchorAt, caretAt); }
    qsizetype end() const { return std::max(anchorAt, caretAt); }
    // The selected text, with '\n' between lines; empty when nothing is selected.
    QString text() const;

    // Selects from `anchor` to `caret` (each kept within the text) and scrolls the caret into
    // view.
    void select(qsizetype anchor, qsizetype caret);
    // As select(), with positions known to be within the text, and without scrolling.
    void set(qsizetype anchor, qsizetype caret);
    void selectAll();
    // The selection to the clipboard, if there is one.
    void copy() const;
    // The caret back at the start with nothing selected, neither drawn nor told: the text went.
    void clear() { anchorAt = caretAt = 0; }

private:
    QAbstractScrollArea *view;
    const PlainTextLines &lines;
    PlainTextScrolling &scrolling;
    qsizetype anchorAt = 0;
    qsizetype caretAt = 0;
};
