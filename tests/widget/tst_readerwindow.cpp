// Reader windows, driven through the main window: one per read, created hidden, shown when the
// server accepts, filled as the message arrives, kept open while it does and freed once closed;
// with copy to the clipboard and a font of their own.
#include "FakeServerWindow.h"
#include "ui/DisplayText.h"
#include "ui/ReaderWindow.h"

#include <QAction>
#include <QClipboard>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QtTest>

using namespace vellmo::test;

namespace {

// The main window over a fake transport, logged in and listing messages 1 to 3.
class Mailbox : public FakeServerWindow {
public:
    Mailbox() { list({"1 1000", "2 1000", "3 1000"}); }
};

QStringList viewLines(const ReaderWindow *reader)
{
    return reader->view()->toPlainText().split(QLatin1Char('\n'));
}

QAction *readerAction(const ReaderWindow *reader, const char *name)
{
    return reader->findChild<QAction *>(QLatin1String(name));
}

// Chooses `family` at `size` in the next font dialog, and confirms or cancels it.
void chooseFont(Mailbox &box, const QString &family, int size, bool confirm)
{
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
    void copyTakesLinesNotShownYet();
    void fontPerWindow();
    void fontDialogCancelled();
    void manyLinesShownInSlices();
    void eventLoopShowsTheRest();
    void linesOfManyArrivalsInOrder();
    void readingGoesFirstWhileArriving();
    void longLinesInSlicesOfTheirOwn();
};

void TestReaderWindow::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindow::createdHiddenShownOnAccept()
{
    Mailbox box;
    QCOMPARE(box.readers().size(), 0);
    QVERIFY(!box.form->latestReader());
    ReaderWindow *reader = box.read(1);
    QCOMPARE(box.sent(), QByteArrayList{"retr 2"});
    QVERIFY(reader);
    QCOMPARE(box.readers(), QList<ReaderWindow *>{reader});
    QVERIFY(!reader->isVisible());
    QCOMPARE(reader->windowTitle(), QStringLiteral("Message 2"));
    QCOMPARE(reader->number(), 2u);
    QCOMPARE(reader->parentWidget(), box.form.get());
    QVERIFY(reader->isWindow());
    QVERIFY(!reader->isModal());

    box.server("+OK");
    QVERIFY(reader->isVisible());
    QVERIFY(reader->isReceiving());
    QCOMPARE(reader->lineCount(), 0);
}

void TestReaderWindow::viewSettings()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    QPlainTextEdit *view = reader->view();
    QVERIFY(view->isReadOnly());
    QCOMPARE(view->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(view->palette().color(QPalette::Active, QPalette::Base),
             view->palette().color(QPalette::Active, QPalette::ToolTipBase));
    QCOMPARE(view->palette().color(QPalette::Inactive, QPalette::Base),
             view->palette().color(QPalette::Inactive, QPalette::ToolTipBase));
    QCOMPARE(view->palette().color(QPalette::Active, QPalette::Text),
             view->palette().color(QPalette::Active, QPalette::ToolTipText));
    QCOMPARE(accessibleName(view), QStringLiteral("Message"));
    QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
    auto *menu = reader->findChild<QMenu *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{"Copy To Clipboard", "Select Font"}));

    // Typing changes nothing.
    box.server("+OK");
    box.server("text");
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("xyz"));
    QCOMPARE(viewLines(reader), QStringList{"text"});
}

