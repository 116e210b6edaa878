// The state of the one POP3 conversation: the pending operation and the few counters that
// the multi-step operations need.
#pragma once

#include <cstdint>
#include <string>

namespace vellmo {

// What the session is waiting for. At most one operation is pending at any moment.
enum SessionOp : std::uint8_t {
    opIdle = 0,      ///< nothing is pending
    opLookup = 1,    ///< the asynchronous host name lookup
    opConnect = 2,   ///< the asynchronous connect
    opGreeting = 3,  ///< the server's greeting line
    opUser = 4,      ///< the reply to "user"
    opPass = 5,      ///< the reply to "pass"
    opStat = 6,      ///< the reply to "stat"
    opList = 7,      ///< the status line of the list reply
    opListData = 8,  ///< list lines up to the line "."
    opTop = 9,       ///< the status line of a top reply
    opTopData = 10,  ///< header lines up to the line "."
    opRetr = 11,     ///< the status line of the retr reply
    opRetrData = 12, ///< message lines up to the line "."
    opDele = 13,     ///< the reply to "dele"
    opQuit = 14,     ///< the reply to "quit"; stays pending until the connection ends
};

// One row of the message list. Every field is text; "-" stands for a value not yet known,
// and a row whose dele has gone out has the caption "-" until it is removed.
struct MessageRow {
    enum SubItem { Size = 0, From = 1, Subject = 2, Date = 3 };
    std::string caption;        ///< the message number
    std::string subItems[4];    ///< Size, From, Subject, Date
};

// Handle of a reader window, given out by the window; kNoReader when there is none.
using ReaderId = std::int32_t;
constexpr ReaderId kNoReader = -1;

// The session record. One instance, owned by the main window, never reset as a whole.
struct Session {
    std::uint32_t LookupHandle = 0;   ///< the host name lookup in progress, to cancel it
    std::int32_t SocketHandle = 0;    ///< the TCP socket; keeps its value after closing
    bool HeadersPending = false;      ///< this listing's headers have not been fetched yet
    bool DeletesPending = false;      ///< Apply was enabled since the last stat with messages
    SessionOp PendingOp = opIdle;     ///< the operation whose reply is awaited
    SessionOp LastOp = opIdle;        ///< the operation that the latest SetIdle ended
    std::int32_t Remaining = 0;       ///< stat count; during deletion, dele replies awaited
    std::int32_t RowCursor = 0;       ///< header retrieval: 1-based row; deletion: 0-based index
    std::int32_t DeleteCount = 0;     ///< rows captioned "-" to remove when a deletion run ends
    std::int32_t WatchdogTicks = 0;   ///< watchdog ticks since the last SetBusy
    ReaderId Reader = kNoReader;      ///< reader window of the latest retrieval (not owned)
    std::string Host;                 ///< host part of the server field
    std::string Port;                 ///< port part of the server field ("110" by default)
    bool Connected = false;           ///< a TCP connection is established
    std::string RecvText;             ///< received text not yet cut into lines
};

} // namespace vellmo
