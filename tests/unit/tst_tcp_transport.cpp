// The TCP transport against real sockets on 127.0.0.1: lookups, connects, bytes both ways,
// the server closing, and what close() silences. Every wait is bounded and waits for
// something the loopback connection really does.
#include "net/TcpTransport.h"

#include "ByteLiterals.h"
#include "ScriptedServer.h"

#include <QTest>

#include <memory>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vellmo;
using namespace vellmo::test;

namespace {

constexpr int kWaitMs = 10000;

// What a transport notifies, in order. Bytes go to `bytes`; pieces that arrive one after
// another are noted once as "received", since how the system cuts them is not ours to say.
class Notes : public QObject {
public:
    explicit Notes(Transport &transport)
    {
        connect(&transport, &Transport::hostFound, this,
                [this](const QHostAddress &address) { events << "hostFound " + address.toString(); });
        connect(&transport, &Transport::connected, this, [this] { events << QStringLiteral("connected"); });
        connect(&transport, &Transport::received, this, [this](const QByteArray &piece) {
            if (piece.isEmpty())
                events << QStringLiteral("received nothing");
            else if (events.isEmpty() || events.last() != QLatin1String("received"))
                events << QStringLiteral("received");
            bytes += piece;
        });
        connect(&transport, &Transport::closed, this, [this] { events << QStringLiteral("closed"); });
        connect(&transport, &Transport::failed, this,
                [this](const SocketError &error) { events << QStringLiteral("failed %1").arg(error.code); });
    }

    // Lets the event loop run until the first notification (bounded).
    void awaitFirst() const
    {
        QDeadlineTimer deadline(kWaitMs);
        while (events.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }

    QStringList events;
    QByteArray bytes;
};

// A loopback peer that can do what the scripted server does not: take several connections
// and reset one.
class Peer {
public:
    Peer() { server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }

    // The next connection, waited for (bounded); null when none came.
    QTcpSocket *accept()
    {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(kWaitMs))
            return nullptr;
        return server.nextPendingConnection();
    }

    // Ends the connection with a reset instead of an orderly close.
    static void reset(QTcpSocket *socket)
    {
        const linger now{1, 0};
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
    }

private:
    QTcpServer server;
};

QByteArray pattern(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 31 + i / 251) % 256);
    return bytes;
}

const QString kLoopback = QStringLiteral("127.0.0.1");

// This process's descriptor of the TCP socket whose local port is `port`, or -1.
int socketWithLocalPort(quint16 port)
{
    int found = -1;
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent *entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (fd > 0 && fd != ::dirfd(fds) && ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0
            && local.sin_family == AF_INET && ntohs(local.sin_port) == port)
            found = fd;
    }
    ::closedir(fds);
    return found;
}

int tcpOption(int fd, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, IPPROTO_TCP, option, &value, &length) != 0)
        return -1;
    return value;
}

} // namespace

class TestTcpTransport : public QObject {
    Q_OBJECT

    // Connects to the scripted server and waits until both ends see the connection.
    bool connectTo(TcpTransport &transport, Notes &notes, ScriptedServer &server)
    {
        transport.connectToHost(QHostAddress::LocalHost, server.Port());
        if (!notes.events.isEmpty())
            return false; // notified from inside the call
        notes.awaitFirst();
        return notes.events == QStringList{"connected"} && server.WaitForClient();
    }

    // Connects to the peer; its end of the connection once the transport has said
    // "connected" and nothing else, else null.
    static std::unique_ptr<QTcpSocket> connectToPeer(TcpTransport &transport, Notes &notes, Peer &peer)
    {
        transport.connectToHost(QHostAddress::LocalHost, peer.port());
        notes.awaitFirst();
        if (notes.events != QStringList{"connected"})
            return nullptr;
        return std::unique_ptr<QTcpSocket>(peer.accept());
    }

    // A lookup on a transport of its own, waited for: by then a lookup started earlier of the
    // same name has had every chance to finish too.
    static bool witnessLookup(const QByteArray &name)
    {
        TcpTransport witness;
        Notes notes(witness);
        witness.lookUp(name);
        notes.awaitFirst();
        return !notes.events.isEmpty();
    }

