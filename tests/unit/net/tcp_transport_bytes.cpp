// Bytes both ways through the TCP transport on 127.0.0.1: written exactly, received in order,
// the server closing, and writing or starting TLS with no connection.
#include "ByteLiterals.h"
#include "TcpTransportTests.h"
#include "TestClasses.h"

#include <QTest>

#include <memory>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::tcptransport;

namespace {

// Fills size bytes with (i * 31 + i / 251) % 256, so a shifted, dropped or repeated block shows up
// as a mismatch: i = 0 gives 0, i = 1 gives 31, and i = 251 gives (7781 + 1) % 256 = 102. The i /
// 251 term shifts the sequence every 251 bytes, so it does not simply repeat every 256.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 31 + i / 251) % 256);
    return bytes;
}

} // namespace

// Each test builds its own server and transport and checks the notes in Notes.events as well as
// the bytes, so an extra or missing notification fails as surely as a wrong byte.
class TestTcpTransportBytes : public QObject {
    Q_OBJECT

private slots:
    void bytesWrittenReachTheServerExactly_data();
    void bytesWrittenReachTheServerExactly();
    void bytesFromTheServerArriveInOrder_data();
    void bytesFromTheServerArriveInOrder();
    void serverClosing_data();
    void serverClosing();
    void writeWithoutConnectionFailsLater_data();
    void writeWithoutConnectionFailsLater();
    void startEncryptionWithoutConnectionFailsLater();
};

void TestTcpTransportBytes::bytesWrittenReachTheServerExactly_data()
{
    QTest::addColumn<QByteArrayList>("writes");

    QTest::newRow("one-command") << QByteArrayList{"stat\r\n"};
    QTest::newRow("several-writes-in-a-row")
        << QByteArrayList{"user bob\r\n", "pass secret\r\n", "stat\r\n", "list\r\n"};
    QTest::newRow("command-in-pieces") << QByteArrayList{"re", "tr ", "1\r", "\n"};
    // Empty writes must add nothing to the stream, so the server sees only "noop\r\n".
    QTest::newRow("empty-write-sends-nothing") << QByteArrayList{"", "noop\r\n", ""};
    QTest::newRow("eight-bit-bytes-unchanged") << QByteArrayList{"user \xe9t\xe9\r\n"};
    QTest::newRow("zero-bytes-unchanged") << QByteArrayList{raw("pass a\0b\r\n")};
    QByteArray everyByte;
    for (int code = 0; code < 256; ++code)
        everyByte += static_cast<char>(code);
    QTest::newRow("every-byte-value") << QByteArrayList{everyByte};
    // The megabyte goes out in a single call, and the server must still receive all of it, in
    // order.
    QTest::newRow("megabyte-in-one-write") << QByteArrayList{pattern(1024 * 1024)};
}

void TestTcpTransportBytes::bytesWrittenReachTheServerExactly()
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
    // Waiting on the size alone, then comparing the content once with QVERIFY, keeps a failure
    // from printing a megabyte and avoids a full comparison on every poll.
    QTRY_COMPARE_WITH_TIMEOUT(server.Pending().size(), expected.size(), kWaitMs);
    QVERIFY(server.Pending() == expected);
    // settle lets any late notifications arrive, so an unwanted one would show in the check below;
    // writing must produce no event at all.
    settle();
    QCOMPARE(notes.events, QStringList{"connected"});
}

void TestTcpTransportBytes::bytesFromTheServerArriveInOrder_data()
{
    QTest::addColumn<QByteArrayList>("sends");

    QTest::newRow("greeting") << QByteArrayList{"+OK POP3 ready\r\n"};
    QTest::newRow("line-split-across-sends") << QByteArrayList{"+OK PO", "P3 re", "ady\r\n"};
    QTest::newRow("cr-and-lf-in-separate-sends") << QByteArrayList{"+OK\r", "\n1 120\r", "\n.\r\n"};
    QTest::newRow("zero-and-high-bytes-unchanged") << QByteArrayList{raw("a\0b\xff\xe9\r\n"), raw("\0")};
    QByteArrayList many;
    // 200 lines, from "1 100\r\n" to "200 20000\r\n", each sent separately.
    for (int i = 1; i <= 200; ++i)
        many << QByteArray::number(i) + ' ' + QByteArray::number(i * 100) + "\r\n";
    QTest::newRow("many-small-sends") << many;
    QTest::newRow("megabyte-reply") << QByteArrayList{"+OK\r\n", pattern(1024 * 1024), "\r\n.\r\n"};
}

