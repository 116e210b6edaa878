#include "session/Deletions.h"

#include <iterator>
#include <utility>

namespace vellmo {

void Deletions::add(std::vector<Message> removed)
{
    messages.insert(messages.end(), std::make_move_iterator(removed.begin()), std::make_move_iterator(removed.end()));
}

void Deletions::putBack(MessageList &list)
{
    std::vector<Message> back = std::exchange(messages, {});
    if (sorted)
        list.putBack(std::move(back), sorted->key, sorted->descending);
    else
        list.putBack(std::move(back), std::nullopt, false);
}

std::unordered_map<std::string, std::shared_ptr<HeaderValues>> Deletions::headersByUniqueId(const Mailbox &listed) const
{
    std::unordered_map<std::string, std::shared_ptr<HeaderValues>> headers;
    const auto keep = [&headers](const Message &message) {
        // A doubtful row's header may be another message's.
        if (message.headers && !message.uniqueId.empty() && !message.doubtful)
            headers.emplace(message.uniqueId, message.headers);
    };
    for (int i = 0; i < listed.count(); ++i)
        keep(listed.at(i));
    for (const Message &message : messages)
        keep(message);
    return headers;
}

} // namespace vellmo
