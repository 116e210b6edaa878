// Rule: the names made from rules, the name a rule is shown by, and the rules refused (field
// names, missing values, regular expressions that do not compile or lift the search's bound,
// limits out of range).
#include "rules/Rule.h"

#include "RuleCases.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test::rules;

// Rows for ruleName check the text a rule is shown by; rows for ruleProblem check the refusal
// text.
class TestRule : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void problems_data();
    void problems();
};

void TestRule::names_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("expected");

    using T = Rule::Test;
    QTest::newRow("subject-contains") << headerRule("Subject", T::Contains, "viagra") << "Subject contains \"viagra\"";
    // A known field name is trimmed and spelt the usual way, "Reply-To". An unknown one (next row)
    // keeps its case as written.
    QTest::newRow("known-field-spelt-as-known") << headerRule(" reply-TO ", T::Is, "x") << "Reply-To is \"x\"";
    QTest::newRow("other-field-as-written") << headerRule("x-spam-FLAG", T::Matches, "^yes")
                                            << "x-spam-FLAG matches \"^yes\"";
    // The size is named in the largest unit that divides it: 5 * 1024 * 1024 gives "5 MB", 300 *
    // 1024 gives "300 KB", and 1500, not a multiple of 1024, stays in bytes.
    QTest::newRow("size-in-mb") << sizeRule(5 * 1024 * 1024) << "Size over 5 MB";
    QTest::newRow("size-in-kb") << sizeRule(300 * 1024) << "Size over 300 KB";
    QTest::newRow("size-in-bytes") << sizeRule(1500) << "Size over 1500 bytes";
    // A count of 1 takes the singular, here and in "1 day".
    QTest::newRow("size-one-byte") << sizeRule(1) << "Size over 1 byte";
    QTest::newRow("days") << seenRule(30) << "First seen over 30 days ago";
    QTest::newRow("one-day") << seenRule(1) << "First seen over 1 day ago";
    // A rule's own name is shown trimmed. A name of only blanks falls back to the made name, and
    // 1024 bytes gives "1 KB".
    Rule named = sizeRule(1024);
    named.name = QStringLiteral("  Big ones ");
    QTest::newRow("own-name") << named << "Big ones";
    named.name = QStringLiteral("   ");
    QTest::newRow("blank-name") << named << "Size over 1 KB";
}

void TestRule::names()
{
    QFETCH(Rule, rule);
    QFETCH(QString, expected);
    QCOMPARE(ruleName(rule), expected);
}

void TestRule::problems_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("expected"); // the start of the problem; empty when the rule can be used

    using T = Rule::Test;
    // In these rows the problem must be empty, so ruleProblem accepts each of them.
    QTest::newRow("fine-header") << headerRule("X-Spam-Flag", T::Is, "YES") << "";
    QTest::newRow("fine-pattern") << headerRule("Subject", T::Matches, "(?i)^\\[spam\\]") << "";
    QTest::newRow("fine-size") << sizeRule(1) << "";
    QTest::newRow("fine-no-days") << seenRule(0) << "";
    // A field name must be non-blank ASCII with no blank, colon or line break. All four faults
    // share the start of one message.
    QTest::newRow("no-field") << headerRule("  ", T::Is, "x") << "Enter the name of a header field.";
    QTest::newRow("field-with-blank") << headerRule("X Spam", T::Is, "x") << "A field name is";
    QTest::newRow("field-with-colon") << headerRule("Subject:", T::Is, "x") << "A field name is";
    QTest::newRow("field-not-ascii") << headerRule("Sübject", T::Is, "x") << "A field name is";
    QTest::newRow("field-with-line-break") << headerRule("X-A\r\nX-B", T::Is, "x") << "A field name is";
    // A value of only blanks counts as missing.
    QTest::newRow("blank-value") << headerRule("Subject", T::Contains, " ") << "Enter the value to look for.";
    QTest::newRow("empty-pattern") << headerRule("Subject", T::Matches, "") << "Enter a regular expression.";
    // The compiler's text and the position of the fault are passed on: "a{3,1}b" fails at
    // character 6.
    QTest::newRow("unclosed-group") << headerRule("Subject", T::Matches, "ab(c")
                                    << "Invalid regular expression: missing closing parenthesis (at the end).";
    QTest::newRow("quantifier-out-of-order")
        << headerRule("Subject", T::Matches, "a{3,1}b")
        << "Invalid regular expression: numbers out of order in {} quantifier (at character 6).";
    // A leading (*LIMIT_...) setting is refused because it would raise the search's bound. The
    // next row shows that it is found after another (*...) setting too.
    QTest::newRow("lifted-bound") << headerRule("Subject", T::Matches, "(*LIMIT_MATCH=99999999)(a+)+$")
                                  << "A rule's regular expression cannot set the limits";
    QTest::newRow("lifted-bound-after-other-setting")
        << headerRule("Subject", T::Matches, "(*UTF)(*LIMIT_HEAP=1000000)x")
        << "A rule's regular expression cannot set the limits";
    // Sizes run from 1 to kMaxRuleOctets, and 0 and one past the top get the same message.
    QTest::newRow("no-size") << sizeRule(0) << "The size must be over 0";
    QTest::newRow("size-too-large") << sizeRule(kMaxRuleOctets + 1) << "The size must be over 0";
    // Days run from 0 to kMaxRuleDays, so seenRule(0) in fine-no-days is allowed.
    QTest::newRow("days-below-zero") << seenRule(-1) << "The number of days must be between 0 and 36500.";
    QTest::newRow("days-too-many") << seenRule(kMaxRuleDays + 1) << "The number of days must be between";
}

void TestRule::problems()
{
    QFETCH(Rule, rule);
    QFETCH(QString, expected);
    const QString problem = ruleProblem(rule);
    // Only the start of the message is compared, so the rest of the text may change without
    // breaking these rows.
    if (expected.isEmpty())
        QCOMPARE(problem, QString());
    else
        QVERIFY2(problem.startsWith(expected), qPrintable(problem));
}

VELLMO_TEST_CLASS(TestRule);
#include "rules_rule.moc"
