// Where a reader window opens: beside the main window where the screen has room, else
// cascaded from it, at about 80 columns and 40 lines of its font; readers opened one after
// another cascade from there, and none is larger than the screen's room.
#include "ReaderWindowTests.h"
#include "TestClasses.h"
#include "ui/reader/ReaderPlacement.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScopeGuard>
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
    void readersOpenedOneAfterAnotherCascade();
    void fitsTheScreenAtTwiceTheFont_data();
    void fitsTheScreenAtTwiceTheFont();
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

// Readers opened beside a small main window, one after another, each a title bar's height
// down and right from the one before while it is open; a place closed is taken again.
void TestReaderWindowPlace::readersOpenedOneAfterAnotherCascade()
{
    Mailbox box;
    box.form->setGeometry(40, 40, 300, 300);
    box.form->show();
    const int step = ReaderPlacement::beside(box.form.get()).step;
    const QRect room = box.form->screen()->availableGeometry();
    QList<ReaderWindow *> opened;
    for (int row = 0; row < 3; ++row) {
        opened << box.readMessage(row, {"Subject: " + QByteArray::number(row), "", "text"});
        QVERIFY(opened.last()->isVisible());
        QVERIFY(room.contains(opened.last()->frameGeometry()));
    }
    const QPoint first = opened[0]->pos();
    QVERIFY(std::abs(opened[1]->pos().x() - (first.x() + step)) <= 2);
    QVERIFY(std::abs(opened[1]->pos().y() - (first.y() + step)) <= 2);
    QVERIFY(std::abs(opened[2]->pos().x() - (first.x() + 2 * step)) <= 2);
    QVERIFY(std::abs(opened[2]->pos().y() - (first.y() + 2 * step)) <= 2);

    // The second closes: its place is the next reader's.
    const QPoint second = opened[1]->pos();
    QVERIFY(opened[1]->close());
    ReaderWindow *again = box.readMessage(1, {"Subject: again", "", "text"});
    QVERIFY(again != opened[1]);
    QVERIFY((again->pos() - second).manhattanLength() <= 4);
}

// A font twice the size (as at 2x scaling, or 18 pt): the reader still fits the screen's room,
// and a message's "Save Attachment..." stays within the window.
void TestReaderWindowPlace::fitsTheScreenAtTwiceTheFont_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("twice") << 2.0;
    QTest::newRow("three-times") << 3.0;
}

void TestReaderWindowPlace::fitsTheScreenAtTwiceTheFont()
{
    QFETCH(double, scale);
    const QFont normal = QApplication::font();
    QFont large = normal;
    if (normal.pointSizeF() > 0)
        large.setPointSizeF(normal.pointSizeF() * scale);
    else
        large.setPixelSize(static_cast<int>(normal.pixelSize() * scale));
    QApplication::setFont(large);
    const auto restore = qScopeGuard([&normal] { QApplication::setFont(normal); });

    Mailbox box;
    box.form->show();
    const QByteArrayList lines{"From: Alice Example <alice@example.org>",
                               "To: Bob Example <bob@example.org>, Carol Example <carol@example.org>",
                               "Cc: Dave Example <dave@example.org>",
                               "Subject: a message with an attachment, and a subject long enough to wrap",
                               "Date: Mon, 6 Jan 2025 09:15:00 +0100",
                               "MIME-Version: 1.0",
                               "Content-Type: multipart/mixed; boundary=\"b\"",
                               "",
                               "--b",
                               "Content-Type: text/plain",
                               "",
                               "The text.",
                               "--b",
                               "Content-Type: application/octet-stream",
                               "Content-Disposition: attachment; filename=\"data.bin\"",
                               "Content-Transfer-Encoding: base64",
                               "",
                               "AAEC",
                               "--b--"};
    ReaderWindow *reader = box.readMessage(0, lines);
    QVERIFY(QTest::qWaitFor([reader] { return reader->isRead(); }));
    reader->setShowingSource(false);
    QCoreApplication::processEvents();
    const QRect room = reader->screen()->availableGeometry();
    QVERIFY2(room.contains(reader->frameGeometry()),
             qPrintable(QStringLiteral("room %1x%2, reader %3x%4 at %5,%6, its least %7x%8")
                            .arg(room.width()).arg(room.height())
                            .arg(reader->frameGeometry().width()).arg(reader->frameGeometry().height())
                            .arg(reader->x()).arg(reader->y())
                            .arg(reader->minimumSizeHint().width()).arg(reader->minimumSizeHint().height())));
    auto *save = reader->findChild<QPushButton *>(QStringLiteral("saveAttachmentButton"));
    QVERIFY(save->isVisible());
    QVERIFY(save->isEnabled());
    const QRect button(save->mapTo(reader, QPoint(0, 0)), save->size());
    QVERIFY2(reader->rect().contains(button),
             qPrintable(QStringLiteral("button at %1,%2 %3x%4 in a window of %5x%6")
                            .arg(button.x()).arg(button.y()).arg(button.width()).arg(button.height())
                            .arg(reader->width()).arg(reader->height())));
    QVERIFY(save->height() >= save->sizeHint().height());
    // At twice the font the least it can be fits a laptop's screen at 2x scaling (1366 x 768
    // pixels, 683 x 384 at that scale) with a title bar.
    if (scale == 2.0) {
        const QSize least = reader->minimumSizeHint();
        QVERIFY2(least.width() <= 683 && least.height() + ReaderPlacement::beside(box.form.get()).step <= 384,
                 qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
    }
}

VELLMO_TEST_CLASS(TestReaderWindowPlace);

#include "readerwindow_place.moc"
