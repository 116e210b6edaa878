// What the fault tests share: the statuses a conversation cut short ends with, the watchdog
// run out without waiting, and what a window that answers again looks like.
#pragma once

#include "E2eWindow.h"

#include <QString>
#include <QTest>

namespace vellmo::test::faults {

inline const QString kClosed = QStringLiteral("Connection closed by host");
inline const QString kTimedOut = QStringLiteral("Error - Server response timed out");

// The watchdog's whole wait, tick by tick, without waiting.
inline void runOutWatchdog(E2eWindow &w)
{
    for (int i = 0; i < Watchdog::kTickLimit; ++i)
        w.session().connection().watchdog().tick();
}

// After a failure the window answers: nothing pending, no busy cursor, the watchdog stopped,
// Connect (or Disconnect, while connected) usable, and no reader window still receiving.
inline void checkAnswering(E2eWindow &w, bool connected)
{
    QVERIFY(!w.session().isBusy());
    QVERIFY(!busyCursor());
    QVERIFY(!w.session().connection().watchdog().isRunning());
    QCOMPARE(w.session().isConnected(), connected);
    QVERIFY(w.button("connectButton")->isEnabled());
    QCOMPARE(w.button("connectButton")->text(), connected ? QStringLiteral("Dis&connect") : QStringLiteral("&Connect"));
    for (const ReaderWindow *reader : w.readers())
        QVERIFY2(!reader->isReceiving(), qPrintable(reader->windowTitle()));
}

} // namespace vellmo::test::faults
