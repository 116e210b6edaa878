// "quit" (RFC 1939): the server commits the deletions and ends the session. Once it says "+OK"
// the program closes the connection itself, so that a server that stays open cannot leave a
// session that looks connected with deletions that were already applied. A refusal leaves the
// connection open and the deletions waiting.
#pragma once

#include "jobs/Job.h"

namespace vellmo {

class QuitJob : public Job {
    Q_OBJECT

public:
    using Job::Job;

    Phase phase() const override { return Phase::Quitting; }
    void start() override { send({"quit"}); }
    // Whether the server committed: the connection is closed.
    bool committed() const { return commitAccepted; }

private:
    void replied(const Reply &reply) override;

    bool commitAccepted = false;
};

} // namespace vellmo
