#include "pop3/ConnectionSecurity.h"

#include "net/ServerAddress.h"

namespace vellmo {

void ConnectionSecurity::begin(const SecurityOptions &options, const std::string &host, std::uint16_t port,
                               bool tlsScheme)
{
    reset();
    chosen = options;
    name = QString::fromStdString(host);
    serverName = serverKey(host, port);
    // "pop3s://" asks for TLS in so many words; port 995 is TLS's port unless the user says
    // otherwise.
    implicit = tlsScheme || chosen.security == Security::Tls || (chosen.security != Security::None && port == 995);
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
