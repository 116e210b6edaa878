/*
 * Keeps, per account, the day each listed unique id was first seen, and reads and writes that
 * record as JSON. note rebuilds an account's Record from each new listing, carrying over old days
 * and giving unrecorded ids today's Julian day. Each Record keeps its entries in a vector in
 * listing order, with a hash index of string_views that point into those entries' own strings;
 * every operation that moves the strings rebuilds the index. load and save percent-encode account
 * keys and ids so that any byte can stand in a JSON key, and save writes accounts and ids in
 * sorted order.
 */
#include "rules/FirstSeen.h"

#include "rules/SavedFile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace vellmo {

namespace {

// The largest record file read: some hundred bytes per message of a very large mailbox.
constexpr qint64 kMaxSeenFileBytes = qint64(256) << 20;

// Bytes as a JSON string's text: printable ASCII as it is, other bytes and "%", '"' and "\"
// as "%XX", so that any byte survives and nothing needs escaping.
void appendEncodedBytes(QByteArray &out, const std::string &bytes)
{
    // The space byte is encoded too, so "a b%" is written as "a%20b%25".
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && c != '%' && c != '"' && c != '\\') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0f];
        }
    }
}

int seenHexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// The bytes back; false when the text is not of that form.
bool decodeBytes(const QString &text, std::string &bytes)
{
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == '%') {
            // A '%' needs two characters after it: in "%4" at the end, i + 2 equals the size, so
            // the text is refused.
            if (i + 2 >= text.size())
                return false;
            const int high = seenHexValue(text[i + 1]);
            const int low = seenHexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (u > 0x20 && u < 0x7f) {
            bytes += static_cast<char>(u);
        } else {
            return false;
        }
    }
    // An empty key is refused, so no account or id is ever loaded as empty.
    return !bytes.empty();
}

} // namespace

// A copied index would still view the other record's strings, so the index is rebuilt over this
// record's own copies.
FirstSeen::Record::Record(const Record &other) : list(other.list)
{
    reindex();
}

FirstSeen::Record &FirstSeen::Record::operator=(const Record &other)
{
    if (this != &other) {
        list = other.list;
        reindex();
    }
    return *this;
}

void FirstSeen::Record::reindex()
{
    // The index views the ids where they lie in `list`: made anew whenever they move.
    index.clear();
    index.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        index.emplace(list[i].first, i);
}

void FirstSeen::Record::add(std::string uniqueId, qint64 day)
{
    if (index.count(uniqueId) != 0)
        return;
    // Growing the vector moves its strings and can leave the string_view keys pointing at freed
    // storage, so the index is rebuilt right after each reserve. Doubling keeps such rebuilds
    // rare.
    if (list.size() == list.capacity()) {
        list.reserve(std::max<std::size_t>(16, list.size() * 2));
        reindex();
    }
    list.emplace_back(std::move(uniqueId), day);
    index.emplace(list.back().first, list.size() - 1);
}

std::optional<qint64> FirstSeen::Record::firstDay(const std::string &uniqueId) const
{
    const auto found = index.find(uniqueId);
    if (found == index.end())
        return std::nullopt;
    return list[found->second].second;
}

std::optional<qint64> FirstSeen::Record::firstDay(const std::string &uniqueId, std::size_t &cursor) const
{
    // If the old listing is in the same order, each id is found at the cursor: for old [a,b,c] and
    // new [a,b,d], a and b match there, and d misses at index 2, then misses in the index and gets
    // today's day.
    if (cursor < list.size() && list[cursor].first == uniqueId)
        return list[cursor++].second;
    const auto found = index.find(uniqueId);
    if (found == index.end())
        return std::nullopt;
    cursor = found->second + 1;
    return list[found->second].second;
}

bool FirstSeen::Record::operator==(const Record &other) const
{
    // Equal sizes plus every entry found in the other record with the same day means both hold the
    // same ids; the ids within one record are unique.
    if (index.size() != other.index.size())
        return false;
    return std::all_of(list.begin(), list.end(),
                       [&](const Entry &entry) { return other.firstDay(entry.first) == entry.second; });
}

void FirstSeen::note(const std::string &account, const std::vector<std::string> &uniqueIds, QDate today)
{
    if (!today.isValid())
        return;
    const bool anyId =
        std::any_of(uniqueIds.begin(), uniqueIds.end(), [](const std::string &id) { return !id.empty(); });
    // A listing whose ids are all empty is ignored, but an empty listing goes on and forgets the
    // account.
    if (!anyId && !uniqueIds.empty())
        return;
    const auto found = accounts.find(account);
    const Record *old = found == accounts.end() ? nullptr : &found->second;
    // The record is built fresh, so ids the new listing does not contain are dropped.
    Record fresh;
    fresh.list.reserve(uniqueIds.size());
    fresh.index.reserve(uniqueIds.size());
    const qint64 day = today.toJulianDay();
    std::size_t cursor = 0;
    for (const std::string &id : uniqueIds) {
        if (id.empty())
            continue;
        std::optional<qint64> first;
        if (old != nullptr)
            first = old->firstDay(id, cursor);
        fresh.add(id, first.value_or(day));
    }
    // A listing left with no ids removes the account, keeping isEmpty() and the saved file free of
    // empty accounts.
    if (fresh.isEmpty()) {
        if (found != accounts.end())
            accounts.erase(found);
        return;
    }
    if (found != accounts.end())
        found->second = std::move(fresh);
    else
        accounts.emplace(account, std::move(fresh));
}

