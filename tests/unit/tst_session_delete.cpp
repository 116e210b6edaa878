// Deletion with dele, commit with quit, and disconnection with its reminder.
#include "Texts.h"
#include "Conversation.h"
#include "StdStrings.h"

#include <QtTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

const Lines kSix{"1 10", "2 20", "3 30", "4 40", "5 50", "6 60"};

// Lists six messages and deletes rows 2, 4 and 5 (indexes 1, 3, 4); Apply is then enabled.
void ListAndDelete(Conversation &c)
{
    c.List(kSix);
    c.window.Select({1, 3, 4});
    c.session.ButtonDeleteClick();
    c.Server("+OK");
    c.Server("+OK");
    c.Server("+OK");
    c.Sent();
}

} // namespace

class TestSessionDelete : public QObject {
    Q_OBJECT
private slots:
    void deleteThreeOfSix();
    void selectionChangedDuringRun_data();
    void selectionChangedDuringRun();
    void deleteThatDoesNothing_data();
    void deleteThatDoesNothing();
    void secondRunKeepsApplyEnabled();
    void refusedDeleStopsRun();
    void runAfterRefusedRunRemovesItsOwnRows();
    void applyCommitsAndServerCloses();
    void applyWhileBusyDoesNothing();
    void disconnectAsksWhenApplyEnabled_data();
    void disconnectAsksWhenApplyEnabled();
    void disconnectWithoutDeletesAsksNothing();
    void serverClosesWhileQuestionIsOpen();
};

void TestSessionDelete::deleteThreeOfSix()
{
    Conversation c;
    c.List(kSix);
    c.window.Select({1, 3, 4});
    const std::size_t mark = c.LogMark();
    c.session.ButtonDeleteClick();
    QCOMPARE(c.window.status, std::string("Deleting 3 messages..."));
    QCOMPARE(c.Sent(), Lines{"dele 2"});
    QCOMPARE(c.Op(), opDele);
    QCOMPARE(c.window.Captions(), (Lines{"1", "-", "3", "4", "5", "6"}));
    QVERIFY(c.window.progressVisible);
    QCOMPARE(c.window.progressMax, 3);
    QCOMPARE(c.window.progressPosition, 1);

    c.Server("+OK message 2 deleted");
    QCOMPARE(c.Sent(), Lines{"dele 4"});
    QCOMPARE(c.window.Captions(), (Lines{"1", "-", "3", "-", "5", "6"}));
    c.Server("+OK message 4 deleted");
    QCOMPARE(c.Sent(), Lines{"dele 5"});
    QCOMPARE(c.window.Captions(), (Lines{"1", "-", "3", "-", "-", "6"}));
    QVERIFY(!c.window.buttons[Button::Apply].enabled);
    c.Server("+OK message 5 deleted");
    QVERIFY(c.Sent().empty());

    QCOMPARE(c.window.Captions(), (Lines{"1", "3", "6"}));
    QCOMPARE(c.window.rows[1].subItems[MessageRow::Size], std::string("30"));
    QCOMPARE(c.window.status, std::string("3 messages"));
    QVERIFY(c.window.buttons[Button::Apply].enabled);
    QVERIFY(c.session.State().DeletesPending);
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.Op(), opIdle);
    QCOMPARE(c.LogSince(mark), (Lines{"Deleting 3 messages...", "<Server> +OK message 2 deleted",
                                      "<Server> +OK message 4 deleted", "<Server> +OK message 5 deleted",
                                      "3 messages"}));
}

void TestSessionDelete::selectionChangedDuringRun_data()
{
    QTest::addColumn<QList<int>>("newSelection");
    QTest::newRow("other-rows") << QList<int>{0, 5};
    QTest::newRow("nothing") << QList<int>{};
    QTest::newRow("only-the-first") << QList<int>{1};
    QTest::newRow("everything") << QList<int>{0, 1, 2, 3, 4, 5};
}

