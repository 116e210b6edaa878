// Everything a session emits, kept as plain data for the tests to read: the status line,
// the log, the progress bar, the LEDs, the fields asked for attention, and what happened to
// reader windows.
#pragma once

#include "session/Pop3Session.h"

#include <QByteArrayList>
#include <QList>
#include <QObject>

namespace vellmo::test {

class SessionRecorder : public QObject {
    Q_OBJECT

public:
    explicit SessionRecorder(Pop3Session &session);

    QByteArray status;
    QByteArrayList log;
    bool progressVisible = false;
    qint64 progressMaximum = 0;
    qint64 progressValue = 0;
    int arrivals = 0;           ///< bytesArrived: the read LED's flashes
    QList<int> timeoutFlashes;  ///< the ramp level of each time-out LED flash
    QList<Field> attention;

    // Reader windows, in the order the session asked for them.
    struct Reader {
        std::uint32_t number = 0;
        bool shown = false;
        bool complete = false;
        bool refused = false;
        QByteArrayList lines;
        int batches = 0; ///< retrievedLines signals
        qsizetype bytesAfterLastLine = 0; ///< handed over after the last line's end (never any)
    };
    QList<Reader> readers;

    // The log lines added since the log held `mark` lines.
    QByteArrayList logSince(qsizetype mark) const { return log.mid(mark); }

private:
    void follow(RetrieveJob *job);
};

} // namespace vellmo::test
