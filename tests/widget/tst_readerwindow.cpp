// Reader windows, driven through the main window: one per read, created hidden, shown when the
// server accepts, filled as the message arrives, kept open while it does and freed once closed;
// with copy to the clipboard, a font of their own, wrapping, a find bar, the keys that close
// them and their place beside the main window.
#include "FakeServerWindow.h"
#include "text/DisplayText.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"
#include "ui/reader/ReaderWindow.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vellmo::test;

namespace {

// The main window over a fake transport, logged in and listing messages 1 to 3. Its readers
// open on the Source tab: these tests look at the message as it was received.
class Mailbox : public FakeServerWindow {
public:
    Mailbox()
    {
        // The setting is made before list() so every reader this box opens starts on the Source
        // tab. Each listed entry is a number and a size, so row 0 of the list is message 1:
        // read(1) sends "retr 2".
        form->setReadersShowSource(true);
        list({"1 1000", "2 1000", "3 1000"});
    }
};

// QString::split keeps empty parts, so an empty view gives one empty string, not an empty list. A
// blank line in the middle gives an empty entry, as the "first-line-empty" row expects.
QStringList viewLines(const ReaderWindow *reader)
{
    return reader->view()->toPlainText().split(QLatin1Char('\n'));
}

// Finds the action by object name among all the reader's children, whichever menu holds it. It
// returns null when no child has that name, and callers trigger the result directly.
QAction *readerAction(const ReaderWindow *reader, const char *name)
{
    return reader->findChild<QAction *>(QLatin1String(name));
}

// Chooses `family` at `size` in the next font dialog, and confirms or cancels it.
void chooseFont(Mailbox &box, const QString &family, int size, bool confirm)
{
    // The handler captures family, size and confirm by value, since it runs later, when the action
    // opens the dialog. The font is set only on a QFontDialog, but accept or reject happens for
    // any dialog.
    box.answer([=](QDialog *dialog) {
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

// Lets deleteLater() take effect, as the event loop would.
void runDeferredDeletes()
{
    // A close that frees a reader only queues its deletion. Until this runs, a QPointer to it
    // stays set, so every check for a freed window calls this first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArrayList numberedLines(int count)
{
    QByteArrayList lines;
    for (int i = 0; i < count; ++i)
        lines << "line " + QByteArray::number(i) + " of a longer message, with some text to fill it";
    return lines;
}

} // namespace

// Qt Test runs each private slot as one test, in the order declared. Each *_data slot supplies
// rows to the slot of the same name without the suffix.
class TestReaderWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void createdHiddenShownOnAccept();
    void viewSettings();
    void messageLines_data();
    void messageLines();
    void firstLinesShowAtOnce();
    void closeRefusedWhileReceivingThenFreed();
    void earlierReaderClosesWhileNewerReceives();
    void cutShortKeepsLinesAndAllowsClose_data();
    void cutShortKeepsLinesAndAllowsClose();
    void timeOutBeforeAcceptLeavesNoWindow();
    void refusedReadLeavesNoWindow();
    void twoReadsTwoWindows();
    void copyToClipboard_data();
    void copyToClipboard();
    void copyTakesAllOfABigArrival();
    void fontPerWindow();
    void fontDialogCancelled();
    void manyLinesShowAtOnce();
    void linesShowAsTheyArrive();
    void linesOfManyArrivalsInOrder();
    void longLinesShowAtOnce();
    void keysClose_data();
    void keysClose();
    void findBar();
    void findBarEscapeThenWindowEscape();
    void wrapToggle();
    void placeBeside_data();
    void placeBeside();
    void wrapChoiceCarriesToTheNextReader();
    void openedBesideTheMainWindow();
};

void TestReaderWindow::initTestCase()
{
    // The tests open and close many reader windows, and closing the last visible one must not end
    // the run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindow::createdHiddenShownOnAccept()
{
    Mailbox box;
    QCOMPARE(box.readers().size(), 0);
    QVERIFY(!box.form->latestReader());
    // read() takes a zero-based list row, so row 1 sends "retr 2" and the window is titled for
    // message 2.
    ReaderWindow *reader = box.read(1);
    QCOMPARE(box.sent(), QByteArrayList{"retr 2"});
    QVERIFY(reader);
    QCOMPARE(box.readers(), QList<ReaderWindow *>{reader});
    QVERIFY(!reader->isVisible());
    QCOMPARE(reader->windowTitle(), QStringLiteral("Message 2"));
    QCOMPARE(reader->number(), 2u);
    // The reader has the main form as its parent but is still a top-level window of its own, and
    // not modal.
    QCOMPARE(reader->parentWidget(), box.form.get());
    QVERIFY(reader->isWindow());
    QVERIFY(!reader->isModal());

    // Only the server's acceptance shows the window; it then is receiving but holds no lines yet.
    box.server("+OK");
    QVERIFY(reader->isVisible());
    QVERIFY(reader->isReceiving());
    QCOMPARE(reader->lineCount(), 0);
}

void TestReaderWindow::viewSettings()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    PlainTextView *view = reader->view();
    QCOMPARE(view->objectName(), QStringLiteral("messageView"));
    QVERIFY(view->isReadOnly());
    QVERIFY(view->wrapping());
    // The view takes the tool-tip colours for its base and text, in both the active and inactive
    // colour groups.
    QCOMPARE(view->palette().color(QPalette::Active, QPalette::Base),
             view->palette().color(QPalette::Active, QPalette::ToolTipBase));
    QCOMPARE(view->palette().color(QPalette::Inactive, QPalette::Base),
             view->palette().color(QPalette::Inactive, QPalette::ToolTipBase));
    QCOMPARE(view->palette().color(QPalette::Active, QPalette::Text),
             view->palette().color(QPalette::Active, QPalette::ToolTipText));
    QCOMPARE(accessibleName(view), QStringLiteral("Message"));
    // Screen readers read either tab's text through the view's own text interface.
    for (PlainTextView *shown : {view, reader->readableView()->textView()}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(accessible && accessible->textInterface());
        QCOMPARE(accessible->role(), QAccessible::EditableText);
    }
    // With a custom policy the view only signals the request, and the reader shows its own menu
    // named "contextMenu".
    QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
    auto *menu = reader->findChild<QMenu *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions << action->text();
    // The empty caption in fourth place stands between Wrap Long Lines and Show Source.
    QCOMPARE(captions, (QStringList{"Copy To Clipboard", "Select Font", "Wrap Long Lines", "", "Show Source"}));

    // Typing changes nothing.
    box.server("+OK");
    // Each server() call hands over one whole reply line, which shows as one line of the message.
    box.server("text");
    view->setFocus();
    // The view is read-only, so the typed keys leave the text as it was.
    QTest::keyClicks(view, QStringLiteral("xyz"));
    QCOMPARE(viewLines(reader), QStringList{"text"});
}

void TestReaderWindow::messageLines_data()
{
    // Each arrival is handed to the transport exactly as given, line ends included. The "lines"
    // column is what the view must hold once the terminator has come.
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("three-lines") << QByteArrayList{"Subject: hi\r\n\r\nHello\r\n"} << QStringList{"Subject: hi", "", "Hello"};
    QTest::newRow("first-line-empty") << QByteArrayList{"\r\nbody\r\n"} << QStringList{"", "body"};
    QTest::newRow("status-words-are-plain-lines") << QByteArrayList{"+OK\r\n-ERR\r\n"} << QStringList{"+OK", "-ERR"};
    // Only a line that starts with two dots loses one: ".." becomes "." and "...x" becomes "..x",
    // while ".y" is kept whole.
    QTest::newRow("dot-stuffed-lines-lose-one-dot")
        << QByteArrayList{"..\r\n...x\r\n.y\r\n"} << QStringList{".", "..x", ".y"};
    QTest::newRow("utf8-shown-as-utf8") << QByteArrayList{"Gr\xC3\xBC\xC3\x9F" "e\r\n"}
                                        << QStringList{QStringLiteral("Gr\u00FC\u00DFe")};
    // The line is not valid UTF-8, so each byte becomes one character: 0xE9 shows as U+00E9, while
    // 0x80, a C1 control, becomes U+FFFD.
    QTest::newRow("other-bytes-one-character-each-c1-control-replaced")
        << QByteArrayList{"caf\xE9 \x80\r\n"} << QStringList{QStringLiteral("caf\u00E9 \uFFFD")};
    // A line feed alone ends no line: it shows, and cannot make the line look like two.
    QTest::newRow("controls-visible-tabs-kept")
        << QByteArrayList{"a\nb\x1B\t\x7F\r\n"} << QStringList{QStringLiteral("a^Jb^[\t^?")};
    // The three bytes the row name calls a bidi isolate become one U+FFFD, and the rest of the
    // line is kept.
    QTest::newRow("bidi-isolate-replaced")
        << QByteArrayList{"From: \xE2\x81\xA7x\r\n"} << QStringList{QStringLiteral("From: \uFFFDx")};
    QTest::newRow("blanks-kept") << QByteArrayList{"  indented  \r\n\ttab\r\n"} << QStringList{"  indented  ", "\ttab"};
    // The CR ends one arrival and its LF starts the next, yet they still end "Subject: hi" as one
    // line, with no control shown.
    QTest::newRow("line-split-across-arrivals")
        << QByteArrayList{"Subj", "ect: h", "i\r", "\nbody\r\n"} << QStringList{"Subject: hi", "body"};
    QTest::newRow("many-lines-in-separate-arrivals")
        << QByteArrayList{"a\r\n", "b\r\n", "c\r\n", "d\r\n"} << QStringList{"a", "b", "c", "d"};
}

void TestReaderWindow::messageLines()
{
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QStringList, lines);
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    // The arrivals go to the transport directly, not through server(), so lines can be cut
    // anywhere.
    for (const QByteArray &bytes : arrivals)
        box.net.deliver(bytes);
    // The terminator line ends the read: status "Done" and no longer receiving.
    box.server(".");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    QCOMPARE(viewLines(reader), lines);
    // The reader's own count and the view's count must agree with the text.
    QCOMPARE(reader->lineCount(), lines.size());
    QCOMPARE(reader->view()->lineCount(), lines.size());
    QVERIFY(!reader->isReceiving());
}

void TestReaderWindow::firstLinesShowAtOnce()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    // No event loop runs between the arrival and the check, so the first line must be in the view
    // straight away.
    box.server("Subject: hi");
    QCOMPARE(viewLines(reader), QStringList{"Subject: hi"});
    QCOMPARE(reader->lineCount(), 1);
}

void TestReaderWindow::closeRefusedWhileReceivingThenFreed()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    // The QPointer turns null once the reader is deleted, which is how the test tells a freed
    // window from a hidden one.
    const QPointer<ReaderWindow> alive(reader);
    box.server("+OK");
    box.server("Subject: hi");
    QVERIFY(reader->isVisible());
    const QString status = box.status();
    // close() returns false while the message is still arriving. The deferred deletes that follow
    // show nothing was queued either.
    QVERIFY(!reader->close());
    runDeferredDeletes();
    QVERIFY(alive);
    QVERIFY(reader->isVisible());
    // Refusing the close leaves the status and the retrieving phase untouched, so the read carries
    // on.
    QCOMPARE(box.status(), status);
    QCOMPARE(box.session().phase(), vellmo::Phase::Retrieving);

