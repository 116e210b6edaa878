// Protecting the connection before the password goes out: implicit TLS, STLS after CAPA, and
// what happens without either, for each choice of the user.
#include "Conversation.h"
#include "TestClasses.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// A non-loopback address, so plain logins there raise the question or are refused.
const QByteArray kRemote = "10.0.0.5";
const QByteArray kLoopback = "127.0.0.1";
// Status lines the tests expect when the login is stopped; the numbered ones carry an error code.
const QByteArray kNotSent = "Error - Password not sent over an unencrypted connection";
const QByteArray kNoStls = "Error - 12014: Server does not offer STLS";
const QByteArray kDowngraded = "Error - 12016: Server refused the encryption it used before; someone may be "
                               "interfering with the connection (possible attack). Password not sent";

// Builds SecurityOptions in field order. unencrypted is the user's remembered answer about a plain
// login (empty means never asked); tlsExpected marks a server that has spoken TLS before; trusted
// is passed on to the encryption.
SecurityOptions options(Security security, std::optional<bool> unencrypted = std::nullopt,
                        const QByteArray &trusted = {}, bool tlsExpected = false)
{
    return {security, trusted, unencrypted, tlsExpected};
}

// Connects to the field with these options; the connect completes.
void connectWith(Conversation &c, const QByteArray &field, const SecurityOptions &chosen)
{
    // Uses the conversation's own user and password. The connect completes at once, so the next
    // event the test gives is the greeting.
    c.session.connectToServer(field, c.user, c.password, chosen);
    c.net.completeConnect();
}

// Everything written before TLS was first asked for (all of it when it never was).
QByteArray writtenInTheClear(const Conversation &c)
{
    // writtenBefore counts the bytes written before TLS was first asked for; left() keeps just
    // those. With no encryption, all written bytes were plain.
    return c.net.encryptions.isEmpty() ? c.net.written : c.net.written.left(c.net.encryptions.first().writtenBefore);
}

} // namespace

// Needed so std::optional<bool> can serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(std::optional<bool>)

class TestSessionSecurity : public QObject {
    Q_OBJECT

private slots:
    // STLS is used wherever it is offered, on a remote or a loopback address, under Automatic and
    // under StlsRequired.
    void stlsUpgradeBeforeTheLogin_data()
    {
        QTest::addColumn<Security>("security");
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("automatic-remote") << Security::Automatic << kRemote;
        QTest::newRow("automatic-loopback") << Security::Automatic << kLoopback;
        QTest::newRow("stls-required") << Security::StlsRequired << kRemote;
    }

    void stlsUpgradeBeforeTheLogin()
    {
        QFETCH(Security, security);
        QFETCH(QByteArray, host);

        Conversation c;
        QSignalSpy established(&c.session, &Pop3Session::tlsEstablished);
        // Remembered "no" to a plain login, so the password can only go out through STLS.
        connectWith(c, host, options(security, false));
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        // "stls" in lower case still counts as offered: the capability names are matched
        // regardless of case.
        c.serverLines({"+OK", "TOP", "stls", "USER", "SASL PLAIN", "."});
        QCOMPARE(c.sent(), QByteArrayList{"stls"});
        // What is slipped in after the go-ahead is not part of the encrypted conversation: not
        // even the start of a line, which would otherwise be glued to the first line after TLS.
        c.net.deliver("+OK begin TLS\r\n+OK injected\r\n-ERR inj");
        // One encryption is asked for, and it checks the certificate against the host as typed.
        QCOMPARE(c.net.encryptions.size(), 1);
        QCOMPARE(c.net.encryptions.first().peerName, QString::fromLatin1(host));
        // Nothing goes out while the handshake is pending.
        QVERIFY(c.sent().isEmpty());
        QVERIFY(!c.session.connection().security().isEncrypted());

        QCOMPARE(established.size(), 0);
        c.net.completeEncryption();
        QVERIFY(c.session.connection().security().isEncrypted());
        QVERIFY(c.seen.log.contains("Encrypted: TLS 1.3, TLS_AES_256_GCM_SHA384"));
        // From now on TLS is expected of the server.
        QCOMPARE(established.size(), 1);
        // The signal names the server as host and port (110 for a plain connect), the key under
        // which TLS is then expected.
        QCOMPARE(established.first().first().toByteArray(), host + ":110");
        // What the server offered before TLS is asked again.
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines({"+OK", "USER", "."});
        QCOMPARE(c.sent(), QByteArrayList{"user bob"});
        // The injected lines never reach the log.
        QVERIFY(!c.seen.log.join('\n').contains("inj"));
        c.server("+OK");
        QCOMPARE(c.sent(), QByteArrayList{"pass secret"});
        // The user name and password went out only after TLS was requested.
        QVERIFY(!writtenInTheClear(c).contains("user"));
        QVERIFY(!writtenInTheClear(c).contains("secret"));
        c.server("+OK");
        QCOMPARE(c.sent(), QByteArrayList{"stat"});

        // Closing ends what was encrypted.
        c.session.disconnectFromServer();
        // After a disconnect, the connection no longer reports itself encrypted.
        QVERIFY(!c.session.connection().security().isEncrypted());
    }

