/*
 * Turns the signals of a StatusReport, a Pop3Connection and its watchdog into plain fields a test
 * can compare, and through follow keeps one Reader per retrieval job in the order the jobs were
 * followed.
 */
#include "ReportRecorder.h"

#include "jobs/RetrieveJob.h"

namespace vellmo::test {

ReportRecorder::ReportRecorder(const StatusReport &report, Pop3Connection &connection, QObject *parent)
    : QObject(parent)
{
    connect(&report, &StatusReport::statusChanged, this, [this](const QByteArray &text) { status = text; });
    connect(&report, &StatusReport::logged, this, [this](const QByteArray &line) { log.append(line); });
    // A new progress bar starts empty: each progressStarted sets the value back to zero.
    connect(&report, &StatusReport::progressStarted, this, [this](qint64 maximum) {
        progressVisible = true;
        progressMaximum = maximum;
        progressValue = 0;
    });
    connect(&report, &StatusReport::progressChanged, this, [this](qint64 value) { progressValue = value; });
    connect(&report, &StatusReport::progressHidden, this, [this] { progressVisible = false; });
    connect(&connection, &Pop3Connection::bytesArrived, this, [this] { ++arrivals; });
    connect(&connection.watchdog(), &Watchdog::flash, this, [this](int level) { timeoutFlashes.append(level); });
}

void ReportRecorder::follow(RetrieveJob *job)
{
    // The lambdas capture the Reader's index, not a reference, because later appends to readers
    // may move its elements.
    const qsizetype index = readers.size();
    Reader reader;
    reader.number = job->number();
    readers.append(reader);
    connect(job, &RetrieveJob::accepted, this, [this, index] { readers[index].shown = true; });
    connect(job, &RetrieveJob::lines, this, [this, index](const QByteArray &text, const QList<qsizetype> &ends) {
        Reader &shown = readers[index];
        qsizetype begin = 0;
        // Each end is an offset into text just past one line; e.g. text "abcdef" with ends {2, 5}
        // gives the lines "ab" and "cde", and the one byte after offset 5 is only counted.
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
