// What the user is told about a conversation: the status line (each status also goes to the
// log), the log, and the progress bar. The connection and the jobs report here; the window
// shows what it emits.
//
// Texts are bytes: what the server sent, or the program's own words. Server lines are logged
// with the prefix "<Server> "; commands are never logged, so the password never reaches the
// log.
#pragma once

#include <QByteArray>
#include <QObject>

namespace vellmo {

struct Reply;

class StatusReport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The status line shows the text, and the log gets it too.
    void status(const QByteArray &text);
    // "Error - " and the text.
    void error(const QByteArray &text);
    // A refusal, shown as the server's own words: "Error - <Server> " and its line, with what
    // its response code means in front where it names one ("Error - The server has a temporary
    // problem; try again later: <Server> -ERR [SYS/TEMP] ...").
    void refusal(const Reply &reply);
    // The count phrase of the listed messages: "no messages", "1 message", "12 messages".
    void messageCount(int count);
    // A line of the server's, marked as such: "<Server> " and the line.
    void serverLine(const QByteArray &line);
    // A line for the log only.
    void log(const QByteArray &line) { emit logged(line); }

    // The progress bar: shown at 0 of `maximum`, moved on (never beyond 0..maximum), hidden.
    void progressStart(qint64 maximum);
    void progressStep(qint64 delta = 1);
    void progressHide() { emit progressHidden(); }

signals:
    void statusChanged(const QByteArray &text);
    void logged(const QByteArray &line);
    void progressStarted(qint64 maximum); ///< shown at 0
    void progressChanged(qint64 value);   ///< never beyond 0..maximum
    void progressHidden();

private:
    qint64 progressMaximum = 0;
    qint64 progressValue = 0;
};

} // namespace vellmo
