// The status line at the foot of the main window: the status text, the progress bar with its
// hint, and the three activity LEDs (read, write, time-out). It drives the widgets of the
// window's form; it keeps no state of the session.
#pragma once

#include <QObject>
#include <QString>

class FlashLed;
class QLabel;
class QProgressBar;

class StatusLine : public QObject {
    Q_OBJECT

public:
    StatusLine(QLabel *text, QProgressBar *bar, FlashLed *readLed, FlashLed *writeLed, FlashLed *timeoutLed,
               QObject *parent = nullptr);

    void showStatus(const QString &text);
    // Shows the bar at 0 of maximum (any size: it is scaled to what the bar can count).
    void startProgress(qint64 maximum);
    void setProgress(qint64 value);
    void hideProgress();
    void flashRead();
    void flashWrite();
    // Flashes the time-out LED in the colour of this step of its ramp (0 to 3).
    void flashTimeout(int level);

private:
    QLabel *text;
    QProgressBar *bar;
    FlashLed *readLed;
    FlashLed *writeLed;
    FlashLed *timeoutLed;
    qint64 maximum = 0;
    qint64 scale = 1;
    QString hint;
};
