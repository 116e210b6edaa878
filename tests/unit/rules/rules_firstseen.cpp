// FirstSeen: new ids get today, known ids keep their day, ids no longer listed are forgotten,
// accounts apart; the days since; the record's file with ids of any bytes, damaged files and
// entries, and a write that fails.
#include "rules/FirstSeen.h"
#include "rules/SavedFile.h"

#include "FileSystemProbes.h"
#include "ScratchFiles.h"
#include "StdStrings.h"
#include "TestClasses.h"
#include "WriteFailures.h"

#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::rules;

namespace {

// All day counts are taken relative to this fixed day, so they do not depend on the clock.
const QDate kFirstDay(2024, 3, 1);
// The two account keys share a server and differ only in the user, so records must be kept apart
// by the whole key.
const std::string kAnn = "ann@pop.example.org:995";
const std::string kBob = "bob@pop.example.org:995";

// The ids the account's record holds, sorted.
QByteArrayList recordedIds(const FirstSeen &seen, const std::string &account)
{
    // recordOf gives null for an account with no record, which leaves the list empty. Sorting
    // makes the comparison independent of how entries are stored.
    QByteArrayList ids;
    if (const FirstSeen::Record *record = seen.recordOf(account)) {
        for (const auto &entry : record->entries())
            ids << QByteArray::fromStdString(entry.first);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// An id of every byte but the printable ASCII ones, and the characters JSON escapes.
std::string everyOddByte()
{
    // The id collects bytes 0x00 to 0x20 and 0x7f to 0xff, followed by a percent sign, a quote, a
    // backslash and a literal "%41". This checks that a literal percent sequence in an id comes
    // back as itself.
    std::string id;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte <= 0x20 || byte >= 0x7f)
            id += static_cast<char>(byte);
    }
    return id + "%\"\\%41";
}

} // namespace

class TestFirstSeen : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    void initTestCase() { QVERIFY(files.isValid()); }
    void noteKeepsAndForgets();
    void accountsApart();
    void emptyListingForgetsAll();
    void listingWithoutIdsChangesNothing();
    void daysSince();
    void lookUpInAnyOrder();
    void copyAnswersOnItsOwn();
    void pathBesideSettings();
    void roundTripKeepsEveryByte();
    void missingFileIsEmpty();
    void damagedFile_data();
    void damagedFile();
    void failedWrite_data();
    void failedWrite();
};

// The second note lists b, c, d and an empty id. a is forgotten because it is no longer listed, b
// and c keep day 0, d gets day 5, and the empty id is never stored.
void TestFirstSeen::noteKeepsAndForgets()
{
    FirstSeen seen;
    seen.note(kAnn, {"a", "b", "c"}, kFirstDay);
    seen.note(kAnn, {"b", "c", "d", ""}, kFirstDay.addDays(5));
    QCOMPARE(recordedIds(seen, kAnn), (QByteArrayList{"b", "c", "d"}));
    const QDate today = kFirstDay.addDays(10);
    // b was seen on day 0 and is asked about on day 10, giving 10. d was seen on day 5, giving 5.
    // a is gone, so it gives no value.
    QCOMPARE(seen.daysSince(kAnn, "b", today), std::optional<qint64>(10));
    QCOMPARE(seen.daysSince(kAnn, "d", today), std::optional<qint64>(5));
    QCOMPARE(seen.daysSince(kAnn, "a", today), std::nullopt);

    // Listed again later, an id forgotten meanwhile starts anew.
    seen.note(kAnn, {"a", "b"}, today);
    // a returns with today as its first day, while b keeps its original day, 10 days back.
    QCOMPARE(seen.daysSince(kAnn, "a", today), std::optional<qint64>(0));
    QCOMPARE(seen.daysSince(kAnn, "b", today), std::optional<qint64>(10));
}

