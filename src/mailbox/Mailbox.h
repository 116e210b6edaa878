// The listed messages of the mailbox, in the list's order: what the list reply and the
// headers said of each. A plain value: the session fills it, the window's model shows it.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellmo {

// The three header fields the list shows, decoded. A value is missing while it is unknown or
// (a date) could not be read.
struct HeaderValues {
    std::optional<std::string> from;    ///< encoded words decoded (UTF-8 once a word decoded, else the bytes)
    std::optional<std::string> subject; ///< encoded words decoded (UTF-8 once a word decoded, else the bytes)
    std::optional<double> date;         ///< local date-time: days from 30 December 1899
    std::optional<double> utcDate;      ///< the same instant in UTC, which orders dates
    // Further fields the session was asked to keep (for the junk rules): the field's name in
    // lower case and its value unfolded, encoded words decoded, in the header's order. A field
    // that occurs more than once is here once per occurrence.
    std::vector<std::pair<std::string, std::string>> fields;
};

struct Message {
    std::uint32_t number = 0;                ///< the message number of this connection
    std::int64_t size = -1;                  ///< octets, as listed; -1 when the list gave none
    bool deletionSent = false;               ///< a dele has gone out and was not refused
    std::shared_ptr<HeaderValues> headers;   ///< none until the message's header was read
    std::string uniqueId;                    ///< the server's lasting id (UIDL); empty when none was given
    bool doubtful = false;                   ///< listed on a connection whose replies lost their commands
};

// The key a sender or subject sorts by: the decoded text, read as the list shows it, with its
// letter case folded. Never fails.
QString textSortKey(const std::string &bytes);
// The same, appended to `out`.
void appendTextSortKey(QString &out, const std::string &bytes);

class Mailbox {
public:
    // Number and Size: the listed values. From and Subject: the decoded text, letter case
    // aside. Date: the instant the Date header names.
    enum class SortKey { Number, Size, From, Subject, Date };

    int count() const { return static_cast<int>(messages.size()); }
    bool isEmpty() const { return messages.empty(); }
    const Message &at(int index) const { return messages[static_cast<std::size_t>(index)]; }
    Message &at(int index) { return messages[static_cast<std::size_t>(index)]; }

    // The index of the message with this number, -1 when none is listed. When a server
    // lists a number twice, the first is found.
    int indexOf(std::uint32_t number) const;

    void clear();
    void append(Message message);
    // Removes the messages at these indexes (ascending, each once).
    void removeAt(const std::vector<int> &indexes);
    // Sorts stably by the key, largest first when descending; a size the list did not give
    // counts below every size. A message whose sender, subject or date is not known (its
    // header not read yet, the field missing or not understood) goes after every known one in
    // either direction. Returns, for each new position, the message's old index.
    std::vector<int> sort(SortKey key, bool descending);

    // A message's sort key and its index, while a sort is made.
    template <typename Key>
    struct Keyed {
        Key key;
        int index;
    };

private:
    std::vector<int> listedOrder(bool bySize, bool descending) const;
    std::vector<int> textOrder(bool bySubject, bool descending) const;
    std::vector<int> dateOrder(bool descending) const;

    std::vector<Message> messages;
    // Number to index, built when first asked for after a change.
    mutable std::unordered_map<std::uint32_t, int> byNumber;
    mutable bool indexValid = false;
};

} // namespace vellmo
