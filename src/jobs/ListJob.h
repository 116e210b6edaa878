// "list" (RFC 1939): the number and size of every message, each line a message of the list as
// it arrives. The progress bar counts the lines. A listing longer than a user could sensibly
// hold is not followed.
#pragma once

#include "jobs/Job.h"
#include "mailbox/MessageList.h"

namespace vellmo {

class ListJob : public Job {
    Q_OBJECT

public:
    ListJob(Pop3Connection &connection, StatusReport &report, MessageList &list);

    Phase phase() const override { return Phase::Listing; }
    void start() override;
    // The lines that come from now on are read but not listed (the listing failed before them).
    void discard() { listing = false; }
    // Whether the list came to its end ("." after "+OK").
    bool complete() const { return ended; }

private:
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;

    MessageList &list;
    int lines = 0; ///< of the reply, rows or not
    bool listing = true;
    bool ended = false;
};

} // namespace vellmo
