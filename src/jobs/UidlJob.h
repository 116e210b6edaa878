// "uidl" (RFC 1939): the messages' unique ids, which last across connections. An id is 1 to 70
// characters from "!" to "~"; a line that is no such pair gives no id. Unique ids are a help,
// not a need: a refusal leaves the messages without them.
#pragma once

#include "jobs/Job.h"
#include "mailbox/MessageList.h"

#include <string>
#include <utility>
#include <vector>

namespace vellmo {

class UidlJob : public Job {
    Q_OBJECT

public:
    UidlJob(Pop3Connection &connection, StatusReport &report, MessageList &list);

    Phase phase() const override { return Phase::Listing; }
    void start() override;
    // The ids that come from now on are read but not kept (the listing failed before them).
    void discard() { keeping = false; }

private:
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;

    MessageList &list;
    int lines = 0;
    bool keeping = true;
    std::vector<std::pair<std::uint32_t, std::string>> ids;
};

} // namespace vellmo
