// The lines from one line on of another text, taken without a copy: they read as the same
// lines added afresh would, a view shows and searches them, and adding to either side leaves
// the other as it was.
#include "PlainTextViewTests.h"
#include "TestClasses.h"
#include "textview/PlainTextLines.h"

#include <QApplication>
#include <QTest>

using namespace vellmo::test::textview;

namespace {

PlainTextLines appendedLines(const QStringList &lines)
{
    PlainTextLines text;
    if (!lines.isEmpty())
        text.append(lines.join(QLatin1Char('\n')));
    return text;
}

// Every way of reading the text gives what `expected` gives.
void compareLines(const PlainTextLines &actual, const PlainTextLines &expected)
{
    QCOMPARE(actual.text(), expected.text());
    QCOMPARE(actual.size(), expected.size());
    QCOMPARE(actual.lineCount(), expected.lineCount());
    QCOMPARE(actual.rows(), expected.rows());
    QCOMPARE(actual.latin1(), expected.latin1());
    for (qsizetype line = 0; line < expected.rows(); ++line) {
        QCOMPARE(actual.lineStart(line), expected.lineStart(line));
        QCOMPARE(actual.lineEnd(line), expected.lineEnd(line));
    }
    for (qsizetype position = 0; position <= expected.size(); ++position)
        QCOMPARE(actual.lineAt(position), expected.lineAt(position));
    if (expected.size() > 0) {
        QCOMPARE(actual.at(expected.size() - 1), expected.at(expected.size() - 1));
        QCOMPARE(actual.mid(1, expected.size() - 1), expected.mid(1, expected.size() - 1));
    }
    QCOMPARE(actual.longestLine(), expected.longestLine());
    QCOMPARE(actual.longLines(), expected.longLines());
    for (const QString &what : {QStringLiteral("line"), QStringLiteral("\n"), QStringLiteral("LINE")}) {
        QCOMPARE(actual.indexOf(what, 0, Qt::CaseInsensitive), expected.indexOf(what, 0, Qt::CaseInsensitive));
        QCOMPARE(actual.lastIndexOf(what, -1), expected.lastIndexOf(what, -1));
    }
}

} // namespace

class TestPlainTextLinesShared : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsAsAppended_data();
    void readsAsAppended();
    void addingToEitherSideLeavesTheOther();
    void viewShowsAndFindsSharedLines();
};

void TestPlainTextLinesShared::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestPlainTextLinesShared::readsAsAppended_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("first");
    const QStringList plain{"Subject: hi", "", "first line", "", QString(600, QLatin1Char('x')), "last line"};
    QTest::newRow("from-the-start") << plain << 0;
    QTest::newRow("after-the-header") << plain << 2;
    QTest::newRow("from-an-empty-line") << plain << 3;
    QTest::newRow("the-long-line-and-after") << plain << 4;
    QTest::newRow("the-last-line") << plain << 5;
    QTest::newRow("past-the-end") << plain << 6;
    QTest::newRow("wide-text") << QStringList{"head", QStringLiteral("Gr\u00FC\u00DFe \u65E5\u672C"), "line two"} << 1;
}

void TestPlainTextLinesShared::readsAsAppended()
{
    QFETCH(QStringList, lines);
    QFETCH(int, first);
    const PlainTextLines whole = appendedLines(lines);
    compareLines(PlainTextLines::linesFrom(whole, first), appendedLines(lines.mid(first)));
}

void TestPlainTextLinesShared::addingToEitherSideLeavesTheOther()
{
    PlainTextLines whole = appendedLines({"Subject: hi", "", "one", "two"});
    PlainTextLines part = PlainTextLines::linesFrom(whole, 2);
    part.append(u"three");
    compareLines(part, appendedLines({"one", "two", "three"}));
    compareLines(whole, appendedLines({"Subject: hi", "", "one", "two"}));

    PlainTextLines other = PlainTextLines::linesFrom(whole, 2);
    whole.append(QStringLiteral("caf\u00E9 \u65E5"));
    compareLines(other, appendedLines({"one", "two"}));
    whole.clear();
    compareLines(other, appendedLines({"one", "two"}));
}

void TestPlainTextLinesShared::viewShowsAndFindsSharedLines()
{
    const PlainTextLines whole = appendedLines({"Subject: hi", "", "first", "second line", "third"});
    auto view = shownView();
    view->setLines(PlainTextLines::linesFrom(whole, 2));
    QCOMPARE(view->toPlainText(), QStringLiteral("first\nsecond line\nthird"));
    QCOMPARE(view->lineCount(), 3);
    QVERIFY(view->find(QStringLiteral("line")));
    QCOMPARE(view->selectionStart(), 13);
    QCOMPARE(view->selectedText(), QStringLiteral("line"));
    view->selectAll();
    QCOMPARE(view->selectedText(), QStringLiteral("first\nsecond line\nthird"));
    QVERIFY(!view->grab().isNull());
}

VELLMO_TEST_CLASS(TestPlainTextLinesShared);

#include "plaintextview_shared.moc"
