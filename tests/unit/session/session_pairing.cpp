// Replies paired with their commands, against a scripted server over real TCP: a reply that
// comes after its time-out, a server that answers a command twice, and a server that stays
// open after its "+OK" to quit. Whatever the server does, no reply reaches another command than
// its own, nothing is committed once the pairing is in doubt, and the connection is closed.
#include "net/TcpTransport.h"
#include "session/Pop3Session.h"

#include "ScriptedLogin.h"
#include "ScriptedServer.h"
#include "TestClasses.h"
#include "SessionNames.h"
#include "SessionRecorder.h"

#include <QCoreApplication>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kMessages = 6;

QByteArray headerReply(int n)
{
    return "+OK\r\nSubject: subject " + QByteArray::number(n) + "\r\n\r\n.\r\n";
}

// The session over TCP against the scripted server, logged in and listed (six messages), one
// command at a time or with commands sent ahead.
struct Scripted {
    ScriptedServer server;
    TcpTransport transport;
    Pop3Session session{transport};
    SessionRecorder seen{session};

    void listed(bool pipelined, bool headers)
    {
        session.setHeadersWanted(headers);
        logInScripted(session, server, pipelined, "+OK\r\nPIPELINING\r\nUSER\r\n.\r\n");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(server.NextLine(), std::string("stat"));
        if (pipelined)
            QCOMPARE(server.NextLine(), std::string("list"));
        server.Send("+OK " + QByteArray::number(kMessages) + " 600\r\n");
        if (!pipelined)
            QCOMPARE(server.NextLine(), std::string("list"));
        QByteArray listing = "+OK\r\n";
        for (int n = 1; n <= kMessages; ++n)
            listing += QByteArray::number(n) + " 100\r\n";
        server.Send(listing + ".\r\n");
    }

    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            session.connection().watchdog().tick();
    }

    // The client closed the connection without quit: the server committed nothing.
    bool closedWithoutQuit()
    {
        if (!QTest::qWaitFor([this] { return server.ClientDisconnected(); }, kWaitMs))
            return false;
        return !server.Pending().contains("quit") && !session.isConnected();
    }

    bool allDoubtful() const
    {
        const Mailbox &mailbox = session.mailbox();
        for (int i = 0; i < mailbox.count(); ++i) {
            if (!mailbox.at(i).doubtful)
                return false;
        }
        return mailbox.count() > 0;
    }
};

} // namespace

class TestPairing : public QObject {
    Q_OBJECT

private slots:
    // A reply that does not come in time: the connection is closed at once, so that when the
    // reply comes late it can reach no later command (a read of another message, a dele).
    void lateReplyReachesNothing_data()
    {
        QTest::addColumn<bool>("pipelined");
        QTest::addColumn<bool>("deleting"); ///< else reading
        for (const bool pipelined : {false, true}) {
            QTest::addRow("read-%s", pipelined ? "pipelined" : "one-at-a-time") << pipelined << false;
            QTest::addRow("delete-%s", pipelined ? "pipelined" : "one-at-a-time") << pipelined << true;
        }
    }

