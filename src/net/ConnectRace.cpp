/*
 * Races non-blocking TCP connects to a list of IPv4 and IPv6 addresses and hands the first
 * connected socket to the receiver. start() ends any earlier race, then launch() builds the socket
 * address, opens the socket, starts the connect and watches it with a write notifier. The
 * single-shot timer drives advance(), which launches the next address. Each notifier leads to
 * attemptFinished(), which reads the outcome and either ends the race with won() or moves on. The
 * counter `round` changes on every stop(), so code that emits a signal can tell whether the
 * receiver ended the race meanwhile.
 */
#include "net/ConnectRace.h"

#include "net/SocketErrors.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellmo {

namespace {

// Reported as the failure of an address whose length from socketAddress() is 0.
constexpr std::int32_t kErrorFamilyNotSupported = 10047; // WSAEAFNOSUPPORT

// The interface of a link-local address: its number, or its name ("eth0").
std::uint32_t interfaceIndex(const QString &scope)
{
    // An empty scope gives 0, which leaves sin6_scope_id unset.
    if (scope.isEmpty())
        return 0;
    bool number = false;
    // "3" gives interface 3; any other text is looked up as a name, and if_nametoindex gives 0 for
    // a name it does not know.
    const uint index = scope.toUInt(&number);
    return number ? index : ::if_nametoindex(scope.toLatin1().constData());
}

// The socket address of address:port; length 0 for an address of neither family.
socklen_t socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage &target)
{
    // Zeroing first leaves sin6_flowinfo and the padding at 0.
    target = {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&target);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        // toIPv4Address() returns host byte order, so htonl puts it into network order.
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof(sockaddr_in);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&target);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // Both are 16 bytes, so the copy fills the address exactly.
        static_assert(sizeof bytes.c == sizeof in6->sin6_addr.s6_addr);
        std::copy(std::begin(bytes.c), std::end(bytes.c), in6->sin6_addr.s6_addr);
        in6->sin6_scope_id = interfaceIndex(address.scopeId());
        return sizeof(sockaddr_in6);
    }
    return 0;
}

} // namespace

ConnectRace::ConnectRace(QObject *parent) : QObject(parent)
{
    // Single-shot: each expiry calls advance() once, and advance() restarts the timer only while
    // addresses remain.
    nextAttempt.setSingleShot(true);
    connect(&nextAttempt, &QTimer::timeout, this, &ConnectRace::advance);
}

ConnectRace::~ConnectRace()
{
    stop();
}

void ConnectRace::start(const QList<QHostAddress> &candidates, quint16 toPort)
{
    // Closes the notifiers and sockets of an earlier race, so none of them can report into this
    // one.
    stop();
    addresses = candidates;
    port = toPort;
    if (addresses.isEmpty()) {
        lastAddressError = kErrorNoAddress;
        // With no address, lost() still comes from the event loop: advance() finds nothing to
        // launch and nothing pending, and emits the code kept here.
        nextAttempt.start(0);
        return;
    }
    // Only the first address is launched inside start(); when it fails at once, the 0 ms timer
    // takes the rest into the event loop.
    if (!launch())
        nextAttempt.start(0); // the next address, or the end of the race, from the event loop
    else if (next < addresses.size())
        nextAttempt.start(delay);
}

void ConnectRace::stop()
{
    // advance() compares this counter before and after emitting attempting(), because a receiver
    // may call stop() or start() from that slot.
    ++round;
    nextAttempt.stop();
    for (Attempt &attempt : pending)
        closeAttempt(attempt);
    pending.clear();
    addresses.clear();
    next = 0;
    lastAddressError = 0;
}

bool ConnectRace::launch()
{
    // `next` moves on before anything can fail, so an address that fails here is never retried.
    const qsizetype index = next++;
    sockaddr_storage target{};
    const socklen_t length = socketAddress(addresses[index], port, target);
    if (length == 0) {
        noteFailure(index, kErrorFamilyNotSupported);
        return false;
    }
    // SOCK_NONBLOCK makes connect() return EINPROGRESS instead of waiting.
    const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        noteFailure(index, socketErrorCode(errno));
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&target), length) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        noteFailure(index, socketErrorCode(error));
        return false;
    }
    // Finished at once or not: the outcome is read when the socket becomes writable.
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // The handler finds the attempt by fd, so the activation of an attempt that has already been
    // closed finds nothing and does nothing.
    connect(notifier, &QSocketNotifier::activated, this, [this, fd] { attemptFinished(fd); });
    pending.push_back({fd, notifier, index});
    return true;
}

void ConnectRace::advance()
{
    // advance() is also called from attemptFinished(), so a pending delay is dropped here and set
    // again only if another address remains.
    nextAttempt.stop();
    const quint64 thisRound = round;
    while (next < addresses.size()) {
        emit attempting(addresses[next]);
        if (round != thisRound)
            return; // stopped meanwhile
        // Addresses that fail at once are skipped in the same loop without waiting for the delay.
        if (launch()) {
            if (next < addresses.size())
                nextAttempt.start(delay);
            return;
        }
    }
    // While any attempt is still pending, the race goes on without a timer, until
    // attemptFinished() comes back here.
    if (pending.empty()) {
        // Taken before stop() resets it to 0.
        const std::int32_t code = lastAddressError;
        stop();
        emit lost(code);
    }
}

void ConnectRace::attemptFinished(int fd)
{
    const auto found = std::find_if(pending.begin(), pending.end(), [fd](const Attempt &a) { return a.fd == fd; });
    if (found == pending.end())
        return;
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the connect's outcome; when getsockopt itself fails, its errno counts as the
    // failure.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    // Copied before the erase, which invalidates `found`.
    Attempt finished = *found;
    pending.erase(found);
    if (error == 0) {
        // Read before stop() clears `addresses`.
        const QHostAddress address = addresses[finished.index];
        finished.fd = -1; // the winner's socket is handed on, not closed
        closeAttempt(finished);
        stop();
        emit won(fd, address);
        return;
    }
    closeAttempt(finished);
    noteFailure(finished.index, socketErrorCode(error));
    // A failed attempt starts the next address at once rather than after the delay. Once none is
    // left and none is pending, the race ends with lost().
    advance();
}

void ConnectRace::noteFailure(qsizetype index, std::int32_t code)
{
    // Only the last address's failure is kept. With A then B, if B is refused at 300 ms and A
    // times out later, lost() reports B's code.
    if (index == addresses.size() - 1)
        lastAddressError = code;
}

void ConnectRace::closeAttempt(Attempt &attempt)
{
    // deleteLater() rather than delete, because this may run inside that notifier's own activated
    // signal.
    if (attempt.notifier) {
        // Its signal may be running now.
        attempt.notifier->setEnabled(false);
        attempt.notifier->deleteLater();
        attempt.notifier = nullptr;
    }
    // The winner arrives here with fd -1, so its socket stays open.
    if (attempt.fd >= 0) {
        ::close(attempt.fd);
        attempt.fd = -1;
    }
}

} // namespace vellmo
