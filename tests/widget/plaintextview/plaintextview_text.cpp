// The text view's lines: added and read back, added without moving anything, cleared, wrapped
// or not, a line of megabytes, and rows that follow the font.
#include "PlainTextViewTests.h"
#include "TestClasses.h"
#include "text/DisplayText.h"
#include "textview/PlainTextViewAccessible.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

using namespace vellmo::test::textview;

namespace {

QString display(const QByteArray &bytes)
{
    QString text;
    appendMessageLineText(text, bytes);
    return text;
}

} // namespace

class TestPlainTextViewText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void appendedText_data();
    void appendedText();
    void appendingMovesNothing();
    void clear();
    void wrapping();
    void hugeLine_data();
    void hugeLine();
    void fontChangesRows();
};

void TestPlainTextViewText::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    installPlainTextViewAccessible();
}

void TestPlainTextViewText::appendedText_data()
{
    QTest::addColumn<QStringList>("appends");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("nothing") << QStringList{} << "" << 0;
    QTest::newRow("one-line") << QStringList{"hello"} << "hello" << 1;
    QTest::newRow("one-empty-line") << QStringList{""} << "" << 1;
    QTest::newRow("empty-lines-around") << QStringList{"", "x", ""} << "\nx\n" << 3;
    QTest::newRow("many-lines-in-one-go") << QStringList{"a\nb\n\nd"} << "a\nb\n\nd" << 4;
    QTest::newRow("lines-in-several-goes") << QStringList{"a\nb", "c", "\n"} << "a\nb\nc\n\n" << 5;
    QTest::newRow("tabs-kept") << QStringList{"\tx\ty"} << "\tx\ty" << 1;
    QTest::newRow("non-ascii") << QStringList{QStringLiteral("Gr\u00FC\u00DFe \U0001F600 \u65E5\u672C")}
                               << QStringLiteral("Gr\u00FC\u00DFe \U0001F600 \u65E5\u672C") << 1;
    QTest::newRow("carriage-return-as-display-text-makes-it")
        << QStringList{display("a\rb"), display("caf\xE9")} << QStringLiteral("a^Mb\ncaf\u00E9") << 2;
    QTest::newRow("long-line") << QStringList{QString(5000, QLatin1Char('x')), "y"}
                               << QString(5000, QLatin1Char('x')) + "\ny" << 2;
}

void TestPlainTextViewText::appendedText()
{
    QFETCH(QStringList, appends);
    QFETCH(QString, text);
    QFETCH(int, lines);
    auto view = shownView();
    for (const QString &added : appends)
        view->appendLines(added);
    QCOMPARE(view->toPlainText(), text);
    QCOMPARE(view->lineCount(), lines);
    QCOMPARE(view->cursorPosition(), 0);
    QVERIFY(!view->hasSelection());
    QVERIFY(!view->grab().isNull());
}

void TestPlainTextViewText::appendingMovesNothing()
{
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("line %1").arg(i);
    auto view = shownView(many);
    view->setCursorPosition(20);
    view->verticalScrollBar()->setValue(3);
    view->appendLines(QStringLiteral("more\nand more"));
    QCOMPARE(view->cursorPosition(), 20);
    QCOMPARE(view->verticalScrollBar()->value(), 3);
    QCOMPARE(view->lineCount(), 1002);
    // The range follows the lines added.
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 900);
}

void TestPlainTextViewText::clear()
{
    auto view = shownView(kPoem);
    view->selectAll();
    view->clear();
    QCOMPARE(view->lineCount(), 0);
    QCOMPARE(view->toPlainText(), QString());
    QVERIFY(!view->hasSelection());
    QCOMPARE(view->cursorPosition(), 0);
    QCOMPARE(view->verticalScrollBar()->maximum(), 0);
    view->appendLines(QStringLiteral("again"));
    QCOMPARE(view->toPlainText(), QStringLiteral("again"));
}

