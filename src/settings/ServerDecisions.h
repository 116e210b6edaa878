// What the user decided for one server, kept in "Vellmo.ini" under the server's key
// ("host:port", see serverKey): the certificate trusted for it (section "certificates", its
// SHA-256 fingerprint) and whether its password may go unencrypted (section "unencrypted",
// 1 or 0).
#pragma once

#include "settings/IniFile.h"

#include <optional>
#include <string>

namespace vellmo {

// The fingerprint trusted for the server, or "" when none is.
std::string trustedCertificate(const IniFile &file, const std::string &server);
void trustCertificate(IniFile &file, const std::string &server, const std::string &fingerprint);

// The user's answer for the server, if given.
std::optional<bool> unencryptedLoginAnswer(const IniFile &file, const std::string &server);
void rememberUnencryptedLoginAnswer(IniFile &file, const std::string &server, bool allowed);

// The key of a server in these sections: letters, digits, ".", "-", "_" and ":" as they are,
// every other byte as "%" and two hex digits, so no key can break the file's lines.
std::string decisionKey(const std::string &server);

} // namespace vellmo
