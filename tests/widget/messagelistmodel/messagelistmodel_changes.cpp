// How the message list's model tells views of messages appended, changed, removed and
// reordered: one insertion per flush, the row of each change, removals one range at a time or
// as a reset, and a sort in one layout change that persistent indexes and the selection follow.
#include "MessageListModelTests.h"
#include "TestClasses.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTreeView>
#include <QTest>

#include <memory>

using vellmo::HeaderValues;
using vellmo::Mailbox;
using vellmo::Message;
using namespace vellmo::test::listmodel;

namespace {

// Counts from first to last by step, downward when step is negative. For example, (2, 300, 2)
// gives "2", "4", … "300": 150 entries.
QStringList numbersFrom(int first, int last, int step = 1)
{
    QStringList numbers;
    for (int n = first; step > 0 ? n <= last : n >= last; n += step)
        numbers << QString::number(n);
    return numbers;
}

} // namespace

class TestMessageListModelChanges : public QObject {
    Q_OBJECT

private slots:
    void oneInsertionPerFlush();
    void appendsShowOnlyOnceFlushed();
    void changeTellsTheRow();
    void changeBeforeFlushShowsWithTheInsertion();
    void removals_data();
    void removals();
    void manyScatteredRemovalsReset();
    void clearResets();
    void sortReorders_data();
    void sortReorders();
    void persistentIndexFollowsItsMessage();
    void selectionFollowsItsMessages();
};

// Forty appends and one flush give a single rowsInserted. Its arguments [1] and [2] are the first
// and last row, 0 and 39.
void TestMessageListModelChanges::oneInsertionPerFlush()
{
    Fixture f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    for (int n = 1; n <= 40; ++n)
        f.list.append(message(static_cast<std::uint32_t>(n)));
    f.list.flush();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 39);
    QCOMPARE(f.model.rowCount(), 40);

    // The next piece of the reply is one more insertion, after the rows already shown.
    for (int n = 41; n <= 43; ++n)
        f.list.append(message(static_cast<std::uint32_t>(n)));
    f.list.flush();
    QCOMPARE(inserted.size(), 2);
    // The second piece starts after the 40 rows already shown: rows 40 to 42.
    QCOMPARE(inserted[1][1].toInt(), 40);
    QCOMPARE(inserted[1][2].toInt(), 42);
    QCOMPARE(f.model.rowCount(), 43);

    // A flush with nothing new tells nothing.
    f.list.flush();
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(f.column(MessageListModel::NumberColumn), numbersFrom(1, 43));
}

// An appended message stays out of the model until flush.
void TestMessageListModelChanges::appendsShowOnlyOnceFlushed()
{
    Fixture f;
    f.fill(1, 2);
    f.list.append(message(3));
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "2"}));
    f.list.flush();
    QCOMPARE(f.model.rowCount(), 3);
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "2", "3"}));
}

void TestMessageListModelChanges::changeTellsTheRow()
{
    Fixture f;
    f.fill(1, 3);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    // The change is made through a callback on index 2, which lets the list tell the model which
    // row changed.
    f.list.change(2, [](Message &m) {
        auto headers = std::make_shared<HeaderValues>();
        headers->from = "carol@example.org";
        headers->subject = "Minutes";
        m.headers = headers;
    });
    QCOMPARE(changed.size(), 1);
    const auto topLeft = changed[0][0].value<QModelIndex>();
    const auto bottomRight = changed[0][1].value<QModelIndex>();
    QCOMPARE(topLeft.row(), 2);
    QCOMPARE(topLeft.column(), 0);
    QCOMPARE(bottomRight.row(), 2);
    // Columns 0 to 4 are all five columns, so the whole row is repainted; headers never set show
    // "-".
    QCOMPARE(bottomRight.column(), 4);
    QCOMPARE(f.column(MessageListModel::FromColumn), (QStringList{"-", "-", "carol@example.org"}));
    QCOMPARE(f.column(MessageListModel::SubjectColumn), (QStringList{"-", "-", "Minutes"}));
}

// Changing a row the view has not been told of yet sends no dataChanged; the change is seen when
// the row is inserted.
void TestMessageListModelChanges::changeBeforeFlushShowsWithTheInsertion()
{
    Fixture f;
    f.fill(1, 1);
    f.list.append(message(2));
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    // The view does not know the row yet: nothing to tell it until the row comes.
    f.list.change(1, [](Message &m) { m.deletionSent = true; });
    QCOMPARE(changed.size(), 0);
    f.list.flush();
    QCOMPARE(inserted.size(), 1);
    // With deletionSent set, the number column of message 2 shows "-".
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "-"}));
}

