// Sorting the main window's message list by clicks on the column headers: the order, the
// header's indicator, the selection kept, and no sort while the session is busy or gone.
#include "FakeServerWindow.h"
#include "TestClasses.h"
#include "ui/main/MessageListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

using namespace vellmo::test;

namespace {

// Lists the messages with "Get Headers" ticked and answers their tops with these header
// lines, in order; a message without an entry gets no answer: the server closes the
// connection first, and its header stays unknown.
void listWithHeaders(FakeServerWindow &w, const QByteArrayList &sizes, const QList<QByteArrayList> &headers)
{
    w.listWithHeaders(sizes, headers);
    if (headers.size() < sizes.size())
        w.net.closeByServer();
    QVERIFY(!w.session().isBusy());
}

} // namespace

class TestMainWindowListSorting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sortByColumns_data();
    void sortByColumns();
    void sortByHeaders_data();
    void sortByHeaders();
    void sortIndicator_data();
    void sortIndicator();
    void sortRefused_data();
    void sortRefused();
    void sortAfterServerClosed();
    void sortKeepsSelection();
    void sortRowWhoseDeletionWentOut();
};

void TestMainWindowListSorting::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMainWindowListSorting::sortByColumns_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("numbers");
    const QByteArrayList rows{"1 500", "2 1200", "3 800"};
    QTest::newRow("size-first-click-descending") << rows << QStringList{"Size"} << QStringList{"2", "3", "1"};
    QTest::newRow("size-second-click-ascending") << rows << QStringList{"Size", "Size"} << QStringList{"1", "3", "2"};
    QTest::newRow("size-third-click-descending")
        << rows << QStringList{"Size", "Size", "Size"} << QStringList{"2", "3", "1"};
    QTest::newRow("number-first-click-descending") << rows << QStringList{"#"} << QStringList{"3", "2", "1"};
    QTest::newRow("number-second-click-ascending") << rows << QStringList{"#", "#"} << QStringList{"1", "2", "3"};
    QTest::newRow("each-column-has-its-own-sign") << rows << QStringList{"Size", "#"} << QStringList{"3", "2", "1"};
    // Without headers every sender, subject and date is unknown: the order stays.
    QTest::newRow("unknown-headers-keep-the-order")
        << rows << QStringList{"Size", "From", "Subject", "Date"} << QStringList{"2", "3", "1"};
    QTest::newRow("equal-sizes-keep-their-order")
        << QByteArrayList{"1 500", "2 700", "3 500", "4 700"} << QStringList{"Size"} << QStringList{"2", "4", "1", "3"};
    QTest::newRow("numbers-compare-as-numbers")
        << QByteArrayList{"9 1", "10 2", "100 3"} << QStringList{"#", "#"} << QStringList{"9", "10", "100"};
    QTest::newRow("unknown-size-below-every-size-descending")
        << QByteArrayList{"1 500", "2", "3 0"} << QStringList{"Size"} << QStringList{"1", "3", "2"};
    QTest::newRow("unknown-size-below-every-size-ascending")
        << QByteArrayList{"1 500", "2", "3 0"} << QStringList{"Size", "Size"} << QStringList{"2", "3", "1"};
}

void TestMainWindowListSorting::sortByColumns()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, numbers);
    FakeServerWindow w;
    w.list(lines);
    // No error box may come up.
    w.answer([](QDialog *dialog) { dialog->reject(); });
    for (const QString &caption : clicks)
        w.clickHeader(caption);
    QCOMPARE(w.column(0), numbers);
    QVERIFY(!w.dialog().seen);
    QCOMPARE(w.sent(), QByteArrayList{});
}

