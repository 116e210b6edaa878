// "rset" (RFC 1939): the server forgets every deletion of this connection, so that the messages
// are there again as if no dele had gone out. While it is on its way the status says so; a
// refusal is reported in the server's words ("Error - Undo refused: <Server> -ERR ...", with
// what its response code means in front where it names one) and the deletions still wait.
#pragma once

#include "jobs/Job.h"

namespace vellmo {

class RsetJob : public Job {
    Q_OBJECT

public:
    using Job::Job;

    Phase phase() const override { return Phase::Undoing; }
    void start() override;
    // Whether the server forgot the deletions.
    bool accepted() const { return undone; }

private:
    void replied(const Reply &reply) override;

    bool undone = false;
};

} // namespace vellmo
