// The refresh token of an account that signs in with OAuth2 is kept in the system keyring: a
// sign-in in the browser puts it there, the next start signs in with it without the browser,
// and a refresh the provider refuses takes it out. Without a keyring it lasts as long as the
// run, and the next start asks the user to sign in.
#include "FakeServerWindow.h"
#include "KeyringCase.h"
#include "OAuthServer.h"
#include "TestClasses.h"
#include "secrets/SecretStore.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SignInControls.h"

#include <QApplication>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::keyring;

namespace {

const QString kTokenKey = QStringLiteral("oauth2:custom:bob");

// Bob signs in with OAuth2 at the tests' own authorization server.
QByteArray oauthFile(const OAuthServer &server)
{
    return "[settings]\nsaveusername=1\nusername=bob\nsaveserver=1\nserver=127.0.0.1:110\nsecurity=none\n"
           "signin=oauth2\n[oauth2]\ncustom.clientid=vellmo-test-client\ncustom.authorizationurl="
           + server.AuthorizationUrl().toEncoded() + "\ncustom.tokenurl=" + server.TokenUrl().toEncoded() + "\n";
}

} // namespace

class TestRefreshTokenKeeping : public QObject {
    Q_OBJECT

    bool withKeyring = false;
    SecretStore store;
    OAuthServer server;
    TestBrowser browser;

private slots:
    void initTestCase()
    {
        const std::optional<bool> expected = keyringExpected();
        QVERIFY2(expected, "run through tests/support/with-keyring.sh, which sets VELLMO_TEST_KEYRING");
        withKeyring = *expected;
        QVERIFY(server.Listen());
        server.SetUser(QStringLiteral("bob"));
    }
    void init() { removeSecret(store, kTokenKey); }
    void cleanup()
    {
        removeSecret(store, kTokenKey);
        server.SetRefusingRefresh(false);
    }

    void signInKeepsRefreshTokenForNextStart()
    {
        {
            FakeServerWindow w(oauthFile(server));
            w.form->findChild<SignInControls *>()->setBrowser(browser.Opener());
            w.click("signInButton");
            QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Signed in with 127.0.0.1"), 20000);
        }
        const Answered kept = readSecret(store, kTokenKey);
        QCOMPARE(kept.outcome, withKeyring ? SecretStore::Outcome::Done : SecretStore::Outcome::NoKeyring);
        QCOMPARE(QString::fromUtf8(kept.secret), withKeyring ? server.LastRefreshToken() : QString());

        // The next start: Connect refreshes with the kept token, without the browser.
        const int opened = browser.Opened();
        const int tokenRequests = server.Requests(QStringLiteral("/token"));
        FakeServerWindow w(oauthFile(server));
        w.form->findChild<SignInControls *>()->setBrowser(browser.Opener());
        w.click("connectButton");
        if (withKeyring) {
            QTRY_VERIFY_WITH_TIMEOUT(w.session().isBusy(), 20000);
            QCOMPARE(server.Requests(QStringLiteral("/token")), tokenRequests + 1);
            w.net.completeConnect();
            w.server("+OK ready");
            QCOMPARE(w.sent(), QByteArrayList{"AUTH XOAUTH2"});
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(w.status().startsWith(QLatin1String("Error - Vellmo holds no sign-in")), 20000);
            QVERIFY(!w.session().isConnected());
        }
        QCOMPARE(browser.Opened(), opened);
    }

    // The token belongs to whom signed in, even when the user field changed while the browser
    // was at it.
    void tokenKeptForWhomSignedIn()
    {
        if (!withKeyring)
            QSKIP("needs a keyring to look the token up in");
        const QString aliceKey = QStringLiteral("oauth2:custom:alice");
        removeSecret(store, aliceKey);
        FakeServerWindow w(oauthFile(server));
        w.form->findChild<SignInControls *>()->setBrowser(browser.Opener());
        w.click("signInButton");
        w.edit("userEdit")->setText(QStringLiteral("alice"));
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Signed in with 127.0.0.1"), 20000);
        QCOMPARE(QString::fromUtf8(readSecret(store, kTokenKey).secret), server.LastRefreshToken());
        QCOMPARE(readSecret(store, aliceKey).outcome, SecretStore::Outcome::NotFound);
    }

    // A refresh token the provider no longer takes is gone from the keyring, and the user is
    // asked to sign in again.
    void refusedRefreshRemovesToken()
    {
        if (!withKeyring)
            QSKIP("needs a keyring to keep a token across starts");
        QCOMPARE(writeSecret(store, kTokenKey, "revoked-refresh-token").outcome, SecretStore::Outcome::Done);
        server.SetRefusingRefresh(true);
        FakeServerWindow w(oauthFile(server));
        w.click("connectButton");
        QTRY_VERIFY_WITH_TIMEOUT(w.status().startsWith(QLatin1String("Error - ")), 20000);
        QVERIFY2(w.status().contains(QLatin1String("Press Sign in...")), qPrintable(w.status()));
        QCOMPARE(QApplication::focusWidget(), w.button("signInButton"));
        QTRY_COMPARE_WITH_TIMEOUT(readSecret(store, kTokenKey).outcome, SecretStore::Outcome::NotFound, 20000);
        QVERIFY(!w.session().isConnected());
    }
};

VELLMO_TEST_CLASS(TestRefreshTokenKeeping);

#include "passwordkeeping_refreshtoken.moc"