void TestMainWindowListSorting::sortByHeaders_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<int>("indicatorColumn");
    QTest::addColumn<int>("indicatorOrder");
    const int up = Qt::AscendingOrder;
    const int down = Qt::DescendingOrder;
    QTest::newRow("subject-first-click-ascending") << QStringList{"Subject"} << QStringList{"3", "1", "4", "2", "5"}
                                                   << 3 << up;
    QTest::newRow("subject-second-click-descending")
        << QStringList{"Subject", "Subject"} << QStringList{"2", "1", "4", "3", "5"} << 3 << down;
    QTest::newRow("subject-third-click-ascending")
        << QStringList{"Subject", "Subject", "Subject"} << QStringList{"3", "1", "4", "2", "5"} << 3 << up;
    QTest::newRow("from-ascending") << QStringList{"From"} << QStringList{"2", "4", "1", "3", "5"} << 2 << up;
    QTest::newRow("from-descending") << QStringList{"From", "From"} << QStringList{"3", "1", "2", "4", "5"} << 2 << down;
    // The instants: 1 is 10:30 UT, 2 is 14:00 UT, 3 is 11:00 UT; 4 has a date that does not
    // parse, 5 no header at all.
    QTest::newRow("date-ascending") << QStringList{"Date"} << QStringList{"1", "3", "2", "4", "5"} << 4 << up;
    QTest::newRow("date-descending") << QStringList{"Date", "Date"} << QStringList{"2", "3", "1", "4", "5"} << 4 << down;
    // A column clicked anew sorts ascending, whatever its direction was before.
    QTest::newRow("another-column-starts-ascending")
        << QStringList{"Subject", "Subject", "Date", "Subject"} << QStringList{"3", "1", "4", "2", "5"} << 3 << up;
    QTest::newRow("number-keeps-its-first-click-descending")
        << QStringList{"Subject", "#"} << QStringList{"5", "4", "3", "2", "1"} << 0 << down;
    QTest::newRow("size-after-date") << QStringList{"Date", "Size"} << QStringList{"5", "4", "3", "2", "1"} << 1
                                     << down;
}

void TestMainWindowListSorting::sortByHeaders()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, numbers);
    QFETCH(int, indicatorColumn);
    QFETCH(int, indicatorOrder);
    FakeServerWindow w;
    listWithHeaders(w, {"1 100", "2 200", "3 300", "4 400", "5 500"},
                    {{"From: carol@example.org", "Subject: Minutes", "Date: Tue, 06 Jan 2004 12:30:00 +0200"},
                     {"From: Alice <alice@example.org>", "Subject: zebra", "Date: Tue, 06 Jan 2004 09:00:00 -0500"},
                     {"From: dave@example.org", "Subject: =?UTF-8?Q?agenda?=", "Date: 06 Jan 2004 11:00:00 GMT"},
                     {"From: ALICE <alice@example.org>", "Subject: MINUTES", "Date: yesterday"}});
    QCOMPARE(w.column(4).last(), QStringLiteral("-"));
    w.answer([](QDialog *dialog) { dialog->reject(); });
    for (const QString &caption : clicks)
        w.clickHeader(caption);
    QCOMPARE(w.column(0), numbers);
    QVERIFY(!w.dialog().seen);
    QHeaderView *header = w.list()->header();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), indicatorColumn);
    QCOMPARE(int(header->sortIndicatorOrder()), indicatorOrder);
}

void TestMainWindowListSorting::sortIndicator_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("section"); // -1: none shown
    QTest::addColumn<int>("order");
    const int up = Qt::AscendingOrder;
    const int down = Qt::DescendingOrder;
    QTest::newRow("none-before-a-sort") << QStringList{} << -1 << up;
    QTest::newRow("number-descending") << QStringList{"#"} << 0 << down;
    QTest::newRow("number-ascending") << QStringList{"#", "#"} << 0 << up;
    QTest::newRow("size-descending") << QStringList{"Size"} << 1 << down;
    QTest::newRow("size-ascending") << QStringList{"Size", "Size"} << 1 << up;
    QTest::newRow("number-then-size") << QStringList{"#", "Size"} << 1 << down;
    QTest::newRow("refused-click-keeps-it") << QStringList{"Size", "refuse", "#"} << 1 << down;
    QTest::newRow("new-listing-clears-it") << QStringList{"Size", "relist"} << -1 << up;
}

void TestMainWindowListSorting::sortIndicator()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, section);
    QFETCH(int, order);
    FakeServerWindow w;
    w.list({"1 500", "2 1200", "3 800"});
    for (const QString &click : clicks) {
        if (click == QLatin1String("refuse")) {
            // Busy reading: the header does not sort, and its indicator stays.
            w.selectRows({0});
            w.click("readButton");
            w.sent();
        } else if (click == QLatin1String("relist")) {
            w.click("connectButton");
            w.list({"1 500", "2 1200"});
        } else {
            w.clickHeader(click);
        }
    }
    QHeaderView *header = w.list()->header();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), section);
    if (section >= 0)
        QCOMPARE(int(header->sortIndicatorOrder()), order);
}

