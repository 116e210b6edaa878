// Selecting in the text view: by keys and by the mouse, copying, the Tab key, and finding.
#include "PlainTextViewTests.h"
#include "TestClasses.h"
#include "textview/PlainTextViewAccessible.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTestEventList>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QTest>

using namespace vellmo::test::textview;

class TestPlainTextViewSelection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void selectionAndCopy_data();
    void selectionAndCopy();
    void keys_data();
    void keys();
    void tabLeavesTheView();
    void mouse();
    void find_data();
    void find();
};

void TestPlainTextViewSelection::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    installPlainTextViewAccessible();
}

void TestPlainTextViewSelection::selectionAndCopy_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("selected");
    QTest::newRow("in-a-line") << 0 << 5 << "first";
    QTest::newRow("backwards") << 5 << 0 << "first";
    QTest::newRow("across-lines") << 6 << 14 << "line\nsec";
    QTest::newRow("empty-line-in-it") << 11 << 20 << "second\n\nf";
    QTest::newRow("to-the-end") << 19 << 34 << "fourth and last";
    QTest::newRow("beyond-the-end-is-the-end") << 19 << 99 << "fourth and last";
}

void TestPlainTextViewSelection::selectionAndCopy()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, selected);
    auto view = shownView(kPoem);
    view->setSelection(anchor, position);
    QCOMPARE(view->selectedText(), selected);
    QCOMPARE(view->cursorPosition(), std::min<qsizetype>(position, view->toPlainText().size()));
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

void TestPlainTextViewSelection::keys_data()
{
    // kPoem: "first line\nsecond\n\nfourth and last", 34 characters; lines start at 0, 11, 18, 19.
    QTest::addColumn<int>("start");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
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
    QTest::newRow("down-to-a-shorter-line-ends-in-it") << 10 << keys({{Qt::Key_Down, none}}) << 17 << 17;
    QTest::newRow("shift-down-twice") << 0 << keys({{Qt::Key_Down, shift}, {Qt::Key_Down, shift}}) << 0 << 18;
    QTest::newRow("up") << 21 << keys({{Qt::Key_Up, none}}) << 18 << 18;
    QTest::newRow("up-on-the-first-line-stays-in-it") << 3 << keys({{Qt::Key_Up, none}}) << 3 << 3;
    QTest::newRow("ctrl-end") << 3 << keys({{Qt::Key_End, Qt::ControlModifier}}) << 34 << 34;
    QTest::newRow("ctrl-shift-home") << 21 << keys({{Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier}}) << 21 << 0;
    QTest::newRow("page-down-then-ctrl-home") << 0 << keys({{Qt::Key_PageDown, none}, {Qt::Key_Home, Qt::ControlModifier}}) << 0 << 0;
    QTest::newRow("shift-page-down-to-the-last-line") << 0 << keys({{Qt::Key_PageDown, shift}}) << 0 << 19;
    QTest::newRow("ctrl-a") << 4 << keys({{Qt::Key_A, Qt::ControlModifier}}) << 0 << 34;
    QTest::newRow("right-ends-a-selection") << 0 << keys({{Qt::Key_End, shift}, {Qt::Key_Right, none}}) << 10 << 10;
    QTest::newRow("typing-changes-nothing") << 4 << keys({{Qt::Key_X, none}, {Qt::Key_Delete, none}, {Qt::Key_Backspace, none}}) << 4 << 4;
}

void TestPlainTextViewSelection::keys()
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
    QCOMPARE(view->selectionStart(), std::min(anchor, caret));
    QCOMPARE(view->selectionEnd(), std::max(anchor, caret));
    QCOMPARE(view->toPlainText(), kPoem.join(QLatin1Char('\n')));
}

void TestPlainTextViewSelection::tabLeavesTheView()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new PlainTextView;
    auto *field = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(field);
    view->appendLines(QStringLiteral("text"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Tab);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(view->toPlainText(), QStringLiteral("text"));
}

void TestPlainTextViewSelection::mouse()
{
    auto view = shownView(kPoem);
    view->setWrapping(false);
    QWidget *area = view->viewport();
    // A click puts the caret where it is, a drag selects, a double click selects a word.
    const QRect second = view->characterRect(13);
    QVERIFY(second.isValid());
    QTest::mouseClick(area, Qt::LeftButton, {}, second.topLeft() + QPoint(1, second.height() / 2));
    QCOMPARE(view->cursorPosition(), 13);
    QVERIFY(!view->hasSelection());

    const QRect fourth = view->characterRect(25);
    QTest::mousePress(area, Qt::LeftButton, {}, view->characterRect(1).topLeft() + QPoint(1, 2));
    QTest::mouseMove(area, fourth.topLeft() + QPoint(1, 2));
    QTest::mouseRelease(area, Qt::LeftButton, {}, fourth.topLeft() + QPoint(1, 2));
    QCOMPARE(view->selectionStart(), 1);
    QCOMPARE(view->selectionEnd(), 25);

    QTest::mouseDClick(area, Qt::LeftButton, {}, view->characterRect(21).center());
    QCOMPARE(view->selectedText(), QStringLiteral("fourth"));

    // The wheel scrolls.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("line %1").arg(i);
    view->appendLines(many.join(QLatin1Char('\n')));
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 100);
    const QPointF middle = QRectF(area->rect()).center();
    QWheelEvent wheel(middle, area->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &wheel);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    const QRect top = view->characterRect(view->textLines().lineStart(view->verticalScrollBar()->value()));
    QVERIFY(top.isValid() && top.top() < 10);
}

void TestPlainTextViewSelection::find_data()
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
    QTest::newRow("after-a-selected-match") << 4 << 7 << "two" << 0 << 12;
    QTest::newRow("case-sensitive-skips") << 4 << 7 << "two" << cased << 20;
    QTest::newRow("round-the-end") << 22 << 22 << "one" << 0 << 0;
    QTest::newRow("round-the-end-to-the-same") << 24 << 27 << "end" << 0 << 24;
    QTest::newRow("backward") << 16 << 19 << "one" << back << 8;
    QTest::newRow("backward-round-the-start") << 0 << 3 << "two" << back << 20;
    QTest::newRow("backward-case-sensitive") << 27 << 27 << "TWO" << (back | cased) << 12;
    QTest::newRow("whole-words") << 0 << 0 << "on" << int(QTextDocument::FindWholeWords) << -1;
    QTest::newRow("not-found") << 3 << 3 << "three" << 0 << -1;
    QTest::newRow("across-lines") << 0 << 0 << "one\nTWO" << 0 << 8;
}

void TestPlainTextViewSelection::find()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, what);
    QFETCH(int, flags);
    QFETCH(int, found);
    auto view = shownView({"One two one", "TWO one two", "end"});
    view->setSelection(anchor, position);
    QCOMPARE(view->find(what, QTextDocument::FindFlags(flags)), found >= 0);
    if (found < 0) {
        QCOMPARE(view->selectionStart(), std::min(anchor, position));
        QCOMPARE(view->selectionEnd(), std::max(anchor, position));
        return;
    }
    QCOMPARE(view->selectionStart(), found);
    QCOMPARE(view->selectionEnd(), found + what.size());
    QCOMPARE(view->selectedText().toLower(), what.toLower());
}

VELLMO_TEST_CLASS(TestPlainTextViewSelection);

#include "plaintextview_selection.moc"
