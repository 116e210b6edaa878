// A unit of the POP3 conversation: a job sends its commands on the connection, takes their
// replies (in order, and only its own), reports what the user should see, and ends with
// finished(). A job that can no longer follow the server drops the connection, which ends
// every job on it; whoever runs the job then abandons it.
#pragma once

#include "pop3/Pop3Connection.h"
#include "pop3/StatusReport.h"

#include <QObject>

namespace vellmo {

// What the session is doing, for the window and the watchdog.
enum class Phase {
    Disconnected,    ///< no connection and nothing pending
    LookingUp,       ///< the server's name is being looked up
    Connecting,      ///< the TCP connect is under way
    LoggingIn,       ///< TLS, the greeting, the capabilities, then user and pass
    Listing,         ///< stat, then list (and the unique ids)
    FetchingHeaders, ///< top with 0 lines for each listed message
    Retrieving,      ///< retr of one message into a reader window
    Deleting,        ///< dele for each chosen message
    Quitting,        ///< quit sent; the server commits the deletions (a refresh's quit has none)
    Undoing,         ///< rset sent; the server forgets the deletions of this connection
    Previewing,      ///< top with a few lines of one message, for a preview
    Ready,           ///< connected, nothing pending
};

class Job : public QObject, protected ReplyHandler {
    Q_OBJECT

public:
    Job(Pop3Connection &connection, StatusReport &report);

    virtual Phase phase() const = 0;
    // Sends the first command (or awaits what the server sends unasked).
    virtual void start() = 0;
    // The connection ended before the job did: nothing more comes for it.
    virtual void abandon() {}
    bool isFinished() const { return done; }

signals:
    // The job has ended; it reported its outcome. Emitted once.
    void finished();

protected:
    // Sends a command whose reply this job takes.
    void send(const Request &request) { connection.send(request, *this); }
    void finish();
    // The server cannot be followed any more: the connection is closed without quit and the
    // reason reported.
    void fail(const QByteArray &reason) { connection.drop(reason); }
    void replied(const Reply &reply) override { (void)reply; }
    // Starts a job that this one is made of. It is deleted once it has finished and what its
    // finished() was connected to has run.
    template <typename Unit>
    Unit *startUnit(Unit *unit)
    {
        unit->setParent(this);
        connect(unit, &Job::finished, unit, &QObject::deleteLater);
        unit->start();
        return unit;
    }

    Pop3Connection &connection;
    StatusReport &report;

private:
    bool done = false;
};

} // namespace vellmo
