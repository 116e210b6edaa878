// What close() and the transport's end silence: a lookup, a connect or a connection closed or
// destroyed midway notifies nothing more.
#include "TcpTransportTests.h"
#include "TestClasses.h"

#include <QTest>

#include <memory>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::tcptransport;

namespace {

// A connect on a transport of its own, waited for.
QStringList witnessConnect(quint16 port)
{
    TcpTransport witness;
    Notes notes(witness);
    witness.connectToHost(QHostAddress::LocalHost, port);
    notes.awaitFirst();
    return notes.events;
}

} // namespace

class TestTcpTransportClose : public QObject {
    Q_OBJECT

private slots:
    void closeDuringLookup();
    void closeDuringConnect_data();
    void closeDuringConnect();
    void closeAfterConnecting();
    void closeDropsWhatWasLeftToNotify_data();
    void closeDropsWhatWasLeftToNotify();
    void destroyedDuringLookup();
    void destroyedWhileConnected();
};

void TestTcpTransportClose::closeDuringLookup()
{
    TcpTransport transport;
    Notes notes(transport);
    transport.lookUp("localhost");
    transport.close();
    QVERIFY(witnessLookup("localhost"));
    settle();
    QCOMPARE(notes.events, QStringList{});
}

void TestTcpTransportClose::closeDuringConnect_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("to-a-listening-port") << true;
    QTest::newRow("to-a-refusing-port") << false;
}

void TestTcpTransportClose::closeDuringConnect()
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

void TestTcpTransportClose::closeAfterConnecting()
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
void TestTcpTransportClose::closeDropsWhatWasLeftToNotify_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("write-without-connection") << "write";
    QTest::newRow("start-encryption") << "startEncryption";
    QTest::newRow("connect-to-an-invalid-address") << "connect";
}

void TestTcpTransportClose::closeDropsWhatWasLeftToNotify()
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

// The lookup's worker outlives the transport: its result must go nowhere.
void TestTcpTransportClose::destroyedDuringLookup()
{
    auto transport = std::make_unique<TcpTransport>();
    Notes notes(*transport);
    transport->lookUp("localhost");
    transport.reset();
    QVERIFY(witnessLookup("localhost"));
    settle();
    QCOMPARE(notes.events, QStringList{});
}

void TestTcpTransportClose::destroyedWhileConnected()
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

VELLMO_TEST_CLASS(TestTcpTransportClose);

#include "tcp_transport_close.moc"
