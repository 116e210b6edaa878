// Reader windows: one per read, filled as the message arrives, kept open while it does,
// hidden (not destroyed) when closed, with copy to the clipboard and a font of their own.
#include "FakeSocketLayer.h"
#include "WindowDriver.h"
#include "ui/FormMain.h"
#include "ui/FormRead.h"

#include <QAction>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using vellmo::test::FakeSocketLayer;
using vellmo::test::WindowDriver;

namespace {

// The fake socket layer, made before the window that uses it and dropped after it.
struct FakeSockets {
    // A member of Mailbox itself would be built only after its bases, which is too late for
    // WindowDriver's constructor. As the first listed base, this layer already exists when its
    // address is handed to WindowDriver, and base destruction runs in reverse, so it is also torn
    // down after the window.
    FakeSocketLayer fake;
};

// The main window over a fake socket layer, logged in and listing messages 1 to 3.
class Mailbox : private FakeSockets, public WindowDriver {
public:
    // Every Mailbox starts from the same point: logged in, with three listed messages and an empty
    // record of sent commands. Each test can then begin with its own read.
    Mailbox() : WindowDriver(&fake)
    {
        // All three fields must be non-empty before the main window enables connecting; the
        // connectEnabledByFields test covers that rule.
        Fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("127.0.0.1"));
        // Calls the connect handler directly, then waits for the fake to finish the connection.
        form->ButtonConnClick();
        // Completes the connection attempt that the click started, so server lines can now arrive.
        fake.CompleteConnect(0);
        // These are the replies in protocol order: the greeting, the answers to user and pass, a
        // stat reply announcing 3 messages, the list header, one "number size" row per message,
        // and the terminating dot. Each is delivered as its own arrival.
        for (const char *line : {"+OK ready", "+OK", "+OK", "+OK 3 3000", "+OK", "1 1000", "2 1000", "3 1000", "."})
            Server(line);
        // Discards the user, pass, stat and list commands sent during setup, so a test sees only
        // the commands its own actions cause.
        fake.TakeCommands();
    }

    using FakeSockets::fake;

    // Appends the CRLF that the protocol reader splits lines on, and hands the whole line over as
    // one arrival.
    void Server(const QByteArray &line) { fake.Deliver(line.toStdString() + "\r\n"); }

    // Starts reading the message of the given row; the reader exists but is not shown yet.
    TFormRead *Read(int row)
    {
        // Read acts on the current selection, so any earlier selection is cleared first and
        // exactly one row ends up selected.
        List()->clearSelection();
        List()->topLevelItem(row)->setSelected(true);
        // Clicking Read creates the reader window at once, but it stays hidden until the server
        // answers.
        Click("ButtonRead");
        // State().Reader names the reader of the latest read, and form->Reader maps that back to
        // its window. With two reads, this returns the newer one.
        return form->Reader(State().Reader);
    }

    // Reads a whole message of the given lines.
    TFormRead *ReadMessage(int row, const QByteArrayList &lines)
    {
        // A complete exchange: the +OK opens the body, each line arrives as a separate delivery,
        // and the dot ends it. The returned reader is therefore shown and finished.
        TFormRead *reader = Read(row);
        Server("+OK");
        for (const QByteArray &line : lines)
            Server(line);
        Server(".");
        return reader;
    }
};

// Fires a timer as the event loop does when its period has run out.
void FireTimer(QTimer *timer)
{
    // QTimer only reacts to a timer event that carries the id it was started with, so the event
    // must use timer->timerId(). The timer has to be active for that id to be valid.
    QTimerEvent event(timer->timerId());
    // Delivered synchronously, so the timeout's slot has run by the time this returns, with no
    // need to wait on the event loop.
    QCoreApplication::sendEvent(timer, &event);
}

// toPlainText joins the memo's blocks with '\n', so this yields one string per block. An empty
// memo gives one empty string, not an empty list.
QStringList MemoLines(TFormRead *reader)
{
    return reader->Memo()->toPlainText().split(QLatin1Char('\n'));
}

