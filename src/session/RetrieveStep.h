// One message with "retr" into a reader window of its own. The window is shown when the
// server accepts; the message's lines follow as they arrive, those of one arrival from the
// server together in one buffer, while the progress bar counts their octets (and a CR LF
// each) against the listed size. A message larger than the program holds is not asked for
// when listed so, and not followed when it grows so.
#pragma once

#include "session/Step.h"

namespace vellmo {

class RetrieveStep : public Step {
public:
    RetrieveStep(StepContext &context, std::uint32_t number);

    Phase phase() const override { return Phase::Retrieving; }
    void start() override;
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;
    void endOfArrival() override;
    void abandoned() override;

private:
    QByteArray tooLarge() const;

    std::uint32_t number;
    qint64 received = 0;
    // Arrived, not yet handed to the reader window: the lines back to back, where each ends,
    // and their octets not yet counted by the progress bar.
    QByteArray lines;
    QList<qsizetype> lineEnds;
    qint64 uncounted = 0;
};

} // namespace vellmo
