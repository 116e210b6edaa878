#include "mailbox/MessageList.h"

#include <utility>

namespace vellmo {

void MessageList::clear()
{
    flush();
    emit aboutToBeReset();
    messages.clear();
    emit reset();
}

void MessageList::append(Message message)
{
    messages.append(std::move(message));
    if (appendedFrom < 0)
        appendedFrom = messages.count() - 1;
}

void MessageList::flush()
{
    if (appendedFrom < 0)
        return;
    const int first = appendedFrom;
    appendedFrom = -1;
    emit appended(first, messages.count() - 1);
}

void MessageList::change(int index, const std::function<void(Message &)> &edit)
{
    edit(messages.at(index));
    // A message not announced yet is shown as it is when it is.
    if (appendedFrom < 0 || index < appendedFrom)
        emit changed(index);
}

void MessageList::setUniqueIds(const std::vector<std::pair<std::uint32_t, std::string>> &ids)
{
    flush();
    for (const auto &[number, id] : ids) {
        const int index = messages.indexOf(number);
        if (index >= 0)
            messages.at(index).uniqueId = id;
    }
    emit uniqueIdsChanged();
}

void MessageList::remove(const std::vector<int> &indexes)
{
    if (indexes.empty())
        return;
    flush();
    // Runs of neighbouring messages go together, the last run first, so indexes stay valid.
    std::vector<std::pair<int, int>> runs;
    for (const int index : indexes) {
        if (!runs.empty() && runs.back().second + 1 == index)
            runs.back().second = index;
        else
            runs.emplace_back(index, index);
    }
    if (runs.size() > 64) {
        // Many scattered messages: one reset costs less than a removal for each run.
        emit aboutToBeReset();
        messages.removeAt(indexes);
        emit reset();
        return;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        emit aboutToBeRemoved(run->first, run->second);
        std::vector<int> gone;
        for (int i = run->first; i <= run->second; ++i)
            gone.push_back(i);
        messages.removeAt(gone);
        emit removed();
    }
}

void MessageList::putBack(std::vector<Message> back, std::optional<Mailbox::SortKey> key, bool descending)
{
    if (back.empty())
        return;
    for (Message &message : back) {
        message.deletionSent = false;
        append(std::move(message));
    }
    flush();
    emit aboutToBeReordered();
    std::vector<int> order = messages.sort(Mailbox::SortKey::Number, false);
    if (key) {
        // Each new place's message came from where the first sort had put it.
        const std::vector<int> then = messages.sort(*key, descending);
        std::vector<int> composed;
        composed.reserve(then.size());
        for (const int index : then)
            composed.push_back(order[static_cast<std::size_t>(index)]);
        order = std::move(composed);
    }
    emit reordered(order);
}

void MessageList::giveHeaders(const std::unordered_map<std::string, std::shared_ptr<HeaderValues>> &byUniqueId)
{
    if (byUniqueId.empty())
        return;
    flush();
    bool given = false;
    for (int i = 0; i < messages.count(); ++i) {
        Message &message = messages.at(i);
        if (message.headers || message.uniqueId.empty())
            continue;
        const auto found = byUniqueId.find(message.uniqueId);
        if (found == byUniqueId.end())
            continue;
        message.headers = found->second;
        given = true;
    }
    if (given)
        emit allChanged();
}

void MessageList::markDoubtful()
{
    flush();
    for (int i = 0; i < messages.count(); ++i)
        messages.at(i).doubtful = true;
    emit allChanged();
}

void MessageList::sort(Mailbox::SortKey key, bool descending)
{
    flush();
    emit aboutToBeReordered();
    const std::vector<int> order = messages.sort(key, descending);
    emit reordered(order);
}

} // namespace vellmo
