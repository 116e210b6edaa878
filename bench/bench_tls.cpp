// What encryption costs: the same mailbox listed with "Get Headers" ticked through the real
// main window, once over plain POP3 and once over TLS from the first byte, from the Connect
// click until the count phrase; each several times, the median printed with their ratio.
//
// usage: bench_tls PLAINPORT TLSPORT USER PASSWORD CAFILE [RUNS]   (a Dovecot on 127.0.0.1)
// Run with QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "net/Tls.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One connect and listing with headers; the time in ms, or a negative number on failure.
double listOnce(const QString &server, const QString &security, const char *user, const char *password,
                const QString &phrase, bool &encrypted)
{
    QTemporaryDir settings;
    MainWindow window(nullptr, (settings.path() + "/Vellmo.ini").toStdString());
    window.show();
    auto *status = window.findChild<QLabel *>("statusLabel");
    window.findChild<QLineEdit *>("userEdit")->setText(QString::fromLocal8Bit(user));
    window.findChild<QLineEdit *>("passwordEdit")->setText(QString::fromLocal8Bit(password));
    window.findChild<QLineEdit *>("serverEdit")->setText(server);
    window.findChild<QComboBox *>("securityBox")->setCurrentText(security);
    window.findChild<QCheckBox *>("headersBox")->setChecked(true);
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    window.findChild<QPushButton *>("connectButton")->click();
    if (!bench::waitFor([&] { return status->text() == phrase || status->text().startsWith("Error"); }, 600000)
        || status->text() != phrase) {
        std::fprintf(stderr, "vellmo: no \"%s\" from %s (status %s)\n", qPrintable(phrase), qPrintable(server),
                     qPrintable(status->text()));
        return -1;
    }
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    encrypted = window.session().connection().security().isEncrypted();
    window.session().disconnectFromServer();
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s PLAINPORT TLSPORT USER PASSWORD CAFILE [RUNS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    if (vellmo::trustCertificateAuthorities(QString::fromLocal8Bit(argv[5])) == 0) {
        std::fprintf(stderr, "no certificates in %s\n", argv[5]);
        return 2;
    }
    const int runs = argc > 6 ? std::max(1, std::atoi(argv[6])) : 5;
    // The count the plain client sees.
    bench::PlainClient probe;
    probe.logIn("127.0.0.1", std::atoi(argv[1]), argv[3], argv[4]);
    probe.send("stat");
    const std::string stat = probe.line();
    const int count = std::atoi(stat.c_str() + 4);
    probe.send("quit");
    probe.line();
    const QString phrase = QStringLiteral("%1 messages").arg(count);

    const QString plain = QStringLiteral("127.0.0.1:%1").arg(QString::fromLocal8Bit(argv[1]));
    const QString tls = QStringLiteral("pop3s://127.0.0.1:%1").arg(QString::fromLocal8Bit(argv[2]));
    std::vector<double> plainMs;
    std::vector<double> tlsMs;
    bool encrypted = false;
    // Alternated, so that a busy moment of the machine falls on both alike.
    for (int run = 0; run <= runs; ++run) {
        bool plainEncrypted = true;
        const double a = listOnce(plain, QStringLiteral("None"), argv[3], argv[4], phrase, plainEncrypted);
        const double b = listOnce(tls, QStringLiteral("Automatic"), argv[3], argv[4], phrase, encrypted);
        if (a < 0 || b < 0 || plainEncrypted || !encrypted)
            return 1;
        if (run == 0)
            continue; // the first of each warms the server's indexes
        plainMs.push_back(a);
        tlsMs.push_back(b);
    }
    std::printf("messages:  %d with headers, %d runs each (median)\n", count, runs);
    std::printf("plain:     %9.1f ms  (Connect click to \"%s\", Security None, port %s)\n", median(plainMs),
                qPrintable(phrase), argv[1]);
    std::printf("tls:       %9.1f ms  (the same over TLS from the first byte, port %s)\n", median(tlsMs), argv[2]);
    std::printf("ratio:     %9.2f    (tls / plain)\n", median(tlsMs) / median(plainMs));
    return 0;
}
