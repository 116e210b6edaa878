// The junk rules made ready to apply to a listed mailbox: each rule that is switched on and
// can be used, compiled once (regular expressions, search keys of the values), and the allow
// list. "Select Junk" asks it which messages to select.
//
// How a message is picked: the rules are tried in their order, and the first that matches
// picks it, unless the message is from an allowed sender. With an allow list that is not
// empty, a message whose header has not been read is never picked (its sender is unknown).
// A message whose deletion was sent, or that was listed on a connection whose replies lost
// their commands, is never picked.
//
// A header rule looks at the decoded value of every occurrence of its field, the first
// kMaxRuleFieldChars characters of it, as the program shows them; it matches when any
// occurrence does. "contains" and "is" compare search keys (letter case and accents aside,
// "is" without blanks around either side); "matches" searches with the regular expression,
// letter case aside. A message whose header was not read, or that lacks the field, is not
// matched.
#pragma once

#include "rules/AllowList.h"
#include "rules/FieldTexts.h"
#include "rules/FirstSeen.h"
#include "rules/Rule.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>

#include <string>
#include <vector>

namespace vellmo {

class Mailbox;

// A message a rule picked.
struct JunkPick {
    int index = -1; ///< the message's index in the mailbox
    int rule = -1;  ///< the first rule that picked it: its index in JunkRules::rules

    bool operator==(const JunkPick &other) const = default;
};

class JunkPicker {
public:
    // Rules that are switched off, or that ruleProblem() refuses, take no part.
    explicit JunkPicker(const JunkRules &rules);

    // The messages the rules pick, in the mailbox's order. `seen` is the account's record of
    // first listings (FirstSeen::recordOf), nullptr when it has none; `today` counts the days.
    std::vector<JunkPick> pick(const Mailbox &mailbox, const FirstSeen::Record *seen, QDate today) const;
    std::vector<JunkPick> pick(const Mailbox &mailbox, const FirstSeen &seen, const std::string &account,
                               QDate today) const;

    // Whether any rule takes part.
    bool isEmpty() const { return tests.empty(); }
    // Whether picking needs the messages' headers: a header rule takes part, or any rule
    // does beside an allow list that is not empty.
    bool needsHeaders() const;
    // The fields the session must keep for the header rules: their lower-case names besides
    // "from" and "subject", each once, sorted.
    std::vector<std::string> keptFields() const;

private:
    struct Test {
        Rule::Kind kind = Rule::Kind::Header;
        int rule = -1;            ///< index in JunkRules::rules
        int field = -1;           ///< a header rule: the index of its field in `fieldNames`
        Rule::Test test = Rule::Test::Contains;
        SearchNeedle needle;      ///< "contains" and "is": the value's search key
        QRegularExpression pattern;
        qint64 limit = 0;         ///< octets or days
    };

    std::vector<Test> tests;
    std::vector<std::string> fieldNames; ///< the lower-case names of the fields the header rules read
    AllowList allow;
};

} // namespace vellmo
