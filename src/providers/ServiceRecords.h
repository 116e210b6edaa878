// The choice of a POP3 server from a domain's DNS service records (RFC 6186): "_pop3s._tcp"
// (TLS from the first byte) before "_pop3._tcp" (STLS required, as RFC 8314 wants TLS), each
// in the order of RFC 2782. Pure functions: the lookup itself is ServiceDiscovery's.
#pragma once

#include "pop3/ConnectionSecurity.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vellmo {

// One SRV record as the DNS answered it.
struct SrvRecord {
    QString target;             ///< the host; "." (or nothing) when the service is not offered
    std::uint16_t port = 0;
    std::uint16_t priority = 0; ///< lower first
    std::uint16_t weight = 0;   ///< among equal priorities, heavier first
};

// A server found in the records.
struct ServiceChoice {
    QString host;
    std::uint16_t port = 0;
    Security security = Security::Tls;

    // The server field's text: "host:port".
    QString serverField() const { return host + QLatin1Char(':') + QString::number(port); }
    bool operator==(const ServiceChoice &other) const = default;
};

// Whether the text is a host name the DNS can hold, in ACE form: dot-separated labels of
// ASCII letters, digits and inner hyphens, 1 to 63 characters each, 253 in all (one trailing
// dot aside), at least two labels, and a last label that is not all digits (so no address).
bool isHostName(const QString &name);

// The records in the order they are tried: by priority, then by weight, heaviest first (a
// fixed order in place of RFC 2782's weighted lottery), then by target and port.
QList<SrvRecord> orderedRecords(QList<SrvRecord> records);

// The first usable record of one service, or nothing: a record whose target is "." means the
// service is not offered at all; a record with port 0 or 65535, or whose target is no host
// name, is passed over.
std::optional<SrvRecord> usableRecord(const QList<SrvRecord> &records);

// The server to fill in: the "_pop3s" answer's usable record with TLS, else the "_pop3"
// answer's with STLS required, else nothing.
std::optional<ServiceChoice> chooseService(const QList<SrvRecord> &pop3s, const QList<SrvRecord> &pop3);

} // namespace vellmo
