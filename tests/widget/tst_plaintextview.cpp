// The reader window's message view: lines added and read back, selection and copy by keys and
// mouse, find, wrapping, a line of megabytes, the font, and what a screen reader gets of it.
#include "text/DisplayText.h"
#include "textview/PlainTextView.h"
#include "textview/PlainTextViewAccessible.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTestEventList>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QTest>

#include <memory>

namespace {

// A shown view of 400 x 300 with these lines.
std::unique_ptr<PlainTextView> shownView(const QStringList &lines = {})
{
    // The view is sized and shown so layout, character rectangles and grab work; all lines go in
    // one appendLines call, joined by newlines. The caller owns the view.
    auto view = std::make_unique<PlainTextView>();
    view->resize(400, 300);
    if (!lines.isEmpty())
        view->appendLines(lines.join(QLatin1Char('\n')));
    view->show();
    return view;
}

// Passes raw bytes through appendMessageLineText; the carriage-return row shows "\r" becoming "^M"
// and the lone byte 0xE9 becoming U+00E9.
QString display(const QByteArray &bytes)
{
    QString text;
    appendMessageLineText(text, bytes);
    return text;
}

// Joined, it is 34 characters with an empty third line; the selection, key, mouse and
// accessibility tests all count offsets in it.
const QStringList kPoem = {"first line", "second", "", "fourth and last"};

} // namespace

class TestPlainTextView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void appendedText_data();
    void appendedText();
    void appendingMovesNothing();
    void clear();
    void selectionAndCopy_data();
    void selectionAndCopy();
    void keys_data();
    void keys();
    void tabLeavesTheView();
    void mouse();
    void find_data();
    void find();
    void wrapping();
    void hugeLine_data();
    void hugeLine();
    void fontChangesRows();
    void accessibleText_data();
    void accessibleText();
    void accessibleSelectionAndCursor();
};

void TestPlainTextView::initTestCase()
{
    // Many views are shown and destroyed; this keeps the application from quitting when one of
    // them closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The accessible factory has to be in place before accessibleText and
    // accessibleSelectionAndCursor query the view.
    installPlainTextViewAccessible();
}

void TestPlainTextView::appendedText_data()
{
    QTest::addColumn<QStringList>("appends");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    // No append gives 0 lines, while appending one empty string gives 1 line with no text.
    QTest::newRow("nothing") << QStringList{} << "" << 0;
    QTest::newRow("one-line") << QStringList{"hello"} << "hello" << 1;
    QTest::newRow("one-empty-line") << QStringList{""} << "" << 1;
    // Leading and trailing empty lines count: "\nx\n" is three lines.
    QTest::newRow("empty-lines-around") << QStringList{"", "x", ""} << "\nx\n" << 3;
    QTest::newRow("many-lines-in-one-go") << QStringList{"a\nb\n\nd"} << "a\nb\n\nd" << 4;
    // Each append starts a new line: "a\nb", "c" and "\n" give a, b, c and two empty lines, five
    // in all.
    QTest::newRow("lines-in-several-goes") << QStringList{"a\nb", "c", "\n"} << "a\nb\nc\n\n" << 5;
    // Tabs are kept as characters, not expanded to spaces.
    QTest::newRow("tabs-kept") << QStringList{"\tx\ty"} << "\tx\ty" << 1;
    QTest::newRow("non-ascii") << QStringList{QStringLiteral("Gr\u00FC\u00DFe \U0001F600 \u65E5\u672C")}
                               << QStringLiteral("Gr\u00FC\u00DFe \U0001F600 \u65E5\u672C") << 1;
    // display() turns "\r" into "^M" and 0xE9 into U+00E9 before the view sees the text.
    QTest::newRow("carriage-return-as-display-text-makes-it")
        << QStringList{display("a\rb"), display("caf\xE9")} << QStringLiteral("a^Mb\ncaf\u00E9") << 2;
    QTest::newRow("long-line") << QStringList{QString(5000, QLatin1Char('x')), "y"}
                               << QString(5000, QLatin1Char('x')) + "\ny" << 2;
}

void TestPlainTextView::appendedText()
{
    QFETCH(QStringList, appends);
    QFETCH(QString, text);
    QFETCH(int, lines);
    auto view = shownView();
    for (const QString &added : appends)
        view->appendLines(added);
    QCOMPARE(view->toPlainText(), text);
    QCOMPARE(view->lineCount(), lines);
    // Appending leaves the caret at 0 and selects nothing; grab checks that the view paints.
    QCOMPARE(view->cursorPosition(), 0);
    QVERIFY(!view->hasSelection());
    QVERIFY(!view->grab().isNull());
}

