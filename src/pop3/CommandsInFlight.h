// The commands in flight on a connection and the replies the server owes them. The server's
// bytes are cut into lines, and each line is read as part of the reply to the first command in
// flight and handed to that command's handler: the server answers in order, so that is the only
// pairing there is. The watchdog runs while a reply is owed and starts again with every line of
// it. What would break the pairing is not followed but told: a line beyond its limit, a server
// that talks without answering, a reply when no command is in flight.
#pragma once

#include "pop3/LineChannel.h"
#include "pop3/ReplyReader.h"

#include <QByteArray>

#include <deque>
#include <optional>

namespace vellmo {

class StatusReport;
class Watchdog;
struct Limits;

class CommandsInFlight {
public:
    // Why the server cannot be followed any more.
    struct Breach {
        QByteArray reason;        ///< for "Error - " and the reason
        bool pairingLost = false; ///< a reply came that answers no command
    };

    CommandsInFlight(StatusReport &report, Watchdog &guard, const Limits &limits);

    // The reply to this request follows the replies owed before it; the handler takes it and
    // must outlive it.
    void add(const Request &request, ReplyHandler &handler);
    int count() const { return static_cast<int>(flying.size()); }
    // The bytes of the commands in flight, line ends included.
    qsizetype bytes() const { return flyingBytes; }
    // A SASL exchange is under way: the first command in flight awaits continuations.
    bool exchanging() const { return !flying.empty() && flying.front().request.exchange; }

    // Reads bytes as they arrived. Handlers may end the connection meanwhile (clear()): the
    // rest is then left unread. Nothing when every line could be followed.
    std::optional<Breach> read(const QByteArray &bytes);
    // Forgets the bytes that wait for their line end (what came before TLS).
    void dropWaitingBytes() { channel.clear(); }
    // Forgets every command in flight and every byte: the connection has ended.
    void clear();

private:
    std::optional<Breach> take(const QByteArray &line);
    std::optional<Breach> unasked(const QByteArray &line);
    // The longest line the server may send next.
    qsizetype lineLimit() const;
    std::optional<Breach> tooLong() const;

    struct Command {
        Request request;
        ReplyHandler *handler = nullptr;
        qsizetype bytes = 0;
    };

    StatusReport &report;
    Watchdog &guard;
    const Limits &bounds;
    LineChannel channel;
    ReplyReader reader; ///< reads the reply to the first command in flight
    std::deque<Command> flying;
    qsizetype flyingBytes = 0;
    int strayLines = 0;   ///< lines that answer nothing since the latest reply began
    quint64 clearings = 0; ///< counts clear(), so that a loop over lines can tell
};

} // namespace vellmo
