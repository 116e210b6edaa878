/*
 * Exposes a PlainTextView to Qt's accessibility layer as a read-only, multi-line, selectable text.
 * A factory installed once answers for objects whose class name is "PlainTextView" with a new
 * PlainTextViewAccessible. Each text-interface method then forwards to the view, reading text and
 * positions from its textLines() and narrowing its qsizetype positions to int offsets. around() is
 * the only place that cuts an offset into a character, word, line or the whole text, and
 * textAtOffset, textBeforeOffset and textAfterOffset all build on it. Screen coordinates pass
 * through the view's viewport with mapToGlobal and mapFromGlobal.
 */
#include "textview/PlainTextViewAccessible.h"

#include "textview/PlainTextView.h"

#include <algorithm>

namespace {

QAccessibleInterface *createAccessible(const QString &className, QObject *object)
{
    // The isWidgetType check comes before the cast, which relies on the class name alone to know
    // the widget is a PlainTextView; any other class gets nullptr and is left to other factories.
    if (className == QLatin1String("PlainTextView") && object && object->isWidgetType())
        return new PlainTextViewAccessible(static_cast<PlainTextView *>(object));
    return nullptr;
}

} // namespace

void installPlainTextViewAccessible()
{
    // A function-local static is initialized once, even when several threads make the first call
    // together, so repeated calls never install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(createAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

PlainTextViewAccessible::PlainTextViewAccessible(PlainTextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

PlainTextView *PlainTextViewAccessible::view() const
{
    // widget() is the view given to the constructor, so casting back to PlainTextView is exact.
    return static_cast<PlainTextView *>(widget());
}

void *PlainTextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Casting this to QAccessibleTextInterface* adjusts the pointer to that base of the multiply
    // inherited class; any other interface type is answered by the widget base.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State PlainTextViewAccessible::state() const
{
    // Keeps the widget's own flags, such as focus and visibility, and marks the text as readable
    // and selectable but not editable.
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.editable = false;
    state.selectableText = true;
    return state;
}

QString PlainTextViewAccessible::text(QAccessible::Text t) const
{
    // The value is the whole text, as for a QPlainTextEdit.
    if (t == QAccessible::Value)
        return view()->toPlainText();
    // Name, description and the other text kinds come from the widget base.
    return QAccessibleWidget::text(t);
}

void PlainTextViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // The view has at most one selection, so any index other than 0, or no selection at all,
    // reports the empty range 0..0.
    if (selectionIndex != 0 || !view()->hasSelection())
        return;
    *startOffset = static_cast<int>(view()->selectionStart());
    *endOffset = static_cast<int>(view()->selectionEnd());
}

int PlainTextViewAccessible::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

void PlainTextViewAccessible::addSelection(int startOffset, int endOffset)
{
    view()->setSelection(startOffset, endOffset);
}

void PlainTextViewAccessible::removeSelection(int selectionIndex)
{
    // Setting the caret where it already is moves the anchor onto it, because setCursorPosition
    // calls setSelection(position, position); this empties the selection without moving the caret.
    if (selectionIndex == 0)
        view()->setCursorPosition(view()->cursorPosition());
}

void PlainTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        view()->setSelection(startOffset, endOffset);
}

int PlainTextViewAccessible::cursorPosition() const
{
    return static_cast<int>(view()->cursorPosition());
}

void PlainTextViewAccessible::setCursorPosition(int position)
{
    // Out-of-range positions are clamped by the view's setSelection.
    view()->setCursorPosition(position);
}

QString PlainTextViewAccessible::text(int startOffset, int endOffset) const
{
    const PlainTextLines &all = view()->textLines();
    // start is clamped to 0..size and end to start..size, so a reversed or out-of-range pair gives
    // an empty or shortened string; for example, 5 and 2 on 10 characters give an empty string.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
    const qsizetype end = std::clamp<qsizetype>(endOffset, start, all.size());
    return all.mid(start, end - start);
}

int PlainTextViewAccessible::characterCount() const
{
    // The count is in UTF-16 code units, the same unit every offset here uses.
    return static_cast<int>(view()->textLines().size());
}

std::pair<int, int> PlainTextViewAccessible::around(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const PlainTextLines &all = view()->textLines();
    const int length = static_cast<int>(all.size());
    // offset == length stays allowed: it is the position after the last character.
    offset = std::clamp(offset, 0, length);
    switch (boundaryType) {
    case QAccessible::CharBoundary: {
        // A character is one code unit, or two when a high surrogate is followed by a low one;
        // with a pair at 3 and 4, offset 3 gives 3..5. At offset == length the range is empty.
        int end = std::min(offset + 1, length);
        if (end < length && all.at(end).isLowSurrogate() && all.at(end - 1).isHighSurrogate())
            ++end;
        return {offset, end};
    }
    case QAccessible::WordBoundary: {
        const auto [start, end] = view()->textLines().wordAt(offset);
        return {static_cast<int>(start), static_cast<int>(end)};
    }
    case QAccessible::NoBoundary:
        // With no boundary, the piece is the whole text.
        return {0, length};
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
        // Sentences and paragraphs fall through and are treated as lines.
        break;
    }
    // A line and the line break after it.
    if (all.lineCount() == 0)
        return {0, 0};
    // The range runs from the line's start to one past its end, so that it takes in the line
    // break. It is capped at size so that the last line, which has no break, is not overrun; for
    // example, "ab\ncd" gives 0..3 for offset 1 and 3..5 for offset 4.
    const qsizetype line = all.lineAt(offset);
    return {static_cast<int>(all.lineStart(line)), static_cast<int>(std::min(all.size(), all.lineEnd(line) + 1))};
}

QString PlainTextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const
{
    // The out-parameters are set from around(), and the string is cut with the same clamped
    // text(start, end).
    const auto [start, end] = around(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString PlainTextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                  int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    // The piece before is the one holding the character just before this piece's start. At start
    // 0, or for NoBoundary, there is none, and both offsets stay -1.
    const int start = around(offset, boundaryType).first;
    if (start <= 0 || boundaryType == QAccessible::NoBoundary)
        return {};
    if (boundaryType == QAccessible::CharBoundary) {
        const PlainTextLines &all = view()->textLines();
        int before = start - 1;
        // Steps back over a whole surrogate pair, so the character before is read whole; for
        // example, start 5 with a pair at 3 and 4 gives 3.
        if (before > 0 && all.at(before).isLowSurrogate() && all.at(before - 1).isHighSurrogate())
            --before;
        return textAtOffset(before, boundaryType, startOffset, endOffset);
    }
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString PlainTextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                 int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    // The next piece starts where this one ends; when that is at or past the end of the text there
    // is none, and both offsets stay -1.
    const int end = around(offset, boundaryType).second;
    if (end >= characterCount() || boundaryType == QAccessible::NoBoundary)
        return {};
    return textAtOffset(end, boundaryType, startOffset, endOffset);
}

QRect PlainTextViewAccessible::characterRect(int offset) const
{
    // The view gives the rectangle in viewport coordinates, which are mapped to global ones here;
    // a null rectangle is passed on as an empty one.
    const QRect rect = view()->characterRect(offset);
    if (rect.isNull())
        return {};
    return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int PlainTextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    // Points outside the viewport give -1, not the nearest position.
    if (!view()->viewport()->rect().contains(local))
        return -1;
    return static_cast<int>(view()->positionAt(local));
}

void PlainTextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    view()->ensureVisible(startIndex, endIndex);
}

QString PlainTextViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One look for all of the text.
    *startOffset = 0;
    *endOffset = characterCount();
    Q_UNUSED(offset);
    return {};
}