void TestPlainTextView::appendingMovesNothing()
{
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("line %1").arg(i);
    auto view = shownView(many);
    // The caret at 20 and the scroll value 3 must both survive an append at the end.
    view->setCursorPosition(20);
    view->verticalScrollBar()->setValue(3);
    view->appendLines(QStringLiteral("more\nand more"));
    QCOMPARE(view->cursorPosition(), 20);
    QCOMPARE(view->verticalScrollBar()->value(), 3);
    QCOMPARE(view->lineCount(), 1002);
    // The range follows the lines added.
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 900);
}

void TestPlainTextView::clear()
{
    auto view = shownView(kPoem);
    view->selectAll();
    // clear drops the selection as well as the lines and resets the caret and scroll range.
    view->clear();
    QCOMPARE(view->lineCount(), 0);
    QCOMPARE(view->toPlainText(), QString());
    QVERIFY(!view->hasSelection());
    QCOMPARE(view->cursorPosition(), 0);
    QCOMPARE(view->verticalScrollBar()->maximum(), 0);
    // The cleared view accepts text again from an empty start.
    view->appendLines(QStringLiteral("again"));
    QCOMPARE(view->toPlainText(), QStringLiteral("again"));
}

void TestPlainTextView::selectionAndCopy_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("selected");
    QTest::newRow("in-a-line") << 0 << 5 << "first";
    QTest::newRow("backwards") << 5 << 0 << "first";
    // Offsets 6..14 span the newline after "first line": "line", the newline, then "sec".
    QTest::newRow("across-lines") << 6 << 14 << "line\nsec";
    // 11..20 is "second", its newline, the empty line's newline and "f".
    QTest::newRow("empty-line-in-it") << 11 << 20 << "second\n\nf";
    QTest::newRow("to-the-end") << 19 << 34 << "fourth and last";
    // A position past the end, 99, is clamped to 34, the text length.
    QTest::newRow("beyond-the-end-is-the-end") << 19 << 99 << "fourth and last";
}

void TestPlainTextView::selectionAndCopy()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, selected);
    auto view = shownView(kPoem);
    view->setSelection(anchor, position);
    QCOMPARE(view->selectedText(), selected);
    // The caret ends at the position argument, clamped to the text length, whichever direction the
    // selection runs.
    QCOMPARE(view->cursorPosition(), std::min<qsizetype>(position, view->toPlainText().size()));
    // The clipboard is preset, so a Ctrl+C that copied nothing would leave "before" and fail the
    // comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
    // The selection is drawn in the palette's highlight.
    const QImage image = view->viewport()->grab().toImage();
    const QRect first = view->characterRect(view->selectionStart());
    QVERIFY(first.isValid());
    const QColor highlight = view->palette().color(QPalette::Highlight);
    int highlighted = 0;
    for (int y = first.top(); y <= first.bottom(); ++y) {
        for (int x = first.left(); x <= first.right(); ++x)
            highlighted += image.pixelColor(x, y) == highlight;
    }
    QVERIFY(highlighted > 0);
}