std::optional<qint64> FirstSeen::daysSince(const std::string &account, const std::string &uniqueId,
                                           QDate today) const
{
    const Record *record = recordOf(account);
    if (record == nullptr || uniqueId.empty())
        return std::nullopt;
    const std::optional<qint64> first = record->firstDay(uniqueId);
    if (!first)
        return std::nullopt;
    // A first day of J and today J+3 gives 3; a first day after today gives 0.
    return std::max<qint64>(0, today.toJulianDay() - *first);
}

const FirstSeen::Record *FirstSeen::recordOf(const std::string &account) const
{
    const auto found = accounts.find(account);
    return found == accounts.end() ? nullptr : &found->second;
}

QString FirstSeen::load(const std::string &path)
{
    // The record is cleared first, so every failure below leaves it empty, as the returned text
    // says.
    accounts.clear();
    QByteArray content;
    switch (readWholeFile(path, kMaxSeenFileBytes, content)) {
    case FileRead::Missing:
        return {};
    case FileRead::Failed:
        return QStringLiteral("The record of when messages were first seen could not be read; it starts anew.");
    case FileRead::TooLarge:
        return QStringLiteral("The record of when messages were first seen is too large; it starts anew.");
    case FileRead::Read:
        break;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QStringLiteral("The record of when messages were first seen is damaged (%1); it starts anew.")
            .arg(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("no object"));
    }
    int damaged = 0;
    // A missing or non-object "accounts" value reads as an empty object: an empty record with
    // nothing counted as damaged.
    const QJsonObject all = document.object().value(QLatin1String("accounts")).toObject();
    std::string account;
    std::string id;
    for (auto a = all.begin(); a != all.end(); ++a) {
        if (!decodeBytes(a.key(), account) || !a.value().isObject()) {
            ++damaged;
            continue;
        }
        const QJsonObject ids = a.value().toObject();
        Record record;
        record.list.reserve(static_cast<std::size_t>(ids.size()));
        record.index.reserve(static_cast<std::size_t>(ids.size()));
        for (auto i = ids.begin(); i != ids.end(); ++i) {
            const QDate date = QDate::fromString(i.value().toString(), Qt::ISODate);
            if (!decodeBytes(i.key(), id) || !date.isValid()) {
                ++damaged;
                continue;
            }
            // An id that appears twice under one account is kept only once, because add skips ids
            // already present.
            record.add(id, date.toJulianDay());
        }
        if (!record.isEmpty())
            accounts.emplace(account, std::move(record));
    }
    if (damaged == 0)
        return {};
    return damaged == 1 ? QStringLiteral("1 damaged entry of the record of when messages were first seen was left out.")
                        : QStringLiteral("%1 damaged entries of the record of when messages were first seen were "
                                         "left out.")
                              .arg(damaged);
}

void FirstSeen::save(const std::string &path) const
{
    // Written by hand, in the order of the keys: a JSON object of 100,000 keys built one key
    // at a time would take long.
    QByteArray out = "{\n  \"accounts\": {";
    bool firstAccount = true;
    // The accounts map is unordered, so pointers to its entries are sorted by name to write the
    // file in a fixed order.
    std::vector<const std::pair<const std::string, Record> *> byName;
    for (const auto &account : accounts)
        byName.push_back(&account);
    std::sort(byName.begin(), byName.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    for (const auto *account : byName) {
        out += firstAccount ? "\n    \"" : ",\n    \"";
        firstAccount = false;
        appendEncodedBytes(out, account->first);
        out += "\": {";
        bool firstId = true;
        std::vector<const Record::Entry *> byId;
        byId.reserve(account->second.list.size());
        for (const Record::Entry &entry : account->second.list)
            byId.push_back(&entry);
        std::sort(byId.begin(), byId.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
        for (const auto *entry : byId) {
            out += firstId ? "\n      \"" : ",\n      \"";
            firstId = false;
            appendEncodedBytes(out, entry->first);
            out += "\": \"";
            // Days are written as ISO dates, the form load reads back with Qt::ISODate.
            out += QDate::fromJulianDay(entry->second).toString(Qt::ISODate).toLatin1();
            out += '"';
        }
        out += "\n    }";
    }
    out += "\n  }\n}\n";
    saveWholeFile(path, out);
}

std::string firstSeenPath(const std::string &settingsPath)
{
    // The file name is the one load and save are given through this path.
    return fileBesideSettings(settingsPath, "Vellmo-seen.json");
}

} // namespace vellmo
