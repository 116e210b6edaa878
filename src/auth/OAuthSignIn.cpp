#include "auth/OAuthSignIn.h"

#include "auth/Pkce.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>

namespace vellmo {

namespace {

// A token request that gets no answer is given up after this long.
constexpr int kTokenRequestTimeoutMs = 30000;
// An access token with less than this left is refreshed before it is handed out.
constexpr qint64 kMinimumLifetimeSecs = 60;
// A token response without expires_in: assumed good for an hour, the common lifetime.
constexpr qint64 kAssumedLifetimeSecs = 3600;

// A text from the provider made fit for a message: no control characters, not too long.
QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (out.size() >= 200)
            return out + QStringLiteral("...");
        out += c.category() == QChar::Other_Control ? QChar(u' ') : c;
    }
    return out;
}

// Percent-decodes what the loopback handler passed on. Qt 6.4's handler splits the redirect's
// query with QUrlQuery in its default (pretty-decoded) form, which leaves delimiters such as
// "%2F" and "%2B" encoded: Google's codes ("4/0Ab...") come in as "4%2F0Ab...".
QString decoded(const QVariant &value)
{
    const QString text = value.toString();
    return text.contains(u'%') ? QUrl::fromPercentEncoding(text.toUtf8()) : text;
}

// The lifetime a token response gives in expires_in (a number, or by some providers a
// string), in seconds; -1 without one.
qint64 lifetime(const QVariant &expiresIn)
{
    bool ok = false;
    const qint64 seconds = expiresIn.toLongLong(&ok);
    return ok && seconds >= 0 ? seconds : -1;
}

// A random text of the unreserved characters, for the state parameter. Qt's own state is
// replaced so that no character of it can come back encoded differently.
QString randomState()
{
    return QString::fromLatin1(makeCodeVerifier(43).left(32));
}

} // namespace

// The listener for the browser's redirect: 127.0.0.1 only, on a port the system chooses.
// The redirect_uri it names is "http://localhost:PORT/", the same in the authorization and
// the token request. Microsoft matches a registered "http://localhost" against any port of
// localhost only when the host is spelled "localhost" (127.0.0.1 would need a registration
// of its own), and Google accepts localhost for desktop clients as well; the browser reaches
// 127.0.0.1 under that name. Qt 6.4 would otherwise choose the form itself, and not the same
// one in every version.
class LoopbackReplyHandler : public QOAuthHttpServerReplyHandler {
public:
    explicit LoopbackReplyHandler(QObject *parent)
        : QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, parent)
    {
    }

    QString callback() const override { return QStringLiteral("http://localhost:%1/").arg(port()); }
};

OAuthSignIn::OAuthSignIn(const OAuthProvider &provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
    , m_browser([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , m_network(new QNetworkAccessManager(this))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        endSignIn(tr("The sign-in at %1 was not finished in time.").arg(m_provider.name));
    });
    connect(m_network, &QNetworkAccessManager::finished, this, &OAuthSignIn::networkReplyFinished);
}

OAuthSignIn::~OAuthSignIn()
{
    cancel();
}

void OAuthSignIn::setBrowser(Browser open)
{
    m_browser = std::move(open);
}

void OAuthSignIn::setLoginHint(const QString &user)
{
    m_loginHint = user;
}

void OAuthSignIn::setRefreshToken(const QString &token)
{
    m_refreshToken = token;
}

QString OAuthSignIn::refreshToken() const
{
    return m_refreshToken;
}

bool OAuthSignIn::isSigningIn() const
{
    return m_flow != nullptr;
}

void OAuthSignIn::setSignInTimeout(std::chrono::milliseconds timeout)
{
    m_signInTimeout = timeout;
}

