// Where a reader window opens: beside the main window where the screen has room, else
// cascaded from it, at about 80 columns and 40 lines of its font; readers opened one after
// another cascade from there, and none is larger than the screen's room.
#include "ReaderWindowTests.h"
#include "TestClasses.h"
#include "ui/reader/ReaderPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace vellmo::test;
using namespace vellmo::test::readerwindow;

class TestReaderWindowPlace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void placeBeside_data();
    void placeBeside();
    void openedBesideTheMainWindow();
};

void TestReaderWindowPlace::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindowPlace::placeBeside_data()
{
    // The main window as wide as the screen's room less the reader's width (or half of it),
    // its left edge that far (in reader widths) from the room's left edge.
    QTest::addColumn<double>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("othersOpen");
    QTest::addColumn<QString>("place");
    QTest::newRow("right-where-it-fits") << 0.0 << 40 << 0 << "right";
    QTest::newRow("right-kept-on-screen-at-the-bottom") << 0.0 << 100000 << 0 << "right";
    QTest::newRow("left-when-the-right-is-full") << 1.0 << 40 << 0 << "left";
    QTest::newRow("over-it-when-neither-fits") << 0.5 << 20 << 0 << "cascade";
    QTest::newRow("further-for-each-reader-open") << 0.5 << 20 << 2 << "cascade";
}

void TestReaderWindowPlace::placeBeside()
{
    QFETCH(double, left);
    QFETCH(int, top);
    QFETCH(int, othersOpen);
    QFETCH(QString, place);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget mainWindow;
    QFont small = mainWindow.font();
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
    QVERIFY(size.width() >= QFontMetrics(small).averageCharWidth() * 80);
    QVERIFY(size.height() >= QFontMetrics(small).height() * 40);
    QVERIFY(size.width() <= room.width() / 2 && size.height() <= room.height());

    const int width = place == QLatin1String("cascade") ? room.width() - size.width() / 2 : room.width() - size.width();
    mainWindow.setGeometry(room.x() + static_cast<int>(left * size.width()), std::min(room.y() + top, room.bottom() - 200), width, 200);
    const int step = ReaderPlacement::beside(&mainWindow).step;
    QVERIFY(step >= 16 && step <= 64);
    for (int i = 0; i < othersOpen; ++i) {
        ReaderWindow *other = makeReader(static_cast<std::uint32_t>(i + 1));
        other->placeBeside(&mainWindow);
        other->show();
    }
    ReaderWindow *reader = makeReader(10);
    reader->placeBeside(&mainWindow);
    QCOMPARE(reader->size(), size);
    const QRect main = mainWindow.frameGeometry();
    QPoint expected;
    if (place == QLatin1String("right"))
        expected = QPoint(main.right() + 1, std::min(main.top(), room.bottom() + 1 - size.height()));
    else if (place == QLatin1String("left"))
        expected = QPoint(main.left() - size.width(), main.top());
    else
        expected = main.topLeft() + QPoint(step, step) * (othersOpen + 1);
    QCOMPARE(reader->pos(), expected);
    QVERIFY(room.contains(reader->frameGeometry()));
}

void TestReaderWindowPlace::openedBesideTheMainWindow()
{
    Mailbox box;
    box.form->setGeometry(40, 40, 500, 400);
    box.form->show();
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    QVERIFY(reader->isVisible());
    // Beside the main window where the screen has room, else cascaded from its corner; on the
    // screen either way, and never centred over it as an unplaced window would be.
    const QRect main = box.form->frameGeometry();
    const QRect placed = reader->frameGeometry();
    const int step = ReaderPlacement::beside(box.form.get()).step;
    QVERIFY2(!placed.intersects(main) || placed.topLeft() == main.topLeft() + QPoint(step, step),
             qPrintable(QStringLiteral("main %1,%2 %3x%4, reader %5,%6 %7x%8")
                            .arg(main.x()).arg(main.y()).arg(main.width()).arg(main.height())
                            .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    QVERIFY(box.form->screen()->availableGeometry().contains(placed));
}

VELLMO_TEST_CLASS(TestReaderWindowPlace);

#include "readerwindow_place.moc"
