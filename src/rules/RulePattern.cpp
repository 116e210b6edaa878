#include "rules/RulePattern.h"

namespace vellmo {

bool setsMatcherLimits(const QString &pattern)
{
    // Settings such as (*UTF) or (*LIMIT_DEPTH=10) may only stand, one after another, at the
    // very start of a pattern.
    qsizetype at = 0;
    while (pattern.mid(at, 2) == QLatin1String("(*")) {
        const qsizetype end = pattern.indexOf(QLatin1Char(')'), at);
        if (end < 0)
            return false;
        if (pattern.mid(at + 2, 6) == QLatin1String("LIMIT_"))
            return true;
        at = end + 1;
    }
    return false;
}

QRegularExpression rulePattern(const QString &pattern)
{
    QRegularExpression expression(QStringLiteral("(*LIMIT_MATCH=%1)").arg(kRuleMatchLimit) + pattern,
                                  kRulePatternOptions);
    // Compiled (and made into machine code) now, once, not at the first message.
    expression.optimize();
    return expression;
}

} // namespace vellmo