void TestMessageListModelChanges::removals_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QStringList>("left");
    // Each pair is the first and last row of one rowsRemoved. In "two-runs-last-first", row 4 is
    // removed before rows 0 and 1, so the earlier run's row numbers are still correct when it is
    // removed.
    QTest::addColumn<QList<int>>("removedRanges"); // first, last of each rowsRemoved, in order
    QTest::newRow("one-message") << QList<int>{2} << QStringList{"1", "2", "4", "5", "6"} << QList<int>{2, 2};
    QTest::newRow("neighbours-in-one-run") << QList<int>{1, 2, 3} << QStringList{"1", "5", "6"} << QList<int>{1, 3};
    QTest::newRow("two-runs-last-first")
        << QList<int>{0, 1, 4} << QStringList{"3", "4", "6"} << QList<int>{4, 4, 0, 1};
    // Removing every message is one range, 0 to 5, not a reset.
    QTest::newRow("every-message") << QList<int>{0, 1, 2, 3, 4, 5} << QStringList{} << QList<int>{0, 5};
    // An empty removal sends no signal at all.
    QTest::newRow("nothing") << QList<int>{} << QStringList{"1", "2", "3", "4", "5", "6"} << QList<int>{};
}

void TestMessageListModelChanges::removals()
{
    QFETCH(QList<int>, indexes);
    QFETCH(QStringList, left);
    QFETCH(QList<int>, removedRanges);
    Fixture f;
    f.fill(1, 6);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    // remove takes a std::vector, so the row's QList is copied into one.
    f.list.remove(std::vector<int>(indexes.begin(), indexes.end()));
    QList<int> ranges;
    // Each rowsRemoved carries parent, first and last, so [1] and [2] give the range.
    for (const QList<QVariant> &signal : removed)
        ranges << signal[1].toInt() << signal[2].toInt();
    QCOMPARE(ranges, removedRanges);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(f.model.rowCount(), left.size());
    QCOMPARE(f.column(MessageListModel::NumberColumn), left);
}

// Removing every second message of 300 makes 150 separate runs; the model sends one reset instead
// of 150 removals.
void TestMessageListModelChanges::manyScatteredRemovalsReset()
{
    Fixture f;
    f.fill(1, 300);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    // Every second message: 150 runs of one.
    std::vector<int> odd;
    for (int i = 0; i < 300; i += 2)
        odd.push_back(i);
    f.list.remove(odd);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(f.model.rowCount(), 150);
    // Only the even numbers, 2 to 300, remain.
    QCOMPARE(f.column(MessageListModel::NumberColumn), numbersFrom(2, 300, 2));

    // Afterwards the model follows additions as before.
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    f.list.append(message(301));
    f.list.flush();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(f.model.rowCount(), 151);
    // The new message lands at row 150, after the 150 survivors.
    QCOMPARE(f.model.index(150, 0).data().toString(), QStringLiteral("301"));
}

// Clear also drops message 6, which was appended but never flushed. It does not come back with the
// next fill, which shows only 7 and 8.
void TestMessageListModelChanges::clearResets()
{
    Fixture f;
    f.fill(1, 5);
    f.list.append(message(6)); // not announced yet
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.list.clear();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(f.model.rowCount(), 0);
    f.fill(7, 8);
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"7", "8"}));
}

void TestMessageListModelChanges::sortReorders_data()
{
    // Sizes are given in message order; message n has sizes[n-1].
    QTest::addColumn<QList<qint64>>("sizes"); // of messages 1, 2, 3, ...
    QTest::addColumn<int>("key");             // 0: number, 1: size
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("numbers");
    const QList<qint64> sizes{500, 1200, 800};
    QTest::newRow("number-descending") << sizes << 0 << true << QStringList{"3", "2", "1"};
    QTest::newRow("number-ascending") << sizes << 0 << false << QStringList{"1", "2", "3"};
    QTest::newRow("size-descending") << sizes << 1 << true << QStringList{"2", "3", "1"};
    QTest::newRow("size-ascending") << sizes << 1 << false << QStringList{"1", "3", "2"};
    // The sort is stable: among equal sizes 700 (messages 2 and 4) and 500 (messages 1 and 3), the
    // earlier message stays first.
    QTest::newRow("equal-sizes-keep-their-order")
        << QList<qint64>{500, 700, 500, 700} << 1 << true << QStringList{"2", "4", "1", "3"};
    QTest::newRow("unknown-size-below-every-size-descending")
        << QList<qint64>{-1, 0, 300} << 1 << true << QStringList{"3", "2", "1"};
    // An unknown size, -1, sorts below 0: ascending gives message 2 (-1), message 3 (0), message 1
    // (300).
    QTest::newRow("unknown-size-below-every-size-ascending")
        << QList<qint64>{300, -1, 0} << 1 << false << QStringList{"2", "3", "1"};
}