void TestTcpTransportBytes::bytesFromTheServerArriveInOrder()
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
    // However many sends and chunks arrive, the expected events hold a single "received" after
    // "connected", while the bytes gather in notes.bytes.
    QCOMPARE(notes.events, (QStringList{"connected", "received"}));
}

// The server ends the connection: what it sent before arrives first, then closed(), once,
// and nothing after it. A reset is the end of the connection as well, not a failure.
void TestTcpTransportBytes::serverClosing_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("reset");

    QTest::newRow("orderly-after-two-lines") << QByteArray("* one\r\n* two\r\n") << false;
    QTest::newRow("orderly-after-a-partial-line") << QByteArray("+OK bye\r\n-ERR hal") << false;
    QTest::newRow("orderly-without-data") << QByteArray() << false;
    QTest::newRow("orderly-after-a-large-reply") << pattern(300 * 1024) << false;
    QTest::newRow("reset") << QByteArray() << true;
}

void TestTcpTransportBytes::serverClosing()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, reset);

    // Peer hands out the server end as a plain QTcpSocket, so this test can close or reset it
    // itself.
    Peer peer;
    TcpTransport transport;
    Notes notes(transport);
    std::unique_ptr<QTcpSocket> socket = connectToPeer(transport, notes, peer);
    QVERIFY(socket);

    if (!sent.isEmpty()) {
        socket->write(sent);
        // All data must have left the peer before it closes, so the transport has it to deliver
        // ahead of closed.
        QTRY_COMPARE_WITH_TIMEOUT(socket->bytesToWrite(), qint64(0), kWaitMs);
    }
    if (reset) {
        // The reset is the abortive close; the expected events still end in "closed", with no
        // "failed".
        Peer::reset(socket.get());
    } else {
        socket->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, kWaitMs);
    }

    QTRY_VERIFY_WITH_TIMEOUT(notes.events.contains("closed"), kWaitMs);
    // Bytes sent before the close, even a partial line such as "-ERR hal", are delivered whole.
    QVERIFY(notes.bytes == sent);
    const QStringList expected = sent.isEmpty() ? QStringList{"connected", "closed"}
                                                : QStringList{"connected", "received", "closed"};
    QCOMPARE(notes.events, expected);

    // The connection is gone: closing it says nothing, a write fails as without one.
    transport.close();
    // close() on a transport whose connection is already gone emits nothing, even after events are
    // processed.
    settle();
    QCOMPARE(notes.events, expected);
    transport.write("quit\r\n");
    // The write reports nothing at once; the failure 10038 comes only once the event loop runs,
    // and it is "failed", not a second "closed".
    QCOMPARE(notes.events, expected);
    settle();
    QCOMPARE(notes.events, expected + QStringList{"failed 10038"});
}

void TestTcpTransportBytes::writeWithoutConnectionFailsLater_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("never-connected") << "never-connected";
    QTest::newRow("during-a-lookup") << "during-a-lookup";
    QTest::newRow("after-close") << "after-close";
}

void TestTcpTransportBytes::writeWithoutConnectionFailsLater()
{
    QFETCH(QString, when);

    ScriptedServer server;
    TcpTransport transport;
    Notes notes(transport);
    QStringList before;
    if (when == "during-a-lookup") {
        // lookUp only starts a name lookup, so the transport is still not connected when the write
        // comes.
        transport.lookUp("127.0.0.1");
    } else if (when == "after-close") {
        QVERIFY(connectTo(transport, notes, server));
        transport.close();
        // before keeps the events up to the close, so only what the write adds is compared.
        before = notes.events;
    }

    transport.write("user bob\r\n");
    // In every case nothing is reported within the write call itself.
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

void TestTcpTransportBytes::startEncryptionWithoutConnectionFailsLater()
{
    TcpTransport transport;
    Notes notes(transport);
    // Starting TLS with no connection fails like a write: deferred, with 10038, and as "failed"
    // rather than "tlsFailed".
    transport.startEncryption(QStringLiteral("pop.example.com"), {});
    QCOMPARE(notes.events, QStringList{});
    settle();
    QCOMPARE(notes.events, QStringList{"failed 10038"});
}

VELLMO_TEST_CLASS(TestTcpTransportBytes);

#include "tcp_transport_bytes.moc"
