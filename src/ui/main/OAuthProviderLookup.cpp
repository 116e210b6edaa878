#include "ui/main/OAuthProviderLookup.h"

#include "net/ServerAddress.h"
#include "providers/Providers.h"
#include "settings/OAuthClients.h"
#include "text/DisplayText.h"

#include <QUrl>

namespace {

// An endpoint the sign-in may talk to: https, or http on this machine (a test server).
bool usableEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http")
           && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("::1")
               || url.host() == QLatin1String("localhost"));
}

} // namespace

std::optional<SignInControls::Provider> oauthProviderFor(const std::string &settingsPath, const QString &user,
                                                         const QString &server, QString *why)
{
    const vellmo::IniFile file(settingsPath);
    const QString domain = vellmo::addressDomain(user);
    const std::string host = vellmo::parseServerField(fieldBytes(server), false).host;
    const vellmo::Provider *row = vellmo::providerForServer(QString::fromStdString(host), domain);
    if (!row)
        row = vellmo::providerForDomain(domain);
    SignInControls::Provider found;
    if (row && !row->oauth.isEmpty()) {
        const vellmo::OAuthClient client = vellmo::loadOAuthClient(file, row->oauth.client.toStdString());
        if (!client.isRegistered()) {
            *why = QStringLiteral("No OAuth2 client registered for ") + row->name
                   + QStringLiteral(": put its client id in Vellmo.ini (section oauth2, ") + row->oauth.client
                   + QStringLiteral(".clientid; see the README)");
            return std::nullopt;
        }
        found.id = row->oauth.client;
        found.oauth.name = row->name;
        found.oauth.authorizationUrl = QUrl(row->oauth.authorization);
        found.oauth.tokenUrl = QUrl(row->oauth.token);
        found.oauth.scopes = row->oauth.scopes;
        found.oauth.clientId = QString::fromStdString(client.clientId);
        found.oauth.clientSecret = QString::fromStdString(client.clientSecret);
        return found;
    }
    const vellmo::OAuthClient custom = vellmo::loadOAuthClient(file, "custom");
    const QUrl authorization(QString::fromStdString(custom.authorizationUrl));
    const QUrl token(QString::fromStdString(custom.tokenUrl));
    if (!custom.isRegistered() || !usableEndpoint(authorization) || !usableEndpoint(token)) {
        *why = (row ? row->name : QStringLiteral("this server"))
               + QStringLiteral(" has no OAuth2 sign-in known to Vellmo: describe yours in Vellmo.ini (section oauth2, "
                                "custom.*; see the README)");
        return std::nullopt;
    }
    found.id = QStringLiteral("custom");
    found.oauth.name = authorization.host();
    found.oauth.authorizationUrl = authorization;
    found.oauth.tokenUrl = token;
    found.oauth.scopes = QString::fromStdString(custom.scopes).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    found.oauth.clientId = QString::fromStdString(custom.clientId);
    found.oauth.clientSecret = QString::fromStdString(custom.clientSecret);
    return found;
}