void TestSessionDelete::selectionChangedDuringRun()
{
    QFETCH(QList<int>, newSelection);
    Conversation c;
    c.List(kSix);
    c.window.Select({1, 3, 4});
    c.session.ButtonDeleteClick();
    QCOMPARE(c.Sent(), Lines{"dele 2"});

    const auto reselect = [&] {
        c.window.selected.assign(c.window.rows.size(), false);
        for (int index : newSelection)
            c.window.selected[std::size_t(index)] = true;
    };
    reselect();
    c.Server("+OK");
    QCOMPARE(c.Sent(), Lines{"dele 4"});
    reselect();
    c.Server("+OK");
    QCOMPARE(c.Sent(), Lines{"dele 5"});
    c.Server("+OK");
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.window.Captions(), (Lines{"1", "3", "6"}));
    QCOMPARE(c.window.status, std::string("3 messages"));
    QCOMPARE(c.Op(), opIdle);
}

void TestSessionDelete::deleteThatDoesNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("nothing-selected") << QByteArray("unselected");
    QTest::newRow("busy-reading") << QByteArray("busy");
}

void TestSessionDelete::deleteThatDoesNothing()
{
    QFETCH(QByteArray, situation);
    Conversation c;
    c.List(kSix);
    if (situation == "busy") {
        c.window.Select({0});
        c.session.ButtonReadClick();
        c.window.Select({2});
    }
    c.Sent();
    const Lines log = c.window.log;
    const SessionOp op = c.Op();
    c.session.ButtonDeleteClick();
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.window.log, log);
    QCOMPARE(c.Op(), op);
    QCOMPARE(c.window.Captions(), (Lines{"1", "2", "3", "4", "5", "6"}));
}

void TestSessionDelete::secondRunKeepsApplyEnabled()
{
    Conversation c;
    ListAndDelete(c);
    QVERIFY(c.window.buttons[Button::Apply].enabled);
    c.window.Select({0});
    c.session.ButtonDeleteClick();
    QCOMPARE(c.window.status, std::string("Deleting 1 message..."));
    QCOMPARE(c.Sent(), Lines{"dele 1"});
    c.Server("+OK");
    QCOMPARE(c.window.Captions(), (Lines{"3", "6"}));
    QCOMPARE(c.window.status, std::string("2 messages"));
    QVERIFY(c.window.buttons[Button::Apply].enabled);
    QVERIFY(c.session.State().DeletesPending);
}

void TestSessionDelete::refusedDeleStopsRun()
{
    Conversation c;
    c.List(kSix);
    c.window.Select({1, 3});
    c.session.ButtonDeleteClick();
    c.Server("-ERR locked");
    QCOMPARE(c.Op(), opDele);
    c.Ticks(60);
    QCOMPARE(c.window.status, std::string("Error - Server response timed out"));
    QCOMPARE(c.Sent(), Lines{"dele 2"});
    QCOMPARE(c.window.Captions(), (Lines{"1", "-", "3", "4", "5", "6"}));
    QVERIFY(!c.window.buttons[Button::Apply].enabled);
    QVERIFY(!c.window.progressVisible);
}

void TestSessionDelete::runAfterRefusedRunRemovesItsOwnRows()
{
    Conversation c;
    c.List(kSix);
    c.window.Select({1});
    c.session.ButtonDeleteClick();
    c.Server("-ERR locked");
    c.Ticks(60);
    QCOMPARE(c.window.Captions(), (Lines{"1", "-", "3", "4", "5", "6"}));
    // Message 5 is deleted now: its row goes, the row the server refused stays marked.
    c.window.Select({4});
    c.session.ButtonDeleteClick();
    QCOMPARE(c.Sent(), (Lines{"dele 2", "dele 5"}));
    c.Server("+OK");
    QCOMPARE(c.window.Captions(), (Lines{"1", "-", "3", "4", "6"}));
    QCOMPARE(c.window.status, std::string("5 messages"));
    QVERIFY(c.window.buttons[Button::Apply].enabled);
}

