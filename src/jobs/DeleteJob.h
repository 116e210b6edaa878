// Deletion of the chosen messages: a "dele" for each, in the list's order, each message marked
// as its command goes out. The commands go out as fast as the connection takes them. When all
// are accepted they leave the list and the deletions wait on the server for quit. A refused
// dele ends the run with the server's words: no further command goes out, its message stays
// listed, and those the server accepted (before it, or already sent after it) leave the list.
// The messages that left are handed over (takeRemoved), so that an undo can list them again.
#pragma once

#include "jobs/Job.h"
#include "mailbox/MessageList.h"

#include <optional>
#include <utility>
#include <vector>

namespace vellmo {

class DeleteJob : public Job {
    Q_OBJECT

public:
    // numbers: the messages chosen when Delete was clicked, in the list's order.
    DeleteJob(Pop3Connection &connection, StatusReport &report, MessageList &list, std::vector<std::uint32_t> numbers);

    Phase phase() const override { return Phase::Deleting; }
    void start() override;
    // Whether the server accepted a deletion: it waits on the server for quit.
    bool deletedAny() const { return !accepted.empty(); }
    // The messages that left the list, in the list's order, as they were listed (their marks
    // included). Once.
    std::vector<Message> takeRemoved() { return std::move(removed); }

private:
    void replied(const Reply &reply) override;
    // Sends deles while the connection has room and messages wait for their command.
    void sendAhead();
    void setMark(std::uint32_t number, bool marked);
    // Every reply has come: the accepted messages leave the list.
    void end();

    MessageList &list;
    std::vector<std::uint32_t> numbers;
    std::size_t next = 0; ///< whose reply comes next
    std::size_t sent = 0; ///< messages whose dele has gone out
    std::vector<std::uint32_t> accepted;
    std::vector<Message> removed;
    std::optional<Reply> refusal; ///< the first refusal
};

} // namespace vellmo
