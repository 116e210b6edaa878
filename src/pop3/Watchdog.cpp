#include "pop3/Watchdog.h"

namespace vellmo {

Watchdog::Watchdog(QObject *parent) : QObject(parent)
{
    timer.setInterval(kTickMs);
    connect(&timer, &QTimer::timeout, this, &Watchdog::tick);
}

void Watchdog::restart()
{
    count = 0;
    if (!timer.isActive())
        timer.start();
}

void Watchdog::stop()
{
    timer.stop();
}

void Watchdog::tick()
{
    // Nothing is guarded while the timer is stopped.
    if (!timer.isActive())
        return;
    ++count;
    emit ticked(count);
    if (!timer.isActive())
        return; // stopped by what the tick set off
    if (count > 2) {
        // Deliberately the program's old ramp: ticks / 20 + 0.5, truncated (3-9: 0, 10-29: 1,
        // 30-49: 2, 50-60: 3).
        const int level = static_cast<int>(count / 20.0 + 0.5);
        emit flash(level < 3 ? level : 3);
    }
    if (count >= kTickLimit) {
        timer.stop();
        emit expired();
    }
}

} // namespace vellmo
