// How a host name becomes the addresses to connect to: the system's resolver (or a stand-in
// that a test gives the transport), and the order in which a host's addresses are tried.
#pragma once

#include <QHostAddress>
#include <QList>

#include <cstdint>
#include <functional>
#include <string>

namespace vellmo {

// What a lookup found: code 0 and the addresses in the resolver's order of preference, or the
// code of its failure (11001 unknown host, ...) and no address.
struct Resolution {
    std::int32_t code = 0;
    QList<QHostAddress> addresses;
};

// Looks a name up. It may block: it runs on a worker thread of its own, and must not touch
// anything that the thread it was given on uses.
using Resolver = std::function<Resolution(const std::string &name)>;

// The system's resolver: getaddrinfo's IPv6 and IPv4 addresses for TCP, in its order (that of
// RFC 6724 and /etc/gai.conf). Fails with 11001 (no such host; a name with a zero byte too),
// 11002 (try again), 11003 (resolver failure) or 11004 (a name without any address).
Resolution systemResolve(const std::string &name);

// The order in which a host's addresses are tried (RFC 8305, section 4): the two families take
// turns, beginning with the family of the first address, and each family keeps the order it
// had. An address given twice is tried once.
QList<QHostAddress> tryOrder(const QList<QHostAddress> &addresses);

} // namespace vellmo