void TestReaderWindow::messageLines_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("three-lines") << QByteArrayList{"Subject: hi\r\n\r\nHello\r\n"} << QStringList{"Subject: hi", "", "Hello"};
    QTest::newRow("first-line-empty") << QByteArrayList{"\r\nbody\r\n"} << QStringList{"", "body"};
    QTest::newRow("status-words-are-plain-lines") << QByteArrayList{"+OK\r\n-ERR\r\n"} << QStringList{"+OK", "-ERR"};
    QTest::newRow("dot-stuffed-lines-lose-one-dot")
        << QByteArrayList{"..\r\n...x\r\n.y\r\n"} << QStringList{".", "..x", ".y"};
    QTest::newRow("utf8-shown-as-utf8") << QByteArrayList{"Gr\xC3\xBC\xC3\x9F" "e\r\n"}
                                        << QStringList{QStringLiteral("Gr\u00FC\u00DFe")};
    QTest::newRow("other-bytes-one-character-each-c1-control-replaced")
        << QByteArrayList{"caf\xE9 \x80\r\n"} << QStringList{QStringLiteral("caf\u00E9 \uFFFD")};
    // A line feed alone ends no line: it shows, and cannot make the line look like two.
    QTest::newRow("controls-visible-tabs-kept")
        << QByteArrayList{"a\nb\x1B\t\x7F\r\n"} << QStringList{QStringLiteral("a^Jb^[\t^?")};
    QTest::newRow("bidi-isolate-replaced")
        << QByteArrayList{"From: \xE2\x81\xA7x\r\n"} << QStringList{QStringLiteral("From: \uFFFDx")};
    QTest::newRow("blanks-kept") << QByteArrayList{"  indented  \r\n\ttab\r\n"} << QStringList{"  indented  ", "\ttab"};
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
    for (const QByteArray &bytes : arrivals)
        box.net.deliver(bytes);
    box.server(".");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    reader->showAll();
    QCOMPARE(viewLines(reader), lines);
    QCOMPARE(reader->lineCount(), lines.size());
    QCOMPARE(reader->view()->blockCount(), lines.size());
    QVERIFY(!reader->isReceiving());
}

void TestReaderWindow::firstLinesShowAtOnce()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("Subject: hi");
    QCOMPARE(viewLines(reader), QStringList{"Subject: hi"});
    QCOMPARE(reader->lineCount(), 1);
    QVERIFY(!reader->hasPending());
}

void TestReaderWindow::closeRefusedWhileReceivingThenFreed()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    const QPointer<ReaderWindow> alive(reader);
    box.server("+OK");
    box.server("Subject: hi");
    QVERIFY(reader->isVisible());
    const QString status = box.status();
    QVERIFY(!reader->close());
    runDeferredDeletes();
    QVERIFY(alive);
    QVERIFY(reader->isVisible());
    QCOMPARE(box.status(), status);
    QCOMPARE(box.session().phase(), vellmo::Phase::Retrieving);

    box.server("more");
    box.server(".");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    reader->showAll();
    QCOMPARE(viewLines(reader), (QStringList{"Subject: hi", "more"}));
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
    ReaderWindow *first = box.readMessage(0, {"one"});
    const QPointer<ReaderWindow> firstAlive(first);
    ReaderWindow *second = box.read(1);
    QVERIFY(first != second);
    box.server("+OK");
    box.server("two");
    QCOMPARE(box.session().phase(), vellmo::Phase::Retrieving);
    QVERIFY(first->close());
    QVERIFY(!second->close());
    QVERIFY(second->isVisible());
    runDeferredDeletes();
    QVERIFY(firstAlive.isNull());
    QCOMPARE(box.readers(), QList<ReaderWindow *>{second});
    // The newer one goes on receiving.
    box.server("three");
    box.server(".");
    second->showAll();
    QCOMPARE(viewLines(second), (QStringList{"two", "three"}));
}

void TestReaderWindow::cutShortKeepsLinesAndAllowsClose_data()
{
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
        box.ticks(60);
    } else if (cut == QLatin1String("server-closes")) {
        box.net.closeByServer();
    } else {
        box.click("connectButton");
    }
    QCOMPARE(box.status(), status);
    reader->showAll();
    QCOMPARE(viewLines(reader), (QStringList{"first", "second"}));
    QVERIFY(reader->isVisible());
    QVERIFY(!reader->isReceiving());
    // A late rest of the message adds nothing.
    box.server("late");
    reader->showAll();
    QCOMPARE(viewLines(reader), (QStringList{"first", "second"}));
    QVERIFY(reader->close());
    runDeferredDeletes();
    QVERIFY(alive.isNull());
}

