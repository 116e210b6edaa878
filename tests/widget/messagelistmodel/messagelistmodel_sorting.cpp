// The message list's model when the session sorts the list: the rows reordered in one layout
// change, with persistent indexes and the selection following their messages.
#include "MessageListModelTests.h"
#include "TestClasses.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTreeView>
#include <QTest>

using vellmo::Mailbox;
using namespace vellmo::test::listmodel;

class TestMessageListModelSorting : public QObject {
    Q_OBJECT

private slots:
    void sortReorders_data();
    void sortReorders();
    void persistentIndexFollowsItsMessage();
    void selectionFollowsItsMessages();
};

void TestMessageListModelSorting::sortReorders_data()
{
    QTest::addColumn<QList<qint64>>("sizes"); // of messages 1, 2, 3, ...
    QTest::addColumn<int>("key");             // 0: number, 1: size
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("numbers");
    const QList<qint64> sizes{500, 1200, 800};
    QTest::newRow("number-descending") << sizes << 0 << true << QStringList{"3", "2", "1"};
    QTest::newRow("number-ascending") << sizes << 0 << false << QStringList{"1", "2", "3"};
    QTest::newRow("size-descending") << sizes << 1 << true << QStringList{"2", "3", "1"};
    QTest::newRow("size-ascending") << sizes << 1 << false << QStringList{"1", "3", "2"};
    QTest::newRow("equal-sizes-keep-their-order")
        << QList<qint64>{500, 700, 500, 700} << 1 << true << QStringList{"2", "4", "1", "3"};
    QTest::newRow("unknown-size-below-every-size-descending")
        << QList<qint64>{-1, 0, 300} << 1 << true << QStringList{"3", "2", "1"};
    QTest::newRow("unknown-size-below-every-size-ascending")
        << QList<qint64>{300, -1, 0} << 1 << false << QStringList{"2", "3", "1"};
}

void TestMessageListModelSorting::sortReorders()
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
    QCOMPARE(aboutToChange.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.column(MessageListModel::NumberColumn), numbers);
}

void TestMessageListModelSorting::persistentIndexFollowsItsMessage()
{
    Fixture f;
    f.fill(1, 5);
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
    QCOMPARE(second.row(), 2);
    f.list.remove({2});
    QVERIFY(!second.isValid());
}

void TestMessageListModelSorting::selectionFollowsItsMessages()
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
    selection->select(f.model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(f.model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(f.model.index(2, 0), QItemSelectionModel::NoUpdate);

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

VELLMO_TEST_CLASS(TestMessageListModelSorting);

#include "messagelistmodel_sorting.moc"
