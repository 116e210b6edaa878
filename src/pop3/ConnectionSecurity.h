// How one connection is protected: whether TLS starts at once or after STLS, whether it has
// been established, and whether the password may cross an unencrypted connection.
#pragma once

#include "net/ServerAddress.h"
#include "net/Tls.h"

#include <QByteArray>
#include <QHostAddress>

#include <optional>
#include <string>

namespace vellmo {

// The user's choice of protection.
enum class Security {
    Automatic,    ///< TLS from the first byte on port 995, STLS where the server offers it elsewhere
    Tls,          ///< TLS from the first byte, whatever the port
    StlsRequired, ///< plain connect, then STLS or nothing
    None,         ///< no encryption, no questions (the conversation as it always was)
};

struct SecurityOptions {
    Security security = Security::None;
    QByteArray trustedFingerprint;       ///< the certificate the user trusted for this server
    std::optional<bool> sendUnencrypted; ///< the user's answer for this server, once given
    bool tlsExpected = false;            ///< the server has completed TLS with this program before
};

class ConnectionSecurity {
public:
    enum class Consent { Yes, No, Ask };

    // A new connect to the server, as the server field named it.
    void begin(const SecurityOptions &chosen, const ServerEndpoint &server);
    // The address connected to.
    void setPeer(const QHostAddress &address) { loopback = address.isLoopback(); }
    // Whether the address connected to is on this machine.
    bool isLoopback() const { return loopback; }
    // The connection is gone: nothing about it holds any more.
    void reset();

    const SecurityOptions &options() const { return chosen; }
    // The server's name for the certificate check, and the name its decisions are kept under.
    QString peerName() const { return name; }
    const std::string &key() const { return serverName; }

    bool implicitTls() const { return implicit; }
    // Whether CAPA is asked after the greeting (to find STLS and what speeds the conversation
    // up). Who chose no encryption gets the conversation as it always was.
    bool capabilitiesWanted() const { return chosen.security != Security::None; }
    bool stlsRequired() const { return chosen.security == Security::StlsRequired; }
    // Whether a connection without TLS is refused as a downgrade: the server has spoken TLS
    // with this program before, unless the user chose no encryption.
    bool tlsExpected() const { return chosen.tlsExpected && chosen.security != Security::None; }
    // Whether the password may be sent over this connection while it is not encrypted.
    Consent unencryptedLogin() const;

    void setEncrypted(const TlsInfo &established);
    bool isEncrypted() const { return encrypted; }
    const TlsInfo &info() const { return tls; }

private:
    SecurityOptions chosen;
    QString name;
    std::string serverName;
    bool implicit = false;
    bool loopback = false;
    bool encrypted = false;
    TlsInfo tls;
};

} // namespace vellmo
