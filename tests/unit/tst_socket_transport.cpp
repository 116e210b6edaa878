// The transport over real loopback sockets: the Linux socket layer, a scripted server and
// the session, with byte-exact chunks.
#include "FakeWindow.h"
#include "ScriptedServer.h"
#include "net/PosixSocketLayer.h"
#include "session/MailSession.h"

#include <QtTest>

#include <netdb.h>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Bundles a fake window, the POSIX socket layer, a session driving both, and a scripted server.
// `session` is built from `window` and `net`, so it must stay declared after them: members are
// constructed in declaration order.
struct LoopbackSession {
    FakeWindow window;
    PosixSocketLayer net;
    MailSession session{window, net};
    ScriptedServer server;

    explicit LoopbackSession(const std::string &serverField = {})
    {
        window.fields[Field::User] = "bob";
        window.fields[Field::Pass] = "secret";
        window.fields[Field::Server] = serverField.empty() ? server.Address() : serverField;
    }

    // Connects and waits for the greeting to be awaited.
    bool Connect()
    {
        // The connect runs asynchronously; the server's accept is awaited first, and false comes
        // back if no client ever arrived.
        session.OpenConnection();
        if (!server.WaitForClient())
            return false;
        // Pumps the event loop in 50 ms slices for up to 10 s. The final state is rechecked
        // because the loop also ends when the deadline runs out.
        QDeadlineTimer deadline(10000);
        while (session.State().PendingOp != opGreeting && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return session.State().PendingOp == opGreeting;
    }

    // Sends a chunk and waits until the client has taken it in a read event.
    void Chunk(const QByteArray &bytes)
    {
        // Snapshots the read-event count so the wait ends only after this chunk was consumed. The
        // next chunk is sent later, so each one arrives in its own read.
        const int before = window.events;
        server.Send(bytes);
        QTRY_VERIFY_WITH_TIMEOUT(window.events > before, 10000);
    }

    // Keeps only lines starting with "<Server> " and strips that 9-character prefix, so "<Server>
    // +OK" becomes "+OK". `rfind(prefix, 0) == 0` is a starts-with test.
    std::vector<std::string> ServerLog() const
    {
        std::vector<std::string> lines;
        for (const auto &line : window.log) {
            if (line.rfind("<Server> ", 0) == 0)
                lines.push_back(line.substr(9));
        }
        return lines;
    }
};

using Lines = std::vector<std::string>;

} // namespace

// Needed so `Lines` can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Lines)

