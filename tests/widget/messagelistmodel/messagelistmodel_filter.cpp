// The filter over the message list's model: the search keys the list model keeps (made once,
// made anew when a message changes, following sorts and the resets of many deletions), the
// rows shown for the words typed against every row tested afresh, the rows shown following
// appended, changed, removed and sorted messages, the selection, keys made in slices for a big
// list, and the notifications passed through unchanged while no word is typed. The filter runs
// under QAbstractItemModelTester throughout.
#include "MessageListModelTests.h"
#include "TestClasses.h"
#include "text/DisplayText.h"
#include "text/SearchText.h"
#include "ui/main/MessageFilterModel.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

using vellmo::HeaderValues;
using vellmo::Mailbox;
using vellmo::Message;
using namespace vellmo::test::listmodel;

namespace {

Message filterableMessage(std::uint32_t number, std::optional<std::string> from, std::optional<std::string> subject)
{
    Message m = message(number);
    auto headers = std::make_shared<HeaderValues>();
    headers->from = std::move(from);
    headers->subject = std::move(subject);
    m.headers = std::move(headers);
    return m;
}

// A list, its model and the filter over it, checked by the model tester from the start.
struct FilterFixture : Fixture {
    MessageFilterModel filter{&model};
    QAbstractItemModelTester filterTester{&filter, QAbstractItemModelTester::FailureReportingMode::QtTest};

    QStringList shown() const
    {
        QStringList numbers;
        for (int row = 0; row < filter.rowCount(); ++row)
            numbers << filter.index(row, MessageListModel::NumberColumn).data().toString();
        return numbers;
    }
};

const char *const kSenders[] = {"Alice M\xC3\xBCller <alice@example.org>", "bob@example.org",
                                "Zo\xC3\xAB Adams <zoe@example.net>", "CAROL <carol@example.com>",
                                "\xEF\xAC\x81nance <office@example.org>"};
const char *const kSubjects[] = {"Gr\u00FC\u00DFe aus K\u00F6ln", "Meeting notes", "Re: meeting",
                                 "INVOICE 2024", "caf\xC3\xA9 at noon"};

// Messages 1..count, with senders and subjects from the lists above in changing pairs; every
// seventh without headers.
void fillFilterable(FilterFixture &f, int count)
{
    for (int n = 1; n <= count; ++n) {
        if (n % 7 == 0)
            f.list.append(message(static_cast<std::uint32_t>(n)));
        else
            f.list.append(filterableMessage(static_cast<std::uint32_t>(n), kSenders[n % 5], kSubjects[(n / 5) % 5]));
    }
    f.list.flush();
}

// The numbers of the rows that hold every word, found apart from the filter: each word looked
// for in the sender and in the subject as the list shows them.
QStringList expectedRows(const FilterFixture &f, const QString &text)
{
    QStringList numbers;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int row = 0; row < f.model.rowCount(); ++row) {
        const QString from = vellmo::searchKey(f.model.index(row, MessageListModel::FromColumn).data().toString());
        const QString subject = vellmo::searchKey(f.model.index(row, MessageListModel::SubjectColumn).data().toString());
        bool all = true;
        for (const QString &word : words) {
            const QString key = vellmo::searchKey(word);
            all = all && (from.contains(key) || subject.contains(key));
        }
        if (all)
            numbers << f.model.index(row, MessageListModel::NumberColumn).data().toString();
    }
    return numbers;
}

void giveHeaders(MessageList &list, int index, const char *from, const char *subject)
{
    auto headers = std::make_shared<HeaderValues>();
    headers->from = from;
    headers->subject = subject;
    list.change(index, [&headers](Message &m) { m.headers = std::move(headers); });
}

} // namespace

class TestMessageListModelFilter : public QObject {
    Q_OBJECT

private slots:
    void searchKeys();
    void keysFollowTheList();
    void filtersAsTyped_data();
    void filtersAsTyped();
    void followsTheList();
    void manyChangesAtOnce();
    void selectionFollows();
    void keysInSlices();
    void captionsWithoutRows();
    void noWordPassesThrough();
};