    // Without STLS, the user's choice decides whether the password may go.
    void withoutStls_data()
    {
        QTest::addColumn<Security>("security");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArrayList>("capaReply");
        QTest::addColumn<std::optional<bool>>("remembered");
        QTest::addColumn<QByteArray>("outcome"); ///< a command sent, "?" for a question, or an error

        // noStls is a CAPA reply without STLS; oldServer refuses CAPA altogether. Both must be
        // treated as offering no STLS.
        const QByteArrayList noStls{"+OK", "USER", "TOP", "."};
        const QByteArrayList oldServer{"-ERR unknown command"};
        const std::optional<bool> unknown;
        // Under Automatic, a loopback address (IPv4 or IPv6) logs in plainly without asking.
        QTest::newRow("automatic-loopback") << Security::Automatic << kLoopback << noStls << unknown << QByteArray("user bob");
        QTest::newRow("automatic-ipv6-loopback") << Security::Automatic << QByteArray("::1") << noStls << unknown
                                                 << QByteArray("user bob");
        QTest::newRow("automatic-loopback-old-server")
            << Security::Automatic << kLoopback << oldServer << unknown << QByteArray("user bob");
        // A remote address with no remembered answer asks the user.
        QTest::newRow("automatic-remote-asks") << Security::Automatic << kRemote << noStls << unknown << QByteArray("?");
        QTest::newRow("automatic-remote-old-server-asks")
            << Security::Automatic << kRemote << oldServer << unknown << QByteArray("?");
        // A remembered yes or no settles it without a question: yes logs in, no stops before the
        // password.
        QTest::newRow("automatic-remote-said-yes")
            << Security::Automatic << kRemote << noStls << std::optional<bool>(true) << QByteArray("user bob");
        QTest::newRow("automatic-remote-said-no")
            << Security::Automatic << kRemote << noStls << std::optional<bool>(false) << kNotSent;
        // StlsRequired refuses without STLS even on loopback, and even with a remembered yes.
        QTest::newRow("stls-required-loopback") << Security::StlsRequired << kLoopback << noStls << unknown << kNoStls;
        QTest::newRow("stls-required-old-server")
            << Security::StlsRequired << kRemote << oldServer << std::optional<bool>(true) << kNoStls;
    }

    void withoutStls()
    {
        QFETCH(Security, security);
        QFETCH(QByteArray, host);
        QFETCH(QByteArrayList, capaReply);
        QFETCH(std::optional<bool>, remembered);
        QFETCH(QByteArray, outcome);

        Conversation c;
        QSignalSpy questions(&c.session, &Pop3Session::unencryptedLoginQuestion);
        // remembered fills the unencrypted field of the options.
        connectWith(c, host, options(security, remembered));
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines(capaReply);
        if (outcome == "?") {
            QCOMPARE(questions.size(), 1);
            QCOMPARE(questions.first().first().toByteArray(), host + ":110");
            QVERIFY(c.sent().isEmpty());
            // The user takes time to answer: nothing times out meanwhile.
            c.ticks(120);
            QVERIFY(!c.timedOut());
            QVERIFY(c.session.isConnected());
        } else if (outcome.startsWith("Error - ")) {
            QCOMPARE(questions.size(), 0);
            QCOMPARE(c.seen.status, outcome);
            QVERIFY(!c.session.isConnected());
            QVERIFY(!c.net.isOpen());
        } else {
            QCOMPARE(questions.size(), 0);
            QCOMPARE(c.sent(), QByteArrayList{outcome});
        }
        // No row lets the password out here: even a row that proceeds gets only as far as the user
        // command.
        QVERIFY(!c.net.written.contains("secret"));
        QVERIFY(c.net.encryptions.isEmpty());
    }

