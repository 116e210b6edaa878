#include "pop3/CommandsInFlight.h"

#include "pop3/Limits.h"
#include "pop3/StatusReport.h"
#include "pop3/Watchdog.h"

#include <exception>

namespace vellmo {

CommandsInFlight::CommandsInFlight(StatusReport &status, Watchdog &watchdog, const Limits &limits)
    : report(status), guard(watchdog), bounds(limits)
{
}

void CommandsInFlight::add(const Request &request, ReplyHandler &handler)
{
    const qsizetype size = request.command.isEmpty() ? 0 : request.command.size() + 2;
    flying.push_back({request, &handler, size});
    flyingBytes += size;
    if (flying.size() == 1) {
        // Nothing was owed: this reply is the next, and it must come in time.
        strayLines = 0;
        reader.expect(request);
        guard.restart();
    }
}

void CommandsInFlight::clear()
{
    flying.clear();
    flyingBytes = 0;
    reader.clear();
    channel.clear();
    strayLines = 0;
    ++clearings;
}

qsizetype CommandsInFlight::lineLimit() const
{
    // The lines of a message and of its header may be long; everything else is short.
    const bool messageText = !flying.empty() && reader.inData() && reader.request().rawData;
    return messageText ? bounds.messageLine : bounds.statusLine;
}

std::optional<CommandsInFlight::Breach> CommandsInFlight::tooLong() const
{
    return Breach{"Server sent a line longer than " + QByteArray::number(lineLimit()) + " bytes"};
}

std::optional<CommandsInFlight::Breach> CommandsInFlight::read(const QByteArray &bytes)
{
    channel.append(bytes);
    const quint64 thisConnection = clearings;
    QByteArray line;
    while (clearings == thisConnection && channel.takeLine(line)) {
        if (line.size() > lineLimit())
            return tooLong();
        try {
            if (std::optional<Breach> breach = take(line))
                return breach;
        } catch (const std::exception &e) {
            // A failure inside one line is reported; the lines after it follow.
            report.error(e.what());
        }
    }
    // A line that is still arriving is held only up to the limit.
    if (clearings == thisConnection && channel.waiting() > lineLimit())
        return tooLong();
    return std::nullopt;
}

std::optional<CommandsInFlight::Breach> CommandsInFlight::take(const QByteArray &line)
{
    if (flying.empty())
        return unasked(line);
    const Command &first = flying.front();
    ReplyHandler &handler = *first.handler;
    const bool logged = first.request.logged && !reader.inData();
    const ReplyReader::Item item = reader.read(line);
    // The lines of a SASL exchange carry secrets: they go nowhere but to the handler.
    if (logged && item.kind != ReplyReader::Kind::Continuation)
        report.serverLine(item.text);
    if (!reader.expecting()) {
        // That reply has ended; the next one is the reply to the next command sent, and it too
        // must come in time.
        flyingBytes -= first.bytes;
        flying.pop_front();
        strayLines = 0;
        if (flying.empty()) {
            guard.stop();
        } else {
            reader.expect(flying.front().request);
            guard.restart();
        }
    }
    switch (item.kind) {
    case ReplyReader::Kind::Status:
        if (reader.inData())
            guard.restart();
        handler.replied({item.ok, item.text});
        break;
    case ReplyReader::Kind::Data:
        guard.restart();
        handler.dataLine(item.text);
        break;
    case ReplyReader::Kind::End:
        handler.dataEnd();
        break;
    case ReplyReader::Kind::Continuation:
        strayLines = 0;
        guard.restart();
        handler.continued(item.text);
        break;
    case ReplyReader::Kind::Other:
        // Neither a handler nor the watchdog takes it. A server that goes on talking without
        // ever answering is not followed.
        if (++strayLines > bounds.strayLines)
            return Breach{"Server sent more than " + QByteArray::number(bounds.strayLines) + " lines that answer nothing"};
        break;
    }
    return std::nullopt;
}

std::optional<CommandsInFlight::Breach> CommandsInFlight::unasked(const QByteArray &line)
{
    // Nothing is owed. Other lines are ignored, but a status line now answers no command:
    // either the server answered some command twice, so that the replies before it may have
    // gone to other commands than their own, or it says why it ends the session ("-ERR"
    // before it closes).
    if (!ReplyReader::isStatusLine(line))
        return std::nullopt;
    const QByteArray text = ReplyReader::trimmed(line);
    if (!text.startsWith("-ERR"))
        return Breach{"Server sent a reply to no command", true};
    report.serverLine(text);
    return Breach{"<Server> " + text, true};
}

} // namespace vellmo
