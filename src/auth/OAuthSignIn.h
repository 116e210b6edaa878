// Signing in to a mail provider with OAuth2: the authorization-code flow in the user's browser
// (with PKCE and a redirect to a port on this machine), and fresh access tokens from the
// refresh token afterwards. Knows nothing of POP3 or of the windows: the session gets the
// access token, the keyring the refresh token, and the window only opens the browser.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QOAuth2AuthorizationCodeFlow;

namespace vellmo {

class LoopbackReplyHandler;

// One provider's OAuth2 endpoints and the client registered with it.
struct OAuthProvider {
    QString name;              // "Google", "Microsoft", ... (for messages)
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QStringList scopes;
    QString clientId;
    QString clientSecret;      // empty for public clients (Microsoft); Google desktop clients have a non-secret one
};

class OAuthSignIn : public QObject {
    Q_OBJECT
public:
    explicit OAuthSignIn(const OAuthProvider &provider, QObject *parent = nullptr);
    ~OAuthSignIn() override;
    OAuthSignIn(const OAuthSignIn &) = delete;
    OAuthSignIn &operator=(const OAuthSignIn &) = delete;

    using Browser = std::function<bool(const QUrl &)>;
    void setBrowser(Browser open);                 // default: QDesktopServices::openUrl
    void setLoginHint(const QString &user);        // sent as login_hint
    void setRefreshToken(const QString &token);    // e.g. from the keyring
    QString refreshToken() const;
    bool isSigningIn() const;
    // How long signIn waits for the user to finish in the browser before it gives up with
    // failed() (five minutes unless set).
    void setSignInTimeout(std::chrono::milliseconds timeout);

    // The browser flow: authorization-code with PKCE S256 and a loopback redirect.
    void signIn();
    // Ends a browser flow in progress, and a refresh in progress, without a signal.
    void cancel();
    // An access token valid for at least a minute more: the one held, else one refreshed with
    // the refresh token; emits accessTokenReady, or signInNeeded when there is no refresh
    // token or the refresh is refused. The held token comes at once, before this returns.
    // During the browser flow, the flow's own end answers (accessTokenReady or failed).
    // A refresh that fails for other reasons (no network, a server error) emits failed.
    void requestAccessToken();
    // The server refused the access token held (revoked, or its lifetime shorter than said):
    // the next request refreshes it.
    void forgetAccessToken() { m_accessToken.clear(); }

signals:
    void accessTokenReady(const QByteArray &token);
    // To be kept in the keyring. Empty when the provider refused the kept one: forget it.
    void refreshTokenChanged(const QString &token);
    void signInNeeded(const QString &why);           // the user must sign in again in the browser
    void failed(const QString &reason);              // the browser flow failed or was refused

private:
    void callbackReceived(const QVariantMap &data);
    void granted();
    void networkReplyFinished(QNetworkReply *reply);
    void refreshFinished(QNetworkReply *reply);
    // Ends the browser flow; with a reason, emits failed.
    void endSignIn(const QString &reason = {});
    // Keeps a token response's access token and its lifetime (expires_in seconds).
    void keepAccessToken(const QByteArray &token, qint64 expiresIn);
    void keepRefreshToken(const QString &token);
    QString refusal(QNetworkReply *reply, const QByteArray &body) const;

    OAuthProvider m_provider;
    Browser m_browser;
    QString m_loginHint;
    QString m_refreshToken;
    QByteArray m_accessToken;
    QDateTime m_expiry;
    std::chrono::milliseconds m_signInTimeout = std::chrono::minutes(5);

    QNetworkAccessManager *m_network = nullptr;
    // The browser flow in progress: the flow, its loopback listener, its PKCE verifier and
    // the timer that ends it when the user never comes back.
    QPointer<QOAuth2AuthorizationCodeFlow> m_flow;
    QPointer<LoopbackReplyHandler> m_handler;
    QByteArray m_codeVerifier;
    qint64 m_grantedLifetime = -1;
    QTimer m_timeout;
    QPointer<QNetworkReply> m_refreshReply;
};

} // namespace vellmo
