#include "session/Mailbox.h"

#include <algorithm>
#include <numeric>

namespace vellmo {

int Mailbox::indexOf(std::uint32_t number) const
{
    if (!indexValid) {
        byNumber.clear();
        byNumber.reserve(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i)
            byNumber.emplace(messages[i].number, static_cast<int>(i));
        indexValid = true;
    }
    const auto found = byNumber.find(number);
    return found == byNumber.end() ? -1 : found->second;
}

void Mailbox::clear()
{
    messages.clear();
    messages.shrink_to_fit();
    byNumber.clear();
    indexValid = false;
}

void Mailbox::append(Message message)
{
    if (indexValid)
        byNumber.emplace(message.number, count());
    messages.push_back(std::move(message));
}

void Mailbox::removeAt(const std::vector<int> &indexes)
{
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (next < indexes.size() && static_cast<std::size_t>(indexes[next]) == i) {
            ++next;
            continue;
        }
        if (kept != i)
            messages[kept] = std::move(messages[i]);
        ++kept;
    }
    messages.resize(kept);
    indexValid = false;
}

std::vector<int> Mailbox::sort(SortKey key, bool descending)
{
    std::vector<int> order(messages.size());
    std::iota(order.begin(), order.end(), 0);
    const auto value = [&](int i) -> std::int64_t {
        const Message &m = messages[static_cast<std::size_t>(i)];
        return key == SortKey::Number ? std::int64_t{m.number} : m.size;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return descending ? value(a) > value(b) : value(a) < value(b);
    });
    std::vector<Message> sorted;
    sorted.reserve(messages.size());
    for (const int i : order)
        sorted.push_back(std::move(messages[static_cast<std::size_t>(i)]));
    messages = std::move(sorted);
    indexValid = false;
    return order;
}

} // namespace vellmo