// Chooses `family` at `size` in the next font dialog, and confirms or cancels it.
void ChooseFont(Mailbox &box, const QString &family, int size, bool confirm)
{
    // Answer registers a handler for the next dialog that opens. The font is set only on a
    // QFontDialog, but any dialog is then accepted or rejected, so its exec call returns.
    box.Answer([=](QDialog *dialog) {
        if (auto *fonts = qobject_cast<QFontDialog *>(dialog)) {
            QFont font(family);
            // Callers pass a size 4 points above the standard one, so the change can be seen even
            // if the family were to resolve to the same face.
            font.setPointSize(size);
            fonts->setCurrentFont(font);
        }
        if (confirm)
            dialog->accept();
        else
            dialog->reject();
    });
}

// Returns a family other than the one the font actually resolves to; callers treat an empty result
// as "only one family available".
QString OtherFamily(const QFont &font)
{
    QString other;
    for (const QString &family : QFontDatabase::families()) {
        // Compares against QFontInfo's family, which is the family actually matched rather than
        // the one requested. Private system families are skipped, and of all matches the last in
        // the database's order wins.
        if (family != QFontInfo(font).family() && !QFontDatabase::isPrivateFamily(family))
            other = family;
    }
    return other;
}

} // namespace

// Each slot builds its own Mailbox, so no test depends on state left behind by another.
class TestFormRead : public QObject {
    Q_OBJECT

private slots:
    void readerWindowSettings();
    void messageLines_data();
    void messageLines();
    void linesArriveInBatches();
    void firstLinesShowAtOnce();
    void closeRefusedWhileReceiving();
    void earlierReaderClosesWhileNewerReceives();
    void timeoutKeepsLinesAndAllowsClose();
    void twoReadsTwoWindows();
    void copyToClipboard_data();
    void copyToClipboard();
    void fontPerWindow();
    void fontDialogCancelled();
};

void TestFormRead::readerWindowSettings()
{
    Mailbox box;
    // Row 1 is the second listed message, hence the title "Message 2".
    TFormRead *reader = box.Read(1);
    QVERIFY(reader);
    // The window exists as soon as Read is clicked but stays hidden until the server's +OK.
    QVERIFY(!reader->isVisible());
    QCOMPARE(reader->windowTitle(), QStringLiteral("Message 2"));
    QCOMPARE(reader->objectName(), QStringLiteral("FormRead"));
    // Although its parent is the main form, the reader is a separate, non-modal top-level window.
    QCOMPARE(reader->parentWidget(), box.form.get());
    QVERIFY(reader->isWindow());
    QVERIFY(!reader->isModal());
    QVERIFY(!reader->windowIcon().isNull());
    QCOMPARE(reader->size(), QSize(456, 326));

    QPlainTextEdit *memo = reader->Memo();
    QCOMPARE(memo->objectName(), QStringLiteral("MemoMsg"));
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The memo's background takes the palette's tooltip base color.
    QCOMPARE(memo->palette().color(QPalette::Base), memo->palette().color(QPalette::ToolTipBase));
    QCOMPARE(memo->accessibleName(), QStringLiteral("Message"));
    // A custom context menu policy means the reader shows its own two-item menu in place of the
    // editor's default one.
    QCOMPARE(memo->contextMenuPolicy(), Qt::CustomContextMenu);
    auto *menu = reader->findChild<QMenu *>(QStringLiteral("PopupMenu"));
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions()[0]->objectName(), QStringLiteral("MenuItemCopy"));
    QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Copy To Clipboard"));
    QCOMPARE(menu->actions()[1]->objectName(), QStringLiteral("MenuItemFont"));
    QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Select Font"));

    // The +OK reply to the retrieval is what makes the reader visible.
    box.Server("+OK");
    QVERIFY(reader->isVisible());
}

