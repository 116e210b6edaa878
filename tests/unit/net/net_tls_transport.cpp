// TLS in the TCP transport against a scripted server on 127.0.0.1 that speaks TLS with the
// throwaway certificates of the tests: which certificates are accepted, with which code the
// others are refused, what a trusted fingerprint changes, and servers that do not speak TLS.
#include "net/TcpTransport.h"

#include "ScriptedServer.h"
#include "TcpTransportTests.h"
#include "TestCertificates.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

using vellmo::test::tcptransport::kWaitMs;

namespace {

// What the transport notifies, in order, with the TLS details kept.
struct Recorder {
    explicit Recorder(Transport &transport)
    {
        QObject::connect(&transport, &Transport::connected, &scope, [this] { events << QStringLiteral("connected"); });
        QObject::connect(&transport, &Transport::received, &scope, [this](const QByteArray &bytes) { received += bytes; });
        QObject::connect(&transport, &Transport::closed, &scope, [this] { events << QStringLiteral("closed"); });
        QObject::connect(&transport, &Transport::failed, &scope,
                         [this](const SocketError &error) { events << QStringLiteral("failed %1").arg(error.code); });
        QObject::connect(&transport, &Transport::encrypted, &scope, [this](const TlsInfo &info) {
            events << QStringLiteral("encrypted");
            tls = info;
        });
        QObject::connect(&transport, &Transport::tlsFailed, &scope, [this](const TlsFailure &failure) {
            events << QStringLiteral("tlsFailed %1").arg(failure.code);
            failed = failure;
        });
    }
    QObject scope;
    QStringList events;
    QByteArray received;
    TlsInfo tls;
    TlsFailure failed;
};

// Connects the transport to the server and waits until both ends have the connection.
bool connectTo(TcpTransport &transport, Recorder &notes, ScriptedServer &server)
{
    transport.connectToHost(QHostAddress::LocalHost, server.Port());
    QDeadlineTimer deadline(kWaitMs);
    while (notes.events.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return notes.events == QStringList{"connected"} && server.WaitForClient();
}

} // namespace

class TestTlsTransport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(TestCertificates::Get().Error().isEmpty(), qPrintable(TestCertificates::Get().Error()));
        TestCertificates::TrustTestCa();
    }

    void handshake_data()
    {
        QTest::addColumn<QString>("certificate"); ///< what the server shows
        QTest::addColumn<QString>("peerName");    ///< the name the client checks it against
        QTest::addColumn<QString>("trusted");     ///< the certificate the user trusted, if any
        QTest::addColumn<QString>("outcome");

        QTest::newRow("valid-for-the-address") << "server" << "127.0.0.1" << "" << "encrypted";
        QTest::newRow("valid-for-the-name") << "server" << "localhost" << "" << "encrypted";
        QTest::newRow("expired") << "expired" << "127.0.0.1" << "" << "tlsFailed 12001";
        QTest::newRow("for-another-host") << "wronghost" << "127.0.0.1" << "" << "tlsFailed 12003";
        QTest::newRow("valid-but-other-name-asked") << "server" << "pop.example.org" << "" << "tlsFailed 12003";
        QTest::newRow("self-signed") << "selfsigned" << "127.0.0.1" << "" << "tlsFailed 12005";
        QTest::newRow("self-signed-trusted") << "selfsigned" << "127.0.0.1" << "selfsigned" << "encrypted";
        QTest::newRow("expired-trusted") << "expired" << "127.0.0.1" << "expired" << "encrypted";
        QTest::newRow("changed-self-signed") << "selfsigned2" << "127.0.0.1" << "selfsigned" << "tlsFailed 12006";
        // Trust is for one certificate: a valid other one is a change all the same.
        QTest::newRow("changed-to-a-valid-one") << "server" << "127.0.0.1" << "selfsigned" << "tlsFailed 12006";
    }

    void handshake()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, peerName);
        QFETCH(QString, trusted);
        QFETCH(QString, outcome);
        const TestCertificates &certificates = TestCertificates::Get();

        ScriptedServer server;
        TcpTransport transport;
        Recorder notes(transport);
        QVERIFY(connectTo(transport, notes, server));
        transport.startEncryption(peerName, trusted.isEmpty() ? QByteArray() : certificates.Sha256(trusted));
        const bool serverDone = server.StartTls(certificate);
        QTRY_COMPARE_WITH_TIMEOUT(notes.events.size(), 2, kWaitMs);
        QCOMPARE(notes.events.last(), outcome);

        if (outcome == "encrypted") {
            QVERIFY2(serverDone, qPrintable(server.TlsError()));
            QVERIFY(notes.tls.protocol == "TLS 1.2" || notes.tls.protocol == "TLS 1.3");
            QVERIFY(!notes.tls.cipher.isEmpty());
            QCOMPARE(notes.tls.certificate.sha256, certificates.Sha256(certificate));
            // Both ways, through TLS.
            server.Send("+OK ready\r\n");
            QTRY_COMPARE_WITH_TIMEOUT(notes.received, QByteArray("+OK ready\r\n"), kWaitMs);
            transport.write("user bob\r\n");
            QCOMPARE(server.NextLine(), std::string("user bob"));
            return;
        }
        QVERIFY(!serverDone);
        // The certificate is described for the user, and the connection is gone.
        QCOMPARE(notes.failed.certificate.sha256, certificates.Sha256(certificate));
        QVERIFY(!notes.failed.certificate.subject.isEmpty());
        QVERIFY(notes.failed.certificate.validUntil.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(server.ClientDisconnected(), kWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(notes.events.size(), 2);
        transport.write("user bob\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(notes.events.last(), QStringLiteral("failed 10038"), kWaitMs);
    }

    // Servers that do not speak TLS where it was asked for fail at once, not at a time-out.
    void serverWithoutTls_data()
    {
        QTest::addColumn<QByteArray>("says");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("plain-greeting") << QByteArray("+OK POP3 ready\r\n") << false << "tlsFailed 12011";
        QTest::newRow("closes-at-once") << QByteArray() << true << "tlsFailed 12010";
    }

    void serverWithoutTls()
    {
        QFETCH(QByteArray, says);
        QFETCH(bool, closes);
        QFETCH(QString, outcome);

        ScriptedServer server;
        TcpTransport transport;
        Recorder notes(transport);
        QVERIFY(connectTo(transport, notes, server));
        transport.startEncryption(QStringLiteral("127.0.0.1"), {});
        if (!says.isEmpty())
            server.Send(says);
        if (closes)
            server.Close();
        QTRY_COMPARE_WITH_TIMEOUT(notes.events.size(), 2, kWaitMs);
        QCOMPARE(notes.events.last(), outcome);
        QVERIFY(notes.received.isEmpty());
    }

    // STLS: plain first, then TLS on the same connection.
    void upgradeOfAPlainConnection()
    {
        ScriptedServer server;
        TcpTransport transport;
        Recorder notes(transport);
        QVERIFY(connectTo(transport, notes, server));
        server.Send("+OK ready\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(notes.received, QByteArray("+OK ready\r\n"), kWaitMs);
        transport.write("stls\r\n");
        QCOMPARE(server.NextLine(), std::string("stls"));
        server.Send("+OK begin TLS\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(notes.received, QByteArray("+OK ready\r\n+OK begin TLS\r\n"), kWaitMs);
        transport.startEncryption(QStringLiteral("localhost"), {});
        QVERIFY2(server.StartTls(QStringLiteral("server")), qPrintable(server.TlsError()));
        QTRY_COMPARE_WITH_TIMEOUT(notes.events, (QStringList{"connected", "encrypted"}), kWaitMs);
        transport.write("capa\r\n");
        QCOMPARE(server.NextLine(), std::string("capa"));
        QVERIFY(server.Encrypted());
    }
};

VELLMO_TEST_CLASS(TestTlsTransport);
#include "net_tls_transport.moc"
