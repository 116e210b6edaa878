// "Select Junk" on a large mailbox: COUNT listed messages (100,000 by default), their headers
// read (From, Subject and the further fields the rules keep), against 20 rules of every kind
// (12 header rules, a third of them regular expressions, 4 size rules, 4 first-seen rules) and
// an allow list of 50 senders. Most messages match no rule, so every rule is tried on them.
// Prints the time to compile the rules; the median of 5 picks on the mailbox in its listed
// order and sorted by size (the record of first listings is then read by a look-up for each
// message, not in one pass), with the processor time of each (on a machine shared with other
// work, the wall time less the time the others had); how many messages were picked; and the
// time to note, save and load the first-seen record of that many unique ids.
// The exit status is 1 when a median pick takes 100 ms or more.
//
// usage: bench_rules [COUNT]
#include "mailbox/Mailbox.h"
#include "rules/FirstSeen.h"
#include "rules/JunkPicker.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

using namespace vellmo;

namespace {

const std::string kAccount = "bench@pop.example.org:995";

double msSince(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The processor time this thread has had, in ms: on a shared machine, the wall time less the
// time other programs had the processor.
double cpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Rule header(const char *field, Rule::Test test, const QString &value)
{
    Rule rule;
    rule.field = QString::fromLatin1(field);
    rule.test = test;
    rule.value = value;
    return rule;
}

Rule sizeOver(qint64 octets)
{
    Rule rule;
    rule.kind = Rule::Kind::SizeOver;
    rule.octets = octets;
    return rule;
}

Rule seenOver(int days)
{
    Rule rule;
    rule.kind = Rule::Kind::FirstSeenOver;
    rule.days = days;
    return rule;
}

JunkRules benchRules()
{
    using T = Rule::Test;
    constexpr qint64 mb = 1024 * 1024;
    JunkRules rules;
    rules.rules = {
        header("Subject", T::Contains, "viagra"),
        header("Subject", T::Contains, "Café gratuit"),
        header("Subject", T::Is, "hello"),
        header("From", T::Contains, "lottery"),
        header("From", T::Matches, "@(spam|junk)\\.example>?$"),
        header("Subject", T::Matches, "\\b(free|cheap)\\s+(pills|watches)\\b"),
        header("To", T::Contains, "undisclosed"),
        header("Reply-To", T::Matches, "\\.invalid>?$"),
        header("X-Spam-Flag", T::Is, "YES"),
        header("List-Unsubscribe", T::Matches, "^<https?://track\\."),
        header("X-Mailer", T::Contains, "bulk sender"),
        header("Subject", T::Contains, "winner"),
        sizeOver(50 * mb),
        sizeOver(20 * mb),
        sizeOver(10 * mb),
        sizeOver(5 * mb),
        seenOver(3650),
        seenOver(2000),
        seenOver(1000),
        seenOver(500),
    };
    for (int i = 0; i < 50; ++i)
        rules.allowed << QStringLiteral("friend%1@example.net").arg(i);
    return rules;
}

// Ordinary messages; of every 50, one a header rule picks, one a size rule picks, and one
// from an allowed sender that a size rule would pick.
Mailbox benchMailbox(int count)
{
    Mailbox mailbox;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        Message message;
        message.number = static_cast<std::uint32_t>(i + 1);
        message.size = 2000 + (i % 997) * 37;
        message.uniqueId = "uid-" + n + "-0123456789abcdef";
        auto headers = std::make_shared<HeaderValues>();
        headers->from = "Sender " + n + " <sender" + n + "@example.org>";
        headers->subject = (i % 3 == 0 ? "Re: la réunion de jeudi, numéro " : "Message number ") + n;
        headers->fields.emplace_back("to", "Bench User <bench@example.org>");
        if (i % 4 == 0)
            headers->fields.emplace_back("reply-to", "list" + n + "@lists.example.org");
        if (i % 5 == 0)
            headers->fields.emplace_back("list-unsubscribe", "<mailto:leave-" + n + "@lists.example.org>");
        if (i % 7 == 0)
            headers->fields.emplace_back("x-spam-flag", "NO");
        if (i % 50 == 7)
            headers->subject = "You are a WINNER " + n;
        if (i % 50 == 17)
            message.size = 6 * 1024 * 1024;
        if (i % 50 == 27) {
            headers->from = "Friend <friend3@example.net>"; // allowed: the size rule spares it
            message.size = 6 * 1024 * 1024;
        }
        message.headers = std::move(headers);
        mailbox.append(std::move(message));
    }
    return mailbox;
}

struct Timing {
    double median = 0;  ///< wall time, ms
    double fastest = 0;
    double slowest = 0;
    double processor = 0; ///< the median's processor time, ms
    std::size_t picked = 0;
};

// Five picks: the first that reads the record in the mailbox's order (listed: one pass; sorted:
// a look-up for each message).
Timing timePicks(const JunkPicker &picker, const Mailbox &mailbox, const FirstSeen &seen, QDate today)
{
    std::vector<std::pair<double, double>> runs; // wall, processor
    Timing timing;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double processorStart = cpuMs();
        timing.picked = picker.pick(mailbox, seen, kAccount, today).size();
        runs.emplace_back(msSince(timer), cpuMs() - processorStart);
    }
    std::sort(runs.begin(), runs.end());
    timing.median = runs[runs.size() / 2].first;
    timing.processor = runs[runs.size() / 2].second;
    timing.fastest = runs.front().first;
    timing.slowest = runs.back().first;
    return timing;
}

void printTiming(const char *what, const Timing &timing)
{
    std::printf("  %-22s %8.2f ms median of 5 (fastest %.2f, slowest %.2f; processor time %.2f), %zu picked\n", what,
                timing.median, timing.fastest, timing.slowest, timing.processor, timing.picked);
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const Mailbox mailbox = benchMailbox(count);
    const QDate today(2024, 6, 30);

    // The ids first seen on 4 days within the last 400: no first-seen rule picks them.
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ids.push_back(mailbox.at(i).uniqueId);
    QElapsedTimer timer;
    timer.start();
    FirstSeen seen;
    for (int day = 0; day < 4; ++day) {
        const auto end = ids.begin() + static_cast<std::ptrdiff_t>(ids.size() * static_cast<std::size_t>(day + 1) / 4);
        seen.note(kAccount, std::vector<std::string>(ids.begin(), end), today.addDays(-100 * (4 - day)));
    }
    const double noteMs = msSince(timer);

    timer.start();
    const JunkPicker picker(benchRules());
    const double compileMs = msSince(timer);

    const Timing listed = timePicks(picker, mailbox, seen, today);
    Mailbox bySize = mailbox;
    bySize.sort(Mailbox::SortKey::Size, true);
    const Timing sorted = timePicks(picker, bySize, seen, today);

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("Vellmo-seen.json")).toStdString();
    timer.start();
    seen.save(path);
    const double saveMs = msSince(timer);
    timer.start();
    FirstSeen loaded;
    loaded.load(path);
    const double loadMs = msSince(timer);

    std::printf("%d messages, 20 rules, 50 allowed senders\n", count);
    std::printf("  %-22s %8.2f ms\n", "compile rules:", compileMs);
    printTiming("pick, listed order:", listed);
    printTiming("pick, sorted by size:", sorted);
    std::printf("  %-22s %8.2f ms (4 listings), save %.2f ms, load %.2f ms%s\n", "first seen: note", noteMs, saveMs,
                loadMs, loaded == seen ? "" : "   LOADED RECORD DIFFERS");
    return listed.median < 100.0 && sorted.median < 100.0 && loaded == seen ? 0 : 1;
}
