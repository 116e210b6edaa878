// Reads message 1 of a POP3 mailbox twice and prints both times and their ratio:
//   plain:  a blocking socket that logs in, sends "retr 1" and reads until the final ".";
//   vellmo: the real main window (transport, session, reader window), from the Read click
//           until the status reads "Done", until every line of the message is in the
//           reader window's source view, and until its Message tab shows the message read
//           (parsed and decoded), which should take at most about twice the source's time.
// While Vellmo reads, the longest time the window's event loop goes without turning is what a
// user would feel as a freeze.
//
// With REPEAT, the message is then read REPEAT times more, each reader window closed before the
// next read, and the process's memory after the first and after the last is printed: closed
// reader windows must give their text back.
//
// Memory: the process's resident size just before the Read click, and its peak from then until
// every line shows (the peak is reset first, so the plain read's buffer does not count), and
// again once the Message tab shows it, all also as multiples of the message's size.
//
// usage: bench_retrieve HOST PORT USER PASSWORD [REPEAT]   (run with QT_QPA_PLATFORM=offscreen)
#include "BenchSupport.h"
#include "ui/main/MainWindow.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"
#include "ui/reader/ReaderWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct PlainResult {
    double ms = 0;
    std::size_t bytes = 0;
    std::size_t lines = 0;
};

PlainResult plainRead(const char *host, int port, const std::string &user, const std::string &pass)
{
    bench::PlainClient c;
    c.logIn(host, port, user, pass);
    QElapsedTimer t;
    t.start();
    c.send("retr 1");
    c.line();
    const auto [bytes, lines] = c.body();
    const PlainResult r{static_cast<double>(t.nsecsElapsed()) / 1e6, bytes, lines};
    c.send("quit");
    c.line();
    return r;
}

