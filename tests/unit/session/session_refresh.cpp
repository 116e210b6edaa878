// Refresh: the session ends on the server without committing anything ("rset" first where
// deletions wait, then a quit that applies nothing and the server's close), connects again
// with the same options and lists anew; rows whose unique id was listed before keep their
// headers, so that "Get Headers" asks only for the new ones. Refreshing after the connection
// ended connects at once. Headers fetched again for the junk rules, with the further fields
// kept, and the signal that such a run has ended.
#include "CleaningScript.h"
#include "ScriptedServer.h"
#include "SessionMirrors.h"
#include "TestClasses.h"

#include "net/TcpTransport.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The server's mailbox after another program deleted message 1 and two new ones came.
const QByteArrayList kRefreshedFive{"1 60 uid-b", "2 30 uid-c", "3 40 uid-d", "4 20 uid-e", "5 50 uid-f"};
const QByteArrayList kRefreshedSeven = kRefreshedFive + QByteArrayList{"6 70 uid-g", "7 80 uid-h"};

// Lists the six cleaning messages, their headers too where "Get Headers" is ticked.
void listSixForRefresh(Conversation &c)
{
    connectOfferingUidl(c);
    answerListing(c, kCleaningSix);
    answerTops(c, kCleaningSix);
}

// The refresh's connect has gone out (at the next turn of the event loop): it completes, and
// the login follows as on the first connect.
void reconnected(Conversation &c, int connects)
{
    QTRY_COMPARE(c.net.connects.size(), connects);
    QCOMPARE(c.phase(), Phase::Connecting);
    c.net.completeConnect();
    greetOfferingUidl(c);
}

} // namespace

class TestSessionRefresh : public QObject {
    Q_OBJECT

private slots:
    void refreshKeepsHeadersByUniqueId();
    void refreshWithPendingDeletions_data();
    void refreshWithPendingDeletions();
    void serverThatStaysOpenAfterQuit();
    void refreshAfterTheConnectionEnded_data();
    void refreshAfterTheConnectionEnded();
    void refreshThatDoesNothing_data();
    void refreshThatDoesNothing();
    void disconnectBeforeTheConnectAgain();
    void withoutUniqueIdsNothingIsKept();
    void fetchHeadersWithKeptFields();
    void refreshOverTcp();
};

void TestSessionRefresh::refreshKeepsHeadersByUniqueId()
{
    Conversation c;
    StateMirror buttons(c.session);
    QSignalSpy fetched(&c.session, &Pop3Session::headersFetched);
    c.session.setHeadersWanted(true);
    listSixForRefresh(c);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fetched.count(), 1);
    QVERIFY(c.session.canRefresh());
    const auto headersOfB = c.session.mailbox().at(1).headers;
    const qsizetype mark = c.seen.log.size();

    c.session.refresh();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    QCOMPARE(c.phase(), Phase::Quitting);
    QVERIFY(!c.session.canRefresh());
    QCOMPARE(buttons.shown, buttons.current());
    c.server("+OK Logging out.");
    // Nothing was applied: the status line keeps the count, and the server's close is awaited.
    QCOMPARE(c.seen.status, QByteArray("6 messages"));
    QVERIFY(c.session.isConnected());
    QCOMPARE(c.net.connects.size(), 1);
    c.net.closeByServer();
    QCOMPARE(c.seen.status, QByteArray("6 messages"));
    reconnected(c, 2);
    if (QTest::currentTestFailed())
        return;
    answerListing(c, kRefreshedSeven);

    // Only the new messages are asked for their headers.
    QCOMPARE(answerTops(c, kRefreshedSeven), (QByteArrayList{"top 6 0", "top 7 0"}));
    QCOMPARE(sendersListed(c), (QByteArrayList{"sender-uid-b", "sender-uid-c", "sender-uid-d", "sender-uid-e",
                                               "sender-uid-f", "sender-uid-g", "sender-uid-h"}));
    QCOMPARE(c.session.mailbox().at(0).headers, headersOfB);
    QCOMPARE(c.seen.status, QByteArray("7 messages"));
    QCOMPARE(fetched.count(), 2);
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.canReadAndDelete());
    QCOMPARE(buttons.shown, buttons.current());
    const QByteArrayList log = c.seen.logSince(mark);
    QVERIFY2(!log.contains("Changes applied"), log.join(" | ").constData());
    QCOMPARE(log.mid(0, 3), (QByteArrayList{"<Server> +OK Logging out.", "Connection closed by host",
                                            "Connecting... (127.0.0.1)"}));
    QVERIFY(!c.session.hasUnappliedDeletions());
}

