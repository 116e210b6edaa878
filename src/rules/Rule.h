// The junk rules as the user writes them: each rule picks messages by a header field, by the
// listed size or by how long ago the program first listed the message; the allow list names
// senders whose messages no rule picks. Plain values: the rules file stores them, the rules
// dialog edits them, a JunkPicker (JunkPicker.h) applies them.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace vellmo {

struct Rule {
    enum class Kind {
        Header,       ///< a header field contains, is or matches a value
        SizeOver,     ///< the listed size is over a number of octets
        FirstSeenOver ///< the program first listed the message more than a number of days ago
    };
    enum class Test { Contains, Is, Matches };

    Kind kind = Kind::Header;
    QString name;  ///< as the user named it; empty for the name made from the rule (ruleName)
    bool enabled = true;
    // A header rule: the field's name as the user wrote it (compared without regard to case),
    // the test and the value ("matches": a regular expression).
    QString field = QStringLiteral("Subject");
    Test test = Test::Contains;
    QString value;
    qint64 octets = 0; ///< a size rule: the limit
    int days = 0;      ///< a first-seen rule: the number of days

    bool operator==(const Rule &other) const = default;
};

// Everything the rules file holds: the rules in the order they are tried, and the allow list
// (entries as allowEntry() keeps them, see AllowList.h).
struct JunkRules {
    std::vector<Rule> rules;
    QStringList allowed;

    bool operator==(const JunkRules &other) const = default;
};

// The largest limits a rule may set: 1 TB, and a hundred years.
inline constexpr qint64 kMaxRuleOctets = qint64(1) << 40;
inline constexpr int kMaxRuleDays = 36500;

// The name the rule is shown by: its own name, else the one made from it.
QString ruleName(const Rule &rule);
// The name made from the rule: `Subject contains "viagra"`, `Size over 5 MB`,
// `First seen over 30 days ago`.
QString defaultRuleName(const Rule &rule);

// A size in the largest of MB, KB and bytes that holds it whole: "5 MB", "300 KB", "1500 bytes".
QString ruleSizeText(qint64 octets);

// How the program names the fields it knows ("From", "Subject", "To", "Reply-To"); any other
// name as it is written, without blanks around it.
QString shownFieldName(const QString &field);

// Why the rule cannot be used, in a sentence; empty when it can.
QString ruleProblem(const Rule &rule);
// Why the text is no field name (printable ASCII without blanks or ':'); empty when it is one.
QString fieldNameProblem(const QString &field);
// Why the pattern cannot be a rule's regular expression, with where the error is; empty when
// it can. A pattern may not set the matcher's limits ("(*LIMIT_MATCH=...)" and the like).
QString patternProblem(const QString &pattern);

// The words the rules dialog and the file use for a test: "contains", "is", "matches".
QString testWord(Rule::Test test);

} // namespace vellmo