void TestFormRead::messageLines_data()
{
    // chunks holds the raw body bytes, delivered in a single arrival between the +OK and the dot.
    // lines holds the expected memo blocks, one per CRLF-terminated line.
    QTest::addColumn<QByteArray>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("three-lines") << QByteArray("Subject: hi\r\n\r\nHello\r\n") << QStringList{"Subject: hi", "", "Hello"};
    // An empty first line is kept as a block; it is not dropped as if it were part of the status
    // reply.
    QTest::newRow("first-line-empty") << QByteArray("\r\nbody\r\n") << QStringList{"", "body"};
    // Inside a body, lines that look like status replies are plain text and do not end the
    // retrieval.
    QTest::newRow("status-words-are-plain-lines") << QByteArray("+OK\r\n-ERR\r\n") << QStringList{"+OK", "-ERR"};
    QTest::newRow("utf8-shown-as-utf8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e\r\n") << QStringList{QStringLiteral("Gr\u00FC\u00DFe")};
    // Bytes that do not form valid UTF-8 each become one character with the same code value.
    QTest::newRow("other-bytes-one-character-each") << QByteArray("caf\xE9 \x80\r\n") << QStringList{QStringLiteral("caf\u00E9 \u0080")};
    // Leading and trailing spaces and tabs are kept as they are.
    QTest::newRow("blanks-kept") << QByteArray("  indented  \r\n\ttab\r\n") << QStringList{"  indented  ", "\ttab"};
}

void TestFormRead::messageLines()
{
    QFETCH(QByteArray, chunks);
    QFETCH(QStringList, lines);
    Mailbox box;
    TFormRead *reader = box.Read(0);
    box.Server("+OK");
    // Delivered directly rather than through Server, so the chunk keeps its own line endings and
    // arrives as one piece.
    box.fake.Deliver(chunks.toStdString());
    box.Server(".");
    QCOMPARE(box.Status(), QStringLiteral("Done"));
    QCOMPARE(MemoLines(reader), lines);
    // LineCount, the plain text and the document's block count must all agree on the number of
    // lines.
    QCOMPARE(reader->LineCount(), lines.size());
    QCOMPARE(reader->Memo()->blockCount(), lines.size());
}

void TestFormRead::linesArriveInBatches()
{
    Mailbox box;
    TFormRead *reader = box.Read(0);
    box.Server("+OK");
    auto *flushTimer = box.form->findChild<QTimer *>(QStringLiteral("FlushTimer"));
    QVERIFY(flushTimer);
    // Many lines in chunks that cut lines anywhere. After each event every complete line is
    // either shown or waiting for the flush timer, which then shows them all.
    std::string message;
    // This builds 5000 lines of slightly different lengths. With 3001-byte chunks, the cuts land
    // at varying offsets inside lines, including between a CR and its LF.
    for (int i = 0; i < 5000; ++i)
        message += "line " + std::to_string(i) + " of a longer message, with some text to fill it\r\n";
    std::size_t delivered = 0;
    const std::size_t chunk = 3001;
    int held = 0;
    while (delivered < message.size()) {
        const std::string part = message.substr(delivered, chunk);
        delivered += part.size();
        box.fake.Deliver(part);
        // HasPending means complete lines are held back for the flush timer, and the timer must
        // then be running.
        if (reader->HasPending()) {
            QVERIFY(flushTimer->isActive());
            ++held;
            // The timer is fired only on every second held arrival. Lines therefore pile up across
            // two deliveries, and a single flush must show them all.
            if (held % 2 == 0)
                FireTimer(flushTimer);
        }
        // The count is checked only when nothing is pending. At that point, the shown lines must
        // equal the CRs in the delivered prefix; a chunk that ends after a CR but before its LF
        // still counts that line.
        if (!reader->HasPending()) {
            // A line is complete once its CR has arrived.
            const auto end = message.begin() + static_cast<std::ptrdiff_t>(delivered);
            QCOMPARE(static_cast<std::ptrdiff_t>(reader->LineCount()), std::count(message.begin(), end, '\r'));
        }
    }
    // The end of the message shows the rest at once.
    box.Server(".");
    // The dot flushes whatever is still held and stops the timer.
    QVERIFY(!reader->HasPending());
    QVERIFY(!flushTimer->isActive());
    QCOMPARE(reader->Memo()->blockCount(), 5000);
    QCOMPARE(MemoLines(reader).last(), QStringLiteral("line 4999 of a longer message, with some text to fill it"));
    // The view and the caret stay at the start of the message.
    QCOMPARE(reader->Memo()->verticalScrollBar()->value(), 0);
    QCOMPARE(reader->Memo()->textCursor().position(), 0);
}

