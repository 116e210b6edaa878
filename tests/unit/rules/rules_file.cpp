// The rules file on real files: rules with odd characters come back as they were written, the
// file is JSON a person can read, a damaged or partly wrong file keeps what it can and says
// what it left out, and a write that fails leaves the old file whole.
#include "rules/RulesFile.h"
#include "rules/SavedFile.h"

#include "FileSystemProbes.h"
#include "RuleCases.h"
#include "ScratchFiles.h"
#include "StdStrings.h"
#include "TestClasses.h"
#include "WriteFailures.h"

#include <QJsonDocument>
#include <QTest>

#include <optional>
#include <string>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::rules;

namespace {

// Each call builds the rules path beside a fresh settings path in the scratch directory, so tests
// do not share files.
std::string rulesFileIn(ScratchDir &files)
{
    return rulesPath(files.freshPath());
}

// The rules test escaping and limits: quotes, backslashes, a tab, non-ASCII letters, an emoji and
// a control character in a value and a name, and a regular expression full of escapes. They also
// include JSON punctuation as a plain value, disabled rules, and the size and day limits at 0 and
// at their maxima.
JunkRules oddRules()
{
    using T = Rule::Test;
    Rule quoted = headerRule("Subject", T::Contains, "\"quoted\" \\ back\\slash\ttab ünï 😀 \u202e");
    quoted.name = QStringLiteral("Name with \"quotes\", \\ and 😀");
    Rule pattern = headerRule("X-Spam-Flag", T::Matches, "^\\s*(yes|\\d{2,})\\b");
    pattern.enabled = false;
    Rule oddSize = sizeRule(1500);
    oddSize.enabled = false;
    return junkRules({quoted, pattern, headerRule("List-Unsubscribe", T::Is, "{}[],:"), oddSize,
                      sizeRule(kMaxRuleOctets), seenRule(0), seenRule(kMaxRuleDays)},
                     {"ann@example.org", "bücher.example"});
}

} // namespace

// The tests write and read real files in one scratch directory, which lives for the whole class;
// each test takes its own path from it.
class TestRulesFile : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    // Every later test writes under files, so the run stops here if the scratch directory could
    // not be made.
    void initTestCase() { QVERIFY(files.isValid()); }
    void pathBesideSettings();
    void missingFileHoldsNoRules();
    void roundTrip();
    void fileIsReadableJson();
    void newFileIsOwnerOnly();
    void partlyWrongFile_data();
    void partlyWrongFile();
    void failedWrite_data();
    void failedWrite();
};

void TestRulesFile::pathBesideSettings()
{
    // The rules file sits in the settings file's directory and is named from the settings base
    // name with "-rules.json" in place of ".ini". A bare file name with no directory works the
    // same way.
    QCOMPARE(rulesPath("/home/ann/.config/vellmo/Vellmo.ini"),
             std::string("/home/ann/.config/vellmo/Vellmo-rules.json"));
    QCOMPARE(rulesPath("Vellmo.ini"), std::string("Vellmo-rules.json"));
}

void TestRulesFile::missingFileHoldsNoRules()
{
    // A file that does not exist is no error: it gives no rules and reports no problems.
    const RulesFileContent content = loadRules(rulesFileIn(files));
    QCOMPARE(content.rules, JunkRules{});
    QCOMPARE(content.problems, QStringList{});
}

void TestRulesFile::roundTrip()
{
    const std::string path = rulesFileIn(files);
    const JunkRules rules = oddRules();
    saveRules(path, rules);
    const RulesFileContent content = loadRules(path);
    QCOMPARE(content.problems, QStringList{});
    QCOMPARE(content.rules.rules.size(), rules.rules.size());
    // Rules are compared one by one, so a failure names the rule that changed.
    for (std::size_t i = 0; i < rules.rules.size(); ++i)
        QVERIFY2(content.rules.rules[i] == rules.rules[i], qPrintable(ruleName(rules.rules[i])));
    QCOMPARE(content.rules.allowed, rules.allowed);

    // Written again, the same bytes.
    QCOMPARE(rulesFileText(content.rules), QByteArray::fromStdString(readAll(path)));
}

