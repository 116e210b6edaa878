// JunkPicker: one message against rules of each kind (letter case and accents, a field that
// occurs several times, a missing field, a header not read, sizes and first-seen dates known
// and unknown, the order of the rules, the allow list by address and by domain), a regular
// expression that backtracks without end, and the fields the rules need.
#include "mailbox/Mailbox.h"
#include "rules/JunkPicker.h"

#include "RuleCases.h"
#include "StdStrings.h"
#include "TestClasses.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <string>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::rules;

namespace {

// A fixed "today" keeps the ages in the first-seen record the same on every run. The rows count
// days back from it.
const QDate kToday(2024, 6, 30);
// This account is both where seenRecord notes the unique ids and what each pick is given, so that
// the record's entries are found.
const std::string kAccount = "ann@pop.example.org:995";
// The size rows set their limit at 5 * kMb, which is 5242880 bytes. They test one byte over it and
// exactly at it.
constexpr qint64 kMb = 1024 * 1024;

// The message a row describes: its header values ("<unread>" for a header not read, "<none>"
// for a field that is missing), further fields as "name: value", its size and unique id.
Message describedMessage(const QByteArray &from, const QByteArray &subject, const QByteArrayList &fields,
                         qint64 size, const QByteArray &uid)
{
    Message message;
    message.number = 1;
    message.size = size;
    message.uniqueId = uid.toStdString();
    // A From of "<unread>" returns before any HeaderValues is attached, so the subject and fields
    // are ignored. Header rules and the allow list then have no header to read, while size and
    // first-seen rules can still decide.
    if (from == "<unread>")
        return message;
    auto headers = std::make_shared<HeaderValues>();
    if (from != "<none>")
        headers->from = from.toStdString();
    if (subject != "<none>")
        headers->subject = subject.toStdString();
    for (const QByteArray &field : fields) {
        // Each field is split at its first colon, and the value starts two characters later, past
        // ": ". For example, "x-spam-flag: YES" gives the name "x-spam-flag" and the value "YES".
        // Rows must keep that spacing.
        const qsizetype colon = field.indexOf(':');
        headers->fields.emplace_back(field.left(colon).toStdString(), field.mid(colon + 2).toStdString());
    }
    message.headers = std::move(headers);
    return message;
}

// First seen: "old" 40 days ago, "new" today.
FirstSeen seenRecord()
{
    FirstSeen seen;
    // The second note names "old" again with today's date. The rows still expect "old" to count as
    // seen 40 days ago, so a later note does not move an earlier date. "other" is never noted.
    seen.note(kAccount, {"old"}, kToday.addDays(-40));
    seen.note(kAccount, {"old", "new"}, kToday);
    return seen;
}

} // namespace

// Each slot builds a Mailbox, runs JunkPicker over it and compares the returned (index, rule)
// pairs, or the fields the rules need.
class TestJunkPicker : public QObject {
    Q_OBJECT

private slots:
    void pickOne_data();
    void pickOne();
    void pickKeepsMailboxOrder();
    void pickOnSortedMailbox_data();
    void pickOnSortedMailbox();
    void deletedAndDoubtfulAreNotPicked();
    void hostilePatternGivesUp();
    void neededFields_data();
    void neededFields();
};

