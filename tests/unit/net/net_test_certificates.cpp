// The throwaway certificates the TLS tests build on, and the scripted server speaking TLS with
// them: each certificate has the names, dates and issuer its cases rely on; a client that
// trusts the test CA accepts "server" and sees the expected error for "expired", "wronghost"
// and "selfsigned"; and the server can turn a plain connection to TLS, as after STLS.
#include "ScriptedServer.h"
#include "TcpTransportTests.h"
#include "TestCertificates.h"
#include "TestClasses.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslError>
#include <QSslSocket>
#include <QTest>

using vellmo::test::ScriptedServer;
using vellmo::test::TestCertificates;

using vellmo::test::tcptransport::kWaitMs;

namespace {

// The names a certificate is valid for, as "IP:..." and "DNS:...", sorted.
QStringList Names(const QSslCertificate &certificate)
{
    // subjectAlternativeNames is a multimap from entry type to value, and every entry that is not
    // an IP address gets the DNS: prefix. Sorting makes the result independent of the order stored
    // in the certificate, and since "DNS:" sorts before "IP:" the expected lists are written in
    // that order.
    QStringList names;
    const auto alternatives = certificate.subjectAlternativeNames();
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it)
        names << (it.key() == QSsl::IpAddressEntry ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + it.value();
    names.sort();
    return names;
}

} // namespace