void TestRulesFile::fileIsReadableJson()
{
    using T = Rule::Test;
    Rule named = headerRule("X-Spam-Flag", T::Is, "YES");
    named.name = QStringLiteral("Spam flag");
    Rule off = sizeRule(5 * 1024 * 1024);
    off.enabled = false;
    const QByteArray text = rulesFileText(junkRules({named, off, seenRule(30)}, {"friend@example.org"}));
    // Compact re-serialisation removes the indentation, and QJsonObject keeps keys sorted. What
    // this text checks is which keys are written: "enabled" only when false, and "name" only when
    // set.
    const QByteArray compact = QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact);
    QCOMPARE(compact, QByteArray("{\"allowed\":[\"friend@example.org\"],\"rules\":["
                                 "{\"field\":\"X-Spam-Flag\",\"kind\":\"header\",\"name\":\"Spam flag\","
                                 "\"test\":\"is\",\"value\":\"YES\"},"
                                 "{\"enabled\":false,\"kind\":\"size\",\"octets\":5242880},"
                                 "{\"days\":30,\"kind\":\"first-seen\"}]}"));
    QVERIFY(text.count('\n') > 10); // one key a line
}

void TestRulesFile::newFileIsOwnerOnly()
{
    const std::string path = rulesFileIn(files);
    saveRules(path, oddRules());
    // A newly saved file can be read and written only by its owner, and the directory made for it
    // is also open only to its owner.
    QCOMPARE(modeOf(path), 0600u);
    QCOMPARE(modeOf(directoryOf(path).toStdString()), 0700u);
}

// Each row writes raw content into an empty directory. It then lists the names of the rules kept
// (disabled ones marked " (off)"), the allow list kept, and the start of each problem in order.
// Problems are matched by prefix, so the wording after the prefix may vary.
void TestRulesFile::partlyWrongFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");    // the names of the rules kept
    QTest::addColumn<QStringList>("allowed");  // the allow list kept
    QTest::addColumn<QStringList>("problems"); // the start of each problem told

    const QByteArray fine = "{\"kind\": \"size\", \"octets\": 2048}";
    // An empty file is a JSON parse error, reported with the parser's message and the byte
    // position.
    QTest::newRow("empty-file") << QByteArray() << QStringList{} << QStringList{}
                                << QStringList{"The rules file is damaged (illegal value at byte 1)"};
    // Any JSON error drops the whole file, so even the complete first rule is not kept.
    QTest::newRow("cut-short") << QByteArray("{\"rules\": [" + fine + ", {\"kind\": \"si") << QStringList{}
                               << QStringList{} << QStringList{"The rules file is damaged"};
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5) << QStringList{} << QStringList{}
                            << QStringList{"The rules file is damaged"};
    QTest::newRow("not-an-object") << QByteArray("[" + fine + "]") << QStringList{} << QStringList{}
                                   << QStringList{"The rules file holds no JSON object"};
    QTest::newRow("unknown-keys-passed-over")
        << QByteArray("{\"version\": 7, \"rules\": [{\"kind\": \"size\", \"octets\": 2048, \"colour\": \"red\"}],"
                      " \"other\": {}}")
        << QStringList{"Size over 2 KB"} << QStringList{} << QStringList{};
    // A "rules" value that is not a list is reported, yet the allow list beside it is still read.
    QTest::newRow("rules-not-a-list") << QByteArray("{\"rules\": {\"kind\": \"size\"}, \"allowed\": [\"example.org\"]}")
                                      << QStringList{} << QStringList{"example.org"}
                                      << QStringList{"The rules file's \"rules\" is not a list"};
    // Rules are numbered from 1 in file order. The first rule is fine, so the first problem names
    // rule 2. Each bad rule is left out on its own and reading goes on to rule 13, which is kept.
    // Negative, fractional and quoted octets, and days over the limit, all fail with the same
    // "whole number" prefix.
    QTest::newRow("bad-rules-left-out")
        << QByteArray("{\"rules\": [" + fine
                      + ", 5, {\"kind\": \"weird\"}, {\"octets\": 10},"
                        " {\"kind\": \"header\", \"field\": \"Subject\", \"test\": \"matches\", \"value\": \"(\"},"
                        " {\"kind\": \"header\", \"field\": \"Subject\", \"test\": \"like\", \"value\": \"x\"},"
                        " {\"kind\": \"header\", \"field\": \"Bad Field\", \"test\": \"is\", \"value\": \"x\"},"
                        " {\"kind\": \"header\", \"field\": \"Subject\", \"test\": \"is\"},"
                        " {\"kind\": \"size\", \"octets\": -3}, {\"kind\": \"size\", \"octets\": 1.5},"
                        " {\"kind\": \"size\", \"octets\": \"2048\"}, {\"kind\": \"first-seen\", \"days\": 99999},"
                        " {\"kind\": \"first-seen\", \"days\": 7}]}")
        << QStringList{"Size over 2 KB", "First seen over 7 days ago"} << QStringList{}
        << QStringList{"Rule 2 was left out: it is not a JSON object.",
                       "Rule 3 was left out: its \"kind\" is not",
                       "Rule 4 was left out: its \"kind\" is not",
                       "Rule 5 was left out: Invalid regular expression: missing closing parenthesis",
                       "Rule 6 was left out: its \"test\" is not",
                       "Rule 7 was left out: A field name is",
                       "Rule 8 was left out: Enter the value to look for.",
                       "Rule 9 was left out: its \"octets\" is not a whole number",
                       "Rule 10 was left out: its \"octets\" is not a whole number",
                       "Rule 11 was left out: its \"octets\" is not a whole number",
                       "Rule 12 was left out: its \"days\" is not a whole number"};
    // A non-boolean "enabled" keeps the rule but turns it off. The problem names the rule by its
    // number and its derived name.
    QTest::newRow("enabled-not-a-flag-is-off")
        << QByteArray("{\"rules\": [{\"kind\": \"size\", \"octets\": 2048, \"enabled\": \"yes\"}]}")
        << QStringList{"Size over 2 KB (off)"} << QStringList{}
        << QStringList{"Rule 1 (Size over 2 KB): its \"enabled\" is neither true nor false, so it is off."};
    QTest::newRow("name-not-a-text")
        << QByteArray("{\"rules\": [{\"kind\": \"first-seen\", \"days\": 3, \"name\": 12}]}")
        << QStringList{"First seen over 3 days ago"} << QStringList{}
        << QStringList{"Rule 1 (First seen over 3 days ago): its \"name\" is not a text"};
    // Stored entries are checked like typed ones: lowercased, with "@" dropped. A non-string or a
    // non-address is reported by its 1-based position. The fifth entry becomes a duplicate once
    // lowercased and is dropped without a problem.
    QTest::newRow("bad-allowed-entries-left-out")
        << QByteArray("{\"allowed\": [\"ann@example.org\", \"not an address\", 7, \"@Example.ORG\","
                      " \"ANN@example.org\"]}")
        << QStringList{} << QStringList{"ann@example.org", "example.org"}
        << QStringList{"Allowed sender 2 was left out: it is no address or domain.",
                       "Allowed sender 3 was left out: it is no address or domain."};
}