void TestReaderWindow::timeOutBeforeAcceptLeavesNoWindow()
{
    Mailbox box;
    const QPointer<ReaderWindow> reader(box.read(0));
    QVERIFY(reader);
    box.ticks(60);
    QCOMPARE(box.status(), QStringLiteral("Error - Server response timed out"));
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
    QCOMPARE(box.readers(), (QList<ReaderWindow *>{first, second}));
    QCOMPARE(box.form->latestReader(), second);
    QCOMPARE(first->windowTitle(), QStringLiteral("Message 1"));
    QCOMPARE(second->windowTitle(), QStringLiteral("Message 3"));
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(viewLines(first), QStringList{"one"});
    QCOMPARE(viewLines(second), QStringList{"three"});
}

void TestReaderWindow::copyToClipboard_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("copied");
    const QString all = QStringLiteral("Subject: hi\n\nHello there");
    QTest::newRow("selection-copies-just-that") << 13 << 5 << "Hello";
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
    reader->showAll(); // as the event loop would by now
    QPlainTextEdit *view = reader->view();
    QCOMPARE(view->toPlainText(), QStringLiteral("Subject: hi\n\nHello there"));
    QTextCursor cursor(view->document());
    cursor.setPosition(from);
    cursor.setPosition(from + length, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    readerAction(reader, "copyAction")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Nothing selected: the whole message stays selected afterwards.
    QCOMPARE(view->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), copied);
}

void TestReaderWindow::copyTakesLinesNotShownYet()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("first");
    const QByteArrayList rest = numberedLines(3000);
    box.net.deliver(rest.join("\r\n") + "\r\n");
    QVERIFY(reader->hasPending());
    QGuiApplication::clipboard()->clear();
    readerAction(reader, "copyAction")->trigger();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 3001);
    QCOMPARE(copied.first(), QStringLiteral("first"));
    QCOMPARE(copied.last(), QString::fromLatin1(rest.last()));
    QVERIFY(!reader->hasPending());
}

void TestReaderWindow::fontPerWindow()
{
    Mailbox box;
    ReaderWindow *first = box.readMessage(0, {"one"});
    ReaderWindow *second = box.readMessage(1, {"two"});
    const QFont standard = second->view()->font();
    QCOMPARE(first->view()->font(), standard);
    const QFont listFont = box.list()->font();
    const QString family = otherFontFamily(standard);
    QVERIFY2(!family.isEmpty(), "a second font family is needed");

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
    chooseFont(box, family, before.pointSize() + 4, false);
    readerAction(reader, "fontAction")->trigger();
    QVERIFY(box.dialog().seen);
    QCOMPARE(reader->view()->font(), before);
}

void TestReaderWindow::manyLinesShownInSlices()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("first");
    QCOMPARE(reader->lineCount(), 1);
    // 5000 lines in one arrival wait for the event loop, so that the windows keep answering.
    const QByteArrayList rest = numberedLines(5000);
    box.net.deliver(rest.join("\r\n") + "\r\n");
    QVERIFY(reader->hasPending());
    QCOMPARE(reader->lineCount(), 1);
    QCOMPARE(reader->view()->blockCount(), 1);
    box.server(".");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    reader->showAll();
    QVERIFY(!reader->hasPending());
    QCOMPARE(reader->lineCount(), 5001);
    QCOMPARE(reader->view()->blockCount(), 5001);
    const QStringList lines = viewLines(reader);
    QCOMPARE(lines.first(), QStringLiteral("first"));
    QCOMPARE(lines[1], QString::fromLatin1(rest.first()));
    QCOMPARE(lines.last(), QString::fromLatin1(rest.last()));
    // The view and the caret stay at the start of the message.
    QCOMPARE(reader->view()->verticalScrollBar()->value(), 0);
    QCOMPARE(reader->view()->textCursor().position(), 0);
}

