// A reader window's Source tab: how its view is set up, and the message's lines as they arrive,
// each arrival shown at once and every line as it was received.
#include "ReaderWindowTests.h"
#include "TestClasses.h"
#include "text/DisplayText.h"
#include "ui/reader/ReadableView.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QPalette>
#include <QScrollBar>
#include <QTest>

using namespace vellmo::test;
using namespace vellmo::test::readerwindow;

class TestReaderWindowLines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void viewSettings();
    void messageLines_data();
    void messageLines();
    void firstLinesShowAtOnce();
    void manyLinesShowAtOnce();
    void linesShowAsTheyArrive();
    void linesOfManyArrivalsInOrder();
    void longLinesShowAtOnce();
};

void TestReaderWindowLines::initTestCase()
{
    // Closing the last reader window must not quit the test application.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindowLines::viewSettings()
{
    Mailbox box;
    // The settings are checked before any server reply, on the still-hidden reader.
    ReaderWindow *reader = box.read(0);
    PlainTextView *view = reader->view();
    QCOMPARE(view->objectName(), QStringLiteral("messageView"));
    QVERIFY(view->isReadOnly());
    QVERIFY(view->wrapping());
    // The view takes its base and text colours from the tooltip roles, in both active and inactive
    // states.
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
    QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
    auto *menu = reader->findChild<QMenu *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions << action->text();
    // The empty captions are separators, which have no text.
    QCOMPARE(captions, (QStringList{"Copy To Clipboard", "Select Font", "Wrap Long Lines", "", "Show Source", "",
                                    "Previous Message", "Next Message", "Delete", "Save Message As..."}));

    // Typing changes nothing.
    box.server("+OK");
    box.server("text");
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("xyz"));
    // The view is read-only, so the typed keys leave the single line unchanged.
    QCOMPARE(viewLines(reader), QStringList{"text"});
}

void TestReaderWindowLines::messageLines_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QStringList>("lines");
    // Each arrival is delivered as raw bytes after "+OK", and "." then ends the message.
    QTest::newRow("three-lines") << QByteArrayList{"Subject: hi\r\n\r\nHello\r\n"} << QStringList{"Subject: hi", "", "Hello"};
    QTest::newRow("first-line-empty") << QByteArrayList{"\r\nbody\r\n"} << QStringList{"", "body"};
    QTest::newRow("status-words-are-plain-lines") << QByteArrayList{"+OK\r\n-ERR\r\n"} << QStringList{"+OK", "-ERR"};
    // Only a line that starts with ".." loses its first dot. A single leading dot, as in ".y", is
    // kept.
    QTest::newRow("dot-stuffed-lines-lose-one-dot")
        << QByteArrayList{"..\r\n...x\r\n.y\r\n"} << QStringList{".", "..x", ".y"};
    QTest::newRow("utf8-shown-as-utf8") << QByteArrayList{"Gr\xC3\xBC\xC3\x9F" "e\r\n"}
                                        << QStringList{QStringLiteral("Gr\u00FC\u00DFe")};
    // A byte that is not valid UTF-8 becomes the character of the same value. 0x80 falls among the
    // C1 controls and is replaced with U+FFFD.
    QTest::newRow("other-bytes-one-character-each-c1-control-replaced")
        << QByteArrayList{"caf\xE9 \x80\r\n"} << QStringList{QStringLiteral("caf\u00E9 \uFFFD")};
    // A line feed alone ends no line: it shows, and cannot make the line look like two.
    QTest::newRow("controls-visible-tabs-kept")
        << QByteArrayList{"a\nb\x1B\t\x7F\r\n"} << QStringList{QStringLiteral("a^Jb^[\t^?")};
    QTest::newRow("bidi-isolate-replaced")
        << QByteArrayList{"From: \xE2\x81\xA7x\r\n"} << QStringList{QStringLiteral("From: \uFFFDx")};
    // Leading and trailing spaces and tabs are kept exactly.
    QTest::newRow("blanks-kept") << QByteArrayList{"  indented  \r\n\ttab\r\n"} << QStringList{"  indented  ", "\ttab"};
    // A line cut anywhere, even between its CR and LF, is joined into one line.
    QTest::newRow("line-split-across-arrivals")
        << QByteArrayList{"Subj", "ect: h", "i\r", "\nbody\r\n"} << QStringList{"Subject: hi", "body"};
    QTest::newRow("many-lines-in-separate-arrivals")
        << QByteArrayList{"a\r\n", "b\r\n", "c\r\n", "d\r\n"} << QStringList{"a", "b", "c", "d"};
}