    box.server("more");
    box.server(".");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    QCOMPARE(viewLines(reader), (QStringList{"Subject: hi", "more"}));
    // After the terminator the same close succeeds, hides the window and queues its deletion. The
    // main window then lists no readers and has no latest one.
    QVERIFY(reader->close());
    QVERIFY(!reader->isVisible());
    runDeferredDeletes();
    QVERIFY(alive.isNull());
    QCOMPARE(box.readers().size(), 0);
    QVERIFY(!box.form->latestReader());
}

void TestReaderWindow::earlierReaderClosesWhileNewerReceives()
{
    Mailbox box;
    // readMessage() completes a whole read with the given lines, so the first reader is already
    // done receiving.
    ReaderWindow *first = box.readMessage(0, {"one"});
    const QPointer<ReaderWindow> firstAlive(first);
    ReaderWindow *second = box.read(1);
    QVERIFY(first != second);
    box.server("+OK");
    box.server("two");
    QCOMPARE(box.session().phase(), vellmo::Phase::Retrieving);
    // The session is still retrieving for the second reader, but the first, finished reader may
    // close; the refusal follows each reader's own state.
    QVERIFY(first->close());
    QVERIFY(!second->close());
    QVERIFY(second->isVisible());
    runDeferredDeletes();
    QVERIFY(firstAlive.isNull());
    QCOMPARE(box.readers(), QList<ReaderWindow *>{second});
    // The newer one goes on receiving.
    box.server("three");
    box.server(".");
    QCOMPARE(viewLines(second), (QStringList{"two", "three"}));
}