void TestJunkPicker::pickOne_data()
{
    QTest::addColumn<JunkRules>("rules");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QByteArrayList>("fields");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("uid");
    // The expected rule is the index in the rules list, not a count.
    QTest::addColumn<int>("expected"); // the rule that picks the message, -1 for none

    using T = Rule::Test;
    const auto subjectContains = [](const QString &value) {
        return junkRules({headerRule("Subject", T::Contains, value)});
    };
    const QByteArray ann = "Ann <ann@example.org>";
    const QByteArrayList none;

    // Contains ignores letter case here, so "VIAGRA" holds the value "viagra".
    QTest::newRow("contains") << subjectContains("viagra") << ann << QByteArray("Cheap VIAGRA here") << none
                              << qint64(10) << QByteArray() << 0;
    QTest::newRow("contains-not") << subjectContains("viagra") << ann << QByteArray("Meeting") << none << qint64(10)
                                  << QByteArray() << -1;
    // Accents are set aside on the subject's side: "CAFÉ" contains "cafe". The next row checks the
    // same on the rule value's side.
    QTest::newRow("contains-accents-aside") << subjectContains("cafe") << ann << QByteArray("Un CAFÉ gratuit") << none
                                            << qint64(10) << QByteArray() << 0;
    QTest::newRow("contains-accented-value") << subjectContains("Élan") << ann << QByteArray("ELAN vital") << none
                                             << qint64(10) << QByteArray() << 0;
    // The subject carries the single byte \xe9 instead of UTF-8, and the row still expects it to
    // match "café".
    QTest::newRow("contains-raw-latin1-subject")
        << subjectContains("café") << ann << QByteArray("caf\xe9 au lait") << none << qint64(10) << QByteArray() << 0;
    // Is trims blanks and ignores case on both sides: " Hello " equals "  hELLo ".
    QTest::newRow("is-blanks-and-case-aside") << junkRules({headerRule("subject", T::Is, " Hello ")}) << ann
                                              << QByteArray("  hELLo ") << none << qint64(10) << QByteArray() << 0;
    // Is needs the whole value to be equal, so "hello world" is not "hello".
    QTest::newRow("is-whole-value") << junkRules({headerRule("Subject", T::Is, "hello")}) << ann
                                    << QByteArray("hello world") << none << qint64(10) << QByteArray() << -1;
    // Matches is also case-blind: "RE:  W1N" fits "^re:\s*w[i1]n\b".
    QTest::newRow("matches") << junkRules({headerRule("Subject", T::Matches, "^re:\\s*w[i1]n\\b")}) << ann
                             << QByteArray("RE:  W1N a prize") << none << qint64(10) << QByteArray() << 0;
    QTest::newRow("matches-not") << junkRules({headerRule("Subject", T::Matches, "^win$")}) << ann
                                 << QByteArray("we win") << none << qint64(10) << QByteArray() << -1;
    // The From rules see the whole field, display name included, so the name "Ann Smith" matches.
    // In the next row, Is against the bare address fails.
    QTest::newRow("from-contains-whole-value") << junkRules({headerRule("From", T::Contains, "ann smith")})
                                               << QByteArray("Ann Smith <x@example.net>") << QByteArray("s") << none
                                               << qint64(10) << QByteArray() << 0;
    QTest::newRow("from-is-compares-whole-value")
        << junkRules({headerRule("From", T::Is, "x@example.net")}) << QByteArray("Ann <x@example.net>")
        << QByteArray("s") << none << qint64(10) << QByteArray() << -1;
    // Field names are compared without case, and so are the Is values ("YES" against "yes").
    QTest::newRow("field-name-case-aside") << junkRules({headerRule("x-SPAM-Flag", T::Is, "yes")}) << ann
                                           << QByteArray("s") << QByteArrayList{"x-spam-flag: YES"} << qint64(10)
                                           << QByteArray() << 0;
    QTest::newRow("to-field") << junkRules({headerRule("To", T::Contains, "undisclosed")}) << ann << QByteArray("s")
                              << QByteArrayList{"to: Undisclosed recipients:;"} << qint64(10) << QByteArray() << 0;
    // A field that occurs several times picks the message if any one occurrence matches. The next
    // row shows that no match in any occurrence means no pick.
    QTest::newRow("second-occurrence-matches")
        << junkRules({headerRule("Received", T::Contains, "evil.example")}) << ann << QByteArray("s")
        << QByteArrayList{"received: from good.example", "received: from EVIL.example"} << qint64(10) << QByteArray()
        << 0;
    QTest::newRow("no-occurrence-matches")
        << junkRules({headerRule("Received", T::Matches, "evil")}) << ann << QByteArray("s")
        << QByteArrayList{"received: from good.example", "received: from fine.example"} << qint64(10)
        << QByteArray() << -1;
    // "^" matches every value, so these rows test only whether the field is present.
    QTest::newRow("field-missing") << junkRules({headerRule("List-Unsubscribe", T::Matches, "^")}) << ann
                                   << QByteArray("s") << QByteArrayList{"x-other: 1"} << qint64(10) << QByteArray()
                                   << -1;
    QTest::newRow("field-present-any-value")
        << junkRules({headerRule("List-Unsubscribe", T::Matches, "^")}) << ann << QByteArray("s")
        << QByteArrayList{"list-unsubscribe: <mailto:x@example.org>"} << qint64(10) << QByteArray() << 0;
    // A Subject that was never set fails even "^", unlike an empty one.
    QTest::newRow("subject-missing") << junkRules({headerRule("Subject", T::Matches, "^")}) << ann
                                     << QByteArray("<none>") << none << qint64(10) << QByteArray() << -1;
    QTest::newRow("header-unread") << subjectContains("viagra") << QByteArray("<unread>") << QByteArray() << none
                                   << qint64(10) << QByteArray() << -1;

    // Size must be strictly over the limit: 5 * kMb + 1 is picked, exactly 5 * kMb is not.
    QTest::newRow("size-over") << junkRules({sizeRule(5 * kMb)}) << ann << QByteArray("s") << none
                               << qint64(5 * kMb + 1) << QByteArray() << 0;
    QTest::newRow("size-at-limit") << junkRules({sizeRule(5 * kMb)}) << ann << QByteArray("s") << none
                                   << qint64(5 * kMb) << QByteArray() << -1;
    // A size of -1 is unknown and never counts as over, even a limit of 1.
    QTest::newRow("size-unknown") << junkRules({sizeRule(1)}) << ann << QByteArray("s") << none << qint64(-1)
                                  << QByteArray() << -1;
    // A size rule needs no header, so an unread message is still picked by size.
    QTest::newRow("size-without-header") << junkRules({sizeRule(100)}) << QByteArray("<unread>") << QByteArray()
                                         << none << qint64(200) << QByteArray() << 0;

    // "old" was first seen 40 days ago. That is over 30, so it is picked; against a limit of 40 it
    // is not strictly over.
    QTest::newRow("first-seen-long-ago") << junkRules({seenRule(30)}) << ann << QByteArray("s") << none << qint64(10)
                                         << QByteArray("old") << 0;
    QTest::newRow("first-seen-at-limit") << junkRules({seenRule(40)}) << ann << QByteArray("s") << none << qint64(10)
                                         << QByteArray("old") << -1;
    // "new" was seen today (0 days), which is not over 0. A missing or unrecorded uid also gives
    // no pick.
    QTest::newRow("first-seen-today") << junkRules({seenRule(0)}) << ann << QByteArray("s") << none << qint64(10)
                                      << QByteArray("new") << -1;
    QTest::newRow("first-seen-without-uid") << junkRules({seenRule(0)}) << ann << QByteArray("s") << none
                                            << qint64(10) << QByteArray() << -1;
    QTest::newRow("first-seen-not-recorded") << junkRules({seenRule(0)}) << ann << QByteArray("s") << none
                                             << qint64(10) << QByteArray("other") << -1;

    // Both the size rule (10 > 1) and the seen rule (40 > 1) hold. The pick reports index 1, the
    // lowest rule that holds.
    QTest::newRow("first-matching-rule-picks")
        << junkRules({headerRule("Subject", T::Contains, "nothing"), sizeRule(1), seenRule(1)}) << ann
        << QByteArray("s") << none << qint64(10) << QByteArray("old") << 1;
    // The switched-off rule at index 0 would match "s", but it is passed over, so index 1 picks.
    QTest::newRow("rule-switched-off") << junkRules({headerRule("Subject", T::Contains, "s", false), sizeRule(1)})
                                       << ann << QByteArray("s") << none << qint64(10) << QByteArray() << 1;
    // "(s" does not compile. The rule is skipped even though the subject literally reads "(s".
    QTest::newRow("unusable-pattern-passed-over")
        << junkRules({headerRule("Subject", T::Matches, "(s"), sizeRule(1)}) << ann << QByteArray("(s") << none
        << qint64(10) << QByteArray() << 1;

    // The allow list holds one full address and one domain. Without it, both rules would pick
    // every row below.
    const JunkRules sizeAndSubject = junkRules({sizeRule(1), headerRule("Subject", T::Contains, "s")},
                                               {"ann@example.org", "example.com"});
    // The address is compared without case and apart from the quoted display name.
    QTest::newRow("allowed-address") << sizeAndSubject << QByteArray("\"Ann\" <ANN@Example.Org>") << QByteArray("s")
                                     << none << qint64(10) << QByteArray() << -1;
    // The domain part is compared without case, and the "(Bob)" comment is set aside.
    QTest::newRow("allowed-domain") << sizeAndSubject << QByteArray("bob@EXAMPLE.com (Bob)") << QByteArray("s")
                                    << none << qint64(10) << QByteArray() << -1;
    // A listed domain does not spare its subdomains, so the size rule at index 0 picks.
    QTest::newRow("allowed-domain-not-its-subdomain")
        << sizeAndSubject << QByteArray("bob@mail.example.com") << QByteArray("s") << none << qint64(10)
        << QByteArray() << 0;
    // Only the address in angle brackets counts. A display name shaped like a listed address
    // spares nothing.
    QTest::newRow("allowed-name-is-not-an-address")
        << sizeAndSubject << QByteArray("\"ann@example.org\" <spam@example.net>") << QByteArray("s") << none
        << qint64(10) << QByteArray() << 0;
    // With an allow list and no header read, the sender cannot be checked, and the size rule that
    // picked in size-without-header does not pick here.
    QTest::newRow("allow-list-and-unread-header") << sizeAndSubject << QByteArray("<unread>") << QByteArray()
                                                  << none << qint64(10) << QByteArray() << -1;
    // A header without From is read but names no sender, so nothing spares it and the size rule
    // picks.
    QTest::newRow("allow-list-and-no-from") << sizeAndSubject << QByteArray("<none>") << QByteArray("s") << none
                                            << qint64(10) << QByteArray() << 0;
}

