// The one place that reads POP3 replies. A reply is a status line whose first word is "+OK"
// or "-ERR" (exact, case-sensitive); a multi-line reply goes on with data lines up to a line
// ".", and a data line that starts with a doubled dot loses one (RFC 1939). Status lines are
// trimmed of every byte of code 32 or less at both ends; data lines are handed over trimmed
// the same way, or exactly as sent where the request asks for them raw. A command that opens a
// SASL exchange (AUTH, RFC 5034) may instead be answered with continuation lines, "+ " and
// base64 (or a bare "+"), before its status line; for any other command such a line is none of
// its reply.
#pragma once

#include <QByteArray>

namespace vellmo {

// One command and the reply it expects.
struct Request {
    QByteArray command;     ///< the line to send, without CR LF; empty for the greeting
    bool multiLine = false; ///< the reply goes on with data lines up to "."
    bool rawData = false;   ///< data lines as sent (message text), not trimmed
    bool logged = true;     ///< lines awaiting the status go to the log with "<Server> "
    bool exchange = false;  ///< "+ " continuation lines may come before the status (never logged)
};

// A status line: +OK or -ERR, and the whole (trimmed) line.
struct Reply {
    bool ok = false;
    QByteArray line;
};

// Who takes the reply to a command: its status line, then, for a multi-line reply that the
// server accepted, its data lines and its end.
class ReplyHandler {
public:
    virtual void replied(const Reply &reply) = 0;
    virtual void dataLine(const QByteArray &line) { (void)line; }
    virtual void dataEnd() {}
    // A continuation line of a SASL exchange: what follows "+ " (base64, perhaps empty). The
    // handler answers it with Pop3Connection::respond().
    virtual void continued(const QByteArray &challenge) { (void)challenge; }

protected:
    ~ReplyHandler() = default;
};

class ReplyReader {
public:
    enum class Kind {
        Status, ///< the status line of the awaited reply
        Data,   ///< a data line of a multi-line reply
        End,    ///< the "." that ends a multi-line reply
        Continuation, ///< "+ " and a challenge, where the request opens an exchange
        Other,  ///< a line where a status line was awaited that is none: ignored
    };
    struct Item {
        Kind kind = Kind::Other;
        bool ok = false;
        QByteArray text;
    };

    // The reply to this request is awaited from now on.
    void expect(const Request &request);
    // Nothing is awaited any more: lines are ignored.
    void clear();

    bool expecting() const { return waiting; }
    bool inData() const { return data; }
    const Request &request() const { return current; }

    // Reads one line (as cut, without its line end). Only while expecting(). A continuation
    // leaves the reply awaited, its status line still to come. After a status
    // line of a single-line reply, a "-ERR", or the end of a multi-line reply, nothing more
    // is awaited until the next expect().
    Item read(const QByteArray &line);

    // Whether the line (as cut) is a status line: its first word "+OK" or "-ERR".
    static bool isStatusLine(const QByteArray &line);
    // A line with every byte of code 32 or less removed from both ends.
    static QByteArray trimmed(const QByteArray &line);

private:
    Request current;
    bool waiting = false;
    bool data = false;
};

} // namespace vellmo
