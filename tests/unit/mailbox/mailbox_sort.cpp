// The listed messages sorted by number, size, sender, subject or date: whole messages moved,
// the order handed back to the list, dates across the clocks going back, and the text keys.
#include "MailboxTests.h"
#include "TestClasses.h"

#include <QTest>

#include <ctime>

using namespace vellmo;
using namespace vellmo::test::mailbox;

namespace {

QList<qint64> sizesOf(const Mailbox &mailbox)
{
    QList<qint64> sizes;
    for (int i = 0; i < mailbox.count(); ++i)
        sizes << mailbox.at(i).size;
    return sizes;
}

// Messages whose headers are given as "number|From|Subject|Date" (the header's texts, decoded
// as the session decodes them; "~" for a field the header lacks), or as "number" alone for
// a message whose header has not been read.
Mailbox mailboxWithHeaders(const QByteArrayList &rows)
{
    Mailbox mailbox;
    for (const QByteArray &row : rows) {
        const QByteArrayList fields = row.split('|');
        Message message;
        message.number = fields[0].toUInt();
        message.size = 100;
        if (fields.size() == 4) {
            auto headers = std::make_shared<HeaderValues>();
            const auto field = [&](int i) -> std::optional<std::string> {
                if (fields[i] == "~")
                    return std::nullopt;
                return fields[i].toStdString();
            };
            headers->from = field(1);
            headers->subject = field(2);
            if (const std::optional<std::string> date = field(3)) {
                try {
                    headers->utcDate = parseHeaderDateUtc(*date);
                    headers->date = utcToLocal(*headers->utcDate);
                } catch (const std::exception &) {
                    // A date that does not parse is left unknown, as the session leaves it.
                }
            }
            message.headers = std::move(headers);
        }
        mailbox.append(std::move(message));
    }
    return mailbox;
}

} // namespace

class TestMailboxSort : public QObject {
    Q_OBJECT

private slots:
    void sort_data();
    void sort();
    void sortMovesWholeMessages();
    void sortTwiceReportsPositionsOfTheFirstSort();
    void dateOrderAcrossTheClocksGoingBack();
    void sortByHeaders_data();
    void sortByHeaders();
    void textSortKeys_data();
    void textSortKeys();
};

// listing: the messages as listed; then the key and direction; numbers: the messages in their
// new order; order: for each new position, the index the message had before.
void TestMailboxSort::sort_data()
{
    QTest::addColumn<Listing>("listing");
    QTest::addColumn<bool>("bySize");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<quint32>>("numbers");
    QTest::addColumn<QList<int>>("order");

    const Listing mixed{{3, 500}, {1, 200}, {4, 900}, {2, 100}};
    QTest::newRow("number-ascending")
        << mixed << false << false << QList<quint32>{1, 2, 3, 4} << QList<int>{1, 3, 0, 2};
    QTest::newRow("number-descending")
        << mixed << false << true << QList<quint32>{4, 3, 2, 1} << QList<int>{2, 0, 3, 1};
    QTest::newRow("size-ascending") << mixed << true << false << QList<quint32>{2, 1, 3, 4} << QList<int>{3, 1, 0, 2};
    QTest::newRow("size-descending") << mixed << true << true << QList<quint32>{4, 3, 1, 2} << QList<int>{2, 0, 1, 3};

    const Listing sorted{{1, 10}, {2, 20}, {3, 30}};
    QTest::newRow("already-in-order") << sorted << false << false << QList<quint32>{1, 2, 3} << QList<int>{0, 1, 2};
    QTest::newRow("reversed") << sorted << true << true << QList<quint32>{3, 2, 1} << QList<int>{2, 1, 0};

    // Equal sizes keep the order they had, in either direction.
    const Listing equalSizes{{1, 50}, {2, 70}, {3, 50}, {4, 70}, {5, 50}};
    QTest::newRow("equal-sizes-ascending-stable")
        << equalSizes << true << false << QList<quint32>{1, 3, 5, 2, 4} << QList<int>{0, 2, 4, 1, 3};
    QTest::newRow("equal-sizes-descending-stable")
        << equalSizes << true << true << QList<quint32>{2, 4, 1, 3, 5} << QList<int>{1, 3, 0, 2, 4};
    const Listing allEqual{{4, 9}, {2, 9}, {3, 9}};
    QTest::newRow("all-sizes-equal-descending")
        << allEqual << true << true << QList<quint32>{4, 2, 3} << QList<int>{0, 1, 2};
    // A number listed twice: the two keep their order too.
    const Listing twice{{2, 1}, {1, 2}, {2, 3}};
    QTest::newRow("number-listed-twice-stable")
        << twice << false << true << QList<quint32>{2, 2, 1} << QList<int>{0, 2, 1};

    // A size the list did not give counts below every size, zero included.
    const Listing unknown{{1, 0}, {2, -1}, {3, 5}, {4, -1}};
    QTest::newRow("unknown-size-first-ascending")
        << unknown << true << false << QList<quint32>{2, 4, 1, 3} << QList<int>{1, 3, 0, 2};
    QTest::newRow("unknown-size-last-descending")
        << unknown << true << true << QList<quint32>{3, 1, 2, 4} << QList<int>{2, 0, 1, 3};

    // Values past 32 bits signed: numbers up to the largest, sizes beyond 4 GB.
    const Listing large{{4294967295u, 3000000000LL}, {2147483648u, 6000000000LL}, {1, 2147483647LL}};
    QTest::newRow("large-numbers-ascending")
        << large << false << false << QList<quint32>{1, 2147483648u, 4294967295u} << QList<int>{2, 1, 0};
    QTest::newRow("large-sizes-descending")
        << large << true << true << QList<quint32>{2147483648u, 4294967295u, 1} << QList<int>{1, 0, 2};

    QTest::newRow("one-message") << Listing{{7, -1}} << true << true << QList<quint32>{7} << QList<int>{0};
}