    // A connect on a transport of its own, waited for.
    static QStringList witnessConnect(quint16 port)
    {
        TcpTransport witness;
        Notes notes(witness);
        witness.connectToHost(QHostAddress::LocalHost, port);
        notes.awaitFirst();
        return notes.events;
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private slots:
    void refusedWhereNothingListens();
    void invalidAddressFailsLater();
    void socketThatCannotBeMadeReportsItsOwnCode();
    void connectsAndTalks();
    void asksForPromptSendingAndAcknowledging();
    void bytesWrittenReachTheServerExactly_data();
    void bytesWrittenReachTheServerExactly();
    void bytesFromTheServerArriveInOrder_data();
    void bytesFromTheServerArriveInOrder();
    void serverClosing_data();
    void serverClosing();
    void lookUp_data();
    void lookUp();
    void writeWithoutConnectionFailsLater_data();
    void writeWithoutConnectionFailsLater();
    void startEncryptionWithoutConnectionFailsLater();
    void closeDuringLookup();
    void closeDuringConnect_data();
    void closeDuringConnect();
    void closeAfterConnecting();
    void closeDropsWhatWasLeftToNotify_data();
    void closeDropsWhatWasLeftToNotify();
    void secondConnectEndsTheFirstConnection();
    void secondLookUpReplacesTheFirst();
    void connectDuringLookupEndsTheLookup();
    void destroyedDuringLookup();
    void destroyedWhileConnected();
};

void TestTcpTransport::refusedWhereNothingListens()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.connectToHost(QHostAddress::LocalHost, UnusedLoopbackPort());
    QCOMPARE(notes.events, QStringList{});
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, QStringList{"failed 10061"}, kWaitMs);
    settle();
    QCOMPARE(notes.events, QStringList{"failed 10061"});
}

void TestTcpTransport::socketThatCannotBeMadeReportsItsOwnCode()
{
    // No descriptor left for a new socket: the connect ends with that failure alone (too many
    // open files), not with failures of the steps after it.
    Peer peer;
    TcpTransport transport;
    Notes notes(transport);
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    // A new descriptor takes the lowest free number: a limit at that number leaves none.
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
    transport.connectToHost(QHostAddress::LocalHost, peer.port());
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
    QCOMPARE(notes.events, QStringList{});
    notes.awaitFirst();
    settle();
    QCOMPARE(notes.events, QStringList{"failed 10024"});
}

void TestTcpTransport::invalidAddressFailsLater()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.connectToHost(QHostAddress(), 110);
    QCOMPARE(notes.events, QStringList{});
    settle();
    QCOMPARE(notes.events, QStringList{"failed 10047"});
}