void TestFirstSeen::accountsApart()
{
    FirstSeen seen;
    seen.note(kAnn, {"same", "x"}, kFirstDay);
    // Bob's notes leave Ann's record alone. His second note forgets "same" for him only.
    seen.note(kBob, {"same"}, kFirstDay.addDays(3));
    seen.note(kBob, {"y"}, kFirstDay.addDays(4));
    QCOMPARE(recordedIds(seen, kAnn), (QByteArrayList{"same", "x"}));
    QCOMPARE(recordedIds(seen, kBob), (QByteArrayList{"y"}));
    QCOMPARE(seen.daysSince(kAnn, "same", kFirstDay.addDays(4)), std::optional<qint64>(4));
    // Ann's "same" dates from day 0, so on day 4 it is 4 days old; Bob's copy was dropped by his
    // later note.
    QCOMPARE(seen.daysSince(kBob, "same", kFirstDay.addDays(4)), std::nullopt);
}

void TestFirstSeen::emptyListingForgetsAll()
{
    FirstSeen seen;
    seen.note(kAnn, {"a"}, kFirstDay);
    seen.note(kBob, {"b"}, kFirstDay);
    // An empty listing removes the account's record entirely, so recordOf returns null for it.
    seen.note(kAnn, {}, kFirstDay.addDays(1));
    QVERIFY(seen.recordOf(kAnn) == nullptr);
    QCOMPARE(recordedIds(seen, kBob), QByteArrayList{"b"});
}

void TestFirstSeen::listingWithoutIdsChangesNothing()
{
    FirstSeen seen;
    seen.note(kAnn, {"a", "b"}, kFirstDay);
    // A listing made only of empty ids counts as no listing and forgets nothing, unlike the empty
    // listing above, which drops the record.
    seen.note(kAnn, {"", ""}, kFirstDay.addDays(1));
    QCOMPARE(recordedIds(seen, kAnn), (QByteArrayList{"a", "b"}));
}

void TestFirstSeen::daysSince()
{
    FirstSeen seen;
    seen.note(kAnn, {"a"}, kFirstDay);
    QCOMPARE(seen.daysSince(kAnn, "a", kFirstDay), std::optional<qint64>(0));
    QCOMPARE(seen.daysSince(kAnn, "a", kFirstDay.addDays(365)), std::optional<qint64>(365));
    // A clock put back: not below 0.
    QCOMPARE(seen.daysSince(kAnn, "a", kFirstDay.addDays(-3)), std::optional<qint64>(0));
    // An empty id is never found, and an account with no record gives no value.
    QCOMPARE(seen.daysSince(kAnn, "", kFirstDay), std::nullopt);
    QCOMPARE(seen.daysSince(kBob, "a", kFirstDay), std::nullopt);
}

void TestFirstSeen::lookUpInAnyOrder()
{
    // Short ids are kept inside their strings, long ones apart: both are found after the
    // record's list has grown.
    std::vector<std::string> ids;
    // Ids 0 and 1 are noted first on day 0, and the other 38 are added a day later.
    for (int i = 0; i < 40; ++i)
        ids.push_back((i % 2 ? "a-long-unique-id-of-more-than-fifteen-bytes-" : "s") + std::to_string(i));
    FirstSeen seen;
    seen.note(kAnn, {ids[0], ids[1]}, kFirstDay);
    seen.note(kAnn, ids, kFirstDay.addDays(1));
    const FirstSeen::Record *record = seen.recordOf(kAnn);
    QVERIFY(record);

    const auto dayOf = [](int i) { return kFirstDay.toJulianDay() + (i < 2 ? 0 : 1); };
    // The cursor is a position into the record that is kept between calls. Each lookup must find
    // its id wherever the cursor stands: in order, backwards in steps of three, and from a cursor
    // far past the end.
    std::size_t cursor = 0;
    for (int i = 0; i < 40; ++i)
        QCOMPARE(record->firstDay(ids[static_cast<std::size_t>(i)], cursor), std::optional<qint64>(dayOf(i)));
    QCOMPARE(record->firstDay("unknown", cursor), std::nullopt);
    cursor = 0;
    for (int i = 39; i >= 0; i -= 3)
        QCOMPARE(record->firstDay(ids[static_cast<std::size_t>(i)], cursor), std::optional<qint64>(dayOf(i)));
    cursor = 1000;
    QCOMPARE(record->firstDay(ids[1], cursor), std::optional<qint64>(dayOf(1)));
    // Starting from 1000, finding ids[1] leaves the cursor at 2, so it is moved back into range
    // instead of staying past the end.
    QCOMPARE(cursor, std::size_t(2));
}

