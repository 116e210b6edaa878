// The main window's layout: the list's columns filling the list at any width and font, the
// first start's size, fields that grow with the window, and the window's geometry, column
// widths, split and line wrapping kept in the settings file's section "window" from one run
// to the next.
#include "FakeServerWindow.h"
#include "ScratchFiles.h"
#include "TestClasses.h"
#include "ui/main/ListColumns.h"
#include "ui/main/MessageListModel.h"
#include "ui/main/WindowGeometry.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

using namespace vellmo::test;

namespace {

constexpr int kSubject = MessageListModel::SubjectColumn;
constexpr int kSize = MessageListModel::SizeColumn;
constexpr int kFrom = MessageListModel::FromColumn;

int sumOfWidths(QHeaderView *header)
{
    int sum = 0;
    for (int column = 0; column < header->count(); ++column)
        sum += header->sectionSize(column);
    return sum;
}

QList<int> widthsOf(QHeaderView *header)
{
    QList<int> widths;
    for (int column = 0; column < header->count(); ++column)
        widths << header->sectionSize(column);
    return widths;
}

void resizeTo(QWidget *window, int width, int height)
{
    window->resize(width, height);
    QCoreApplication::processEvents();
}

// The width a column starts with in the list's font.
int startingWidthOf(QTreeView *list, int column)
{
    const double scale = list->fontMetrics().averageCharWidth() / double(ListColumns::kReferenceCharWidth);
    const int minimum = column == kSize ? list->window()->findChild<ListColumns *>()->minimumSizeWidth() : 0;
    return std::max({qRound(ListColumns::kReferenceWidths[column] * scale), list->header()->sectionSizeHint(column),
                     minimum});
}

// The width of "From" while it shares the list's width: its starting width and a third of
// what the list holds beyond the starting widths of all columns.
int sharedFromWidthOf(QTreeView *list)
{
    int spare = list->maximumViewportSize().width();
    for (int column = 0; column < MessageListModel::ColumnCount; ++column)
        spare -= startingWidthOf(list, column);
    return startingWidthOf(list, kFrom) + std::max(0, spare) / 3;
}

} // namespace

class TestMainWindowLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void columnsFillTheList_data();
    void columnsFillTheList();
    void userWidthsAreKept_data();
    void userWidthsAreKept();
    void spareWidthIsShared();
    void restoredFromWidth_data();
    void restoredFromWidth();
    void firstStart();
    void fieldsGrowWithTheWindow();
    void rememberedLayout_data();
    void rememberedLayout();

private:
    QFont startFont;
};

void TestMainWindowLayout::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    startFont = QApplication::font();
}

void TestMainWindowLayout::cleanup()
{
    QApplication::setFont(startFont);
}

void TestMainWindowLayout::columnsFillTheList_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("width");
    for (const int points : {7, 10, 16}) {
        for (const int width : {500, 900, 1600})
            QTest::addRow("%dpt-%dpx", points, width) << points << width;
    }
}