void TestMessageListModelFilter::searchKeys()
{
    Fixture f;
    f.list.append(filterableMessage(1, "Alice M\xC3\xBCller <alice@example.org>", "Re: \xEF\xAC\x81le"));
    f.list.append(message(2));
    f.list.append(filterableMessage(3, "a\nb", std::nullopt));
    f.list.flush();
    QVERIFY(!f.model.hasSearchKey(0));
    // Sender and subject as the cells show them, letter case and accents aside.
    QCOMPARE(f.model.searchKeyAt(0), QStringLiteral("alice muller <alice@example.org>\nre: file"));
    QVERIFY(f.model.hasSearchKey(0));
    QCOMPARE(f.model.searchKeyAt(1), QStringLiteral("-\n-"));
    // A line feed in a sender shows as "^J": the only line feed of a key parts the two fields.
    QCOMPARE(f.model.searchKeyAt(2), QStringLiteral("a^jb\n-"));
    QCOMPARE(f.model.searchKeyAt(3), QString());
    QCOMPARE(f.model.searchKeyAt(-1), QString());

    // A field of megabytes counts with as much as a view lays out.
    f.list.append(filterableMessage(4, std::string(3000, 'x') + "tail", "s"));
    f.list.flush();
    QVERIFY(f.model.searchKeyAt(3).size() <= kMaxFieldChars + 10);
    QVERIFY(!f.model.searchKeyAt(3).contains(QStringLiteral("tail")));
}

void TestMessageListModelFilter::keysFollowTheList()
{
    Fixture f;
    for (std::uint32_t n = 1; n <= 200; ++n)
        f.list.append(filterableMessage(n, "sender " + std::to_string(n), "subject " + std::to_string(201 - n)));
    f.list.flush();
    for (int row = 0; row < 200; ++row)
        f.model.searchKeyAt(row);

    // A change makes the key anew.
    giveHeaders(f.list, 0, "Someone Else", "New");
    QVERIFY(!f.model.hasSearchKey(0));
    QCOMPARE(f.model.searchKeyAt(0), QStringLiteral("someone else\nnew"));

    // A sort takes the keys along.
    f.list.sort(Mailbox::SortKey::Number, true);
    QVERIFY(f.model.hasSearchKey(199));
    QCOMPARE(f.model.searchKeyAt(199), QStringLiteral("someone else\nnew"));
    QCOMPARE(f.model.searchKeyAt(0), QStringLiteral("sender 200\nsubject 1"));

    // Many scattered deletions reset the model: the messages that stay keep their keys.
    std::vector<int> gone;
    for (int index = 0; index < 200; index += 2)
        gone.push_back(index);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.list.remove(gone);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(f.model.rowCount(), 100);
    for (int row = 0; row < 100; ++row)
        QVERIFY2(f.model.hasSearchKey(row), qPrintable(QString::number(row)));
    QCOMPARE(f.model.searchKeyAt(0), QStringLiteral("sender 199\nsubject 2"));
    QCOMPARE(f.model.searchKeyAt(99), QStringLiteral("someone else\nnew"));

    // A removal of neighbours takes their keys out; a new listing starts without keys.
    f.list.remove({0, 1});
    QCOMPARE(f.model.searchKeyAt(0), QStringLiteral("sender 195\nsubject 6"));
    f.list.clear();
    f.list.append(message(1));
    f.list.flush();
    QVERIFY(!f.model.hasSearchKey(0));
}

void TestMessageListModelFilter::filtersAsTyped_data()
{
    // Each step is the field's whole text after a key: growing narrows, shrinking widens.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("a-word-letter-by-letter-and-back")
        << QStringList{"m", "me", "mee", "meet", "meeti", "meeting", "meetin", "meet", "m", ""};
    QTest::newRow("words-added-and-removed")
        << QStringList{"example", "example ", "example org", "example org alice", "example org", "org", ""};
    QTest::newRow("case-and-accents-aside") << QStringList{"KOLN", "k\u00F6ln", "GRU", "MULLER", "zoe", "CAFE"};
    QTest::newRow("compatibility-forms") << QStringList{"finance", "\uFB01n", "fin"};
    QTest::newRow("words-in-either-field") << QStringList{"alice koln", "carol invoice", "bob 2024", "- -"};
    QTest::newRow("a-word-inside-another") << QStringList{"meeting meet", "meet meeting", "eet"};
    QTest::newRow("replaced-text") << QStringList{"alice", "bob", "zzz", "zzz bob", "example"};
}

