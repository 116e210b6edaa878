#include "OAuthServer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace vellmo::test {

namespace {

// A request larger than this is refused: the tests send far less.
constexpr qsizetype kMaxRequest = 64 * 1024;

// The pairs of a query or of an application/x-www-form-urlencoded body, decoded.
QList<std::pair<QString, QString>> FormPairs(const QByteArray &encoded)
{
    QList<std::pair<QString, QString>> pairs;
    for (const QByteArray &item : encoded.split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        auto decode = [](QByteArray text) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        pairs.append({decode(item.left(equals)), equals < 0 ? QString() : decode(item.mid(equals + 1))});
    }
    return pairs;
}

QString Value(const QList<std::pair<QString, QString>> &pairs, const QString &key)
{
    for (const auto &[k, v] : pairs) {
        if (k == key)
            return v;
    }
    return {};
}

bool IsLoopbackRedirect(const QUrl &url)
{
    const QString host = url.host();
    return url.isValid() && url.scheme() == QLatin1String("http") && url.port() > 0 &&
           (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"));
}

} // namespace

OAuthServer::OAuthServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

OAuthServer::~OAuthServer()
{
    // The connections still open go with the listener, after the buffers: they must not
    // report their end to what is gone.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        socket->disconnect(this);
}

bool OAuthServer::Listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl OAuthServer::Url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path));
}

void OAuthServer::SetClient(const QString &clientId, const QString &clientSecret)
{
    m_clientId = clientId;
    m_clientSecret = clientSecret;
}

void OAuthServer::ExpireToken(const QByteArray &accessToken)
{
    auto it = m_accessTokens.find(accessToken);
    if (it != m_accessTokens.end())
        it->expiry = QDateTime::currentDateTimeUtc().addSecs(-1);
}

QString OAuthServer::RandomText(int length) const
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    return text;
}

void OAuthServer::Read(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > kMaxRequest) {
        socket->abort();
        return;
    }
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    qsizetype contentLength = 0;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (buffer.size() < headerEnd + 4 + contentLength)
        return; // the body is still coming
    if (requestLine.size() != 3) {
        Refuse(socket, 400, "invalid_request", QStringLiteral("bad request line"));
        return;
    }
    Request request;
    request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
    request.parameters = request.method == "POST" ? FormPairs(buffer.mid(headerEnd + 4, contentLength))
                                                  : FormPairs(question < 0 ? QByteArray() : target.mid(question + 1));
    m_buffers.remove(socket);
    m_requests[request.path] += 1;
    m_lastRefusal.clear();
    Answer(socket, request);
}

void OAuthServer::Answer(QTcpSocket *socket, const Request &request)
{
    if (request.method == "GET" && request.path == QLatin1String("/authorize"))
        Authorize(socket, request);
    else if (request.method == "POST" && request.path == QLatin1String("/token"))
        IssueToken(socket, request);
    else if (request.method == "POST" && request.path == QLatin1String("/introspect"))
        Introspect(socket, request);
    else {
        m_lastRefusal = QStringLiteral("no such endpoint: ") + QString::fromLatin1(request.method) + u' ' + request.path;
        Send(socket, "HTTP/1.1 404 Not Found", {}, {});
    }
}

