// What a conversation shows the user, kept as plain data for the tests to read: the status
// line, the log, the progress bar, the LEDs, and what happened to reader windows. It follows a
// StatusReport and a Pop3Connection, so it serves a whole session and a single job alike.
#pragma once

#include "pop3/Pop3Connection.h"
#include "pop3/StatusReport.h"

#include <QByteArrayList>
#include <QList>
#include <QObject>

namespace vellmo {
class RetrieveJob;
}

namespace vellmo::test {

// The status and log line of an awaited reply that did not come in time.
inline const QByteArray kTimedOut = "Error - Server response timed out";

class ReportRecorder : public QObject {
    Q_OBJECT

public:
    ReportRecorder(const StatusReport &report, Pop3Connection &connection, QObject *parent = nullptr);

    QByteArray status;
    QByteArrayList log;
    bool progressVisible = false;
    qint64 progressMaximum = 0;
    qint64 progressValue = 0;
    int arrivals = 0;          ///< bytesArrived: the read LED's flashes
    QList<int> timeoutFlashes; ///< the ramp level of each time-out LED flash

    // Reader windows, in the order they were opened.
    struct Reader {
        std::uint32_t number = 0;
        bool shown = false;
        bool complete = false;
        bool refused = false;
        QByteArrayList lines;
        int batches = 0;                  ///< lines signals
        qsizetype bytesAfterLastLine = 0; ///< handed over after the last line's end (never any)
    };
    QList<Reader> readers;

    // The log lines added since the log held `mark` lines.
    QByteArrayList logSince(qsizetype mark) const { return log.mid(mark); }
    // Whether an awaited reply timed out: the log holds the watchdog's error.
    bool timedOut() const { return log.contains(kTimedOut); }

    // Follows a retrieval as its reader window does, from the moment the job opens it: only
    // through the job's signals.
    void follow(RetrieveJob *job);
};

} // namespace vellmo::test
