// An activity LED: a coloured rectangle with an optional one-pixel bevel that lights for
// FlashInterval milliseconds each time it is flashed, then goes dark by itself.
#pragma once

#include <QColor>
#include <QPoint>
#include <QTimer>
#include <QWidget>

class QPainter;

enum TBevelStyle : quint8 {
    bsNone = 0,    ///< no bevel
    bsLowered = 1, ///< the rectangle looks sunk in
    bsRaised = 2,  ///< the rectangle looks raised
};

// Width 9 and height 20 after construction; the width is fixed and the height follows the
// layout that holds the LED. The flash timer is a child QTimer named "FlashTimer".
class TFlashLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int FlashInterval READ FlashInterval WRITE SetFlashInterval)
    Q_PROPERTY(int BevelStyle READ BevelStyleValue WRITE SetBevelStyleValue)
    Q_PROPERTY(QColor OnColor READ OnColor WRITE SetOnColor)
    Q_PROPERTY(QColor OffColor READ OffColor WRITE SetOffColor)

public:
    explicit TFlashLed(QWidget *parent = nullptr);
    ~TFlashLed() override;

    int FlashInterval() const { return flashInterval; }
    void SetFlashInterval(int ms);
    TBevelStyle BevelStyle() const { return bevelStyle; }
    void SetBevelStyle(TBevelStyle style);
    QColor OnColor() const { return onColor; }
    void SetOnColor(const QColor &color);
    QColor OffColor() const { return offColor; }
    void SetOffColor(const QColor &color);
    bool Lit() const { return lit; }

    QSize sizeHint() const override;

public slots:
    // Light the LED for FlashInterval milliseconds from now. While lit, only the period
    // starts again; nothing is repainted.
    void Flash();
    // End of a flash: the timer stops and the LED goes dark at once.
    void EvtTimer();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The flash timer keeps an enabled switch of its own apart from whether it runs: it
    // runs only while enabled with a positive interval. A change of interval or of the
    // switch starts the period again; writing the value it already has changes nothing.
    void SetTimerEnabled(bool enabled);
    void SetTimerInterval(int ms);
    void UpdateTimer();

    void DrawBevel(QPainter &painter);
    // Draws the segments between consecutive points, each from its start up to but not
    // including its end point; only horizontal and vertical segments.
    static void DrawPolyline(QPainter &painter, const QColor &color, const QPoint (&points)[3]);

    int BevelStyleValue() const { return bevelStyle; }
    void SetBevelStyleValue(int style) { SetBevelStyle(static_cast<TBevelStyle>(style)); }

    QTimer *FlashTimer = nullptr;
    int flashInterval = 100;
    TBevelStyle bevelStyle = bsLowered;
    QColor onColor{0, 255, 0};
    QColor offColor{0, 128, 0};
    bool lit = false;
    bool timerEnabled = false;
    int timerInterval = 0;
};