void TestMailboxSort::sort()
{
    QFETCH(Listing, listing);
    QFETCH(bool, bySize);
    QFETCH(bool, descending);
    QFETCH(QList<quint32>, numbers);
    QFETCH(QList<int>, order);

    Mailbox mailbox = mailboxOf(listing);
    const QList<int> returned = listOf(mailbox.sort(bySize ? Key::Size : Key::Number, descending));
    QCOMPARE(numbersOf(mailbox), numbers);
    QCOMPARE(returned, order);
    // The order says where each message came from.
    for (int i = 0; i < returned.size(); ++i) {
        QCOMPARE(mailbox.at(i).number, listing[returned[i]].first);
        QCOMPARE(mailbox.at(i).size, listing[returned[i]].second);
    }
}

void TestMailboxSort::sortMovesWholeMessages()
{
    Mailbox mailbox = mailboxOf({{1, 300}, {2, 100}, {3, 200}});
    mailbox.at(0).deletionSent = true;
    mailbox.at(1).headers = std::make_shared<HeaderValues>();
    mailbox.at(1).headers->from = "bob@example.com";
    mailbox.at(1).headers->subject = "hello";

    mailbox.sort(Key::Size, false);
    QCOMPARE(numbersOf(mailbox), (QList<quint32>{2, 3, 1}));
    QCOMPARE(sizesOf(mailbox), (QList<qint64>{100, 200, 300}));
    QVERIFY(mailbox.at(0).headers);
    QCOMPARE(mailbox.at(0).headers->from, std::optional<std::string>("bob@example.com"));
    QCOMPARE(mailbox.at(0).headers->subject, std::optional<std::string>("hello"));
    QVERIFY(!mailbox.at(0).deletionSent);
    QVERIFY(!mailbox.at(1).headers);
    QVERIFY(!mailbox.at(1).deletionSent);
    QVERIFY(mailbox.at(2).deletionSent);
    QVERIFY(!mailbox.at(2).headers);
}

// The order a sort returns refers to the positions right before it, not to the list's order.
void TestMailboxSort::sortTwiceReportsPositionsOfTheFirstSort()
{
    Mailbox mailbox = mailboxOf({{1, 30}, {2, 10}, {3, 20}});
    QCOMPARE(listOf(mailbox.sort(Key::Size, false)), (QList<int>{1, 2, 0}));
    QCOMPARE(numbersOf(mailbox), (QList<quint32>{2, 3, 1}));
    QCOMPARE(listOf(mailbox.sort(Key::Number, false)), (QList<int>{2, 0, 1}));
    QCOMPARE(numbersOf(mailbox), (QList<quint32>{1, 2, 3}));
    // Sorting what is already in order changes nothing.
    QCOMPARE(listOf(mailbox.sort(Key::Number, false)), (QList<int>{0, 1, 2}));
}

// When the clocks go back, an hour of local time comes twice: 00:30 UT is 02:30 summer time
// in Berlin, and 01:10 UT, forty minutes later, is 02:10 winter time. Dates sort by the instant.
void TestMailboxSort::dateOrderAcrossTheClocksGoingBack()
{
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    Mailbox mailbox = mailboxWithHeaders({"1|a|x|Sun, 27 Oct 2024 01:10:00 +0000",
                                          "2|a|x|Sun, 27 Oct 2024 00:30:00 +0000",
                                          "3|a|x|Sun, 27 Oct 2024 02:20:00 +0100"});
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    // Local times 02:10, 02:30 and 02:20: their order would be 1, 3, 2.
    mailbox.sort(Key::Date, false);
    QList<quint32> numbers;
    for (int i = 0; i < mailbox.count(); ++i)
        numbers << mailbox.at(i).number;
    QCOMPARE(numbers, (QList<quint32>{2, 1, 3}));
}