void TestReaderWindow::cutShortKeepsLinesAndAllowsClose_data()
{
    // "cut" names how the read is cut short; "status" is the main window's text afterwards.
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("status");
    QTest::newRow("time-out") << "time-out" << "Error - Server response timed out";
    QTest::newRow("server-closes") << "server-closes" << "Connection closed by host";
    QTest::newRow("user-disconnects") << "user-disconnects" << "Disconnected";
}

void TestReaderWindow::cutShortKeepsLinesAndAllowsClose()
{
    QFETCH(QString, cut);
    QFETCH(QString, status);
    Mailbox box;
    ReaderWindow *reader = box.read(2);
    const QPointer<ReaderWindow> alive(reader);
    box.server("+OK");
    box.server("first");
    box.server("second");
    if (cut == QLatin1String("time-out")) {
        // Sixty ticks run out the server response timer while the message is still arriving.
        box.ticks(60);
    } else if (cut == QLatin1String("server-closes")) {
        box.net.closeByServer();
    } else {
        // Clicking connect while connected disconnects the session.
        box.click("connectButton");
    }
    QCOMPARE(box.status(), status);
    QCOMPARE(viewLines(reader), (QStringList{"first", "second"}));
    QVERIFY(reader->isVisible());
    // The lines already shown stay in a visible window that is no longer receiving, so it may be
    // closed.
    QVERIFY(!reader->isReceiving());
    // A late rest of the message adds nothing.
    box.server("late");
    QCOMPARE(viewLines(reader), (QStringList{"first", "second"}));
    QVERIFY(reader->close());
    runDeferredDeletes();
    QVERIFY(alive.isNull());
}

