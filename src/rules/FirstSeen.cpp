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
    return !bytes.empty();
}

template <typename Map>
std::vector<const typename Map::value_type *> sortedEntries(const Map &map)
{
    std::vector<const typename Map::value_type *> entries;
    entries.reserve(map.size());
    for (const auto &entry : map)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    return entries;
}

} // namespace

void FirstSeen::note(const std::string &account, const std::vector<std::string> &uniqueIds, QDate today)
{
    if (!today.isValid())
        return;
    const bool anyId = std::any_of(uniqueIds.begin(), uniqueIds.end(), [](const std::string &id) { return !id.empty(); });
    if (!anyId && !uniqueIds.empty())
        return;
    const auto found = accounts.find(account);
    Days fresh;
    fresh.reserve(uniqueIds.size());
    const qint64 day = today.toJulianDay();
    for (const std::string &id : uniqueIds) {
        if (id.empty())
            continue;
        qint64 first = day;
        if (found != accounts.end()) {
            if (const auto old = found->second.find(id); old != found->second.end())
                first = old->second;
        }
        fresh.emplace(id, first);
    }
    if (fresh.empty()) {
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
    const Days *days = daysOf(account);
    if (days == nullptr || uniqueId.empty())
        return std::nullopt;
    const auto found = days->find(uniqueId);
    if (found == days->end())
        return std::nullopt;
    return std::max<qint64>(0, today.toJulianDay() - found->second);
}

const FirstSeen::Days *FirstSeen::daysOf(const std::string &account) const
{
    const auto found = accounts.find(account);
    return found == accounts.end() ? nullptr : &found->second;
}

QString FirstSeen::load(const std::string &path)
{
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
    const QJsonObject all = document.object().value(QLatin1String("accounts")).toObject();
    std::string account;
    std::string id;
    for (auto a = all.begin(); a != all.end(); ++a) {
        if (!decodeBytes(a.key(), account) || !a.value().isObject()) {
            ++damaged;
            continue;
        }
        const QJsonObject ids = a.value().toObject();
        Days days;
        days.reserve(static_cast<std::size_t>(ids.size()));
        for (auto i = ids.begin(); i != ids.end(); ++i) {
            const QDate date = QDate::fromString(i.value().toString(), Qt::ISODate);
            if (!decodeBytes(i.key(), id) || !date.isValid()) {
                ++damaged;
                continue;
            }
            days.emplace(id, date.toJulianDay());
        }
        if (!days.empty())
            accounts.emplace(account, std::move(days));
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
    for (const auto *account : sortedEntries(accounts)) {
        out += firstAccount ? "\n    \"" : ",\n    \"";
        firstAccount = false;
        appendEncodedBytes(out, account->first);
        out += "\": {";
        bool firstId = true;
        for (const auto *entry : sortedEntries(account->second)) {
            out += firstId ? "\n      \"" : ",\n      \"";
            firstId = false;
            appendEncodedBytes(out, entry->first);
            out += "\": \"";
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
    return fileBesideSettings(settingsPath, "Vellmo-seen.json");
}

} // namespace vellmo
