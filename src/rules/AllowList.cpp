/*
 * Turns From values and allow-list text into lower-case addresses and domains and checks senders
 * against them. senderAddresses walks the From bytes once: it skips quoted strings and comments,
 * takes what stands between angle brackets, ends a mailbox at each comma or semicolon, and drops a
 * group's name at a colon. allowEntry puts the user's text into the same form, so that AllowList
 * needs only set look-ups: a whole address by equality, and a domain by the text after the
 * address's last "@".
 */
#include "rules/AllowList.h"

#include "text/DisplayText.h"

#include <cstddef>

namespace vellmo {

namespace {

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The index just past the quoted string that starts at `at` (a '"'), or the end.
std::size_t pastQuotedString(const std::string &text, std::size_t at)
{
    // A backslash skips the next character, so an escaped quote does not end the string; an
    // unclosed string runs to the end of the text.
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return text.size();
}

// The index just past the comment that starts at `at` (a '('), comments nesting, or the end.
std::size_t pastComment(const std::string &text, std::size_t at)
{
    // The opening '(' at `at` raises the depth to 1, so "(a (b) c)x" returns the index of "x".
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth == 0)
            return i + 1;
    }
    return text.size();
}

// The address of one mailbox: what stood between its angle brackets (less an old source
// route "@a,@b:"), else the word of its text outside them that holds an "@".
std::string mailboxAddress(const std::string &angle, bool hasAngle, const std::string &outside)
{
    if (hasAngle) {
        const std::size_t colon = angle.rfind(':');
        std::string address = colon == std::string::npos ? angle : angle.substr(colon + 1);
        std::size_t first = 0;
        std::size_t last = address.size();
        while (first < last && isBlankByte(address[first]))
            ++first;
        while (last > first && isBlankByte(address[last - 1]))
            --last;
        return address.substr(first, last - first);
    }
    std::size_t at = 0;
    while (at < outside.size()) {
        while (at < outside.size() && isBlankByte(outside[at]))
            ++at;
        std::size_t end = at;
        while (end < outside.size() && !isBlankByte(outside[end]))
            ++end;
        const std::string word = outside.substr(at, end - at);
        if (word.find('@') != std::string::npos)
            return word;
        at = end;
    }
    return {};
}

// The address in the form the allow list compares: lower case, no dot after the domain.
QString comparedAddress(const std::string &bytes)
{
    QString address = displayText(bytes).toLower();
    while (address.endsWith(QLatin1Char('.')))
        address.chop(1);
    return address;
}

QString domainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // No "@" gives an empty domain, which never matches: allowEntry refuses empty entries, so none
    // is ever stored.
    return at < 0 ? QString() : address.mid(at + 1);
}

} // namespace

QStringList senderAddresses(const std::string &from)
{
    QStringList found;
    std::string outside;
    std::string angle;
    bool hasAngle = false;
    // Only a result holding an "@" is kept; the state is then cleared for the next mailbox.
    const auto finishMailbox = [&] {
        const std::string address = mailboxAddress(angle, hasAngle, outside);
        if (address.find('@') != std::string::npos)
            found << comparedAddress(address);
        outside.clear();
        angle.clear();
        hasAngle = false;
    };
    std::size_t i = 0;
    while (i < from.size()) {
        const char c = from[i];
        if (c == '"') {
            const std::size_t end = pastQuotedString(from, i);
            outside.append(from, i, end - i); // a quoted local part belongs to a bare address
            i = end;
        } else if (c == '(') {
            i = pastComment(from, i);
            // The comment counts as a blank, so it still separates the words on either side of it.
            outside += ' ';
        } else if (c == '<') {
            // An unclosed '<' takes the rest of the value as the address.
            const std::size_t close = from.find('>', i + 1);
            const std::size_t end = close == std::string::npos ? from.size() : close;
            angle = from.substr(i + 1, end - i - 1);
            hasAngle = true;
            i = end == from.size() ? end : end + 1;
        } else if (c == ',' || c == ';') {
            finishMailbox();
            ++i;
        } else if (c == ':' && !hasAngle) {
            outside.clear(); // what stood before was a group's name
            ++i;
        } else {
            outside += c;
            ++i;
        }
    }
    // The last mailbox has no separator after it; an empty From value gives an empty list.
    finishMailbox();
    return found;
}

QString allowEntry(const QString &text)
{
    QString entry = text.trimmed();
    if (entry.contains(QLatin1Char('<'))) {
        const QStringList addresses = senderAddresses(entry.toStdString());
        if (addresses.size() != 1)
            return {};
        entry = addresses.front();
    }
    entry = entry.toLower();
    if (entry.startsWith(QLatin1Char('@')))
        entry.remove(0, 1);
    while (entry.endsWith(QLatin1Char('.')))
        entry.chop(1);
    if (entry.isEmpty())
        return {};
    for (const QChar c : entry) {
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("\"(),:;<>[]\\").contains(c))
            return {};
    }
    const qsizetype at = entry.indexOf(QLatin1Char('@'));
    // An entry may have at most one "@", and never as its first or last character: "ann@" and
    // "a@b@c" are refused, while "x.org" (no "@") is kept as a domain.
    if (at >= 0 && (at == 0 || at == entry.size() - 1 || entry.indexOf(QLatin1Char('@'), at + 1) >= 0))
        return {};
    return entry;
}

AllowList::AllowList(const QStringList &entries)
{
    for (const QString &text : entries) {
        const QString entry = allowEntry(text);
        if (entry.isEmpty())
            continue;
        if (entry.contains(QLatin1Char('@')))
            addresses.insert(entry);
        else
            domains.insert(entry);
    }
}

bool AllowList::allows(const QString &address) const
{
    return addresses.contains(address) || domains.contains(domainOf(address));
}

bool AllowList::allowsSender(const std::string &from) const
{
    // An empty list allows nothing, so the From value is not parsed at all.
    if (isEmpty())
        return false;
    const QStringList found = senderAddresses(from);
    for (const QString &address : found) {
        if (allows(address))
            return true;
    }
    return false;
}

} // namespace vellmo