void TestMessageListModelChanges::sortReorders()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, key);
    QFETCH(bool, descending);
    QFETCH(QStringList, numbers);
    Fixture f;
    for (qsizetype i = 0; i < sizes.size(); ++i)
        f.list.append(message(static_cast<std::uint32_t>(i + 1), sizes[i]));
    f.list.flush();
    QSignalSpy aboutToChange(&f.model, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy changed(&f.model, &QAbstractItemModel::layoutChanged);
    f.list.sort(key == 0 ? Mailbox::SortKey::Number : Mailbox::SortKey::Size, descending);
    // Each sort is exactly one layoutAboutToBeChanged and one layoutChanged, so persistent indexes
    // can be remapped in one step.
    QCOMPARE(aboutToChange.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.column(MessageListModel::NumberColumn), numbers);
}

void TestMessageListModelChanges::persistentIndexFollowsItsMessage()
{
    Fixture f;
    f.fill(1, 5);
    // Message 2 (size 200) is at row 1 and message 5 at row 4; a descending sort moves them to
    // rows 3 and 0.
    const QPersistentModelIndex second(f.model.index(1, MessageListModel::SizeColumn));
    const QPersistentModelIndex last(f.model.index(4, MessageListModel::NumberColumn));
    f.list.sort(Mailbox::SortKey::Number, true);
    QVERIFY(second.isValid());
    QCOMPARE(second.row(), 3);
    QCOMPARE(second.column(), int(MessageListModel::SizeColumn));
    QCOMPARE(second.data().toString(), QStringLiteral("200"));
    QCOMPARE(last.row(), 0);
    QCOMPARE(last.data().toString(), QStringLiteral("5"));

    // Removing a message before it moves it up; removing it invalidates it.
    f.list.remove({0});
    // Removing row 0 (message 5) moves message 2 up one row; removing row 2, where message 2 now
    // sits, invalidates the index.
    QCOMPARE(second.row(), 2);
    f.list.remove({2});
    QVERIFY(!second.isValid());
}

void TestMessageListModelChanges::selectionFollowsItsMessages()
{
    Fixture f;
    f.list.append(message(1, 500));
    f.list.append(message(2, 1200));
    f.list.append(message(3, 800));
    f.list.append(message(4, 100));
    f.list.flush();
    QTreeView view;
    view.setModel(&f.model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    QItemSelectionModel *selection = view.selectionModel();
    // Rows 0 and 2 (messages 1 and 3) are selected, and the current index is message 3, set
    // without touching the selection.
    selection->select(f.model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(f.model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(f.model.index(2, 0), QItemSelectionModel::NoUpdate);

    // By size descending, 1200, 800, 500, 100: message 3 moves to row 1 and message 1 to row 2.
    f.list.sort(Mailbox::SortKey::Size, true); // 2, 3, 1, 4
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"2", "3", "1", "4"}));
    QStringList selected;
    for (const QModelIndex &row : selection->selectedRows())
        selected << row.data().toString();
    selected.sort();
    QCOMPARE(selected, (QStringList{"1", "3"}));
    QCOMPARE(selection->selectedRows().size(), 2);
    QCOMPARE(selection->currentIndex().data().toString(), QStringLiteral("3"));
    // Whole rows stay selected.
    for (int column = 0; column < 5; ++column) {
        QVERIFY(selection->isSelected(f.model.index(1, column)));
        QVERIFY(selection->isSelected(f.model.index(2, column)));
        QVERIFY(!selection->isSelected(f.model.index(0, column)));
    }
}

VELLMO_TEST_CLASS(TestMessageListModelChanges);

#include "messagelistmodel_changes.moc"