// rset: the server's answer to it; the refresh goes on to quit, or closes without one.
void TestSessionRefresh::refreshWithPendingDeletions_data()
{
    QTest::addColumn<QByteArray>("rset");
    QTest::newRow("rset-accepted") << QByteArray("+OK");
    QTest::newRow("rset-refused") << QByteArray("-ERR no undo here");
}

void TestSessionRefresh::refreshWithPendingDeletions()
{
    QFETCH(QByteArray, rset);
    const bool accepted = rset.startsWith("+OK");

    Conversation c;
    c.session.setHeadersWanted(true);
    listSixForRefresh(c);
    if (QTest::currentTestFailed())
        return;
    c.session.deleteMessages({2, 3});
    c.server("+OK");
    c.sent();
    c.server("+OK");
    QCOMPARE(c.session.pendingDeletions(), 2);

    c.session.refresh();
    QCOMPARE(c.sent(), QByteArrayList{"rset"});
    QCOMPARE(c.phase(), Phase::Undoing);
    c.server(rset);
    if (accepted) {
        QCOMPARE(c.sent(), QByteArrayList{"quit"});
        c.server("+OK Logging out.");
        QCOMPARE(c.net.closes, 0);
        c.net.closeByServer();
    } else {
        // Refused: the connection ends without quit, so the server commits nothing.
        QCOMPARE(c.seen.status, QByteArray("Error - Undo refused: <Server> -ERR no undo here"));
        QCOMPARE(c.sent(), QByteArrayList{});
        QCOMPARE(c.net.closes, 1);
        QVERIFY(!c.session.isConnected());
    }
    QCOMPARE(c.session.pendingDeletions(), 0);
    QVERIFY(!c.session.hasUnappliedDeletions());
    reconnected(c, 2);
    if (QTest::currentTestFailed())
        return;
    // The server kept every message: the deleted ones come with the headers they had.
    answerListing(c, kCleaningSix);
    QCOMPARE(answerTops(c, kCleaningSix), QByteArrayList{});
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(sendersListed(c), (QByteArrayList{"sender-uid-a", "sender-uid-b", "sender-uid-c", "sender-uid-d",
                                               "sender-uid-e", "sender-uid-f"}));
    QCOMPARE(c.seen.status, QByteArray("6 messages"));
    QVERIFY(!c.seen.log.contains("Changes applied"));
}

void TestSessionRefresh::serverThatStaysOpenAfterQuit()
{
    Conversation c;
    listSixForRefresh(c);
    if (QTest::currentTestFailed())
        return;
    c.session.refresh();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    c.server("+OK Logging out.");
    c.ticks(3);
    QVERIFY(c.session.isConnected());
    QCOMPARE(c.net.connects.size(), 1);
    // The wait is bounded: the program closes, and connects again.
    c.ticks(1);
    QVERIFY(!c.net.isOpen());
    QCOMPARE(c.net.closes, 1);
    reconnected(c, 2);
    if (QTest::currentTestFailed())
        return;
    answerListing(c, kRefreshedFive);
    QCOMPARE(c.seen.status, QByteArray("5 messages"));
    QVERIFY(!c.timedOut());
}

