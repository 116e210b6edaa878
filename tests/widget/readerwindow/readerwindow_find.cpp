// A reader window's find bar: Ctrl+F, Enter and Shift+Enter, the buttons, Match Case, "Not
// found", and Esc closing the bar before the window.
#include "ReaderWindowTests.h"
#include "TestClasses.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace vellmo::test;
using namespace vellmo::test::readerwindow;

class TestReaderWindowFind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void findBar();
    void findBarEscapeThenWindowEscape();
};

void TestReaderWindowFind::initTestCase()
{
    // Reader windows are closed and freed during these tests. By default, Qt quits the application
    // when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindowFind::findBar()
{
    Mailbox box;
    ReaderWindow *reader = box.readMessage(0, {"alpha Beta", "gamma beta", "delta BETA"});
    PlainTextView *view = reader->view();
    auto *bar = reader->findChild<QWidget *>(QStringLiteral("findBar"));
    auto *field = reader->findChild<QLineEdit *>(QStringLiteral("findEdit"));
    auto *previous = reader->findChild<QPushButton *>(QStringLiteral("previousButton"));
    auto *next = reader->findChild<QPushButton *>(QStringLiteral("nextButton"));
    auto *matchCase = reader->findChild<QCheckBox *>(QStringLiteral("matchCaseBox"));
    auto *result = reader->findChild<QLabel *>(QStringLiteral("findStatus"));
    // The widgets are found by object name, so renaming one in the window fails here rather than
    // as a null dereference later.
    QVERIFY(bar && field && previous && next && matchCase && result);
    QCOMPARE(accessibleName(field), QStringLiteral("Find"));
    QCOMPARE(accessibleName(previous), QStringLiteral("Previous"));
    QCOMPARE(accessibleName(next), QStringLiteral("Next"));
    QCOMPARE(accessibleName(matchCase), QStringLiteral("Match Case"));
    QVERIFY(!bar->isVisible());

    reader->activateWindow();
    // Window activation happens asynchronously, and the Ctrl+F shortcut only reaches an active
    // window.
    QTRY_VERIFY(reader->isActiveWindow());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), field);

    // Enter finds the next match, Shift+Enter the one before, either round the end.
    QTest::keyClicks(field, QStringLiteral("beta"));
    // Beta starts at 6 in "alpha Beta". Each line is 10 characters plus one separator, so beta in
    // line two starts at 17 and BETA in line three at 28. Shift+Enter from 6 wraps to 28, and
    // Enter from 28 wraps back to 6.
    const QList<std::pair<Qt::KeyboardModifiers, int>> steps = {{Qt::NoModifier, 6},     {Qt::NoModifier, 17},
                                                                 {Qt::ShiftModifier, 6},  {Qt::ShiftModifier, 28},
                                                                 {Qt::NoModifier, 6}};
    for (const auto &[modifiers, start] : steps) {
        QTest::keyClick(field, Qt::Key_Return, modifiers);
        QCOMPARE(view->selectionStart(), start);
        // Without Match Case, the search ignores case, so all three spellings are matches.
        QCOMPARE(view->selectedText().toLower(), QStringLiteral("beta"));
        QCOMPARE(result->text(), QString());
    }
    // Match Case: only "Beta" is found, by either button.
    matchCase->click();
    // The field still holds lowercase "beta". With Match Case on, Next from the match at 6 moves
    // to the only exact match, at 17.
    next->click();
    QCOMPARE(view->selectionStart(), 17);
    field->setText(QStringLiteral("Beta"));
    previous->click();
    QCOMPARE(view->selectionStart(), 6);
    next->click();
    // "Beta" occurs once, so Next wraps around and selects the same match again.
    QCOMPARE(view->selectionStart(), 6);
    QCOMPARE(view->selectedText(), QStringLiteral("Beta"));

    // Nothing found: the bar says so, and the selection stays.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("zeta"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(result->text(), QStringLiteral("Not found"));
    // The status text is also the label's accessible name, so screen readers hear the same result.
    QCOMPARE(accessibleName(result), QStringLiteral("Not found"));
    QCOMPARE(view->selectedText(), QStringLiteral("Beta"));
    // Typing again clears it.
    QTest::keyClick(field, Qt::Key_Backspace);
    // Any edit of the field clears the "Not found" message.
    QCOMPARE(result->text(), QString());
}

void TestReaderWindowFind::findBarEscapeThenWindowEscape()
{
    Mailbox box;
    ReaderWindow *reader = box.readMessage(0, {"one"});
    // The QPointer becomes null when the window is destroyed, so deletion can be tested without
    // touching a freed object.
    const QPointer<ReaderWindow> alive(reader);
    auto *bar = reader->findChild<QWidget *>(QStringLiteral("findBar"));
    auto *field = reader->findChild<QLineEdit *>(QStringLiteral("findEdit"));
    reader->activateWindow();
    QTRY_VERIFY(reader->isActiveWindow());
    reader->view()->setFocus();
    QTest::keyClick(reader->view(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // The first Esc closes the bar and gives the view the focus back.
    QTest::keyClick(field, Qt::Key_Escape);
    // Deferred deletions are run first, so a window wrongly closed by this first Esc would already
    // show as a null pointer.
    runDeferredDeletes();
    QVERIFY(alive);
    QVERIFY(!bar->isVisible());
    QVERIFY(reader->isVisible());
    // Focus moves asynchronously, hence the retry.
    QTRY_COMPARE(QApplication::focusWidget(), reader->view());
    // The next closes the window.
    QTest::keyClick(reader->view(), Qt::Key_Escape);
    runDeferredDeletes();
    QVERIFY(alive.isNull());
}

VELLMO_TEST_CLASS(TestReaderWindowFind);

#include "readerwindow_find.moc"