void OAuthSignIn::signIn()
{
    endSignIn();
    auto *handler = new LoopbackReplyHandler(this);
    if (!handler->isListening()) {
        delete handler;
        emit failed(tr("Vellmo could not listen on this computer for the answer of %1.").arg(m_provider.name));
        return;
    }
    // The page the browser shows once it has passed the answer on.
    handler->setCallbackText(tr("Vellmo has the answer of %1. You can close this page and return to Vellmo.")
                                 .arg(m_provider.name.toHtmlEscaped()));

    auto *flow = new QOAuth2AuthorizationCodeFlow(m_network, this);
    flow->setAuthorizationUrl(m_provider.authorizationUrl);
    flow->setAccessTokenUrl(m_provider.tokenUrl);
    flow->setClientIdentifier(m_provider.clientId);
    flow->setClientIdentifierSharedKey(m_provider.clientSecret);
    flow->setScope(m_provider.scopes.join(u' '));
    flow->setState(randomState());
    flow->setReplyHandler(handler);
    m_codeVerifier = makeCodeVerifier();

    // Qt 6.4 has no PKCE: the challenge goes into the authorization request, the verifier
    // into the token request. Qt puts its values into the token request percent-encoded
    // already (QUrlQuery then keeps "%XX" as it is), so what is added here is encoded the same.
    flow->setModifyParametersFunction([this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            parameters->insert(QStringLiteral("code_challenge"), codeChallenge(m_codeVerifier));
            parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            if (!m_loginHint.isEmpty())
                parameters->insert(QStringLiteral("login_hint"), QUrl::toPercentEncoding(m_loginHint));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            // Qt 6.4 encodes the code as the handler passed it on, still encoded ("4%2F0Ab"
            // went out as "4%252F0Ab", which the provider refuses): decode it once first.
            const QString passedOn = QUrl::fromPercentEncoding(parameters->value(QStringLiteral("code")).toByteArray());
            parameters->remove(QStringLiteral("code"));
            parameters->insert(QStringLiteral("code"), QUrl::toPercentEncoding(decoded(passedOn)));
            parameters->insert(QStringLiteral("code_verifier"), m_codeVerifier);
            // Qt 6.4 sends the client secret unencoded, so a "+" in it would arrive as a space.
            parameters->remove(QStringLiteral("client_secret"));
            if (!m_provider.clientSecret.isEmpty())
                parameters->insert(QStringLiteral("client_secret"), QUrl::toPercentEncoding(m_provider.clientSecret));
        }
    });

    connect(handler, &QAbstractOAuthReplyHandler::callbackReceived, this, &OAuthSignIn::callbackReceived);
    // Qt 6.4 keeps no expiry for an expires_in of 0 (as if it had none): the lifetime is
    // taken from the answer itself, which comes here before the flow reads it.
    m_grantedLifetime = -1;
    connect(handler, &QAbstractOAuthReplyHandler::tokensReceived, this, [this](const QVariantMap &tokens) {
        m_grantedLifetime = lifetime(tokens.value(QStringLiteral("expires_in")));
    });
    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl &url) {
        if (!m_browser || !m_browser(url))
            endSignIn(tr("Vellmo could not open a web browser for the sign-in at %1.").arg(m_provider.name));
    });
    connect(flow, &QAbstractOAuth::granted, this, &OAuthSignIn::granted);
    connect(flow, &QAbstractOAuth::requestFailed, this, [this] {
        endSignIn(tr("The sign-in at %1 failed.").arg(m_provider.name));
    });

    m_flow = flow;
    m_handler = handler;
    m_timeout.start(m_signInTimeout);
    flow->grant();
}

