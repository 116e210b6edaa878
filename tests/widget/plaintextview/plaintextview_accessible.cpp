// What a screen reader gets of the text view: its text by characters, words and lines, the
// caret and the selection.
#include "PlainTextViewTests.h"
#include "TestClasses.h"
#include "textview/PlainTextViewAccessible.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QTest>

using namespace vellmo::test::textview;

class TestPlainTextViewAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void accessibleText_data();
    void accessibleText();
    void accessibleSelectionAndCursor();
};

void TestPlainTextViewAccessible::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    installPlainTextViewAccessible();
}

void TestPlainTextViewAccessible::accessibleText_data()
{
    // kPoem: "first line\nsecond\n\nfourth and last".
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const int line = QAccessible::LineBoundary;
    QTest::newRow("line-first") << 3 << line << "first line\n" << "" << "second\n";
    QTest::newRow("line-middle") << 12 << line << "second\n" << "first line\n" << "\n";
    QTest::newRow("line-empty") << 18 << line << "\n" << "second\n" << "fourth and last";
    QTest::newRow("line-last") << 25 << line << "fourth and last" << "\n" << "";
    QTest::newRow("sentence-is-the-line") << 12 << int(QAccessible::SentenceBoundary) << "second\n" << "first line\n" << "\n";
    QTest::newRow("char") << 1 << int(QAccessible::CharBoundary) << "i" << "f" << "r";
    QTest::newRow("word") << 7 << int(QAccessible::WordBoundary) << "line" << " " << "\n";
    QTest::newRow("word-last") << 31 << int(QAccessible::WordBoundary) << "last" << " " << "";
}

void TestPlainTextViewAccessible::accessibleText()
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
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Message"));
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 34);
    QCOMPARE(text->text(0, 34), kPoem.join(QLatin1Char('\n')));
    QCOMPARE(text->text(6, 17), QStringLiteral("line\nsecond"));
    const auto type = QAccessible::TextBoundaryType(boundary);
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(offset, type, &start, &end), at);
    QCOMPARE(text->text(start, end), at);
    QVERIFY(start <= offset && (offset < end || end == 34));
    QCOMPARE(text->textBeforeOffset(offset, type, &start, &end), before);
    if (!before.isEmpty())
        QCOMPARE(text->text(start, end), before);
    QCOMPARE(text->textAfterOffset(offset, type, &start, &end), after);
    if (!after.isEmpty())
        QCOMPARE(text->text(start, end), after);
}

void TestPlainTextViewAccessible::accessibleSelectionAndCursor()
{
    auto view = shownView(kPoem);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(view.get())->textInterface();
    QVERIFY(text);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(text->cursorPosition(), 0);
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
    text->setSelection(0, 19, 34);
    QCOMPARE(view->selectedText(), QStringLiteral("fourth and last"));
    text->removeSelection(0);
    QVERIFY(!view->hasSelection());
    // Where characters are on screen, and back.
    const QRect rect = text->characterRect(12);
    QVERIFY(rect.isValid());
    QCOMPARE(text->offsetAtPoint(rect.center() - QPoint(rect.width() / 4, 0)), 12);
    text->scrollToSubstring(30, 34);
    QVERIFY(text->characterRect(33).isValid());
}

VELLMO_TEST_CLASS(TestPlainTextViewAccessible);

#include "plaintextview_accessible.moc"
