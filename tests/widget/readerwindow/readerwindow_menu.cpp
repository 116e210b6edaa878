// A reader window's context menu: copying to the clipboard, a font of the window's own, and
// wrapping long lines, a choice the next reader takes over.
#include "ReaderWindowTests.h"
#include "TestClasses.h"

#include <QAction>
#include <QClipboard>
#include <QFontDialog>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vellmo::test;
using namespace vellmo::test::readerwindow;

namespace {

// Looks an action up by its object name among the reader's children. findChild returns null when
// no child has that name, and the tests use the result directly.
QAction *readerAction(const ReaderWindow *reader, const char *name)
{
    return reader->findChild<QAction *>(QLatin1String(name));
}

// Chooses `family` at `size` in the next font dialog, and confirms or cancels it.
void chooseFont(Mailbox &box, const QString &family, int size, bool confirm)
{
    // The handler is stored and runs only when the next dialog opens, after chooseFont has
    // returned. Capturing by value keeps family, size and confirm alive until then.
    box.answer([=](QDialog *dialog) {
        // A dialog that is not a QFontDialog still gets accepted or rejected, so the test goes on,
        // and the className check catches the wrong dialog.
        if (auto *fonts = qobject_cast<QFontDialog *>(dialog)) {
            QFont font(family);
            font.setPointSize(size);
            fonts->setCurrentFont(font);
        }
        if (confirm)
            dialog->accept();
        else
            dialog->reject();
    });
}

} // namespace

class TestReaderWindowMenu : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void copyToClipboard_data();
    void copyToClipboard();
    void copyTakesAllOfABigArrival();
    void fontPerWindow();
    void fontDialogCancelled();
    void wrapToggle();
    void wrapChoiceCarriesToTheNextReader();
};

void TestReaderWindowMenu::initTestCase()
{
    // Readers open and close in every test. Without this, closing the last window would quit the
    // application between test functions.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindowMenu::copyToClipboard_data()
{
    // from and length are character offsets into "Subject: hi\n\nHello there". "Subject: " takes
    // indices 0 to 8, "hi" is at 9 and 10, the two newlines at 11 and 12, so "Hello" runs from 13
    // to 17.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("copied");
    const QString all = QStringLiteral("Subject: hi\n\nHello there");
    QTest::newRow("selection-copies-just-that") << 13 << 5 << "Hello";
    QTest::newRow("selection-across-lines") << 9 << 6 << "hi\n\nHe";
    // A length of zero leaves nothing selected, and copying then takes the whole text.
    QTest::newRow("nothing-selected-copies-all") << 0 << 0 << all;
}

void TestReaderWindowMenu::copyToClipboard()
{
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, copied);
    Mailbox box;
    ReaderWindow *reader = box.readMessage(0, {"Subject: hi", "", "Hello there"});
    PlainTextView *view = reader->view();
    QCOMPARE(view->toPlainText(), QStringLiteral("Subject: hi\n\nHello there"));
    // The end is exclusive: 13 to 18 selects the five letters of "Hello".
    view->setSelection(from, from + length);
    // Other text on the clipboard makes a copy that does nothing fail the comparison below.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    readerAction(reader, "copyAction")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Nothing selected: the whole message stays selected afterwards.
    QCOMPARE(view->selectedText(), copied);
}

// Every line of an arrival shows at once, so copying takes all of them.
void TestReaderWindowMenu::copyTakesAllOfABigArrival()
{
    Mailbox box;
    // The reader opens before the server answers. "+OK" and "first" follow, then 3000 numbered
    // lines arrive in one CRLF-ended chunk, giving 1 + 3000 = 3001 lines.
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("first");
    const QByteArrayList rest = numberedLines(3000);
    box.net.deliver(rest.join("\r\n") + "\r\n");
    QCOMPARE(reader->lineCount(), 3001);
    // Clearing first means stale clipboard text cannot pass.
    QGuiApplication::clipboard()->clear();
    readerAction(reader, "copyAction")->trigger();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Exactly 3001 pieces means the copy ends without a trailing newline, which would add an empty
    // 3002nd piece.
    QCOMPARE(copied.size(), 3001);
    QCOMPARE(copied.first(), QStringLiteral("first"));
    QCOMPARE(copied.last(), QString::fromLatin1(rest.last()));
}