void TestMessageListModelFilter::filtersAsTyped()
{
    QFETCH(QStringList, steps);
    FilterFixture f;
    fillFilterable(f, 60);
    for (const QString &text : std::as_const(steps)) {
        f.filter.setFilterText(text);
        QVERIFY(!f.filter.isPending());
        QCOMPARE(f.filter.filterText(), text);
        QCOMPARE(f.filter.isFiltering(), !text.trimmed().isEmpty());
        QCOMPARE(f.shown(), expectedRows(f, text));
    }
}

void TestMessageListModelFilter::followsTheList()
{
    FilterFixture f;
    fillFilterable(f, 30);
    f.filter.setFilterText(QStringLiteral("meeting"));
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("meeting")));
    const QStringList before = f.shown();
    QVERIFY(before.size() >= 4);

    // Appended messages are filtered as they come.
    f.list.append(filterableMessage(31, "x", "A meeting"));
    f.list.append(filterableMessage(32, "x", "Lunch"));
    f.list.append(message(33));
    f.list.flush();
    QCOMPARE(f.shown(), before + QStringList{"31"});

    // Headers arriving show a row or hide it.
    giveHeaders(f.list, 6, "Dave", "Meeting at six"); // message 7 had none
    QVERIFY(f.shown().contains(QStringLiteral("7")));
    giveHeaders(f.list, 30, "x", "Cancelled");
    QVERIFY(!f.shown().contains(QStringLiteral("31")));
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("meeting")));

    // A dele that went out changes the number shown: the row stays, with its dash.
    const int firstShown = f.shown().first().toInt() - 1;
    f.list.change(firstShown, [](Message &m) { m.deletionSent = true; });
    QCOMPARE(f.filter.index(0, 0).data().toString(), QStringLiteral("-"));
    f.list.change(firstShown, [](Message &m) { m.deletionSent = false; });

    // Removals of runs shown and not shown.
    f.list.remove({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("meeting")));
    f.list.remove({f.model.rowCount() - 1});
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("meeting")));

    // A sort keeps the rows shown, in the new order.
    f.list.sort(Mailbox::SortKey::Number, true);
    QStringList sorted = expectedRows(f, QStringLiteral("meeting"));
    QCOMPARE(f.shown(), sorted);
    QVERIFY(f.shown().first().toInt() > f.shown().last().toInt());
    f.list.sort(Mailbox::SortKey::Subject, false);
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("meeting")));

    // Every message marked doubtful: the rows stay.
    f.list.markDoubtful();
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("meeting")));

    // A new listing.
    f.list.clear();
    QCOMPARE(f.filter.rowCount(), 0);
    fillFilterable(f, 10);
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("meeting")));
}

void TestMessageListModelFilter::manyChangesAtOnce()
{
    // Changes of many rows in one notification, and many scattered removals (a reset),
    // filter the rows anew as a whole.
    FilterFixture f;
    fillFilterable(f, 300);
    f.filter.setFilterText(QStringLiteral("example.org"));
    QSignalSpy counts(&f.filter, &MessageFilterModel::countsChanged);
    f.list.markDoubtful();
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("example.org")));
    std::vector<int> gone;
    for (int index = 1; index < 300; index += 3)
        gone.push_back(index);
    f.list.remove(gone);
    QCOMPARE(f.model.rowCount(), 200);
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("example.org")));
    QVERIFY(!counts.isEmpty());
}

