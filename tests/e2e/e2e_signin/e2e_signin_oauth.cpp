// Signing in with OAuth2 against a real Dovecot that checks the access tokens with the tests'
// own authorization server (token introspection): the token from the browser flow opens the
// mailbox with AUTH XOAUTH2, a token that is unknown, expired or another user's does not, and
// the session signs in with the token and lists the mailbox. The window does the same as a
// user drives it: "Sign in..." in the browser, Connect, a token the server refuses replaced by
// a refreshed one.
#include "auth/OAuthSignIn.h"
#include "Dovecot.h"
#include "E2eWindow.h"
#include "net/TcpTransport.h"
#include "OAuthServer.h"
#include "session/Pop3Session.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SignInControls.h"

#include <QSignalSpy>
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using vellmo::test::Dovecot;
using vellmo::test::OAuthServer;
using vellmo::test::Pop3Probe;
using vellmo::test::TestBrowser;

namespace {

constexpr int kWaitMs = 15000;
const std::string kUser = "e2e-oauth-user";
const std::string kOtherUser = "e2e-oauth-other";

// The XOAUTH2 initial response: the user and the bearer token, in base64.
QByteArray XOAuth2Line(const std::string &user, const QByteArray &token)
{
    return ("user=" + QByteArray::fromStdString(user) + "\x01" + "auth=Bearer " + token + "\x01\x01").toBase64();
}

} // namespace