void TestPlainTextView::keys_data()
{
    // kPoem: "first line\nsecond\n\nfourth and last", 34 characters; lines start at 0, 11, 18, 19.
    QTest::addColumn<int>("start");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    // Builds a QTestEventList of key clicks from key and modifier pairs.
    const auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
        QTestEventList events;
        for (const auto &[key, modifiers] : list)
            events.addKeyClick(key, modifiers);
        return events;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("right") << 0 << keys({{Qt::Key_Right, none}, {Qt::Key_Right, none}}) << 2 << 2;
    QTest::newRow("shift-right-selects") << 0 << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}}) << 0 << 3;
    QTest::newRow("shift-left-selects-back") << 5 << keys({{Qt::Key_Left, shift}, {Qt::Key_Left, shift}}) << 5 << 3;
    QTest::newRow("left-at-start-stays") << 0 << keys({{Qt::Key_Left, none}}) << 0 << 0;
    QTest::newRow("shift-end") << 0 << keys({{Qt::Key_End, shift}}) << 0 << 10;
    QTest::newRow("home") << 15 << keys({{Qt::Key_Home, none}}) << 11 << 11;
    QTest::newRow("shift-home") << 15 << keys({{Qt::Key_Home, shift}}) << 15 << 11;
    QTest::newRow("down") << 0 << keys({{Qt::Key_Down, none}}) << 11 << 11;
    // From 10, the end of "first line", Down lands on "second" at column 10, past its end, so the
    // caret stops at 17.
    QTest::newRow("down-to-a-shorter-line-ends-in-it") << 10 << keys({{Qt::Key_Down, none}}) << 17 << 17;
    // Two Shift+Down from 0 pass 11 and stop at 18, the empty line, with the anchor left at 0.
    QTest::newRow("shift-down-twice") << 0 << keys({{Qt::Key_Down, shift}, {Qt::Key_Down, shift}}) << 0 << 18;
    // Up from 21, column 2 of the last line, goes to the empty line, whose only position is 18.
    QTest::newRow("up") << 21 << keys({{Qt::Key_Up, none}}) << 18 << 18;
    QTest::newRow("up-on-the-first-line-stays-in-it") << 3 << keys({{Qt::Key_Up, none}}) << 3 << 3;
    QTest::newRow("ctrl-end") << 3 << keys({{Qt::Key_End, Qt::ControlModifier}}) << 34 << 34;
    QTest::newRow("ctrl-shift-home") << 21 << keys({{Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier}}) << 21 << 0;
    QTest::newRow("page-down-then-ctrl-home") << 0 << keys({{Qt::Key_PageDown, none}, {Qt::Key_Home, Qt::ControlModifier}}) << 0 << 0;
    // Shift+PageDown from 0 reaches 19, the start of the last line, selecting from 0.
    QTest::newRow("shift-page-down-to-the-last-line") << 0 << keys({{Qt::Key_PageDown, shift}}) << 0 << 19;
    QTest::newRow("ctrl-a") << 4 << keys({{Qt::Key_A, Qt::ControlModifier}}) << 0 << 34;
    // Right with a selection collapses it at its end, 10, instead of moving on to 11.
    QTest::newRow("right-ends-a-selection") << 0 << keys({{Qt::Key_End, shift}, {Qt::Key_Right, none}}) << 10 << 10;
    // The view is read-only: typing, Delete and Backspace change neither text nor caret.
    QTest::newRow("typing-changes-nothing") << 4 << keys({{Qt::Key_X, none}, {Qt::Key_Delete, none}, {Qt::Key_Backspace, none}}) << 4 << 4;
}

void TestPlainTextView::keys()
{
    QFETCH(int, start);
    QFETCH(QTestEventList, keys);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    auto view = shownView(kPoem);
    view->setCursorPosition(start);
    view->setFocus();
    keys.simulate(view.get());
    QCOMPARE(view->cursorPosition(), caret);
    // With no selection, start and end both equal the caret; with one, they are anchor and caret
    // in order.
    QCOMPARE(view->selectionStart(), std::min(anchor, caret));
    QCOMPARE(view->selectionEnd(), std::max(anchor, caret));
    QCOMPARE(view->toPlainText(), kPoem.join(QLatin1Char('\n')));
}

void TestPlainTextView::tabLeavesTheView()
{
    QWidget window;
    // The layout parents view and field to window, which deletes them with itself.
    auto *layout = new QVBoxLayout(&window);
    auto *view = new PlainTextView;
    auto *field = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(field);
    view->appendLines(QStringLiteral("text"));
    window.show();
    window.activateWindow();
    // Focus changes need an active window, so the test waits for it first.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    // Tab moves focus to the next widget instead of inserting a tab; the text stays "text".
    QTest::keyClick(view, Qt::Key_Tab);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(view->toPlainText(), QStringLiteral("text"));
}

