#include "SessionRecorder.h"

namespace vellmo::test {

SessionRecorder::SessionRecorder(Pop3Session &session) : QObject(&session)
{
    connect(&session, &Pop3Session::statusChanged, this, [this](const QByteArray &text) { status = text; });
    connect(&session, &Pop3Session::logged, this, [this](const QByteArray &line) { log.append(line); });
    connect(&session, &Pop3Session::progressStarted, this, [this](qint64 maximum) {
        progressVisible = true;
        progressMaximum = maximum;
        progressValue = 0;
    });
    connect(&session, &Pop3Session::progressChanged, this, [this](qint64 value) { progressValue = value; });
    connect(&session, &Pop3Session::progressHidden, this, [this] { progressVisible = false; });
    connect(&session, &Pop3Session::bytesArrived, this, [this] { ++arrivals; });
    connect(&session, &Pop3Session::watchdogFlash, this, [this](int level) { timeoutFlashes.append(level); });
    connect(&session, &Pop3Session::attentionNeeded, this, [this](Field field) { attention.append(field); });
    connect(&session, &Pop3Session::retrievalStarted, this, [this](std::uint32_t number) {
        Reader reader;
        reader.number = number;
        readers.append(reader);
    });
    connect(&session, &Pop3Session::retrievalAccepted, this, [this] { readers.last().shown = true; });
    connect(&session, &Pop3Session::retrievedLines, this, [this](const QByteArray &text, const QList<qsizetype> &ends) {
        qsizetype begin = 0;
        for (const qsizetype end : ends) {
            readers.last().lines.append(text.mid(begin, end - begin));
            begin = end;
        }
        readers.last().bytesAfterLastLine += text.size() - begin;
        ++readers.last().batches;
    });
    connect(&session, &Pop3Session::retrievalEnded, this, [this] { readers.last().complete = true; });
    connect(&session, &Pop3Session::retrievalRefused, this, [this] { readers.last().refused = true; });
}

} // namespace vellmo::test
