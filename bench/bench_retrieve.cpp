// Reads message 1 of a POP3 mailbox twice and prints both times and their ratio:
//   plain:  a blocking socket that logs in, sends "retr 1" and reads until the final ".";
//   vellmo: the real main window (socket layer, session, reader window), from the Read click
//           until the status reads "Done".
// While Vellmo reads, a 10 ms timer measures how long the window's event loop goes without
// turning: the longest gap is what a user would feel as a freeze.
//
// usage: bench_retrieve HOST PORT USER PASSWORD   (run with QT_QPA_PLATFORM=offscreen)
#include "ui/MainWindow.h"
#include "ui/ReaderWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct PlainResult {
    double ms = 0;
    std::size_t bytes = 0;
    std::size_t lines = 0;
};

// A plain client: no framing beyond finding line ends, no display.
class PlainClient {
public:
    bool Open(const char *host, int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = inet_addr(host);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~PlainClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    std::string Line()
    {
        std::size_t end;
        while ((end = buffer.find("\r\n")) == std::string::npos) {
            if (!Fill())
                return {};
        }
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        return line;
    }
    bool Fill()
    {
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    void Send(const std::string &command)
    {
        const std::string line = command + "\r\n";
        ::send(fd, line.data(), line.size(), 0);
    }
    // Reads a multi-line reply up to "\r\n.\r\n"; returns bytes and line count.
    PlainResult Body()
    {
        PlainResult r;
        std::size_t scanned = 0;
        while (true) {
            const std::size_t end = buffer.find("\r\n.\r\n", scanned > 4 ? scanned - 4 : 0);
            if (end != std::string::npos) {
                r.bytes = end + 2;
                for (std::size_t i = 0; i < r.bytes; ++i)
                    r.lines += buffer[i] == '\n';
                buffer.erase(0, end + 5);
                return r;
            }
            scanned = buffer.size();
            if (!Fill())
                return r;
        }
    }

private:
    int fd = -1;
    std::string buffer;
};

PlainResult PlainRead(const char *host, int port, const std::string &user, const std::string &pass)
{
    PlainClient c;
    if (!c.Open(host, port)) {
        std::fprintf(stderr, "plain: cannot connect\n");
        std::exit(1);
    }
    c.Line();
    c.Send("user " + user);
    c.Line();
    c.Send("pass " + pass);
    if (c.Line().rfind("+OK", 0) != 0) {
        std::fprintf(stderr, "plain: login refused\n");
        std::exit(1);
    }
    QElapsedTimer t;
    t.start();
    c.Send("retr 1");
    c.Line();
    PlainResult r = c.Body();
    r.ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    c.Send("quit");
    c.Line();
    return r;
}

template <typename Condition>
bool Wait(Condition condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD\n", argv[0]);
        return 2;
    }
    const char *host = argv[1];
    const int port = std::atoi(argv[2]);
    const std::string user = argv[3];
    const std::string pass = argv[4];

    QApplication app(argc, argv);

    // Warm the server's cache, then measure the plain read.
    PlainRead(host, port, user, pass);
    const PlainResult plain = PlainRead(host, port, user, pass);

    QTemporaryDir settings;
    MainWindow window(nullptr, (settings.path() + "/Vellmo.ini").toStdString());
    window.show();
    auto *status = window.findChild<QLabel *>("statusLabel");
    window.findChild<QLineEdit *>("userEdit")->setText(QString::fromStdString(user));
    window.findChild<QLineEdit *>("passwordEdit")->setText(QString::fromStdString(pass));
    window.findChild<QLineEdit *>("serverEdit")->setText(QString::fromStdString(std::string(host) + ":" + std::to_string(port)));
    window.findChild<QPushButton *>("connectButton")->click();
    if (!Wait([&] { return status->text().endsWith("message") || status->text().endsWith("messages"); }, 30000)) {
        std::fprintf(stderr, "vellmo: no listing (status %s)\n", qPrintable(status->text()));
        return 1;
    }
    auto *list = window.findChild<QTreeView *>("messageList");
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    std::vector<std::pair<qint64, qint64>> stalls; // (when, how long), for gaps over 100 ms
    QElapsedTimer t;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        if (gap > 100)
            stalls.emplace_back(t.elapsed(), gap);
        longestGap = std::max(longestGap, gap);
    });

    t.start();
    sinceTick.start();
    ticker.start();
    window.findChild<QPushButton *>("readButton")->click();
    if (!Wait([&] { return status->text() == "Done"; }, 600000)) {
        std::fprintf(stderr, "vellmo: no \"Done\" (status %s)\n", qPrintable(status->text()));
        return 1;
    }
    const double vellmoMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    ReaderWindow *reader = window.latestReader();
    if (!reader || !Wait([&] { return !reader->hasPending(); }, 600000)) {
        std::fprintf(stderr, "vellmo: the reader never showed every line\n");
        return 1;
    }
    const double shownMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    longestGap = std::max(longestGap, sinceTick.elapsed());
    ticker.stop();
    const int shownLines = reader->view()->blockCount();

    std::printf("message:   %zu bytes, %zu lines (reader shows %d lines)\n", plain.bytes, plain.lines, shownLines);
    std::printf("plain:     %9.1f ms  (socket read of the same reply)\n", plain.ms);
    std::printf("vellmo:    %9.1f ms  (Read click to \"Done\")\n", vellmoMs);
    std::printf("shown:     %9.1f ms  (Read click to every line in the reader window)\n", shownMs);
    std::printf("ratio:     %9.1f  (Done / plain)\n", vellmoMs / plain.ms);
    std::printf("ratio:     %9.1f  (shown / plain)\n", shownMs / plain.ms);
    std::printf("stall:     %9lld ms  (longest time the window did not answer)\n", static_cast<long long>(longestGap));
    for (const auto &[when, gap] : stalls)
        std::printf("           %lld ms without answer, ending %lld ms after Read\n", static_cast<long long>(gap), static_cast<long long>(when));
    return 0;
}