void TestPlainTextView::mouse()
{
    auto view = shownView(kPoem);
    // Unwrapped, each line is one row, so character rectangles are simple to aim at.
    view->setWrapping(false);
    QWidget *area = view->viewport();
    // A click puts the caret where it is, a drag selects, a double click selects a word.
    const QRect second = view->characterRect(13);
    QVERIFY(second.isValid());
    // One pixel inside the left edge of character 13, in "second", puts the caret before it.
    QTest::mouseClick(area, Qt::LeftButton, {}, second.topLeft() + QPoint(1, second.height() / 2));
    QCOMPARE(view->cursorPosition(), 13);
    QVERIFY(!view->hasSelection());

    const QRect fourth = view->characterRect(25);
    // Pressing at character 1 and releasing at 25 selects 1..25, across three lines.
    QTest::mousePress(area, Qt::LeftButton, {}, view->characterRect(1).topLeft() + QPoint(1, 2));
    QTest::mouseMove(area, fourth.topLeft() + QPoint(1, 2));
    QTest::mouseRelease(area, Qt::LeftButton, {}, fourth.topLeft() + QPoint(1, 2));
    QCOMPARE(view->selectionStart(), 1);
    QCOMPARE(view->selectionEnd(), 25);

    // A double click inside "fourth", offsets 19..25, selects that word.
    QTest::mouseDClick(area, Qt::LeftButton, {}, view->characterRect(21).center());
    QCOMPARE(view->selectedText(), QStringLiteral("fourth"));

    // The wheel scrolls.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("line %1").arg(i);
    view->appendLines(many.join(QLatin1Char('\n')));
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 100);
    const QPointF middle = QRectF(area->rect()).center();
    // An angle delta of -120 vertically is one wheel step down.
    QWheelEvent wheel(middle, area->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &wheel);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    // The scroll value counts lines: the first character of the line with that number is drawn
    // within 10 pixels of the top.
    const QRect top = view->characterRect(view->textLines().lineStart(view->verticalScrollBar()->value()));
    QVERIFY(top.isValid() && top.top() < 10);
}

void TestPlainTextView::find_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("found"); // -1: not found
    // "One two one\nTWO one two\nend": "two" at 4, 12, 20; "one" at 0, 8, 16; "end" at 24.
    const int back = QTextDocument::FindBackward;
    const int cased = QTextDocument::FindCaseSensitively;
    QTest::newRow("from-the-start") << 0 << 0 << "two" << 0 << 4;
    QTest::newRow("after-the-caret") << 5 << 5 << "two" << 0 << 12;
    // A selected match is skipped: from "two" at 4..7 the next is 12, matched regardless of case.
    QTest::newRow("after-a-selected-match") << 4 << 7 << "two" << 0 << 12;
    // Case-sensitive, "TWO" at 12 does not match, so 20 is found.
    QTest::newRow("case-sensitive-skips") << 4 << 7 << "two" << cased << 20;
    // No "one" follows 22, so the search wraps to "One" at 0.
    QTest::newRow("round-the-end") << 22 << 22 << "one" << 0 << 0;
    // The only "end" is the one selected, so wrapping finds it again.
    QTest::newRow("round-the-end-to-the-same") << 24 << 27 << "end" << 0 << 24;
    // Backward from the selection 16..19 finds the "one" at 8.
    QTest::newRow("backward") << 16 << 19 << "one" << back << 8;
    // Backward from 0..3 wraps to the last "two", at 20.
    QTest::newRow("backward-round-the-start") << 0 << 3 << "two" << back << 20;
    QTest::newRow("backward-case-sensitive") << 27 << 27 << "TWO" << (back | cased) << 12;
    // "on" only occurs inside words, so a whole-word search fails.
    QTest::newRow("whole-words") << 0 << 0 << "on" << int(QTextDocument::FindWholeWords) << -1;
    QTest::newRow("not-found") << 3 << 3 << "three" << 0 << -1;
    // The text searched for can span a line break: "one" at 8, the newline at 11, "TWO" at 12.
    QTest::newRow("across-lines") << 0 << 0 << "one\nTWO" << 0 << 8;
}

void TestPlainTextView::find()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, what);
    QFETCH(int, flags);
    QFETCH(int, found);
    auto view = shownView({"One two one", "TWO one two", "end"});
    view->setSelection(anchor, position);
    QCOMPARE(view->find(what, QTextDocument::FindFlags(flags)), found >= 0);
    // A failed search leaves the selection as it was.
    if (found < 0) {
        QCOMPARE(view->selectionStart(), std::min(anchor, position));
        QCOMPARE(view->selectionEnd(), std::max(anchor, position));
        return;
    }
    QCOMPARE(view->selectionStart(), found);
    QCOMPARE(view->selectionEnd(), found + what.size());
    // Compared in lower case since a case-insensitive find may select text in a different case.
    QCOMPARE(view->selectedText().toLower(), what.toLower());
}

