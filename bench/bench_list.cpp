// Lists a big mailbox through the real main window and prints what a user would feel:
//   plain:  a blocking socket that logs in and reads the whole list reply;
//   vellmo: from the Connect click until the status shows the count phrase;
//   stall:  the longest time the window's event loop did not turn meanwhile;
//   memory: what the listed messages cost, per message;
// then the times of a sort by "#", by "Subject" and by "Date" (with --headers: the sorts by
// the texts and dates the headers gave) and of selecting every message, with the longest stall.
//
// usage: bench_list HOST PORT USER PASSWORD [--headers]   (a server such as Dovecot)
//        bench_list --synthetic COUNT [--headers]          (a server of its own, in a thread)
// Run with QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A POP3 server of its own for COUNT messages, one connection after another: every message
// has a short header, with subjects in mixed letter case and dates in several zones spread
// over a year; the list reply is written in big pieces.
class SyntheticServer : public bench::LoopbackServer {
public:
    explicit SyntheticServer(int count) : messages(count) { start(); }
    ~SyntheticServer() override { stop(); }

private:
    static std::string size(int i) { return std::to_string(1000 + (i * 7919) % 90000); }

    bool answer(int fd, const std::string &command) override
    {
        if (command.rfind("stat", 0) == 0) {
            put(fd, "+OK " + std::to_string(messages) + " " + std::to_string(messages * 40000LL) + "\r\n");
        } else if (command.rfind("list", 0) == 0) {
            std::string reply = "+OK scan listing follows\r\n";
            for (int i = 1; i <= messages; ++i) {
                reply += std::to_string(i) + " " + size(i) + "\r\n";
                if (reply.size() > 1 << 20) {
                    put(fd, reply);
                    reply.clear();
                }
            }
            put(fd, reply + ".\r\n");
        } else if (command.rfind("top ", 0) == 0) {
            const std::string n = command.substr(4, command.find(' ', 4) - 4);
            const int i = std::atoi(n.c_str());
            static const char *const words[] = {"Re: Minutes", "invoice", "AGENDA", "Weekly report", "lunch?"};
            static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            static const char *const zones[] = {"+0200", "-0500", "GMT", "+0530"};
            const std::string date = std::to_string(1 + (i * 7) % 28) + " " + months[(i * 5) % 12] + " 2023 " +
                                     std::to_string((i * 13) % 24) + ":" + std::to_string(10 + (i * 17) % 50) + ":" +
                                     std::to_string(10 + i % 50) + " " + zones[i % 4];
            put(fd, "+OK\r\nFrom: Sender " + n + " <sender" + n + "@example.org>\r\nSubject: " + words[i % 5] + " " +
                        std::to_string((i * 7919) % 100000) + "\r\nDate: " + date + "\r\n\r\n.\r\n");
        } else {
            return false;
        }
        return true;
    }

    int messages;
};

double plainList(const char *host, int port, const std::string &user, const std::string &pass, std::size_t &lines)
{
    bench::PlainClient c;
    c.logIn(host, port, user, pass);
    QElapsedTimer t;
    t.start();
    c.send("list");
    c.line();
    lines = c.body().second;
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    c.send("quit");
    c.line();
    return ms;
}

double msSince(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool headers = !args.empty() && args.back() == "--headers";
    if (headers)
        args.pop_back();
    std::unique_ptr<SyntheticServer> synthetic;
    std::string host = "127.0.0.1";
    int port = 0;
    std::string user = "bench";
    std::string pass = "benchpw";
    if (args.size() == 2 && args[0] == "--synthetic") {
        synthetic = std::make_unique<SyntheticServer>(std::atoi(args[1].c_str()));
        port = synthetic->port;
    } else if (args.size() == 4) {
        host = args[0];
        port = std::atoi(args[1].c_str());
        user = args[2];
        pass = args[3];
    } else {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD [--headers]\n       %s --synthetic COUNT [--headers]\n",
                     argv[0], argv[0]);
        return 2;
    }

    QApplication app(argc, argv);

    // Warm the server (Dovecot indexes a new mailbox at its first login), then measure.
    std::size_t count = 0;
    plainList(host.c_str(), port, user, pass, count);
    const double plainMs = plainList(host.c_str(), port, user, pass, count);

    QTemporaryDir settings;
    MainWindow window(nullptr, (settings.path() + "/Vellmo.ini").toStdString());
    window.resize(900, 700);
    window.show();
    auto *status = window.findChild<QLabel *>("statusLabel");
    auto *list = window.findChild<QTreeView *>("messageList");
    window.findChild<QLineEdit *>("userEdit")->setText(QString::fromStdString(user));
    window.findChild<QLineEdit *>("passwordEdit")->setText(QString::fromStdString(pass));
    window.findChild<QLineEdit *>("serverEdit")->setText(QString::fromStdString(host + ":" + std::to_string(port)));
    window.findChild<QCheckBox *>("headersBox")->setChecked(headers);
    QApplication::processEvents();

    const QString phrase = QStringLiteral("%1 messages").arg(count);
    const long memoryBefore = bench::residentKb();
    bench::StallMeter meter;
    QElapsedTimer t;
    t.start();
    meter.start();
    window.findChild<QPushButton *>("connectButton")->click();
    if (!bench::waitFor([&] { return status->text() == phrase || status->text().startsWith("Error"); }, 3600000)
        || status->text() != phrase) {
        std::fprintf(stderr, "vellmo: no \"%s\" (status %s)\n", qPrintable(phrase), qPrintable(status->text()));
        return 1;
    }
    const double listMs = msSince(t);
    const qint64 listStall = meter.longest();
    const long memoryAfter = bench::residentKb();

    meter.start();
    const auto sortBy = [&](int column) {
        t.start();
        list->header()->sectionClicked(column);
        QApplication::processEvents();
        return msSince(t);
    };
    const double sortMs = sortBy(0);        // "#": largest first
    const double subjectSortMs = sortBy(3); // "Subject": ascending
    const double dateSortMs = sortBy(4);    // "Date": ascending
    const double numberAgainMs = sortBy(0); // "#" again, back in the server's order
    t.start();
    list->selectAll();
    QApplication::processEvents();
    const double selectMs = msSince(t);
    const qint64 afterStall = meter.longest();

    std::printf("messages:  %zu%s\n", count, headers ? " (with headers)" : "");
    std::printf("plain:     %9.1f ms  (socket read of the list reply alone)\n", plainMs);
    std::printf("vellmo:    %9.1f ms  (Connect click to \"%s\")\n", listMs, qPrintable(phrase));
    std::printf("stall:     %9lld ms  (longest time the window did not answer while listing)\n",
                static_cast<long long>(listStall));
    std::printf("memory:    %9ld kB   (%.0f bytes per message; peak of the process %ld kB)\n", memoryAfter - memoryBefore,
                static_cast<double>(memoryAfter - memoryBefore) * 1024.0 / static_cast<double>(count),
                bench::peakResidentKb());
    std::printf("sort:      %9.1f ms  (click on \"#\")\n", sortMs);
    std::printf("subject:   %9.1f ms  (click on \"Subject\")\n", subjectSortMs);
    std::printf("date:      %9.1f ms  (click on \"Date\")\n", dateSortMs);
    std::printf("sort:      %9.1f ms  (click on \"#\" again)\n", numberAgainMs);
    std::printf("select:    %9.1f ms  (every message selected)\n", selectMs);
    std::printf("stall:     %9lld ms  (longest time the window did not answer while sorting and selecting)\n",
                static_cast<long long>(afterStall));
    return 0;
}