// A short exchange as a login starts: the server greets, the client answers, the server
// answers that.
void TestTcpTransport::connectsAndTalks()
{
    ScriptedServer server;
    TcpTransport transport;
    Notes notes(transport);
    QVERIFY(connectTo(transport, notes, server));

    server.Send("+OK POP3 ready\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(notes.bytes, QByteArray("+OK POP3 ready\r\n"), kWaitMs);
    transport.write("user bob\r\n");
    QCOMPARE(server.NextLine(), std::string("user bob"));
    server.Send("+OK\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(notes.bytes, QByteArray("+OK POP3 ready\r\n+OK\r\n"), kWaitMs);
    transport.write("pass secret\r\n");
    QCOMPARE(server.NextLine(), std::string("pass secret"));
    QCOMPARE(notes.events, (QStringList{"connected", "received"}));
}

// Commands leave at once (no Nagle), and every read asks the kernel to acknowledge what comes
// next at once: after an exchange of requests and replies the kernel would otherwise delay its
// acknowledgements, and a server that writes a reply in two pieces waits for one.
void TestTcpTransport::asksForPromptSendingAndAcknowledging()
{
    Peer peer;
    TcpTransport transport;
    Notes notes(transport);
    std::unique_ptr<QTcpSocket> socket = connectToPeer(transport, notes, peer);
    QVERIFY(socket);
    const int fd = socketWithLocalPort(socket->peerPort());
    QVERIFY(fd > 0);
    QCOMPARE(tcpOption(fd, TCP_NODELAY), 1);

    // The client answers each piece at once, as it answers replies with the next command; the
    // state of acknowledging is looked at as each piece is handed on.
    QList<int> quickAtReceipt;
    connect(&transport, &Transport::received, socket.get(), [&](const QByteArray &) {
        quickAtReceipt << tcpOption(fd, TCP_QUICKACK);
        transport.write("next\r\n");
    });
    connect(socket.get(), &QIODevice::readyRead, socket.get(), [&] {
        while (socket->canReadLine()) {
            socket->readLine();
            if (quickAtReceipt.size() < 5)
                socket->write("+OK\r\n");
        }
    });
    socket->write("+OK ready\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(quickAtReceipt.size(), 5, kWaitMs);
    QCOMPARE(quickAtReceipt, QList<int>(5, 1));
}

void TestTcpTransport::bytesWrittenReachTheServerExactly_data()
{
    QTest::addColumn<QByteArrayList>("writes");

    QTest::newRow("one-command") << QByteArrayList{"stat\r\n"};
    QTest::newRow("several-writes-in-a-row")
        << QByteArrayList{"user bob\r\n", "pass secret\r\n", "stat\r\n", "list\r\n"};
    QTest::newRow("command-in-pieces") << QByteArrayList{"re", "tr ", "1\r", "\n"};
    QTest::newRow("empty-write-sends-nothing") << QByteArrayList{"", "noop\r\n", ""};
    QTest::newRow("eight-bit-bytes-unchanged") << QByteArrayList{"user \xe9t\xe9\r\n"};
    QTest::newRow("zero-bytes-unchanged") << QByteArrayList{raw("pass a\0b\r\n")};
    QByteArray everyByte;
    for (int code = 0; code < 256; ++code)
        everyByte += static_cast<char>(code);
    QTest::newRow("every-byte-value") << QByteArrayList{everyByte};
    QTest::newRow("megabyte-in-one-write") << QByteArrayList{pattern(1024 * 1024)};
}

void TestTcpTransport::bytesWrittenReachTheServerExactly()
{
    QFETCH(QByteArrayList, writes);

    ScriptedServer server;
    TcpTransport transport;
    Notes notes(transport);
    QVERIFY(connectTo(transport, notes, server));

    QByteArray expected;
    for (const QByteArray &bytes : writes) {
        transport.write(bytes);
        expected += bytes;
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.Pending().size(), expected.size(), kWaitMs);
    QVERIFY(server.Pending() == expected);
    settle();
    QCOMPARE(notes.events, QStringList{"connected"});
}

void TestTcpTransport::bytesFromTheServerArriveInOrder_data()
{
    QTest::addColumn<QByteArrayList>("sends");

    QTest::newRow("greeting") << QByteArrayList{"+OK POP3 ready\r\n"};
    QTest::newRow("line-split-across-sends") << QByteArrayList{"+OK PO", "P3 re", "ady\r\n"};
    QTest::newRow("cr-and-lf-in-separate-sends") << QByteArrayList{"+OK\r", "\n1 120\r", "\n.\r\n"};
    QTest::newRow("zero-and-high-bytes-unchanged") << QByteArrayList{raw("a\0b\xff\xe9\r\n"), raw("\0")};
    QByteArrayList many;
    for (int i = 1; i <= 200; ++i)
        many << QByteArray::number(i) + ' ' + QByteArray::number(i * 100) + "\r\n";
    QTest::newRow("many-small-sends") << many;
    QTest::newRow("megabyte-reply") << QByteArrayList{"+OK\r\n", pattern(1024 * 1024), "\r\n.\r\n"};
}

void TestTcpTransport::bytesFromTheServerArriveInOrder()
{
    QFETCH(QByteArrayList, sends);

    ScriptedServer server;
    TcpTransport transport;
    Notes notes(transport);
    QVERIFY(connectTo(transport, notes, server));

    QByteArray expected;
    for (const QByteArray &bytes : sends) {
        server.Send(bytes);
        expected += bytes;
    }
    QTRY_COMPARE_WITH_TIMEOUT(notes.bytes.size(), expected.size(), kWaitMs);
    QVERIFY(notes.bytes == expected);
    settle();
    QCOMPARE(notes.events, (QStringList{"connected", "received"}));
}

// The server ends the connection: what it sent before arrives first, then closed(), once,
// and nothing after it. A reset is the end of the connection as well, not a failure.
void TestTcpTransport::serverClosing_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("reset");

    QTest::newRow("orderly-after-two-lines") << QByteArray("* one\r\n* two\r\n") << false;
    QTest::newRow("orderly-after-a-partial-line") << QByteArray("+OK bye\r\n-ERR hal") << false;
    QTest::newRow("orderly-without-data") << QByteArray() << false;
    QTest::newRow("orderly-after-a-large-reply") << pattern(300 * 1024) << false;
    QTest::newRow("reset") << QByteArray() << true;
}

void TestTcpTransport::serverClosing()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, reset);

    Peer peer;
    TcpTransport transport;
    Notes notes(transport);
    std::unique_ptr<QTcpSocket> socket = connectToPeer(transport, notes, peer);
    QVERIFY(socket);

    if (!sent.isEmpty()) {
        socket->write(sent);
        QTRY_COMPARE_WITH_TIMEOUT(socket->bytesToWrite(), qint64(0), kWaitMs);
    }
    if (reset) {
        Peer::reset(socket.get());
    } else {
        socket->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, kWaitMs);
    }

    QTRY_VERIFY_WITH_TIMEOUT(notes.events.contains("closed"), kWaitMs);
    QVERIFY(notes.bytes == sent);
    const QStringList expected = sent.isEmpty() ? QStringList{"connected", "closed"}
                                                : QStringList{"connected", "received", "closed"};
    QCOMPARE(notes.events, expected);

    // The connection is gone: closing it says nothing, a write fails as without one.
    transport.close();
    settle();
    QCOMPARE(notes.events, expected);
    transport.write("quit\r\n");
    QCOMPARE(notes.events, expected);
    settle();
    QCOMPARE(notes.events, expected + QStringList{"failed 10038"});
}