void TestMainWindowListSorting::sortRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("one-row") << "one-row";
    QTest::newRow("while-busy") << "busy";
}

void TestMainWindowListSorting::sortRefused()
{
    QFETCH(QString, why);
    FakeServerWindow w;
    if (why == QLatin1String("one-row")) {
        w.list({"1 500"});
    } else {
        w.list({"1 500", "2 1200", "3 800"});
        w.selectRows({0});
        w.click("readButton");
        QCOMPARE(w.sent(), QByteArrayList{"retr 1"});
    }
    const QStringList before = w.column(0);
    w.clickHeader(QStringLiteral("Size"));
    w.clickHeader(QStringLiteral("#"));
    QCOMPARE(w.column(0), before);
    QCOMPARE(w.form->sortSign(MessageListModel::NumberColumn), -1);
    QCOMPARE(w.form->sortSign(MessageListModel::SizeColumn), -1);

    // Once it can sort, the first click still sorts largest first.
    if (why == QLatin1String("one-row")) {
        w.click("connectButton");
        QCOMPARE(w.status(), QStringLiteral("Disconnected"));
        w.list({"1 500", "2 1200"});
    } else {
        w.server("+OK");
        w.server(".");
        QCOMPARE(w.status(), QStringLiteral("Done"));
    }
    w.clickHeader(QStringLiteral("Size"));
    QCOMPARE(w.column(0).first(), QStringLiteral("2"));
    QCOMPARE(w.form->sortSign(MessageListModel::SizeColumn), 1);
}

void TestMainWindowListSorting::sortAfterServerClosed()
{
    FakeServerWindow w;
    w.list({"1 500", "2 1200", "3 800"});
    w.net.closeByServer();
    QCOMPARE(w.status(), QStringLiteral("Connection closed by host"));
    w.clickHeader(QStringLiteral("Size"));
    QCOMPARE(w.column(0), (QStringList{"2", "3", "1"}));
    w.clickHeader(QStringLiteral("#"));
    QCOMPARE(w.column(0), (QStringList{"3", "2", "1"}));
    // A double click reads nothing without a connection.
    w.selectRows({0});
    w.doubleClickRow(0);
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.readers().size(), 0);
}

void TestMainWindowListSorting::sortKeepsSelection()
{
    FakeServerWindow w;
    w.list({"1 500", "2 1200", "3 800"});
    w.selectRows({0, 2}); // messages 1 and 3
    w.clickHeader(QStringLiteral("Size"));
    QCOMPARE(w.column(0), (QStringList{"2", "3", "1"}));
    QCOMPARE(w.selectedRows(), (QList<int>{1, 2}));
    // Read takes the first selected message in the list's new order.
    w.click("readButton");
    QCOMPARE(w.sent(), QByteArrayList{"retr 3"});
}

void TestMainWindowListSorting::sortRowWhoseDeletionWentOut()
{
    FakeServerWindow w;
    w.list({"1 500", "2", "3 800"});
    // A dele whose reply never comes leaves its row showing "-" after the connection ends.
    w.selectRows({1});
    w.click("deleteButton");
    QCOMPARE(w.sent(), QByteArrayList{"dele 2"});
    w.net.closeByServer();
    QCOMPARE(w.column(0), (QStringList{"1", "-", "3"}));
    w.answer([](QDialog *dialog) { dialog->reject(); });
    w.clickHeader(QStringLiteral("#"));
    QCOMPARE(w.column(0), (QStringList{"3", "-", "1"}));
    w.clickHeader(QStringLiteral("Size"));
    QCOMPARE(w.column(0), (QStringList{"3", "1", "-"}));
    QCOMPARE(w.column(1), (QStringList{"800", "500", ""}));
    QVERIFY(!w.dialog().seen);
    QCOMPARE(w.form->sortSign(MessageListModel::NumberColumn), 1);
    QCOMPARE(w.form->sortSign(MessageListModel::SizeColumn), 1);
}

VELLMO_TEST_CLASS(TestMainWindowListSorting);

#include "mainwindow_list_sorting.moc"
