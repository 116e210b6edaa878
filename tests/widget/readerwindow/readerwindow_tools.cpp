// A reader window's tool bar, driven through the main window and found by the controls'
// accessible names: Delete deletes its message as Delete in the list does, and Next and
// Previous Message read the neighbours in the order the list shows into the same window.
#include "ReaderWindowTests.h"
#include "TestClasses.h"
#include "ui/main/MessageListModel.h"

#include <QAction>
#include <QSortFilterProxyModel>
#include <QTest>

using namespace vellmo::test;
using namespace vellmo::test::readerwindow;


class TestReaderWindowTools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void toolsNamedByTheirCaptions();
    void deleteFromTheReader_data();
    void deleteFromTheReader();
    void deleteOnlyWhileListedOnThisConnection();
    void deletedFromTheListSaysSo();
    void nextAndPreviousFollowTheShownOrder();
    void nextAndPreviousFollowAFilteredView();
    void neighboursWaitForTheSession();
    void nextAfterDeletingGoesOn();
};

void TestReaderWindowTools::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindowTools::toolsNamedByTheirCaptions()
{
    Mailbox box;
    ReaderWindow *reader = readWhole(box, 1, shortMessage("two"));
    for (const QString &name : {QStringLiteral("Previous Message"), QStringLiteral("Next Message"),
                                QStringLiteral("Delete"), QStringLiteral("Save Message As...")}) {
        QToolButton *button = tool(reader, name);
        QVERIFY(button);
        QCOMPARE(button->text(), name);
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
    }
    const auto keyOf = [reader](const QString &name) { return tool(reader, name)->defaultAction()->shortcut(); };
    QCOMPARE(keyOf(QStringLiteral("Previous Message")), QKeySequence(Qt::CTRL | Qt::Key_Up));
    QCOMPARE(keyOf(QStringLiteral("Next Message")), QKeySequence(Qt::CTRL | Qt::Key_Down));
    QCOMPARE(keyOf(QStringLiteral("Delete")), QKeySequence(Qt::Key_Delete));
    QCOMPARE(keyOf(QStringLiteral("Save Message As...")), QKeySequence(Qt::CTRL | Qt::Key_S));
}

void TestReaderWindowTools::deleteFromTheReader_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("button") << false;
    QTest::newRow("delete-key") << true;
}

// Delete in the reader sends dele for its message, as Delete on its row does; the reader
// stays open with the message, its title saying it is deleted.
void TestReaderWindowTools::deleteFromTheReader()
{
    QFETCH(bool, byKey);
    Mailbox box;
    ReaderWindow *reader = readWhole(box, 1, shortMessage("two"));
    box.selectRows({0});
    QVERIFY(enabled(reader, QStringLiteral("Delete")));
    if (byKey) {
        // In the find field Del is the field's own.
        reader->activateWindow();
        QTRY_VERIFY(reader->isActiveWindow());
        reader->openFind();
        auto *field = reader->findChild<QLineEdit *>(QStringLiteral("findEdit"));
        QTest::keyClicks(field, QStringLiteral("ab"));
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(field->text(), QStringLiteral("b"));
        QCOMPARE(box.sent(), QByteArrayList{});
        QVERIFY(press(reader, Qt::Key_Delete));
    } else {
        tool(reader, QStringLiteral("Delete"))->click();
    }
    QCOMPARE(box.sent(), QByteArrayList{"dele 2"});
    QVERIFY(!enabled(reader, QStringLiteral("Delete")));
    box.server("+OK");
    QCOMPARE(box.column(0), (QStringList{"1", "3"}));
    QVERIFY(reader->isVisible());
    QCOMPARE(reader->windowTitle(), QStringLiteral("Message 2 (deleted)"));
    QVERIFY(reader->isMarkedDeleted());
    QCOMPARE(reader->view()->toPlainText(), QStringLiteral("Subject: two\n\ntext of two"));
    // No longer listed: nothing more to delete.
    QVERIFY(!enabled(reader, QStringLiteral("Delete")));
    QVERIFY(box.button("applyButton")->isEnabled());
    QVERIFY(press(reader, Qt::Key_Delete));
    QCOMPARE(box.sent(), QByteArrayList{});
}