class TestSocketTransport : public QObject {
    Q_OBJECT
private slots:
    // While the greeting is awaited every line is logged and none is taken as "+OK", so the
    // log shows exactly which lines the framing delivered.
    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<Lines>("lines");
        // Each row lists the chunks sent one read apart and the lines the log must show
        // afterwards.
        QTest::newRow("greeting-split-across-reads") << QList<QByteArray>{"* hel", "lo there\r\n"} << Lines{"* hello there"};
        QTest::newRow("three-lines-in-one-chunk") << QList<QByteArray>{"a\r\nb\r\nc\r\n"} << Lines{"a", "b", "c"};
        QTest::newRow("cr-lf-cr-lf") << QList<QByteArray>{"a\r\n\r\n"} << Lines{"a", ""};
        QTest::newRow("bare-lf-inside-a-line") << QList<QByteArray>{"x\ny\r\n"} << Lines{"x\ny"};
        QTest::newRow("cr-alone-ends-a-line") << QList<QByteArray>{"a\rb\r"} << Lines{"a", "b"};
        // The length argument of 7 keeps the zero byte; the plain char* constructor would stop at
        // it. "cd\r\n" is dropped, so the pending "ab" joins the next chunk's "ef".
        QTest::newRow("zero-byte-drops-rest-of-chunk") << QList<QByteArray>{QByteArray("ab\0cd\r\n", 7), "ef\r\n"} << Lines{"abef"};
        QTest::newRow("tab-and-blanks-trimmed") << QList<QByteArray>{"\tline  \r\n"} << Lines{"line"};
        QTest::newRow("high-bytes-kept") << QList<QByteArray>{"caf\xe9\xff\r\n"} << Lines{"caf\xe9\xff"};
        // "b" has no CR after it, so it waits in the buffer and joins "c".
        QTest::newRow("text-after-last-cr-waits") << QList<QByteArray>{"a\r\nb", "c\r\n"} << Lines{"a", "bc"};
    }
    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(Lines, lines);
        LoopbackSession t;
        QVERIFY(t.Connect());
        // Chunks go out strictly one after another, each confirmed read before the next is sent.
        for (const QByteArray &chunk : chunks)
            t.Chunk(chunk);
        QCOMPARE(t.ServerLog(), lines);
    }

    void splitGreetingArrivesInSecondReadEvent()
    {
        LoopbackSession t;
        QVERIFY(t.Connect());
        t.Chunk("+OK POP3 re");
        // The unfinished line is held in RecvText and nothing is logged yet.
        QCOMPARE(t.session.State().RecvText, std::string("+OK POP3 re"));
        QCOMPARE(t.ServerLog(), Lines{});
        t.Chunk("ady\r\n");
        QCOMPARE(t.ServerLog(), Lines{"+OK POP3 ready"});
        // The CR ended the line; the LF after it stays buffered as the start of the next line.
        QCOMPARE(t.session.State().RecvText, std::string("\n"));
        // Only a complete "+OK" line moves the session on to sending the user name.
        QCOMPARE(t.server.NextLine(), std::string("user bob"));
    }

    void bigChunkIsReceivedOverSeveralReadEvents()
    {
        LoopbackSession t;
        QVERIFY(t.Connect());
        const QByteArray line(10000, 'x');
        const int before = t.window.events;
        t.server.Send(line + "\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(t.ServerLog().size() == 1, 10000);
        // All 10000 bytes end up in one line although they came over several reads.
        QCOMPARE(t.ServerLog().front().size(), std::size_t(10000));
        // At most 4098 bytes per read event.
        QVERIFY(t.window.events - before >= 3);
        // Each read event flashes the read LED exactly once.
        QCOMPARE(t.window.flashes[Led::Read], t.window.events - before);
    }

    void wholeLoginOverLoopback()
    {
        LoopbackSession t;
        QVERIFY(t.Connect());
        QCOMPARE(t.window.status, std::string("Connected"));
        t.server.Send("+OK ready\r\n");
        QCOMPARE(t.server.NextLine(), std::string("user bob"));
        t.server.Send("+OK\r\n");
        QCOMPARE(t.server.NextLine(), std::string("pass secret"));
        t.server.Send("+OK\r\n");
        QCOMPARE(t.server.NextLine(), std::string("stat"));
        t.server.Send("+OK 2 300\r\n");
        QCOMPARE(t.server.NextLine(), std::string("list"));
        // The list reply spans several lines and ends with "."; only then does the status report
        // the message count.
        t.server.Send("+OK\r\n1 100\r\n2 200\r\n.\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(t.window.status, std::string("2 messages"), 10000);
        QCOMPARE(t.window.rows.size(), std::size_t(2));
        QCOMPARE(t.window.rows[1].subItems[MessageRow::Size], std::string("200"));
        // Four commands went out (user, pass, stat, list), one write flash each.
        QCOMPARE(t.window.flashes[Led::Write], 4);
    }

    void serverThatClosesEndsTheConnection()
    {
        LoopbackSession t;
        QVERIFY(t.Connect());
        // The handle is saved now so that after the host's close the test can check the socket
        // layer really closed it.
        const std::int32_t socket = t.session.State().SocketHandle;
        t.server.Send("+OK ready\r\n");
        QCOMPARE(t.server.NextLine(), std::string("user bob"));
        t.server.Close();
        QTRY_COMPARE_WITH_TIMEOUT(t.window.status, std::string("Connection closed by host"), 10000);
        QVERIFY(!t.session.State().Connected);
        QCOMPARE(t.session.State().PendingOp, opIdle);
        QCOMPARE(t.window.buttons[Button::Conn].caption, std::string("&Connect"));
        QVERIFY(!t.net.IsOpen(socket));
        // Disconnect after the close reports nothing about the socket.
        t.session.CloseConnection();
        // The status set by the host's close stays unchanged, so this second close reported
        // nothing.
        QCOMPARE(t.window.status, std::string("Connection closed by host"));
    }

    void closeAfterDataDeliversTheDataFirst()
    {
        LoopbackSession t;
        QVERIFY(t.Connect());
        t.server.Send("* one\r\n* two\r\n");
        t.server.Close();
        QTRY_COMPARE_WITH_TIMEOUT(t.window.status, std::string("Connection closed by host"), 10000);
        // Both lines sent before the close are logged, ahead of the close being handled.
        QCOMPARE(t.ServerLog(), (Lines{"* one", "* two"}));
    }

    void portWhereNothingListensIsRefused()
    {
        LoopbackSession t("127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
        t.session.OpenConnection();
        // The Linux refusal is shown as the Windows Sockets code 10061, matching the mapping table
        // below.
        QTRY_COMPARE_WITH_TIMEOUT(t.window.status, std::string("Error - 10061: Connection refused"), 10000);
        QCOMPARE(t.window.log.back(), std::string("Error - 10061: Connection refused"));
        // Focus returns to the server field so the address can be corrected.
        QCOMPARE(t.window.focused, Field::Server);
        QVERIFY(!t.session.State().Connected);
        QCOMPARE(t.session.State().PendingOp, opIdle);
        QCOMPARE(t.window.buttons[Button::Conn].caption, std::string("&Connect"));
        // The failed attempt's socket is closed.
        QVERIFY(!t.net.IsOpen(t.session.State().SocketHandle));
    }

    void lookupOfLocalhostConnects()
    {
        LoopbackSession t;
        t.window.fields[Field::Server] = "localhost:" + std::to_string(t.server.Port());
        t.session.OpenConnection();
        // The lookup status is set before OpenConnection returns; the lookup itself finishes
        // later.
        QCOMPARE(t.window.status, std::string("Looking up localhost..."));
        QCOMPARE(t.session.State().PendingOp, opLookup);
        QVERIFY(t.server.WaitForClient());
        QTRY_COMPARE_WITH_TIMEOUT(t.window.status, std::string("Connected"), 10000);
        // The log names the resolved address, so localhost resolved to 127.0.0.1.
        QVERIFY(std::find(t.window.log.begin(), t.window.log.end(), "Connecting... (127.0.0.1)") != t.window.log.end());
    }

    void secondConnectClickReplacesPendingAttempt()
    {
        // This lookup would lead to a refused port if it were ever allowed to finish.
        LoopbackSession t("localhost:" + std::to_string(UnusedLoopbackPort()));
        t.session.OpenConnection();
        QCOMPARE(t.session.State().PendingOp, opLookup);
        // The second click, to a server that listens, cancels the lookup.
        t.window.fields[Field::Server] = t.server.Address();
        t.session.OpenConnection();
        QVERIFY(t.server.WaitForClient());
        QTRY_COMPARE_WITH_TIMEOUT(t.window.status, std::string("Connected"), 10000);
        // The cancelled lookup never completes into a second connect.
        QCoreApplication::processEvents();
        const auto connecting = std::count_if(t.window.log.begin(), t.window.log.end(),
                                              [](const std::string &l) { return l.rfind("Connecting... (", 0) == 0; });
        // Exactly one connect attempt was logged: the one to the listening server.
        QCOMPARE(connecting, 1);
    }

    void sendOnNoConnectionIsReported()
    {
        FakeWindow window;
        PosixSocketLayer net;
        MailSession session(window, net);
        window.fields[Field::User] = "bob";
        // Key code 13 in the user field triggers a send even though no connection was ever opened.
        session.EditUserKeyPress(13);
        // With no socket to send on, the error is reported as WSAENOTSOCK, code 10038.
        QCOMPARE(window.status, std::string("Error - 10038: WSAENOTSOCK"));
        QCOMPARE(session.State().PendingOp, opIdle);
    }

    void linuxErrorsMapToWindowsSocketsCodes_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("code");
        QTest::newRow("refused") << ECONNREFUSED << 10061;
        QTest::newRow("host-unreachable") << EHOSTUNREACH << 10065;
        QTest::newRow("network-unreachable") << ENETUNREACH << 10051;
        QTest::newRow("timed-out") << ETIMEDOUT << 10060;
        QTest::newRow("reset") << ECONNRESET << 10054;
        QTest::newRow("aborted") << ECONNABORTED << 10053;
        // A broken pipe maps to the same 10054 as a reset.
        QTest::newRow("broken-pipe") << EPIPE << 10054;
        QTest::newRow("access") << EACCES << 10013;
        // An errno with no Windows Sockets counterpart maps to 20000 plus the errno value.
        QTest::newRow("no-counterpart") << EIO << 20000 + EIO;
    }
    void linuxErrorsMapToWindowsSocketsCodes()
    {
        QFETCH(int, error);
        QFETCH(int, code);
        QCOMPARE(WinSockCode(error), code);
    }

    void lookupErrorsMapToWindowsSocketsCodes_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("code");
        QTest::newRow("not-found") << EAI_NONAME << 11001;
        QTest::newRow("temporary") << EAI_AGAIN << 11002;
        QTest::newRow("failure") << EAI_FAIL << 11003;
        QTest::newRow("no-address") << EAI_NODATA << 11004;
        // Both "no address" results map to 11004.
        QTest::newRow("no-address-of-family") << EAI_ADDRFAMILY << 11004;
    }
    void lookupErrorsMapToWindowsSocketsCodes()
    {
        QFETCH(int, result);
        QFETCH(int, code);
        QCOMPARE(LookupErrorCode(result, 0), code);
    }
};

// Runs the tests under a QCoreApplication without a GUI, which supplies the event loop the waits
// above pump.
QTEST_GUILESS_MAIN(TestSocketTransport)
#include "tst_socket_transport.moc"
