#include "SessionRecorder.h"

#include "jobs/RetrieveJob.h"

namespace vellmo::test {

SessionRecorder::SessionRecorder(Pop3Session &session) : QObject(&session)
{
    const StatusReport &report = session.report();
    connect(&report, &StatusReport::statusChanged, this, [this](const QByteArray &text) { status = text; });
    connect(&report, &StatusReport::logged, this, [this](const QByteArray &line) { log.append(line); });
    connect(&report, &StatusReport::progressStarted, this, [this](qint64 maximum) {
        progressVisible = true;
        progressMaximum = maximum;
        progressValue = 0;
    });
    connect(&report, &StatusReport::progressChanged, this, [this](qint64 value) { progressValue = value; });
    connect(&report, &StatusReport::progressHidden, this, [this] { progressVisible = false; });
    const Pop3Connection &connection = session.connection();
    connect(&connection, &Pop3Connection::bytesArrived, this, [this] { ++arrivals; });
    connect(&session.connection().watchdog(), &Watchdog::flash, this, [this](int level) { timeoutFlashes.append(level); });
    connect(&session, &Pop3Session::attentionNeeded, this, [this](Field field) { attention.append(field); });
    connect(&session, &Pop3Session::retrievalStarted, this, &SessionRecorder::follow);
}

void SessionRecorder::follow(RetrieveJob *job)
{
    // Each reader as its window sees it: only through the job it subscribed to.
    const qsizetype index = readers.size();
    Reader reader;
    reader.number = job->number();
    readers.append(reader);
    connect(job, &RetrieveJob::accepted, this, [this, index] { readers[index].shown = true; });
    connect(job, &RetrieveJob::lines, this, [this, index](const QByteArray &text, const QList<qsizetype> &ends) {
        Reader &shown = readers[index];
        qsizetype begin = 0;
        for (const qsizetype end : ends) {
            shown.lines.append(text.mid(begin, end - begin));
            begin = end;
        }
        shown.bytesAfterLastLine += text.size() - begin;
        ++shown.batches;
    });
    connect(job, &RetrieveJob::ended, this, [this, index] { readers[index].complete = true; });
    connect(job, &RetrieveJob::refused, this, [this, index] { readers[index].refused = true; });
}

} // namespace vellmo::test
