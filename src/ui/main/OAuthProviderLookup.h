// Which OAuth2 provider an account signs in with: the provider of Vellmo's table that serves
// the user name's domain or the server (Google, Microsoft), with the client the user
// registered with it in Vellmo.ini; or a server of one's own that the file describes in
// full ("custom"). The answer says why when there is none.
#pragma once

#include "ui/main/SignInControls.h"

#include <QString>

#include <optional>
#include <string>

std::optional<SignInControls::Provider> oauthProviderFor(const std::string &settingsPath, const QString &user,
                                                         const QString &server, QString *why);
