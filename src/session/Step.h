// The units of the POP3 conversation. Each step sends its commands, reads their replies
// through the session's reply reader, reports, and ends the operation or hands over to the
// next step. A step reaches the session only through StepContext.
#pragma once

#include "session/Capabilities.h"
#include "session/ConnectionSecurity.h"
#include "session/Limits.h"
#include "session/Mailbox.h"
#include "session/ReplyReader.h"

#include <QByteArray>
#include <QByteArrayList>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vellmo {

class Step;

// What the session is doing, for the window and the watchdog.
enum class Phase {
    Disconnected,    ///< no connection and nothing pending
    LookingUp,       ///< the server's name is being looked up
    Connecting,      ///< the TCP connect is under way
    LoggingIn,       ///< greeting, then user and pass
    Listing,         ///< stat, then list
    FetchingHeaders, ///< top with 0 lines for each listed message
    Retrieving,      ///< retr of one message into a reader window
    Deleting,        ///< dele for each chosen message
    Quitting,        ///< quit sent; the server commits the deletions and closes
    Ready,           ///< connected, nothing pending
};

// Which field the user should look at after a failure.
enum class Field { UserName, Password, Server };

// What a step may ask of the session.
class StepContext {
public:
    virtual ~StepContext() = default;

    // Sends the request's command (when it has one) and awaits its reply: at once when nothing
    // else is awaited (the watchdog then starts counting again), else after the replies to the
    // requests sent before it, which the server answers in order. Only where the server offers
    // pipelining may a step send before the latest reply has come.
    virtual void send(const Request &request) = 0;
    // Requests sent whose replies have not ended yet (the one being read included).
    virtual int inFlight() const = 0;
    // How many more commands may go out now, ahead of their replies: one at a time to a server
    // without pipelining; else the window is filled again once half of it has been answered.
    virtual int roomAhead() const = 0;
    // The operation ends: nothing is awaited, the watchdog stops. The step is deleted once
    // the event that it handled is over.
    virtual void finish() = 0;
    // The operation goes on with another step, which starts at once.
    virtual void handOver(std::unique_ptr<Step> next) = 0;
    // The reply has come, but the operation goes on awaiting status lines from the server
    // (after quit, until the server closes); the watchdog keeps counting.
    virtual void awaitAnother() = 0;

    // The server cannot be followed any more: the connection is closed without quit, the
    // operation ends (the step is abandoned) and "Error - " with the text is reported.
    virtual void dropConnection(const QByteArray &error) = 0;

    // The status line shows the text, and the log gets it too.
    virtual void report(const QByteArray &text) = 0;
    // "Error - " and the text.
    virtual void reportError(const QByteArray &text) = 0;
    // A refusal, shown as the server's own words: "Error - <Server> " and its line.
    virtual void reportRefusal(const Reply &reply) = 0;
    // The count phrase of the listed messages: "no messages", "1 message", "12 messages".
    virtual void reportMessageCount() = 0;
    virtual void attention(Field field) = 0;

    virtual void progressStart(qint64 maximum) = 0;
    virtual void progressStep(qint64 delta = 1) = 0;
    virtual void progressHide() = 0;

    // How this connection is protected.
    virtual ConnectionSecurity &security() = 0;
    // What the server of this connection offers, as its latest CAPA said.
    virtual Capabilities &capabilities() = 0;
    // Starts TLS on the connection: whatever the server sent before is dropped, and the step's
    // encrypted() follows, or the connection ends with the reason.
    virtual void startTls() = 0;
    // Asks the user whether the password may go unencrypted; the step's consent() follows
    // with the answer. Nothing is awaited from the server meanwhile.
    virtual void askUnencryptedLogin() = 0;

    virtual const Limits &limits() const = 0;
    virtual QByteArray userName() const = 0;
    virtual QByteArray password() const = 0;
    // Whether "Get Headers" is ticked.
    virtual bool headersWanted() const = 0;
    // A listing: when it found messages, Read and Delete may act and its headers are not
    // fetched yet; when the mailbox is empty, they may not.
    virtual void listed(bool foundMessages) = 0;
    virtual void headersStarted() = 0;
    // A deletion run has left deletions on the server that only quit commits.
    virtual void deletionsLeft() = 0;

    virtual const Mailbox &mailbox() const = 0;
    virtual void clearMessages() = 0;
    virtual void addMessage(Message message) = 0;
    // Changes the message at index and lets the list show it.
    virtual void changeMessage(int index, const std::function<void(Message &)> &change) = 0;
    // Removes the messages at these indexes (ascending).
    virtual void removeMessages(const std::vector<int> &indexes) = 0;
    // The unique ids the server gave its messages, by message number.
    virtual void uniqueIdsListed(const std::vector<std::pair<std::uint32_t, std::string>> &ids) = 0;

    // The reader window of a retrieval: created hidden, shown when the server accepts,
    // filled, then complete; or closed when the server refuses.
    virtual void readerOpened(std::uint32_t number) = 0;
    virtual void readerShown() = 0;
    virtual void readerLines(const QByteArray &text, const QList<qsizetype> &ends) = 0;
    virtual void readerComplete() = 0;
    virtual void readerRefused() = 0;
};

class Step {
public:
    explicit Step(StepContext &context) : ctx(context) {}
    virtual ~Step() = default;
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

    virtual Phase phase() const = 0;
    // Sends the first command (or awaits the greeting).
    virtual void start() = 0;
    // The status line of the reply to the latest request.
    virtual void replied(const Reply &reply) = 0;
    // A data line of a multi-line reply, and the reply's end.
    virtual void dataLine(const QByteArray &line) { (void)line; }
    virtual void dataEnd() {}
    // The lines of one arrival from the server have all been handed over.
    virtual void endOfArrival() {}
    // The operation ends without its reply: a time-out, a socket failure, a disconnection.
    virtual void abandoned() {}
    // TLS asked for with startTls() is established.
    virtual void encrypted() {}
    // The user's answer to askUnencryptedLogin().
    virtual void consent(bool allowed) { (void)allowed; }

protected:
    StepContext &ctx;
};

} // namespace vellmo