void TestReaderWindowMenu::fontPerWindow()
{
    Mailbox box;
    ReaderWindow *first = box.readMessage(0, {"one"});
    ReaderWindow *second = box.readMessage(1, {"two"});
    // Both readers start alike, so the second one's font stands for the standard font.
    const QFont standard = second->view()->font();
    QCOMPARE(first->view()->font(), standard);
    const QFont listFont = box.list()->font();
    const QString family = otherFontFamily(standard);
    // otherFontFamily yields an empty name when no family other than the standard one is found.
    QVERIFY2(!family.isEmpty(), "a second font family is needed");

    // Four points larger, so the size change shows even apart from the family.
    chooseFont(box, family, standard.pointSize() + 4, true);
    readerAction(first, "fontAction")->trigger();
    QVERIFY(box.dialog().seen);
    QCOMPARE(box.dialog().className, QStringLiteral("QFontDialog"));
    QCOMPARE(first->view()->font().family(), family);
    QCOMPARE(first->view()->font().pointSize(), standard.pointSize() + 4);
    QCOMPARE(second->view()->font(), standard);
    // The main window's list keeps its font, and a new reader starts with the standard one.
    QCOMPARE(box.list()->font(), listFont);
    ReaderWindow *third = box.readMessage(2, {"three"});
    QCOMPARE(third->view()->font(), standard);

    // The dialog opens with the window's current font.
    QFont offered;
    // Capturing by reference is sound here, because the handler runs inside the trigger below
    // while offered is still in scope.
    box.answer([&](QDialog *dialog) {
        if (auto *fonts = qobject_cast<QFontDialog *>(dialog))
            offered = fonts->currentFont();
        // Rejecting keeps the font, which the check after the trigger confirms.
        dialog->reject();
    });
    readerAction(first, "fontAction")->trigger();
    QCOMPARE(offered.family(), family);
    QCOMPARE(first->view()->font().family(), family);
}

void TestReaderWindowMenu::fontDialogCancelled()
{
    Mailbox box;
    ReaderWindow *reader = box.readMessage(0, {"one"});
    const QFont before = reader->view()->font();
    const QString family = otherFontFamily(before);
    QVERIFY2(!family.isEmpty(), "a second font family is needed");
    // confirm is false, so the dialog is rejected after the family is set.
    chooseFont(box, family, before.pointSize() + 4, false);
    readerAction(reader, "fontAction")->trigger();
    QVERIFY(box.dialog().seen);
    QCOMPARE(reader->view()->font(), before);
}

void TestReaderWindowMenu::wrapToggle()
{
    Mailbox box;
    ReaderWindow *reader = box.readMessage(0, {"short", QByteArray(2000, 'x'), "end"});
    // At 400 pixels wide, the 2000-character line cannot fit without wrapping.
    reader->resize(400, 300);
    QAction *wrap = readerAction(reader, "wrapAction");
    QVERIFY(wrap && wrap->isCheckable());
    QVERIFY(wrap->isChecked());
    QVERIFY(reader->wrapping());
    // The spy is made before any toggle, so it counts only the changes below.
    QSignalSpy changed(reader, &ReaderWindow::wrappingChanged);
    // Letting pending layout run makes the scroll bar's maximum reflect wrapping.
    QCoreApplication::processEvents();
    QCOMPARE(reader->view()->horizontalScrollBar()->maximum(), 0);

    wrap->trigger();
    QVERIFY(!reader->wrapping());
    QVERIFY(!reader->view()->wrapping());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.last().first().toBool(), false);
    // The long line now runs on: the view scrolls sideways.
    QTRY_VERIFY(reader->view()->horizontalScrollBar()->maximum() > 0);

    // Set from code rather than the menu: the checkable action follows the reader's state too.
    reader->setWrapping(true);
    QVERIFY(wrap->isChecked());
    QVERIFY(reader->view()->wrapping());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().first().toBool(), true);
    // Setting the same value again emits nothing, so the count stays at 2.
    reader->setWrapping(true);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(viewLines(reader).size(), 3);
}

// The wrap choice made in one reader is the main window's to keep, and the next reader
// starts with it.
void TestReaderWindowMenu::wrapChoiceCarriesToTheNextReader()
{
    Mailbox box;
    // The main window's wrap setting starts on.
    QVERIFY(box.form->wrapLines());
    ReaderWindow *first = box.read(0);
    box.server("+OK");
    QVERIFY(first->wrapping());
    // Turning wrapping off in one reader turns off the main window's setting at once.
    first->setWrapping(false);
    QVERIFY(!box.form->wrapLines());
    // The lone "." ends the first reply before the second reader is opened.
    box.server(".");
    ReaderWindow *second = box.read(1);
    QVERIFY(!second->wrapping());
    QVERIFY(!second->view()->wrapping());
}

VELLMO_TEST_CLASS(TestReaderWindowMenu);

#include "readerwindow_menu.moc"
