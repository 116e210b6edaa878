#include "HeaderClients.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

// Progress lines are printed at most once per 10 s of a sequential run.
constexpr qint64 kProgressEveryMs = 10000;

void setOption(int fd, int name)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, name, &on, sizeof on);
}

// Connects and logs in; exits the program when that fails.
void logIn(ReplyClient &client, const Login &login, const char *path)
{
    // The empty request below sends nothing, so it only reads the greeting.
    if (!client.open(login.port))
        fail(std::string("sequential client, ") + path + ": cannot connect to port " + std::to_string(login.port));
    const vellmo::Reply greeting = client.ask({});
    if (!greeting.ok)
        fail(std::string("sequential client, ") + path + ": greeting " + greeting.line.toStdString());
    // The || stops at a refused user, so pass is then not sent.
    if (!client.ask({"user " + login.user}).ok || !client.ask({"pass " + login.password}).ok)
        fail(std::string("sequential client, ") + path + ": login refused");
}

} // namespace


ReplyClient::~ReplyClient()
{
    if (fd >= 0)
        ::close(fd);
}

bool ReplyClient::open(int port)
{
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return false;
    // Each command line is a small write; without Nagle's algorithm it leaves at once instead of
    // waiting for the previous reply's acknowledgement.
    setOption(fd, TCP_NODELAY);
    return true;
}

vellmo::Reply ReplyClient::ask(const vellmo::Request &request, std::vector<QByteArray> *data)
{
    // An empty command sends nothing, which is how the greeting is read.
    if (!request.command.isEmpty() && !sendAll(request.command + "\r\n"))
        return {false, "the connection broke"};
    return read(request, data);
}

vellmo::Reply ReplyClient::read(const vellmo::Request &request, std::vector<QByteArray> *data)
{
    // Reset for each reply, so it counts only this reply's data lines.
    dataLines = 0;
    reader.expect(request);
    vellmo::Reply status;
    QByteArray line;
    while (true) {
        // Lines already in the channel from an earlier read are handled first, so replies that
        // arrived together in one recv are each returned by their own call.
        while (channel.takeLine(line)) {
            const vellmo::ReplyReader::Item item = reader.read(line);
            switch (item.kind) {
            case vellmo::ReplyReader::Kind::Status:
                status = {item.ok, item.text};
                // When the reader expects nothing more after the status line, the status is the
                // whole reply.
                if (!reader.expecting())
                    return status;
                break;
            case vellmo::ReplyReader::Kind::Data:
                ++dataLines;
                if (data)
                    data->push_back(item.text);
                break;
            // A multi-line reply returns the status line read before its data.
            case vellmo::ReplyReader::Kind::End:
                return status;
            case vellmo::ReplyReader::Kind::Continuation: // the benchmark sends no AUTH
            case vellmo::ReplyReader::Kind::Other:
                break;
            }
        }
        // More bytes are read only when no complete line is left.
        if (!fill())
            return {false, "the connection closed"};
    }
}

bool ReplyClient::sendAll(const QByteArray &text)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::send(fd, text.constData() + done, static_cast<std::size_t>(text.size() - done), MSG_NOSIGNAL);
        // An interrupted send is retried; any other error or a zero write ends it.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool ReplyClient::fill()
{
    char chunk[65536];
    ssize_t n;
    do {
        n = ::recv(fd, chunk, sizeof chunk, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
#ifdef TCP_QUICKACK
    // As the program's transport does: no delayed acknowledgement holds up a server that
    // writes a reply in pieces (the kernel falls back to delaying after a while).
    setOption(fd, TCP_QUICKACK);
#endif
    channel.append(QByteArray(chunk, static_cast<qsizetype>(n)));
    return true;
}

// Prints to stderr and exits with status 1, without unwinding the caller.
void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_headers: %s\n", what.c_str());
    std::exit(1);
}

// What the server's CAPA lists, on one line.
std::string capabilities(const Login &login)
{
    ReplyClient client;
    logIn(client, login, "loopback");
    std::vector<QByteArray> lines;
    std::string listed;
    // Asked as a multi-line reply; its data lines are joined with ", ", so "TOP" and "UIDL" give
    // "TOP, UIDL".
    if (client.ask({"capa", true}, &lines).ok) {
        for (const QByteArray &line : lines)
            listed += (listed.empty() ? "" : ", ") + line.toStdString();
    } else {
        listed = "(no CAPA)";
    }
    client.ask({"quit"});
    return listed;
}

// The time of one noop's round trip, averaged over `times`.
double roundTrip(const Login &login, const char *path, int times)
{
    ReplyClient client;
    logIn(client, login, path);
    // Started after login, so only the noops are timed.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i) {
        if (!client.ask({"noop"}).ok)
            fail(std::string("sequential client, ") + path + ": noop refused");
    }
    const double ms = msSince(t) / times;
    client.ask({"quit"});
    return ms;
}

