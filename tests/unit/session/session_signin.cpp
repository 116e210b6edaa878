// How the session signs in: the SASL mechanisms read from CAPA, the choice among "user" and
// "pass" and the AUTH mechanisms (a table), the commands that follow over TCP - an old server
// that answers CAPA with "-ERR" gets the conversation as it always was -, and a refused
// access token told to the window as such, and a token that goes over no unencrypted
// connection to another machine.
#include "net/TcpTransport.h"
#include "pop3/Capabilities.h"
#include "session/Pop3Session.h"
#include "session/SignIn.h"

#include "Conversation.h"
#include "ScriptedServer.h"
#include "TestClasses.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;


class TestSessionSignIn : public QObject {
    Q_OBJECT

private slots:
    void saslMechanismsFromCapa_data();
    void saslMechanismsFromCapa();
    void choice_data();
    void choice();
    void commandsOverTcp_data();
    void commandsOverTcp();
    void refusedTokenIsToldAsSuch();
    void unsendableToken_data();
    void unsendableToken();
    void tokenStaysEncrypted_data();
    void tokenStaysEncrypted();
};

void TestSessionSignIn::saslMechanismsFromCapa_data()
{
    QTest::addColumn<QByteArrayList>("capa");
    QTest::addColumn<QByteArrayList>("mechanisms");

    QTest::newRow("listed") << QByteArrayList{"USER", "SASL PLAIN SCRAM-SHA-256"}
                            << QByteArrayList{"PLAIN", "SCRAM-SHA-256"};
    QTest::newRow("any-case-extra-spaces") << QByteArrayList{"sasl  plain Xoauth2 ", "UIDL"}
                                           << QByteArrayList{"PLAIN", "XOAUTH2"};
    QTest::newRow("twice-listed-once") << QByteArrayList{"SASL PLAIN PLAIN"} << QByteArrayList{"PLAIN"};
    QTest::newRow("sasl-alone") << QByteArrayList{"SASL"} << QByteArrayList{};
    QTest::newRow("other-word") << QByteArrayList{"SASLX PLAIN", "X-SASL PLAIN"} << QByteArrayList{};
    QTest::newRow("none") << QByteArrayList{"USER", "TOP"} << QByteArrayList{};
}

void TestSessionSignIn::saslMechanismsFromCapa()
{
    QFETCH(QByteArrayList, capa);
    QFETCH(QByteArrayList, mechanisms);
    QCOMPARE(Capabilities::fromLines(capa).sasl, mechanisms);
}

void TestSessionSignIn::choice_data()
{
    QTest::addColumn<SignInMethod>("method");
    QTest::addColumn<QByteArrayList>("offered");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<SignInWay>("way");

    const QByteArrayList both{"PLAIN", "SCRAM-SHA-256"};
    const QByteArrayList plain{"PLAIN"};
    const QByteArrayList tokens{"XOAUTH2", "OAUTHBEARER"};
    using M = SignInMethod;
    using W = SignInWay;
    // The password: SCRAM on any connection, PLAIN over TLS only, else as always.
    QTest::newRow("scram-plain-connection") << M::Password << both << false << W::ScramSha256;
    QTest::newRow("scram-tls") << M::Password << both << true << W::ScramSha256;
    QTest::newRow("scram-alone") << M::Password << QByteArrayList{"SCRAM-SHA-256"} << false << W::ScramSha256;
    QTest::newRow("plain-tls") << M::Password << plain << true << W::Plain;
    QTest::newRow("plain-unencrypted") << M::Password << plain << false << W::UserPass;
    QTest::newRow("nothing-offered") << M::Password << QByteArrayList{} << true << W::UserPass;
    QTest::newRow("only-others") << M::Password << QByteArrayList{"CRAM-MD5", "SCRAM-SHA-1"} << true << W::UserPass;
    QTest::newRow("password-never-token-mechanisms") << M::Password << tokens << true << W::UserPass;
    // The token: OAUTHBEARER where offered, else XOAUTH2, whatever is listed.
    QTest::newRow("oauthbearer") << M::OAuth2 << tokens << true << W::OAuthBearer;
    QTest::newRow("xoauth2") << M::OAuth2 << QByteArrayList{"PLAIN", "XOAUTH2"} << true << W::XOAuth2;
    QTest::newRow("token-nothing-listed") << M::OAuth2 << QByteArrayList{} << true << W::XOAuth2;
    QTest::newRow("token-unencrypted") << M::OAuth2 << both << false << W::XOAuth2;
}

void TestSessionSignIn::choice()
{
    QFETCH(SignInMethod, method);
    QFETCH(QByteArrayList, offered);
    QFETCH(bool, encrypted);
    QFETCH(SignInWay, way);
    QCOMPARE(chooseSignIn(method, offered, encrypted), way);
}

// capa: the server's reply to CAPA (nothing: not asked); lines: what the client sends after it,
// exactly.
void TestSessionSignIn::commandsOverTcp_data()
{
    QTest::addColumn<SignInMethod>("method");
    QTest::addColumn<Security>("security");
    QTest::addColumn<QByteArray>("capa");
    QTest::addColumn<QByteArrayList>("lines");

    const QByteArrayList userPass{"user scripted-user", "pass secret", "stat"};
    using M = SignInMethod;
    QTest::newRow("old-server") << M::Password << Security::Automatic << QByteArray("-ERR unknown command\r\n")
                                << userPass;
    QTest::newRow("not-asked") << M::Password << Security::None << QByteArray() << userPass;
    QTest::newRow("plain-unencrypted") << M::Password << Security::Automatic
                                       << QByteArray("+OK\r\nUSER\r\nSASL PLAIN\r\n.\r\n") << userPass;
    QTest::newRow("scram") << M::Password << Security::Automatic
                           << QByteArray("+OK\r\nUSER\r\nSASL PLAIN SCRAM-SHA-256\r\n.\r\n")
                           << QByteArrayList{"AUTH SCRAM-SHA-256"};
    QTest::newRow("token-old-server") << M::OAuth2 << Security::Automatic << QByteArray("-ERR unknown command\r\n")
                                      << QByteArrayList{"AUTH XOAUTH2"};
}