void TestMainWindowLayout::columnsFillTheList()
{
    QFETCH(int, points);
    QFETCH(int, width);
    QFont font = startFont;
    font.setPointSize(points);
    QApplication::setFont(font);
    FakeServerWindow w;
    w.list({"1 4380000000", "2 512", "3 4380000"});
    QTreeView *list = w.list();
    QHeaderView *header = list->header();

    // The starting widths, scaled by the font's average character against 6 pixels; "From"
    // has its share of the room beyond them.
    const double scale = list->fontMetrics().averageCharWidth() / double(ListColumns::kReferenceCharWidth);
    for (const int column : {0, 4}) {
        const int scaled = qRound(ListColumns::kReferenceWidths[column] * scale);
        QCOMPARE(header->sectionSize(column), std::max(scaled, header->sectionSizeHint(column)));
    }
    QCOMPARE(header->sectionSize(kFrom), sharedFromWidthOf(list));

    resizeTo(w.form.get(), width, w.form->height());
    QCOMPARE(header->sectionSize(kFrom), sharedFromWidthOf(list));
    for (int column = 0; column < header->count(); ++column)
        QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
    QVERIFY(!header->stretchLastSection());
    // Ten digits are never cut.
    QCOMPARE(w.column(kSize).first(), QStringLiteral("4380000000"));
    const int needed = static_cast<QAbstractItemView *>(list)->sizeHintForColumn(kSize);
    QVERIFY2(needed <= header->sectionSize(kSize),
             qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(header->sectionSize(kSize))));
    // "Subject" takes the rest of the list, unless that is below its minimum.
    const int viewport = list->viewport()->width();
    const int subject = header->sectionSize(kSubject);
    const int minimum = w.form->findChild<ListColumns *>()->minimumSubjectWidth();
    QVERIFY(minimum >= list->fontMetrics().averageCharWidth() * 10);
    QVERIFY(subject >= minimum);
    if (subject > minimum)
        QCOMPARE(sumOfWidths(header), viewport);
    else
        QVERIFY(sumOfWidths(header) >= viewport);
}

void TestMainWindowLayout::userWidthsAreKept_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("change"); // what the user adds to the column's width
    QTest::newRow("from-wider") << int(MessageListModel::FromColumn) << 120;
    QTest::newRow("date-narrower") << int(MessageListModel::DateColumn) << -40;
    QTest::newRow("size-wider") << int(MessageListModel::SizeColumn) << 30;
    QTest::newRow("subject-wider") << kSubject << 60;
    QTest::newRow("subject-narrower") << kSubject << -50;
}

void TestMainWindowLayout::userWidthsAreKept()
{
    QFETCH(int, column);
    QFETCH(int, change);
    FakeServerWindow w;
    resizeTo(w.form.get(), 1000, w.form->height());
    QHeaderView *header = w.list()->header();
    const int before = header->sectionSize(column);
    // As a drag on the header's edge does.
    header->resizeSection(column, before + change);
    QCOMPARE(header->sectionSize(column), before + change);
    const int viewport = w.list()->viewport()->width();
    if (column != kSubject)
        QCOMPARE(sumOfWidths(header), viewport);

    // The window grows and shrinks: the user's width stays, "Subject" takes the difference
    // ("From", unless it is the column resized, takes its share).
    for (const int width : {1300, 900}) {
        const int subjectBefore = header->sectionSize(kSubject);
        const int fromBefore = header->sectionSize(kFrom);
        const int viewportBefore = w.list()->viewport()->width();
        resizeTo(w.form.get(), width, w.form->height());
        const int grown = w.list()->viewport()->width() - viewportBefore;
        if (column == kFrom)
            QCOMPARE(header->sectionSize(kFrom), fromBefore);
        else
            QCOMPARE(header->sectionSize(kFrom), sharedFromWidthOf(w.list()));
        if (column != kSubject) {
            QCOMPARE(header->sectionSize(column), before + change);
            QCOMPARE(sumOfWidths(header), w.list()->viewport()->width());
        } else {
            QCOMPARE(header->sectionSize(kSubject), subjectBefore + grown - (header->sectionSize(kFrom) - fromBefore));
            QCOMPARE(sumOfWidths(header), w.list()->viewport()->width() + change);
        }
    }
}