void TestReaderWindow::timeOutBeforeAcceptLeavesNoWindow()
{
    Mailbox box;
    // Held in a QPointer because the time-out frees the hidden reader, and a raw pointer would be
    // left dangling.
    const QPointer<ReaderWindow> reader(box.read(0));
    QVERIFY(reader);
    box.ticks(60);
    QCOMPARE(box.status(), QStringLiteral("Error - Server response timed out"));
    // The reader was never shown; the time-out queued its deletion, and it is freed here.
    runDeferredDeletes();
    QVERIFY(reader.isNull());
    QCOMPARE(box.readers().size(), 0);
    // The reply that comes after its time-out opens nothing.
    box.server("+OK");
    box.server("text");
    box.server(".");
    runDeferredDeletes();
    QCOMPARE(box.readers().size(), 0);
}

void TestReaderWindow::refusedReadLeavesNoWindow()
{
    Mailbox box;
    const QPointer<ReaderWindow> reader(box.read(0));
    QVERIFY(reader);
    QVERIFY(!reader->isVisible());
    box.server("-ERR no such message");
    QCOMPARE(box.status(), QStringLiteral("Error - <Server> -ERR no such message"));
    // Either result is accepted here: the refused reader may already be gone or only hidden,
    // because its deletion is deferred.
    QVERIFY(!reader || !reader->isVisible());
    runDeferredDeletes();
    QVERIFY(reader.isNull());
    QCOMPARE(box.readers().size(), 0);
    // The next read opens a window as usual.
    ReaderWindow *next = box.readMessage(1, {"two"});
    QCOMPARE(box.readers(), QList<ReaderWindow *>{next});
    QVERIFY(next->isVisible());
}

void TestReaderWindow::twoReadsTwoWindows()
{
    Mailbox box;
    ReaderWindow *first = box.readMessage(0, {"one"});
    ReaderWindow *second = box.readMessage(2, {"three"});
    QVERIFY(first != second);
    // readers() keeps the order of opening, and latestReader() is the last one opened.
    QCOMPARE(box.readers(), (QList<ReaderWindow *>{first, second}));
    QCOMPARE(box.form->latestReader(), second);
    // Titles use message numbers, one above the row: rows 0 and 2 give messages 1 and 3.
    QCOMPARE(first->windowTitle(), QStringLiteral("Message 1"));
    QCOMPARE(second->windowTitle(), QStringLiteral("Message 3"));
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(viewLines(first), QStringList{"one"});
    QCOMPARE(viewLines(second), QStringList{"three"});
}

void TestReaderWindow::copyToClipboard_data()
{
    // from and length are character offsets in the three lines joined by '\n'.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("copied");
    const QString all = QStringLiteral("Subject: hi\n\nHello there");
    // "Subject: hi" takes offsets 0 to 10 and the two line feeds 11 and 12, so "Hello" starts at
    // 13.
    QTest::newRow("selection-copies-just-that") << 13 << 5 << "Hello";
    // Offsets 9 to 14 take "hi", both line feeds and "He".
    QTest::newRow("selection-across-lines") << 9 << 6 << "hi\n\nHe";
    QTest::newRow("nothing-selected-copies-all") << 0 << 0 << all;
}

void TestReaderWindow::copyToClipboard()
{
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, copied);
    Mailbox box;
    ReaderWindow *reader = box.readMessage(0, {"Subject: hi", "", "Hello there"});
    PlainTextView *view = reader->view();
    QCOMPARE(view->toPlainText(), QStringLiteral("Subject: hi\n\nHello there"));
    // With length 0 the selection is empty, which is the copy-all case.
    view->setSelection(from, from + length);
    // The clipboard is filled beforehand, so its new text can only have come from the copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    readerAction(reader, "copyAction")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Nothing selected: the whole message stays selected afterwards.
    QCOMPARE(view->selectedText(), copied);
}

// Every line of an arrival shows at once, so copying takes all of them.
void TestReaderWindow::copyTakesAllOfABigArrival()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("first");
    // One line before and 3000 in a single arrival make 3001 lines.
    const QByteArrayList rest = numberedLines(3000);
    box.net.deliver(rest.join("\r\n") + "\r\n");
    QCOMPARE(reader->lineCount(), 3001);
    // The clipboard is emptied so that any text found in it comes from the copy.
    QGuiApplication::clipboard()->clear();
    readerAction(reader, "copyAction")->trigger();
    // Splitting on '\n' gives exactly 3001 pieces only if the copy has no trailing line feed.
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 3001);
    QCOMPARE(copied.first(), QStringLiteral("first"));
    QCOMPARE(copied.last(), QString::fromLatin1(rest.last()));
}

