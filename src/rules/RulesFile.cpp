/*
 * Reads and writes the rules file as JSON. loadRules() reads a file of bounded size and parses it.
 * It builds each rule with ruleFrom() and each allow entry with allowEntry(), and instead of
 * failing it gathers one sentence for each entry dropped or changed. rulesFileText() writes the
 * same shape back and leaves out keys that hold their defaults, so a loaded file writes back with
 * the same meaning. The kind words below are shared by both directions.
 */
#include "rules/RulesFile.h"

#include "rules/AllowList.h"
#include "rules/SavedFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace vellmo {

namespace {

// The largest rules file read: far more than any list of rules a person keeps.
constexpr qint64 kMaxRulesFileBytes = qint64(4) << 20;

// These are the file's words for the three kinds, used both when reading and when writing.
const QLatin1String kHeaderKind("header");
const QLatin1String kSizeKind("size");
const QLatin1String kFirstSeenKind("first-seen");

std::optional<Rule::Test> testNamed(const QString &word)
{
    for (const Rule::Test test : {Rule::Test::Contains, Rule::Test::Is, Rule::Test::Matches}) {
        // The words are compared exactly, letter case included, so "Contains" is not a test.
        if (word == testWord(test))
            return test;
    }
    return std::nullopt;
}

// A whole number in the range, else none.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 lowest, qint64 highest)
{
    // JSON numbers are doubles, so a quoted "5" is refused and 2.5 fails the floor check. Every
    // whole number in range, up to 2^40, is held exactly, so the cast is exact.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || number < static_cast<double>(lowest) || number > static_cast<double>(highest))
        return std::nullopt;
    return static_cast<qint64>(number);
}

// The rule an entry of "rules" describes; on failure, none and why in `problem`.
std::optional<Rule> ruleFrom(const QJsonValue &entry, QString &problem, QString &note)
{
    if (!entry.isObject()) {
        problem = QStringLiteral("it is not a JSON object.");
        return std::nullopt;
    }
    const QJsonObject object = entry.toObject();
    Rule rule;
    // A missing or non-text kind reads as empty and falls to the last branch.
    const QString kind = object.value(QLatin1String("kind")).toString();
    if (kind == kHeaderKind) {
        rule.kind = Rule::Kind::Header;
        const std::optional<Rule::Test> test = testNamed(object.value(QLatin1String("test")).toString());
        if (!test) {
            problem = QStringLiteral("its \"test\" is not \"contains\", \"is\" or \"matches\".");
            return std::nullopt;
        }
        rule.test = *test;
        // The field is trimmed and the value kept as written. A missing one reads as empty, which
        // ruleProblem() below refuses.
        rule.field = object.value(QLatin1String("field")).toString().trimmed();
        rule.value = object.value(QLatin1String("value")).toString();
    } else if (kind == kSizeKind) {
        rule.kind = Rule::Kind::SizeOver;
        const std::optional<qint64> octets = wholeNumber(object.value(QLatin1String("octets")), 1, kMaxRuleOctets);
        if (!octets) {
            problem = QStringLiteral("its \"octets\" is not a whole number from 1 to %1.").arg(kMaxRuleOctets);
            return std::nullopt;
        }
        rule.octets = *octets;
    } else if (kind == kFirstSeenKind) {
        rule.kind = Rule::Kind::FirstSeenOver;
        const std::optional<qint64> days = wholeNumber(object.value(QLatin1String("days")), 0, kMaxRuleDays);
        if (!days) {
            problem = QStringLiteral("its \"days\" is not a whole number from 0 to %1.").arg(kMaxRuleDays);
            return std::nullopt;
        }
        rule.days = static_cast<int>(*days);
    } else {
        problem = QStringLiteral("its \"kind\" is not \"header\", \"size\" or \"first-seen\".");
        return std::nullopt;
    }
    // The shared check catches what the kind-specific parsing does not, such as a bad field name,
    // an empty value or an invalid pattern. Name and enabled are read only for a rule that passes.
    if (const QString why = ruleProblem(rule); !why.isEmpty()) {
        problem = why;
        return std::nullopt;
    }
    const QJsonValue name = object.value(QLatin1String("name"));
    // A null or missing name keeps the default without a note.
    if (name.isString())
        rule.name = name.toString().trimmed();
    else if (!name.isUndefined() && !name.isNull())
        note = QStringLiteral("its \"name\" is not a text, so it goes by the name made from it.");
    const QJsonValue enabled = object.value(QLatin1String("enabled"));
    if (enabled.isBool()) {
        rule.enabled = enabled.toBool();
    } else if (!enabled.isUndefined()) {
        rule.enabled = false;
        note = QStringLiteral("its \"enabled\" is neither true nor false, so it is off.");
    }
    return rule;
}

} // namespace

