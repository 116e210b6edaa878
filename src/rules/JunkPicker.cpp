#include "rules/JunkPicker.h"

#include "mailbox/Mailbox.h"
#include "rules/RulePattern.h"
#include "text/DisplayText.h"
#include "text/SearchText.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace vellmo {

namespace {

// One field's values for the message at hand, each form made when a rule first needs it.
struct FieldValues {
    std::vector<const std::string *> raw;
    std::vector<QString> texts;
    std::vector<QString> keys;
    bool rawReady = false;
    bool textsReady = false;
    bool keysReady = false;

    void reset()
    {
        raw.clear();
        texts.clear();
        keys.clear();
        rawReady = textsReady = keysReady = false;
    }
};

// The first kMaxRuleFieldChars characters of the value as the program shows it. A value of
// megabytes is cut (at a character's start) before it is decoded, so it costs no more than a
// short one.
QString ruleFieldText(const std::string &bytes)
{
    constexpr std::size_t maxBytes = static_cast<std::size_t>(kMaxRuleFieldChars) * 4;
    QString text;
    if (bytes.size() <= maxBytes) {
        text = displayText(bytes);
    } else {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xc0) == 0x80)
            --cut;
        text = displayText(bytes.substr(0, cut));
    }
    if (text.size() > kMaxRuleFieldChars) {
        qsizetype cut = kMaxRuleFieldChars;
        if (text[cut - 1].isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

void gatherValues(FieldValues &values, const std::string &name, const HeaderValues &headers)
{
    values.rawReady = true;
    if (name == "from") {
        if (headers.from)
            values.raw.push_back(&*headers.from);
    } else if (name == "subject") {
        if (headers.subject)
            values.raw.push_back(&*headers.subject);
    } else {
        for (const auto &[field, value] : headers.fields) {
            if (field == name)
                values.raw.push_back(&value);
        }
    }
}

const std::vector<QString> &shownTexts(FieldValues &values)
{
    if (!values.textsReady) {
        values.textsReady = true;
        for (const std::string *raw : values.raw)
            values.texts.push_back(ruleFieldText(*raw));
    }
    return values.texts;
}

const std::vector<QString> &searchKeys(FieldValues &values)
{
    if (!values.keysReady) {
        values.keysReady = true;
        for (const QString &text : shownTexts(values))
            values.keys.push_back(searchKey(text));
    }
    return values.keys;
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
        test.rule = static_cast<int>(r);
        switch (rule.kind) {
        case Rule::Kind::Header: {
            const std::string name = rule.field.trimmed().toLower().toStdString();
            const auto found = std::find(fieldNames.begin(), fieldNames.end(), name);
            test.field = static_cast<int>(found - fieldNames.begin());
            if (found == fieldNames.end())
                fieldNames.push_back(name);
            test.test = rule.test;
            if (rule.test == Rule::Test::Matches)
                test.pattern = rulePattern(rule.value);
            else
                test.needle = searchKey(rule.test == Rule::Test::Is ? rule.value.trimmed() : rule.value);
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

std::vector<JunkPick> JunkPicker::pick(const Mailbox &mailbox, const FirstSeen::Days *seen, QDate today) const
{
    std::vector<JunkPick> picks;
    if (tests.empty())
        return picks;
    std::vector<FieldValues> values(fieldNames.size());
    const qint64 day = today.toJulianDay();

    const auto headerMatches = [&](const Test &test, const HeaderValues &headers) {
        FieldValues &field = values[static_cast<std::size_t>(test.field)];
        if (!field.rawReady)
            gatherValues(field, fieldNames[static_cast<std::size_t>(test.field)], headers);
        if (field.raw.empty())
            return false;
        switch (test.test) {
        case Rule::Test::Contains: {
            const std::vector<QString> &keys = searchKeys(field);
            return std::any_of(keys.begin(), keys.end(),
                               [&](const QString &key) { return searchKeyContains(key, test.needle); });
        }
        case Rule::Test::Is: {
            const std::vector<QString> &keys = searchKeys(field);
            return std::any_of(keys.begin(), keys.end(),
                               [&](const QString &key) { return QStringView(key).trimmed() == test.needle; });
        }
        case Rule::Test::Matches: {
            const std::vector<QString> &texts = shownTexts(field);
            return std::any_of(texts.begin(), texts.end(),
                               [&](const QString &text) { return test.pattern.match(QStringView(text)).hasMatch(); });
        }
        }
        return false;
    };

    for (int i = 0; i < mailbox.count(); ++i) {
        const Message &message = mailbox.at(i);
        if (message.deletionSent || message.doubtful)
            continue;
        const HeaderValues *headers = message.headers.get();
        for (FieldValues &field : values)
            field.reset();
        bool daysLooked = false;
        std::optional<qint64> days;
        for (const Test &test : tests) {
            bool matched = false;
            switch (test.kind) {
            case Rule::Kind::Header:
                matched = headers != nullptr && headerMatches(test, *headers);
                break;
            case Rule::Kind::SizeOver:
                matched = message.size >= 0 && message.size > test.limit;
                break;
            case Rule::Kind::FirstSeenOver:
                if (!daysLooked) {
                    daysLooked = true;
                    if (seen != nullptr && !message.uniqueId.empty()) {
                        if (const auto found = seen->find(message.uniqueId); found != seen->end())
                            days = std::max<qint64>(0, day - found->second);
                    }
                }
                matched = days && *days > test.limit;
                break;
            }
            if (!matched)
                continue;
            const bool allowed = !allow.isEmpty()
                                 && (headers == nullptr || (headers->from && allow.allowsSender(*headers->from)));
            if (!allowed)
                picks.push_back({i, test.rule});
            break;
        }
    }
    return picks;
}

std::vector<JunkPick> JunkPicker::pick(const Mailbox &mailbox, const FirstSeen &seen, const std::string &account,
                                       QDate today) const
{
    return pick(mailbox, seen.daysOf(account), today);
}

bool JunkPicker::needsHeaders() const
{
    if (!fieldNames.empty())
        return true;
    return !tests.empty() && !allow.isEmpty();
}

std::vector<std::string> JunkPicker::keptFields() const
{
    std::vector<std::string> kept;
    for (const std::string &name : fieldNames) {
        if (name != "from" && name != "subject")
            kept.push_back(name);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace vellmo