void TestReaderWindow::fontPerWindow()
{
    Mailbox box;
    ReaderWindow *first = box.readMessage(0, {"one"});
    ReaderWindow *second = box.readMessage(1, {"two"});
    const QFont standard = second->view()->font();
    QCOMPARE(first->view()->font(), standard);
    const QFont listFont = box.list()->font();
    // otherFontFamily() gives a family other than the standard one, or an empty string when none
    // can be found. The test then fails rather than passing without a change to check.
    const QString family = otherFontFamily(standard);
    QVERIFY2(!family.isEmpty(), "a second font family is needed");

    // The larger size makes the change show even if the family were mapped back to the standard
    // one.
    chooseFont(box, family, standard.pointSize() + 4, true);
    readerAction(first, "fontAction")->trigger();
    // dialog() records that a dialog opened and of which class.
    QVERIFY(box.dialog().seen);
    QCOMPARE(box.dialog().className, QStringLiteral("QFontDialog"));
    QCOMPARE(first->view()->font().family(), family);
    QCOMPARE(first->view()->font().pointSize(), standard.pointSize() + 4);
    // Only the window whose action was triggered takes the chosen font.
    QCOMPARE(second->view()->font(), standard);
    // The main window's list keeps its font, and a new reader starts with the standard one.
    QCOMPARE(box.list()->font(), listFont);
    ReaderWindow *third = box.readMessage(2, {"three"});
    QCOMPARE(third->view()->font(), standard);

    // The dialog opens with the window's current font.
    QFont offered;
    // Captured by reference so the font the dialog offered can be read after it closes. Rejecting
    // leaves the window's font as it was.
    box.answer([&](QDialog *dialog) {
        if (auto *fonts = qobject_cast<QFontDialog *>(dialog))
            offered = fonts->currentFont();
        dialog->reject();
    });
    readerAction(first, "fontAction")->trigger();
    QCOMPARE(offered.family(), family);
    QCOMPARE(first->view()->font().family(), family);
}

void TestReaderWindow::fontDialogCancelled()
{
    Mailbox box;
    ReaderWindow *reader = box.readMessage(0, {"one"});
    const QFont before = reader->view()->font();
    const QString family = otherFontFamily(before);
    QVERIFY2(!family.isEmpty(), "a second font family is needed");
    // The other family is set in the dialog, but the dialog is rejected, so none of it may reach
    // the view.
    chooseFont(box, family, before.pointSize() + 4, false);
    readerAction(reader, "fontAction")->trigger();
    QVERIFY(box.dialog().seen);
    QCOMPARE(reader->view()->font(), before);
}

void TestReaderWindow::manyLinesShowAtOnce()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("first");
    QCOMPARE(reader->lineCount(), 1);
    // 5000 lines in one arrival all go into the view at once.
    const QByteArrayList rest = numberedLines(5000);
    box.net.deliver(rest.join("\r\n") + "\r\n");
    QCOMPARE(reader->lineCount(), 5001);
    QCOMPARE(reader->view()->lineCount(), 5001);
    box.server(".");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    const QStringList lines = viewLines(reader);
    QCOMPARE(lines.size(), 5001);
    QCOMPARE(lines.first(), QStringLiteral("first"));
    QCOMPARE(lines[1], QString::fromLatin1(rest.first()));
    QCOMPARE(lines.last(), QString::fromLatin1(rest.last()));
    // The view and the caret stay at the start of the message.
    QTRY_VERIFY(reader->view()->verticalScrollBar()->maximum() > 0);
    QCOMPARE(reader->view()->verticalScrollBar()->value(), 0);
    QCOMPARE(reader->view()->cursorPosition(), 0);
}

// While the message arrives, each arrival's lines show before the next is read.
void TestReaderWindow::linesShowAsTheyArrive()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("first");
    QCOMPARE(reader->lineCount(), 1);
    // 100 lines in this arrival on top of "first" make 101. There is no terminator yet, so the
    // reader is still receiving.
    box.net.deliver(numberedLines(100).join("\r\n") + "\r\n");
    QCOMPARE(reader->lineCount(), 101);
    QCOMPARE(reader->view()->lineCount(), 101);
    QVERIFY(reader->isReceiving());
    // The terminator comes in the same arrival as the last 100 lines and still ends the read,
    // giving 201 lines.
    box.net.deliver(numberedLines(100).join("\r\n") + "\r\n.\r\n");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    QCOMPARE(reader->lineCount(), 201);
    QCOMPARE(viewLines(reader).last(), QString::fromLatin1(numberedLines(100).last()));
}

