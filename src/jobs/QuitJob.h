// "quit" (RFC 1939): the server commits the deletions and ends the session. Once it says "+OK"
// the program closes the connection itself, so that a server that stays open cannot leave a
// session that looks connected with deletions that were already applied. A refusal leaves the
// connection open and the deletions waiting.
//
// A quit that only leaves (a refresh, after rset: nothing is committed) says nothing on the
// status line and waits for the server to close, as a server that locks the mailbox for the
// session frees it only then; one that has not closed within kLeaveTicks ticks of the watchdog
// is closed by the program.
#pragma once

#include "jobs/Job.h"

namespace vellmo {

class QuitJob : public Job {
    Q_OBJECT

public:
    enum class Purpose {
        Commit, ///< Apply: the deletions are committed
        Leave,  ///< the session ends with nothing to commit
    };
    static constexpr int kLeaveTicks = 4; // 2 seconds

    explicit QuitJob(Pop3Connection &connection, StatusReport &report, Purpose purpose = Purpose::Commit);

    Phase phase() const override { return Phase::Quitting; }
    void start() override { send({"quit"}); }
    void abandon() override { awaitingClose = false; }
    // Whether the server committed: the connection is closed.
    bool committed() const { return commitAccepted; }
    // Whether the server accepted a quit that leaves: it closes the connection (or the job
    // closed it when the server did not).
    bool left() const { return leaveAccepted; }

private:
    void replied(const Reply &reply) override;
    void waited(int ticks);

    Purpose purpose;
    bool commitAccepted = false;
    bool leaveAccepted = false;
    bool awaitingClose = false; ///< the watchdog's ticks count the wait for the server's close
};

} // namespace vellmo