void TestTcpTransport::lookUp_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("localhost") << QByteArray("localhost") << "hostFound 127.0.0.1";
    QTest::newRow("dotted-text") << QByteArray("127.0.0.2") << "hostFound 127.0.0.2";
    QTest::newRow("ipv6-address-only") << QByteArray("::1") << "failed 11004";
    QTest::newRow("zero-byte-inside") << raw("local\0host") << "failed 11001";
    QTest::newRow("zero-byte-at-end") << raw("localhost\0") << "failed 11001";
    QTest::newRow("zero-byte-only") << raw("\0") << "failed 11001";
}

void TestTcpTransport::lookUp()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, outcome);

    TcpTransport transport;
    Notes notes(transport);
    transport.lookUp(name);
    QCOMPARE(notes.events, QStringList{});
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, QStringList{outcome}, kWaitMs);
    settle();
    QCOMPARE(notes.events, QStringList{outcome});
}

void TestTcpTransport::writeWithoutConnectionFailsLater_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("never-connected") << "never-connected";
    QTest::newRow("during-a-lookup") << "during-a-lookup";
    QTest::newRow("after-close") << "after-close";
}

void TestTcpTransport::writeWithoutConnectionFailsLater()
{
    QFETCH(QString, when);

    ScriptedServer server;
    TcpTransport transport;
    Notes notes(transport);
    QStringList before;
    if (when == "during-a-lookup") {
        transport.lookUp("localhost");
    } else if (when == "after-close") {
        QVERIFY(connectTo(transport, notes, server));
        transport.close();
        before = notes.events;
    }

    transport.write("user bob\r\n");
    QCOMPARE(notes.events, before);
    settle();
    if (when == "during-a-lookup") {
        // The lookup goes on: its outcome and the failure both come, in whichever order.
        QTRY_COMPARE_WITH_TIMEOUT(notes.events.size(), 2, kWaitMs);
        QStringList events = notes.events;
        events.sort();
        QCOMPARE(events, (QStringList{"failed 10038", "hostFound 127.0.0.1"}));
    } else {
        QCOMPARE(notes.events, before + QStringList{"failed 10038"});
    }
}

void TestTcpTransport::startEncryptionWithoutConnectionFailsLater()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.startEncryption(QStringLiteral("pop.example.com"), {});
    QCOMPARE(notes.events, QStringList{});
    settle();
    QCOMPARE(notes.events, QStringList{"failed 10038"});
}

void TestTcpTransport::closeDuringLookup()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.lookUp("localhost");
    transport.close();
    QVERIFY(witnessLookup("localhost"));
    settle();
    QCOMPARE(notes.events, QStringList{});
}

void TestTcpTransport::closeDuringConnect_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("to-a-listening-port") << true;
    QTest::newRow("to-a-refusing-port") << false;
}

void TestTcpTransport::closeDuringConnect()
{
    QFETCH(bool, listening);

    Peer peer;
    const quint16 port = listening ? peer.port() : UnusedLoopbackPort();
    TcpTransport transport;
    Notes notes(transport);
    transport.connectToHost(QHostAddress::LocalHost, port);
    transport.close();

    // Another connect to the same port gets its answer; the closed one says nothing.
    QCOMPARE(witnessConnect(port), QStringList{listening ? "connected" : "failed 10061"});
    settle();
    QCOMPARE(notes.events, QStringList{});
}