RulesFileContent loadRules(const std::string &path)
{
    RulesFileContent content;
    QByteArray text;
    // A missing file is not a problem and gives no rules; the size cap is 4 MiB.
    switch (readWholeFile(path, kMaxRulesFileBytes, text)) {
    case FileRead::Missing:
        return content;
    case FileRead::Failed:
        content.problems << QStringLiteral("The rules file could not be read.");
        return content;
    case FileRead::TooLarge:
        content.problems << QStringLiteral("The rules file is too large to be read.");
        return content;
    case FileRead::Read:
        break;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        // The parser's offset counts from 0, while the message counts bytes from 1.
        content.problems << QStringLiteral("The rules file is damaged (%1 at byte %2); no rules were read.")
                                .arg(error.errorString())
                                .arg(error.offset + 1);
        return content;
    }
    if (!document.isObject()) {
        content.problems << QStringLiteral("The rules file holds no JSON object; no rules were read.");
        return content;
    }
    const QJsonObject top = document.object();

    const QJsonValue rules = top.value(QLatin1String("rules"));
    // A missing "rules" is simply empty. A wrong type is reported, and toArray() then gives an
    // empty list, so the loop reads nothing.
    if (!rules.isArray() && !rules.isUndefined())
        content.problems << QStringLiteral("The rules file's \"rules\" is not a list; no rules were read.");
    const QJsonArray ruleList = rules.toArray();
    for (qsizetype i = 0; i < ruleList.size(); ++i) {
        QString problem;
        QString note;
        if (std::optional<Rule> rule = ruleFrom(ruleList.at(i), problem, note)) {
            content.rules.rules.push_back(*rule);
            if (!note.isEmpty())
                content.problems << QStringLiteral("Rule %1 (%2): %3").arg(i + 1).arg(ruleName(*rule), note);
        } else {
            // Rules are numbered from 1 by their place in the file, dropped ones included, so the
            // numbers match the file.
            content.problems << QStringLiteral("Rule %1 was left out: %2").arg(i + 1).arg(problem);
        }
    }

    const QJsonValue allowed = top.value(QLatin1String("allowed"));
    // The allow list is read regardless of what happened to the rules.
    if (!allowed.isArray() && !allowed.isUndefined())
        content.problems << QStringLiteral("The rules file's \"allowed\" is not a list; no allowed senders were read.");
    const QJsonArray allowedList = allowed.toArray();
    for (qsizetype i = 0; i < allowedList.size(); ++i) {
        const QString entry = allowEntry(allowedList.at(i).toString());
        if (entry.isEmpty()) {
            content.problems
                << QStringLiteral("Allowed sender %1 was left out: it is no address or domain.").arg(i + 1);
        } else if (!content.rules.allowed.contains(entry)) {
            content.rules.allowed << entry;
        }
    }
    return content;
}

QByteArray rulesFileText(const JunkRules &rules)
{
    QJsonArray ruleList;
    for (const Rule &rule : rules.rules) {
        QJsonObject object;
        switch (rule.kind) {
        case Rule::Kind::Header:
            object.insert(QLatin1String("kind"), kHeaderKind);
            // The field is trimmed as the loader trims it, so the written file loads back the
            // same.
            object.insert(QLatin1String("field"), rule.field.trimmed());
            object.insert(QLatin1String("test"), testWord(rule.test));
            object.insert(QLatin1String("value"), rule.value);
            break;
        case Rule::Kind::SizeOver:
            object.insert(QLatin1String("kind"), kSizeKind);
            object.insert(QLatin1String("octets"), rule.octets);
            break;
        case Rule::Kind::FirstSeenOver:
            object.insert(QLatin1String("kind"), kFirstSeenKind);
            object.insert(QLatin1String("days"), rule.days);
            break;
        }
        // Name and enabled are written only when they differ from what the loader assumes when
        // they are missing.
        if (!rule.name.trimmed().isEmpty())
            object.insert(QLatin1String("name"), rule.name.trimmed());
        if (!rule.enabled)
            object.insert(QLatin1String("enabled"), false);
        ruleList.append(object);
    }
    QJsonObject top;
    top.insert(QLatin1String("rules"), ruleList);
    top.insert(QLatin1String("allowed"), QJsonArray::fromStringList(rules.allowed));
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

void saveRules(const std::string &path, const JunkRules &rules)
{
    saveWholeFile(path, rulesFileText(rules));
}

std::string rulesPath(const std::string &settingsPath)
{
    // This is the settings file's directory up to its last '/', or the bare name when the path has
    // none.
    return fileBesideSettings(settingsPath, "Vellmo-rules.json");
}

} // namespace vellmo