void TestReaderWindow::linesOfManyArrivalsInOrder()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    // Lines of every kind, in arrivals cut inside lines; the first arrival shows at once, the
    // rest in slices that end anywhere in an arrival.
    QByteArray reply;
    QStringList expected;
    // 6000 lines cycle through eight kinds; i = 3 gives "caf\xE9 3" and i = 4 gives "..dotted 4".
    for (int i = 0; i < 6000; ++i) {
        const QByteArray number = QByteArray::number(i);
        const QByteArray kinds[] = {"plain line " + number, "", "\tGr\xC3\xBC\xC3\x9F" "e " + number,
                                    "caf\xE9 " + number,   "..dotted " + number, "\xEF\xBB\xBF" "bom " + number,
                                    "\x1B[0m " + number,   "del\x7F " + number};
        const QByteArray &sent = kinds[i % 8];
        reply += sent + "\r\n";
        // Mirrors the reader's rule that a line starting with two dots loses one.
        const QByteArray line = sent.startsWith("..") ? sent.mid(1) : sent;
        // The expected text comes from the text library's own functions. This test therefore
        // checks splitting, order and completeness across arrivals, while the messageLines rows
        // check the mapping itself.
        expected << messageLineText(displayText(line.toStdString()));
    }
    const qsizetype third = reply.size() / 3;
    // The cuts fall seven bytes past each third of the reply. For a 300-byte reply the arrivals
    // would be bytes 0–106, 107–206 and 207 to the end.
    box.net.deliver(reply.left(third + 7));
    QVERIFY(reader->lineCount() > 0);
    box.net.deliver(reply.mid(third + 7, third));
    // Two rounds of the event loop give queued slices a chance to run between arrivals.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    box.net.deliver(reply.mid(2 * third + 7) + ".\r\n");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    QCOMPARE(reader->lineCount(), expected.size());
    QCOMPARE(reader->view()->lineCount(), expected.size());
    QCOMPARE(viewLines(reader), expected);
}

void TestReaderWindow::longLinesShowAtOnce()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    // 24 lines of 96 kB in one arrival go into the view at once; none is laid out whole.
    QStringList expected;
    QByteArray reply;
    for (int i = 0; i < 24; ++i) {
        const QByteArray line = QByteArray::number(i) + ' ' + QByteArray(96 * 1024, static_cast<char>('a' + i));
        reply += line + "\r\n";
        expected << QString::fromLatin1(line);
    }
    box.net.deliver(reply + ".\r\n");
    QCOMPARE(reader->lineCount(), expected.size());
    QCOMPARE(reader->view()->lineCount(), expected.size());
    QCOMPARE(viewLines(reader), expected);
    // Rendering the reader with these lines must still give an image.
    QVERIFY(!reader->grab().isNull());
}

void TestReaderWindow::keysClose_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("receiving");
    QTest::newRow("esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    QTest::newRow("ctrl-w") << int(Qt::Key_W) << int(Qt::ControlModifier) << false;
    QTest::newRow("esc-refused-while-receiving") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("ctrl-w-refused-while-receiving") << int(Qt::Key_W) << int(Qt::ControlModifier) << true;
}

void TestReaderWindow::keysClose()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, receiving);
    Mailbox box;
    // Receiving rows leave the read open after one line; the others finish a two-line message
    // first.
    ReaderWindow *reader = receiving ? box.read(0) : box.readMessage(0, {"one", "two"});
    if (receiving) {
        box.server("+OK");
        box.server("one");
    }
    const QPointer<ReaderWindow> alive(reader);
    reader->activateWindow();
    // Activating a window is asynchronous on most platforms, so the test waits for it.
    QTRY_VERIFY(reader->isActiveWindow());
    reader->view()->setFocus();
    QTest::keyClick(reader->view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    runDeferredDeletes();
    // The key frees the window exactly when it is not receiving.
    QCOMPARE(alive.isNull(), !receiving);
    if (receiving) {
        QVERIFY(reader->isVisible());
        QCOMPARE(box.session().phase(), vellmo::Phase::Retrieving);
    }
}