void TestPlainTextView::wrapping()
{
    QStringList lines;
    // Each line is its number, a space and 300 w's, far wider than 400 pixels.
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("%1 %2").arg(i).arg(QString(300, QLatin1Char('w')));
    auto view = shownView(lines);
    QVERIFY(view->wrapping());
    // Wrapped, the first line takes several rows: its end is drawn below its start.
    const QRect start = view->characterRect(0);
    const QRect end = view->characterRect(view->textLines().lineEnd(0) - 1);
    QVERIFY(start.isValid() && end.isValid());
    QVERIFY(end.top() >= start.bottom());
    // Wrapped, nothing extends sideways, so the horizontal range is 0.
    QTRY_COMPARE(view->horizontalScrollBar()->maximum(), 0);
    QVERIFY(view->verticalScrollBar()->maximum() > 0);

    // Unwrapped, every line is one row and the view scrolls sideways.
    view->setWrapping(false);
    QVERIFY(!view->wrapping());
    QCOMPARE(view->characterRect(0).top(), start.top());
    QVERIFY(view->characterRect(view->textLines().lineEnd(0) - 1).isNull()); // off to the right
    QCOMPARE(view->characterRect(view->textLines().lineStart(1)).top(), start.top() + start.height());
    // The sideways range must cover at least half of the 300 w's at average width.
    QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 300 * QFontMetrics(view->font()).averageCharWidth() / 2);
    const int rows = (view->viewport()->height() - 8) / start.height();
    // The vertical maximum is the line count less the whole rows that fit, so the scroll value
    // counts lines.
    QCOMPARE(view->verticalScrollBar()->maximum(), 30 - rows);
    // The end of the first line scrolls into view.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_End);
    QVERIFY(view->horizontalScrollBar()->value() > 0);
    QVERIFY(view->characterRect(view->cursorPosition() - 1).isValid());

    // Back to wrapping, narrower: the ends of the lines are found at the bottom.
    view->setWrapping(true);
    view->resize(200, 300);
    view->setFocus();
    // Ctrl+End in the narrower wrapped view goes to the end of the text and scrolls to the bottom.
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view->cursorPosition(), view->toPlainText().size());
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    QVERIFY(view->characterRect(view->toPlainText().size() - 1).isValid());
    QVERIFY(!view->grab().isNull());
}

void TestPlainTextView::hugeLine_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("line");
    QString base64;
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // Each row is one 2 MiB line: the base64 text has no spaces to wrap at, the words text has
    // many.
    base64.reserve(2 * 1024 * 1024);
    for (int i = 0; i < 2 * 1024 * 1024; ++i)
        base64 += alphabet[(i * 7 + i / 64) % 64];
    QString words;
    while (words.size() < 2 * 1024 * 1024)
        words += QStringLiteral("a message with no line breaks at all, ");
    // Both texts are run wrapped and unwrapped.
    QTest::newRow("base64-wrapped") << true << base64;
    QTest::newRow("base64-unwrapped") << false << base64;
    QTest::newRow("words-wrapped") << true << words;
    QTest::newRow("words-unwrapped") << false << words;
}

void TestPlainTextView::hugeLine()
{
    QFETCH(bool, wrap);
    QFETCH(QString, line);
    auto view = shownView();
    view->setWrapping(wrap);
    view->appendLines(QStringLiteral("before"));
    view->appendLines(line);
    view->appendLines(QStringLiteral("after"));
    // The huge line stays one line between "before" and "after".
    QCOMPARE(view->lineCount(), 3);
    QVERIFY(!view->grab().isNull());
    // The whole of it scrolls into reach, to its end and the line after it.
    view->setFocus();
    // Down moves to the huge line, End to its end at lineEnd(1).
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_End);
    const qsizetype end = view->textLines().lineEnd(1);
    QCOMPARE(view->cursorPosition(), end);
    // The rectangle of its last character is valid, so the view scrolled it into sight.
    QVERIFY(view->characterRect(end - 1).isValid());
    QVERIFY(!view->grab().isNull());
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(view->characterRect(view->toPlainText().size() - 1).isValid());
    // Ctrl+End ends on the short "after": wrapped, that is the bottom; unwrapped, the view scrolls
    // back to column 0.
    if (wrap)
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    else
        QCOMPARE(view->horizontalScrollBar()->value(), 0);
    // Back to its middle with the scroll bar, and a selection of all of it copied.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    QVERIFY(!view->grab().isNull());
    // Selecting from the line's start to its end gives exactly its length.
    view->setSelection(view->textLines().lineStart(1), end);
    QCOMPARE(view->selectedText().size(), line.size());
    QVERIFY(!view->grab().isNull());
}

