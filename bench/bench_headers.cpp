// Listing with headers, near and far: the headers of every message of a mailbox read by a
// sequential client (one command, then its reply, then the next), by the floor (a client that
// sends every command at once and reads the replies as they come) and through the real main
// window ("Get Headers" ticked, Security Automatic), on loopback and through a relay that
// delays every piece of data by 10 ms each way (a 20 ms round trip). Prints one table row per
// path: the three times, the window's against the floor's and the sequential client's, and
// the longest time the window did not answer.
//
// The sequential client reads its replies with the session's own line channel and reply
// reader, over a blocking socket with the transport's options, so that both parse alike; its
// time runs from the connect to the end of the last top, the window's from the Connect click
// until the status shows the count phrase.
//
// usage: bench_headers PORT USER PASSWORD COUNT [--sample TOPS] [--rows-only]
//   (a POP3 server on 127.0.0.1 holding COUNT messages.) --sample: through the relay, the
//   sequential client reads the first TOPS headers only, and the row shows its time for all
//   of them estimated from that rate. --rows-only: no table head.
// Run with QT_QPA_PLATFORM=offscreen. Progress of long runs goes to stderr.
#include "BenchSupport.h"
#include "pop3/LineChannel.h"
#include "pop3/ReplyReader.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDelayMs = 10;
constexpr int kLoopbackRuns = 3;
constexpr qint64 kProgressEveryMs = 10000;

double msSince(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void setOption(int fd, int name)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, name, &on, sizeof on);
}

// A POP3 client that sends one command and reads its whole reply before the next.
class SequentialClient {
public:
    SequentialClient() = default;
    ~SequentialClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    SequentialClient(const SequentialClient &) = delete;
    SequentialClient &operator=(const SequentialClient &) = delete;

    bool open(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        setOption(fd, TCP_NODELAY);
        return true;
    }

    // Sends the request's command (none for the greeting) and reads its reply; the data lines
    // of a multi-line reply are counted in dataLines and kept in `data` when it is given.
    vellmo::Reply ask(const vellmo::Request &request, std::vector<QByteArray> *data = nullptr)
    {
        if (!request.command.isEmpty() && !sendAll(request.command + "\r\n"))
            return {false, "the connection broke"};
        return read(request, data);
    }

    // Reads the reply to a request whose command has gone out already.
    vellmo::Reply read(const vellmo::Request &request, std::vector<QByteArray> *data = nullptr)
    {
        dataLines = 0;
        reader.expect(request);
        vellmo::Reply status;
        QByteArray line;
        while (true) {
            while (channel.takeLine(line)) {
                const vellmo::ReplyReader::Item item = reader.read(line);
                switch (item.kind) {
                case vellmo::ReplyReader::Kind::Status:
                    status = {item.ok, item.text};
                    if (!reader.expecting())
                        return status;
                    break;
                case vellmo::ReplyReader::Kind::Data:
                    ++dataLines;
                    if (data)
                        data->push_back(item.text);
                    break;
                case vellmo::ReplyReader::Kind::End:
                    return status;
                case vellmo::ReplyReader::Kind::Other:
                    break;
                }
            }
            if (!fill())
                return {false, "the connection closed"};
        }
    }

