// When the program first listed each message, per account: the record behind the rule
// "First seen over N days ago". An account is named by its key, "user@server"; a message by
// its unique id (UIDL). The record holds the ids the account listed last, so it grows with
// the mailbox and no further.
//
// It lives in "Vellmo-seen.json" beside the settings file:
//   {"accounts": {"ann@pop.example.org:995": {"1f3a%20b": "2024-05-01", ...}, ...}}
// Account keys and unique ids are server bytes: printable ASCII stands as it is, every other
// byte and "%" as "%" and two hex digits. Dates are ISO dates.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellmo {

class FirstSeen {
public:
    // One account's record: the ids of its last listing in the order listed, each with the
    // day (Julian day number) it was first listed.
    class Record {
    public:
        Record() = default;
        Record(const Record &other);
        Record &operator=(const Record &other);
        Record(Record &&other) noexcept = default;
        Record &operator=(Record &&other) noexcept = default;
        ~Record() = default;

        using Entry = std::pair<std::string, qint64>;
        const std::vector<Entry> &entries() const { return list; }
        bool isEmpty() const { return list.empty(); }

        // The day the id was first listed; none when it is not recorded.
        std::optional<qint64> firstDay(const std::string &uniqueId) const;
        // The same for ids asked for in about the order they were listed in: `cursor` (0 for
        // the first) is where the id is looked for first, and is moved past it. A mailbox in
        // its listed order is so read in one pass instead of a look-up for each message.
        std::optional<qint64> firstDay(const std::string &uniqueId, std::size_t &cursor) const;

        // The same ids with the same days, whatever their order.
        bool operator==(const Record &other) const;

    private:
        friend class FirstSeen;
        // Adds the id unless it is there already.
        void add(std::string uniqueId, qint64 day);
        void reindex();

        std::vector<Entry> list;
        std::unordered_map<std::string_view, std::size_t> index; ///< into `list`
    };

    // Records the account's listing of today: ids not recorded yet get today's date, recorded
    // ones keep theirs, and ids of the account that are no longer listed are forgotten.
    // Empty ids are passed over; a listing of messages none of which has an id (a server
    // without UIDL) changes nothing.
    void note(const std::string &account, const std::vector<std::string> &uniqueIds, QDate today);

    // Whole days from the first listing to today (0 on that day, and for a date after today);
    // none when the id is empty or not recorded for the account.
    std::optional<qint64> daysSince(const std::string &account, const std::string &uniqueId, QDate today) const;

    // The account's record; nullptr when it has none.
    const Record *recordOf(const std::string &account) const;

    bool isEmpty() const { return accounts.empty(); }
    bool operator==(const FirstSeen &other) const = default;

    // The record in a file: load() replaces this one with the file's; a missing file is an
    // empty record. A damaged file, or a damaged entry, is left out: the text says what was
    // (empty when nothing was). Never fails.
    QString load(const std::string &path);
    // Writes the file as a whole (see SavedFile.h); fails with FileWriteError, leaving the old
    // file as it was.
    void save(const std::string &path) const;

private:
    std::unordered_map<std::string, Record> accounts;
};

// Where the record is kept: "Vellmo-seen.json" beside the settings file.
std::string firstSeenPath(const std::string &settingsPath);

} // namespace vellmo
