// The listed messages, and the notifications a view needs to follow their changes (the
// model of the message list listens to these). Additions are announced in batches: the
// session calls flush() once per arrival of data, so a long listing costs a view one
// insertion per piece of the reply rather than one per message.
#pragma once

#include "mailbox/Mailbox.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellmo {

class MessageList : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const Mailbox &mailbox() const { return messages; }

    void clear();
    void append(Message message);
    // Announces what append() added since the last flush.
    void flush();
    void change(int index, const std::function<void(Message &)> &edit);
    // Removes the messages at these indexes (ascending, each once).
    void remove(const std::vector<int> &indexes);
    // Gives the messages of these numbers their unique ids; numbers not listed are passed over.
    void setUniqueIds(const std::vector<std::pair<std::uint32_t, std::string>> &ids);
    // Reorders stably by the key (see Mailbox::sort).
    void sort(Mailbox::SortKey key, bool descending);
    // Lists these messages again (their deletion not sent): appended, then the whole list in
    // the listing's order (by number) and, where given, sorted stably by the key after that,
    // as one reorder.
    void putBack(std::vector<Message> messages, std::optional<Mailbox::SortKey> key, bool descending);
    // Gives each message that has no headers and whose unique id is found here these headers.
    // Announced as a change of every message, once, when any was given.
    void giveHeaders(const std::unordered_map<std::string, std::shared_ptr<HeaderValues>> &byUniqueId);
    // Every message is marked as not to be trusted (see Message::doubtful).
    void markDoubtful();

signals:
    void aboutToBeReset();
    void reset();
    void appended(int first, int last);
    void changed(int index);
    // Unique ids were given to messages (any of them).
    void uniqueIdsChanged();
    // Every message changed (its number and place stay).
    void allChanged();
    void aboutToBeRemoved(int first, int last);
    void removed();
    void aboutToBeReordered();
    void reordered(const std::vector<int> &oldIndexOfNew);

private:
    Mailbox messages;
    int appendedFrom = -1; ///< first message appended and not yet announced
};

} // namespace vellmo