    // Sends the bytes, blocking until they are out; false when the connection broke.
    bool sendAll(const QByteArray &text)
    {
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t n = ::send(fd, text.constData() + done, static_cast<std::size_t>(text.size() - done),
                                     MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    int dataLines = 0;

private:
    bool fill()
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

    int fd = -1;
    vellmo::LineChannel channel;
    vellmo::ReplyReader reader;
};

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_headers: %s\n", what.c_str());
    std::exit(1);
}

struct Login {
    int port = 0;
    QByteArray user;
    QByteArray password;
};

// Connects and logs in; exits the program when that fails.
void logIn(SequentialClient &client, const Login &login, const char *path)
{
    if (!client.open(login.port))
        fail(std::string("sequential client, ") + path + ": cannot connect to port " + std::to_string(login.port));
    const vellmo::Reply greeting = client.ask({});
    if (!greeting.ok)
        fail(std::string("sequential client, ") + path + ": greeting " + greeting.line.toStdString());
    if (!client.ask({"user " + login.user}).ok || !client.ask({"pass " + login.password}).ok)
        fail(std::string("sequential client, ") + path + ": login refused");
}

// What the server's CAPA lists, on one line.
std::string capabilities(const Login &login)
{
    SequentialClient client;
    logIn(client, login, "loopback");
    std::vector<QByteArray> lines;
    std::string listed;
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
    SequentialClient client;
    logIn(client, login, path);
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

struct SequentialRun {
    double ms = 0;       ///< connect to the end of the last top read (or estimated)
    int count = 0;       ///< as stat said
    int headers = 0;     ///< tops answered with +OK
    bool estimated = false;
};

// connect, user, pass, stat, list, then "top N 0" for every message (the first `sample` only
// when sample > 0: the rest is estimated from their rate).
SequentialRun sequential(const Login &login, const char *path, int sample)
{
    SequentialRun run;
    SequentialClient client;
    QElapsedTimer t;
    t.start();
    logIn(client, login, path);
    const vellmo::Reply stat = client.ask({"stat"});
    if (!stat.ok)
        fail(std::string("sequential client, ") + path + ": stat refused: " + stat.line.toStdString());
    run.count = std::atoi(stat.line.constData() + 3);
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
SequentialRun floorRun(const Login &login, const char *path, int count)
{
    SequentialRun run;
    SequentialClient client;
    QElapsedTimer t;
    t.start();
    if (!client.open(login.port))
        fail(std::string("floor client, ") + path + ": cannot connect to port " + std::to_string(login.port));
    QByteArray commands = "user " + login.user + "\r\npass " + login.password + "\r\nstat\r\nlist\r\n";
    for (int i = 1; i <= count; ++i)
        commands += "top " + QByteArray::number(i) + " 0\r\n";
    commands += "quit\r\n";
    bool sent = false;
    std::thread writer([&] { sent = client.sendAll(commands); });
    const auto refused = [&](const char *what, const vellmo::Reply &reply) {
        writer.join();
        fail(std::string("floor client, ") + path + ": " + what + " " + reply.line.toStdString());
    };
    for (const char *step : {"greeting", "user", "pass"}) {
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
    run.ms = msSince(t);
    client.read({});
    writer.join();
    if (!sent)
        fail(std::string("floor client, ") + path + ": the commands did not all go out");
    return run;
}

struct VellmoRun {
    double ms = 0;    ///< Connect click to the count phrase
    qint64 stall = 0; ///< the longest time the event loop did not turn meanwhile
    int count = 0;    ///< messages listed
    int headers = 0;  ///< messages whose header was read
};

int withHeaders(const vellmo::Mailbox &mailbox)
{
    int n = 0;
    for (int i = 0; i < mailbox.count(); ++i)
        n += mailbox.at(i).headers != nullptr;
    return n;
}

// One connect with "Get Headers" ticked, Security Automatic, through the main window.
VellmoRun throughWindow(const Login &login, const char *path)
{
    QTemporaryDir settings;
    MainWindow window(nullptr, (settings.path() + "/Vellmo.ini").toStdString());
    window.resize(900, 700);
    window.show();
    auto *status = window.findChild<QLabel *>("statusLabel");
    window.findChild<QLineEdit *>("userEdit")->setText(QString::fromUtf8(login.user));
    window.findChild<QLineEdit *>("passwordEdit")->setText(QString::fromUtf8(login.password));
    window.findChild<QLineEdit *>("serverEdit")->setText(QStringLiteral("127.0.0.1:%1").arg(login.port));
    window.findChild<QComboBox *>("securityBox")->setCurrentText(QStringLiteral("Automatic"));
    window.findChild<QCheckBox *>("headersBox")->setChecked(true);
    QApplication::processEvents();

    static const QRegularExpression countPhrase(QStringLiteral("^(\\d+|no) messages?$"));
    VellmoRun run;
    bench::StallMeter meter;
    QElapsedTimer t;
    qint64 lastProgress = 0;
    t.start();
    meter.start();
    window.findChild<QPushButton *>("connectButton")->click();
    const bool ended = bench::waitFor(
        [&] {
            if (t.elapsed() - lastProgress >= kProgressEveryMs) {
                lastProgress = t.elapsed();
                std::fprintf(stderr, "  Vellmo, %s: %d of %d headers after %lld s\n", path,
                             withHeaders(window.session().mailbox()), window.session().mailbox().count(),
                             static_cast<long long>(lastProgress / 1000));
            }
            return countPhrase.match(status->text()).hasMatch() || status->text().startsWith("Error");
        },
        3600000);
    run.ms = msSince(t);
    run.stall = meter.longest();
    if (!ended || !countPhrase.match(status->text()).hasMatch())
        fail(std::string("Vellmo, ") + path + ": no count phrase (status \"" + status->text().toStdString() + "\")");
    run.count = window.session().mailbox().count();
    run.headers = withHeaders(window.session().mailbox());
    window.session().disconnectFromServer();
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string seconds(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, ms >= 10000 ? "%.1f s" : "%.3f s", ms / 1000);
    return text;
}

void row(int expected, const char *path, const SequentialRun &plain, const SequentialRun &floor,
         const VellmoRun &window)
{
    const char *about = plain.estimated ? "~" : "";
    const std::string plainText = about + seconds(plain.ms) + (plain.estimated ? " (est.)" : "");
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%s%.3f", about, window.ms / plain.ms);
    char floorRatio[32];
    std::snprintf(floorRatio, sizeof floorRatio, "%.2f", window.ms / floor.ms);
    std::printf("| %7d | %-16s | %18s | %10s | %10s | %11s | %10s | %9lld ms |\n", expected, path,
                plainText.c_str(), seconds(floor.ms).c_str(), seconds(window.ms).c_str(), floorRatio, ratio,
                static_cast<long long>(window.stall));
    std::fflush(stdout);
}

// Both clients must have seen the whole mailbox.
void check(int expected, const char *path, const SequentialRun &plain, const SequentialRun &floor,
           const VellmoRun &window)
{
    const int plainHeaders = plain.estimated ? plain.count : plain.headers;
    if (plain.count != expected || plainHeaders != expected || floor.count != expected
        || floor.headers != expected || window.count != expected || window.headers != expected) {
        fail(std::string(path) + ": expected " + std::to_string(expected) + " messages; sequential client "
             + std::to_string(plain.count) + " listed, " + std::to_string(plain.headers) + " headers; Vellmo "
             + std::to_string(window.count) + " listed, " + std::to_string(window.headers) + " headers");
    }
}

// Qt's own warnings (the offscreen platform's) would bury the progress lines.
void quietQt(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int sample = 0;
    bool rowsOnly = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sample" && i + 1 < args.size())
            sample = std::atoi(args[++i].c_str());
        else if (args[i] == "--rows-only")
            rowsOnly = true;
        else
            positional.push_back(args[i]);
    }
    const int expected = positional.size() == 4 ? std::atoi(positional[3].c_str()) : 0;
    if (expected <= 0 || sample < 0) {
        std::fprintf(stderr, "usage: %s PORT USER PASSWORD COUNT [--sample TOPS] [--rows-only]\n", argv[0]);
        return 2;
    }
    qInstallMessageHandler(quietQt);
    QApplication app(argc, argv);
    const Login direct{std::atoi(positional[0].c_str()), QByteArray::fromStdString(positional[1]),
                       QByteArray::fromStdString(positional[2])};
    bench::DelayProxy proxy(direct.port, kDelayMs);
    Login far = direct;
    far.port = proxy.port;

    // A first pass, not measured: the server indexes a new mailbox and caches its headers.
    const std::string listed = capabilities(direct);
    const SequentialRun warm = sequential(direct, "warming up", 0);
    if (warm.count != expected)
        fail("the server holds " + std::to_string(warm.count) + " messages, not " + std::to_string(expected));

    if (!rowsOnly) {
        const double farMs = roundTrip(far, "20 ms round trip", 50);
        std::printf("Headers of every message (top N 0): a sequential client, the floor (every command at once,\n"
                    "replies read as they come), then Vellmo's window (Security Automatic, Get Headers ticked).\n"
                    "Loopback: the median of %d runs each. The relay holds every piece of data back %d ms each\n"
                    "way (a noop's round trip: %.2f ms through it, %.3f ms on loopback); through it, one run each.\n",
                    kLoopbackRuns, kDelayMs, farMs, roundTrip(direct, "loopback", 200));
        std::printf("| %7s | %-16s | %18s | %10s | %10s | %11s | %10s | %12s |\n", "Headers", "Path",
                    "Sequential client", "Floor", "Vellmo", "Vellmo/floor", "Vellmo/seq", "Vellmo stall");
        std::printf("|--------:|:-----------------|-------------------:|-----------:|-----------:|------------:|"
                    "-----------:|-------------:|\n");
        std::fflush(stdout);
    }
    std::fprintf(stderr, "  %d messages; the server's CAPA: %s\n", expected, listed.c_str());

    // On loopback the runs are short: the median of a few, alternated, so that a busy moment
    // of the machine falls on both alike; the longest stall of them all.
    SequentialRun nearPlain;
    SequentialRun nearFloor;
    VellmoRun nearWindow;
    std::vector<double> plainTimes;
    std::vector<double> floorTimes;
    std::vector<double> windowTimes;
    qint64 nearStall = 0;
    for (int run = 0; run < kLoopbackRuns; ++run) {
        nearPlain = sequential(direct, "loopback", 0);
        nearFloor = floorRun(direct, "loopback", expected);
        nearWindow = throughWindow(direct, "loopback");
        check(expected, "loopback", nearPlain, nearFloor, nearWindow);
        plainTimes.push_back(nearPlain.ms);
        floorTimes.push_back(nearFloor.ms);
        windowTimes.push_back(nearWindow.ms);
        nearStall = std::max(nearStall, nearWindow.stall);
    }
    nearPlain.ms = median(plainTimes);
    nearFloor.ms = median(floorTimes);
    nearWindow.ms = median(windowTimes);
    nearWindow.stall = nearStall;
    row(expected, "loopback", nearPlain, nearFloor, nearWindow);

    const char *farPath = "20 ms round trip";
    const SequentialRun farPlain = sequential(far, farPath, sample);
    const SequentialRun farFloor = floorRun(far, farPath, expected);
    const VellmoRun farWindow = throughWindow(far, farPath);
    check(expected, farPath, farPlain, farFloor, farWindow);
    row(expected, farPath, farPlain, farFloor, farWindow);
    return 0;
}