void TestFirstSeen::copyAnswersOnItsOwn()
{
    FirstSeen seen;
    seen.note(kAnn, {"short", "a-long-unique-id-of-more-than-fifteen-bytes"}, kFirstDay);
    // The copy must hold its own data. Noting on the original and then replacing it must not
    // change what the copy answers, for short and long ids alike.
    FirstSeen copy = seen;
    seen.note(kAnn, {"other"}, kFirstDay.addDays(2));
    seen = FirstSeen();
    QCOMPARE(copy.daysSince(kAnn, "short", kFirstDay.addDays(1)), std::optional<qint64>(1));
    QCOMPARE(copy.daysSince(kAnn, "a-long-unique-id-of-more-than-fifteen-bytes", kFirstDay.addDays(1)),
             std::optional<qint64>(1));
    // "other" was noted only on the original, after the copy was made.
    QCOMPARE(copy.daysSince(kAnn, "other", kFirstDay.addDays(2)), std::nullopt);
}

void TestFirstSeen::pathBesideSettings()
{
    // The record file sits beside the settings file, with "-seen.json" in place of ".ini".
    QCOMPARE(firstSeenPath("/home/ann/.config/vellmo/Vellmo.ini"),
             std::string("/home/ann/.config/vellmo/Vellmo-seen.json"));
}

void TestFirstSeen::roundTripKeepsEveryByte()
{
    FirstSeen seen;
    // The account key holds a non-ASCII letter, a tab, a percent sign, an at sign, a quote and a
    // colon, so account keys are escaped too.
    const std::string oddAccount = "zoë\t%@\"server\":110";
    seen.note(kAnn, {everyOddByte(), "plain", "with space"}, kFirstDay);
    // Constructing the string with an explicit length of 9 keeps the zero byte inside the id; a
    // plain C string literal would cut it there.
    seen.note(kAnn, {everyOddByte(), "plain", "with space", std::string("zero\0byte", 9)}, kFirstDay.addDays(2));
    // A first day 400 days earlier gives 400 when asked about on the fixed first day.
    seen.note(oddAccount, {"x"}, kFirstDay.addDays(-400));

    const std::string path = firstSeenPath(files.freshPath());
    seen.save(path);
    QCOMPARE(modeOf(path), 0600u);
    const QByteArray text = QByteArray::fromStdString(readAll(path));
    QJsonParseError error{};
    QVERIFY(QJsonDocument::fromJson(text, &error).isObject());
    // Days are written as year-month-day text, and a blank in an id is written as %20.
    QVERIFY(text.contains("\"plain\": \"2024-03-01\""));
    QVERIFY(text.contains("\"with%20space\""));

    FirstSeen loaded;
    QCOMPARE(loaded.load(path), QString());
    // Equality covers every account and id. The lookups after it check the zero-byte id (noted two
    // days in, so 0 days old), the odd-byte id (2 days old) and the odd account.
    QVERIFY(loaded == seen);
    QCOMPARE(loaded.daysSince(kAnn, std::string("zero\0byte", 9), kFirstDay.addDays(2)), std::optional<qint64>(0));
    QCOMPARE(loaded.daysSince(kAnn, everyOddByte(), kFirstDay.addDays(2)), std::optional<qint64>(2));
    QCOMPARE(loaded.daysSince(oddAccount, "x", kFirstDay), std::optional<qint64>(400));
}

void TestFirstSeen::missingFileIsEmpty()
{
    FirstSeen seen;
    seen.note(kAnn, {"a"}, kFirstDay);
    // Loading a missing file succeeds with no message and empties the record, dropping what was
    // only in memory.
    QCOMPARE(seen.load(firstSeenPath(files.freshPath())), QString());
    QVERIFY(seen.isEmpty());
}

