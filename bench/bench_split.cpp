// Headers from a server that writes every multi-line reply in two pieces, the status line
// first and the rest after it, and leaves Nagle's algorithm on (as several small POP3 servers
// do): the rest then waits until the client acknowledges the status line. Prints:
//   plain:  a blocking client that asks top for every message, one after another, and does
//           nothing about acknowledgements;
//   vellmo: from the Connect click, with "Get Headers" ticked, until the count phrase;
// and their ratio.
//
// usage: bench_split [COUNT]   (200 messages by default). Run with QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A POP3 server in a thread, one connection after another.
class TwoPieceServer : public bench::LoopbackServer {
public:
    explicit TwoPieceServer(int count) : messages(count) { start(); }
    ~TwoPieceServer() override { stop(); }

private:
    static std::string header(int i)
    {
        const std::string n = std::to_string(i);
        std::string text = "From: Sender " + n + " <sender" + n + "@example.org>\r\nSubject: Message number " + n;
        text += std::string(static_cast<std::size_t>(i % 7) * 9, 'x');
        return text + "\r\nDate: Tue, 06 Jan 2004 12:30:15 +0200\r\nMessage-ID: <" + n + "@example.org>\r\n\r\n";
    }

    bool answer(int fd, const std::string &command) override
    {
        if (command.rfind("stat", 0) == 0) {
            put(fd, "+OK " + std::to_string(messages) + " " + std::to_string(messages * 2000) + "\r\n");
        } else if (command.rfind("list", 0) == 0) {
            std::string body;
            for (int i = 1; i <= messages; ++i)
                body += std::to_string(i) + " " + std::to_string(2000 + i) + "\r\n";
            put(fd, "+OK scan listing follows\r\n");
            put(fd, body + ".\r\n");
        } else if (command.rfind("top ", 0) == 0) {
            put(fd, "+OK\r\n");
            put(fd, header(std::atoi(command.c_str() + 4)) + ".\r\n");
        } else {
            return false;
        }
        return true;
    }

    int messages;
};

using bench::msSince;

double plainHeaders(int port, int count)
{
    bench::PlainClient c;
    c.logIn("127.0.0.1", port, "bench", "benchpw");
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= count; ++i) {
        c.send("top " + std::to_string(i) + " 0");
        c.line();
        c.body();
    }
    const double ms = msSince(t);
    c.send("quit");
    c.line();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s [COUNT]\n", argv[0]);
        return 2;
    }
    TwoPieceServer server(count);
    QApplication app(argc, argv);

    const double plainMs = plainHeaders(server.port, count);

    QTemporaryDir settings;
    MainWindow window(nullptr, (settings.path() + "/Vellmo.ini").toStdString());
    window.resize(900, 700);
    window.show();
    auto *status = window.findChild<QLabel *>("statusLabel");
    window.findChild<QLineEdit *>("userEdit")->setText("bench");
    window.findChild<QLineEdit *>("passwordEdit")->setText("benchpw");
    window.findChild<QLineEdit *>("serverEdit")->setText(QStringLiteral("127.0.0.1:%1").arg(server.port));
    window.findChild<QCheckBox *>("headersBox")->setChecked(true);
    QApplication::processEvents();

    const QString phrase = QStringLiteral("%1 messages").arg(count);
    QElapsedTimer t;
    t.start();
    window.findChild<QPushButton *>("connectButton")->click();
    if (!bench::waitFor([&] { return status->text() == phrase || status->text().startsWith("Error"); }, 600000)
        || status->text() != phrase) {
        std::fprintf(stderr, "vellmo: no \"%s\" (status %s)\n", qPrintable(phrase), qPrintable(status->text()));
        return 1;
    }
    const double vellmoMs = msSince(t);

    std::printf("messages:  %d, every reply's status line and rest written apart, Nagle on\n", count);
    std::printf("plain:     %9.1f ms  (top for every message, one after another, no quick acknowledgements)\n",
                plainMs);
    std::printf("vellmo:    %9.1f ms  (Connect click to \"%s\", Get Headers ticked)\n", vellmoMs, qPrintable(phrase));
    std::printf("ratio:     %9.3f    (vellmo / plain: %.0f times as fast)\n", vellmoMs / plainMs, plainMs / vellmoMs);
    return 0;
}
