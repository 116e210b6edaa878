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
#include <string>
#include <unordered_map>
#include <vector>

namespace vellmo {

class FirstSeen {
public:
    // Unique id to the day (Julian day number) it was first listed.
    using Days = std::unordered_map<std::string, qint64>;

    // Records the account's listing of today: ids not recorded yet get today's date, recorded
    // ones keep theirs, and ids of the account that are no longer listed are forgotten.
    // Empty ids are passed over; a listing of messages none of which has an id (a server
    // without UIDL) changes nothing.
    void note(const std::string &account, const std::vector<std::string> &uniqueIds, QDate today);

    // Whole days from the first listing to today (0 on that day, and for a date after today);
    // none when the id is empty or not recorded for the account.
    std::optional<qint64> daysSince(const std::string &account, const std::string &uniqueId, QDate today) const;

    // The account's record; nullptr when it has none.
    const Days *daysOf(const std::string &account) const;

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
    std::unordered_map<std::string, Days> accounts;
};

// Where the record is kept: "Vellmo-seen.json" beside the settings file.
std::string firstSeenPath(const std::string &settingsPath);

} // namespace vellmo