void TestFirstSeen::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("ids"); // what the record of kAnn keeps
    QTest::addColumn<QString>("problem");    // the start of what load() tells

    const QByteArray ann = "\"ann@pop.example.org:995\"";
    QTest::newRow("empty") << QByteArray() << QByteArrayList{}
                           << "The record of when messages were first seen is damaged";
    QTest::newRow("cut-short") << QByteArray("{\"accounts\": {" + ann + ": {\"a\": \"2024-03-0") << QByteArrayList{}
                               << "The record of when messages were first seen is damaged";
    QTest::newRow("not-an-object") << QByteArray("[1, 2]") << QByteArrayList{}
                                   << "The record of when messages were first seen is damaged (no object)";
    QTest::newRow("binary") << QByteArray("\xff\x00\x01", 3) << QByteArrayList{}
                            << "The record of when messages were first seen is damaged";
    // Readable JSON keeps its good entries, and each bad one is skipped and counted. The eight bad
    // entries are an impossible day, a number as a day, a bad escape, a short escape, a raw blank,
    // an empty id, an account key with a bad escape, and an account that is not an object. "%41"
    // is kept as "A" beside "a", and the unknown top-level key is passed over.
    QTest::newRow("damaged-entries-left-out")
        << QByteArray("{\"accounts\": {" + ann
                      + ": {\"a\": \"2024-03-01\", \"b\": \"2024-02-30\", \"c\": 5, \"%G1\": \"2024-03-01\","
                        " \"%4\": \"2024-03-01\", \"d e\": \"2024-03-01\", \"\": \"2024-03-01\","
                        " \"%41\": \"2024-01-01\"},"
                        " \"bad%\": {\"x\": \"2024-03-01\"}, \"bob\": 7}, \"later\": true}")
        << QByteArrayList{"A", "a"}
        << "8 damaged entries of the record of when messages were first seen were left out.";
    QTest::newRow("fine") << QByteArray("{\"accounts\": {" + ann + ": {\"a\": \"2024-03-01\"}}}") << QByteArrayList{"a"}
                          << "";
}

void TestFirstSeen::damagedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, ids);
    QFETCH(QString, problem);
    const std::string path = firstSeenPath(files.emptyDirectoryPath());
    writeAll(path, content.toStdString());
    FirstSeen seen;
    // Bob's in-memory id must be gone after any load, damaged or not, so load replaces the record
    // instead of merging into it.
    seen.note(kBob, {"kept-only-in-memory"}, kFirstDay);
    const QString told = seen.load(path);
    QCOMPARE(recordedIds(seen, kAnn), ids);
    QCOMPARE(recordedIds(seen, kBob), QByteArrayList{});
    // A readable file with no damage must give an empty message; otherwise only the start of the
    // message is compared.
    if (problem.isEmpty())
        QCOMPARE(told, QString());
    else
        QVERIFY2(told.startsWith(problem), qPrintable(told));
}

void TestFirstSeen::failedWrite_data()
{
    addWriteFailureRows();
}

void TestFirstSeen::failedWrite()
{
    QFETCH(QString, how);
    FirstSeen old;
    old.note(kAnn, {"old"}, kFirstDay);
    // The old content is made by saving a real record to a scratch path, so it is exactly what
    // save writes.
    const std::string oldText = [&] {
        const std::string scratch = firstSeenPath(files.freshPath());
        old.save(scratch);
        return readAll(scratch);
    }();
    const FailingPlace place = failingPlace(files, how, QStringLiteral("Vellmo-seen.json"), oldText);
    const QStringList entriesBefore = entries(place.dir);

    FirstSeen larger = old;
    // The larger record holds three ids against one, so its text outgrows the old file and passes
    // the size cap on a full disk.
    larger.note(kAnn, {"old", "new", "newer"}, kFirstDay.addDays(1));
    bool limited = true;
    const QString message =
        failedWriteMessage(place, oldText.size(), [&place, &larger] { larger.save(place.path); }, limited);
    QVERIFY(limited);
    QCOMPARE(message, QString::fromStdString("Unable to write to " + place.path));
    QCOMPARE(entries(place.dir), entriesBefore);
    if (!place.oldPath.empty())
        QCOMPARE(readAll(place.oldPath), oldText);
    // On a full disk the file at the same path must still load cleanly to the old record.
    if (place.fullDisk) {
        FirstSeen loaded;
        QCOMPARE(loaded.load(place.path), QString());
        QVERIFY(loaded == old);
    }
}

VELLMO_TEST_CLASS(TestFirstSeen);
#include "rules_firstseen.moc"