void TestReaderWindow::findBar()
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
    QVERIFY(bar && field && previous && next && matchCase && result);
    QCOMPARE(accessibleName(field), QStringLiteral("Find"));
    QCOMPARE(accessibleName(previous), QStringLiteral("Previous"));
    QCOMPARE(accessibleName(next), QStringLiteral("Next"));
    QCOMPARE(accessibleName(matchCase), QStringLiteral("Match Case"));
    // The find bar starts hidden and is shown by Ctrl+F in the view, which also moves the focus to
    // the find field.
    QVERIFY(!bar->isVisible());

    reader->activateWindow();
    QTRY_VERIFY(reader->isActiveWindow());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), field);

    // Enter finds the next match, Shift+Enter the one before, either round the end.
    QTest::keyClicks(field, QStringLiteral("beta"));
    // The text is "alpha Beta\ngamma beta\ndelta BETA", so the matches start at 6, 17 and 28, and
    // search ignores case by default. From 6, Shift+Enter wraps to 28, and Enter from 28 wraps
    // back to 6.
    const QList<std::pair<Qt::KeyboardModifiers, int>> steps = {{Qt::NoModifier, 6},     {Qt::NoModifier, 17},
                                                                 {Qt::ShiftModifier, 6},  {Qt::ShiftModifier, 28},
                                                                 {Qt::NoModifier, 6}};
    for (const auto &[modifiers, start] : steps) {
        QTest::keyClick(field, Qt::Key_Return, modifiers);
        QCOMPARE(view->selectionStart(), start);
        QCOMPARE(view->selectedText().toLower(), QStringLiteral("beta"));
        // The status label stays empty while matches are found.
        QCOMPARE(result->text(), QString());
    }
    // Match Case: only "Beta" is found, by either button.
    matchCase->click();
    // The field still says "beta": matching case, Next from 6 finds only the lowercase one, at 17.
    next->click();
    QCOMPARE(view->selectionStart(), 17);
    field->setText(QStringLiteral("Beta"));
    // With "Beta", Previous from 17 finds 6, and Next from 6 wraps round to the only match, at 6
    // again.
    previous->click();
    QCOMPARE(view->selectionStart(), 6);
    next->click();
    QCOMPARE(view->selectionStart(), 6);
    QCOMPARE(view->selectedText(), QStringLiteral("Beta"));

    // Nothing found: the bar says so, and the selection stays.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("zeta"));
    // An Enter with no match sets the status text and accessible name to "Not found" and keeps the
    // last selection.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(result->text(), QStringLiteral("Not found"));
    QCOMPARE(accessibleName(result), QStringLiteral("Not found"));
    QCOMPARE(view->selectedText(), QStringLiteral("Beta"));
    // Typing again clears it.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(result->text(), QString());
}

void TestReaderWindow::findBarEscapeThenWindowEscape()
{
    Mailbox box;
    ReaderWindow *reader = box.readMessage(0, {"one"});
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
    // The deleted-object check shows the Esc in the field queued no deletion of the window.
    runDeferredDeletes();
    QVERIFY(alive);
    QVERIFY(!bar->isVisible());
    QVERIFY(reader->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), reader->view());
    // The next closes the window.
    QTest::keyClick(reader->view(), Qt::Key_Escape);
    runDeferredDeletes();
    QVERIFY(alive.isNull());
}

void TestReaderWindow::wrapToggle()
{
    Mailbox box;
    // A 2000-character line in a 400-pixel-wide window overflows unless it is wrapped.
    ReaderWindow *reader = box.readMessage(0, {"short", QByteArray(2000, 'x'), "end"});
    reader->resize(400, 300);
    QAction *wrap = readerAction(reader, "wrapAction");
    QVERIFY(wrap && wrap->isCheckable());
    QVERIFY(wrap->isChecked());
    QVERIFY(reader->wrapping());
    // Counts each emission of wrappingChanged with its new value.
    QSignalSpy changed(reader, &ReaderWindow::wrappingChanged);
    // Lets layout run, so the horizontal scroll range reflects the wrapped text.
    QCoreApplication::processEvents();
    QCOMPARE(reader->view()->horizontalScrollBar()->maximum(), 0);

    wrap->trigger();
    QVERIFY(!reader->wrapping());
    QVERIFY(!reader->view()->wrapping());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.last().first().toBool(), false);
    // The long line now runs on: the view scrolls sideways.
    QTRY_VERIFY(reader->view()->horizontalScrollBar()->maximum() > 0);

    // setWrapping() also updates the action's check mark, so the menu and the window agree.
    reader->setWrapping(true);
    QVERIFY(wrap->isChecked());
    QVERIFY(reader->view()->wrapping());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().first().toBool(), true);
    // Setting the value it already has emits nothing.
    reader->setWrapping(true);
    QCOMPARE(changed.size(), 2);
    // Wrapping changes only the layout; the text keeps its three lines.
    QCOMPARE(viewLines(reader).size(), 3);
}

void TestReaderWindow::placeBeside_data()
{
    // The main window as wide as the screen's room less the reader's width (or half of it),
    // its left edge that far (in reader widths) from the room's left edge.
    QTest::addColumn<double>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("othersOpen");
    QTest::addColumn<QString>("place");
    // Left edge at the room's left and width room less one reader width: the right side has
    // exactly a reader's width free.
    QTest::newRow("right-where-it-fits") << 0.0 << 40 << 0 << "right";
    // A top beyond the screen is clamped in placeBeside(), so the main window sits at the bottom
    // of the room.
    QTest::newRow("right-kept-on-screen-at-the-bottom") << 0.0 << 100000 << 0 << "right";
    // The main window starts one reader width in and reaches the room's right edge, leaving
    // exactly one reader width free on the left.
    QTest::newRow("left-when-the-right-is-full") << 1.0 << 40 << 0 << "left";
    // Starting half a reader width in and reaching the right edge, neither side has a full reader
    // width free.
    QTest::newRow("over-it-when-neither-fits") << 0.5 << 20 << 0 << "cascade";
    QTest::newRow("further-for-each-reader-open") << 0.5 << 20 << 2 << "cascade";
}