void TestMainWindowLayout::spareWidthIsShared()
{
    FakeServerWindow w;
    QTreeView *list = w.list();
    QHeaderView *header = list->header();
    const int startFrom = startingWidthOf(list, kFrom);
    // Maximised on a wide screen: "From" is no longer cut at its starting width, and
    // "Subject", twice as wide a share, still fills the rest of the list.
    resizeTo(w.form.get(), 1600, w.form->height());
    const int wide = header->sectionSize(kFrom);
    QCOMPARE(wide, sharedFromWidthOf(list));
    QVERIFY2(wide >= startFrom + 200, qPrintable(QStringLiteral("%1 from %2").arg(wide).arg(startFrom)));
    QVERIFY(header->sectionSize(kSubject) > wide);
    QCOMPARE(sumOfWidths(header), list->viewport()->width());

    // Rows enough for a scroll bar: "From" stays, "Subject" gives up the scroll bar's width.
    QByteArrayList lines;
    for (int n = 1; n <= 200; ++n)
        lines << QByteArray::number(n) + " 100";
    w.list(lines);
    QTRY_VERIFY(list->verticalScrollBar()->isVisible());
    QCOMPARE(header->sectionSize(kFrom), wide);
    QCOMPARE(sumOfWidths(header), list->viewport()->width());

    // Narrow again: back to the starting width.
    resizeTo(w.form.get(), 500, w.form->height());
    QCOMPARE(header->sectionSize(kFrom), std::max(startFrom, sharedFromWidthOf(list)));

    // A width the user gives "From" is kept at any window width.
    header->resizeSection(kFrom, startFrom + 40);
    for (const int width : {1600, 900}) {
        resizeTo(w.form.get(), width, w.form->height());
        QCOMPARE(header->sectionSize(kFrom), startFrom + 40);
        QCOMPARE(sumOfWidths(header), list->viewport()->width());
    }
}

void TestMainWindowLayout::restoredFromWidth_data()
{
    QTest::addColumn<bool>("dragged"); // the user dragged "From" in the first run
    QTest::newRow("shared-width-shares-on") << false;
    QTest::newRow("dragged-width-is-kept") << true;
}

void TestMainWindowLayout::restoredFromWidth()
{
    QFETCH(bool, dragged);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vellmo.ini"));
    int saved = 0;
    {
        FakeServerWindow w({}, path);
        resizeTo(w.form.get(), 1200, 600);
        if (dragged)
            w.list()->header()->resizeSection(kFrom, 180);
        saved = w.list()->header()->sectionSize(kFrom);
        QVERIFY(w.form->close());
    }
    FakeServerWindow again({}, path);
    QHeaderView *header = again.list()->header();
    QCOMPARE(header->sectionSize(kFrom), saved);
    resizeTo(again.form.get(), 1600, 600);
    if (dragged)
        QCOMPARE(header->sectionSize(kFrom), saved);
    else
        QVERIFY(header->sectionSize(kFrom) > saved);
}

void TestMainWindowLayout::firstStart()
{
    FakeServerWindow w;
    QByteArrayList lines;
    for (int n = 1; n <= 30; ++n)
        lines << QByteArray::number(n) + " 100";
    w.list(lines);
    QTreeView *list = w.list();
    const int row = list->visualRect(list->model()->index(0, 0)).height();
    QVERIFY(row > 0);
    QVERIFY2(list->viewport()->height() >= WindowGeometry::kFirstRows * row,
             qPrintable(QStringLiteral("%1 rows of %2").arg(list->viewport()->height()).arg(row)));
    // The fields are whole: none is narrower than it asks to be.
    for (const char *name : {"userEdit", "passwordEdit", "serverEdit"}) {
        QLineEdit *edit = w.edit(name);
        QVERIFY2(edit->width() >= edit->minimumWidth(), name);
    }
    // The longest address form shows whole: with the cursor at its end, its start is in view.
    QLineEdit *server = w.edit("serverEdit");
    const QString address = QStringLiteral("pop3s://pop.example.org:995");
    server->setText(address);
    server->setCursorPosition(int(address.size()));
    const int start = server->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() - server->fontMetrics().horizontalAdvance(address);
    QVERIFY2(start >= 0, qPrintable(QString::number(start)));
    QCOMPARE(server->placeholderText(), QStringLiteral("host:port or pop3s://host:port"));
    // Starting wrote nothing, and closing unchanged writes no section "window".
    QVERIFY(w.form->close());
    QVERIFY(!fileContent(w.path).contains("[window]"));
}