    // A server that has spoken TLS with the program before gets no password without it, and
    // nobody is asked, whatever was answered for it before: someone between may have struck
    // STLS from its capabilities, or refuse it in its name.
    void downgradeOfAKnownTlsServer_data()
    {
        // Every row has tlsExpected set. Struck STLS, a refused CAPA or a refused STLS all end
        // with the same downgrade error, and the user is never asked.
        QTest::addColumn<Security>("security");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArrayList>("capaReply");
        QTest::addColumn<QByteArray>("stlsReply"); ///< empty: not asked
        QTest::addColumn<std::optional<bool>>("remembered");

        const QByteArrayList noStls{"+OK", "USER", "TOP", "."};
        const QByteArrayList withStls{"+OK", "STLS", "USER", "."};
        const std::optional<bool> yes(true);
        // A remembered yes does not override the downgrade check, and neither does a loopback
        // address.
        QTest::newRow("stls-struck-said-yes-before") << Security::Automatic << kRemote << noStls << QByteArray() << yes;
        QTest::newRow("stls-struck-never-asked")
            << Security::Automatic << kRemote << noStls << QByteArray() << std::optional<bool>();
        QTest::newRow("stls-struck-loopback") << Security::Automatic << kLoopback << noStls << QByteArray() << yes;
        QTest::newRow("capa-refused") << Security::Automatic << kRemote << QByteArrayList{"-ERR unknown command"}
                                      << QByteArray() << yes;
        // Here STLS is listed but refused when asked, so stlsReply is sent.
        QTest::newRow("stls-refused") << Security::Automatic << kRemote << withStls << QByteArray("-ERR not now") << yes;
        QTest::newRow("stls-required-struck") << Security::StlsRequired << kRemote << noStls << QByteArray() << yes;
    }

    void downgradeOfAKnownTlsServer()
    {
        QFETCH(Security, security);
        QFETCH(QByteArray, host);
        QFETCH(QByteArrayList, capaReply);
        QFETCH(QByteArray, stlsReply);
        QFETCH(std::optional<bool>, remembered);

        Conversation c;
        QSignalSpy questions(&c.session, &Pop3Session::unencryptedLoginQuestion);
        // The fourth argument marks the server as one that used TLS before.
        connectWith(c, host, options(security, remembered, {}, true));
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines(capaReply);
        // Only the row that lists STLS gets a stls command, answered with stlsReply.
        if (!stlsReply.isEmpty()) {
            QCOMPARE(c.sent(), QByteArrayList{"stls"});
            c.server(stlsReply);
        }
        // Connection closed before anything was written that named the user.
        QCOMPARE(c.seen.status, kDowngraded);
        QCOMPARE(questions.size(), 0);
        QVERIFY(!c.session.isConnected());
        QVERIFY(!c.net.isOpen());
        QVERIFY(!c.net.written.contains("user"));
        QVERIFY(!c.net.written.contains("secret"));
    }

    // Where TLS comes, all goes on as ever; who chose no encryption gets the conversation as
    // it always was.
    void knownTlsServerThatSpeaksTls()
    {
        // A server known for TLS that offers it again proceeds normally: capa, stls, the
        // handshake, capa again, then the login.
        Conversation c;
        connectWith(c, kRemote, options(Security::Automatic, std::nullopt, {}, true));
        c.server("+OK ready");
        c.sent();
        c.serverLines({"+OK", "STLS", "."});
        QCOMPARE(c.sent(), QByteArrayList{"stls"});
        c.server("+OK go ahead");
        c.net.completeEncryption();
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines({"+OK", "USER", "."});
        QCOMPARE(c.sent(), QByteArrayList{"user bob"});

        Conversation plain;
        // Security::None skips CAPA and STLS and sends the user command right after the greeting,
        // even for a server marked as known for TLS.
        connectWith(plain, kRemote, options(Security::None, std::nullopt, {}, true));
        plain.server("+OK ready");
        QCOMPARE(plain.sent(), QByteArrayList{"user bob"});
    }

