// The headers of the listed messages (or of some of them): "top" with 0 lines for each, in the
// list's order, filling From, Subject and Date, and the further fields the session keeps for
// the junk rules. The commands go out as fast as the connection takes them (all of them ahead
// of their replies where the server offers pipelining, else one at a time); the replies come in
// the order of the commands and fill the rows in that order. A refused top leaves its message's
// headers unknown and the next message follows. At the end the status shows the count phrase.
#pragma once

#include "jobs/Job.h"
#include "mailbox/MessageList.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vellmo {

class HeaderJob : public Job {
    Q_OBJECT

public:
    // A kept field's value holds at most this many bytes (cut where a UTF-8 character ends),
    // and a message keeps at most this many fields: a hostile server cannot fill the memory
    // with them.
    static constexpr std::size_t kKeptValueBytes = 4 * 1024;
    static constexpr std::size_t kKeptFieldsPerMessage = 64;

    // Every listed message.
    HeaderJob(Pop3Connection &connection, StatusReport &report, MessageList &list);
    // These messages (in the list's order).
    HeaderJob(Pop3Connection &connection, StatusReport &report, MessageList &list, std::vector<std::uint32_t> numbers);

    Phase phase() const override { return Phase::FetchingHeaders; }
    void start() override;
    // Further fields to keep in HeaderValues::fields: their names in lower case, each a header
    // field name (printable ASCII without ":"); other names are passed over.
    void keepFields(const std::vector<std::string> &lowerCaseNames);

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
    std::vector<std::string> kept;      ///< the further fields' names, sorted
    std::size_t next = 0;               ///< whose reply comes next
    std::size_t sent = 0;               ///< messages whose top has gone out
    HeaderValues values;                ///< of the message whose header is arriving
    std::string fieldName;              ///< From, Subject or Date being collected; empty for none of those
    std::string keptName;               ///< the further field being collected; empty for none
    std::string fieldValue;
    qint64 headerBytes = 0;             ///< of the header arriving
};

} // namespace vellmo
