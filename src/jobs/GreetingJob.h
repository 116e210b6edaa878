// The server's greeting, which it sends unasked once the connection is made (and, where TLS
// speaks from the first byte, once that is established). A refusal is reported in the server's
// words.
#pragma once

#include "jobs/Job.h"

namespace vellmo {

class GreetingJob : public Job {
    Q_OBJECT

public:
    using Job::Job;

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override { send({}); } // nothing to send: the server speaks first
    // Whether the server greeted with "+OK".
    bool accepted() const { return ok; }

private:
    void replied(const Reply &reply) override;

    bool ok = false;
};

} // namespace vellmo
