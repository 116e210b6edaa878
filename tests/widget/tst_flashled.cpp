/*
 * Tests a fixed-width LED widget that shows its on colour when flashed and goes back to its off
 * colour when the flash period ends. The period is run by a child QTimer named "flashTimer". The
 * tests look that timer up and drive it directly, by sending it a timer event, stopping it or
 * calling timerEnded, so they never wait on the real interval. Pixel tests give the widget known
 * Dark and Light palette colours, grab it into an RGB32 image and check every border and inside
 * pixel against the bevel style. An event filter counts paint events. This separates the immediate
 * repaint done by flash and timerEnded from the deferred update done by the property setters.
 */
#include "ui/widgets/FlashLed.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPalette>
#include <QTimer>
#include <QTimerEvent>
#include <QTest>

#include <memory>

namespace {

// Distinct from every LED colour, so that a bevel drawn in the wrong role shows.
const QColor ShadowColor(10, 20, 30);
const QColor HighlightColor(200, 210, 220);

// Counts the paint events that reach one widget.
class PaintCounter : public QObject {
public:
    // The filter sees only events sent after construction, so tests that must ignore earlier
    // paints reset paints to zero after processing pending events.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The base filter returns false, so the paint still reaches the LED; the counter only
        // watches it.
        return QObject::eventFilter(watched, event);
    }
};

QTimer *flashTimer(FlashLed &led)
{
    // Looked up by object name; a null result would make the following dereferences in the tests
    // crash, so defaults() checks it first.
    return led.findChild<QTimer *>(QStringLiteral("flashTimer"));
}

QImage grabImage(FlashLed &led)
{
    // Converting to RGB32 makes pixel() return opaque QRgb values, so they compare equal to
    // QColor::rgb() of the expected colour.
    return led.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void setBevelPalette(FlashLed &led)
{
    // Only the Dark and Light roles are replaced. The paint rows expect the bevel edges in exactly
    // these two roles and the inside in the LED's own colours.
    QPalette palette = led.palette();
    palette.setColor(QPalette::Dark, ShadowColor);
    palette.setColor(QPalette::Light, HighlightColor);
    led.setPalette(palette);
}

// Fires the LED's timer as the event loop would when its period has run out.
void fireTimer(QTimer *timer)
{
    // QTimer reacts to a QTimerEvent carrying its own id, so sending one synchronously runs the
    // timeout handling at once, as if the interval had elapsed.
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

// Every pixel of the image must be the given colour.
bool allPixels(const QImage &image, const QColor &color, QString *where)
{
    // Stops at the first wrong pixel and writes its position and colours into where for the
    // failure message. On success where is left untouched.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != color.rgb()) {
                *where = QStringLiteral("(%1,%2) is %3, expected %4")
                             .arg(x)
                             .arg(y)
                             .arg(QColor(image.pixel(x, y)).name(), color.name());
                return false;
            }
    return true;
}

} // namespace