// ended: how the connection before ended; the refresh then connects at once, with the options
// of the connect before (CAPA asked).
void TestSessionRefresh::refreshAfterTheConnectionEnded_data()
{
    QTest::addColumn<QByteArray>("ended");
    QTest::newRow("applied") << QByteArray("applied");
    QTest::newRow("disconnected") << QByteArray("disconnected");
    QTest::newRow("closed-by-server") << QByteArray("closed");
    QTest::newRow("timed-out") << QByteArray("timed-out");
}

void TestSessionRefresh::refreshAfterTheConnectionEnded()
{
    QFETCH(QByteArray, ended);

    Conversation c;
    c.session.setHeadersWanted(true);
    listSixForRefresh(c);
    if (QTest::currentTestFailed())
        return;
    if (ended == "applied") {
        c.session.deleteMessages({1});
        c.server("+OK");
        c.session.apply();
        c.sent();
        c.server("+OK bye");
    } else if (ended == "disconnected") {
        c.session.disconnectFromServer();
    } else if (ended == "closed") {
        c.net.closeByServer();
    } else {
        c.session.retrieve(1);
        c.ticks(60);
    }
    c.sent();
    QVERIFY(!c.session.isConnected());
    QVERIFY(c.session.canRefresh());

    c.session.refresh();
    QCOMPARE(c.net.connects.size(), 2);
    QCOMPARE(c.net.connects[1].port, quint16(110));
    reconnected(c, 2);
    if (QTest::currentTestFailed())
        return;
    answerListing(c, kRefreshedSeven);
    // The messages listed before keep their headers; after Apply, message 1 is gone.
    QCOMPARE(answerTops(c, kRefreshedSeven), (QByteArrayList{"top 6 0", "top 7 0"}));
    QCOMPARE(c.from(0), QByteArray("sender-uid-b"));
    QCOMPARE(c.seen.status, QByteArray("7 messages"));
}

void TestSessionRefresh::refreshThatDoesNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("never-connected") << QByteArray("never");
    QTest::newRow("connect-failed") << QByteArray("failed");
    QTest::newRow("busy-reading") << QByteArray("reading");
    QTest::newRow("busy-logging-in") << QByteArray("logging-in");
}

void TestSessionRefresh::refreshThatDoesNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    if (situation == "failed") {
        c.session.connectToServer(c.serverField, c.user, c.password);
        c.net.failConnect(10061);
    } else if (situation == "reading") {
        c.list({"1 100"});
        c.session.retrieve(1);
    } else if (situation == "logging-in") {
        c.connect();
        c.server("+OK ready");
    }
    c.sent();
    const int connects = static_cast<int>(c.net.connects.size());
    const QByteArrayList log = c.seen.log;
    const Phase phase = c.phase();
    QVERIFY(!c.session.canRefresh());

    c.session.refresh();
    QCoreApplication::processEvents();
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.net.connects.size(), connects);
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
}

void TestSessionRefresh::disconnectBeforeTheConnectAgain()
{
    Conversation c;
    listSixForRefresh(c);
    if (QTest::currentTestFailed())
        return;
    c.session.refresh();
    c.server("+OK Logging out.");
    c.net.closeByServer();
    QCOMPARE(c.phase(), Phase::Connecting);
    // The user disconnects before the connect has gone out: it does not.
    c.session.disconnectFromServer();
    QCOMPARE(c.phase(), Phase::Disconnected);
    QCoreApplication::processEvents();
    QCOMPARE(c.net.connects.size(), 1);
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(c.session.canRefresh());
}

void TestSessionRefresh::withoutUniqueIdsNothingIsKept()
{
    Conversation c;
    c.session.setHeadersWanted(true);
    c.list({"1 100", "2 200"}); // no CAPA asked, so no UIDL; "top 1 0" went out with the list's end
    c.serverLines({"+OK", "From: one", "."});
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    c.serverLines({"+OK", "From: two", "."});
    QCOMPARE(c.from(1), QByteArray("two"));
    c.session.refresh();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    c.server("+OK");
    c.net.closeByServer();
    QTRY_COMPARE(c.net.connects.size(), 2);
    c.net.completeConnect();
    for (const QByteArray &line : loginReplies() + listReplies({"1 100", "2 200"}))
        c.server(line);
    QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret", "stat", "list", "top 1 0"}));
    QCOMPARE(c.from(0), QByteArray("-"));
}