void TestRulesFile::partlyWrongFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, problems);

    const std::string path = rulesPath(files.emptyDirectoryPath());
    writeAll(path, content.toStdString());
    const RulesFileContent loaded = loadRules(path);
    QStringList loadedNames;
    // Marking disabled rules with " (off)" lets one list check both which rules survived and their
    // enabled flags.
    for (const Rule &rule : loaded.rules.rules)
        loadedNames << ruleName(rule) + (rule.enabled ? QString() : QStringLiteral(" (off)"));
    QCOMPARE(loadedNames, names);
    QCOMPARE(loaded.rules.allowed, allowed);
    QCOMPARE(loaded.problems.size(), problems.size());
    for (qsizetype i = 0; i < problems.size(); ++i)
        QVERIFY2(loaded.problems[i].startsWith(problems[i]), qPrintable(loaded.problems[i]));
}

void TestRulesFile::failedWrite_data()
{
    addWriteFailureRows();
}

void TestRulesFile::failedWrite()
{
    QFETCH(QString, how);
    // The old file holds a single size rule, and this is the content that must survive the failed
    // write.
    const std::string old = rulesFileText(junkRules({sizeRule(1024)})).toStdString();
    const FailingPlace place = failingPlace(files, how, QStringLiteral("Vellmo-rules.json"), old);
    const QStringList entriesBefore = entries(place.dir);

    bool limited = true;
    // On a full disk the file may grow no larger than the old text, and the odd rules are larger,
    // so the save must fail. In every other row the path itself cannot be written.
    const QString message =
        failedWriteMessage(place, old.size(), [&place] { saveRules(place.path, oddRules()); }, limited);
    // If the size limit could not be set, the disk-full row would prove nothing, so it fails here
    // instead of passing.
    QVERIFY(limited);
    QCOMPARE(message, QString::fromStdString("Unable to write to " + place.path));
    // No temporary or partial file may be left in the directory.
    QCOMPARE(entries(place.dir), entriesBefore);
    if (!place.oldPath.empty())
        QCOMPARE(readAll(place.oldPath), old);
    if (place.fullDisk)
        QCOMPARE(loadRules(place.path).rules, junkRules({sizeRule(1024)}));
}

VELLMO_TEST_CLASS(TestRulesFile);
#include "rules_file.moc"
