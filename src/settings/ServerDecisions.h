// What the user decided for one server, and what the program learnt of it, kept in
// "Vellmo.ini": the certificate trusted for its host (section "certificates", its SHA-256
// fingerprint under the host's name: the same certificate serves the host's STLS and TLS
// ports; files of older versions keep it under "host:port", which is still read), whether
// the host has completed TLS with this program (section "tls", 1), and whether the password
// may go unencrypted to the server (section "unencrypted", 1 or 0, under "host:port"). The
// functions take the server's key ("host:port", see serverKey).
#pragma once

#include "settings/IniFile.h"

#include <optional>
#include <string>

namespace vellmo {

// The fingerprint trusted for the server, or "" when none is.
std::string trustedCertificate(const IniFile &file, const std::string &server);
void trustCertificate(IniFile &file, const std::string &server, const std::string &fingerprint);

// Whether the server's host has completed TLS with this program: a certificate that verified,
// or the one trusted for it.
bool knownTlsServer(const IniFile &file, const std::string &server);
void rememberTlsServer(IniFile &file, const std::string &server);

// The user's answer for the server, if given.
std::optional<bool> unencryptedLoginAnswer(const IniFile &file, const std::string &server);
void rememberUnencryptedLoginAnswer(IniFile &file, const std::string &server, bool allowed);

// The key of a server in these sections: letters, digits, ".", "-", "_" and ":" as they are,
// every other byte as "%" and two hex digits, so no key can break the file's lines.
std::string decisionKey(const std::string &server);

// The host of a server key: what stands before its last ":".
std::string hostOfServer(const std::string &server);

} // namespace vellmo