// Delete acts while the session may delete and the message is listed on this connection.
void TestReaderWindowTools::deleteOnlyWhileListedOnThisConnection()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.sent();
    box.server("+OK");
    box.server("Subject: one");
    // While the message arrives the session is busy.
    QVERIFY(!enabled(reader, QStringLiteral("Delete")));
    box.server(".");
    QVERIFY(enabled(reader, QStringLiteral("Delete")));
    // The connection ends: its listing no longer holds.
    box.net.closeByServer();
    QVERIFY(!box.session().isConnected());
    QVERIFY(!enabled(reader, QStringLiteral("Delete")));
    QVERIFY(!enabled(reader, QStringLiteral("Next Message")));
    QVERIFY(press(reader, Qt::Key_Delete));
    QCOMPARE(box.sent(), QByteArrayList{});
}

// Deleted from the main window's list, a message whose reader is open: the reader says so.
void TestReaderWindowTools::deletedFromTheListSaysSo()
{
    Mailbox box;
    ReaderWindow *reader = readWhole(box, 2, shortMessage("three"));
    box.selectRows({1, 2});
    box.click("deleteButton");
    QCOMPARE(box.sent(), QByteArrayList{"dele 2"});
    box.server("+OK");
    QCOMPARE(box.sent(), QByteArrayList{"dele 3"});
    box.server("+OK");
    QCOMPARE(reader->windowTitle(), QStringLiteral("Message 3 (deleted)"));
    QVERIFY(!enabled(reader, QStringLiteral("Delete")));
}

// The list sorted by "#" from the top down (3, 2, 1): Next Message goes down that order into
// the same window, selecting the row, and stops at the end; Previous Message goes back.
void TestReaderWindowTools::nextAndPreviousFollowTheShownOrder()
{
    Mailbox box;
    box.clickHeader(QStringLiteral("#"));
    QCOMPARE(box.column(0), (QStringList{"3", "2", "1"}));
    ReaderWindow *reader = readWhole(box, 0, shortMessage("three"));
    const QRect place = reader->geometry();
    QVERIFY(!enabled(reader, QStringLiteral("Previous Message")));
    QVERIFY(enabled(reader, QStringLiteral("Next Message")));

    QVERIFY(press(reader, Qt::Key_Down, Qt::ControlModifier));
    QCOMPARE(box.sent(), QByteArrayList{"retr 2"});
    QCOMPARE(box.selectedRows(), QList<int>{1});
    box.server("+OK");
    for (const QByteArray &line : shortMessage("two"))
        box.server(line);
    box.server(".");
    QCOMPARE(box.readers(), QList<ReaderWindow *>{reader});
    QCOMPARE(box.form->latestReader(), reader);
    QCOMPARE(reader->number(), 2u);
    QCOMPARE(reader->windowTitle(), QStringLiteral("Message 2"));
    QCOMPARE(reader->view()->toPlainText(), QStringLiteral("Subject: two\n\ntext of two"));
    QCOMPARE(reader->geometry(), place);
    QVERIFY(QTest::qWaitFor([reader] { return reader->isRead(); }));
    QCOMPARE(reader->readableView()->textView()->toPlainText(), QStringLiteral("text of two"));

    tool(reader, QStringLiteral("Next Message"))->click();
    QCOMPARE(box.sent(), QByteArrayList{"retr 1"});
    QCOMPARE(box.selectedRows(), QList<int>{2});
    box.server("+OK");
    box.server(".");
    QCOMPARE(reader->number(), 1u);
    // The last row: no next message.
    QVERIFY(!enabled(reader, QStringLiteral("Next Message")));
    QVERIFY(press(reader, Qt::Key_Down, Qt::ControlModifier));
    QCOMPARE(box.sent(), QByteArrayList{});

    QVERIFY(press(reader, Qt::Key_Up, Qt::ControlModifier));
    QCOMPARE(box.sent(), QByteArrayList{"retr 2"});
    QCOMPARE(box.selectedRows(), QList<int>{1});
}