void OAuthServer::Authorize(QTcpSocket *socket, const Request &request)
{
    const auto &p = request.parameters;
    m_lastAuthorization.clear();
    for (const auto &[key, value] : p)
        m_lastAuthorization.addQueryItem(key, value);
    const QUrl redirect(Value(p, QStringLiteral("redirect_uri")));
    if (Value(p, QStringLiteral("client_id")) != m_clientId)
        return Refuse(socket, 400, "invalid_client", QStringLiteral("unknown client_id"));
    if (!IsLoopbackRedirect(redirect))
        return Refuse(socket, 400, "invalid_request", QStringLiteral("redirect_uri is not loopback"));
    if (Value(p, QStringLiteral("response_type")) != QLatin1String("code"))
        return Refuse(socket, 400, "unsupported_response_type", QStringLiteral("response_type is not code"));
    if (Value(p, QStringLiteral("code_challenge_method")) != QLatin1String("S256") ||
        Value(p, QStringLiteral("code_challenge")).size() != 43)
        return Refuse(socket, 400, "invalid_request", QStringLiteral("no S256 code challenge"));

    QString query;
    QString state = Value(p, QStringLiteral("state"));
    if (m_wrongState)
        state = QStringLiteral("not-") + state;
    if (m_denying) {
        query = QStringLiteral("error=access_denied&error_description=The+user+said+no");
    } else {
        // As Google's: "/" and "+" inside, sent percent-encoded.
        const QString code = QStringLiteral("4/0Ab+") + RandomText(24) + QStringLiteral("/x+y");
        m_codes.insert(code, {m_clientId, Value(p, QStringLiteral("redirect_uri")), Value(p, QStringLiteral("code_challenge")), m_user});
        query = QStringLiteral("code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
    }
    query += QStringLiteral("&state=") + QString::fromLatin1(QUrl::toPercentEncoding(state));
    const QByteArray location = redirect.toEncoded() + '?' + query.toLatin1();
    Send(socket, "HTTP/1.1 302 Found", "Location: " + location + "\r\n", {});
}

void OAuthServer::IssueToken(QTcpSocket *socket, const Request &request)
{
    const auto &p = request.parameters;
    const QString grantType = Value(p, QStringLiteral("grant_type"));
    if (Value(p, QStringLiteral("client_id")) != m_clientId)
        return Refuse(socket, 401, "invalid_client", QStringLiteral("unknown client_id"));
    if (Value(p, QStringLiteral("client_secret")) != m_clientSecret)
        return Refuse(socket, 401, "invalid_client", QStringLiteral("wrong client_secret"));
    if (grantType == QLatin1String("authorization_code")) {
        const QString code = Value(p, QStringLiteral("code"));
        // A code is good once only.
        const Grant grant = m_codes.take(code);
        if (grant.clientId.isEmpty())
            return Refuse(socket, 400, "invalid_grant", QStringLiteral("unknown code: ") + code);
        if (Value(p, QStringLiteral("redirect_uri")) != grant.redirectUri)
            return Refuse(socket, 400, "invalid_grant", QStringLiteral("redirect_uri differs"));
        const QByteArray challenge =
            QCryptographicHash::hash(Value(p, QStringLiteral("code_verifier")).toLatin1(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (QString::fromLatin1(challenge) != grant.challenge)
            return Refuse(socket, 400, "invalid_grant", QStringLiteral("code_verifier does not match"));
        return SendTokens(socket, grant.user, true);
    }
    if (grantType == QLatin1String("refresh_token")) {
        const QString refreshToken = Value(p, QStringLiteral("refresh_token"));
        if (m_refusingRefresh || !m_refreshTokens.contains(refreshToken))
            return Refuse(socket, 400, "invalid_grant", QStringLiteral("refresh refused"));
        return SendTokens(socket, m_refreshTokens.value(refreshToken), false);
    }
    Refuse(socket, 400, "unsupported_grant_type", QStringLiteral("grant_type ") + grantType);
}

void OAuthServer::Introspect(QTcpSocket *socket, const Request &request)
{
    const QByteArray token = Value(request.parameters, QStringLiteral("token")).toUtf8();
    const auto it = m_accessTokens.constFind(token);
    if (it == m_accessTokens.constEnd() || it->expiry <= QDateTime::currentDateTimeUtc())
        return SendJson(socket, 200, R"({"active":false})");
    QJsonObject answer{{QStringLiteral("active"), true},
                       {QStringLiteral("username"), it->user},
                       {QStringLiteral("client_id"), m_clientId},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("exp"), it->expiry.toSecsSinceEpoch()}};
    SendJson(socket, 200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

void OAuthServer::SendTokens(QTcpSocket *socket, const QString &user, bool withRefreshToken)
{
    m_lastAccessToken = "ya29." + RandomText(40).toLatin1();
    m_accessTokens.insert(m_lastAccessToken, {user, QDateTime::currentDateTimeUtc().addSecs(m_expiresIn)});
    QJsonObject answer{{QStringLiteral("access_token"), QString::fromLatin1(m_lastAccessToken)},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("expires_in"), m_expiresIn}};
    if (withRefreshToken) {
        m_lastRefreshToken = QStringLiteral("1//") + RandomText(40);
        m_refreshTokens.insert(m_lastRefreshToken, user);
        answer.insert(QStringLiteral("refresh_token"), m_lastRefreshToken);
    }
    SendJson(socket, 200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

void OAuthServer::SendJson(QTcpSocket *socket, int status, const QByteArray &json)
{
    const QByteArray statusLine = status == 200   ? "HTTP/1.1 200 OK"
                                  : status == 401 ? "HTTP/1.1 401 Unauthorized"
                                                  : "HTTP/1.1 400 Bad Request";
    Send(socket, statusLine, "Content-Type: application/json\r\nCache-Control: no-store\r\n", json);
}

void OAuthServer::Refuse(QTcpSocket *socket, int status, const QByteArray &error, const QString &why)
{
    m_lastRefusal = why;
    SendJson(socket, status, R"({"error":")" + error + R"("})");
}

void OAuthServer::Send(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &headers,
                       const QByteArray &body)
{
    socket->write(statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

std::function<bool(const QUrl &)> TestBrowser::Opener()
{
    return [this](const QUrl &url) {
        ++m_opened;
        m_lastOpened = url;
        QNetworkReply *reply = m_network.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            ++m_loaded;
            m_lastPage = reply->readAll();
            m_lastPageUrl = reply->url();
            reply->deleteLater();
        });
        return true;
    };
}

} // namespace vellmo::test