// Each slot builds its own LED, so no lit state or timer carries over from one test to the next.
class TestFlashLed : public QObject {
    Q_OBJECT

private:
    // A top-level LED shown on the offscreen screen, so that paints really happen.
    std::unique_ptr<FlashLed> shownLed()
    {
        // Shown as a top-level window, so that flash() and the setters produce real paint events
        // that PaintCounter can count.
        auto led = std::make_unique<FlashLed>();
        led->show();
        QCoreApplication::processEvents();
        // Returns null if the window is not exposed in time; every caller QVERIFYs the pointer
        // before using it.
        if (!QTest::qWaitForWindowExposed(led.get()))
            return nullptr;
        return led;
    }

private slots:
    void defaults()
    {
        FlashLed led;
        QCOMPARE(led.offColor(), QColor(0, 128, 0));
        QCOMPARE(led.onColor(), QColor(0, 255, 0));
        QCOMPARE(led.bevelStyle(), BevelStyle::Lowered);
        QCOMPARE(led.flashInterval(), 100);
        QVERIFY(!led.isLit());
        // The width is fixed at 9 through the size hint, the minimum, the maximum and a Fixed
        // horizontal policy. The height has no such limit, which followsTheLayoutHeight relies on.
        QCOMPARE(led.size(), QSize(9, 20));
        QCOMPARE(led.sizeHint(), QSize(9, 20));
        QCOMPARE(led.minimumWidth(), 9);
        QCOMPARE(led.maximumWidth(), 9);
        QCOMPARE(led.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QVERIFY(led.accessibleName().isEmpty());
        QVERIFY(led.toolTip().isEmpty());

        // The timer is owned by the LED, idle until the first flash, and its interval mirrors
        // flashInterval.
        QTimer *timer = flashTimer(led);
        QVERIFY(timer);
        QCOMPARE(timer->parent(), &led);
        QVERIFY(!timer->isActive());
        QCOMPARE(timer->interval(), 100);

        // The published properties are reachable by name.
        QCOMPARE(led.property("flashInterval").toInt(), 100);
        QCOMPARE(led.property("bevelStyle").toInt(), int(BevelStyle::Lowered));
        QCOMPARE(led.property("onColor").value<QColor>(), QColor(0, 255, 0));
        QCOMPARE(led.property("offColor").value<QColor>(), QColor(0, 128, 0));
        // setProperty returns true only for a declared property; the int written here is converted
        // to the BevelStyle enum.
        QVERIFY(led.setProperty("bevelStyle", int(BevelStyle::Raised)));
        QCOMPARE(led.bevelStyle(), BevelStyle::Raised);
    }

    void paint_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("lit");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("topLeftColor");     // row 0 and column 0 but the bottom-left pixel
        QTest::addColumn<QColor>("bottomRightColor"); // last row and last column but the top-right pixel
        QTest::addColumn<QColor>("insideColor");

        const QColor on(0, 255, 0);
        const QColor off(0, 128, 0);
        // Lowered puts the shadow on the top and left edges and the highlight on the bottom and
        // right edges. Raised swaps the two. None fills every pixel, border included, with the
        // current LED colour.
        QTest::newRow("lowered-dark-9x22") << int(BevelStyle::Lowered) << false << QSize(9, 22) << ShadowColor
                                           << HighlightColor << off;
        QTest::newRow("lowered-lit-9x22") << int(BevelStyle::Lowered) << true << QSize(9, 22) << ShadowColor
                                          << HighlightColor << on;
        QTest::newRow("raised-dark-9x22") << int(BevelStyle::Raised) << false << QSize(9, 22) << HighlightColor
                                          << ShadowColor << off;
        QTest::newRow("raised-lit-9x22") << int(BevelStyle::Raised) << true << QSize(9, 22) << HighlightColor
                                         << ShadowColor << on;
        QTest::newRow("none-is-a-plain-fill-dark") << int(BevelStyle::None) << false << QSize(9, 22) << off << off
                                                   << off;
        QTest::newRow("none-is-a-plain-fill-lit") << int(BevelStyle::None) << true << QSize(9, 22) << on << on << on;
        QTest::newRow("lowered-default-size") << int(BevelStyle::Lowered) << false << QSize(9, 20) << ShadowColor
                                              << HighlightColor << off;
    }