void TestTcpTransport::closeAfterConnecting()
{
    Peer peer;
    TcpTransport transport;
    Notes notes(transport);
    std::unique_ptr<QTcpSocket> socket = connectToPeer(transport, notes, peer);
    QVERIFY(socket);

    // Bytes on their way (handed to the system, not yet read by the client): close() comes
    // before the event loop could notify them.
    socket->write("+OK POP3 ready\r\n");
    QVERIFY(socket->flush());
    transport.close();
    QCOMPARE(notes.events, QStringList{"connected"});

    // The server sees the end of the connection; its own close follows.
    QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, kWaitMs);
    settle();
    QCOMPARE(notes.events, QStringList{"connected"});
    QCOMPARE(notes.bytes, QByteArray());
    // Nothing was said to the server on the way out.
    QCOMPARE(socket->readAll(), QByteArray());
}

// Failures that calls left for the event loop to notify belong to what close() ends.
void TestTcpTransport::closeDropsWhatWasLeftToNotify_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("write-without-connection") << "write";
    QTest::newRow("start-encryption") << "startEncryption";
    QTest::newRow("connect-to-an-invalid-address") << "connect";
}

void TestTcpTransport::closeDropsWhatWasLeftToNotify()
{
    QFETCH(QString, call);

    TcpTransport transport;
    Notes notes(transport);
    if (call == "write")
        transport.write("noop\r\n");
    else if (call == "startEncryption")
        transport.startEncryption(QStringLiteral("localhost"), {});
    else
        transport.connectToHost(QHostAddress(), 110);
    transport.close();
    settle();
    QCOMPARE(notes.events, QStringList{});
}

void TestTcpTransport::secondConnectEndsTheFirstConnection()
{
    ScriptedServer first;
    ScriptedServer second;
    TcpTransport transport;
    Notes notes(transport);
    QVERIFY(connectTo(transport, notes, first));

    transport.connectToHost(QHostAddress::LocalHost, second.Port());
    QCOMPARE(notes.events, QStringList{"connected"});
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, (QStringList{"connected", "connected"}), kWaitMs);
    QVERIFY(second.WaitForClient());
    QTRY_VERIFY_WITH_TIMEOUT(first.ClientDisconnected(), kWaitMs);

    // Writes go to the second server only.
    transport.write("user bob\r\n");
    QCOMPARE(second.NextLine(), std::string("user bob"));
    QCOMPARE(first.Pending(), QByteArray());
    settle();
    // The end of the first connection was asked for: it is no "closed".
    QCOMPARE(notes.events, (QStringList{"connected", "connected"}));
}

void TestTcpTransport::secondLookUpReplacesTheFirst()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.lookUp(raw("no\0name"));
    transport.lookUp("localhost");
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, QStringList{"hostFound 127.0.0.1"}, kWaitMs);
    QVERIFY(witnessLookup(raw("no\0name")));
    settle();
    QCOMPARE(notes.events, QStringList{"hostFound 127.0.0.1"});
}

void TestTcpTransport::connectDuringLookupEndsTheLookup()
{
    ScriptedServer server;
    TcpTransport transport;
    Notes notes(transport);
    transport.lookUp("localhost");
    QVERIFY(connectTo(transport, notes, server));
    QVERIFY(witnessLookup("localhost"));
    settle();
    QCOMPARE(notes.events, QStringList{"connected"});
}

// The lookup's worker outlives the transport: its result must go nowhere.
void TestTcpTransport::destroyedDuringLookup()
{
    auto transport = std::make_unique<TcpTransport>();
    Notes notes(*transport);
    transport->lookUp("localhost");
    transport.reset();
    QVERIFY(witnessLookup("localhost"));
    settle();
    QCOMPARE(notes.events, QStringList{});
}

void TestTcpTransport::destroyedWhileConnected()
{
    ScriptedServer server;
    auto transport = std::make_unique<TcpTransport>();
    Notes notes(*transport);
    QVERIFY(connectTo(*transport, notes, server));
    server.Send("+OK\r\n");
    transport.reset();
    QTRY_VERIFY_WITH_TIMEOUT(server.ClientDisconnected(), kWaitMs);
    settle();
    QCOMPARE(server.Pending(), QByteArray());
}

QTEST_GUILESS_MAIN(TestTcpTransport)
#include "tst_tcp_transport.moc"
