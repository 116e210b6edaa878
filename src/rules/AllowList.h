// The allow list: senders whose messages no junk rule picks, each a whole address
// ("name@example.org") or a whole domain ("example.org", also written "@example.org"). A
// domain allows the addresses of that domain only, not those of its subdomains: "example.org"
// allows "ann@example.org" but not "ann@mail.example.org" (list that domain too). Addresses
// and domains are compared without regard to letter case.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <string>

namespace vellmo {

// An allow-list entry as it is kept: a lower-case address or domain, blanks and a leading "@"
// taken off ("Ann <Ann@Example.org>" keeps "ann@example.org", "@Example.org" keeps
// "example.org"); empty when the text is neither (blanks, quotes, brackets or commas inside,
// more than one "@", nothing before or after it).
QString allowEntry(const QString &text);

// The addresses a From value names, in lower case, in their order: the address between "<"
// and ">" of each "Name <address>", or each bare address; display names, quoted text and
// comments are passed over, as are group names. Empty when it names none. Never fails.
QStringList senderAddresses(const std::string &from);

class AllowList {
public:
    AllowList() = default;
    // The entries as allowEntry() keeps them; an entry it refuses is left out.
    explicit AllowList(const QStringList &entries);

    bool isEmpty() const { return addresses.isEmpty() && domains.isEmpty(); }
    // Whether the address (lower case, as senderAddresses gives it) is allowed.
    bool allows(const QString &address) const;
    // Whether any address the From value names is allowed.
    bool allowsSender(const std::string &from) const;

private:
    QSet<QString> addresses;
    QSet<QString> domains;
};

} // namespace vellmo
