#include "ui/widgets/FlashLed.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QSizePolicy>

namespace {

constexpr int kDefaultWidth = 9;
constexpr int kDefaultHeight = 20;
constexpr int kDefaultFlashInterval = 100;

} // namespace

FlashLed::FlashLed(QWidget *parent) : QWidget(parent)
{
    setOffColor(QColor(0, 128, 0)); // green
    setOnColor(QColor(0, 255, 0));  // lime
    setBevelStyle(BevelStyle::Lowered);

    // The timer is disabled before it is connected, so it never fires before the first flash.
    flashTimer = new QTimer(this);
    flashTimer->setObjectName(QStringLiteral("flashTimer"));
    flashTimer->setSingleShot(true);
    setTimerEnabled(false);
    connect(flashTimer, &QTimer::timeout, this, &FlashLed::timerEnded);

    setFlashInterval(kDefaultFlashInterval);
    lit = false;

    // Every pixel is painted by paintEvent; nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFixedWidth(kDefaultWidth);
    resize(kDefaultWidth, kDefaultHeight);
}

FlashLed::~FlashLed()
{
    delete flashTimer;
    flashTimer = nullptr;
}

QSize FlashLed::sizeHint() const
{
    return {kDefaultWidth, kDefaultHeight};
}

void FlashLed::setFlashInterval(int ms)
{
    interval = ms;
    setTimerInterval(ms);
    update();
}

void FlashLed::setBevelStyle(BevelStyle style)
{
    bevel = style;
    update();
}

void FlashLed::setOnColor(const QColor &color)
{
    colorOn = color;
    update();
}

void FlashLed::setOffColor(const QColor &color)
{
    colorOff = color;
    update();
}

void FlashLed::flash()
{
    if (lit) {
        // Already lit: only the period starts again below; nothing to paint.
        setTimerEnabled(false);
    } else {
        lit = true;
        repaint();
    }
    setTimerInterval(interval);
    setTimerEnabled(true);
}

void FlashLed::timerEnded()
{
    setTimerEnabled(false);
    lit = false;
    repaint();
}

void FlashLed::setTimerEnabled(bool enabled)
{
    if (enabled == timerEnabled)
        return;
    timerEnabled = enabled;
    updateTimer();
}

void FlashLed::setTimerInterval(int ms)
{
    if (ms == timerInterval)
        return;
    timerInterval = ms;
    updateTimer();
}

void FlashLed::updateTimer()
{
    flashTimer->stop();
    // An interval of 0 never fires, so a flash with it lasts until the interval changes; a
    // negative one is taken as an endless period too.
    flashTimer->setInterval(timerInterval > 0 ? timerInterval : 0);
    if (timerEnabled && timerInterval > 0)
        flashTimer->start();
}

void FlashLed::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), lit ? colorOn : colorOff);
    if (bevel != BevelStyle::None)
        drawBevel(painter);
}

void FlashLed::drawBevel(QPainter &painter)
{
    // The button colours of the system do not depend on focus or on the enabled state.
    const QColor shadow = palette().color(QPalette::Active, QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Light);
    const bool lowered = bevel == BevelStyle::Lowered;
    const int right = width() - 1;
    const int bottom = height() - 1;

    // Top edge right to left, then left edge top to bottom.
    drawPolyline(painter, lowered ? shadow : highlight,
                 {QPoint(right, 0), QPoint(0, 0), QPoint(0, bottom)});
    // Bottom edge left to right, then right edge bottom to top. As every segment leaves out
    // its end point, each border pixel is drawn exactly once: the top-right corner by the
    // first line, the bottom-left corner by the second.
    drawPolyline(painter, lowered ? highlight : shadow,
                 {QPoint(0, bottom), QPoint(right, bottom), QPoint(right, 0)});
}

void FlashLed::drawPolyline(QPainter &painter, const QColor &color, const QPoint (&points)[3])
{
    // Filled one-pixel rectangles rather than pen strokes: they cover whole pixels, with no
    // question of which end pixels a stroke includes, and scale cleanly on dense screens.
    for (int i = 0; i + 1 < 3; ++i) {
        const QPoint from = points[i];
        const QPoint to = points[i + 1];
        if (from == to)
            continue;
        QRect pixels;
        if (from.y() == to.y()) {
            const int first = from.x() < to.x() ? from.x() : to.x() + 1;
            const int last = from.x() < to.x() ? to.x() - 1 : from.x();
            pixels = QRect(QPoint(first, from.y()), QPoint(last, from.y()));
        } else {
            const int first = from.y() < to.y() ? from.y() : to.y() + 1;
            const int last = from.y() < to.y() ? to.y() - 1 : from.y();
            pixels = QRect(QPoint(from.x(), first), QPoint(from.x(), last));
        }
        painter.fillRect(pixels, color);
    }
}
