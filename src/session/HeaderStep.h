// The headers of the listed messages: "top" with 0 lines for each, in the list's order,
// filling From, Subject and Date. A refused top leaves its message's headers unknown and the
// next message follows.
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
    void fetchNext();
    // The field collected so far (with its folds) goes into `values`.
    void takeField();

    std::vector<std::uint32_t> numbers; ///< the list's order when the step began
    std::size_t next = 0;
    HeaderValues values;                ///< of the message whose header is arriving
    std::string fieldName;              ///< the field being collected; empty for none of ours
    std::string fieldValue;
    qint64 headerBytes = 0;             ///< of the header arriving
};

} // namespace vellmo
