// What a screen reader sees of a PlainTextView: a read-only, multi-line text whose characters,
// words and lines it can read, with the caret and the selection.
#pragma once

#include <QAccessibleWidget>

class PlainTextView;

class PlainTextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PlainTextViewAccessible(PlainTextView *view);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(QAccessible::Text t) const override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    PlainTextView *view() const;
    // The piece of text of `boundaryType` around `offset`: its start and end.
    std::pair<int, int> around(int offset, QAccessible::TextBoundaryType boundaryType) const;
};

// Makes QAccessible use PlainTextViewAccessible for every PlainTextView; once is enough. The
// view knows nothing of its accessible side: whoever makes views calls this before the first
// one. Qt keeps the first interface it makes for a widget, so a view asked for earlier would
// keep a plain one.
void installPlainTextViewAccessible();
