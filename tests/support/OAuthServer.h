// An OAuth2 authorization server of the tests' own on 127.0.0.1 (port chosen by the system),
// with what a mail provider offers: /authorize for the browser (PKCE S256 required), /token
// for the code exchange and for refreshes, and /introspect, where Dovecot checks an access
// token (RFC 7662). Minimal HTTP/1.1, one request per connection. Its authorization codes
// hold "/" and "+", as Google's do, so that a code that is not decoded or encoded right on
// its way to /token is refused.
//
// TestBrowser plays the user's browser through the seam the program uses
// (OAuthSignIn::setBrowser): it loads the authorization address and follows the redirect to
// the program's loopback listener. The user signs in at once and agrees, unless the server
// is told to refuse.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

namespace vellmo::test {

class OAuthServer : public QObject {
    Q_OBJECT
public:
    explicit OAuthServer(QObject *parent = nullptr);
    ~OAuthServer() override;

    // Listens on 127.0.0.1; false when it cannot.
    bool Listen();
    quint16 Port() const { return m_server.serverPort(); }
    QUrl AuthorizationUrl() const { return Url(QStringLiteral("/authorize")); }
    QUrl TokenUrl() const { return Url(QStringLiteral("/token")); }
    QUrl IntrospectionUrl() const { return Url(QStringLiteral("/introspect")); }

    // The one client it knows (a secret of "" for a public client, which then sends none).
    void SetClient(const QString &clientId, const QString &clientSecret = {});
    // Who signs in at /authorize: the user the tokens are issued for.
    void SetUser(const QString &user) { m_user = user; }
    // The expires_in of the access tokens issued from now on.
    void SetExpiresIn(int seconds) { m_expiresIn = seconds; }
    // Refreshes answered with 400 invalid_grant, as for a revoked refresh token.
    void SetRefusingRefresh(bool refusing) { m_refusingRefresh = refusing; }
    // The user says no: /authorize redirects with error=access_denied.
    void SetDenyingAuthorization(bool denying) { m_denying = denying; }
    // /authorize redirects with a state other than the one it was given.
    void SetWrongState(bool wrong) { m_wrongState = wrong; }
    // The token is expired from now on (introspection says it is not active).
    void ExpireToken(const QByteArray &accessToken);

    // How many requests came for this path ("/authorize", "/token", "/introspect").
    int Requests(const QString &path) const { return m_requests.value(path); }
    // The decoded parameters of the latest /authorize.
    const QUrlQuery &LastAuthorization() const { return m_lastAuthorization; }
    // The latest access token and refresh token issued.
    const QByteArray &LastAccessToken() const { return m_lastAccessToken; }
    const QString &LastRefreshToken() const { return m_lastRefreshToken; }
    // Why the latest request was refused; empty when it was not.
    const QString &LastRefusal() const { return m_lastRefusal; }

private:
    struct Request {
        QByteArray method;
        QString path;
        QList<std::pair<QString, QString>> parameters; // of the query, or of a form body
    };
    struct Grant {
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString user;
    };
    struct Token {
        QString user;
        QDateTime expiry;
    };

    QUrl Url(const QString &path) const;
    void Read(QTcpSocket *socket);
    void Answer(QTcpSocket *socket, const Request &request);
    void Authorize(QTcpSocket *socket, const Request &request);
    void IssueToken(QTcpSocket *socket, const Request &request);
    void Introspect(QTcpSocket *socket, const Request &request);
    // Issues an access token (and a refresh token) for the user and answers with them.
    void SendTokens(QTcpSocket *socket, const QString &user, bool withRefreshToken);
    void SendJson(QTcpSocket *socket, int status, const QByteArray &json);
    void Refuse(QTcpSocket *socket, int status, const QByteArray &error, const QString &why);
    static void Send(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &headers,
                     const QByteArray &body);
    QString RandomText(int length) const;

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QString m_clientId = QStringLiteral("vellmo-test-client");
    QString m_clientSecret;
    QString m_user;
    int m_expiresIn = 3600;
    bool m_refusingRefresh = false;
    bool m_denying = false;
    bool m_wrongState = false;
    QHash<QString, Grant> m_codes;
    QHash<QByteArray, Token> m_accessTokens;
    QHash<QString, QString> m_refreshTokens; // refresh token -> user
    QHash<QString, int> m_requests;
    QUrlQuery m_lastAuthorization;
    QByteArray m_lastAccessToken;
    QString m_lastRefreshToken;
    QString m_lastRefusal;
};

// The user's browser as the tests play it.
class TestBrowser {
public:
    // What OAuthSignIn::setBrowser takes: starts loading the address and says it did.
    std::function<bool(const QUrl &)> Opener();
    // How many addresses it was given, and the latest.
    int Opened() const { return m_opened; }
    const QUrl &LastOpened() const { return m_lastOpened; }
    // How many loads ended (after their redirects), and what the latest ended with.
    int Loaded() const { return m_loaded; }
    const QByteArray &LastPage() const { return m_lastPage; }
    const QUrl &LastPageUrl() const { return m_lastPageUrl; }

private:
    QNetworkAccessManager m_network;
    int m_opened = 0;
    int m_loaded = 0;
    QUrl m_lastOpened;
    QByteArray m_lastPage;
    QUrl m_lastPageUrl;
};

} // namespace vellmo::test