void TestMessageListModelFilter::selectionFollows()
{
    FilterFixture f;
    fillFilterable(f, 30);
    QItemSelectionModel selection(&f.filter);
    const auto selectedNumbers = [&] {
        QStringList numbers;
        for (const QModelIndex &row : selection.selectedRows())
            numbers << row.data().toString();
        numbers.sort();
        return numbers;
    };
    const auto rowOf = [&](const QString &number) {
        for (int row = 0; row < f.filter.rowCount(); ++row) {
            if (f.filter.index(row, 0).data().toString() == number)
                return row;
        }
        return -1;
    };
    selection.select(f.filter.index(rowOf(QStringLiteral("11")), 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(f.filter.index(rowOf(QStringLiteral("12")), 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(f.filter.index(rowOf(QStringLiteral("12")), 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(selectedNumbers(), (QStringList{"11", "12"}));

    // Message 12 (from Zoë) stays shown and selected; 11 (from bob) goes, and leaves the
    // selection for good.
    f.filter.setFilterText(QStringLiteral("zoe"));
    QVERIFY(f.shown().contains(QStringLiteral("12")));
    QVERIFY(!f.shown().contains(QStringLiteral("11")));
    QCOMPARE(selectedNumbers(), QStringList{"12"});
    QCOMPARE(selection.currentIndex().data().toString(), QStringLiteral("12"));
    QCOMPARE(f.filter.numberAt(selection.currentIndex().row()), 12u);
    QCOMPARE(f.filter.sourceRowAt(selection.currentIndex().row()), 11);
    f.filter.setFilterText(QString());
    QCOMPARE(selectedNumbers(), QStringList{"12"});
    QCOMPARE(selection.currentIndex().row(), 11);

    // A persistent index of a row that the filter hides is gone.
    f.filter.setFilterText(QStringLiteral("alice"));
    QPersistentModelIndex first(f.filter.index(0, 0));
    const QString number = first.data().toString();
    f.filter.setFilterText(QStringLiteral("alice zzz"));
    QVERIFY(!first.isValid());
    f.filter.setFilterText(QStringLiteral("alice"));
    QCOMPARE(f.filter.index(0, 0).data().toString(), number);
}

void TestMessageListModelFilter::keysInSlices()
{
    // More keys to make than at once: they are made on the event loop, and the rows shown
    // stay those of the filter before until they are.
    FilterFixture f;
    const int count = 4 * MessageFilterModel::kKeysAtOnce;
    fillFilterable(f, count);
    f.filter.setFilterText(QStringLiteral("bob"));
    QVERIFY(f.filter.isPending());
    QCOMPARE(f.filter.rowCount(), count);
    // Text typed meanwhile, and a message that changes, count once the keys are there.
    f.filter.setFilterText(QStringLiteral("bob meeting"));
    giveHeaders(f.list, 0, "bob", "Meeting of the first");
    QSignalSpy counts(&f.filter, &MessageFilterModel::countsChanged);
    QTRY_VERIFY(!f.filter.isPending());
    QVERIFY(!counts.isEmpty());
    for (int row = 0; row < count; ++row)
        QVERIFY(f.model.hasSearchKey(row));
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("bob meeting")));
    QCOMPARE(f.shown().first(), QStringLiteral("1"));
    // Now every key is there: a change of the filter applies at once.
    f.filter.setFilterText(QStringLiteral("bob"));
    QVERIFY(!f.filter.isPending());
    QCOMPARE(f.shown(), expectedRows(f, QStringLiteral("bob")));
}

void TestMessageListModelFilter::captionsWithoutRows()
{
    FilterFixture f;
    fillFilterable(f, 5);
    f.filter.setFilterText(QStringLiteral("nothing matches this"));
    QCOMPARE(f.filter.rowCount(), 0);
    QVERIFY(!f.filter.hasChildren());
    const QStringList captions{"#", "Size", "From", "Subject", "Date"};
    for (int column = 0; column < captions.size(); ++column)
        QCOMPARE(f.filter.headerData(column, Qt::Horizontal).toString(), captions[column]);
    QCOMPARE(f.filter.numberAt(0), 0u);
    QCOMPARE(f.filter.sourceRowAt(0), -1);
}

void TestMessageListModelFilter::noWordPassesThrough()
{
    // With no word typed the filter tells of the rows as the list model does, range by range.
    FilterFixture f;
    QSignalSpy inserted(&f.filter, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.filter, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&f.filter, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&f.filter, &QAbstractItemModel::layoutChanged);
    f.fill(1, 40);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 39);
    f.list.change(5, [](Message &m) { m.size = 1; });
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 5);
    f.list.remove({3, 4, 9});
    QCOMPARE(removed.size(), 2);
    f.list.sort(Mailbox::SortKey::Size, true);
    QCOMPARE(layout.size(), 1);
    QCOMPARE(f.shown(), f.column(MessageListModel::NumberColumn));
    // A filter set and cleared again ends where it started.
    f.filter.setFilterText(QStringLiteral("  "));
    QVERIFY(!f.filter.isFiltering());
    QCOMPARE(layout.size(), 1);
}

VELLMO_TEST_CLASS(TestMessageListModelFilter);

#include "messagelistmodel_filter.moc"
