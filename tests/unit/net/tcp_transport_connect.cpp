// Looking up and connecting with the TCP transport on 127.0.0.1: refusals and failures with
// their codes, the socket's options, and a second lookup or connect in place of the first.
#include "ByteLiterals.h"
#include "TcpTransportTests.h"
#include "TestClasses.h"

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
using namespace vellmo::test::tcptransport;

namespace {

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

class TestTcpTransportConnect : public QObject {
    Q_OBJECT

private slots:
    void refusedWhereNothingListens();
    void socketThatCannotBeMadeReportsItsOwnCode();
    void invalidAddressFailsLater();
    void connectsAndTalks();
    void asksForPromptSendingAndAcknowledging();
    void lookUp_data();
    void lookUp();
    void localhostIsFound();
    void secondConnectEndsTheFirstConnection();
    void secondLookUpReplacesTheFirst();
    void connectDuringLookupEndsTheLookup();
};

void TestTcpTransportConnect::refusedWhereNothingListens()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.connectToHost(QHostAddress::LocalHost, UnusedLoopbackPort());
    QCOMPARE(notes.events, QStringList{});
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, QStringList{"failed 10061"}, kWaitMs);
    settle();
    QCOMPARE(notes.events, QStringList{"failed 10061"});
}

void TestTcpTransportConnect::socketThatCannotBeMadeReportsItsOwnCode()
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

void TestTcpTransportConnect::invalidAddressFailsLater()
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
void TestTcpTransportConnect::connectsAndTalks()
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
void TestTcpTransportConnect::asksForPromptSendingAndAcknowledging()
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

void TestTcpTransportConnect::lookUp_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("dotted-text") << QByteArray("127.0.0.2") << "hostFound 127.0.0.2";
    QTest::newRow("ipv6-text") << QByteArray("::1") << "hostFound ::1";
    QTest::newRow("zero-byte-inside") << raw("local\0host") << "failed 11001";
    QTest::newRow("zero-byte-at-end") << raw("localhost\0") << "failed 11001";
    QTest::newRow("zero-byte-only") << raw("\0") << "failed 11001";
}

void TestTcpTransportConnect::lookUp()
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

// What localhost stands for is the system's to say (127.0.0.1, and ::1 on many systems).
void TestTcpTransportConnect::localhostIsFound()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.lookUp("localhost");
    notes.awaitFirst();
    settle();
    QCOMPARE(notes.events.size(), 1);
    QVERIFY2(notes.events.first().startsWith(QLatin1String("hostFound ")), qPrintable(notes.events.first()));
    QVERIFY2(notes.events.first().split(QLatin1Char(' ')).contains(QLatin1String("127.0.0.1")),
             qPrintable(notes.events.first()));
}

void TestTcpTransportConnect::secondConnectEndsTheFirstConnection()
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

void TestTcpTransportConnect::secondLookUpReplacesTheFirst()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.lookUp(raw("no\0name"));
    transport.lookUp("127.0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, QStringList{"hostFound 127.0.0.1"}, kWaitMs);
    QVERIFY(witnessLookup(raw("no\0name")));
    settle();
    QCOMPARE(notes.events, QStringList{"hostFound 127.0.0.1"});
}

void TestTcpTransportConnect::connectDuringLookupEndsTheLookup()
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

VELLMO_TEST_CLASS(TestTcpTransportConnect);

#include "tcp_transport_connect.moc"