void TestJunkPicker::pickOne()
{
    QFETCH(JunkRules, rules);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, subject);
    QFETCH(QByteArrayList, fields);
    QFETCH(qint64, size);
    QFETCH(QByteArray, uid);
    QFETCH(int, expected);

    Mailbox mailbox;
    mailbox.append(describedMessage(from, subject, fields, size, uid));
    const FirstSeen seen = seenRecord();
    // The picker gets the account and today's date so that it can look up each unique id and work
    // out its age in days.
    const std::vector<JunkPick> picks = JunkPicker(rules).pick(mailbox, seen, kAccount, kToday);
    if (expected < 0) {
        // On a failure, the message names the rule that wrongly picked, which tells which case in
        // the picker misfired.
        if (!picks.empty())
            QFAIL(qPrintable(QStringLiteral("picked by rule %1").arg(picks.front().rule)));
    } else {
        // The mailbox holds one message, so a pick must be exactly one, at index 0.
        QCOMPARE(picks.size(), std::size_t(1));
        QCOMPARE(picks.front().index, 0);
        QCOMPARE(picks.front().rule, expected);
    }
}

void TestJunkPicker::pickKeepsMailboxOrder()
{
    Mailbox mailbox;
    for (int i = 0; i < 6; ++i) {
        // Subjects are "number 0" to "number 5" and sizes run from 0 to 500 in steps of 100.
        Message message = describedMessage("a@example.org", "number " + QByteArray::number(i), {}, i * 100, {});
        message.number = static_cast<std::uint32_t>(i + 1);
        mailbox.append(message);
    }
    // Rule 0 picks indices 1 and 3. Rule 1 (over 350) picks 400 and 500, at indices 4 and 5; index
    // 3's 300 is not over.
    const JunkPicker picker(junkRules({headerRule("Subject", Rule::Test::Matches, "[13]$"), sizeRule(350)}));
    // This overload takes nullptr in place of a first-seen record and account. No rule here needs
    // one.
    const std::vector<JunkPick> picks = picker.pick(mailbox, nullptr, kToday);
    // The picks come in mailbox order, not grouped by rule.
    QCOMPARE(picks, (std::vector<JunkPick>{{1, 0}, {3, 0}, {4, 1}, {5, 1}}));
}

