// The headers of the listed messages: "top" with 0 lines for each, in the list's order,
// filling From, Subject and Date. The commands go out as fast as the connection takes them (all
// of them ahead of their replies where the server offers pipelining, else one at a time); the
// replies come in the order of the commands and fill the rows in that order. A refused top
// leaves its message's headers unknown and the next message follows. At the end the status
// shows the count phrase.
#pragma once

#include "jobs/Job.h"
#include "mailbox/MessageList.h"

#include <string>
#include <vector>

namespace vellmo {

class HeaderJob : public Job {
    Q_OBJECT

public:
    HeaderJob(Pop3Connection &connection, StatusReport &report, MessageList &list);

    Phase phase() const override { return Phase::FetchingHeaders; }
    void start() override;

private:
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;
    // The reply to the next message's top is the one to come (or the job ends).
    void beginNext();
    // Sends tops while the connection has room and messages wait for their command.
    void sendAhead();
    // The field collected so far (with its folds) goes into `values`.
    void takeField();

    MessageList &list;
    std::vector<std::uint32_t> numbers; ///< the list's order when the job began
    std::size_t next = 0;               ///< whose reply comes next
    std::size_t sent = 0;               ///< messages whose top has gone out
    HeaderValues values;                ///< of the message whose header is arriving
    std::string fieldName;              ///< the field being collected; empty for none of ours
    std::string fieldValue;
    qint64 headerBytes = 0;             ///< of the header arriving
};

} // namespace vellmo
