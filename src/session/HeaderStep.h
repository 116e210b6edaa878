// The headers of the listed messages: "top" with 0 lines for each, in the list's order,
// filling From, Subject and Date. A server that offers pipelining gets the commands ahead of
// their replies (a bounded window of them), any other one command at a time; either way the
// replies come in the order of the commands and fill the rows in that order. A refused top
// leaves its message's headers unknown and the next message follows.
#pragma once

#include "session/Step.h"

#include <string>
#include <vector>

namespace vellmo {

class HeaderStep : public Step {
public:
    explicit HeaderStep(StepContext &context);

    Phase phase() const override { return Phase::FetchingHeaders; }
    void start() override;
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;

private:
    // The reply to the next message's top is the one to come (or the step ends).
    void beginNext();
    // Sends tops while there is room ahead and messages without their command.
    void sendAhead();
    // The field collected so far (with its folds) goes into `values`.
    void takeField();

    std::vector<std::uint32_t> numbers; ///< the list's order when the step began
    std::size_t next = 0;               ///< whose reply comes next
    std::size_t sent = 0;               ///< messages whose top has gone out
    HeaderValues values;                ///< of the message whose header is arriving
    std::string fieldName;              ///< the field being collected; empty for none of ours
    std::string fieldValue;
    qint64 headerBytes = 0;             ///< of the header arriving
};

} // namespace vellmo