// connect, user, pass, stat, list, then "top N 0" for every message (the first `sample` only
// when sample > 0: the rest is estimated from their rate).
HeaderRun sequential(const Login &login, const char *path, int sample)
{
    HeaderRun run;
    ReplyClient client;
    QElapsedTimer t;
    // Started before the connect, so login, stat and list count in the run's time.
    t.start();
    logIn(client, login, path);
    const vellmo::Reply stat = client.ask({"stat"});
    if (!stat.ok)
        fail(std::string("sequential client, ") + path + ": stat refused: " + stat.line.toStdString());
    // Skips "+OK" and reads the message count: "+OK 250 1000000" gives 250.
    run.count = std::atoi(stat.line.constData() + 3);
    // The listing must have one data line per message stat counted.
    if (!client.ask({"list", true}).ok || client.dataLines != run.count)
        fail(std::string("sequential client, ") + path + ": list gave " + std::to_string(client.dataLines)
             + " lines for " + std::to_string(run.count) + " messages");
    const double listedMs = msSince(t);
    const int tops = sample > 0 && sample < run.count ? sample : run.count;
    qint64 lastProgress = 0;
    for (int i = 1; i <= tops; ++i) {
        const vellmo::Reply top = client.ask({"top " + QByteArray::number(i) + " 0", true, true, false});
        if (!top.ok)
            fail(std::string("sequential client, ") + path + ": top " + std::to_string(i) + " refused: "
                 + top.line.toStdString());
        ++run.headers;
        if (t.elapsed() - lastProgress >= kProgressEveryMs) {
            lastProgress = t.elapsed();
            std::fprintf(stderr, "  sequential client, %s: %d of %d headers after %lld s\n", path, i, tops,
                         static_cast<long long>(lastProgress / 1000));
        }
    }
    run.ms = msSince(t);
    if (tops < run.count) {
        // Extrapolates the tops' rate over all messages: listed after 200 ms and 100 of 1000 tops
        // done at 1200 ms gives 200 + 1000 × 1000 / 100 = 10,200 ms.
        run.ms = listedMs + (run.ms - listedMs) * run.count / tops;
        run.estimated = true;
    }
    client.ask({"quit"});
    return run;
}

// The floor: a client that knows the mailbox's size and so needs no answer before it asks
// anything. It sends every command at once, from a writer thread, right after the connect (user,
// pass, stat, list, a top for every message, quit) and reads the replies as they come, with the
// session's own line and reply reading. No client can be faster with this server.
HeaderRun floorRun(const Login &login, const char *path, int count)
{
    HeaderRun run;
    ReplyClient client;
    QElapsedTimer t;
    t.start();
    if (!client.open(login.port))
        fail(std::string("floor client, ") + path + ": cannot connect to port " + std::to_string(login.port));
    QByteArray commands = "user " + login.user + "\r\npass " + login.password + "\r\nstat\r\nlist\r\n";
    for (int i = 1; i <= count; ++i)
        commands += "top " + QByteArray::number(i) + " 0\r\n";
    commands += "quit\r\n";
    bool sent = false;
    // Sending from another thread keeps the replies read while the commands go out; written first
    // from this thread, a long command stream could stall once the server's unread replies filled
    // the buffers and it stopped reading.
    std::thread writer([&] { sent = client.sendAll(commands); });
    const auto refused = [&](const char *what, const vellmo::Reply &reply) {
        // Joined before fail() exits, so the program does not end while the writer still sends.
        writer.join();
        fail(std::string("floor client, ") + path + ": " + what + " " + reply.line.toStdString());
    };
    for (const char *step : {"greeting", "user", "pass"}) {
        // read() sends nothing; these requests only tell the reader that single-line replies
        // follow.
        const vellmo::Reply reply = client.read({});
        if (!reply.ok)
            refused(step, reply);
    }
    const vellmo::Reply stat = client.read({});
    if (!stat.ok)
        refused("stat", stat);
    run.count = std::atoi(stat.line.constData() + 3);
    const vellmo::Reply list = client.read({"list", true});
    if (!list.ok || client.dataLines != run.count)
        refused("list", list);
    for (int i = 1; i <= count; ++i) {
        const vellmo::Reply top = client.read({"top", true, true, false});
        if (!top.ok)
            refused("top", top);
        ++run.headers;
    }
    // Taken before the quit's reply, so the figure ends with the last top.
    run.ms = msSince(t);
    // The quit's reply is read before the join and the check of `sent`.
    client.read({});
    writer.join();
    if (!sent)
        fail(std::string("floor client, ") + path + ": the commands did not all go out");
    return run;
}

} // namespace bench
