// The questions about a connection's protection that only the user can answer: whether a
// certificate that failed its check is trusted for its server, and whether a password may go
// to a server over an unencrypted connection. The answers are kept in the settings file, per
// server, with the hosts that have completed TLS (from then on a connection to them without
// TLS is refused), and handed to the session with every connect.
#pragma once

#include "net/ServerAddress.h"
#include "pop3/ConnectionSecurity.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

class QWidget;

namespace vellmo {
class Pop3Session;
}

class SecurityPrompts : public QObject {
    Q_OBJECT

public:
    SecurityPrompts(vellmo::Pop3Session &session, QWidget *window, std::string settingsPath);

    // What the session needs for a connect to the server with this choice.
    vellmo::SecurityOptions optionsFor(const vellmo::ServerEndpoint &server, vellmo::Security chosen) const;

signals:
    // The user trusted a certificate: connecting again will take it.
    void certificateTrusted();

private:
    void askAboutCertificate(const QByteArray &server, const vellmo::TlsFailure &failure);
    void askAboutUnencryptedLogin(const QByteArray &server);
    // The server completed TLS: it is expected of its host from now on.
    void rememberTls(const QByteArray &server);
    // Runs a change of the settings file; a file that cannot be written is reported.
    template <typename Change>
    bool store(Change change);

    vellmo::Pop3Session &session;
    QPointer<QWidget> window;
    std::string settingsPath;
};
