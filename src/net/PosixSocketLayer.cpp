/*
 * Implements SocketLayer with non-blocking IPv4 POSIX sockets and getaddrinfo lookups, reporting
 * failures as Windows Sockets codes. Each socket is kept in `sockets` under its fd, which is also
 * the handle the caller uses, with a read and a write notifier that UpdateNotifiers() switches
 * from the selected message, the mask, the connecting flag and the unsent bytes. A lookup runs on
 * a detached thread and posts its result back through the owner's event loop to LookupFinished(),
 * which stores the addresses for LookupAddresses() and tells the receiver. A failing call returns
 * kSocketError or 0 and leaves its code for LastError() through Fail().
 */
#include "net/PosixSocketLayer.h"

#include "net/SocketErrors.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vellmo {

// Some errno values share a code: EACCES and EPERM, EMFILE and ENFILE, ENOBUFS and ENOMEM, and
// EAGAIN through EWOULDBLOCK, which Linux defines as the same value. Zero stays 0, so a successful
// SO_ERROR reports success. An unmapped errno such as 121 gives 20121.
std::int32_t WinSockCode(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case ENFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054; // the peer is gone: what Windows reports as a reset
    case ENOBUFS: return 10055;
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 20000 + error;
    }
}

// savedErrno is used only for EAI_SYSTEM; any EAI value not listed gives 11003.
std::int32_t LookupErrorCode(int result, int savedErrno)
{
    switch (result) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    // EAI_NODATA and EAI_ADDRFAMILY are not defined by every C library, so each case is compiled
    // only where it exists.
    case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: return WinSockCode(savedErrno);
    default: return 11003;
    }
}

// A lookup runs on a worker thread of its own; only its result crosses back, through the
// owner's event loop. The owner clears `owner` (under the lock) when it cancels the lookup
// or is destroyed, so a late result is dropped.
struct PosixSocketLayer::LookupJob {
    // The worker reads `owner` and posts under this lock. A clear either comes first, so nothing
    // is posted, or comes after, so the posted result finds its handle gone in LookupFinished().
    std::mutex lock;
    PosixSocketLayer *owner = nullptr;
};

struct PosixSocketLayer::SocketState {
    int fd = -1;
    // Set by AsyncSelect(): connect completion is reported only under ConnectDone, and read and
    // close events only under SocketEvent.
    SocketMessage message = SocketMessage::ConnectDone;
    std::int32_t mask = 0;
    // True from Connect() until the first writable notification.
    bool connecting = false;
    std::string unsent;                  // the rest of a command the kernel did not take at once
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
};

PosixSocketLayer::PosixSocketLayer(QObject *parent) : QObject(parent) {}

PosixSocketLayer::~PosixSocketLayer()
{
    Cleanup();
}

void PosixSocketLayer::SetEventReceiver(SocketEvents *receiver)
{
    events = receiver;
}

// There is nothing to set up, so this always succeeds.
std::int32_t PosixSocketLayer::Startup()
{
    return 0;
}

std::int32_t PosixSocketLayer::Cleanup()
{
    // Detaches every running lookup first, so none can post a result for this layer.
    for (auto &[handle, job] : lookups) {
        std::lock_guard guard(job->lock);
        job->owner = nullptr;
    }
    lookups.clear();
    // CloseSocket() erases the entry, so the loop ends once every socket is closed.
    while (!sockets.empty())
        CloseSocket(sockets.begin()->first);
    return 0;
}