void TestReaderWindow::placeBeside()
{
    QFETCH(double, left);
    QFETCH(int, top);
    QFETCH(int, othersOpen);
    QFETCH(QString, place);
    // The primary screen's room, less any panels and docks.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget mainWindow;
    QFont small = mainWindow.font();
    // A 6-pixel font keeps the reader small enough to fit beside the main window on most screens.
    small.setPixelSize(6);
    const auto makeReader = [&](std::uint32_t number) {
        auto *reader = new ReaderWindow(number, &mainWindow);
        reader->view()->setFont(small);
        return reader;
    };
    // The reader's size does not depend on where it goes.
    ReaderWindow *probe = makeReader(99);
    probe->placeBeside(&mainWindow);
    const QSize size = probe->size();
    delete probe;
    // At least 80 average characters by 40 lines of the view's font, but never wider than half the
    // room or taller than it.
    QVERIFY(size.width() >= QFontMetrics(small).averageCharWidth() * 80);
    QVERIFY(size.height() >= QFontMetrics(small).height() * 40);
    QVERIFY(size.width() <= room.width() / 2 && size.height() <= room.height());

    const int width = place == QLatin1String("cascade") ? room.width() - size.width() / 2 : room.width() - size.width();
    // The main window is 200 pixels tall. min() keeps it on screen, so with top 100000 it rests at
    // the room's bottom.
    mainWindow.setGeometry(room.x() + static_cast<int>(left * size.width()), std::min(room.y() + top, room.bottom() - 200), width, 200);
    for (int i = 0; i < othersOpen; ++i)
        makeReader(static_cast<std::uint32_t>(i + 1))->show();
    ReaderWindow *reader = makeReader(10);
    reader->placeBeside(&mainWindow);
    QCOMPARE(reader->size(), size);
    const QRect main = mainWindow.frameGeometry();
    QPoint expected;
    // To the right, raised if needed so its bottom stays on screen: the y is min(main top, room
    // bottom + 1 − height).
    if (place == QLatin1String("right"))
        expected = QPoint(main.right() + 1, std::min(main.top(), room.bottom() + 1 - size.height()));
    else if (place == QLatin1String("left"))
        expected = QPoint(main.left() - size.width(), main.top());
    else
        expected = main.topLeft() + QPoint(32, 32) * (othersOpen + 1);
    QCOMPARE(reader->pos(), expected);
    // Whichever case applies, the whole frame must stay within the room.
    QVERIFY(room.contains(reader->frameGeometry()));
}

// The wrap choice made in one reader is the main window's to keep, and the next reader
// starts with it.
void TestReaderWindow::wrapChoiceCarriesToTheNextReader()
{
    Mailbox box;
    // Wrapping is on by default in the main window.
    QVERIFY(box.form->wrapLines());
    ReaderWindow *first = box.read(0);
    box.server("+OK");
    QVERIFY(first->wrapping());
    // A change in one reader is stored in the main window at once.
    first->setWrapping(false);
    QVERIFY(!box.form->wrapLines());
    // The terminator finishes the first read, so the second one can be sent.
    box.server(".");
    ReaderWindow *second = box.read(1);
    QVERIFY(!second->wrapping());
    QVERIFY(!second->view()->wrapping());
}

void TestReaderWindow::openedBesideTheMainWindow()
{
    Mailbox box;
    // The main window is placed and shown first, so its frame geometry is real when the reader is
    // placed.
    box.form->setGeometry(40, 40, 500, 400);
    box.form->show();
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    QVERIFY(reader->isVisible());
    // Beside the main window where the screen has room, else cascaded from its corner; on the
    // screen either way, and never centred over it as an unplaced window would be.
    const QRect main = box.form->frameGeometry();
    const QRect placed = reader->frameGeometry();
    // Either the reader does not overlap the main window or it sits at the first cascade step, 32
    // pixels right of and below the main window's corner. On failure the message gives both
    // rectangles.
    QVERIFY2(!placed.intersects(main) || placed.topLeft() == main.topLeft() + QPoint(32, 32),
             qPrintable(QStringLiteral("main %1,%2 %3x%4, reader %5,%6 %7x%8")
                            .arg(main.x()).arg(main.y()).arg(main.width()).arg(main.height())
                            .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    QVERIFY(box.form->screen()->availableGeometry().contains(placed));
}

// QTEST_MAIN creates the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReaderWindow)
#include "tst_readerwindow.moc"
