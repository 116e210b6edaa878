// What an undo needs of the deletions on one connection: the messages that left the list
// (as they were listed: headers, size, unique id), and the list's last sort, so that they come
// back where a fresh listing sorted the same way would show them.
#pragma once

#include "mailbox/MessageList.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vellmo {

class Deletions {
public:
    // The messages whose deletion the server accepted left the list.
    void add(std::vector<Message> messages);
    // Messages whose deletion waits for quit.
    int count() const { return static_cast<int>(messages.size()); }
    bool isEmpty() const { return messages.empty(); }
    // The list was sorted so (a new listing comes in the server's order: forgetSort).
    void noteSort(Mailbox::SortKey key, bool descending) { sorted = Sort{key, descending}; }
    void forgetSort() { sorted.reset(); }
    // The messages are listed again (see MessageList::putBack); nothing waits any more.
    void putBack(MessageList &list);
    // Nothing waits: the connection ended, or quit committed.
    void clear() { messages.clear(); }

    // The headers of these messages and of the deleted ones by unique id, for a listing of
    // the same mailbox; messages without an id or headers, and doubtful ones, are left out.
    std::unordered_map<std::string, std::shared_ptr<HeaderValues>> headersByUniqueId(const Mailbox &listed) const;

private:
    struct Sort {
        Mailbox::SortKey key;
        bool descending;
    };
    std::vector<Message> messages;
    std::optional<Sort> sorted;
};

} // namespace vellmo