std::uint32_t PosixSocketLayer::StartLookup(const std::string &host)
{
    // Handle 0 is the failure value, so the counter skips it on wrap: after 4294967295 the next
    // handle is 1.
    const std::uint32_t handle = nextLookup++;
    if (nextLookup == 0)
        nextLookup = 1;
    // Shared by the map and the thread, so the job outlives whichever lets go first.
    auto job = std::make_shared<LookupJob>();
    job->owner = this;
    lookups[handle] = job;
    try {
        std::thread([job, handle, host]() {
            std::int32_t error = 0;
            std::vector<std::uint32_t> found;
            // getaddrinfo would stop at a zero byte and look up a shorter name.
            if (host.find('\0') != std::string::npos) {
                error = WSAHOST_NOT_FOUND;
            } else {
                addrinfo hints{};
                hints.ai_family = AF_UNSPEC;
                hints.ai_socktype = SOCK_STREAM;
                addrinfo *result = nullptr;
                const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
                // errno is per thread and is read straight after getaddrinfo, for the EAI_SYSTEM
                // case.
                error = LookupErrorCode(rc, errno);
                // Only IPv4 results are kept, each s_addr in network byte order as Connect()
                // expects it.
                for (addrinfo *a = rc == 0 ? result : nullptr; a; a = a->ai_next) {
                    if (a->ai_family == AF_INET) {
                        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
                        found.push_back(in->sin_addr.s_addr);
                    }
                }
                if (result)
                    freeaddrinfo(result);
            }
            std::lock_guard guard(job->lock);
            if (PosixSocketLayer *owner = job->owner) {
                // The lambda holds copies of the handle, error and addresses; the queued call runs
                // on the owner's thread, and Qt drops it if the owner is destroyed first.
                QMetaObject::invokeMethod(
                    owner, [owner, handle, error, found]() { owner->LookupFinished(handle, error, found); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error &) {
        // std::thread throws system_error when no thread can be made; the job is removed and
        // handle 0 returned.
        lookups.erase(handle);
        Fail(10055);
        return 0;
    }
    return handle;
}

void PosixSocketLayer::LookupFinished(std::uint32_t handle, std::int32_t error, std::vector<std::uint32_t> addresses)
{
    // Zero erased means CancelLookup() or Cleanup() removed the handle first.
    if (lookups.erase(handle) == 0)
        return; // cancelled
    // Only a successful lookup replaces the addresses; after a failure LookupAddresses() still
    // returns the previous result.
    if (error == 0)
        hostEntry = std::move(addresses);
    if (events)
        events->WMLookupDone(error);
}

std::int32_t PosixSocketLayer::CancelLookup(std::uint32_t handle)
{
    auto it = lookups.find(handle);
    if (it == lookups.end()) {
        Fail(10022);
        return kSocketError;
    }
    {
        // Under the lock, so a worker that is posting at this moment finishes first.
        std::lock_guard guard(it->second->lock);
        it->second->owner = nullptr;
    }
    lookups.erase(it);
    return 0;
}

std::vector<std::uint32_t> PosixSocketLayer::LookupAddresses() const
{
    return hostEntry;
}

std::int32_t PosixSocketLayer::Socket()
{
    // The socket is IPv4 only, to match Connect()'s address and the lookup's results.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail(WinSockCode(errno));
        return kInvalidSocket;
    }
    auto state = std::make_unique<SocketState>();
    state->fd = fd;
    state->readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // Both notifiers start disabled; UpdateNotifiers() switches them on once AsyncSelect(),
    // Connect() or Send() gives a reason.
    state->readNotifier->setEnabled(false);
    // The handlers look the fd up again, so after CloseSocket() they find nothing.
    connect(state->readNotifier, &QSocketNotifier::activated, this, [this, fd]() { OnReadable(fd); });
    state->writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    state->writeNotifier->setEnabled(false);
    connect(state->writeNotifier, &QSocketNotifier::activated, this, [this, fd]() { OnWritable(fd); });
    sockets[fd] = std::move(state);
    return fd;
}

void PosixSocketLayer::UpdateNotifiers(SocketState &state)
{
    // Reads are watched only under SocketEvent with FD_READ or FD_CLOSE in the mask, only after
    // the connect has finished, and only while a receiver is set. Writes are watched only to
    // finish a connect or to drain unsent bytes.
    const bool wantsReadEvents = state.message == SocketMessage::SocketEvent && (state.mask & (FD_READ | FD_CLOSE));
    state.readNotifier->setEnabled(wantsReadEvents && !state.connecting && events != nullptr);
    state.writeNotifier->setEnabled(state.connecting || !state.unsent.empty());
}

std::int32_t PosixSocketLayer::AsyncSelect(std::int32_t socket, SocketMessage message, std::int32_t mask)
{
    auto it = sockets.find(socket);
    if (it == sockets.end()) {
        Fail(10038);
        return kSocketError;
    }
    it->second->message = message;
    it->second->mask = mask;
    UpdateNotifiers(*it->second);
    return 0;
}

std::int32_t PosixSocketLayer::Connect(std::int32_t socket, std::uint32_t address, std::uint16_t port)
{
    auto it = sockets.find(socket);
    if (it == sockets.end()) {
        Fail(10038);
        return kSocketError;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    // `address` is already in network byte order, as LookupAddresses() returns it.
    const int rc = ::connect(it->second->fd, reinterpret_cast<const sockaddr *>(&target), sizeof target);
    if (rc != 0 && errno != EINPROGRESS) {
        Fail(WinSockCode(errno));
        return kSocketError;
    }
    // Even a connect that completed at once is reported through the event, as the
    // platform's asynchronous connect always is.
    it->second->connecting = true;
    UpdateNotifiers(*it->second);
    Fail(WSAEWOULDBLOCK);
    return kSocketError;
}

void PosixSocketLayer::OnWritable(std::int32_t socket)
{
    auto it = sockets.find(socket);
    if (it == sockets.end())
        return;
    SocketState &state = *it->second;
    // Clearing `connecting` before UpdateNotifiers() switches the write notifier off and lets
    // reads start.
    if (state.connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(state.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        state.connecting = false;
        UpdateNotifiers(state);
        // The connect result is delivered only when the socket is selected for ConnectDone with
        // FD_CONNECT; read events need a later AsyncSelect() with SocketEvent.
        if (events && state.message == SocketMessage::ConnectDone && (state.mask & FD_CONNECT))
            events->WMConnectDone(WinSockCode(error));
        return;
    }
    if (!state.unsent.empty()) {
        // MSG_NOSIGNAL makes a broken connection fail with EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(state.fd, state.unsent.data(), state.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A partial send drops only the bytes that were sent; the rest waits for the next writable
        // notification.
        if (n > 0)
            state.unsent.erase(0, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            state.unsent.clear(); // the connection is broken; the read side reports it
        // Switches the write notifier off once the queue is empty.
        UpdateNotifiers(state);
    }
}

void PosixSocketLayer::OnReadable(std::int32_t socket)
{
    auto it = sockets.find(socket);
    if (it == sockets.end())
        return;
    SocketState &state = *it->second;
    // Without a receiver, UpdateNotifiers() switches reading off, so the notifier does not fire
    // again and again.
    if (!events) {
        UpdateNotifiers(state);
        return;
    }
    char probe;
    // Peeking one byte tells data from end of stream without taking it, so Recv() still gets every
    // byte.
    const ssize_t n = ::recv(state.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        // Without FD_READ the data would never be taken, and the notifier would keep firing, so it
        // is switched off.
        if (state.mask & FD_READ)
            events->WMSocketEvent(FD_READ, 0);
        else
            state.readNotifier->setEnabled(false);
        return;
    }
    // A spurious wake-up; the notifier stays on.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // The peer closed (n == 0) or the connection broke: one close event, then silence.
    const std::int32_t error = n == 0 ? 0 : WinSockCode(errno);
    // Switched off so the close is reported only once.
    state.readNotifier->setEnabled(false);
    if (state.mask & FD_CLOSE)
        events->WMSocketEvent(FD_CLOSE, error);
}

std::int32_t PosixSocketLayer::Send(std::int32_t socket, const std::string &bytes)
{
    auto it = sockets.find(socket);
    if (it == sockets.end()) {
        Fail(10038);
        return kSocketError;
    }
    SocketState &state = *it->second;
    // Sending before the connect has finished is refused.
    if (state.connecting) {
        Fail(10057);
        return kSocketError;
    }
    ssize_t n = 0;
    // Sends directly only when nothing is queued, so bytes never overtake earlier ones.
    if (state.unsent.empty()) {
        n = ::send(state.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                Fail(WinSockCode(errno));
                return kSocketError;
            }
            // A full kernel buffer counts as 0 bytes taken.
            n = 0;
        }
    }
    // What the kernel did not take at once goes out as soon as the socket can take it.
    state.unsent.append(bytes, static_cast<std::size_t>(n), std::string::npos);
    UpdateNotifiers(state);
    // The full length is returned even when part of it is still queued.
    return static_cast<std::int32_t>(bytes.size());
}

std::int32_t PosixSocketLayer::Recv(std::int32_t socket, char *buffer, std::int32_t length)
{
    auto it = sockets.find(socket);
    if (it == sockets.end()) {
        Fail(10038);
        return kSocketError;
    }
    // 0 means the peer closed; no data yet gives the would-block code through WinSockCode().
    const ssize_t n = ::recv(it->second->fd, buffer, static_cast<std::size_t>(length), MSG_DONTWAIT);
    if (n < 0) {
        Fail(WinSockCode(errno));
        return kSocketError;
    }
    return static_cast<std::int32_t>(n);
}

std::int32_t PosixSocketLayer::CloseSocket(std::int32_t socket)
{
    auto it = sockets.find(socket);
    if (it == sockets.end()) {
        Fail(10038);
        return kSocketError;
    }
    // Removed from the map first, so a handler running now finds nothing.
    std::unique_ptr<SocketState> state = std::move(it->second);
    sockets.erase(it);
    // The notifiers may be the very ones whose signal is running now: silence them and let
    // the event loop delete them.
    for (QSocketNotifier *notifier : {state->readNotifier, state->writeNotifier}) {
        notifier->setEnabled(false);
        // Drops the lambda connections, so a notifier awaiting deletion can call nothing.
        notifier->disconnect(this);
        notifier->deleteLater();
    }
    // Even when close() fails, the socket is already gone from the map.
    if (::close(state->fd) != 0) {
        Fail(WinSockCode(errno));
        return kSocketError;
    }
    return 0;
}

bool PosixSocketLayer::IsOpen(std::int32_t socket) const
{
    return sockets.count(socket) != 0;
}

} // namespace vellmo