void TestJunkPicker::pickOnSortedMailbox_data()
{
    // Numbers out of order, with gaps, above the int range (4000000000 fits in a uint32) and
    // repeated all lead to the same picks. So the picker goes by position in the list, not by
    // message number.
    QTest::addColumn<QList<uint>>("numbers"); // of the messages, in the list's order
    QTest::newRow("sorted") << QList<uint>{5, 3, 1, 6, 2, 4};
    QTest::newRow("gaps") << QList<uint>{90, 7, 1000, 3, 12, 40};
    QTest::newRow("large-numbers") << QList<uint>{4000000000, 7, 2, 3000000000, 1, 9};
    QTest::newRow("number-twice") << QList<uint>{2, 2, 1, 3, 1, 4};
}

void TestJunkPicker::pickOnSortedMailbox()
{
    QFETCH(QList<uint>, numbers);
    // The messages "a0".."a5" in the list's order, sizes 0, 100, ..., 500; the rules pick
    // subjects ending in 1 or 3 and sizes over 350; the record says "old" of a2.
    Mailbox mailbox;
    for (int i = 0; i < 6; ++i) {
        // Only a2 has the uid "old" (40 days, over 30). The others are "new", seen today.
        Message message = describedMessage("a@example.org", "a" + QByteArray::number(i), {}, i * 100,
                                           i == 2 ? "old" : "new");
        message.number = numbers[i];
        mailbox.append(message);
    }
    const JunkPicker picker(
        junkRules({headerRule("Subject", Rule::Test::Matches, "[13]$"), seenRule(30), sizeRule(350)}));
    const FirstSeen seen = seenRecord();
    // Index 0 (a0, size 0, new) is not picked. Index 1 is picked by subject, 2 by age, 3 by
    // subject, and 4 and 5 by size.
    QCOMPARE(picker.pick(mailbox, seen, kAccount, kToday),
             (std::vector<JunkPick>{{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 2}}));
}