void TestSessionRefresh::fetchHeadersWithKeptFields()
{
    Conversation c;
    QSignalSpy fetched(&c.session, &Pop3Session::headersFetched);
    listSixForRefresh(c); // "Get Headers" unticked: no headers yet
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fetched.count(), 0);
    c.session.setKeptFields({"x-spam", "not a name"});

    c.session.fetchHeaders(false);
    QCOMPARE(c.phase(), Phase::FetchingHeaders);
    QCOMPARE(answerTops(c, kCleaningSix).size(), 6);
    QCOMPARE(fetched.count(), 1);
    const HeaderValues &first = *c.session.mailbox().at(0).headers;
    QCOMPARE(first.fields.size(), std::size_t{1});
    QCOMPARE(first.fields[0].first, std::string("x-spam"));
    QCOMPARE(first.fields[0].second, std::string("uid-a"));

    // Nothing is missing: the run ends at once, and says so.
    c.session.fetchHeaders(false);
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(fetched.count(), 2);
    QCOMPARE(c.seen.status, QByteArray("6 messages"));

    // Again: every message, for a changed set of kept fields.
    c.session.setKeptFields({"from"});
    c.session.fetchHeaders(true);
    QCOMPARE(answerTops(c, kCleaningSix),
             (QByteArrayList{"top 1 0", "top 2 0", "top 3 0", "top 4 0", "top 5 0", "top 6 0"}));
    QCOMPARE(fetched.count(), 3);
    const HeaderValues &again = *c.session.mailbox().at(5).headers;
    QCOMPARE(again.fields.size(), std::size_t{1});
    QCOMPARE(again.fields[0].second, std::string("sender-uid-f"));

    // Not while busy, nor without a listing.
    c.session.retrieve(1);
    c.session.fetchHeaders(true);
    QCOMPARE(c.sent(), QByteArrayList{"retr 1"});
    c.session.disconnectFromServer();
    c.session.fetchHeaders(true);
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(fetched.count(), 3);
}

// Over real sockets: the connect again comes after the server's real close, and the new
// connection lists the mailbox.
void TestSessionRefresh::refreshOverTcp()
{
    ScriptedServer server;
    TcpTransport transport;
    Pop3Session session(transport);
    session.connectToServer(QByteArray::fromStdString(server.Address()), "scripted-user", "secret",
                            {Security::None, {}, std::nullopt});
    for (int connection = 1; connection <= 2; ++connection) {
        QVERIFY(connection == 1 ? server.WaitForClient() : server.WaitForNextClient());
        server.Send("+OK ready\r\n");
        QCOMPARE(server.NextLine(), std::string("user scripted-user"));
        server.Send("+OK\r\n");
        QCOMPARE(server.NextLine(), std::string("pass secret"));
        server.Send("+OK\r\n");
        QCOMPARE(server.NextLine(), std::string("stat"));
        server.Send("+OK " + QByteArray::number(connection) + " 100\r\n");
        QCOMPARE(server.NextLine(), std::string("list"));
        server.Send(connection == 1 ? "+OK\r\n1 100\r\n.\r\n" : "+OK\r\n1 100\r\n2 200\r\n.\r\n");
        QTRY_COMPARE(session.phase(), Phase::Ready);
        QCOMPARE(session.mailbox().count(), connection);
        if (connection == 2)
            break;
        session.refresh();
        QCOMPARE(server.NextLine(), std::string("quit"));
        server.Send("+OK Logging out.\r\n");
        QVERIFY(session.isConnected());
        server.Close();
    }
}

VELLMO_TEST_CLASS(TestSessionRefresh);
#include "session_refresh.moc"
