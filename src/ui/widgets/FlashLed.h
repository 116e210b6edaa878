// An activity LED: a coloured rectangle with an optional one-pixel bevel that lights for
// FlashInterval milliseconds each time it is flashed, then goes dark by itself.
#pragma once

#include <QColor>
#include <QPoint>
#include <QTimer>
#include <QWidget>

class QPainter;

enum class BevelStyle : quint8 {
    None = 0,    ///< no bevel
    Lowered = 1, ///< the rectangle looks sunk in
    Raised = 2,  ///< the rectangle looks raised
};

// Width 9 and height 20 after construction; the width is fixed and the height follows the
// layout that holds the LED. The flash timer is a child QTimer named "flashTimer".
class FlashLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int flashInterval READ flashInterval WRITE setFlashInterval)
    Q_PROPERTY(int bevelStyle READ bevelStyleValue WRITE setBevelStyleValue)
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)
    Q_PROPERTY(QColor offColor READ offColor WRITE setOffColor)

public:
    explicit FlashLed(QWidget *parent = nullptr);
    ~FlashLed() override;

    int flashInterval() const { return interval; }
    void setFlashInterval(int ms);
    BevelStyle bevelStyle() const { return bevel; }
    void setBevelStyle(BevelStyle style);
    QColor onColor() const { return colorOn; }
    void setOnColor(const QColor &color);
    QColor offColor() const { return colorOff; }
    void setOffColor(const QColor &color);
    bool isLit() const { return lit; }

    QSize sizeHint() const override;

public slots:
    // Light the LED for flashInterval milliseconds from now. While lit, only the period
    // starts again; nothing is repainted.
    void flash();
    // End of a flash: the timer stops and the LED goes dark at once.
    void timerEnded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The flash timer keeps an enabled switch of its own apart from whether it runs: it
    // runs only while enabled with a positive interval. A change of interval or of the
    // switch starts the period again; writing the value it already has changes nothing.
    void setTimerEnabled(bool enabled);
    void setTimerInterval(int ms);
    void updateTimer();

    void drawBevel(QPainter &painter);
    // Draws the segments between consecutive points, each from its start up to but not
    // including its end point; only horizontal and vertical segments.
    static void drawPolyline(QPainter &painter, const QColor &color, const QPoint (&points)[3]);

    int bevelStyleValue() const { return static_cast<int>(bevel); }
    void setBevelStyleValue(int style) { setBevelStyle(static_cast<BevelStyle>(style)); }

    QTimer *flashTimer = nullptr;
    int interval = 100;
    BevelStyle bevel = BevelStyle::Lowered;
    QColor colorOn{0, 255, 0};
    QColor colorOff{0, 128, 0};
    bool lit = false;
    bool timerEnabled = false;
    int timerInterval = 0;
};
