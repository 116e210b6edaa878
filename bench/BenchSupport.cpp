/*
 * Implements the helpers the benchmarks share: a threaded loopback POP3 server that cuts CR LF
 * lines and hands them to a subclass's answer(), a blocking client that buffers what it receives
 * and cuts lines and dot-ended bodies out of it, a relay that holds data back, a Qt timer that
 * measures event-loop stalls, and readers of this process's memory figures. The relay's thread
 * accepts one connection at a time and runs relay(), which alternates deliver() of due pieces in
 * both directions with a ppoll on both sockets, the wake pipe and the next due time. The server's
 * and the relay's threads are each ended from outside by making their blocking wait return: the
 * server's by shutting its listener, the relay's by a byte in its pipe.
 */
#include "BenchSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

// A listening socket on 127.0.0.1, on a port the system chooses.
int listenOnLoopback(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0 from the value-initialisation, so bind asks the system for a free port, and
    // getsockname below reads back the one it chose.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace

LoopbackServer::LoopbackServer()
{
    // Opened here rather than in start(), so the port is known as soon as the object exists.
    listener = listenOnLoopback(port);
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::start()
{
    // Connections are served one after another; accept fails once stop() has shut the listener,
    // which ends the thread.
    worker = std::thread([this] {
        while (true) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            talk(fd);
            ::close(fd);
        }
    });
}

void LoopbackServer::stop()
{
    // shutdown before close wakes the accept blocked in the worker, so the join below can return;
    // setting -1 makes the destructor's second stop(), after a subclass's, leave the descriptor
    // alone.
    if (listener >= 0) {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        listener = -1;
    }
    if (worker.joinable())
        worker.join();
}

void LoopbackServer::talk(int fd)
{
    put(fd, "+OK benchmark server ready\r\n");
    std::string buffer;
    std::string command;
    while (nextLine(fd, buffer, command)) {
        // rfind(x, 0) == 0 is a prefix test, so "quit" and anything starting with it ends the
        // session.
        if (command.rfind("quit", 0) == 0) {
            put(fd, "+OK bye\r\n");
            return;
        }
        // CAPA is refused here, before the subclass's answer() could see it.
        if (command.rfind("capa", 0) == 0)
            put(fd, "-ERR unknown command\r\n");
        else if (!answer(fd, command))
            put(fd, "+OK\r\n");
    }
}

// send may write only part of the text, so it loops; MSG_NOSIGNAL turns a vanished peer into an
// error return instead of SIGPIPE.
bool LoopbackServer::put(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool LoopbackServer::nextLine(int fd, std::string &buffer, std::string &line)
{
    // `buffer` keeps the bytes past the returned line across calls: with "user a\r\npass b\r\n"
    // arriving in one recv, this call returns "user a" and the next returns "pass b" without
    // reading.
    char chunk[4096];
    std::size_t end;
    while ((end = buffer.find("\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    return true;
}

// Closes the socket even when connect failed, since open() stores it before connecting.
PlainClient::~PlainClient()
{
    if (fd >= 0)
        ::close(fd);
}

bool PlainClient::open(const char *host, int port)
{
    // inet_addr takes only a dotted IPv4 address, not a host name.
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = inet_addr(host);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
}

void PlainClient::logIn(const char *host, int port, const std::string &user, const std::string &pass)
{
    if (!open(host, port)) {
        std::fprintf(stderr, "plain: cannot connect\n");
        std::exit(1);
    }
    // The greeting and the reply to user are read but not looked at; only the reply to pass
    // decides.
    line();
    send("user " + user);
    line();
    send("pass " + pass);
    // line() returns an empty string on a closed connection, which also fails this prefix test.
    if (line().rfind("+OK", 0) != 0) {
        std::fprintf(stderr, "plain: login refused\n");
        std::exit(1);
    }
}

// One recv of at most 64 KiB appended to the buffer; false on close or error, with the buffer
// unchanged.
bool PlainClient::fill()
{
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Returns an empty string when the connection ends before a full line, the same as an empty line.
std::string PlainClient::line()
{
    std::size_t end;
    while ((end = buffer.find("\r\n")) == std::string::npos) {
        if (!fill())
            return {};
    }
    std::string text = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    return text;
}

void PlainClient::send(const std::string &command)
{
    const std::string text = command + "\r\n";
    ::send(fd, text.data(), text.size(), 0);
}

// Expects the status line to have been taken by line() already. The search resumes 4 bytes before
// the end of what was already searched, so a terminator split across two recvs is found: with 100
// bytes searched and the buffer ending in "\r\n.\r", the search restarts at 96, where the
// terminator begins.
std::pair<std::size_t, std::size_t> PlainClient::body()
{
    std::size_t scanned = 0;
    while (true) {
        const std::size_t end = buffer.find("\r\n.\r\n", scanned > 4 ? scanned - 4 : 0);
        if (end != std::string::npos) {
            // The byte count includes the last data line's CR LF but not the ".\r\n"; counting LFs
            // in it counts each data line once.
            const std::size_t bytes = end + 2;
            std::size_t lines = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                lines += buffer[i] == '\n';
            // Only the reply and its terminator are removed; bytes of a following reply stay for
            // the next call.
            buffer.erase(0, end + 5);
            return {bytes, lines};
        }
        scanned = buffer.size();
        if (!fill())
            return {0, 0};
    }
}

namespace {

using Clock = std::chrono::steady_clock;

void setOption(int fd, int level, int name)
{
    const int on = 1;
    ::setsockopt(fd, level, name, &on, sizeof on);
}

// The bytes read from one side, on their way to the other.
struct Flow {
    // One read's bytes with the time they may be sent; pieces are queued in read order with now +
    // a fixed delay, so their due times never decrease.
    struct Piece {
        Clock::time_point due;
        std::string bytes; ///< empty: the side closed here
    };
    int from = -1;
    int to = -1;
    std::deque<Piece> pieces;
    // How much of the front piece has gone out, so a partial send resumes where it stopped.
    std::size_t sentOfFirst = 0;
    // Bytes of data pieces not yet fully sent; a piece counts in full until it is popped.
    std::size_t queued = 0;
    bool closed = false;  ///< `from` has closed; nothing more is read from it
    bool blocked = false; ///< `to` took no more; waits until it can be written
};

// Past this much on the way, a side is not read until the other has taken some.
constexpr std::size_t kMostQueued = 16 << 20;

// Going: more may follow; Closed: the close piece came due; Failed: send reported an error.
// relay() ends the connection on either of the last two alike.
enum class Delivery { Going, Closed, Failed };

// Sends what is due. Closed once the side's close is due: everything before it is delivered.
Delivery deliver(Flow &flow, Clock::time_point now)
{
    // Stops at the first piece not yet due; since due times never decrease, nothing behind it is
    // due either.
    while (!flow.blocked && !flow.pieces.empty() && flow.pieces.front().due <= now) {
        Flow::Piece &first = flow.pieces.front();
        // The close marker is reached only after every piece before it was sent, since the loop
        // goes in order.
        if (first.bytes.empty())
            return Delivery::Closed;
        // MSG_DONTWAIT keeps a full socket buffer from blocking the single thread that serves both
        // directions.
        const ssize_t n = ::send(flow.to, first.bytes.data() + flow.sentOfFirst, first.bytes.size() - flow.sentOfFirst,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // No more sends for this flow until ppoll reports the socket writable.
                flow.blocked = true;
                break;
            }
            if (errno == EINTR)
                continue;
            return Delivery::Failed;
        }
        flow.sentOfFirst += static_cast<std::size_t>(n);
        // Only a fully sent piece is popped and taken off `queued`.
        if (flow.sentOfFirst == first.bytes.size()) {
            flow.queued -= first.bytes.size();
            flow.sentOfFirst = 0;
            flow.pieces.pop_front();
        }
    }
    return Delivery::Going;
}

// Reads what has arrived and queues it, due after the delay; false when the side failed.
bool take(Flow &flow, Clock::time_point now, Clock::duration delay)
{
    char chunk[65536];
    // One non-blocking read per readiness report; what is left is read on the next turn.
    const ssize_t n = ::recv(flow.from, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) {
        flow.closed = true;
        // The close is queued with the same delay, so it reaches the other side after the data
        // read before it; `closed` stops the polling for input.
        flow.pieces.push_back({now + delay, {}});
        return true;
    }
    flow.pieces.push_back({now + delay, std::string(chunk, static_cast<std::size_t>(n))});
    flow.queued += static_cast<std::size_t>(n);
#ifdef TCP_QUICKACK
    // The relay adds no waits of its own: the kernel falls back to delayed acknowledgements.
    setOption(flow.from, IPPROTO_TCP, TCP_QUICKACK);
#endif
    return true;
}

} // namespace

DelayProxy::DelayProxy(int targetPort, int delayMs) : target(targetPort), delay(delayMs)
{
    listener = listenOnLoopback(port);
    // The pipe is how the destructor reaches the thread, whether it waits in accept's poll or in
    // relay's ppoll.
    if (::pipe(wake) != 0) {
        std::perror("proxy: pipe");
        std::exit(1);
    }
    worker = std::thread([this] {
        while (true) {
            // Waiting on the listener and the pipe together lets the destructor end the thread
            // while no connection is open.
            pollfd waiting[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(waiting, 2, -1) < 0 && errno != EINTR)
                return;
            // Checked before the listener, so a stop wins over a waiting connection.
            if (waiting[1].revents != 0)
                return;
            if (waiting[0].revents == 0)
                continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(target));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool going = true;
            if (::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
                // Without Nagle's algorithm each piece leaves when it falls due, instead of
                // waiting to be joined with later data.
                setOption(client, IPPROTO_TCP, TCP_NODELAY);
                setOption(server, IPPROTO_TCP, TCP_NODELAY);
                going = relay(client, server);
            } else {
                std::fprintf(stderr, "proxy: cannot connect to port %d: %s\n", target, std::strerror(errno));
            }
            ::close(server);
            ::close(client);
            // relay() saw the wake byte: both sockets are already closed above, so the thread just
            // ends.
            if (!going)
                return;
        }
    });
}

DelayProxy::~DelayProxy()
{
    if (wake[1] >= 0) {
        // The byte is never read, so the pipe stays readable and every later poll or ppoll on it
        // returns at once.
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
    }
    if (worker.joinable())
        worker.join();
    // Closed only after the join, so the worker never waits on a descriptor that has been closed.
    for (int fd : {listener, wake[0], wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool DelayProxy::relay(int client, int server)
{
    const Clock::duration hold = std::chrono::milliseconds(delay);
    Flow up;   // client to server
    Flow down; // server to client
    // The two flows use the same two sockets crosswise: the client is read for `up` and written
    // for `down`.
    up.from = down.to = client;
    up.to = down.from = server;
    Flow *flows[] = {&up, &down};
    while (true) {
        Clock::time_point now = Clock::now();
        for (Flow *flow : flows) {
            // Due pieces go out before each wait; a close or failed send in either direction ends
            // this connection, and true lets the thread accept the next.
            const Delivery delivered = deliver(*flow, now);
            if (delivered != Delivery::Going)
                return true;
        }
        // Each socket: read while its side is open and not too much is on the way; written
        // when what is due did not fit.
        pollfd fds[3] = {{wake[0], POLLIN, 0}, {client, 0, 0}, {server, 0, 0}};
        for (int i = 0; i < 2; ++i) {
            const Flow &readHere = *flows[i];
            const Flow &writtenHere = *flows[1 - i];
            // Once kMostQueued bytes are on their way, reading stops until sends drain them.
            if (!readHere.closed && readHere.queued < kMostQueued)
                fds[i + 1].events |= POLLIN;
            if (writtenHere.blocked)
                fds[i + 1].events |= POLLOUT;
            if (fds[i + 1].events == 0)
                fds[i + 1].fd = -1; // nothing asked: a closed side's hang-up would wake us at once
        }
        // Until the next piece falls due.
        timespec wait{};
        timespec *timeout = nullptr;
        Clock::time_point next = Clock::time_point::max();
        // A blocked flow waits for POLLOUT instead of a time; with nothing queued the timeout
        // stays null and ppoll waits without limit.
        for (const Flow *flow : flows) {
            if (!flow->blocked && !flow->pieces.empty())
                next = std::min(next, flow->pieces.front().due);
        }
        if (next != Clock::time_point::max()) {
            // A due time already past gives a zero wait. For a piece due in 3.5 ms: ns =
            // 3,500,000, so tv_sec 0 and tv_nsec 3,500,000; ppoll keeps the sub-millisecond part
            // that poll's millisecond timeout would lose.
            const auto ns = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count());
            wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &wait;
        }
        if (::ppoll(fds, 3, timeout, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            // Any other ppoll error ends this connection but not the proxy.
            return true;
        }
        if (fds[0].revents != 0)
            return false;
        // Taken again after the wait, so pieces read now get their due time from when they were
        // read.
        now = Clock::now();
        for (int i = 0; i < 2; ++i) {
            const short got = fds[i + 1].revents;
            // A socket that is writable again unblocks the flow that writes to it.
            if (got & POLLOUT)
                flows[1 - i]->blocked = false;
            // A hang-up or error is passed to take() when reading was asked, so recv reports it as
            // a close or a failure.
            if ((got & (POLLIN | POLLHUP | POLLERR)) && (fds[i + 1].events & POLLIN) && !take(*flows[i], now, hold))
                return true;
            if ((got & (POLLHUP | POLLERR)) && !(fds[i + 1].events & POLLIN))
                flows[1 - i]->blocked = false; // the next send tells what went wrong
        }
    }
}

// The timer fires every 10 ms; restart() returns the time since the previous tick, so a gap well
// over 10 ms means the loop was held up that long.
StallMeter::StallMeter()
{
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [this] {
        const qint64 gap = sinceTick.restart();
        if (gap > 100)
            longStalls.emplace_back(sinceStart.elapsed(), gap);
        longestGap = std::max(longestGap, gap);
    });
}

// Can be called again to start a new measurement, which drops the earlier stalls and longest gap.
void StallMeter::start()
{
    longestGap = 0;
    longStalls.clear();
    sinceStart.start();
    sinceTick.start();
    ticker.start();
}

qint64 StallMeter::longest() const
{
    // Includes the gap still running, so a stall not yet ended by a tick counts too.
    return std::max(longestGap, sinceTick.elapsed());
}

namespace {

// Reads whitespace-separated tokens; on the field's name it reads the number after it (kB),
// otherwise it skips the rest of the line. Returns 0 when the field or the file is missing.
long statusField(const char *name)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

} // namespace

long residentKb()
{
    return statusField("VmRSS:");
}

long peakResidentKb()
{
    return statusField("VmHWM:");
}

bool resetPeakResident()
{
    // Writing "5" to clear_refs asks the Linux kernel to reset the peak resident size to the
    // present one.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    // The write happens at flush; a kernel that refuses it leaves the stream failed.
    return clear.good();
}

} // namespace bench
