// Deletion of the chosen messages: a "dele" for each, in the list's order, each message marked
// as its command goes out. A server that offers pipelining gets the commands ahead of their
// replies (a bounded window of them), any other one command at a time. When all are accepted
// they leave the list and the deletions wait on the server for quit. A refused dele ends the
// run with the server's words: no further command goes out, its message stays listed, and
// those the server accepted (before it, or already sent after it) leave the list.
#pragma once

#include "session/Step.h"

#include <optional>
#include <vector>

namespace vellmo {

class DeleteStep : public Step {
public:
    // numbers: the messages chosen when Delete was clicked, in the list's order.
    DeleteStep(StepContext &context, std::vector<std::uint32_t> numbers);

    Phase phase() const override { return Phase::Deleting; }
    void start() override;
    void replied(const Reply &reply) override;

private:
    // Sends deles while there is room ahead and messages without their command.
    void sendAhead();
    void setMark(std::uint32_t number, bool marked);
    // Every reply has come: the accepted messages leave the list, and deletions now wait on
    // the server.
    void end();

    std::vector<std::uint32_t> numbers;
    std::size_t next = 0; ///< whose reply comes next
    std::size_t sent = 0; ///< messages whose dele has gone out
    std::vector<std::uint32_t> accepted;
    std::optional<Reply> refusal; ///< the first refusal
};

} // namespace vellmo
