#include "BenchSupport.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

LoopbackServer::LoopbackServer()
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listener, 4);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length);
    port = ntohs(a.sin_port);
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::start()
{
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
        if (command.rfind("quit", 0) == 0) {
            put(fd, "+OK bye\r\n");
            return;
        }
        if (command.rfind("capa", 0) == 0)
            put(fd, "-ERR unknown command\r\n");
        else if (!answer(fd, command))
            put(fd, "+OK\r\n");
    }
}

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

PlainClient::~PlainClient()
{
    if (fd >= 0)
        ::close(fd);
}

bool PlainClient::open(const char *host, int port)
{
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
    line();
    send("user " + user);
    line();
    send("pass " + pass);
    if (line().rfind("+OK", 0) != 0) {
        std::fprintf(stderr, "plain: login refused\n");
        std::exit(1);
    }
}

bool PlainClient::fill()
{
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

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

std::pair<std::size_t, std::size_t> PlainClient::body()
{
    std::size_t scanned = 0;
    while (true) {
        const std::size_t end = buffer.find("\r\n.\r\n", scanned > 4 ? scanned - 4 : 0);
        if (end != std::string::npos) {
            const std::size_t bytes = end + 2;
            std::size_t lines = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                lines += buffer[i] == '\n';
            buffer.erase(0, end + 5);
            return {bytes, lines};
        }
        scanned = buffer.size();
        if (!fill())
            return {0, 0};
    }
}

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
    return std::max(longestGap, sinceTick.elapsed());
}

namespace {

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

} // namespace bench
