#include "pop3/StatusReport.h"

#include "decode/Text.h"
#include "pop3/ReplyReader.h"
#include "pop3/ResponseCodes.h"

#include <algorithm>

namespace vellmo {

void StatusReport::status(const QByteArray &text)
{
    emit statusChanged(text);
    emit logged(text);
}

void StatusReport::error(const QByteArray &text)
{
    status("Error - " + text);
}

void StatusReport::refusal(const Reply &reply)
{
    // The server's words, marked as such, as in the log; what its response code means before
    // them, where it names one.
    const QByteArray meaning = responseCodeMeaning(responseCode(reply.line));
    error((meaning.isEmpty() ? QByteArray() : meaning + ": ") + "<Server> " + reply.line);
}

void StatusReport::messageCount(int count)
{
    status(QByteArray::fromStdString(pluralText(count, "message", "messages")));
}

void StatusReport::serverLine(const QByteArray &line)
{
    emit logged("<Server> " + line);
}

void StatusReport::progressStart(qint64 maximum)
{
    progressMaximum = maximum;
    progressValue = 0;
    emit progressStarted(maximum);
}

void StatusReport::progressStep(qint64 delta)
{
    progressValue = std::clamp<qint64>(progressValue + delta, 0, std::max<qint64>(progressMaximum, 0));
    emit progressChanged(progressValue);
}

} // namespace vellmo