    void answerToTheQuestion_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("send") << true;
        QTest::newRow("do-not-send") << false;
    }

    // The user's answer to the question raised when a remote server offers no STLS.
    void answerToTheQuestion()
    {
        QFETCH(bool, allowed);

        Conversation c;
        connectWith(c, kRemote, options(Security::Automatic));
        c.server("+OK ready");
        c.sent();
        c.serverLines({"+OK", "USER", "."});
        // Given while the question is open, after the CAPA reply without STLS.
        c.session.answerUnencryptedLogin(allowed);
        if (allowed) {
            // Yes: the login goes on as over plain text, user then pass.
            QCOMPARE(c.sent(), QByteArrayList{"user bob"});
            c.server("+OK");
            QCOMPARE(c.sent(), QByteArrayList{"pass secret"});
        } else {
            QVERIFY(c.sent().isEmpty());
            // No: nothing is written and the connection is closed.
            QCOMPARE(c.seen.status, kNotSent);
            QVERIFY(!c.net.isOpen());
        }
    }

    // Under None, no CAPA is asked before the login.
    void noneSpeaksAsAlways()
    {
        Conversation c;
        connectWith(c, kRemote, options(Security::None));
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    }

    void failedUpgradeNeverGetsThePassword_data()
    {
        QTest::addColumn<Security>("security");
        QTest::addColumn<bool>("refused");   ///< "-ERR" to stls, else a failed handshake
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("automatic-stls-refused") << Security::Automatic << true << QByteArray("Error - 12015: Server refused STLS");
        QTest::newRow("required-stls-refused") << Security::StlsRequired << true << QByteArray("Error - 12015: Server refused STLS");
        QTest::newRow("automatic-handshake-fails") << Security::Automatic << false << QByteArray("Error - 12010: TLS handshake failed");
    }

    // Whether STLS is refused or the handshake fails, the connection ends before the user name is
    // written, whatever Automatic or a remembered yes would otherwise allow.
    void failedUpgradeNeverGetsThePassword()
    {
        QFETCH(Security, security);
        QFETCH(bool, refused);
        QFETCH(QByteArray, error);

        Conversation c;
        QSignalSpy certificates(&c.session, &Pop3Session::certificateRefused);
        // Loopback with a remembered yes would permit a plain login, yet a failed upgrade still
        // ends the connection.
        connectWith(c, kLoopback, options(security, true));
        c.server("+OK ready");
        c.serverLines({"+OK", "STLS", "."});
        // No sent() came between them, so capa (after the greeting) and stls (after the CAPA
        // reply) appear together.
        QCOMPARE(c.sent(), (QByteArrayList{"capa", "stls"}));
        if (refused) {
            c.server("-ERR not now");
        } else {
            c.server("+OK go ahead");
            c.net.failEncryption({kTlsHandshakeFailed, {}});
        }
        QCOMPARE(c.seen.status, error);
        QVERIFY(!c.session.isConnected());
        QVERIFY(!c.net.isOpen());
        QVERIFY(!c.net.written.contains("user"));
        // A handshake failure of this kind raises no certificate question.
        QCOMPARE(certificates.size(), 0);
    }

    void refusedCertificateIsOfferedToTheUser()
    {
        Conversation c;
        QSignalSpy certificates(&c.session, &Pop3Session::certificateRefused);
        // The pop3s scheme means TLS from the first byte; "AA:BB" is passed on unchanged as the
        // encryption's trusted value.
        connectWith(c, "pop3s://127.0.0.1", options(Security::Automatic, std::nullopt, "AA:BB"));
        QCOMPARE(c.net.encryptions.size(), 1);
        QCOMPARE(c.net.encryptions.first().trusted, QByteArray("AA:BB"));
        CertificateInfo shown;
        shown.subject = QStringLiteral("localhost");
        shown.sha256 = "12:34";
        // A certificate that differs from the trusted one fails with the "changed" code.
        c.net.failEncryption({kTlsChanged, shown});
        QCOMPARE(c.seen.status, QByteArray("Error - 12006: Certificate has changed since it was trusted"));
        QVERIFY(!c.session.isConnected());
        QCOMPARE(certificates.size(), 1);
        // The refusal names the server as host:995, and its second argument carries the TlsFailure
        // with the certificate shown.
        QCOMPARE(certificates.first().first().toByteArray(), QByteArray("127.0.0.1:995"));
        QCOMPARE(certificates.first().at(1).value<TlsFailure>().certificate.sha256, QByteArray("12:34"));
    }

    // An IPv6 server is asked about, and its certificate checked, as the address it is however
    // it was written; its decisions are kept under the address's one canonical form.
    void ipv6ServerIsKnownByItsAddress()
    {
        // Upper case and zero groups in the typed address do not change the key used for questions
        // and decisions.
        Conversation c;
        QSignalSpy questions(&c.session, &Pop3Session::unencryptedLoginQuestion);
        QSignalSpy certificates(&c.session, &Pop3Session::certificateRefused);
        connectWith(c, "[2001:DB8:0:0::5]", options(Security::Automatic));
        QCOMPARE(c.net.connects.size(), 1);
        // The typed "[2001:DB8:0:0::5]" is connected to as the address 2001:db8::5.
        QCOMPARE(c.net.connects.first().address, QHostAddress(QStringLiteral("2001:db8::5")));
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines({"+OK", "USER", "."});
        QCOMPARE(questions.size(), 1);
        // The question names the canonical form in brackets, with the port.
        QCOMPARE(questions.first().first().toByteArray(), QByteArray("[2001:db8::5]:110"));
        QVERIFY(c.sent().isEmpty());

        c.session.disconnectFromServer();
        connectWith(c, "pop3s://[0::1]", options(Security::Automatic));
        QCOMPARE(c.net.encryptions.size(), 1);
        // The peer name given to the encryption is the address without brackets, as typed: "0::1".
        QCOMPARE(c.net.encryptions.first().peerName, QStringLiteral("0::1"));
        CertificateInfo shown;
        shown.sha256 = "56:78";
        c.net.failEncryption({kTlsSelfSigned, shown});
        QCOMPARE(certificates.size(), 1);
        // The certificate refusal names the canonical "[::1]" instead of the typed form.
        QCOMPARE(certificates.first().first().toByteArray(), QByteArray("[::1]:995"));
    }

    // Of a name's addresses, the one that answered decides whether the connection stays on
    // this machine.
    void loopbackIsTheAddressThatAnswered_data()
    {
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QByteArray>("outcome"); ///< a command sent, or "?" for the question
        QTest::newRow("loopback-answered") << "::1" << QByteArray("user bob");
        QTest::newRow("remote-answered") << "2001:db8::5" << QByteArray("?");
    }

    // The lookup returns a remote address first and loopback second; tryNext moves on, and
    // completeConnect says which one answered. Only that one decides whether a plain login is
    // asked about.
    void loopbackIsTheAddressThatAnswered()
    {
        QFETCH(QString, answered);
        QFETCH(QByteArray, outcome);

        Conversation c;
        QSignalSpy questions(&c.session, &Pop3Session::unencryptedLoginQuestion);
        c.session.connectToServer("dual", c.user, c.password, options(Security::Automatic));
        c.net.completeLookup({QHostAddress(QStringLiteral("2001:db8::5")), QHostAddress(QStringLiteral("::1"))});
        c.net.tryNext();
        c.net.completeConnect(QHostAddress(answered));
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines({"+OK", "USER", "."});
        QCOMPARE(questions.size(), outcome == "?" ? 1 : 0);
        QCOMPARE(c.sent(), outcome == "?" ? QByteArrayList{} : QByteArrayList{outcome});
    }

    // Which connections speak TLS from the first byte, and on which port.
    void implicitTls_data()
    {
        // Each row gives the field, the chosen security, the port expected, and whether TLS starts
        // with the connection.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<Security>("security");
        QTest::addColumn<quint16>("port");
        QTest::addColumn<bool>("implicit");

        // The pop3s scheme (in any case) means implicit TLS, even under None, with 995 as the
        // default port.
        QTest::newRow("pop3s-scheme") << QByteArray("pop3s://127.0.0.1") << Security::Automatic << quint16(995) << true;
        QTest::newRow("pop3s-scheme-upper-case-with-port")
            << QByteArray("POP3S://127.0.0.1:1995") << Security::Automatic << quint16(1995) << true;
        QTest::newRow("pop3s-scheme-with-none") << QByteArray("pop3s://127.0.0.1") << Security::None << quint16(995) << true;
        // Port 995 implies TLS under Automatic, but not under None.
        QTest::newRow("port-995-automatic") << QByteArray("127.0.0.1:995") << Security::Automatic << quint16(995) << true;
        QTest::newRow("port-995-none") << QByteArray("127.0.0.1:995") << Security::None << quint16(995) << false;
        // Security::Tls starts TLS on any port; without a port it uses 995.
        QTest::newRow("tls-on-any-port") << QByteArray("127.0.0.1:2110") << Security::Tls << quint16(2110) << true;
        QTest::newRow("tls-without-port") << QByteArray("127.0.0.1") << Security::Tls << quint16(995) << true;
        QTest::newRow("pop3s-scheme-ipv6") << QByteArray("pop3s://[::1]") << Security::Automatic << quint16(995) << true;
        QTest::newRow("tls-ipv6-bare") << QByteArray("::1") << Security::Tls << quint16(995) << true;
        QTest::newRow("ipv6-port-995-automatic") << QByteArray("[::1]:995") << Security::Automatic << quint16(995)
                                                 << true;
        // The pop3 scheme and a bare host connect plainly on 110.
        QTest::newRow("pop3-scheme") << QByteArray("pop3://127.0.0.1") << Security::Automatic << quint16(110) << false;
        QTest::newRow("plain-port-automatic") << QByteArray("127.0.0.1") << Security::Automatic << quint16(110) << false;
    }

    void implicitTls()
    {
        QFETCH(QByteArray, field);
        QFETCH(Security, security);
        QFETCH(quint16, port);
        QFETCH(bool, implicit);

        Conversation c;
        connectWith(c, field, options(security));
        QCOMPARE(c.net.connects.size(), 1);
        QCOMPARE(c.net.connects.first().port, port);
        QCOMPARE(c.net.encryptions.size(), implicit ? 1 : 0);
        if (!implicit)
            return;
        // Zero bytes were written before TLS was requested.
        QCOMPARE(c.net.encryptions.first().writtenBefore, qsizetype(0));
        // The greeting comes over TLS, then CAPA (unless the user chose no encryption); the
        // server is not asked for STLS, even where it lists it.
        c.net.completeEncryption({QStringLiteral("TLS 1.2"), QStringLiteral("ECDHE-RSA-AES256-GCM-SHA384"), {}});
        QVERIFY(c.seen.log.contains("Encrypted: TLS 1.2, ECDHE-RSA-AES256-GCM-SHA384"));
        QVERIFY(c.sent().isEmpty());
        c.server("+OK ready");
        if (security != Security::None) {
            QCOMPARE(c.sent(), QByteArrayList{"capa"});
            // STLS is listed but not asked for, because the connection is already encrypted.
            // PIPELINING lets the user and pass commands go out together.
            c.serverLines({"+OK", "STLS", "PIPELINING", "."});
            QVERIFY(c.session.connection().security().isEncrypted());
            // Commands go ahead now: the password with the user name.
            QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret"}));
            return;
        }
        // Under None, the greeting is followed directly by the user command.
        QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    }

    // A server that lists UTF8 is asked for UTF-8 mode after CAPA and before the login, whatever
    // it answers; one that does not list it is not asked.
    void utf8ModeBeforeTheLogin_data()
    {
        QTest::addColumn<QByteArrayList>("capaReply");
        QTest::addColumn<QByteArray>("utf8Reply");
        QTest::addColumn<QByteArrayList>("login");
        // UTF8 is asked for when it is listed, alone or with an argument. A refusal still lets the
        // login go on.
        QTest::newRow("listed-accepted") << QByteArrayList{"+OK", "UTF8", "USER", "."} << QByteArray("+OK UTF8 enabled")
                                         << QByteArrayList{"user bob"};
        QTest::newRow("listed-with-argument")
            << QByteArrayList{"+OK", "utf8 USER", "."} << QByteArray("+OK") << QByteArrayList{"user bob"};
        QTest::newRow("listed-refused") << QByteArrayList{"+OK", "UTF8", "."} << QByteArray("-ERR not now")
                                        << QByteArrayList{"user bob"};
        // With PIPELINING, the login pair goes out together after the utf8 reply.
        QTest::newRow("listed-pipelining") << QByteArrayList{"+OK", "PIPELINING", "UTF8", "."} << QByteArray("+OK")
                                           << QByteArrayList{"user bob", "pass secret"};
        // "UTF8X" is not UTF8, so no utf8 command is sent.
        QTest::newRow("not-listed") << QByteArrayList{"+OK", "UTF8X", "USER", "."} << QByteArray()
                                    << QByteArrayList{"user bob"};
    }

    void utf8ModeBeforeTheLogin()
    {
        QFETCH(QByteArrayList, capaReply);
        QFETCH(QByteArray, utf8Reply);
        QFETCH(QByteArrayList, login);

        Conversation c;
        connectWith(c, "pop3s://10.0.0.5", options(Security::Automatic));
        c.net.completeEncryption();
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines(capaReply);
        if (!utf8Reply.isEmpty()) {
            QCOMPARE(c.sent(), QByteArrayList{"utf8"});
            c.server(utf8Reply);
        }
        QCOMPARE(c.sent(), login);
        // One "+OK" per login command already sent: two when they were pipelined, else one for the
        // user command.
        c.serverLines(login.size() == 2 ? QByteArrayList{"+OK", "+OK"} : QByteArrayList{"+OK"});
        if (login.size() == 1) {
            QCOMPARE(c.sent(), QByteArrayList{"pass secret"});
            c.server("+OK");
        }
        // After the login, stat is the first command.
        QCOMPARE(c.sent().value(0), QByteArray("stat"));
    }

    // What a server listed before STLS is not trusted: UTF-8 mode is asked only where the
    // capabilities after TLS list it, and once.
    void utf8ModeAfterStls_data()
    {
        // before is the CAPA reply over plain text, after is the one over TLS; asked says whether
        // utf8 is expected.
        QTest::addColumn<QByteArrayList>("before");
        QTest::addColumn<QByteArrayList>("after");
        QTest::addColumn<bool>("asked");
        QTest::newRow("listed-both-times") << QByteArrayList{"+OK", "STLS", "UTF8", "."}
                                           << QByteArrayList{"+OK", "UTF8", "."} << true;
        // UTF8 listed only before TLS is not believed, so it is not asked for.
        QTest::newRow("listed-only-before") << QByteArrayList{"+OK", "STLS", "UTF8", "."}
                                            << QByteArrayList{"+OK", "USER", "."} << false;
    }

    void utf8ModeAfterStls()
    {
        QFETCH(QByteArrayList, before);
        QFETCH(QByteArrayList, after);
        QFETCH(bool, asked);

        Conversation c;
        connectWith(c, kRemote, options(Security::Automatic));
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines(before);
        QCOMPARE(c.sent(), QByteArrayList{"stls"});
        c.server("+OK begin TLS");
        c.net.completeEncryption();
        // CAPA is asked again over TLS, and only that reply decides UTF-8 mode.
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines(after);
        if (asked) {
            QCOMPARE(c.sent(), QByteArrayList{"utf8"});
            c.server("+OK");
        }
        QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    }

    // A server that says nothing on a plain connection may be waiting for TLS: that is said
    // within seconds. A stalled handshake ends the connection at the time-out.
    void silence_data()
    {
        // The field, the ticks until the connection ends, and the status it leaves.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QByteArray>("error");
        // A plain connect with no greeting for 10 ticks ends with the hint that the port may
        // expect TLS.
        QTest::newRow("no-greeting-on-a-plain-port")
            << QByteArray("127.0.0.1") << 10 << QByteArray("Error - 12012: Server sent no greeting; it may expect TLS on this port");
        // An implicit-TLS handshake that never completes ends at 60 ticks with the usual time-out.
        QTest::newRow("handshake-stalls") << QByteArray("pop3s://127.0.0.1") << 60 << kTimedOut;
    }

    void silence()
    {
        QFETCH(QByteArray, field);
        QFETCH(int, ticks);
        QFETCH(QByteArray, error);

        Conversation c;
        connectWith(c, field, options(Security::Automatic));
        // One tick short of the limit the connection is still open; the last tick ends it.
        c.ticks(ticks - 1);
        QVERIFY(c.session.isConnected());
        c.ticks(1);
        QCOMPARE(c.seen.status, error);
        QVERIFY(!c.session.isConnected());
        QVERIFY(!c.net.isOpen());
    }
};

VELLMO_TEST_CLASS(TestSessionSecurity);
#include "session_security.moc"
