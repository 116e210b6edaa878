// Apply: "quit", after which the server removes the deleted messages and closes the
// connection. The session stays waiting until the server has closed.
#pragma once

#include "session/Step.h"

namespace vellmo {

class QuitStep : public Step {
public:
    using Step::Step;

    Phase phase() const override { return Phase::Quitting; }
    void start() override;
    void replied(const Reply &reply) override;
};

} // namespace vellmo
