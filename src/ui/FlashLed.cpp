#include "ui/FlashLed.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QSizePolicy>

namespace {

constexpr int DefaultWidth = 9;
constexpr int DefaultHeight = 20;
constexpr int DefaultFlashInterval = 100;

} // namespace

TFlashLed::TFlashLed(QWidget *parent) : QWidget(parent)
{
    SetOffColor(QColor(0, 128, 0)); // green
    SetOnColor(QColor(0, 255, 0));  // lime
    SetBevelStyle(bsLowered);

    // The timer is disabled before it is connected, so it never fires before the first flash.
    FlashTimer = new QTimer(this);
    FlashTimer->setObjectName(QStringLiteral("FlashTimer"));
    FlashTimer->setSingleShot(true);
    SetTimerEnabled(false);
    connect(FlashTimer, &QTimer::timeout, this, &TFlashLed::EvtTimer);

    SetFlashInterval(DefaultFlashInterval);
    lit = false;

    // Every pixel is painted by paintEvent; nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFixedWidth(DefaultWidth);
    resize(DefaultWidth, DefaultHeight);
}

TFlashLed::~TFlashLed()
{
    delete FlashTimer;
    FlashTimer = nullptr;
}

QSize TFlashLed::sizeHint() const
{
    return {DefaultWidth, DefaultHeight};
}

void TFlashLed::SetFlashInterval(int ms)
{
    flashInterval = ms;
    SetTimerInterval(ms);
    update();
}

void TFlashLed::SetBevelStyle(TBevelStyle style)
{
    bevelStyle = style;
    update();
}

void TFlashLed::SetOnColor(const QColor &color)
{
    onColor = color;
    update();
}

void TFlashLed::SetOffColor(const QColor &color)
{
    offColor = color;
    update();
}

void TFlashLed::Flash()
{
    if (lit) {
        // Already lit: only the period starts again below; nothing to paint.
        SetTimerEnabled(false);
    } else {
        lit = true;
        repaint();
    }
    SetTimerInterval(flashInterval);
    SetTimerEnabled(true);
}

void TFlashLed::EvtTimer()
{
    SetTimerEnabled(false);
    lit = false;
    repaint();
}

void TFlashLed::SetTimerEnabled(bool enabled)
{
    if (enabled == timerEnabled)
        return;
    timerEnabled = enabled;
    UpdateTimer();
}

void TFlashLed::SetTimerInterval(int ms)
{
    if (ms == timerInterval)
        return;
    timerInterval = ms;
    UpdateTimer();
}

void TFlashLed::UpdateTimer()
{
    FlashTimer->stop();
    // An interval of 0 never fires, so a flash with it lasts until the interval changes; a
    // negative one is taken as an endless period too.
    FlashTimer->setInterval(timerInterval > 0 ? timerInterval : 0);
    if (timerEnabled && timerInterval > 0)
        FlashTimer->start();
}

void TFlashLed::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), lit ? onColor : offColor);
    if (bevelStyle != bsNone)
        DrawBevel(painter);
}

void TFlashLed::DrawBevel(QPainter &painter)
{
    // The button colours of the system do not depend on focus or on the enabled state.
    const QColor shadow = palette().color(QPalette::Active, QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Light);
    const bool lowered = bevelStyle == bsLowered;
    const int right = width() - 1;
    const int bottom = height() - 1;

    // Top edge right to left, then left edge top to bottom.
    DrawPolyline(painter, lowered ? shadow : highlight,
                 {QPoint(right, 0), QPoint(0, 0), QPoint(0, bottom)});
    // Bottom edge left to right, then right edge bottom to top. As every segment leaves out
    // its end point, each border pixel is drawn exactly once: the top-right corner by the
    // first line, the bottom-left corner by the second.
    DrawPolyline(painter, lowered ? highlight : shadow,
                 {QPoint(0, bottom), QPoint(right, bottom), QPoint(right, 0)});
}

void TFlashLed::DrawPolyline(QPainter &painter, const QColor &color, const QPoint (&points)[3])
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