    void lateReplyReachesNothing()
    {
        QFETCH(bool, pipelined);
        QFETCH(bool, deleting);
        Scripted s;
        s.listed(pipelined, false);
        QTRY_COMPARE_WITH_TIMEOUT(s.seen.status, QByteArray("6 messages"), kWaitMs);

        if (deleting) {
            s.session.deleteMessages({1, 2});
            QCOMPARE(s.server.NextLine(), std::string("dele 1"));
            if (pipelined)
                QCOMPARE(s.server.NextLine(), std::string("dele 2"));
            // The first is answered, the next reply is late.
            s.server.Send("+OK\r\n");
            if (!pipelined)
                QCOMPARE(s.server.NextLine(), std::string("dele 2"));
            QTRY_COMPARE_WITH_TIMEOUT(s.session.phase(), Phase::Deleting, kWaitMs);
        } else {
            s.session.retrieve(1);
            QCOMPARE(s.server.NextLine(), std::string("retr 1"));
        }
        s.ticks(60);
        QCOMPARE(s.seen.status, QByteArray("Error - Server response timed out"));
        QVERIFY(s.closedWithoutQuit());
        QCOMPARE(s.session.phase(), Phase::Disconnected);

        // The late reply, and the user's next step: the reply reaches nothing, and nothing can be
        // read, deleted or applied on that connection.
        s.server.Send(deleting ? QByteArray("-ERR message 2 is locked\r\n")
                               : QByteArray("+OK\r\nSubject: message one\r\n\r\nfirst message\r\n.\r\n"));
        s.session.retrieve(2);
        s.session.deleteMessages({3});
        s.session.apply();
        QCoreApplication::processEvents();
        QVERIFY(s.server.Pending().isEmpty());
        QCOMPARE(s.seen.status, QByteArray("Error - Server response timed out"));
        QVERIFY(!s.session.hasUnappliedDeletions());
        if (deleting) {
            QVERIFY(s.seen.readers.isEmpty());
        } else {
            QCOMPARE(s.seen.readers.size(), 1);
            QCOMPARE(s.seen.readers[0].number, 1u);
            QVERIFY(s.seen.readers[0].complete);
            QVERIFY(s.seen.readers[0].lines.isEmpty());
        }
    }

    // A server that answers a command twice: every reply after the doubled one goes to the
    // command before its own, which shows once a reply comes that answers no command. The
    // connection is closed without quit and what it filled in is marked as not to be trusted.
    void commandAnsweredTwice_data()
    {
        QTest::addColumn<bool>("deleting"); ///< else fetching headers
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("top-answered-twice") << false << QByteArray("Error - Server sent a reply to no command");
        QTest::newRow("dele-answered-twice") << true << QByteArray("Error - <Server> -ERR no such message");
    }

    void commandAnsweredTwice()
    {
        QFETCH(bool, deleting);
        QFETCH(QByteArray, status);
        Scripted s;
        s.listed(true, !deleting);
        if (deleting) {
            QTRY_COMPARE_WITH_TIMEOUT(s.seen.status, QByteArray("6 messages"), kWaitMs);
            s.session.deleteMessages({1, 2});
            QCOMPARE(s.server.NextLine(), std::string("dele 1"));
            QCOMPARE(s.server.NextLine(), std::string("dele 2"));
            // dele 1 answered twice; dele 2 refused.
            s.server.Send("+OK\r\n+OK\r\n-ERR no such message\r\n");
        } else {
            for (int n = 1; n <= kMessages; ++n)
                QCOMPARE(s.server.NextLine(), "top " + std::to_string(n) + " 0");
            QByteArray replies = headerReply(1);
            for (int n = 1; n <= kMessages; ++n)
                replies += headerReply(n);
            s.server.Send(replies);
        }
        QTRY_COMPARE_WITH_TIMEOUT(s.seen.status, status, kWaitMs);
        QVERIFY(s.closedWithoutQuit());
        QVERIFY(!s.session.hasUnappliedDeletions());
        QVERIFY(s.allDoubtful());
        QVERIFY(s.seen.log.contains("The list may not match the mailbox: connect again to list it anew"));
    }

    // The "+OK" to quit means the server has committed: the client closes the connection
    // itself, also when the server stays open.
    void clientClosesAfterQuit()
    {
        Scripted s;
        s.listed(false, false);
        QTRY_COMPARE_WITH_TIMEOUT(s.seen.status, QByteArray("6 messages"), kWaitMs);
        s.session.deleteMessages({2});
        QCOMPARE(s.server.NextLine(), std::string("dele 2"));
        s.server.Send("+OK\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(s.session.hasUnappliedDeletions(), kWaitMs);
        s.session.apply();
        QCOMPARE(s.server.NextLine(), std::string("quit"));
        s.server.Send("+OK bye\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(s.server.ClientDisconnected(), kWaitMs);
        QCOMPARE(s.seen.status, QByteArray("Changes applied"));
        QVERIFY(!s.session.isConnected());
        QVERIFY(!s.session.hasUnappliedDeletions());
    }
};

VELLMO_TEST_CLASS(TestPairing);
#include "session_pairing.moc"
