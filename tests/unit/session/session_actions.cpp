// The session's actions and what the window follows of them: a login, a deletion or Apply
// asked for while something is pending is ignored; deletions wait for Apply across runs and
// after a refused quit; Apply ends the connection once the server commits, Disconnect without
// quit; and whatever ends the connection mid-operation leaves the session disconnected with
// nothing pending.
#include "Conversation.h"
#include "SessionMirrors.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

const QByteArrayList kSix{"1 10", "2 20", "3 30", "4 40", "5 50", "6 60"};

// Lists six messages and deletes 2, 4 and 5, all accepted.
void listAndDelete(Conversation &c)
{
    c.list(kSix);
    c.session.deleteMessages({2, 4, 5});
    c.server("+OK");
    c.server("+OK");
    c.server("+OK");
    c.sent();
}

} // namespace

class TestSessionActions : public QObject {
    Q_OBJECT

private slots:
    void secondRunKeepsDeletionsWaiting();
    void deleteThatDoesNothing_data();
    void deleteThatDoesNothing();
    void refusedMessageKeepsItsNumber();
    void applyCommitsAndClosesTheConnection();
    void applyThatDoesNothing_data();
    void applyThatDoesNothing();
    void refusedApplyKeepsDeletionsWaiting();
    void disconnectSendsNoQuit();
    void logInOnlyWhenIdle_data();
    void logInOnlyWhenIdle();
    void operationEndsWithTheConnection_data();
    void operationEndsWithTheConnection();
    void replyToNoCommandMarksTheRowsDoubtful();
};

void TestSessionActions::logInOnlyWhenIdle_data()
{
    QTest::addColumn<int>("okLines"); // "+OK" lines after the connect
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArrayList>("sentAfterReply");

    // logIn with other credentials while a reply is awaited: the reply still goes on with
    // the credentials of the running login.
    QTest::newRow("awaiting-greeting") << 0 << QByteArray("+OK ready") << QByteArrayList{"user bob"};
    QTest::newRow("awaiting-user-reply") << 1 << QByteArray("+OK") << QByteArrayList{"pass secret"};
    QTest::newRow("awaiting-pass-reply") << 2 << QByteArray("+OK") << QByteArrayList{"stat"};
    QTest::newRow("awaiting-stat-reply") << 3 << QByteArray("+OK 1 100") << QByteArrayList{"list"};
}

void TestSessionActions::logInOnlyWhenIdle()
{
    QFETCH(int, okLines);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArrayList, sentAfterReply);

    Conversation c;
    c.connect();
    for (int i = 0; i < okLines; ++i)
        c.server("+OK");
    c.sent();
    const Phase before = c.phase();
    const QByteArrayList log = c.seen.log;
    const qint64 barValue = c.seen.progressValue;

    c.session.logIn("mallory", "other");
    QVERIFY(c.sent().isEmpty());
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), before);
    QCOMPARE(c.seen.progressValue, barValue);

    c.server(reply);
    QCOMPARE(c.sent(), sentAfterReply);
}

void TestSessionActions::secondRunKeepsDeletionsWaiting()
{
    Conversation c;
    StateMirror buttons(c.session);
    c.list(kSix);
    QVERIFY(!c.session.hasUnappliedDeletions());
    c.session.deleteMessages({2, 4, 5});
    QCOMPARE(c.phase(), Phase::Deleting);
    QCOMPARE(buttons.shown, buttons.current());
    c.server("+OK");
    c.server("+OK");
    // Nothing waits for Apply before the run has ended.
    QVERIFY(!c.session.hasUnappliedDeletions());
    c.server("+OK");
    c.sent();
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.hasUnappliedDeletions());
    QCOMPARE(buttons.shown, buttons.current());

    c.session.deleteMessages({1});
    QCOMPARE(c.seen.status, QByteArray("Deleting 1 message..."));
    QCOMPARE(c.seen.progressMaximum, 1);
    QCOMPARE(c.sent(), QByteArrayList{"dele 1"});
    QCOMPARE(c.numbers(), (QByteArrayList{"-", "3", "6"}));
    QVERIFY(c.session.hasUnappliedDeletions());
    c.server("+OK");
    QCOMPARE(c.numbers(), (QByteArrayList{"3", "6"}));
    QCOMPARE(c.seen.status, QByteArray("2 messages"));
    QVERIFY(c.session.hasUnappliedDeletions());
    QCOMPARE(c.phase(), Phase::Ready);
}

void TestSessionActions::deleteThatDoesNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("no-numbers") << QByteArray("none");
    QTest::newRow("busy-reading") << QByteArray("reading");
    QTest::newRow("busy-deleting") << QByteArray("deleting");
    QTest::newRow("disconnected") << QByteArray("disconnected");
}

