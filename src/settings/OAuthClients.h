// The clients that the user registered with OAuth2 providers, kept in Vellmo.ini, section
// "oauth2". Vellmo ships no client of its own (see the README for registering one): for a
// provider of Vellmo's table, "<id>.clientid" and, for Google's desktop clients, whose
// "secret" is not one, "<id>.clientsecret" (id "google" or "microsoft"). A server of one's
// own is described in full under id "custom": "custom.authorizationurl", "custom.tokenurl"
// and "custom.scopes" (separated by blanks) beside its client id.
#pragma once

#include "settings/IniFile.h"

#include <string>

namespace vellmo {

struct OAuthClient {
    std::string clientId;
    std::string clientSecret;
    std::string authorizationUrl; ///< only for "custom"
    std::string tokenUrl;         ///< only for "custom"
    std::string scopes;           ///< only for "custom"

    bool isRegistered() const { return !clientId.empty(); }
};

// The client for the provider of this id; empty fields for what the file does not hold.
// Never fails.
OAuthClient loadOAuthClient(const IniFile &file, const std::string &providerId);

} // namespace vellmo