void OAuthSignIn::cancel()
{
    endSignIn();
    if (QNetworkReply *reply = m_refreshReply) {
        m_refreshReply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
}

void OAuthSignIn::endSignIn(const QString &reason)
{
    m_timeout.stop();
    m_codeVerifier.clear();
    if (m_handler) {
        m_handler->disconnect(this);
        if (m_flow)
            m_handler->disconnect(m_flow);
        m_handler->close();
        m_handler->deleteLater();
        m_handler = nullptr;
    }
    if (m_flow) {
        m_flow->disconnect(this);
        m_flow->setModifyParametersFunction({});
        m_flow->deleteLater();
        m_flow = nullptr;
    } else if (reason.isEmpty()) {
        return;
    }
    if (!reason.isEmpty())
        emit failed(reason);
}

// Qt 6.4 ignores a redirect that carries an error, or a state other than its own, with no
// more than a warning on the log: the sign-in would wait for ever. The redirect is checked
// here first; only a good one goes on to Qt's token request.
void OAuthSignIn::callbackReceived(const QVariantMap &data)
{
    if (!m_flow)
        return;
    const QString error = decoded(data.value(QStringLiteral("error")));
    if (!error.isEmpty()) {
        const QString description = decoded(data.value(QStringLiteral("error_description")));
        if (error == QLatin1String("access_denied"))
            endSignIn(tr("The sign-in at %1 was refused.").arg(m_provider.name));
        else
            endSignIn(tr("%1 refused the sign-in: %2").arg(m_provider.name, shown(description.isEmpty() ? error : description)));
        return;
    }
    if (decoded(data.value(QStringLiteral("state"))) != m_flow->state()) {
        endSignIn(tr("The answer that came back from the browser does not belong to this sign-in at %1.")
                      .arg(m_provider.name));
        return;
    }
    if (data.value(QStringLiteral("code")).toString().isEmpty())
        endSignIn(tr("%1 sent no authorization code.").arg(m_provider.name));
}

void OAuthSignIn::granted()
{
    if (!m_flow)
        return;
    const QByteArray token = m_flow->token().toUtf8();
    const QString refresh = m_flow->refreshToken();
    endSignIn();
    keepAccessToken(token, m_grantedLifetime);
    if (!refresh.isEmpty())
        keepRefreshToken(refresh);
    emit accessTokenReady(m_accessToken);
}

void OAuthSignIn::keepAccessToken(const QByteArray &token, qint64 expiresIn)
{
    m_accessToken = token;
    m_expiry = QDateTime::currentDateTimeUtc().addSecs(expiresIn >= 0 ? expiresIn : kAssumedLifetimeSecs);
}

void OAuthSignIn::keepRefreshToken(const QString &token)
{
    if (token == m_refreshToken)
        return;
    m_refreshToken = token;
    emit refreshTokenChanged(token);
}

void OAuthSignIn::requestAccessToken()
{
    if (!m_accessToken.isEmpty() && QDateTime::currentDateTimeUtc().secsTo(m_expiry) >= kMinimumLifetimeSecs) {
        emit accessTokenReady(m_accessToken);
        return;
    }
    if (m_flow)
        return; // the browser flow ends with accessTokenReady or failed
    if (m_refreshToken.isEmpty()) {
        emit signInNeeded(tr("Vellmo holds no sign-in for %1.").arg(m_provider.name));
        return;
    }
    if (m_refreshReply)
        return; // its answer comes
    QByteArray form = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(m_refreshToken) +
                      "&client_id=" + QUrl::toPercentEncoding(m_provider.clientId);
    if (!m_provider.clientSecret.isEmpty())
        form += "&client_secret=" + QUrl::toPercentEncoding(m_provider.clientSecret);
    QNetworkRequest request(m_provider.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kTokenRequestTimeoutMs);
    m_refreshReply = m_network->post(request, form);
}

void OAuthSignIn::networkReplyFinished(QNetworkReply *reply)
{
    if (reply == m_refreshReply) {
        refreshFinished(reply);
        return;
    }
    // Qt 6.4 drops a refused token request with a warning on the log: the sign-in ends here.
    // The body is only peeked at, for Qt's own handler reads it after this.
    if (m_flow && reply->error() != QNetworkReply::NoError && reply->request().url() == m_provider.tokenUrl)
        endSignIn(refusal(reply, reply->peek(reply->bytesAvailable())));
}

void OAuthSignIn::refreshFinished(QNetworkReply *reply)
{
    m_refreshReply = nullptr;
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    if (reply->error() != QNetworkReply::NoError) {
        // RFC 6749: invalid_grant is a refresh token that is expired, revoked or otherwise
        // no longer good. Only a new sign-in helps; the kept token is of no more use.
        if (answer.value(QLatin1String("error")).toString() == QLatin1String("invalid_grant")) {
            keepRefreshToken(QString());
            m_accessToken.clear();
            emit signInNeeded(tr("%1 wants you to sign in again.").arg(m_provider.name));
        } else {
            emit failed(refusal(reply, body));
        }
        return;
    }
    const QString token = answer.value(QLatin1String("access_token")).toString();
    if (token.isEmpty()) {
        emit failed(tr("%1 sent no access token.").arg(m_provider.name));
        return;
    }
    keepAccessToken(token.toUtf8(), lifetime(answer.value(QLatin1String("expires_in")).toVariant()));
    const QString refresh = answer.value(QLatin1String("refresh_token")).toString();
    if (!refresh.isEmpty())
        keepRefreshToken(refresh);
    emit accessTokenReady(m_accessToken);
}

QString OAuthSignIn::refusal(QNetworkReply *reply, const QByteArray &body) const
{
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QString error = answer.value(QLatin1String("error")).toString();
    const QString description = answer.value(QLatin1String("error_description")).toString();
    if (!error.isEmpty())
        return tr("%1 refused: %2").arg(m_provider.name, shown(description.isEmpty() ? error : description));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0)
        return tr("%1 answered with HTTP status %2.").arg(m_provider.name).arg(status);
    return tr("%1 could not be reached: %2").arg(m_provider.name, reply->errorString());
}

} // namespace vellmo
