/*
 * Turns rules into the text the user sees and decides whether a rule can be used. ruleProblem() is
 * the single gate: it combines the field-name, pattern and range checks, and a non-empty answer
 * keeps a rule out of a JunkPicker and out of a loaded file. The words from testWord() are also
 * the file's spelling of the tests, so changing them changes which files can be read.
 */
#include "rules/Rule.h"

#include "rules/RulePattern.h"

#include <QRegularExpression>

#include <array>

namespace vellmo {

namespace {

constexpr std::array<const char *, 4> kKnownFieldNames{"From", "Subject", "To", "Reply-To"};

constexpr qint64 kKilobyte = 1024;
constexpr qint64 kMegabyte = 1024 * 1024;

} // namespace

QString testWord(Rule::Test test)
{
    switch (test) {
    case Rule::Test::Contains:
        return QStringLiteral("contains");
    case Rule::Test::Is:
        return QStringLiteral("is");
    case Rule::Test::Matches:
        return QStringLiteral("matches");
    }
    // This is reached only for a value outside the enumeration.
    return {};
}

QString ruleSizeText(qint64 octets)
{
    // The largest unit that divides the size exactly wins: 5242880 gives "5 MB", 3072 gives "3 KB"
    // and 1500 gives "1500 bytes". Zero and negative sizes always fall through to bytes.
    if (octets > 0 && octets % kMegabyte == 0)
        return QStringLiteral("%1 MB").arg(octets / kMegabyte);
    if (octets > 0 && octets % kKilobyte == 0)
        return QStringLiteral("%1 KB").arg(octets / kKilobyte);
    return octets == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(octets);
}

QString shownFieldName(const QString &field)
{
    const QString trimmed = field.trimmed();
    for (const char *known : kKnownFieldNames) {
        // The name is matched without regard to case and shown in the known spelling: "reply-to"
        // becomes "Reply-To".
        if (trimmed.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return QLatin1String(known);
    }
    return trimmed;
}

QString defaultRuleName(const Rule &rule)
{
    switch (rule.kind) {
    case Rule::Kind::Header:
        // A single arg() call with three strings means a '%' sequence inside the field or value is
        // not substituted again.
        return QStringLiteral("%1 %2 \"%3\"").arg(shownFieldName(rule.field), testWord(rule.test), rule.value);
    case Rule::Kind::SizeOver:
        return QStringLiteral("Size over %1").arg(ruleSizeText(rule.octets));
    case Rule::Kind::FirstSeenOver:
        return rule.days == 1 ? QStringLiteral("First seen over 1 day ago")
                              : QStringLiteral("First seen over %1 days ago").arg(rule.days);
    }
    return {};
}

QString ruleName(const Rule &rule)
{
    const QString own = rule.name.trimmed();
    return own.isEmpty() ? defaultRuleName(rule) : own;
}

QString fieldNameProblem(const QString &field)
{
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Enter the name of a header field.");
    for (const QChar c : trimmed) {
        // Anything at or below a space, DEL and everything beyond it, and ':' are refused.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char(':'))
            return QStringLiteral("A field name is letters, digits and punctuation, without blanks or \":\".");
    }
    return {};
}

QString patternProblem(const QString &pattern)
{
    if (pattern.isEmpty())
        return QStringLiteral("Enter a regular expression.");
    // This is checked before compiling. The check compiles the pattern as written, without the
    // bound that rulePattern() adds, so error offsets refer to the user's own text.
    if (setsMatcherLimits(pattern))
        return QStringLiteral("A rule's regular expression cannot set the limits of the search (*LIMIT_...).");
    const QRegularExpression expression(pattern, kRulePatternOptions);
    if (!expression.isValid()) {
        const qsizetype offset = expression.patternErrorOffset();
        // The offset counts from 0. An offset at or past the end is reported as "at the end", and
        // any other as a 1-based character.
        const QString where = offset >= pattern.size() ? QStringLiteral("at the end")
                                                       : QStringLiteral("at character %1").arg(offset + 1);
        return QStringLiteral("Invalid regular expression: %1 (%2).").arg(expression.errorString(), where);
    }
    return {};
}

QString ruleProblem(const Rule &rule)
{
    switch (rule.kind) {
    case Rule::Kind::Header:
        if (const QString problem = fieldNameProblem(rule.field); !problem.isEmpty())
            return problem;
        // A pattern is checked as written; the other tests need a value that is not only blanks.
        if (rule.test == Rule::Test::Matches)
            return patternProblem(rule.value);
        if (rule.value.trimmed().isEmpty())
            return QStringLiteral("Enter the value to look for.");
        return {};
    case Rule::Kind::SizeOver:
        if (rule.octets <= 0 || rule.octets > kMaxRuleOctets)
            return QStringLiteral("The size must be over 0 and at most 1 TB.");
        return {};
    case Rule::Kind::FirstSeenOver:
        // A 0-day first-seen rule is allowed, unlike a 0-octet size rule.
        if (rule.days < 0 || rule.days > kMaxRuleDays)
            return QStringLiteral("The number of days must be between 0 and %1.").arg(kMaxRuleDays);
        return {};
    }
    return QStringLiteral("Unknown kind of rule.");
}

} // namespace vellmo
