// Listing with headers, near and far: the headers of every message of a mailbox read by a
// sequential client (one command, then its reply, then the next), by the floor (a client that
// sends every command at once and reads the replies as they come) and through the real main
// window ("Get Headers" ticked, Security Automatic), on loopback and through a relay that
// delays every piece of data by 10 ms each way (a 20 ms round trip). Prints one table row per
// path: the three times, the window's against the floor's and the sequential client's, and
// the longest time the window did not answer.
//
// The plain clients (HeaderClients.h) time from the connect to the end of the last top, the
// window from the Connect click until the status shows the count phrase.
//
// usage: bench_headers PORT USER PASSWORD COUNT [--sample TOPS] [--rows-only]
//   (a POP3 server on 127.0.0.1 holding COUNT messages.) --sample: through the relay, the
//   sequential client reads the first TOPS headers only, and the row shows its time for all
//   of them estimated from that rate. --rows-only: no table head.
// Run with QT_QPA_PLATFORM=offscreen. Progress of long runs goes to stderr.
#include "BenchSupport.h"
#include "HeaderClients.h"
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
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using bench::fail;
using bench::Login;
using bench::msSince;

namespace {

constexpr int kDelayMs = 10;
constexpr int kLoopbackRuns = 3;
constexpr qint64 kProgressEveryMs = 10000;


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

void row(int expected, const char *path, const bench::HeaderRun &plain, const bench::HeaderRun &floor,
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
void check(int expected, const char *path, const bench::HeaderRun &plain, const bench::HeaderRun &floor,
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
    const bench::HeaderRun warm = sequential(direct, "warming up", 0);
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
    bench::HeaderRun nearPlain;
    bench::HeaderRun nearFloor;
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
    const bench::HeaderRun farPlain = sequential(far, farPath, sample);
    const bench::HeaderRun farFloor = floorRun(far, farPath, expected);
    const VellmoRun farWindow = throughWindow(far, farPath);
    check(expected, farPath, farPlain, farFloor, farWindow);
    row(expected, farPath, farPlain, farFloor, farWindow);
    return 0;
}