class TestTestCertificates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without a TLS backend none of the certificates can be loaded or used, so the whole class
        // stops here with a clear message.
        QVERIFY2(QSslSocket::supportsSsl(), "this Qt has no TLS backend");
        const TestCertificates &certificates = TestCertificates::Get();
        // A non-empty Error() means building the certificates failed, and every later test would
        // fail for that reason instead of its own.
        QVERIFY2(certificates.Error().isEmpty(), qPrintable(certificates.Error()));
        // Trusting the CA before any test slot runs is what lets the default QSslSocket
        // configuration in handshake accept "server"; without it every CA-signed certificate would
        // be refused as well.
        TestCertificates::TrustTestCa();
    }

    void properties_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("issuer"); // "ca" or the certificate itself
        QTest::addColumn<bool>("validNow");
        QTest::addColumn<QStringList>("names");

        const QStringList local{QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1")};
        QTest::newRow("server") << "server" << "ca" << true << local;
        QTest::newRow("expired") << "expired" << "ca" << false << local;
        QTest::newRow("wronghost") << "wronghost" << "ca" << true
                                   << QStringList{QStringLiteral("DNS:wrong-host.example.org")};
        QTest::newRow("selfsigned") << "selfsigned" << "selfsigned" << true << local;
        QTest::newRow("selfsigned2") << "selfsigned2" << "selfsigned2" << true << local;
    }

    void properties()
    {
        QFETCH(QString, name);
        QFETCH(QString, issuer);
        QFETCH(bool, validNow);
        QFETCH(QStringList, names);
        const TestCertificates &certificates = TestCertificates::Get();
        const QSslCertificate certificate = certificates.Certificate(name);
        QVERIFY(!certificate.isNull());
        QVERIFY(!certificates.Key(name).isNull());

        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (validNow) {
            QVERIFY(certificate.effectiveDate() < now);
            // A valid certificate must still have more than a year to run, so the suite does not
            // start failing shortly before it expires.
            QVERIFY(certificate.expiryDate() > now.addYears(1));
        } else {
            QVERIFY(certificate.expiryDate() < now);
        }
        QCOMPARE(Names(certificate), names);

        const QSslCertificate signer = certificates.Certificate(issuer);
        QCOMPARE(certificate.issuerDisplayName(), signer.subjectDisplayName());
        // Only the certificates listed as their own issuer are self-signed; "server", "expired"
        // and "wronghost" are signed by "ca".
        QCOMPARE(certificate.isSelfSigned(), issuer == name);
        if (issuer != name) {
            // The CA's signature checks out: with the CA trusted, the chain is complete.
            const QList<QSslError> errors = QSslCertificate::verify({certificate});
            for (const QSslError &error : errors) {
                QVERIFY2(error.error() == QSslError::CertificateExpired,
                         qPrintable(name + QStringLiteral(": ") + error.errorString()));
            }
            // Errors are empty exactly when the certificate is valid now: "server" and "wronghost"
            // give none, "expired" gives CertificateExpired.
            QCOMPARE(errors.isEmpty(), validNow);
        }
    }

    void authorityAndDigests()
    {
        const TestCertificates &certificates = TestCertificates::Get();
        const QSslCertificate ca = certificates.Certificate(QStringLiteral("ca"));
        QVERIFY(ca.isSelfSigned());
        QCOMPARE(ca.subjectInfo(QSslCertificate::CommonName), QStringList{QStringLiteral("Vellmo Test CA")});

        const QByteArray first = certificates.Sha256(QStringLiteral("selfsigned"));
        // The fingerprint is 32 bytes written as uppercase hex pairs joined by colons, 95
        // characters in all; the raw value is printed on failure.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{2}(:[0-9A-F]{2}){31}$"))
                     .match(QString::fromLatin1(first))
                     .hasMatch(),
                 first.constData());
        QCOMPARE(first, certificates.Certificate(QStringLiteral("selfsigned"))
                            .digest(QCryptographicHash::Sha256)
                            .toHex(':')
                            .toUpper());
        // The two self-signed certificates share names but differ in digest and key, so a switch
        // from one to the other can be told apart as a different certificate.
        QVERIFY(first != certificates.Sha256(QStringLiteral("selfsigned2")));
        QVERIFY(certificates.Key(QStringLiteral("selfsigned")) != certificates.Key(QStringLiteral("selfsigned2")));
    }

    void handshake_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("error"); // QSslError::SslError the client reports, when refused

        QTest::newRow("server") << "server" << true << int(QSslError::NoError);
        QTest::newRow("expired") << "expired" << false << int(QSslError::CertificateExpired);
        QTest::newRow("wronghost") << "wronghost" << false << int(QSslError::HostNameMismatch);
        QTest::newRow("selfsigned") << "selfsigned" << false << int(QSslError::SelfSignedCertificate);
    }

    void handshake()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, accepted);
        QFETCH(int, error);

        ScriptedServer server;
        QSslSocket client; // takes the default configuration, which trusts the test CA
        QList<QSslError::SslError> seen;
        // Every error the client reports is kept, so a refused handshake can be checked for the
        // expected kind among possibly several.
        connect(&client, &QSslSocket::sslErrors, this, [&seen](const QList<QSslError> &errors) {
            for (const QSslError &e : errors)
                seen << e.error();
        });
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.Port());
        QVERIFY(server.WaitForClient());
        // StartTls reports whether the server side finished its handshake; its result is only
        // required to be true when the client accepts.
        const bool started = server.StartTls(certificate);

        if (!accepted) {
            // The client ignores no errors, so after sslErrors it drops the connection; reaching
            // the unconnected state shows the refusal is final.
            QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, kWaitMs);
            QVERIFY(!client.isEncrypted());
            // The server's TLS error text is printed when the expected client error is missing, to
            // show how the other side saw the failure.
            QVERIFY2(seen.contains(QSslError::SslError(error)), qPrintable(server.TlsError()));
            return;
        }
        QVERIFY2(started, qPrintable(server.TlsError()));
        QVERIFY(server.Encrypted());
        QTRY_VERIFY_WITH_TIMEOUT(client.isEncrypted(), kWaitMs);
        QVERIFY(seen.isEmpty());
        // The certificate the client received is the very one the server was given.
        QCOMPARE(client.peerCertificate(), TestCertificates::Get().Certificate(certificate));

        // One line each way after the handshake shows that data really pass through the encrypted
        // connection.
        server.Send("+OK ready\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), kWaitMs);
        QCOMPARE(client.readLine(), QByteArray("+OK ready\r\n"));
        client.write("CAPA\r\n");
        QCOMPARE(server.NextLine(), std::string("CAPA"));
    }

    // STLS: plain lines first, then the same connection turns to TLS.
    void upgradeAfterPlainLines()
    {
        ScriptedServer server;
        QSslSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), server.Port());
        QVERIFY(server.WaitForClient());
        server.Send("+OK plain\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), kWaitMs);
        QCOMPARE(client.readLine(), QByteArray("+OK plain\r\n"));
        client.write("STLS\r\n");
        QCOMPARE(server.NextLine(), std::string("STLS"));
        // Reading STLS alone does not switch the server; it stays plain until StartTls.
        QVERIFY(!server.Encrypted());

        // The client starts its handshake on the "+OK", here before the server's StartTls:
        // its first bytes wait in the server's socket until then.
        connect(&client, &QSslSocket::readyRead, &client, [&client] {
            // The mode check stops the handler from reading once encryption has begun, and only
            // the exact line "+OK begin" starts the client's handshake.
            if (client.mode() == QSslSocket::UnencryptedMode && client.canReadLine() &&
                client.readLine() == "+OK begin\r\n")
                client.startClientEncryption();
        });
        server.Send("+OK begin\r\n");
        // Waiting for bytesToWrite to reach 0 forces the order this test is about: the client's
        // handshake is already sent when StartTls begins.
        QTRY_VERIFY_WITH_TIMEOUT(client.mode() == QSslSocket::SslClientMode && client.bytesToWrite() == 0,
                                 kWaitMs);
        QVERIFY2(server.StartTls(QStringLiteral("server")), qPrintable(server.TlsError()));
        QTRY_VERIFY_WITH_TIMEOUT(client.isEncrypted(), kWaitMs);
        client.write("USER someone\r\n");
        // A line written after the upgrade still reaches the server as the same text, now through
        // TLS.
        QCOMPARE(server.NextLine(), std::string("USER someone"));
    }
};

VELLMO_TEST_CLASS(TestTestCertificates);
#include "net_test_certificates.moc"
