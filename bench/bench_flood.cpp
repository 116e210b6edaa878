// A server that never stops talking: for each phase of the conversation, a loopback server
// plays an ordinary start and then streams up to MEGABYTES without a line end (or, for
// "retr-lines", short lines without the final "."). The real main window connects, lists and
// reads as a user would; the process's resident memory is sampled every 50 ms meanwhile.
// Prints, per phase: how much the server got out before Vellmo stopped it, the memory before,
// at its peak and after, the longest time the window did not answer, and the status the user
// sees. "1mb-line" is a message of one line as long as a message line may be; "junk-lines" are
// short lines that answer nothing, where the greeting is awaited.
//
// usage: bench_flood [MEGABYTES [PHASE]]   (default 500, every phase; run with QT_QPA_PLATFORM=offscreen)
#include "BenchSupport.h"
#include "ui/main/MainWindow.h"
#include "ui/reader/ReaderWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Flood { Greeting, Stat, List, Top, Retr, RetrLines, LongestLine, JunkLines };

struct Phase {
    const char *name;
    Flood flood;
};

const Phase kPhases[] = {
    {"greeting", Flood::Greeting}, {"stat", Flood::Stat}, {"list", Flood::List},
    {"top", Flood::Top},           {"retr", Flood::Retr}, {"retr-lines", Flood::RetrLines},
    {"1mb-line", Flood::LongestLine}, {"junk-lines", Flood::JunkLines},
};

// One connection, served on a thread of its own so that the window's event loop runs freely.
class FloodServer {
public:
    FloodServer(Flood what, long long bytes) : flood(what), limit(bytes)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener, 1) != 0
            || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            std::perror("flood server");
            std::exit(1);
        }
        port = ntohs(address.sin_port);
        worker = std::thread([this] { serve(); });
    }
    ~FloodServer()
    {
        worker.join();
        close(listener);
    }

    int port = 0;
    std::atomic<long long> sent{0};

private:
    bool say(const std::string &text)
    {
        return ::send(client, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Waits for the next command line; false when the client has gone.
    bool command()
    {
        char c;
        while (::recv(client, &c, 1, 0) == 1) {
            if (c == '\n')
                return true;
        }
        return false;
    }
    void stream()
    {
        std::string chunk(64 * 1024, 'x');
        if (flood == Flood::JunkLines) {
            // Short lines that are no reply, where the greeting is awaited.
            for (std::size_t i = 14; i < chunk.size(); i += 16) {
                chunk[i] = '\r';
                chunk[i + 1] = '\n';
            }
        }
        if (flood == Flood::RetrLines) {
            for (std::size_t i = 78; i < chunk.size(); i += 80) {
                chunk[i] = '\r';
                chunk[i + 1] = '\n';
            }
        }
        while (sent < limit) {
            const ssize_t n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return; // the client closed the connection
            sent += n;
        }
    }
    void serve()
    {
        client = accept(listener, nullptr, nullptr);
        if (flood == Flood::Greeting || flood == Flood::JunkLines) {
            if (flood == Flood::Greeting)
                say("+OK ");
            stream();
        } else if (say("+OK ready\r\n") && command() && say("+OK\r\n") && command() && say("+OK\r\n")
                   && command()) {
            if (flood == Flood::Stat) {
                say("+OK ");
                stream();
            } else if (say("+OK 1 100\r\n") && command()) {
                if (flood == Flood::List) {
                    say("+OK\r\n1 ");
                    stream();
                } else if (say("+OK\r\n1 100\r\n.\r\n") && command()) {
                    // The window asks for the header (top) or, later, the message (retr).
                    if (flood == Flood::LongestLine) {
                        // A message of one line as long as a line may be, then its end.
                        const std::string line(1024 * 1024, 'x');
                        if (say("+OK\r\n") && say(line) && say("\r\n.\r\n"))
                            sent += static_cast<long long>(line.size());
                    } else {
                        say(flood == Flood::Top ? "+OK\r\nSubject: " : "+OK\r\n");
                        stream();
                    }
                }
            }
        }
        // Hold the connection until the client has closed it.
        char buffer[4096];
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        close(client);
    }

    Flood flood;
    long long limit;
    int listener = -1;
    int client = -1;
    std::thread worker;
};

} // namespace

int main(int argc, char **argv)
{
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 500;
    const std::string only = argc > 2 ? argv[2] : "";
    QApplication app(argc, argv);
    std::printf("%-11s %12s %10s %10s %10s %10s  %s\n", "phase", "server sent", "before", "peak", "after", "stall",
                "status");
    for (const Phase &phase : kPhases) {
        if (!only.empty() && only != phase.name)
            continue;
        FloodServer server(phase.flood, megabytes * 1024 * 1024);
        QTemporaryDir settings;
        auto window = std::make_unique<MainWindow>(nullptr, (settings.path() + "/Vellmo.ini").toStdString());
        window->show();
        auto *status = window->findChild<QLabel *>("statusLabel");
        window->findChild<QCheckBox *>("headersBox")->setChecked(phase.flood == Flood::Top);
        window->findChild<QLineEdit *>("userEdit")->setText("bench");
        window->findChild<QLineEdit *>("passwordEdit")->setText("benchpw");
        window->findChild<QLineEdit *>("serverEdit")->setText(QStringLiteral("127.0.0.1:%1").arg(server.port));
        // The flood server plays the plain conversation, command by command.
        window->findChild<QComboBox *>("securityBox")->setCurrentText(QStringLiteral("None"));
        bench::waitFor([] { return false; }, 100);
        const long before = bench::residentKb();
        long peak = before;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, bench::residentKb()); });
        sampler.start(50);

        window->findChild<QPushButton *>("connectButton")->click();
        const auto stopped = [&] { return status->text().startsWith("Error") || status->text() == "Connection closed by host"; };
        const bool reads = phase.flood == Flood::Retr || phase.flood == Flood::RetrLines
                           || phase.flood == Flood::LongestLine;
        if (reads) {
            bench::waitFor([&] { return status->text() == "1 message" || stopped(); }, 30000);
            auto *list = window->findChild<QTreeView *>("messageList");
            list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            window->findChild<QPushButton *>("readButton")->click();
        }
        bench::StallMeter meter;
        meter.start();
        // The stream ends when Vellmo closes the connection, or when the server has sent it all.
        bench::waitFor([&] { return stopped() || status->text() == "Done" || server.sent >= megabytes * 1024 * 1024; },
                       600000);
        bench::waitFor([] { return false; }, 200);
        peak = std::max(peak, bench::residentKb());
        const QString shown = status->text();
        const bool connected = window->findChild<QPushButton *>("connectButton")->text().contains("Disconnect");
        if (connected)
            window->findChild<QPushButton *>("connectButton")->click();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench::waitFor([] { return false; }, 100);
        std::printf("%-11s %9.1f MB %7ld kB %7ld kB %7ld kB %7lld ms  %s\n", phase.name, server.sent / 1048576.0,
                    before, peak, bench::residentKb(), static_cast<long long>(meter.longest()), qPrintable(shown));
        std::fflush(stdout);
    }
    std::printf("peak of the process: %ld kB\n", bench::peakResidentKb());
    return 0;
}
