// The listed messages found by their numbers: after listing, appending, removing, sorting and
// clearing; and removals that keep what each message carries.
#include "MailboxTests.h"
#include "TestClasses.h"

#include <QTest>

#include <limits>

using namespace vellmo;
using namespace vellmo::test::mailbox;

namespace {

// Builds messages numbered 1 to count, each with a size of n * 100 (message 3 has size 300), so a
// test can tell from a size alone whether a message kept its own data after being moved.
Mailbox numbered(int count)
{
    Listing listing;
    for (int n = 1; n <= count; ++n)
        listing.append({static_cast<quint32>(n), n * 100});
    return mailboxOf(listing);
}

} // namespace

// Checks that indexOf keeps finding each number at its current position after every change to the
// mailbox.
class TestMailboxIndex : public QObject {
    Q_OBJECT

private slots:
    void emptyMailbox();
    void indexOfListedNumbers();
    void numberListedTwiceFindsTheFirst();
    void indexOfAfterAppend();
    void indexOfAfterRemoveAt();
    void indexOfAfterSort();
    void indexOfAfterClear();
    void removeAt_data();
    void removeAt();
    void removeAtKeepsWhatEachMessageCarries();
};

void TestMailboxIndex::emptyMailbox()
{
    Mailbox mailbox;
    QVERIFY(mailbox.isEmpty());
    QCOMPARE(mailbox.count(), 0);
    // On an empty mailbox, any number is reported as absent with -1.
    QCOMPARE(mailbox.indexOf(1), -1);
    // Sorting nothing hands back an empty order.
    QCOMPARE(listOf(mailbox.sort(Key::Size, true)), QList<int>{});
    // Removing an empty set of indexes from an empty mailbox must leave it unchanged.
    mailbox.removeAt({});
    QVERIFY(mailbox.isEmpty());
}

void TestMailboxIndex::indexOfListedNumbers()
{
    // Numbers as a server may list them: not in order, with gaps.
    const Mailbox mailbox = mailboxOf({{7, 10}, {2, 20}, {4000000000u, 30}, {3, 40}});
    QVERIFY(!mailbox.isEmpty());
    QCOMPARE(mailbox.count(), 4);
    QCOMPARE(mailbox.indexOf(7), 0);
    QCOMPARE(mailbox.indexOf(2), 1);
    // 4000000000 is past the signed 32-bit range, and it must still be found at its listed
    // position.
    QCOMPARE(mailbox.indexOf(4000000000u), 2);
    QCOMPARE(mailbox.indexOf(3), 3);
    QCOMPARE(mailbox.indexOf(1), -1);
    QCOMPARE(mailbox.indexOf(0), -1);
    QCOMPARE(mailbox.indexOf(8), -1);
    // The largest 32-bit number is not listed here, so the lookup must report it as absent.
    QCOMPARE(mailbox.indexOf(std::numeric_limits<std::uint32_t>::max()), -1);
}

void TestMailboxIndex::numberListedTwiceFindsTheFirst()
{
    const Mailbox mailbox = mailboxOf({{1, 10}, {5, 20}, {2, 30}, {5, 40}, {5, 50}});
    // Number 5 sits at indexes 1, 3 and 4. The lookup gives 1, and size 20 confirms that index 1
    // is the first 5.
    QCOMPARE(mailbox.indexOf(5), 1);
    QCOMPARE(mailbox.at(mailbox.indexOf(5)).size, qint64(20));

    // Also when the second one is appended after the first was found.
    Mailbox growing = mailboxOf({{9, 1}});
    QCOMPARE(growing.indexOf(9), 0);
    Message again;
    again.number = 9;
    again.size = 2;
    growing.append(again);
    // A duplicate appended after the first was looked up must not take over the earlier index.
    QCOMPARE(growing.indexOf(9), 0);
}

void TestMailboxIndex::indexOfAfterAppend()
{
    Mailbox mailbox = mailboxOf({{1, 10}, {2, 20}});
    QCOMPARE(mailbox.indexOf(3), -1); // asked before the message is there
    Message third;
    third.number = 3;
    mailbox.append(third);
    QCOMPARE(mailbox.indexOf(3), 2);
    QCOMPARE(mailbox.indexOf(1), 0);
    QCOMPARE(mailbox.count(), 3);
    // A message appended without a size reads back as -1, the size for one the list did not give.
    QCOMPARE(mailbox.at(2).size, qint64(-1));
}

void TestMailboxIndex::indexOfAfterRemoveAt()
{
    Mailbox mailbox = numbered(6);
    QCOMPARE(mailbox.indexOf(6), 5); // looked up before the change
    // Indexes 1 and 3 hold numbers 2 and 4. The messages after them shift down, so number 6 moves
    // from index 5 to index 3.
    mailbox.removeAt({1, 3});
    QCOMPARE(numbersOf(mailbox), (QList<quint32>{1, 3, 5, 6}));
    QCOMPARE(mailbox.indexOf(1), 0);
    QCOMPARE(mailbox.indexOf(2), -1);
    QCOMPARE(mailbox.indexOf(3), 1);
    QCOMPARE(mailbox.indexOf(4), -1);
    QCOMPARE(mailbox.indexOf(5), 2);
    QCOMPARE(mailbox.indexOf(6), 3);

    // And appending after a removal puts the new message at the end.
    Message seventh;
    seventh.number = 7;
    mailbox.append(seventh);
    // After the removal four messages are left, so the new message lands at index 4.
    QCOMPARE(mailbox.indexOf(7), 4);
}