void TestMailboxSort::sortByHeaders_data()
{
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<quint32>>("numbers");
    const int from = int(Key::From);
    const int subject = int(Key::Subject);
    const int date = int(Key::Date);

    // Letter case aside; equal keys keep their order in either direction.
    const QByteArrayList subjects{"1|a|banana|~", "2|a|Apple|~", "3|a|cherry|~", "4|a|APPLE|~", "5|a|apple|~"};
    QTest::newRow("subject-ascending") << subjects << subject << false << QList<quint32>{2, 4, 5, 1, 3};
    QTest::newRow("subject-descending") << subjects << subject << true << QList<quint32>{3, 1, 2, 4, 5};
    // Headers not read yet, and subjects the header lacks, go last in both directions, in
    // the order they had.
    const QByteArrayList partly{"1", "2|a|b|~", "3|a|~|~", "4|a|A|~", "5", "6|a||~"};
    QTest::newRow("unknown-subjects-last-ascending") << partly << subject << false << QList<quint32>{6, 4, 2, 1, 3, 5};
    QTest::newRow("unknown-subjects-last-descending") << partly << subject << true << QList<quint32>{2, 4, 6, 1, 3, 5};
    QTest::newRow("nothing-known-keeps-the-order") << QByteArrayList{"3", "1", "2"} << subject << true
                                                   << QList<quint32>{3, 1, 2};
    // Decoded bytes that are no UTF-8 count one character per byte, as the list shows them:
    // "\xC9mile" is "\u00C9mile", folded to "\u00E9mile", after every ASCII letter.
    QTest::newRow("subject-utf8-and-latin1")
        << QByteArrayList{"1|a|\xC3\x89mile|~", "2|a|\xC9MILE|~", "3|a|zebra|~"} << subject << false
        << QList<quint32>{3, 1, 2};

    const QByteArrayList senders{"1|bob@example.org|x|~", "2|Alice <alice@example.org>|x|~", "3", "4|~|x|~",
                              "5|alice <ALICE@example.org>|x|~"};
    QTest::newRow("from-ascending") << senders << from << false << QList<quint32>{2, 5, 1, 3, 4};
    QTest::newRow("from-descending") << senders << from << true << QList<quint32>{1, 2, 5, 3, 4};

    // By the instant, not by the text: 09:00 -0500 is 14:00 UT, 12:30 +0200 is 10:30 UT.
    const QByteArrayList dates{
        "1|a|x|Tue, 06 Jan 2004 09:00:00 -0500", "2|a|x|Tue, 06 Jan 2004 12:30:00 +0200",
        "3|a|x|Tue, 06 Jan 2004 11:00:00 +0000", "4|a|x|not a date",
        "5",
        "6|a|x|~",
        "7|a|x|Tue, 06 Jan 2004 13:00:00 +0200", // 11:00 UT, as message 3
        "8|a|x|31 Dec 2003 23:59:59 GMT",
    };
    QTest::newRow("date-ascending") << dates << date << false << QList<quint32>{8, 2, 3, 7, 1, 4, 5, 6};
    QTest::newRow("date-descending") << dates << date << true << QList<quint32>{1, 3, 7, 2, 8, 4, 5, 6};
}

void TestMailboxSort::sortByHeaders()
{
    QFETCH(QByteArrayList, rows);
    QFETCH(int, key);
    QFETCH(bool, descending);
    QFETCH(QList<quint32>, numbers);

    Mailbox mailbox = mailboxWithHeaders(rows);
    const QList<int> returned = listOf(mailbox.sort(Key(key), descending));
    QCOMPARE(numbersOf(mailbox), numbers);
    // The order says where each message came from, and each took its header along.
    for (int i = 0; i < returned.size(); ++i) {
        QCOMPARE(mailbox.at(i).number, rows[returned[i]].split('|').first().toUInt());
        QCOMPARE(bool(mailbox.at(i).headers), rows[returned[i]].contains('|'));
    }
    QCOMPARE(mailbox.indexOf(numbers.first()), 0);
}

void TestMailboxSort::textSortKeys_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::newRow("ascii") << QByteArray("Re: Hello WORLD") << QStringLiteral("re: hello world");
    QTest::newRow("utf8") << QByteArray("\xC3\x89MILE") << QStringLiteral("\u00E9mile");
    QTest::newRow("latin1") << QByteArray("\xC9MILE") << QStringLiteral("\u00E9mile");
    QTest::newRow("greek") << QByteArray("\xCE\xA3\xCE\xB1") << QStringLiteral("\u03C3\u03B1");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestMailboxSort::textSortKeys()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QCOMPARE(textSortKey(bytes.toStdString()), key);
}

VELLMO_TEST_CLASS(TestMailboxSort);

#include "mailbox_sort.moc"