void TestPlainTextViewText::wrapping()
{
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("%1 %2").arg(i).arg(QString(300, QLatin1Char('w')));
    auto view = shownView(lines);
    QVERIFY(view->wrapping());
    // Wrapped, the first line takes several rows: its end is drawn below its start.
    const QRect start = view->characterRect(0);
    const QRect end = view->characterRect(view->textLines().lineEnd(0) - 1);
    QVERIFY(start.isValid() && end.isValid());
    QVERIFY(end.top() >= start.bottom());
    QTRY_COMPARE(view->horizontalScrollBar()->maximum(), 0);
    QVERIFY(view->verticalScrollBar()->maximum() > 0);

    // Unwrapped, every line is one row and the view scrolls sideways.
    view->setWrapping(false);
    QVERIFY(!view->wrapping());
    QCOMPARE(view->characterRect(0).top(), start.top());
    QVERIFY(view->characterRect(view->textLines().lineEnd(0) - 1).isNull()); // off to the right
    QCOMPARE(view->characterRect(view->textLines().lineStart(1)).top(), start.top() + start.height());
    QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 300 * QFontMetrics(view->font()).averageCharWidth() / 2);
    const int rows = (view->viewport()->height() - 8) / start.height();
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
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view->cursorPosition(), view->toPlainText().size());
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    QVERIFY(view->characterRect(view->toPlainText().size() - 1).isValid());
    QVERIFY(!view->grab().isNull());
}

void TestPlainTextViewText::hugeLine_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("line");
    QString base64;
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    base64.reserve(2 * 1024 * 1024);
    for (int i = 0; i < 2 * 1024 * 1024; ++i)
        base64 += alphabet[(i * 7 + i / 64) % 64];
    QString words;
    while (words.size() < 2 * 1024 * 1024)
        words += QStringLiteral("a message with no line breaks at all, ");
    QTest::newRow("base64-wrapped") << true << base64;
    QTest::newRow("base64-unwrapped") << false << base64;
    QTest::newRow("words-wrapped") << true << words;
    QTest::newRow("words-unwrapped") << false << words;
}

void TestPlainTextViewText::hugeLine()
{
    QFETCH(bool, wrap);
    QFETCH(QString, line);
    auto view = shownView();
    view->setWrapping(wrap);
    view->appendLines(QStringLiteral("before"));
    view->appendLines(line);
    view->appendLines(QStringLiteral("after"));
    QCOMPARE(view->lineCount(), 3);
    QVERIFY(!view->grab().isNull());
    // The whole of it scrolls into reach, to its end and the line after it.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_End);
    const qsizetype end = view->textLines().lineEnd(1);
    QCOMPARE(view->cursorPosition(), end);
    QVERIFY(view->characterRect(end - 1).isValid());
    QVERIFY(!view->grab().isNull());
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(view->characterRect(view->toPlainText().size() - 1).isValid());
    if (wrap)
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    else
        QCOMPARE(view->horizontalScrollBar()->value(), 0);
    // Back to its middle with the scroll bar, and a selection of all of it copied.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    QVERIFY(!view->grab().isNull());
    view->setSelection(view->textLines().lineStart(1), end);
    QCOMPARE(view->selectedText().size(), line.size());
    QVERIFY(!view->grab().isNull());
}

void TestPlainTextViewText::fontChangesRows()
{
    auto view = shownView(kPoem);
    view->setWrapping(false);
    const QRect before = view->characterRect(11);
    QFont big = view->font();
    big.setPixelSize(40);
    view->setFont(big);
    QCOMPARE(view->font().pixelSize(), 40);
    const QRect after = view->characterRect(11);
    QVERIFY(after.height() > before.height());
    QCOMPARE(after.top(), view->characterRect(0).bottom() + 1);
}

VELLMO_TEST_CLASS(TestPlainTextViewText);

#include "plaintextview_text.moc"
