// Filters a big mailbox through the real main window and prints what a user would feel: the
// messages are listed with their headers from a server of the benchmark's own (senders and
// subjects as mail has them: names with accents and other scripts, encoded words, replies and
// forwards), then words are typed into the filter field a key at a time as a typist would,
// erased with Backspace, and another typed. For each key: the time until the list shows the
// rows of the text typed, and the longest time the window's event loop did not turn (a 10 ms
// timer that notes how late it comes, so 10 ms is an idle loop). Then the longest stall of all,
// the total of the keys' times, and the time of a sort and of Ctrl+A while a filter is typed.
//
// usage: bench_filter [COUNT]   (100,000 messages by default)
// Run with QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "session/Pop3Session.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MessageFilterModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An encoded word (RFC 2047, "Q") of UTF-8 text, as mail programs write non-ASCII headers.
std::string encodedWord(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string word = "=?UTF-8?Q?";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            word += '_';
        } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
            word += c;
        } else {
            word += '=';
            word += hex[byte >> 4];
            word += hex[byte & 15];
        }
    }
    return word + "?=";
}

bool isAscii(const std::string &text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A POP3 server of its own for COUNT messages, one connection after another: each header has a
// sender and a subject picked from lists of real-looking ones, non-ASCII ones as encoded words.
class SyntheticServer : public bench::LoopbackServer {
public:
    explicit SyntheticServer(int count) : messages(count) { start(); }
    ~SyntheticServer() override { stop(); }

    static std::string sender(int i)
    {
        static const char *const first[] = {"Alice", "Bob", "Jos\xC3\xA9", "Zo\xC3\xAB", "Fran\xC3\xA7ois", "Ingrid",
                                            "\xD0\xAF\xD1\x80\xD0\xBE\xD1\x81\xD0\xBB\xD0\xB0\xD0\xB2", "Chen",
                                            "S\xC3\xB8ren", "Mar\u00EDa", "Oliver", "Priya", "Tom\xC3\xA1\xC5\xA1"};
        static const char *const last[] = {"M\xC3\xBCller", "Smith", "Garc\u00EDa", "Nguy\xE1\xBB\x85n",
                                           "\xC3\x98ster", "Kowalski", "O'Brien", "Dubois", "Li", "Johansson",
                                           "Patel", "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2", "Rossi"};
        static const char *const domains[] = {"example.org", "mail.example.com", "example.net", "lists.example.org"};
        const std::string name = std::string(first[i % 13]) + " " + last[(i / 13) % 13];
        const std::string address = "<user" + std::to_string(i % 977) + "@" + domains[(i / 7) % 4] + ">";
        if (i % 11 == 0)
            return address.substr(1, address.size() - 2); // a bare address
        return (isAscii(name) ? "\"" + name + "\"" : encodedWord(name)) + " " + address;
    }

    static std::string subject(int i)
    {
        static const char *const prefixes[] = {"", "", "Re: ", "Fwd: ", "RE: ", "Re: Re: "};
        static const char *const topics[] = {"Meeting notes for Tuesday", "Invoice %d", "Your order %d has shipped",
                                             "R\xC3\xA9union de l'\xC3\xA9quipe", "Weekly report, week %d",
                                             "Lunch tomorrow?", "Ihre Bestellung %d wurde versandt",
                                             "\u0412\u0430\u0436\u043D\u043E\u0435 \u0441\u043E\u043E\u0431\u0449\u0435\u043D\u0438\u0435",
                                             "[dev] Patch v%d: fix the parser", "Caf\xC3\xA9 au lait at noon",
                                             "Newsletter: what's new in %d", "Build %d failed",
                                             "\xE4\xBC\x9A\xE8\xAE\xAE\xE8\xAE\xB0\xE5\xBD\x95 %d", "Quarterly numbers"};
        std::string text = topics[(i * 5 + i / 14) % 14];
        if (const std::size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(1000 + (i * 7919) % 9000));
        const std::string whole = prefixes[(i / 3) % 6] + text;
        return isAscii(whole) ? whole : encodedWord(whole);
    }

private:
    bool answer(int fd, const std::string &command) override
    {
        if (command.rfind("stat", 0) == 0) {
            put(fd, "+OK " + std::to_string(messages) + " " + std::to_string(messages * 4000LL) + "\r\n");
        } else if (command.rfind("list", 0) == 0) {
            std::string reply = "+OK scan listing follows\r\n";
            for (int i = 1; i <= messages; ++i)
                reply += std::to_string(i) + " " + std::to_string(1000 + (i * 7919) % 90000) + "\r\n";
            put(fd, reply + ".\r\n");
        } else if (command.rfind("top ", 0) == 0) {
            const int i = std::atoi(command.c_str() + 4);
            put(fd, "+OK\r\nFrom: " + sender(i) + "\r\nSubject: " + subject(i) +
                        "\r\nDate: Tue, 06 Jan 2004 12:30:15 +0200\r\n\r\n.\r\n");
        } else {
            return false;
        }
        return true;
    }

    int messages;
};

using bench::msSince;

// One key as the keyboard gives it: press and release, with the text it types.
void pressKey(QWidget *field, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s [COUNT]\n", argv[0]);
        return 2;
    }
    SyntheticServer server(count);
    QApplication app(argc, argv);

    QTemporaryDir settings;
    MainWindow window(nullptr, (settings.path() + "/Vellmo.ini").toStdString());
    window.resize(1400, 900);
    window.show();
    auto *status = window.findChild<QLabel *>("statusLabel");
    auto *list = window.findChild<QTreeView *>("messageList");
    auto *field = window.findChild<QLineEdit *>("filterEdit");
    auto *shown = window.findChild<QLabel *>("shownLabel");
    auto *filter = window.findChild<MessageFilterModel *>();
    window.findChild<QLineEdit *>("userEdit")->setText(QStringLiteral("bench"));
    window.findChild<QLineEdit *>("passwordEdit")->setText(QStringLiteral("benchpw"));
    window.findChild<QLineEdit *>("serverEdit")->setText(QStringLiteral("127.0.0.1:%1").arg(server.port));
    window.findChild<QCheckBox *>("headersBox")->setChecked(true);
    QApplication::processEvents();

    const QString phrase = QStringLiteral("%1 messages").arg(count);
    QElapsedTimer t;
    t.start();
    window.findChild<QPushButton *>("connectButton")->click();
    if (!bench::waitFor([&] { return !window.session().isBusy() && status->text() == phrase; }, 3600000)) {
        std::fprintf(stderr, "no \"%s\" (status %s)\n", qPrintable(phrase), qPrintable(status->text()));
        return 1;
    }
    std::printf("messages:  %d with headers, listed in %.1f s\n", count, msSince(t) / 1000);
    std::printf("           e.g. %s | %s\n", qPrintable(list->model()->index(2, 2).data().toString()),
                qPrintable(list->model()->index(2, 3).data().toString()));
    // The same sort without a filter, to compare with.
    t.start();
    list->header()->sectionClicked(3);
    QApplication::processEvents();
    const double plainSortMs = msSince(t);
    list->header()->sectionClicked(0);
    list->header()->sectionClicked(0);
    QApplication::processEvents();
    field->setFocus();
    bench::waitFor([] { return false; }, 200);

    // A word typed, erased, another typed; the second with an accent, as a user types it.
    struct Key {
        int key;
        QString text;
    };
    std::vector<Key> keys;
    const auto type = [&keys](const QString &word) {
        for (const QChar c : word)
            keys.push_back({c.unicode() < 0x80 && c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - 'a') : Qt::Key_unknown,
                            QString(c)});
    };
    const auto erase = [&keys](qsizetype letters) {
        for (qsizetype i = 0; i < letters; ++i)
            keys.push_back({Qt::Key_Backspace, QString()});
    };
    const QString first = QStringLiteral("meeting");
    const QString second = QStringLiteral("m\u00FCller");
    type(first);
    erase(first.size());
    type(second);

    bench::StallMeter meter;
    meter.start();
    double total = 0;
    double slowest = 0;
    qint64 worstStall = 0;
    std::printf("\n%-10s %10s %10s   %s\n", "text", "result ms", "stall ms", "shown");
    for (const Key &key : keys) {
        meter.start();
        t.start();
        pressKey(field, key.key, key.text);
        bench::waitFor([&] { return !filter->isPending(); }, 600000);
        QApplication::processEvents(); // the list laid out and painted anew
        const double ms = msSince(t);
        const qint64 stall = meter.longest();
        total += ms;
        slowest = std::max(slowest, ms);
        worstStall = std::max(worstStall, stall);
        std::printf("%-10s %10.1f %10lld   %s\n", qPrintable(field->text().isEmpty() ? QStringLiteral("(empty)") : field->text()),
                    ms, static_cast<long long>(stall), qPrintable(shown->isVisible() ? shown->text() : QStringLiteral("all")));
        // A typist's pause between keys, in which the loop turns freely.
        bench::waitFor([] { return false; }, 80);
    }

    // With the filter on: a sort by a click on "Subject", then Ctrl+A.
    meter.start();
    t.start();
    list->header()->sectionClicked(3);
    QApplication::processEvents();
    const double sortMs = msSince(t);
    t.start();
    list->selectAll();
    QApplication::processEvents();
    const double selectMs = msSince(t);
    const qint64 afterStall = meter.longest();

    std::printf("\nkeys:      %9zu  (\"%s\" typed, erased, \"%s\" typed)\n", keys.size(), qPrintable(first),
                qPrintable(second));
    std::printf("stall:     %9lld ms  (longest time the window did not answer while typing; 10 ms is idle)\n",
                static_cast<long long>(worstStall));
    std::printf("slowest:   %9.1f ms  (longest from a key to its rows shown)\n", slowest);
    std::printf("total:     %9.1f ms  (all keys, from each key to its rows shown)\n", total);
    std::printf("sort:      %9.1f ms  (click on \"Subject\" with \"%s\" typed; %.1f ms with none)\n", sortMs,
                qPrintable(field->text()), plainSortMs);
    std::printf("select:    %9.1f ms  (Ctrl+A: %d rows shown)\n", selectMs, list->model()->rowCount());
    std::printf("stall:     %9lld ms  (longest while sorting and selecting)\n", static_cast<long long>(afterStall));
    return 0;
}
