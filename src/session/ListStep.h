// The message count ("stat") and the listing of numbers and sizes ("list"), which fills the
// mailbox; where the server offers UIDL, the messages' unique ids; then the headers, when "Get Headers" is ticked. A server
// that refuses UIDL leaves the messages without ids, and the listing goes on.
#pragma once

#include "session/Step.h"

#include <string>
#include <utility>
#include <vector>

namespace vellmo {

class ListStep : public Step {
public:
    using Step::Step;

    Phase phase() const override { return Phase::Listing; }
    void start() override;
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;

private:
    enum class Stage { Stat, List, UniqueIds };
    void stated(const Reply &reply);
    void uniqueIdLine(const QByteArray &line);
    // The listing is complete: the headers follow, or the operation ends.
    void complete();
    void end();

    Stage stage = Stage::Stat;
    int lines = 0; ///< of the list reply (or of the uidl reply), rows or not
    std::vector<std::pair<std::uint32_t, std::string>> ids;
};

} // namespace vellmo
