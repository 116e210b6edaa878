#include "jobs/PreviewJob.h"

#include <algorithm>

namespace vellmo {

PreviewJob::PreviewJob(Pop3Connection &pop3, StatusReport &status, std::uint32_t number, int lines)
    : Job(pop3, status), message(number), bodyLines(std::max(lines, 0))
{
}

void PreviewJob::start()
{
    // Lines exactly as sent, and no status line of its own in the log.
    send({"top " + QByteArray::number(message) + " " + QByteArray::number(bodyLines), true, true, false});
}

void PreviewJob::replied(const Reply &reply)
{
    if (reply.ok)
        return; // the lines follow
    finish();
    QByteArray reason = reply.line;
    // One line, whatever control bytes the server put into it.
    std::replace_if(reason.begin(), reason.end(), [](char c) { return c >= 0 && c < 32; }, ' ');
    emit refused(message, reason);
}

void PreviewJob::dataLine(const QByteArray &line)
{
    if (text.size() >= kMaxText)
        return; // read, not kept
    if (anyLine)
        text.append("\r\n");
    anyLine = true;
    text.append(line);
    if (text.size() > kMaxText)
        text.truncate(kMaxText);
}

void PreviewJob::dataEnd()
{
    finish();
    emit ready(message, text);
}

} // namespace vellmo
