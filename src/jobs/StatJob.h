// "stat" (RFC 1939): how many messages the mailbox holds. A refusal is reported in the server's
// words; a count that cannot be read is reported with the reason.
#pragma once

#include "jobs/Job.h"

#include <optional>

namespace vellmo {

class StatJob : public Job {
    Q_OBJECT

public:
    using Job::Job;

    Phase phase() const override { return Phase::Listing; }
    void start() override { send({"stat"}); }
    // The number of messages, once the server said it (a count below 1 is no messages).
    std::optional<std::int32_t> count() const { return messages; }

private:
    void replied(const Reply &reply) override;

    std::optional<std::int32_t> messages;
};

} // namespace vellmo
