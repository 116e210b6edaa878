// Guards every operation that waits for the server: after 60 ticks of 500 ms (30 seconds)
// without a restart, the operation has timed out. Each tick from the third on asks for a
// flash of the time-out LED, brighter as the end nears.
#pragma once

#include <QObject>
#include <QTimer>

namespace vellmo {

class Watchdog : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 500;
    static constexpr int kTickLimit = 60;

    explicit Watchdog(QObject *parent = nullptr);

    // Starts counting from 0. A running timer keeps its period: only the count starts again.
    void restart();
    void stop();
    bool isRunning() const { return timer.isActive(); }

    // One tick, while running. The timer calls it; tests may call it directly instead of waiting.
    void tick();

signals:
    // The time-out LED flashes in the colour of this step of its ramp (0 to 3).
    void flash(int level);
    // Every tick while running, with the count since the latest restart (1 to 60).
    void ticked(int count);
    // The 60th tick: the timer has stopped.
    void expired();

private:
    QTimer timer;
    int count = 0;
};

} // namespace vellmo
