#include "settings/OAuthClients.h"

namespace vellmo {

OAuthClient loadOAuthClient(const IniFile &file, const std::string &providerId)
{
    const auto value = [&](const char *name) { return file.readString("oauth2", providerId + "." + name, ""); };
    OAuthClient client;
    client.clientId = value("clientid");
    client.clientSecret = value("clientsecret");
    if (providerId == "custom") {
        client.authorizationUrl = value("authorizationurl");
        client.tokenUrl = value("tokenurl");
        client.scopes = value("scopes");
    }
    return client;
}

} // namespace vellmo