void TestMailboxIndex::indexOfAfterSort()
{
    Mailbox mailbox = mailboxOf({{1, 300}, {2, 100}, {3, 200}});
    QCOMPARE(mailbox.indexOf(1), 0);
    // Sizes 300, 100 and 200 sort ascending into numbers 2, 3, 1. The lookups must follow the
    // moved messages.
    mailbox.sort(Key::Size, false);
    QCOMPARE(mailbox.indexOf(2), 0);
    QCOMPARE(mailbox.indexOf(3), 1);
    QCOMPARE(mailbox.indexOf(1), 2);
    // A descending sort by number reverses the mailbox to 3, 2, 1.
    mailbox.sort(Key::Number, true);
    QCOMPARE(mailbox.indexOf(3), 0);
    QCOMPARE(mailbox.indexOf(2), 1);
    QCOMPARE(mailbox.indexOf(1), 2);
}

void TestMailboxIndex::indexOfAfterClear()
{
    Mailbox mailbox = numbered(3);
    QCOMPARE(mailbox.indexOf(2), 1);
    mailbox.clear();
    QVERIFY(mailbox.isEmpty());
    QCOMPARE(mailbox.indexOf(2), -1);
    Message listedAgain;
    listedAgain.number = 2;
    // After a clear, positions start again from 0, and numbers listed before the clear are no
    // longer found.
    mailbox.append(listedAgain);
    QCOMPARE(mailbox.indexOf(2), 0);
    QCOMPARE(mailbox.indexOf(1), -1);
}

void TestMailboxIndex::removeAt_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QList<quint32>>("left");

    // Each row gives how many messages to make, the indexes to remove in ascending order, and the
    // numbers left. For example, in "scattered" indexes 0, 3, 4 and 7 hold numbers 1, 4, 5 and 8.
    QTest::newRow("none") << 4 << QList<int>{} << QList<quint32>{1, 2, 3, 4};
    QTest::newRow("first") << 4 << QList<int>{0} << QList<quint32>{2, 3, 4};
    QTest::newRow("last") << 4 << QList<int>{3} << QList<quint32>{1, 2, 3};
    QTest::newRow("scattered") << 8 << QList<int>{0, 3, 4, 7} << QList<quint32>{2, 3, 6, 7};
    QTest::newRow("every-other") << 6 << QList<int>{1, 3, 5} << QList<quint32>{1, 3, 5};
    QTest::newRow("a-run-in-the-middle") << 6 << QList<int>{2, 3, 4} << QList<quint32>{1, 2, 6};
    QTest::newRow("all") << 3 << QList<int>{0, 1, 2} << QList<quint32>{};
    QTest::newRow("only-message") << 1 << QList<int>{0} << QList<quint32>{};
}

void TestMailboxIndex::removeAt()
{
    QFETCH(int, count);
    QFETCH(QList<int>, indexes);
    QFETCH(QList<quint32>, left);

    Mailbox mailbox = numbered(count);
    // The indexes are passed as a std::vector<int>.
    mailbox.removeAt(std::vector<int>(indexes.begin(), indexes.end()));
    QCOMPARE(numbersOf(mailbox), left);
    QCOMPARE(mailbox.count(), left.size());
    QCOMPARE(mailbox.isEmpty(), left.isEmpty());
    // Each message that stays keeps its own size.
    for (int i = 0; i < mailbox.count(); ++i)
        QCOMPARE(mailbox.at(i).size, qint64(mailbox.at(i).number) * 100);
}

void TestMailboxIndex::removeAtKeepsWhatEachMessageCarries()
{
    Mailbox mailbox = numbered(4);
    for (int i = 0; i < mailbox.count(); ++i) {
        // Even-numbered messages are marked as having their deletion sent. Each message gets its
        // own headers with the subject "subject n".
        mailbox.at(i).deletionSent = mailbox.at(i).number % 2 == 0;
        mailbox.at(i).headers = std::make_shared<HeaderValues>();
        mailbox.at(i).headers->subject = "subject " + std::to_string(mailbox.at(i).number);
    }
    // Indexes 0 and 2 hold the odd numbers 1 and 3. The survivors 2 and 4 must still carry their
    // own flag and subject, which shows that the data moves with each message and does not stay at
    // its old position.
    mailbox.removeAt({0, 2});
    QCOMPARE(numbersOf(mailbox), (QList<quint32>{2, 4}));
    QVERIFY(mailbox.at(0).deletionSent);
    QVERIFY(mailbox.at(1).deletionSent);
    QCOMPARE(mailbox.at(0).headers->subject, std::optional<std::string>("subject 2"));
    QCOMPARE(mailbox.at(1).headers->subject, std::optional<std::string>("subject 4"));
}

VELLMO_TEST_CLASS(TestMailboxIndex);

#include "mailbox_index.moc"
