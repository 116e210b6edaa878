// The message count ("stat") and the listing of numbers and sizes ("list"), which fills the
// mailbox; then the headers, when "Get Headers" is ticked.
#pragma once

#include "session/Step.h"

namespace vellmo {

class ListStep : public Step {
public:
    using Step::Step;

    Phase phase() const override { return Phase::Listing; }
    void start() override;
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;

private:
    void stated(const Reply &reply);
    void end();

    bool statAnswered = false;
    int lines = 0; ///< of the list reply, rows or not
};

} // namespace vellmo