void TestFormRead::firstLinesShowAtOnce()
{
    Mailbox box;
    TFormRead *reader = box.Read(0);
    box.Server("+OK");
    // The first body line appears immediately instead of waiting for the flush timer, so a short
    // message shows without delay.
    box.Server("Subject: hi");
    QCOMPARE(MemoLines(reader), QStringList{"Subject: hi"});
    QVERIFY(!reader->HasPending());
}

void TestFormRead::closeRefusedWhileReceiving()
{
    Mailbox box;
    TFormRead *reader = box.Read(0);
    // A QPointer turns null if the window is deleted, which later shows whether the window was
    // hidden or destroyed.
    QPointer<TFormRead> alive(reader);
    box.Server("+OK");
    box.Server("Subject: hi");
    QVERIFY(reader->isVisible());
    const QString status = box.Status();
    // close() returns false and the window stays up while lines are still arriving.
    QVERIFY(!reader->close());
    QVERIFY(reader->isVisible());
    // The refused close leaves the status text alone and does not abort the retrieval, which is
    // still in its data phase.
    QCOMPARE(box.Status(), status);
    QCOMPARE(box.State().PendingOp, vellmo::opRetrData);

    box.Server(".");
    QCOMPARE(box.Status(), QStringLiteral("Done"));
    // Once the message is complete, close succeeds and hides the window.
    QVERIFY(reader->close());
    QVERIFY(!reader->isVisible());
    // Lets any deferred deletion run. The QPointer is still set afterwards, so the window was only
    // hidden and keeps its text.
    QCoreApplication::processEvents();
    QVERIFY(alive);
    QCOMPARE(MemoLines(reader), QStringList{"Subject: hi"});
}

void TestFormRead::earlierReaderClosesWhileNewerReceives()
{
    Mailbox box;
    TFormRead *first = box.ReadMessage(0, {"one"});
    TFormRead *second = box.Read(1);
    box.Server("+OK");
    box.Server("two");
    QCOMPARE(box.State().PendingOp, vellmo::opRetrData);
    // Only the window still receiving refuses to close; an earlier, finished reader closes even
    // while a newer retrieval is running.
    QVERIFY(first->close());
    QVERIFY(!first->isVisible());
    QVERIFY(!second->close());
    QVERIFY(second->isVisible());
}

void TestFormRead::timeoutKeepsLinesAndAllowsClose()
{
    Mailbox box;
    TFormRead *reader = box.Read(2);
    box.Server("+OK");
    box.Server("first");
    box.Server("second");
    // 60 ticks of the form's timeout handler reach the response timeout, matching timeoutLedRamp,
    // where tick 60 is the one that times out.
    for (int i = 0; i < 60; ++i)
        box.form->TimerTOTimer();
    QCOMPARE(box.Status(), QStringLiteral("Error - Server response timed out"));
    // Lines received before the timeout stay in the memo.
    QCOMPARE(MemoLines(reader), (QStringList{"first", "second"}));
    // After the timeout, the reader is no longer receiving and may close.
    QVERIFY(reader->close());
    QVERIFY(!reader->isVisible());
}

void TestFormRead::twoReadsTwoWindows()
{
    Mailbox box;
    TFormRead *first = box.ReadMessage(0, {"one"});
    TFormRead *second = box.ReadMessage(2, {"three"});
    // Each read makes its own window, and the older one stays open and counted.
    QVERIFY(first != second);
    QCOMPARE(box.form->ReaderCount(), 2);
    QCOMPARE(box.form->Reader(box.State().Reader), second);
    QCOMPARE(first->windowTitle(), QStringLiteral("Message 1"));
    QCOMPARE(second->windowTitle(), QStringLiteral("Message 3"));
    QVERIFY(first->isVisible() && second->isVisible());
    // The newer reader opens with exactly the geometry of the first.
    QCOMPARE(second->geometry(), first->geometry());
    QCOMPARE(MemoLines(first), QStringList{"one"});
    QCOMPARE(MemoLines(second), QStringList{"three"});
}