    void paint()
    {
        QFETCH(int, style);
        QFETCH(bool, lit);
        QFETCH(QSize, size);
        QFETCH(QColor, topLeftColor);
        QFETCH(QColor, bottomRightColor);
        QFETCH(QColor, insideColor);

        FlashLed led;
        setBevelPalette(led);
        led.setBevelStyle(static_cast<BevelStyle>(style));
        // A fixed size makes the grabbed image exactly the row's size, which the image-size check
        // below requires.
        led.setFixedSize(size);
        if (lit)
            led.flash();
        QCOMPARE(led.isLit(), lit);

        const QImage image = grabImage(led);
        QCOMPARE(image.size(), size);
        const int w = size.width();
        const int h = size.height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                QColor expected = insideColor;
                // For 9 x 22, pixel (8,0) has y == 0 and is not (0,21), so it takes the top-left
                // colour. Pixel (0,21) is excluded here and falls through to the bottom-right
                // colour because y == h - 1. Pixel (4,10) is neither and expects the inside
                // colour.
                if ((y == 0 || x == 0) && !(x == 0 && y == h - 1))
                    expected = topLeftColor; // includes the top-right corner
                else if (y == h - 1 || x == w - 1)
                    expected = bottomRightColor; // includes the bottom-left corner
                if (image.pixel(x, y) != expected.rgb())
                    QFAIL(qPrintable(QStringLiteral("pixel (%1,%2) is %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(QColor(image.pixel(x, y)).name(), expected.name())));
            }
        }
    }

    // The border pixels of a lowered 9 x 22 LED, listed one by one as they must come out.
    void loweredBorderPixels()
    {
        // The default style is Lowered and the LED is never flashed, so the edges follow the
        // lowered rule and the inside shows the off colour.
        FlashLed led;
        setBevelPalette(led);
        led.setFixedSize(9, 22);
        const QImage image = grabImage(led);
        // Column 0 stops at row 20 and row 21 starts at column 0, because the bottom-left pixel
        // (0,21) belongs to the highlight edge.
        for (int y = 0; y <= 20; ++y)
            QCOMPARE(QColor(image.pixel(0, y)), ShadowColor);
        // Row 0 runs to column 8, so the top-right pixel (8,0) belongs to the shadow edge.
        for (int x = 1; x <= 8; ++x)
            QCOMPARE(QColor(image.pixel(x, 0)), ShadowColor);
        for (int x = 0; x <= 7; ++x)
            QCOMPARE(QColor(image.pixel(x, 21)), HighlightColor);
        for (int y = 1; y <= 21; ++y)
            QCOMPARE(QColor(image.pixel(8, y)), HighlightColor);
        QCOMPARE(QColor(image.pixel(4, 10)), QColor(0, 128, 0));
    }

    void bevelFollowsThePalette()
    {
        // No palette is set here, so the bevel colours come from the style's default Dark and
        // Light roles, read back from the Active group.
        FlashLed led;
        led.setFixedSize(9, 22);
        const QImage image = grabImage(led);
        const QRgb shadow = led.palette().color(QPalette::Active, QPalette::Dark).rgb();
        const QRgb highlight = led.palette().color(QPalette::Active, QPalette::Light).rgb();
        // If the style gave both roles one colour, the two pixel checks could not tell the edges
        // apart, so the test demands that they differ.
        QVERIFY(shadow != highlight);
        QCOMPARE(image.pixel(0, 5), shadow);
        // Row 5 avoids the corners: x = 0 is the top-left edge and x = 8 is the last column of a
        // 9-pixel width.
        QCOMPARE(image.pixel(8, 5), highlight);
    }

    void flashShowsOnColorAtOnceAndEvtTimerReturnsToOffColor()
    {
        auto led = shownLed();
        QVERIFY(led);
        PaintCounter counter(led.get());
        // setBevelStyle schedules a paint; processEvents delivers it before the count is reset, so
        // the counts below cover only flash and timerEnded.
        led->setBevelStyle(BevelStyle::None);
        QCoreApplication::processEvents();
        counter.paints = 0;

        led->flash();
        // Exactly one paint, delivered before flash returns, shows that flash repaints
        // synchronously instead of scheduling an update.
        QCOMPARE(counter.paints, 1); // painted now, not at the next paint cycle
        QVERIFY(led->isLit());
        QTimer *timer = flashTimer(*led);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100);
        QString where;
        QVERIFY2(allPixels(grabImage(*led), QColor(0, 255, 0), &where), qPrintable(where));

        counter.paints = 0;
        // Calling the handler directly ends the flash as the timer would. It repaints at once in
        // the off colour and leaves the timer stopped.
        led->timerEnded();
        QCOMPARE(counter.paints, 1);
        QVERIFY(!led->isLit());
        QVERIFY(!timer->isActive());
        QVERIFY2(allPixels(grabImage(*led), QColor(0, 128, 0), &where), qPrintable(where));
    }

    void timerEndsTheFlash()
    {
        FlashLed led;
        // The LED is never shown here; flash still lights it and starts the timer.
        led.flash();
        QTimer *timer = flashTimer(led);
        QVERIFY(timer->isActive());
        fireTimer(timer);
        QVERIFY(!led.isLit());
        QVERIFY(!timer->isActive());
    }

    void flashWhileLitRestartsThePeriodWithoutPainting()
    {
        auto led = shownLed();
        QVERIFY(led);
        PaintCounter counter(led.get());
        led->flash();
        QCOMPARE(counter.paints, 1);

        // The period has run out but its event has not arrived yet: a flash now must start
        // a fresh period.
        QTimer *timer = flashTimer(*led);
        // Stopping the timer while the LED stays lit models a period that has run out before its
        // event was handled.
        timer->stop();
        led->flash();
        QVERIFY(led->isLit());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100);

