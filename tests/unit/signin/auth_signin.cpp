// OAuthSignIn against the tests' own authorization server: the whole browser flow, tokens
// kept and refreshed, and the ways a sign-in fails.
#include "auth/OAuthSignIn.h"
#include "OAuthServer.h"
#include "TestClasses.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace vellmo;
using vellmo::test::OAuthServer;
using vellmo::test::TestBrowser;

namespace {

constexpr int kFlowWaitMs = 10000;

// A client with a secret that needs encoding, as a check that it arrives whole.
OAuthProvider TestProvider(const OAuthServer &server)
{
    return {QStringLiteral("Test Provider"), server.AuthorizationUrl(), server.TokenUrl(),
            {QStringLiteral("https://mail.example.org/"), QStringLiteral("offline_access")},
            QStringLiteral("vellmo-test-client"), QStringLiteral("s3cr+t/x=")};
}

} // namespace

class TestAuthSignIn : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_server = std::make_unique<OAuthServer>();
        QVERIFY(m_server->Listen());
        m_server->SetClient(QStringLiteral("vellmo-test-client"), QStringLiteral("s3cr+t/x="));
        m_server->SetUser(QStringLiteral("oauth-user@example.org"));
        m_browser = std::make_unique<TestBrowser>();
    }

    void cleanup()
    {
        m_browser.reset();
        m_server.reset();
    }

    void browserFlowDeliversTokens()
    {
        OAuthSignIn signIn(TestProvider(*m_server));
        signIn.setBrowser(m_browser->Opener());
        signIn.setLoginHint(QStringLiteral("oauth-user+tag@example.org"));
        QSignalSpy ready(&signIn, &OAuthSignIn::accessTokenReady);
        QSignalSpy refresh(&signIn, &OAuthSignIn::refreshTokenChanged);
        QSignalSpy failed(&signIn, &OAuthSignIn::failed);

        QSignalSpy needed(&signIn, &OAuthSignIn::signInNeeded);
        signIn.signIn();
        QVERIFY(signIn.isSigningIn());
        QCOMPARE(m_browser->Opened(), 1);
        signIn.requestAccessToken(); // answered by the flow in progress
        QVERIFY(needed.isEmpty());
        QVERIFY2(ready.wait(kFlowWaitMs), qPrintable(m_server->LastRefusal() + failed.value(0).value(0).toString()));
        QCOMPARE(ready.size(), 1);
        QVERIFY(needed.isEmpty());
        QCOMPARE(ready[0][0].toByteArray(), m_server->LastAccessToken());
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(refresh[0][0].toString(), m_server->LastRefreshToken());
        QCOMPARE(signIn.refreshToken(), m_server->LastRefreshToken());
        QVERIFY(!signIn.isSigningIn());
        QVERIFY(failed.isEmpty());
        QCOMPARE(m_server->Requests(QStringLiteral("/authorize")), 1);
        QCOMPARE(m_server->Requests(QStringLiteral("/token")), 1);

        // What the authorization request carried.
        const QUrlQuery &asked = m_server->LastAuthorization();
        QCOMPARE(asked.queryItemValue(QStringLiteral("login_hint")), QStringLiteral("oauth-user+tag@example.org"));
        QCOMPARE(asked.queryItemValue(QStringLiteral("scope")),
                 QStringLiteral("https://mail.example.org/ offline_access"));
        const QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_uri")));
        QCOMPARE(redirect.host(), QStringLiteral("localhost"));
        QCOMPARE(redirect.path(), QStringLiteral("/"));
        QVERIFY(!asked.hasQueryItem(QStringLiteral("nonce")));

        // The browser was shown the page of the loopback listener, which then closed.
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->Loaded(), 1, kFlowWaitMs);
        QCOMPARE(m_browser->LastPageUrl().port(), redirect.port());
        QVERIFY2(m_browser->LastPage().contains("You can close this page"), m_browser->LastPage().constData());

        // The token held is handed out again without a request.
        signIn.requestAccessToken();
        QCOMPARE(ready.size(), 2);
        QCOMPARE(ready[1][0].toByteArray(), m_server->LastAccessToken());
        QCOMPARE(m_server->Requests(QStringLiteral("/token")), 1);
    }

    void refreshesWhenExpiring_data()
    {
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("an-hour-left") << 3600 << false;
        QTest::newRow("two-minutes-left") << 120 << false;
        QTest::newRow("under-a-minute-left") << 59 << true;
        QTest::newRow("expired") << 0 << true;
    }

    void refreshesWhenExpiring()
    {
        QFETCH(int, expiresIn);
        QFETCH(bool, refreshes);
        m_server->SetExpiresIn(expiresIn);
        OAuthSignIn signIn(TestProvider(*m_server));
        signIn.setBrowser(m_browser->Opener());
        QSignalSpy ready(&signIn, &OAuthSignIn::accessTokenReady);
        QSignalSpy refreshChanged(&signIn, &OAuthSignIn::refreshTokenChanged);
        signIn.signIn();
        QVERIFY2(ready.wait(kFlowWaitMs), qPrintable(m_server->LastRefusal()));
        const QByteArray first = m_server->LastAccessToken();

        signIn.requestAccessToken();
        if (refreshes)
            QVERIFY(ready.wait(kFlowWaitMs));
        QCOMPARE(ready.size(), 2);
        QCOMPARE(m_server->Requests(QStringLiteral("/token")), refreshes ? 2 : 1);
        QCOMPARE(ready[1][0].toByteArray(), m_server->LastAccessToken());
        QCOMPARE(ready[1][0].toByteArray() != first, refreshes);
        // The server kept its refresh token: nothing new for the keyring.
        QCOMPARE(refreshChanged.size(), 1);
    }

    void refreshTokenFromKeyring()
    {
        QString kept;
        {
            OAuthSignIn first(TestProvider(*m_server));
            first.setBrowser(m_browser->Opener());
            QSignalSpy ready(&first, &OAuthSignIn::accessTokenReady);
            first.signIn();
            QVERIFY(ready.wait(kFlowWaitMs));
            kept = first.refreshToken();
        }
        QVERIFY(!kept.isEmpty());

        OAuthSignIn later(TestProvider(*m_server));
        later.setBrowser(m_browser->Opener());
        later.setRefreshToken(kept);
        QSignalSpy ready(&later, &OAuthSignIn::accessTokenReady);
        later.requestAccessToken();
        QVERIFY(ready.wait(kFlowWaitMs));
        QCOMPARE(ready[0][0].toByteArray(), m_server->LastAccessToken());
        QCOMPARE(m_server->Requests(QStringLiteral("/token")), 2);
        QCOMPARE(m_browser->Opened(), 1); // only the first sign-in's
    }

    void refusedRefreshNeedsSignIn()
    {
        m_server->SetExpiresIn(30);
        OAuthSignIn signIn(TestProvider(*m_server));
        signIn.setBrowser(m_browser->Opener());
        QSignalSpy ready(&signIn, &OAuthSignIn::accessTokenReady);
        QSignalSpy refreshChanged(&signIn, &OAuthSignIn::refreshTokenChanged);
        QSignalSpy needed(&signIn, &OAuthSignIn::signInNeeded);
        QSignalSpy failed(&signIn, &OAuthSignIn::failed);
        signIn.signIn();
        QVERIFY(ready.wait(kFlowWaitMs));

        m_server->SetRefusingRefresh(true);
        signIn.requestAccessToken();
        QVERIFY(needed.wait(kFlowWaitMs));
        QCOMPARE(ready.size(), 1);
        QVERIFY(failed.isEmpty());
        QCOMPARE(m_server->Requests(QStringLiteral("/token")), 2);
        // The refused token is to be forgotten.
        QCOMPARE(refreshChanged.size(), 2);
        QCOMPARE(refreshChanged[1][0].toString(), QString());
        QCOMPARE(signIn.refreshToken(), QString());

        // Without a refresh token, no more requests: sign in again at once.
        signIn.requestAccessToken();
        QCOMPARE(needed.size(), 2);
        QCOMPARE(m_server->Requests(QStringLiteral("/token")), 2);
    }

    void noRefreshTokenNeedsSignIn()
    {
        OAuthSignIn signIn(TestProvider(*m_server));
        signIn.setBrowser(m_browser->Opener());
        QSignalSpy needed(&signIn, &OAuthSignIn::signInNeeded);
        QSignalSpy ready(&signIn, &OAuthSignIn::accessTokenReady);
        signIn.requestAccessToken();
        QCOMPARE(needed.size(), 1);
        QVERIFY(ready.isEmpty());
        QCOMPARE(m_server->Requests(QStringLiteral("/token")), 0);
        QCOMPARE(m_browser->Opened(), 0);
    }

    // The browser flow ends with failed(), and the listener closes, whatever went wrong.
    void failedSignIn_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("tokenRequests");
        QTest::addColumn<QString>("message");
        QTest::newRow("access-denied") << "deny" << 0 << "The sign-in at Test Provider was refused.";
        QTest::newRow("state-mismatch") << "state" << 0
                                        << "The answer that came back from the browser does not belong to this "
                                           "sign-in at Test Provider.";
        QTest::newRow("code-exchange-refused") << "secret" << 1 << "Test Provider refused: invalid_client";
    }

    void failedSignIn()
    {
        QFETCH(QString, refusal);
        QFETCH(int, tokenRequests);
        QFETCH(QString, message);
        OAuthProvider provider = TestProvider(*m_server);
        if (refusal == QLatin1String("deny"))
            m_server->SetDenyingAuthorization(true);
        else if (refusal == QLatin1String("state"))
            m_server->SetWrongState(true);
        else
            provider.clientSecret = QStringLiteral("s3cr t/x="); // as a "+" sent unencoded arrives
        OAuthSignIn signIn(provider);
        signIn.setBrowser(m_browser->Opener());
        QSignalSpy ready(&signIn, &OAuthSignIn::accessTokenReady);
        QSignalSpy failed(&signIn, &OAuthSignIn::failed);
        signIn.signIn();
        QVERIFY(failed.wait(kFlowWaitMs));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), message);
        QVERIFY(!signIn.isSigningIn());
        QCOMPARE(m_server->Requests(QStringLiteral("/token")), tokenRequests);
        QVERIFY(signIn.refreshToken().isEmpty());
        // No token comes later either, and the redirect port is closed.
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->Loaded(), 1, kFlowWaitMs);
        QVERIFY(ready.isEmpty());
        const quint16 port = QUrl(m_server->LastAuthorization().queryItemValue(QStringLiteral("redirect_uri"))).port();
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!probe.waitForConnected(kFlowWaitMs));
        QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void browserNotOpened()
    {
        OAuthSignIn signIn(TestProvider(*m_server));
        signIn.setBrowser([](const QUrl &) { return false; });
        QSignalSpy failed(&signIn, &OAuthSignIn::failed);
        signIn.signIn();
        QCOMPARE(failed.size(), 1);
        QVERIFY(!signIn.isSigningIn());
    }

    // The user never comes back from the browser: the sign-in gives up after its time.
    void abandonedSignInEnds()
    {
        OAuthSignIn signIn(TestProvider(*m_server));
        QUrl opened;
        signIn.setBrowser([&opened](const QUrl &url) {
            opened = url;
            return true;
        });
        signIn.setSignInTimeout(std::chrono::milliseconds(300));
        QSignalSpy failed(&signIn, &OAuthSignIn::failed);
        signIn.signIn();
        QVERIFY(opened.isValid());
        QVERIFY(signIn.isSigningIn());
        QVERIFY(failed.wait(kFlowWaitMs));
        QCOMPARE(failed[0][0].toString(), QStringLiteral("The sign-in at Test Provider was not finished in time."));
        QVERIFY(!signIn.isSigningIn());
    }

    void cancelEndsQuietly()
    {
        OAuthSignIn signIn(TestProvider(*m_server));
        signIn.setBrowser([](const QUrl &) { return true; });
        signIn.setSignInTimeout(std::chrono::milliseconds(200));
        QSignalSpy failed(&signIn, &OAuthSignIn::failed);
        signIn.signIn();
        QVERIFY(signIn.isSigningIn());
        signIn.cancel();
        QVERIFY(!signIn.isSigningIn());
        // Not even the timeout speaks up afterwards.
        QVERIFY(!failed.wait(500));
    }

private:
    std::unique_ptr<OAuthServer> m_server;
    std::unique_ptr<TestBrowser> m_browser;
};

VELLMO_TEST_CLASS(TestAuthSignIn);
#include "auth_signin.moc"