void TestReaderWindowLines::messageLines()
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
    QCOMPARE(viewLines(reader), lines);
    QCOMPARE(reader->lineCount(), lines.size());
    // The window's count and the view's count must agree.
    QCOMPARE(reader->view()->lineCount(), lines.size());
    QVERIFY(!reader->isReceiving());
}

void TestReaderWindowLines::firstLinesShowAtOnce()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("Subject: hi");
    // The line shows while the message is still open, before the "." arrives.
    QCOMPARE(viewLines(reader), QStringList{"Subject: hi"});
    QCOMPARE(reader->lineCount(), 1);
}

void TestReaderWindowLines::manyLinesShowAtOnce()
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
void TestReaderWindowLines::linesShowAsTheyArrive()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    box.server("first");
    QCOMPARE(reader->lineCount(), 1);
    // Each arrival of 100 lines shows before the next one is delivered.
    box.net.deliver(numberedLines(100).join("\r\n") + "\r\n");
    QCOMPARE(reader->lineCount(), 101);
    QCOMPARE(reader->view()->lineCount(), 101);
    QVERIFY(reader->isReceiving());
    box.net.deliver(numberedLines(100).join("\r\n") + "\r\n.\r\n");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    QCOMPARE(reader->lineCount(), 201);
    QCOMPARE(viewLines(reader).last(), QString::fromLatin1(numberedLines(100).last()));
}

void TestReaderWindowLines::linesOfManyArrivalsInOrder()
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
        // Eight kinds are cycled by i % 8, so each of them appears 750 times among the 6000 lines.
        const QByteArray kinds[] = {"plain line " + number, "", "\tGr\xC3\xBC\xC3\x9F" "e " + number,
                                    "caf\xE9 " + number,   "..dotted " + number, "\xEF\xBB\xBF" "bom " + number,
                                    "\x1B[0m " + number,   "del\x7F " + number};
        const QByteArray &sent = kinds[i % 8];
        reply += sent + "\r\n";
        // The expected text follows the same rule as the view: only a line starting with ".."
        // loses one dot.
        const QByteArray line = sent.startsWith("..") ? sent.mid(1) : sent;
        // Building the expected text through displayText and messageLineText makes this test check
        // splitting and order rather than character conversion.
        expected << messageLineText(displayText(line.toStdString()));
    }
    // The three slices are [0, third+7), [third+7, 2·third+7) and the rest. The +7 moves each cut
    // away from the even thirds, so the cuts fall inside lines.
    const qsizetype third = reply.size() / 3;
    box.net.deliver(reply.left(third + 7));
    QVERIFY(reader->lineCount() > 0);
    box.net.deliver(reply.mid(third + 7, third));
    // Two event-loop turns let queued display work run between arrivals.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    box.net.deliver(reply.mid(2 * third + 7) + ".\r\n");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    QCOMPARE(reader->lineCount(), expected.size());
    QCOMPARE(reader->view()->lineCount(), expected.size());
    QCOMPARE(viewLines(reader), expected);
}

void TestReaderWindowLines::longLinesShowAtOnce()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    // 24 lines of 96 kB in one arrival go into the view at once; none is laid out whole.
    QStringList expected;
    QByteArray reply;
    for (int i = 0; i < 24; ++i) {
        // Each line is its number, a space and 98304 copies of one letter, 'a' + i, so the 24
        // lines differ. Together they are about 2.3 MB in one arrival.
        const QByteArray line = QByteArray::number(i) + ' ' + QByteArray(96 * 1024, static_cast<char>('a' + i));
        reply += line + "\r\n";
        expected << QString::fromLatin1(line);
    }
    box.net.deliver(reply + ".\r\n");
    QCOMPARE(reader->lineCount(), expected.size());
    QCOMPARE(reader->view()->lineCount(), expected.size());
    QCOMPARE(viewLines(reader), expected);
    // grab renders the window, so this shows the long lines can be painted without failing.
    QVERIFY(!reader->grab().isNull());
}

VELLMO_TEST_CLASS(TestReaderWindowLines);

#include "readerwindow_lines.moc"
