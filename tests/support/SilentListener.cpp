/*
 * Builds a listener with raw POSIX sockets. socketAddressOf turns a QHostAddress and port into a
 * sockaddr. listen binds with backlog 0, reads back the bound port and connects a filler socket
 * that fills the accept queue. Any failing step records the step and the errno text through fail.
 * The constructor sets silent from listen's result, and close releases both descriptors and clears
 * it.
 */
#include "SilentListener.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellmo::test {

namespace {

// Returns the length the system calls need for the filled address: that of sockaddr_in6 for IPv6,
// else that of sockaddr_in, with port and address in network byte order.
socklen_t socketAddressOf(const QHostAddress &address, quint16 port, sockaddr_storage &target)
{
    target = {};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&target);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(in6->sin6_addr.s6_addr, bytes.c, sizeof bytes.c);
        return sizeof(sockaddr_in6);
    }
    auto *in = reinterpret_cast<sockaddr_in *>(&target);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof(sockaddr_in);
}

} // namespace

SilentListener::SilentListener(const QHostAddress &address, quint16 port) : silent(listen(address, port)) {}

bool SilentListener::listen(const QHostAddress &address, quint16 port)
{
    if (!address.isLoopback()) {
        problem = QStringLiteral("not a loopback address: %1").arg(address.toString());
        return false;
    }
    sockaddr_storage target{};
    socklen_t length = socketAddressOf(address, port, target);
    listener = ::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return fail("socket");
    // A connection of an earlier test that used this port may linger (TIME_WAIT).
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&target), length) != 0)
        return fail("bind");
    if (::listen(listener, 0) != 0)
        return fail("listen");
    // With port 0 the system picks the port at bind; getsockname reads it back into target, which
    // the filler then connects to.
    if (::getsockname(listener, reinterpret_cast<sockaddr *>(&target), &length) != 0)
        return fail("getsockname");
    boundPort = ntohs(target.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(&target)->sin6_port
                                                   : reinterpret_cast<const sockaddr_in *>(&target)->sin_port);
    // Backlog 0 leaves room for one connection: this one, which is never accepted. On
    // loopback the handshake is done inside the kernel before connect returns.
    filler = ::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (filler < 0)
        return fail("socket (filler)");
    if (::connect(filler, reinterpret_cast<const sockaddr *>(&target), length) != 0)
        return fail("connect (filler)");
    return true;
}

SilentListener::~SilentListener()
{
    close();
}

void SilentListener::close()
{
    if (filler >= 0)
        ::close(filler);
    if (listener >= 0)
        ::close(listener);
    // Setting both back to -1 makes a second close, such as the destructor's after an explicit
    // close, do nothing.
    filler = listener = -1;
    silent = false;
}

bool SilentListener::fail(const char *step)
{
    // E.g. a failed bind gives "bind: " followed by the system's message for errno.
    problem = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace vellmo::test