class TestE2eOAuth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.Listen());
        m_server.SetClient(QStringLiteral("vellmo-e2e-client"));
        QVERIFY2(m_dovecot.SetOAuth2(m_server.IntrospectionUrl().toString().toStdString()), m_dovecot.error().c_str());
        QVERIFY2(m_dovecot.StartPrivate(), m_dovecot.error().c_str());
        // The passwords stay good beside the tokens; nobody signs in with them here.
        QVERIFY2(m_dovecot.SetMailbox(kUser, "Pw-oauth-8v2K",
                                      {"From: a@example.org\nSubject: one\n\nx\n", "Subject: two\n\ny\n"}),
                 m_dovecot.error().c_str());
        QVERIFY2(m_dovecot.SetMailbox(kOtherUser, "Pw-other-3Jq", {}), m_dovecot.error().c_str());
    }

    void passwordStillWorks()
    {
        Pop3Probe probe;
        QCOMPARE(probe.LogIn(m_dovecot.port(), QByteArray::fromStdString(kUser), "Pw-oauth-8v2K"), QByteArray());
    }

    void tokenFromBrowserFlowOpensMailbox()
    {
        const QByteArray token = SignIn(kUser);
        QVERIFY(!token.isEmpty());
        const int introspections = m_server.Requests(QStringLiteral("/introspect"));

        Pop3Probe probe;
        QVERIFY(probe.Connect(m_dovecot.port()));
        QVERIFY(probe.ReadLine().startsWith("+OK"));
        QCOMPARE(probe.Command("AUTH XOAUTH2"), QByteArray("+ "));
        const QByteArray reply = probe.Command(XOAuth2Line(kUser, token));
        QVERIFY2(reply.startsWith("+OK"), reply.constData());
        QCOMPARE(m_server.Requests(QStringLiteral("/introspect")), introspections + 1);
        QVERIFY2(probe.Command("STAT").startsWith("+OK 2 "), "the mailbox of two messages");
        probe.Command("QUIT");
    }

    void tokenRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("unknown-token") << "unknown";
        QTest::newRow("expired-token") << "expired";
        QTest::newRow("other-users-token") << "other";
    }

    void tokenRefused()
    {
        QFETCH(QString, kind);
        QByteArray token = SignIn(kind == QLatin1String("other") ? kOtherUser : kUser);
        QVERIFY(!token.isEmpty());
        if (kind == QLatin1String("unknown"))
            token = "ya29.no-such-token";
        else if (kind == QLatin1String("expired"))
            m_server.ExpireToken(token);

        Pop3Probe probe;
        QVERIFY(probe.Connect(m_dovecot.port()));
        QVERIFY(probe.ReadLine().startsWith("+OK"));
        QCOMPARE(probe.Command("AUTH XOAUTH2"), QByteArray("+ "));
        // The refusal comes as a challenge holding the error in JSON, which the client
        // answers with an empty line.
        const QByteArray challenge = probe.Command(XOAuth2Line(kUser, token));
        QVERIFY2(challenge.startsWith("+ "), challenge.constData());
        const QByteArray json = QByteArray::fromBase64(challenge.mid(2));
        QVERIFY2(json.contains("\"status\""), json.constData());
        const QByteArray end = probe.Command("");
        QVERIFY2(end.startsWith("-ERR"), end.constData());
    }

    // The session signs in with the access token (AUTH XOAUTH2 or OAUTHBEARER) and lists the
    // mailbox.
    void sessionSignsInWithToken()
    {
        const QByteArray token = SignIn(kUser);
        QVERIFY(!token.isEmpty());

        TcpTransport transport;
        Pop3Session session(transport);
        session.setSignInMethod(SignInMethod::OAuth2);
        connect(&session, &Pop3Session::unencryptedLoginQuestion, &session,
                [&session](const QByteArray &) { session.answerUnencryptedLogin(true); });
        QByteArray status;
        connect(&session.report(), &StatusReport::statusChanged, this, [&](const QByteArray &text) { status = text; });
        session.connectToServer(QByteArray::fromStdString(m_dovecot.server()), QByteArray::fromStdString(kUser), token);
        QTRY_VERIFY_WITH_TIMEOUT(status == "2 messages" || status.startsWith("Error"), kWaitMs);
        QCOMPARE(status, QByteArray("2 messages"));
        QCOMPARE(session.mailbox().count(), 2);
        session.disconnectFromServer();
    }

    // The window: an account set to OAuth2 with a server of one's own described in the settings
    // file. Connect without a sign-in says to sign in; "Sign in..." plays the browser flow;
    // Connect then lists the mailbox with the token. A token the server stops accepting is
    // refused in the provider's words, and the next Connect refreshes it.
    void windowSignsInWithBrowserAndRefreshes()
    {
        m_server.SetUser(QString::fromStdString(kUser));
        const QByteArray ini = "[settings]\nsecurity=none\nsignin=oauth2\n[oauth2]\ncustom.clientid=vellmo-e2e-client\n"
                               "custom.authorizationurl="
                               + m_server.AuthorizationUrl().toEncoded() + "\ncustom.tokenurl=" + m_server.TokenUrl().toEncoded()
                               + "\ncustom.scopes=https://mail.example.org/\n";
        vellmo::test::WindowDriver w(nullptr, ini);
        TestBrowser browser;
        w.form->findChild<SignInControls *>()->setBrowser(browser.Opener());
        QVERIFY(!w.edit("passwordEdit")->isEnabled());
        QVERIFY(w.button("signInButton")->isVisible());
        w.fill(QString::fromStdString(kUser), QString(), QString::fromStdString(m_dovecot.server()));
        QVERIFY(w.button("connectButton")->isEnabled());

        // No sign-in is held (no keyring here): the user is told to sign in, nothing connects.
        w.click("connectButton");
        QTRY_VERIFY_WITH_TIMEOUT(w.status().startsWith(QLatin1String("Error")), kWaitMs);
        QCOMPARE(w.status(), QStringLiteral("Error - Vellmo holds no sign-in for 127.0.0.1. Press Sign in... to sign "
                                            "in with 127.0.0.1."));
        QCOMPARE(QApplication::focusWidget(), w.button("signInButton"));
        QVERIFY(!w.session().isConnected());
        QCOMPARE(browser.Opened(), 0);

        w.click("signInButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Signed in with 127.0.0.1"), kWaitMs);
        QCOMPARE(browser.Opened(), 1);
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("2 messages"), kWaitMs);
        QVERIFY(!w.logText().contains(QString::fromLatin1(m_server.LastAccessToken())));
        w.click("connectButton"); // Disconnect

        // The provider revokes the token: Dovecot refuses it, and the window points at "Sign in...".
        m_server.ExpireToken(m_server.LastAccessToken());
        const int refreshes = m_server.Requests(QStringLiteral("/token"));
        w.click("connectButton");
        QTRY_VERIFY_WITH_TIMEOUT(w.status().startsWith(QLatin1String("Error - Access token refused")), kWaitMs);
        QCOMPARE(QApplication::focusWidget(), w.button("signInButton"));
        // The next Connect refreshes the token without the browser, and signs in with it.
        if (w.session().isConnected())
            w.click("connectButton");
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("2 messages"), kWaitMs);
        QCOMPARE(m_server.Requests(QStringLiteral("/token")), refreshes + 1);
        QCOMPARE(browser.Opened(), 1);
    }

private:
    // Signs the user in through the browser flow; the access token, or empty.
    QByteArray SignIn(const std::string &user)
    {
        m_server.SetUser(QString::fromStdString(user));
        const OAuthProvider provider{QStringLiteral("Test Provider"), m_server.AuthorizationUrl(), m_server.TokenUrl(),
                                     {QStringLiteral("https://mail.example.org/")}, QStringLiteral("vellmo-e2e-client"),
                                     {}};
        OAuthSignIn signIn(provider);
        TestBrowser browser;
        signIn.setBrowser(browser.Opener());
        QSignalSpy ready(&signIn, &OAuthSignIn::accessTokenReady);
        signIn.signIn();
        if (!ready.wait(kWaitMs))
            return {};
        return ready[0][0].toByteArray();
    }

    OAuthServer m_server;
    Dovecot m_dovecot;
};

VELLMO_TEST_CLASS(TestE2eOAuth);
#include "e2e_signin_oauth.moc"
