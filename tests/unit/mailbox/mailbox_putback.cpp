// Messages listed again (an undo): they come back where the listing, sorted by the last key,
// puts them, with what they carried, and a view that follows the notifications keeps up (its
// rows and the places its selection moves to). Headers given to a new listing's messages by
// their unique ids (a refresh).
#include "MailboxTests.h"
#include "SessionMirrors.h"
#include "TestClasses.h"

#include "mailbox/MessageList.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::mailbox;

namespace {

// Message n of six: a size, a sender (the same for 2 and 5, none known for 4) and a unique id.
Message sixth(std::uint32_t number)
{
    static const qint64 sizes[] = {10, 60, 30, 40, 20, 50};
    static const char *const senders[] = {"carol", "alice", "bob", nullptr, "alice", "dave"};
    Message message;
    message.number = number;
    message.size = sizes[number - 1];
    message.uniqueId = "uid-" + std::to_string(number);
    if (const char *sender = senders[number - 1]) {
        message.headers = std::make_shared<HeaderValues>();
        message.headers->from = sender;
    }
    return message;
}

// The numbers of the list as a view shows them, row by row.
QList<quint32> shownOrder(const MessageList &list)
{
    return numbersOf(list.mailbox());
}

} // namespace

class TestMailboxPutBack : public QObject {
    Q_OBJECT

private slots:
    void putBack_data();
    void putBack();
    void putBackNothing();
    void giveHeaders();
};

// sort: the key the list was last sorted by (none: the listing's order); deleted: the messages
// that left it; after: the list's order once they are back.
void TestMailboxPutBack::putBack_data()
{
    QTest::addColumn<std::optional<Key>>("sort");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<quint32>>("deleted");
    QTest::addColumn<QList<quint32>>("after");

    QTest::newRow("listing-order") << std::optional<Key>() << false << QList<quint32>{5, 2, 4}
                                   << QList<quint32>{1, 2, 3, 4, 5, 6};
    QTest::newRow("size-descending") << std::optional<Key>(Key::Size) << true << QList<quint32>{6, 3}
                                     << QList<quint32>{2, 6, 4, 3, 5, 1};
    // 2 and 5 have the same sender: the number decides between them; 4's sender is unknown.
    QTest::newRow("sender-ties-by-number") << std::optional<Key>(Key::From) << false << QList<quint32>{5, 4, 2}
                                           << QList<quint32>{2, 5, 3, 1, 6, 4};
    QTest::newRow("sender-descending-unknown-last") << std::optional<Key>(Key::From) << true
                                                    << QList<quint32>{4, 1} << QList<quint32>{6, 1, 3, 2, 5, 4};
    QTest::newRow("every-message") << std::optional<Key>(Key::Number) << true << QList<quint32>{1, 2, 3, 4, 5, 6}
                                   << QList<quint32>{6, 5, 4, 3, 2, 1};
}

void TestMailboxPutBack::putBack()
{
    QFETCH(std::optional<Key>, sort);
    QFETCH(bool, descending);
    QFETCH(QList<quint32>, deleted);
    QFETCH(QList<quint32>, after);

    MessageList list;
    ListMirror view(list);
    for (std::uint32_t n = 1; n <= 6; ++n)
        list.append(sixth(n));
    list.flush();
    if (sort)
        list.sort(*sort, descending);
    std::vector<Message> gone;
    std::vector<int> indexes;
    for (int i = 0; i < list.mailbox().count(); ++i) {
        if (deleted.contains(list.mailbox().at(i).number))
            indexes.push_back(i);
    }
    for (const int i : indexes) {
        Message message = list.mailbox().at(i);
        message.deletionSent = true; // as a deletion run leaves them
        gone.push_back(std::move(message));
    }
    list.remove(indexes);
    QCOMPARE(view.rows, view.current());

    // What the view had before the reorder, to check the places it is told of.
    QList<quint32> beforeReorder;
    connect(&list, &MessageList::aboutToBeReordered, this, [&] { beforeReorder = shownOrder(list); });
    QSignalSpy reordered(&list, &MessageList::reordered);
    list.putBack(std::move(gone), sort, descending);

    QCOMPARE(shownOrder(list), after);
    QCOMPARE(view.rows, view.current());
    QCOMPARE(view.faults, QByteArrayList{});
    QCOMPARE(reordered.count(), 1);
    const auto order = reordered[0][0].value<std::vector<int>>();
    QCOMPARE(static_cast<qsizetype>(order.size()), after.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        QCOMPARE(beforeReorder.at(order[i]), after.at(static_cast<qsizetype>(i)));
    // Each message is back as it was listed, its deletion no longer sent.
    for (int i = 0; i < list.mailbox().count(); ++i) {
        const Message &message = list.mailbox().at(i);
        const Message listed = sixth(message.number);
        QVERIFY(!message.deletionSent);
        QCOMPARE(message.size, listed.size);
        QCOMPARE(message.uniqueId, listed.uniqueId);
        QCOMPARE(message.headers != nullptr, listed.headers != nullptr);
        if (message.headers)
            QCOMPARE(*message.headers->from, *listed.headers->from);
        QCOMPARE(list.mailbox().indexOf(message.number), i);
    }
}

void TestMailboxPutBack::putBackNothing()
{
    MessageList list;
    list.append(sixth(1));
    list.flush();
    QSignalSpy appended(&list, &MessageList::appended);
    QSignalSpy reordered(&list, &MessageList::reordered);
    list.putBack({}, Key::Size, false);
    QCOMPARE(appended.count(), 0);
    QCOMPARE(reordered.count(), 0);
    QCOMPARE(shownOrder(list), QList<quint32>{1});
}

void TestMailboxPutBack::giveHeaders()
{
    MessageList list;
    ListMirror view(list);
    for (std::uint32_t n = 1; n <= 4; ++n) {
        Message message;
        message.number = n;
        message.uniqueId = n == 4 ? "" : "uid-" + std::to_string(n);
        if (n == 3) {
            message.headers = std::make_shared<HeaderValues>();
            message.headers->from = "fetched on this connection";
        }
        list.append(std::move(message));
    }
    list.flush();
    QSignalSpy allChanged(&list, &MessageList::allChanged);

    const auto kept = std::make_shared<HeaderValues>();
    kept->from = "kept";
    std::unordered_map<std::string, std::shared_ptr<HeaderValues>> byId{
        {"uid-1", kept}, {"uid-3", kept}, {"uid-9", kept}};
    list.giveHeaders(byId);

    // Only a message without headers whose id is known gets them (the very same values).
    QCOMPARE(list.mailbox().at(0).headers, kept);
    QVERIFY(!list.mailbox().at(1).headers);
    QCOMPARE(*list.mailbox().at(2).headers->from, std::string("fetched on this connection"));
    QVERIFY(!list.mailbox().at(3).headers);
    QCOMPARE(allChanged.count(), 1);
    QCOMPARE(view.rows, view.current());

    // Nothing to give: nothing announced.
    list.giveHeaders({{"uid-9", kept}});
    list.giveHeaders({});
    QCOMPARE(allChanged.count(), 1);
}

VELLMO_TEST_CLASS(TestMailboxPutBack);
#include "mailbox_putback.moc"