void TestJunkPicker::deletedAndDoubtfulAreNotPicked()
{
    Mailbox mailbox;
    // All three have size 100, so sizeRule(1) alone would pick each.
    for (int i = 0; i < 3; ++i)
        mailbox.append(describedMessage("a@example.org", "s", {}, 100, {}));
    // A message whose deletion was already sent, and one marked doubtful, are left out. Only index
    // 1 remains.
    mailbox.at(0).deletionSent = true;
    mailbox.at(2).doubtful = true;
    const std::vector<JunkPick> picks = JunkPicker(junkRules({sizeRule(1)})).pick(mailbox, nullptr, kToday);
    QCOMPARE(picks, (std::vector<JunkPick>{{1, 0}}));
}

void TestJunkPicker::hostilePatternGivesUp()
{
    // Without a bound, each of these searches backtracks for seconds; bounded, each gives up
    // (finds nothing) and the next rule is tried.
    Mailbox mailbox;
    // The trailing "!" keeps "$" from matching after the a's, so both patterns try every way to
    // split the 900 letters before failing.
    const QByteArray subject = QByteArray(900, 'a') + "!";
    for (int i = 0; i < 1000; ++i)
        mailbox.append(describedMessage("a@example.org", subject, {}, 10, {}));
    const JunkPicker picker(junkRules(
        {headerRule("Subject", Rule::Test::Matches, "(a+)+$"), headerRule("Subject", Rule::Test::Matches, "(.*a){20}$"),
         headerRule("Subject", Rule::Test::Contains, "!")}));
    QElapsedTimer timer;
    timer.start();
    const std::vector<JunkPick> picks = picker.pick(mailbox, nullptr, kToday);
    // The bound covers all 1000 messages together: 2000 bounded searches.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    QCOMPARE(picks.size(), std::size_t(1000));
    // Rule 2 picks, not 0 or 1, which shows that the bounded searches ended with no match rather
    // than a false one.
    QCOMPARE(picks.back().rule, 2);
}