void TestSessionActions::deleteThatDoesNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    c.list(kSix);
    std::vector<std::uint32_t> numbers{3};
    if (situation == "none")
        numbers.clear();
    else if (situation == "reading")
        c.session.retrieve(1);
    else if (situation == "deleting")
        c.session.deleteMessages({6});
    else
        c.session.disconnectFromServer();
    c.sent();
    const QByteArrayList log = c.seen.log;
    const QByteArrayList shown = c.numbers();
    const Phase phase = c.phase();

    c.session.deleteMessages(numbers);
    QCOMPARE(c.sent(), QByteArrayList{});
    c.net.deliverQueued();
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
    QCOMPARE(c.numbers(), shown);
    QVERIFY(!c.session.hasUnappliedDeletions());
}

void TestSessionActions::refusedMessageKeepsItsNumber()
{
    Conversation c;
    c.list(kSix);
    c.session.deleteMessages({2, 4, 5});
    c.server("+OK");
    c.server("-ERR locked");
    c.sent();
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "4", "5", "6"}));

    // The refused message is read by its own number and listed size.
    c.session.retrieve(4);
    QCOMPARE(c.sent(), QByteArrayList{"retr 4"});
    QCOMPARE(c.seen.progressMaximum, 40);
    c.server("+OK");
    c.server("four");
    c.server(".");
    QCOMPARE(c.seen.readers.size(), 1);
    QCOMPARE(c.seen.readers[0].number, 4u);
    QCOMPARE(c.seen.readers[0].lines, QByteArrayList{"four"});

    // A later run deletes what it names, the refused message among them.
    c.session.deleteMessages({4, 5});
    QCOMPARE(c.seen.status, QByteArray("Deleting 2 messages..."));
    QCOMPARE(c.sent(), QByteArrayList{"dele 4"});
    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"dele 5"});
    c.server("+OK");
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QVERIFY(c.session.hasUnappliedDeletions());
}

void TestSessionActions::applyCommitsAndClosesTheConnection()
{
    Conversation c;
    StateMirror buttons(c.session);
    listAndDelete(c);
    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    QCOMPARE(c.phase(), Phase::Quitting);
    QCOMPARE(buttons.shown, buttons.current());
    const qsizetype mark = c.seen.log.size();

    // The client closes once the server has committed, whether the server closes or not: a
    // session that looked connected would offer to apply deletions that are already applied.
    c.server("+OK bye");
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> +OK bye", "Changes applied"}));
    QCOMPARE(c.seen.status, QByteArray("Changes applied"));
    QVERIFY(!c.net.isOpen());
    QCOMPARE(c.net.closes, 1);
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
    QVERIFY(!c.session.hasUnappliedDeletions());
    QVERIFY(!c.session.canReadAndDelete());
    QCOMPARE(buttons.shown, buttons.current());

    // The server's own close afterwards is no news.
    c.net.closeByServer();
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> +OK bye", "Changes applied"}));
    QCOMPARE(c.seen.status, QByteArray("Changes applied"));
}

void TestSessionActions::applyThatDoesNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("busy-reading") << QByteArray("reading");
    QTest::newRow("busy-deleting") << QByteArray("deleting");
    QTest::newRow("disconnected") << QByteArray("disconnected");
}

void TestSessionActions::applyThatDoesNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    listAndDelete(c);
    if (situation == "reading")
        c.session.retrieve(1);
    else if (situation == "deleting")
        c.session.deleteMessages({1});
    else
        c.session.disconnectFromServer();
    c.sent();
    const QByteArrayList log = c.seen.log;
    const Phase phase = c.phase();

    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{});
    c.net.deliverQueued();
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
}

void TestSessionActions::disconnectSendsNoQuit()
{
    Conversation c;
    StateMirror buttons(c.session);
    listAndDelete(c);
    QVERIFY(c.session.hasUnappliedDeletions());
    const qsizetype mark = c.seen.log.size();

    c.session.disconnectFromServer();
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"Disconnected"});
    QCOMPARE(c.seen.status, QByteArray("Disconnected"));
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.net.isOpen());
    QVERIFY(!c.session.hasUnappliedDeletions());
    QCOMPARE(buttons.shown, buttons.current());
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
}

void TestSessionActions::refusedApplyKeepsDeletionsWaiting()
{
    Conversation c;
    StateMirror buttons(c.session);
    listAndDelete(c);
    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    c.server("-ERR cannot commit");

    QCOMPARE(c.seen.status, QByteArray("Error - <Server> -ERR cannot commit"));
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());
    QVERIFY(c.session.hasUnappliedDeletions());
    QCOMPARE(buttons.shown, buttons.current());
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
    c.ticks(60);
    QVERIFY(!c.timedOut());

    // Apply can be tried again on the same connection.
    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    QCOMPARE(c.phase(), Phase::Quitting);
}