void TestSessionDelete::applyCommitsAndServerCloses()
{
    Conversation c;
    ListAndDelete(c);
    c.session.ButtonApplyClick();
    QCOMPARE(c.Sent(), Lines{"quit"});
    QCOMPARE(c.Op(), opQuit);
    const std::size_t mark = c.LogMark();
    c.Server("+OK bye");
    QCOMPARE(c.window.status, std::string("Changes applied"));
    QCOMPARE(c.Op(), opQuit);
    c.net.DeliverClose();
    QCOMPARE(c.LogSince(mark), (Lines{"<Server> +OK bye", "Changes applied", "Connection closed by host"}));
    QCOMPARE(c.window.status, std::string("Connection closed by host"));
    QVERIFY(!c.session.State().Connected);
    QCOMPARE(c.Op(), opIdle);
    QCOMPARE(c.window.Captions(), (Lines{"1", "3", "6"}));
    QVERIFY(!c.window.buttons[Button::Apply].enabled);
    QVERIFY(!c.window.buttons[Button::Delete].enabled);
    QVERIFY(!c.window.buttons[Button::Read].enabled);
    QVERIFY(c.window.questions.empty());
}

void TestSessionDelete::applyWhileBusyDoesNothing()
{
    Conversation c;
    ListAndDelete(c);
    c.window.Select({0});
    c.session.ButtonReadClick();
    c.Sent();
    c.session.ButtonApplyClick();
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.Op(), opRetr);
}

void TestSessionDelete::disconnectAsksWhenApplyEnabled_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("cancel-keeps-everything") << false;
    QTest::newRow("ok-disconnects") << true;
}

void TestSessionDelete::disconnectAsksWhenApplyEnabled()
{
    QFETCH(bool, ok);
    Conversation c;
    ListAndDelete(c);
    const std::int32_t socket = c.Socket();
    const Lines log = c.window.log;
    c.window.answerOk = ok;
    c.session.Disconnect();
    QCOMPARE(c.window.questions, Lines{kDisconnectQuestion});
    if (!ok) {
        QCOMPARE(c.window.log, log);
        QCOMPARE(c.window.status, std::string("3 messages"));
        QVERIFY(c.session.State().Connected);
        QVERIFY(c.net.IsOpen(socket));
        QVERIFY(c.window.buttons[Button::Apply].enabled);
        QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("Dis&connect"));
        QCOMPARE(c.window.Captions(), (Lines{"1", "3", "6"}));
        return;
    }
    QCOMPARE(c.window.status, std::string("Disconnected"));
    QVERIFY(!c.session.State().Connected);
    QVERIFY(!c.net.IsOpen(socket));
    QVERIFY(!c.window.buttons[Button::Apply].enabled);
    QCOMPARE(c.window.Captions(), (Lines{"1", "3", "6"}));
}

void TestSessionDelete::disconnectWithoutDeletesAsksNothing()
{
    Conversation c;
    c.List(kSix);
    c.session.Disconnect();
    QVERIFY(c.window.questions.empty());
    QCOMPARE(c.window.status, std::string("Disconnected"));
    QVERIFY(!c.session.State().Connected);
}

void TestSessionDelete::serverClosesWhileQuestionIsOpen()
{
    Conversation c;
    ListAndDelete(c);
    const std::int32_t socket = c.Socket();
    const std::size_t mark = c.LogMark();
    c.window.whileAsking = [&] { c.net.DeliverClose(); };
    c.session.Disconnect();
    // The socket was closed once, by the close event; closing it again reports nothing.
    QCOMPARE(c.net.closed, std::vector<std::int32_t>{socket});
    QCOMPARE(c.LogSince(mark), (Lines{"Connection closed by host", "Disconnected"}));
    QVERIFY(!c.session.State().Connected);
    QCOMPARE(c.Op(), opIdle);
}

QTEST_APPLESS_MAIN(TestSessionDelete)
#include "tst_session_delete.moc"
