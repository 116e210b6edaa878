#include "pop3/ConnectionSecurity.h"

namespace vellmo {

void ConnectionSecurity::begin(const SecurityOptions &options, const ServerEndpoint &server)
{
    reset();
    chosen = options;
    name = QString::fromStdString(server.host);
    serverName = server.key();
    // "pop3s://" asks for TLS in so many words; port 995 is TLS's port unless the user says
    // otherwise.
    implicit = server.tlsScheme || chosen.security == Security::Tls
               || (chosen.security != Security::None && server.port == 995);
}

void ConnectionSecurity::reset()
{
    loopback = false;
    encrypted = false;
    tls = {};
}

ConnectionSecurity::Consent ConnectionSecurity::unencryptedLogin() const
{
    // Nothing leaves this machine on a loopback connection, and None is the user's own choice.
    if (encrypted || loopback || chosen.security == Security::None)
        return Consent::Yes;
    if (chosen.security != Security::Automatic)
        return Consent::No;
    if (chosen.sendUnencrypted)
        return *chosen.sendUnencrypted ? Consent::Yes : Consent::No;
    return Consent::Ask;
}

void ConnectionSecurity::setEncrypted(const TlsInfo &established)
{
    encrypted = true;
    tls = established;
}

} // namespace vellmo