void TestFormRead::copyToClipboard_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("copied");
    // The memo text is the three lines joined by '\n'. "Subject: hi" fills offsets 0 to 10, the
    // two newlines sit at 11 and 12, and "Hello" starts at 13.
    const QString all = QStringLiteral("Subject: hi\n\nHello there");
    // Offsets 13 to 17 give "Hello".
    QTest::newRow("selection-copies-just-that") << 13 << 5 << "Hello";
    // Offsets 9 to 14 give "hi", both newlines and "He".
    QTest::newRow("selection-across-lines") << 9 << 6 << "hi\n\nHe";
    // An empty selection copies the whole text.
    QTest::newRow("nothing-selected-copies-all") << 0 << 0 << all;
}

void TestFormRead::copyToClipboard()
{
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, copied);
    Mailbox box;
    TFormRead *reader = box.ReadMessage(0, {"Subject: hi", "", "Hello there"});
    QPlainTextEdit *memo = reader->Memo();
    // Builds a selection from from to from+length and makes it the memo's own cursor, as a mouse
    // drag would.
    QTextCursor cursor(memo->document());
    cursor.setPosition(from);
    cursor.setPosition(from + length, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    // Seeds the clipboard with other text, so a copy that does nothing would fail the comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    reader->findChild<QAction *>(QStringLiteral("MenuItemCopy"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Nothing selected: the whole message stays selected afterwards.
    QCOMPARE(memo->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), copied);
}

void TestFormRead::fontPerWindow()
{
    Mailbox box;
    TFormRead *first = box.ReadMessage(0, {"one"});
    TFormRead *second = box.ReadMessage(1, {"two"});
    // The standard font is read from a reader whose font was never changed.
    const QFont standard = second->Memo()->font();
    QCOMPARE(first->Memo()->font(), standard);
    const QString family = OtherFamily(standard);
    // The test needs a second installed family and fails clearly when there is none.
    QVERIFY2(!family.isEmpty(), "a second font family is needed");

    ChooseFont(box, family, standard.pointSize() + 4, true);
    first->findChild<QAction *>(QStringLiteral("MenuItemFont"))->trigger();
    QCOMPARE(first->Memo()->font().family(), family);
    QCOMPARE(first->Memo()->font().pointSize(), standard.pointSize() + 4);
    // Changing the first reader's font leaves the second reader's font as it was.
    QCOMPARE(second->Memo()->font(), standard);
    // The main window's list keeps its font, and a new reader starts with the standard one.
    QVERIFY(box.form->findChild<QTreeWidget *>(QStringLiteral("ListView"))->font().family() != family);
    TFormRead *third = box.ReadMessage(2, {"three"});
    // A reader opened after the change still starts with the standard font, so chosen fonts are
    // not carried over to new windows.
    QCOMPARE(third->Memo()->font(), standard);

    // The dialog opens with the window's current font.
    QFont offered;
    // This handler only records what the dialog offers and then rejects it.
    box.Answer([&](QDialog *dialog) {
        if (auto *fonts = qobject_cast<QFontDialog *>(dialog))
            offered = fonts->currentFont();
        dialog->reject();
    });
    first->findChild<QAction *>(QStringLiteral("MenuItemFont"))->trigger();
    QCOMPARE(offered.family(), family);
}

void TestFormRead::fontDialogCancelled()
{
    Mailbox box;
    TFormRead *reader = box.ReadMessage(0, {"one"});
    const QFont before = reader->Memo()->font();
    // The dialog is given another family and a larger size, yet rejecting it must leave the font
    // unchanged.
    ChooseFont(box, OtherFamily(before), before.pointSize() + 4, false);
    reader->findChild<QAction *>(QStringLiteral("MenuItemFont"))->trigger();
    QCOMPARE(reader->Memo()->font(), before);
}

// The test runs under a full QApplication, since its windows are widgets.
QTEST_MAIN(TestFormRead)
#include "tst_formread.moc"