        // Further flashes while already lit keep the timer running. Because processEvents brings
        // no new paint, they also schedule no update.
        led->flash();
        led->flash();
        QVERIFY(timer->isActive());
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 1);
    }

    void zeroIntervalKeepsItLit()
    {
        FlashLed led;
        // With interval 0, flash lights the LED but never starts the timer, so nothing ends the
        // flash on its own.
        led.setFlashInterval(0);
        QTimer *timer = flashTimer(led);
        led.flash();
        QVERIFY(led.isLit());
        QVERIFY(!timer->isActive());
        led.flash();
        QVERIFY(led.isLit());
        QVERIFY(!timer->isActive());

        // The flash is still under way: a real interval now ends it after that interval.
        led.setFlashInterval(50);
        // Setting a non-zero interval while lit starts the timer at once with that interval.
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 50);
        fireTimer(timer);
        QVERIFY(!led.isLit());
    }

    void setFlashInterval_data()
    {
        QTest::addColumn<bool>("lit");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("runs");

        // The rows cover a dark LED, where the interval is stored but the timer stays stopped, and
        // a lit LED. For a lit LED the timer restarts with the new or same interval, and interval
        // 0 stops the timer while the LED stays lit.
        QTest::newRow("dark-stays-stopped") << false << 250 << false;
        QTest::newRow("lit-runs-with-new-interval") << true << 250 << true;
        QTest::newRow("lit-same-interval-keeps-running") << true << 100 << true;
        QTest::newRow("lit-zero-stops-timer") << true << 0 << false;
    }

    void setFlashInterval()
    {
        QFETCH(bool, lit);
        QFETCH(int, interval);
        QFETCH(bool, runs);

        FlashLed led;
        if (lit)
            led.flash();
        led.setFlashInterval(interval);
        QCOMPARE(led.flashInterval(), interval);
        QTimer *timer = flashTimer(led);
        QCOMPARE(timer->interval(), interval);
        QCOMPARE(timer->isActive(), runs);
        QCOMPARE(led.isLit(), lit);
        if (lit) {
            // The next flash goes on with the new interval.
            led.flash();
            QCOMPARE(timer->interval(), interval);
        }
    }

    void settersPaintLater_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");

        // Each row writes one property through the meta-object system, as a designer or script
        // would.
        QTest::newRow("flash-interval") << QByteArray("flashInterval") << QVariant(300);
        QTest::newRow("bevel-style") << QByteArray("bevelStyle") << QVariant(int(BevelStyle::None));
        QTest::newRow("on-color") << QByteArray("onColor") << QVariant(QColor(255, 0, 0));
        QTest::newRow("off-color") << QByteArray("offColor") << QVariant(QColor(128, 0, 0));
    }

    void settersPaintLater()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);

        auto led = shownLed();
        QVERIFY(led);
        PaintCounter counter(led.get());
        QVERIFY(led->setProperty(property.constData(), value));
        QCOMPARE(led->property(property.constData()), value);
        // No paint yet: the setters only schedule an update.
        QCOMPARE(counter.paints, 0);
        QCoreApplication::processEvents();
        // At least one, not exactly one, since the platform may deliver more than one paint for
        // the shown window.
        QVERIFY(counter.paints >= 1);
    }

    void onColorWrittenWhileLitShowsAtTheNextPaint()
    {
        FlashLed led;
        led.setBevelStyle(BevelStyle::None);
        led.flash();
        // The new on colour is used by the next paint, here the grab, while the LED stays lit.
        // After timerEnded the default off colour shows.
        led.setOnColor(QColor(255, 0, 0));
        QVERIFY(led.isLit());
        QString where;
        QVERIFY2(allPixels(grabImage(led), QColor(255, 0, 0), &where), qPrintable(where));
        led.timerEnded();
        QVERIFY2(allPixels(grabImage(led), QColor(0, 128, 0), &where), qPrintable(where));
    }

    void followsTheLayoutHeight()
    {
        QWidget panel;
        auto *layout = new QHBoxLayout(&panel);
        // With zero margins and a stretch ahead of it, the LED keeps its fixed width of 9 pixels
        // but takes the panel's full height of 22.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        auto *led = new FlashLed(&panel);
        layout->addWidget(led);
        panel.resize(100, 22);
        layout->activate();
        QCOMPARE(led->size(), QSize(9, 22));
    }
};

// QTEST_MAIN creates the application and runs every private slot in order. The moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestFlashLed)
#include "tst_flashled.moc"