// The plain read in a child process: its buffers (the whole reply in one string) would
// otherwise stay in this process's heap and change how the allocator serves Vellmo's read.
PlainResult plainReadApart(const char *host, int port, const std::string &user, const std::string &pass)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        ::close(channel[0]);
        // Warm the server's cache, then measure.
        plainRead(host, port, user, pass);
        const PlainResult r = plainRead(host, port, user, pass);
        const bool written = ::write(channel[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    PlainResult r;
    const bool read = ::read(channel[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "plain: the read failed\n");
        std::exit(1);
    }
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD [REPEAT]\n", argv[0]);
        return 2;
    }
    const int repeat = argc == 6 ? std::atoi(argv[5]) : 0;
    const char *host = argv[1];
    const int port = std::atoi(argv[2]);
    const std::string user = argv[3];
    const std::string pass = argv[4];

    const PlainResult plain = plainReadApart(host, port, user, pass);

    QApplication app(argc, argv);

    QTemporaryDir settings;
    MainWindow window(nullptr, (settings.path() + "/Vellmo.ini").toStdString());
    window.show();
    auto *status = window.findChild<QLabel *>("statusLabel");
    window.findChild<QLineEdit *>("userEdit")->setText(QString::fromStdString(user));
    window.findChild<QLineEdit *>("passwordEdit")->setText(QString::fromStdString(pass));
    window.findChild<QLineEdit *>("serverEdit")->setText(QString::fromStdString(std::string(host) + ":" + std::to_string(port)));
    window.findChild<QPushButton *>("connectButton")->click();
    if (!bench::waitFor([&] { return status->text().endsWith("message") || status->text().endsWith("messages"); }, 30000)) {
        std::fprintf(stderr, "vellmo: no listing (status %s)\n", qPrintable(status->text()));
        return 1;
    }
    auto *list = window.findChild<QTreeView *>("messageList");
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    const long memoryBefore = bench::residentKb();
    const bool peakReset = bench::resetPeakResident();
    bench::StallMeter meter;
    QElapsedTimer t;
    t.start();
    meter.start();
    window.findChild<QPushButton *>("readButton")->click();
    if (!bench::waitFor([&] { return status->text() == "Done"; }, 600000)) {
        std::fprintf(stderr, "vellmo: no \"Done\" (status %s)\n", qPrintable(status->text()));
        return 1;
    }
    const double vellmoMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    ReaderWindow *reader = window.latestReader();
    const auto everyLineShown = [&] {
        return reader->view()->lineCount() == static_cast<qsizetype>(plain.lines);
    };
    if (!reader || !bench::waitFor(everyLineShown, 600000)) {
        std::fprintf(stderr, "vellmo: the reader never showed every line (%lld of %zu)\n",
                     reader ? static_cast<long long>(reader->view()->lineCount()) : 0LL, plain.lines);
        return 1;
    }
    const double shownMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const long peakKb = bench::peakResidentKb();
    const qint64 longestGap = meter.longest();
    const auto shownLines = static_cast<long long>(reader->view()->lineCount());
    if (!bench::waitFor([&] { return reader->isRead(); }, 600000)) {
        std::fprintf(stderr, "vellmo: the Message tab never showed the message\n");
        return 1;
    }
    const double readableMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const long readablePeakKb = bench::peakResidentKb();
    const qint64 readableGap = meter.longest();
    const auto readableLines = static_cast<long long>(reader->readableView()->textView()->lineCount());

    std::printf("message:   %zu bytes, %zu lines (reader shows %lld lines)\n", plain.bytes, plain.lines, shownLines);
    std::printf("plain:     %9.1f ms  (socket read of the same reply)\n", plain.ms);
    std::printf("vellmo:    %9.1f ms  (Read click to \"Done\")\n", vellmoMs);
    std::printf("shown:     %9.1f ms  (Read click to every line in the reader window's source view)\n", shownMs);
    std::printf("readable:  %9.1f ms  (Read click to the Message tab showing the message, %lld lines)\n", readableMs,
                readableLines);
    std::printf("ratio:     %9.1f  (Done / plain)\n", vellmoMs / plain.ms);
    std::printf("ratio:     %9.1f  (shown / plain)\n", shownMs / plain.ms);
    std::printf("ratio:     %9.1f  (readable / shown)\n", readableMs / shownMs);
    std::printf("stall:     %9lld ms  (longest time the window did not answer until every line showed; %lld ms "
                "until the Message tab showed it)\n",
                static_cast<long long>(longestGap), static_cast<long long>(readableGap));
    for (const auto &[when, gap] : meter.stalls())
        std::printf("           %lld ms without answer, ending %lld ms after Read\n", static_cast<long long>(gap),
                    static_cast<long long>(when));
    std::printf("memory:    %9ld kB more while the reader is open (peak of the process %ld kB)\n",
                bench::residentKb() - memoryBefore, bench::peakResidentKb());
    const double messageKb = static_cast<double>(plain.bytes) / 1024.0;
    std::printf("before:    %9ld kB  (resident just before the Read click, %.1f times the message)\n", memoryBefore,
                static_cast<double>(memoryBefore) / messageKb);
    std::printf("peak:      %9ld kB  (resident at most during the read%s, %.1f times the message)\n", peakKb,
                peakReset ? "" : " or before it: the peak could not be reset", static_cast<double>(peakKb) / messageKb);
    std::printf("read cost: %9ld kB  (peak above the resident size before the read, %.1f times the message)\n",
                peakKb - memoryBefore, static_cast<double>(peakKb - memoryBefore) / messageKb);
    std::printf("peak:      %9ld kB  (resident at most until the Message tab showed it, %.1f times the message)\n",
                readablePeakKb, static_cast<double>(readablePeakKb) / messageKb);

    // Read after read, each reader closed before the next.
    long afterFirst = 0;
    for (int i = 0; i < repeat; ++i) {
        reader->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (i == 1)
            afterFirst = bench::residentKb();
        window.findChild<QPushButton *>("readButton")->click();
        if (!bench::waitFor([&] { return status->text() == "Done"; }, 600000)
            || !(reader = window.latestReader()) || !bench::waitFor(everyLineShown, 600000)
            || !bench::waitFor([&] { return reader->isRead(); }, 600000)) {
            std::fprintf(stderr, "vellmo: read %d did not complete (status %s)\n", i + 2, qPrintable(status->text()));
            return 1;
        }
    }
    if (repeat > 1) {
        reader->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        std::printf("repeat:    %9ld kB after the 2nd read was closed, %ld kB after the %d reads were closed "
                    "(%d windows open: %lld)\n",
                    afterFirst, bench::residentKb(), repeat + 1, repeat + 1,
                    static_cast<long long>(window.findChildren<ReaderWindow *>().size()));
    }
    return 0;
}
