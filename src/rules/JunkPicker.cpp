/*
 * Applies the compiled junk rules to a listed mailbox. The constructor turns each usable rule into
 * a Test and collects the distinct lower-case field names that the header tests read. pick() walks
 * the messages in number order, tries the tests in rule order, stops at the first match and only
 * then consults the allow list. Field values are gathered lazily into one FieldTexts per name and
 * reset for each message, so rules that share a field read it once.
 */
#include "rules/JunkPicker.h"

#include "mailbox/Mailbox.h"
#include "rules/RulePattern.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vellmo {

namespace {

// The mailbox's indexes in the order of the message numbers. The messages' headers and ids
// were made in that order as they were listed and read, and lie in memory so: read in that
// order, a mailbox sorted otherwise is read almost as fast as one in its listed order (and the
// record of first listings in one pass).
std::vector<int> numberOrder(const Mailbox &mailbox)
{
    const int count = mailbox.count();
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(count));
    std::uint32_t highest = 0;
    for (int i = 0; i < count; ++i)
        highest = std::max(highest, mailbox.at(i).number);
    // The bucket array is used only while it has at most four slots per message: numbers 7, 2, 5
    // give highest 7 <= 12, slots 2, 5 and 7 hold indexes 1, 2 and 0, so the order is 1, 2, 0.
    if (highest <= static_cast<std::uint32_t>(count) * 4u) {
        std::vector<int> byNumber(static_cast<std::size_t>(highest) + 1, -1);
        bool unique = true;
        for (int i = 0; i < count && unique; ++i) {
            int &slot = byNumber[mailbox.at(i).number];
            // A taken slot means two messages share a number; the stable sort below then orders
            // them, with ties kept in index order.
            unique = slot < 0;
            slot = i;
        }
        if (unique) {
            for (const int i : byNumber) {
                if (i >= 0)
                    order.push_back(i);
            }
            return order;
        }
        order.clear();
    }
    for (int i = 0; i < count; ++i)
        order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return mailbox.at(a).number < mailbox.at(b).number; });
    return order;
}

} // namespace

JunkPicker::JunkPicker(const JunkRules &rules) : allow(rules.allowed)
{
    for (std::size_t r = 0; r < rules.rules.size(); ++r) {
        const Rule &rule = rules.rules[r];
        if (!rule.enabled || !ruleProblem(rule).isEmpty())
            continue;
        Test test;
        test.kind = rule.kind;
        // Skipped rules are counted too, so a pick names the rule's place in the user's whole
        // list.
        test.rule = static_cast<int>(r);
        switch (rule.kind) {
        case Rule::Kind::Header: {
            const std::string name = rule.field.trimmed().toLower().toStdString();
            const auto found = std::find(fieldNames.begin(), fieldNames.end(), name);
            // The index is taken before the push, so a new name gets the index it is about to
            // occupy.
            test.field = static_cast<int>(found - fieldNames.begin());
            if (found == fieldNames.end())
                fieldNames.push_back(name);
            test.test = rule.test;
            if (rule.test == Rule::Test::Matches)
                test.pattern = rulePattern(rule.value);
            else
                test.needle = searchNeedle(rule.test == Rule::Test::Is ? rule.value.trimmed() : rule.value);
            break;
        }
        case Rule::Kind::SizeOver:
            test.limit = rule.octets;
            break;
        case Rule::Kind::FirstSeenOver:
            test.limit = rule.days;
            break;
        }
        tests.push_back(std::move(test));
    }
}

std::vector<JunkPick> JunkPicker::pick(const Mailbox &mailbox, const FirstSeen::Record *seen, QDate today) const
{
    std::vector<JunkPick> picks;
    if (tests.empty())
        return picks;
    std::vector<FieldTexts> values(fieldNames.size());
    const qint64 day = today.toJulianDay();
    // One cursor serves every firstDay lookup of this call, as the messages come in number order.
    std::size_t seenCursor = 0;

    const auto headerMatches = [&](const Test &test, const HeaderValues &headers) {
        FieldTexts &field = values[static_cast<std::size_t>(test.field)];
        // A field is gathered at most once per message, on the first test that reads it; a message
        // matched by an earlier test never gathers it.
        if (!field.isGathered())
            field.gather(fieldNames[static_cast<std::size_t>(test.field)], headers);
        for (std::size_t v = 0; v < field.count(); ++v) {
            switch (test.test) {
            case Rule::Test::Contains:
                if (field.contains(v, test.needle))
                    return true;
                break;
            case Rule::Test::Is:
                if (field.equals(v, test.needle))
                    return true;
                break;
            case Rule::Test::Matches:
                if (test.pattern.match(QStringView(field.text(v))).hasMatch())
                    return true;
                break;
            }
        }
        return false;
    };

    for (const int i : numberOrder(mailbox)) {
        const Message &message = mailbox.at(i);
        if (message.deletionSent || message.doubtful)
            continue;
        const HeaderValues *headers = message.headers.get();
        for (FieldTexts &field : values)
            field.reset();
        // The first day is looked up at most once per message. days stays empty without a record,
        // a unique id or an entry, and then no first-seen rule matches.
        bool daysLooked = false;
        std::optional<qint64> days;
        for (const Test &test : tests) {
            bool matched = false;
            switch (test.kind) {
            case Rule::Kind::Header:
                matched = headers != nullptr && headerMatches(test, *headers);
                break;
            case Rule::Kind::SizeOver:
                // The size must be strictly over the limit: a 5242880-octet rule does not pick a
                // message of exactly that size.
                matched = message.size >= 0 && message.size > test.limit;
                break;
            case Rule::Kind::FirstSeenOver:
                if (!daysLooked) {
                    daysLooked = true;
                    if (seen != nullptr && !message.uniqueId.empty()) {
                        if (const std::optional<qint64> first = seen->firstDay(message.uniqueId, seenCursor))
                            days = std::max<qint64>(0, day - *first);
                    }
                }
                matched = days && *days > test.limit;
                break;
            }
            if (!matched)
                continue;
            // With an empty allow list nothing is allowed. Otherwise an unread header counts as
            // allowed, and a read one is allowed only when its From is present and the list allows
            // it.
            const bool allowed = !allow.isEmpty()
                                 && (headers == nullptr || (headers->from && allow.allowsSender(*headers->from)));
            if (!allowed)
                picks.push_back({i, test.rule});
            // An allowed message is not tried against later rules either.
            break;
        }
    }
    // Picks come in number order; this sort puts them in the mailbox's order.
    std::sort(picks.begin(), picks.end(), [](const JunkPick &a, const JunkPick &b) { return a.index < b.index; });
    return picks;
}

std::vector<JunkPick> JunkPicker::pick(const Mailbox &mailbox, const FirstSeen &seen, const std::string &account,
                                       QDate today) const
{
    return pick(mailbox, seen.recordOf(account), today);
}

bool JunkPicker::needsHeaders() const
{
    if (!fieldNames.empty())
        return true;
    // Without header rules, the headers are still needed for the From that the allow list checks.
    return !tests.empty() && !allow.isEmpty();
}

std::vector<std::string> JunkPicker::keptFields() const
{
    std::vector<std::string> kept;
    for (const std::string &name : fieldNames) {
        // fieldNames is lower-case and holds each name once, so filtering and sorting are enough.
        if (name != "from" && name != "subject")
            kept.push_back(name);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace vellmo