void TestJunkPicker::neededFields_data()
{
    QTest::addColumn<JunkRules>("rules");
    // The kept fields are the further header names, lower-cased, sorted and listed once.
    // needsHeaders says whether headers must be read at all.
    QTest::addColumn<QByteArrayList>("kept");
    QTest::addColumn<bool>("needsHeaders");

    using T = Rule::Test;
    QTest::newRow("none") << JunkRules{} << QByteArrayList{} << false;
    // Size and first-seen rules read no header.
    QTest::newRow("size-only") << junkRules({sizeRule(1), seenRule(3)}) << QByteArrayList{} << false;
    // An allow list with a usable rule needs From, so headers are read.
    QTest::newRow("size-and-allow-list") << junkRules({sizeRule(1)}, {"example.org"}) << QByteArrayList{} << true;
    // With no rule, nothing can be picked, so the allow list alone needs no header.
    QTest::newRow("allow-list-alone") << junkRules({}, {"example.org"}) << QByteArrayList{} << false;
    // From and Subject need headers but are not among the kept fields, since HeaderValues holds
    // them in members of their own.
    QTest::newRow("from-and-subject") << junkRules({headerRule("FROM", T::Is, "x"), headerRule("subject", T::Is, "y")})
                                      << QByteArrayList{} << true;
    // "X-Spam-Flag" and "x-spam-flag" give one entry, " Reply-To " is trimmed, and the list is in
    // sorted order.
    QTest::newRow("further-fields-once-sorted")
        << junkRules({headerRule("X-Spam-Flag", T::Is, "yes"), headerRule("List-Unsubscribe", T::Matches, "^"),
                      headerRule("x-spam-flag", T::Contains, "y"), headerRule(" Reply-To ", T::Contains, "z")})
        << QByteArrayList{"list-unsubscribe", "reply-to", "x-spam-flag"} << true;
    // A rule that is switched off or whose pattern does not compile needs no field. Only the size
    // rule is left, so no header is needed.
    QTest::newRow("switched-off-and-unusable-rules-need-nothing")
        << junkRules({headerRule("X-A", T::Is, "yes", false), headerRule("X-B", T::Matches, "("), sizeRule(1)})
        << QByteArrayList{} << false;
}

void TestJunkPicker::neededFields()
{
    QFETCH(JunkRules, rules);
    QFETCH(QByteArrayList, kept);
    QFETCH(bool, needsHeaders);
    const JunkPicker picker(rules);
    QByteArrayList names;
    // keptFields gives std::string names. They are converted so that QCOMPARE can show both lists
    // on a failure.
    for (const std::string &name : picker.keptFields())
        names << QByteArray::fromStdString(name);
    QCOMPARE(names, kept);
    QCOMPARE(picker.needsHeaders(), needsHeaders);
}

VELLMO_TEST_CLASS(TestJunkPicker);
#include "rules_picker.moc"
