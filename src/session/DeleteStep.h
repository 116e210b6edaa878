// Deletion of the chosen messages: one "dele" after another, in the list's order, each
// message marked as its command goes out. When all are accepted they leave the list and the
// deletions wait on the server for quit. A refused dele ends the run with the server's words:
// its message stays listed, and those the server accepted before it leave the list.
#pragma once

#include "session/Step.h"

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
    void sendNext();
    void setMark(std::uint32_t number, bool sent);
    // The accepted messages leave the list; deletions now wait on the server.
    void removeAccepted();

    std::vector<std::uint32_t> numbers;
    std::size_t next = 0;
    std::vector<std::uint32_t> accepted;
};

} // namespace vellmo