void TestPlainTextView::fontChangesRows()
{
    auto view = shownView(kPoem);
    view->setWrapping(false);
    // Character 11 starts the second line.
    const QRect before = view->characterRect(11);
    QFont big = view->font();
    big.setPixelSize(40);
    view->setFont(big);
    QCOMPARE(view->font().pixelSize(), 40);
    const QRect after = view->characterRect(11);
    QVERIFY(after.height() > before.height());
    QCOMPARE(after.top(), view->characterRect(0).bottom() + 1);
}

void TestPlainTextView::accessibleText_data()
{
    // kPoem: "first line\nsecond\n\nfourth and last".
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Line ranges include the trailing newline; the last line has none.
    const int line = QAccessible::LineBoundary;
    QTest::newRow("line-first") << 3 << line << "first line\n" << "" << "second\n";
    QTest::newRow("line-middle") << 12 << line << "second\n" << "first line\n" << "\n";
    // Offset 18 is the empty line, which is only its newline.
    QTest::newRow("line-empty") << 18 << line << "\n" << "second\n" << "fourth and last";
    // Nothing follows the last line, so the text after it is empty.
    QTest::newRow("line-last") << 25 << line << "fourth and last" << "\n" << "";
    // Sentence boundaries are treated as line boundaries.
    QTest::newRow("sentence-is-the-line") << 12 << int(QAccessible::SentenceBoundary) << "second\n" << "first line\n" << "\n";
    QTest::newRow("char") << 1 << int(QAccessible::CharBoundary) << "i" << "f" << "r";
    // At 7 the word is "line"; the space before it and the newline after it count as pieces of
    // their own.
    QTest::newRow("word") << 7 << int(QAccessible::WordBoundary) << "line" << " " << "\n";
    // Offset 31 is in "last", the final word, with nothing after it.
    QTest::newRow("word-last") << 31 << int(QAccessible::WordBoundary) << "last" << " " << "";
}

void TestPlainTextView::accessibleText()
{
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, at);
    QFETCH(QString, before);
    QFETCH(QString, after);
    auto view = shownView(kPoem);
    view->setAccessibleName(QStringLiteral("Message"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.get());
    QVERIFY(accessible);
    // The role is EditableText while the state is read-only and multi-line.
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Message"));
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 34);
    QCOMPARE(text->text(0, 34), kPoem.join(QLatin1Char('\n')));
    // text(start, end) excludes end: 6..17 is "line\nsecond".
    QCOMPARE(text->text(6, 17), QStringLiteral("line\nsecond"));
    const auto type = QAccessible::TextBoundaryType(boundary);
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(offset, type, &start, &end), at);
    QCOMPARE(text->text(start, end), at);
    // The offset lies in [start, end), except at the very end of the text where end is 34.
    QVERIFY(start <= offset && (offset < end || end == 34));
    QCOMPARE(text->textBeforeOffset(offset, type, &start, &end), before);
    // An empty before or after text has no range to check.
    if (!before.isEmpty())
        QCOMPARE(text->text(start, end), before);
    QCOMPARE(text->textAfterOffset(offset, type, &start, &end), after);
    if (!after.isEmpty())
        QCOMPARE(text->text(start, end), after);
}

void TestPlainTextView::accessibleSelectionAndCursor()
{
    auto view = shownView(kPoem);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(view.get())->textInterface();
    QVERIFY(text);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(text->cursorPosition(), 0);
    // setSelection(11, 17) puts the caret at 17, which the accessible cursor reports.
    view->setSelection(11, 17);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 11);
    QCOMPARE(end, 17);
    QCOMPARE(text->cursorPosition(), 17);
    // A screen reader moves the caret and selects.
    text->setCursorPosition(3);
    QCOMPARE(view->cursorPosition(), 3);
    QVERIFY(!view->hasSelection());
    // Selection 0 set to 19..34 selects the last line.
    text->setSelection(0, 19, 34);
    QCOMPARE(view->selectedText(), QStringLiteral("fourth and last"));
    text->removeSelection(0);
    QVERIFY(!view->hasSelection());
    // Where characters are on screen, and back.
    const QRect rect = text->characterRect(12);
    QVERIFY(rect.isValid());
    // A point left of the character's centre still maps back to offset 12.
    QCOMPARE(text->offsetAtPoint(rect.center() - QPoint(rect.width() / 4, 0)), 12);
    // Scrolling to 30..34 makes character 33 visible.
    text->scrollToSubstring(30, 34);
    QVERIFY(text->characterRect(33).isValid());
}

QTEST_MAIN(TestPlainTextView)
#include "tst_plaintextview.moc"
