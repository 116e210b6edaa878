// How a rule's regular expression is compiled: case-insensitive, \w and \b knowing every
// script, and with a bound on the work of one search, so that an expression that backtracks
// without end (such as "(a+)+$") gives up on a field instead of stopping the program. A
// search that reaches the bound finds nothing.
#pragma once

#include <QRegularExpression>
#include <QString>

namespace vellmo {

inline constexpr QRegularExpression::PatternOptions kRulePatternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// The most steps one search of a field may take: ordinary expressions need far fewer on the
// fields a rule looks at (see kMaxRuleFieldChars in JunkPicker.h).
inline constexpr int kRuleMatchLimit = 10000;

// Whether the pattern starts with a setting of the matcher's limits, such as
// "(*LIMIT_MATCH=...)", which would lift the bound.
bool setsMatcherLimits(const QString &pattern);

// The rule's pattern compiled with the options and the bound above. The caller checks it
// first with patternProblem() (Rule.h).
QRegularExpression rulePattern(const QString &pattern);

} // namespace vellmo