void TestReaderWindow::eventLoopShowsTheRest()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    // The first arrival shows a slice of at least a thousand lines at once.
    const QByteArrayList lines = numberedLines(5000);
    box.net.deliver(lines.join("\r\n") + "\r\n");
    QVERIFY(reader->lineCount() >= 1000);
    // The rest follows slice by slice as the event loop turns, a thousand lines or more each.
    for (int turn = 0; turn < 20 && reader->hasPending(); ++turn)
        QCoreApplication::processEvents();
    QVERIFY(!reader->hasPending());
    QCOMPARE(reader->lineCount(), 5000);
    QCOMPARE(reader->view()->blockCount(), 5000);
    QCOMPARE(viewLines(reader).last(), QString::fromLatin1(lines.last()));
    QCOMPARE(reader->view()->textCursor().position(), 0);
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
    for (int i = 0; i < 6000; ++i) {
        const QByteArray number = QByteArray::number(i);
        const QByteArray kinds[] = {"plain line " + number, "", "\tGr\xC3\xBC\xC3\x9F" "e " + number,
                                    "caf\xE9 " + number,   "..dotted " + number, "\xEF\xBB\xBF" "bom " + number,
                                    "\x1B[0m " + number,   "del\x7F " + number};
        const QByteArray &sent = kinds[i % 8];
        reply += sent + "\r\n";
        const QByteArray line = sent.startsWith("..") ? sent.mid(1) : sent;
        expected << messageLineText(displayText(line.toStdString()));
    }
    const qsizetype third = reply.size() / 3;
    box.net.deliver(reply.left(third + 7));
    QVERIFY(reader->lineCount() > 0);
    box.net.deliver(reply.mid(third + 7, third));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    box.net.deliver(reply.mid(2 * third + 7) + ".\r\n");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    QTRY_VERIFY_WITH_TIMEOUT(!reader->hasPending(), 10000);
    QCOMPARE(reader->lineCount(), expected.size());
    QCOMPARE(reader->view()->blockCount(), expected.size());
    QCOMPARE(viewLines(reader), expected);
}

void TestReaderWindow::readingGoesFirstWhileArriving()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("first");
    QCOMPARE(reader->lineCount(), 1);
    // While the message arrives, the turn of the event loop after lines came is left to
    // reading; the next turn that brought none shows them.
    box.net.deliver(numberedLines(100).join("\r\n") + "\r\n");
    QCoreApplication::processEvents();
    QCOMPARE(reader->lineCount(), 1);
    QVERIFY(reader->hasPending());
    QCoreApplication::processEvents();
    QCOMPARE(reader->lineCount(), 101);
    QVERIFY(!reader->hasPending());
    // Once the message has ended, the next turn shows what waits.
    box.net.deliver(numberedLines(100).join("\r\n") + "\r\n.\r\n");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    QVERIFY(reader->hasPending());
    QCoreApplication::processEvents();
    QCOMPARE(reader->lineCount(), 201);
    QVERIFY(!reader->hasPending());
}

void TestReaderWindow::longLinesInSlicesOfTheirOwn()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    // Slices are bounded by bytes as well as by lines: 24 lines of 96 kB in one arrival do not
    // all go into the view at once.
    QStringList expected;
    QByteArray reply;
    for (int i = 0; i < 24; ++i) {
        const QByteArray line = QByteArray::number(i) + ' ' + QByteArray(96 * 1024, static_cast<char>('a' + i));
        reply += line + "\r\n";
        expected << QString::fromLatin1(line);
    }
    box.net.deliver(reply + ".\r\n");
    QVERIFY(reader->lineCount() >= 1);
    QVERIFY(reader->hasPending());
    reader->showAll(); // without turning the event loop: no long line is laid out to paint it
    QCOMPARE(reader->view()->blockCount(), expected.size());
    QCOMPARE(viewLines(reader), expected);
}

QTEST_MAIN(TestReaderWindow)
#include "tst_readerwindow.moc"