// Through a view that shows the list filtered (message 2 left out), Next Message from message
// 1 reads message 3, the next one shown.
void TestReaderWindowTools::nextAndPreviousFollowAFilteredView()
{
    Mailbox box;
    QSortFilterProxyModel filter;
    filter.setSourceModel(box.form->model());
    filter.setFilterRole(MessageListModel::SortRole);
    filter.setFilterKeyColumn(0);
    filter.setFilterRegularExpression(QStringLiteral("^[13]$"));
    box.list()->setModel(&filter);
    QCOMPARE(box.column(0), (QStringList{"1", "3"}));
    ReaderWindow *reader = readWhole(box, 0, shortMessage("one"));
    QCOMPARE(reader->number(), 1u);
    QVERIFY(enabled(reader, QStringLiteral("Next Message")));
    tool(reader, QStringLiteral("Next Message"))->click();
    QCOMPARE(box.sent(), QByteArrayList{"retr 3"});
    QCOMPARE(box.selectedRows(), QList<int>{1});
    box.server("+OK");
    box.server(".");
    QCOMPARE(reader->number(), 3u);
    QVERIFY(!enabled(reader, QStringLiteral("Next Message")));
    QVERIFY(enabled(reader, QStringLiteral("Previous Message")));
    // The filter lets every message through: message 2 is shown above 3 again.
    filter.setFilterRegularExpression(QString());
    QVERIFY(enabled(reader, QStringLiteral("Previous Message")));
    tool(reader, QStringLiteral("Previous Message"))->click();
    QCOMPARE(box.sent(), QByteArrayList{"retr 2"});
    box.server("+OK");
    box.server(".");
    box.list()->setModel(box.form->model());
}

// While a message arrives, or the session is doing something else, neither neighbour can be
// read; a refused retrieval, or one the connection's end cuts off before the server answers,
// leaves the reader showing its message.
void TestReaderWindowTools::neighboursWaitForTheSession()
{
    Mailbox box;
    ReaderWindow *reader = box.read(1);
    box.sent();
    box.server("+OK");
    QVERIFY(!enabled(reader, QStringLiteral("Next Message")));
    QVERIFY(!enabled(reader, QStringLiteral("Previous Message")));
    box.server("Subject: two");
    box.server(".");
    QVERIFY(enabled(reader, QStringLiteral("Next Message")));
    QVERIFY(enabled(reader, QStringLiteral("Previous Message")));

    tool(reader, QStringLiteral("Next Message"))->click();
    QCOMPARE(box.sent(), QByteArrayList{"retr 3"});
    QVERIFY(!enabled(reader, QStringLiteral("Next Message")));
    box.server("-ERR no such message");
    QVERIFY(reader->isVisible());
    QCOMPARE(reader->number(), 2u);
    QCOMPARE(reader->view()->toPlainText(), QStringLiteral("Subject: two"));
    QVERIFY(enabled(reader, QStringLiteral("Next Message")));

    // The connection ends before the server answers: the message shown stays, whole.
    tool(reader, QStringLiteral("Next Message"))->click();
    QCOMPARE(box.sent(), QByteArrayList{"retr 3"});
    box.net.closeByServer();
    QVERIFY(reader->isVisible());
    QCOMPARE(reader->number(), 2u);
    QCOMPARE(reader->view()->toPlainText(), QStringLiteral("Subject: two"));
    QVERIFY(enabled(reader, QStringLiteral("Save Message As...")));
    QVERIFY(!enabled(reader, QStringLiteral("Next Message")));
}

// After Delete the reader still knows its place: Next Message reads the message below the
// deleted one, Previous Message the one above.
void TestReaderWindowTools::nextAfterDeletingGoesOn()
{
    Mailbox box;
    ReaderWindow *reader = readWhole(box, 1, shortMessage("two"));
    tool(reader, QStringLiteral("Delete"))->click();
    QCOMPARE(box.sent(), QByteArrayList{"dele 2"});
    box.server("+OK");
    QVERIFY(enabled(reader, QStringLiteral("Next Message")));
    QVERIFY(enabled(reader, QStringLiteral("Previous Message")));
    tool(reader, QStringLiteral("Next Message"))->click();
    QCOMPARE(box.sent(), QByteArrayList{"retr 3"});
    box.server("+OK");
    box.server(".");
    QCOMPARE(reader->windowTitle(), QStringLiteral("Message 3"));
    QVERIFY(!reader->isMarkedDeleted());
    tool(reader, QStringLiteral("Previous Message"))->click();
    QCOMPARE(box.sent(), QByteArrayList{"retr 1"});
}

VELLMO_TEST_CLASS(TestReaderWindowTools);

#include "readerwindow_tools.moc"
