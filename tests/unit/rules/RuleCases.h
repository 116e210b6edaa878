// What the tests of the junk rules share: rules made in one line each, for data tables.
#pragma once

#include "rules/Rule.h"

#include <QMetaType>

#include <utility>
#include <vector>

namespace vellmo::test::rules {

inline Rule headerRule(const QString &field, Rule::Test test, const QString &value, bool enabled = true)
{
    Rule rule;
    rule.kind = Rule::Kind::Header;
    rule.field = field;
    rule.test = test;
    rule.value = value;
    rule.enabled = enabled;
    return rule;
}

inline Rule sizeRule(qint64 octets)
{
    Rule rule;
    rule.kind = Rule::Kind::SizeOver;
    rule.octets = octets;
    return rule;
}

inline Rule seenRule(int days)
{
    Rule rule;
    rule.kind = Rule::Kind::FirstSeenOver;
    rule.days = days;
    return rule;
}

inline JunkRules junkRules(std::vector<Rule> list, QStringList allowed = {})
{
    JunkRules rules;
    rules.rules = std::move(list);
    rules.allowed = std::move(allowed);
    return rules;
}

} // namespace vellmo::test::rules

Q_DECLARE_METATYPE(vellmo::JunkRules)
Q_DECLARE_METATYPE(vellmo::Rule)