void TestSessionSignIn::commandsOverTcp()
{
    QFETCH(SignInMethod, method);
    QFETCH(Security, security);
    QFETCH(QByteArray, capa);
    QFETCH(QByteArrayList, lines);

    ScriptedServer server;
    TcpTransport transport;
    Pop3Session session(transport);
    session.setSignInMethod(method);
    session.connectToServer(QByteArray::fromStdString(server.Address()), "scripted-user", "secret",
                            {security, {}, std::nullopt});
    QVERIFY(server.WaitForClient());
    server.Send("+OK ready\r\n");
    if (!capa.isEmpty()) {
        QCOMPARE(server.NextLine(), std::string("capa"));
        server.Send(capa);
    }
    for (const QByteArray &line : lines) {
        QCOMPARE(QByteArray::fromStdString(server.NextLine()), line);
        if (line.startsWith("user") || line.startsWith("pass"))
            server.Send("+OK\r\n");
    }
    QCOMPARE(server.Pending(), QByteArray());
}

void TestSessionSignIn::refusedTokenIsToldAsSuch()
{
    Conversation c;
    c.password = "ya29.token";
    c.session.setSignInMethod(SignInMethod::OAuth2);
    QSignalSpy refused(&c.session, &Pop3Session::tokenRefused);
    c.connect();
    c.server("+OK ready");
    QCOMPARE(c.sent(), QByteArrayList{"AUTH XOAUTH2"});
    c.server("+ ");
    QCOMPARE(c.sent(), QByteArrayList{QByteArray("user=bob\x01" "auth=Bearer ya29.token\x01\x01").toBase64()});
    c.server("+ " + QByteArray(R"({"status":"401"})").toBase64());
    QCOMPARE(c.sent(), QByteArrayList{""});
    QCOMPARE(refused.count(), 0);
    c.server("-ERR [AUTH] Invalid credentials");
    QCOMPARE(refused.count(), 1);
    QVERIFY(c.seen.attention.isEmpty());
    QCOMPARE(c.seen.status, QByteArray("Error - Access token refused: status: 401"));
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());
}

// An access token is as good as the password while it lasts: without TLS it goes only to this
// machine, or where the user chose no encryption at all. Nobody is asked, and a "yes" given
// for the password does not count for it.
void TestSessionSignIn::tokenStaysEncrypted_data()
{
    QTest::addColumn<Security>("security");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<std::optional<bool>>("remembered");
    QTest::addColumn<QByteArray>("outcome"); ///< the status after CAPA, or the command sent
    const QByteArray notSent = "Error - Access token not sent over an unencrypted connection";
    QTest::newRow("remote-never-asked") << Security::Automatic << QByteArray("10.0.0.5") << std::optional<bool>()
                                        << notSent;
    QTest::newRow("remote-yes-for-password") << Security::Automatic << QByteArray("10.0.0.5")
                                             << std::optional<bool>(true) << notSent;
    QTest::newRow("loopback") << Security::Automatic << QByteArray("127.0.0.1") << std::optional<bool>()
                              << QByteArray("AUTH XOAUTH2");
}

void TestSessionSignIn::tokenStaysEncrypted()
{
    QFETCH(Security, security);
    QFETCH(QByteArray, host);
    QFETCH(std::optional<bool>, remembered);
    QFETCH(QByteArray, outcome);
    Conversation c;
    c.session.setSignInMethod(SignInMethod::OAuth2);
    QSignalSpy questions(&c.session, &Pop3Session::unencryptedLoginQuestion);
    SecurityOptions chosen;
    chosen.security = security;
    chosen.sendUnencrypted = remembered;
    c.session.connectToServer(host, "bob", "ya29.token", chosen);
    c.net.completeConnect();
    c.server("+OK ready");
    QCOMPARE(c.sent(), QByteArrayList{"capa"});
    c.serverLines({"+OK", "USER", "SASL XOAUTH2", "."});
    if (outcome.startsWith("Error - ")) {
        QCOMPARE(c.seen.status, outcome);
        QVERIFY(!c.session.isConnected());
    } else {
        QCOMPARE(c.sent(), QByteArrayList{outcome});
    }
    QCOMPARE(questions.count(), 0);
    QVERIFY(!c.net.written.contains("ya29.token"));
}

void TestSessionSignIn::unsendableToken_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("line-break") << QByteArray("bob") << QByteArray("ya29\r\nDELE 1")
                                << QByteArray("Error - Access token contains a line break");
    QTest::newRow("zero-byte") << QByteArray("bob") << QByteArray("ya29\0x", 6)
                               << QByteArray("Error - Access token contains a zero byte");
    QTest::newRow("frame-byte-in-token") << QByteArray("bob") << QByteArray("ya29\x01" "auth=x")
                                         << QByteArray("Error - Access token contains a control character");
    QTest::newRow("frame-byte-in-user") << QByteArray("bob\x01" "auth=Bearer x") << QByteArray("ya29")
                                        << QByteArray("Error - Username contains a control character");
}

void TestSessionSignIn::unsendableToken()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, error);

    Conversation c;
    c.session.setSignInMethod(SignInMethod::OAuth2);
    c.session.connectToServer(c.serverField, user, token);
    QCOMPARE(c.seen.status, error);
    QVERIFY(c.net.connects.isEmpty());
}

VELLMO_TEST_CLASS(TestSessionSignIn);
#include "session_signin.moc"
