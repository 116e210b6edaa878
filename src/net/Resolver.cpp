/*
 * Turns a host name into TCP addresses through getaddrinfo and puts a host's addresses into the
 * order in which they are tried. systemResolve() keeps only IPv4 and IPv6 results, in the
 * resolver's order, and reports success without any address as a failure. tryOrder() removes
 * duplicates, then alternates the two families.
 */
#include "net/Resolver.h"

#include "net/SocketErrors.h"

#include <cerrno>

#include <netdb.h>
#include <sys/socket.h>

namespace vellmo {

Resolution systemResolve(const std::string &name)
{
    // getaddrinfo would stop at the zero byte and look up a shorter name.
    if (name.find('\0') != std::string::npos)
        return {kErrorHostNotFound, {}};
    addrinfo hints{};
    // Both families whatever this machine's own addresses are (no AI_ADDRCONFIG): an address
    // that cannot be reached fails at once and the next one is tried.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &result);
    Resolution found{lookupErrorCode(rc, errno), {}};
    for (const addrinfo *a = rc == 0 ? result : nullptr; a; a = a->ai_next) {
        if (a->ai_family == AF_INET || a->ai_family == AF_INET6)
            found.addresses.append(QHostAddress(a->ai_addr));
    }
    if (result)
        freeaddrinfo(result);
    // Success with no usable address gives the no-address code, so a caller never has an empty
    // list with code 0.
    if (found.code == 0 && found.addresses.isEmpty())
        found.code = kErrorNoAddress;
    return found;
}

QList<QHostAddress> tryOrder(const QList<QHostAddress> &addresses)
{
    QList<QHostAddress> first;
    QList<QHostAddress> other;
    for (const QHostAddress &address : addresses) {
        if (first.contains(address) || other.contains(address))
            continue;
        // Whatever family the first address has leads, whether IPv6 or IPv4.
        if (first.isEmpty() || address.protocol() == first.constFirst().protocol())
            first.append(address);
        else
            other.append(address);
    }
    QList<QHostAddress> order;
    // [6a, 6b, 6c, 4a] gives 6a, 4a, 6b, 6c: once one family runs out, the other continues in its
    // own order.
    for (qsizetype i = 0; i < first.size() || i < other.size(); ++i) {
        if (i < first.size())
            order.append(first[i]);
        if (i < other.size())
            order.append(other[i]);
    }
    return order;
}

} // namespace vellmo