// stage: where the connection ends; how: its end (the server falls silent, the connection is
// reset, the server sends a line longer than any, a send fails); phase: what the session was
// doing. Whatever ended it, the session is disconnected with nothing pending: the bar hidden,
// a reader window complete, Read, Delete and Apply off, and no deletion waiting.
void TestSessionActions::operationEndsWithTheConnection_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<Phase>("phase");

    QTest::newRow("greeting-time-out") << Stage::AwaitingGreeting << QByteArray("silent") << Phase::LoggingIn;
    QTest::newRow("pass-send-fails") << Stage::AwaitingUser << QByteArray("send") << Phase::LoggingIn;
    QTest::newRow("stat-time-out") << Stage::AwaitingStat << QByteArray("silent") << Phase::Listing;
    QTest::newRow("list-line-too-long") << Stage::Listing << QByteArray("long") << Phase::Listing;
    QTest::newRow("header-time-out") << Stage::InAHeader << QByteArray("silent") << Phase::FetchingHeaders;
    QTest::newRow("message-time-out") << Stage::InAMessage << QByteArray("silent") << Phase::Retrieving;
    QTest::newRow("message-reset") << Stage::InAMessage << QByteArray("reset") << Phase::Retrieving;
    QTest::newRow("message-line-too-long") << Stage::InAMessage << QByteArray("long") << Phase::Retrieving;
    QTest::newRow("dele-time-out") << Stage::AwaitingDele << QByteArray("silent") << Phase::Deleting;
    QTest::newRow("dele-send-fails") << Stage::AwaitingDele << QByteArray("send") << Phase::Deleting;
    QTest::newRow("dele-time-out-after-an-earlier-run") << Stage::DeletionsUnapplied << QByteArray("silent")
                                                        << Phase::Deleting;
    QTest::newRow("quit-time-out") << Stage::AwaitingQuit << QByteArray("silent") << Phase::Quitting;
}

void TestSessionActions::operationEndsWithTheConnection()
{
    QFETCH(Stage, stage);
    QFETCH(QByteArray, how);
    QFETCH(Phase, phase);

    Conversation c;
    ListMirror view(c.session.messageList());
    StateMirror buttons(c.session);
    c.bringTo(stage);
    if (stage == Stage::DeletionsUnapplied) {
        QVERIFY(c.session.hasUnappliedDeletions());
        c.session.deleteMessages({2});
        c.sent();
    }
    QCOMPARE(c.phase(), phase);
    const QByteArrayList numbers = c.numbers();

    if (how == "silent") {
        c.ticks(60);
    } else if (how == "reset") {
        c.net.fail(10054);
    } else if (how == "long") {
        c.net.deliver(QByteArray(2 * 1024 * 1024, 'x'));
    } else {
        c.net.writeError = 10054;
        c.server("+OK");
    }
    QVERIFY(c.seen.status.startsWith("Error - "));
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.session.isBusy());
    QVERIFY(!c.net.isOpen());
    QVERIFY(!c.seen.progressVisible);
    QVERIFY(!c.session.canReadAndDelete());
    QVERIFY(!c.session.hasUnappliedDeletions());
    QCOMPARE(buttons.shown, buttons.current());
    QVERIFY(c.seen.attention.isEmpty());
    for (const SessionRecorder::Reader &reader : c.seen.readers)
        QVERIFY(reader.complete);
    // The list keeps its rows and the marks of deletions sent.
    QCOMPARE(c.numbers().size(), numbers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i)
        QVERIFY(numbers[i] != "-" || c.numbers()[i] == "-");
    QCOMPARE(view.rows, view.current());
    QVERIFY(c.sent().isEmpty());
    const QByteArrayList log = c.seen.log;
    c.ticks(60);
    QCOMPARE(c.seen.log, log);
}

// A reply when no command waits ends the connection (see the connection's tests); the rows
// listed on it are marked as not to be trusted, and the log says how to list them anew.
void TestSessionActions::replyToNoCommandMarksTheRowsDoubtful()
{
    Conversation c;
    ListMirror view(c.session.messageList());
    c.list({"1 100", "2 200"});
    const qsizetype mark = c.seen.log.size();

    c.server("+OK");
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Error - Server sent a reply to no command",
                                                    "The list may not match the mailbox: connect again to list it anew"}));
    QCOMPARE(c.seen.status, QByteArray("Error - Server sent a reply to no command"));
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "2"}));
    QVERIFY(c.session.mailbox().at(0).doubtful);
    QVERIFY(c.session.mailbox().at(1).doubtful);
    QCOMPARE(view.rows, view.current());
    QVERIFY(!c.seen.progressVisible);
}

VELLMO_TEST_CLASS(TestSessionActions);
#include "session_actions.moc"