void TestMainWindowLayout::fieldsGrowWithTheWindow()
{
    FakeServerWindow w;
    const int user = w.edit("userEdit")->width();
    const int server = w.edit("serverEdit")->width();
    resizeTo(w.form.get(), w.form->width() + 300, w.form->height());
    QVERIFY(w.edit("userEdit")->width() > user);
    QVERIFY(w.edit("serverEdit")->width() > server);
    QCOMPARE(w.edit("passwordEdit")->width(), w.edit("userEdit")->width());
    resizeTo(w.form.get(), w.form->width() - 300, w.form->height());
    QCOMPARE(w.edit("userEdit")->width(), user);
    QCOMPARE(w.edit("serverEdit")->width(), server);
}

void TestMainWindowLayout::rememberedLayout_data()
{
    QTest::addColumn<QByteArray>("window"); // the section as it stands before the first run
    QTest::addColumn<bool>("change");       // the first run moves, resizes and unwraps
    QTest::newRow("older-file-unchanged") << QByteArray() << false;
    QTest::newRow("older-file-changed") << QByteArray() << true;
    QTest::newRow("kept-section-changed") << QByteArray("[window]\nwraplines=1\n") << true;
    QTest::newRow("garbage-values")
        << QByteArray("[window]\ngeometry=!!not base64!!\ncolumns=10,x,30\nsplitter=-5,7\nwraplines=maybe\n") << false;
    QTest::newRow("garbage-geometry-changed") << QByteArray("[window]\ngeometry=AdnQywADAAAAAAA=\n") << true;
}

void TestMainWindowLayout::rememberedLayout()
{
    QFETCH(QByteArray, window);
    QFETCH(bool, change);
    const QByteArray settings("[settings]\nsaveusername=1\nusername=bob\nsavepassword=0\npassword=\nsaveserver=0\n"
                              "getheaders=0\ngridlines=0\nsecurity=none\n");
    QByteArray geometry;
    QList<int> columns;
    QList<int> splitter;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vellmo.ini"));
    {
        FakeServerWindow w(settings + window, path);
        QVERIFY(w.form->wrapLines());
        // A geometry that makes no sense is passed over: the first start's layout.
        QVERIFY(w.list()->viewport()->height() >= WindowGeometry::kFirstRows * w.form->findChild<WindowGeometry *>()->rowHeight());
        if (change) {
            w.form->resize(1024, 700);
            w.form->move(40, 30);
            w.list()->header()->resizeSection(MessageListModel::FromColumn, 222);
            auto *split = w.get<QSplitter>("splitter");
            split->setSizes({300, 120});
            w.form->setWrapLines(false);
            QCoreApplication::processEvents();
        }
        geometry = w.form->saveGeometry();
        columns = widthsOf(w.list()->header());
        splitter = w.get<QSplitter>("splitter")->sizes();
        QVERIFY(w.form->close());
    }
    const QByteArray file = fileContent(path);
    // The settings are written as they always were, section "window" after them.
    QVERIFY2(file.startsWith(settings), file.constData());
    QCOMPARE(file.contains("[window]"), change || !window.isEmpty());

    FakeServerWindow again({}, path);
    QCOMPARE(again.form->wrapLines(), !change);
    if (change || !window.isEmpty()) {
        QCOMPARE(again.form->saveGeometry(), geometry);
        QCOMPARE(widthsOf(again.list()->header()), columns);
        QCOMPARE(again.get<QSplitter>("splitter")->sizes(), splitter);
    }
    if (change) {
        QCOMPARE(again.form->size(), QSize(1024, 700));
        QCOMPARE(again.list()->header()->sectionSize(MessageListModel::FromColumn), 222);
        QCOMPARE(again.get<QSplitter>("splitter")->sizes().last(), 120);
    }
}

VELLMO_TEST_CLASS(TestMainWindowLayout);
#include "mainwindow_layout.moc"
