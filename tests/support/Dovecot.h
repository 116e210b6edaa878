// A real Dovecot POP3 server on 127.0.0.1 for the end-to-end tests: the one the CTest fixture
// starts for all of them, or a private one that a test starts and stops itself (on ::1
// instead, if it likes). Every
// operation goes through scripts/lib/dovecot.sh, so the tests, the fixture and the demo set
// servers up the same way. As root, the mail files belong to the dovecot user.
//
// The shared instance speaks plain POP3 only. A private one started with StartPrivateTls has
// a certificate from TestCertificates: its plain port offers STLS, and tlsPort() speaks POP3
// over TLS from the first byte.
//
// Each test uses user names of its own, so that tests sharing the server do not meet.
// Operations return false on failure and leave the reason in error(), for QVERIFY2:
//
//     Dovecot dovecot;
//     QVERIFY2(dovecot.OpenShared(), dovecot.error().c_str());
//     QVERIFY2(dovecot.SetMailbox("login-ok", "secret", {message1, message2}),
//              dovecot.error().c_str());
//     ... connect to dovecot.server() ("127.0.0.1:<port>") as "login-ok" / "secret" ...
//     std::vector<std::string> left;
//     QVERIFY2(dovecot.Messages("login-ok", left), dovecot.error().c_str());
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellmo::test {

class Dovecot {
public:
    Dovecot() = default;
    // A private instance is stopped and its directory deleted.
    ~Dovecot();
    Dovecot(const Dovecot &) = delete;
    Dovecot &operator=(const Dovecot &) = delete;

    // Attaches to the instance of the CTest fixture, whose directory the environment
    // variable VELLMO_DOVECOT_DIR names. Fails when the variable is missing or no server
    // was started there.
    bool OpenShared();
    // Starts a private instance in a new temporary directory, on a free port of its own, on
    // this loopback address only ("127.0.0.1" or "::1"). After Stop, Start again starts it
    // anew in the same directory (users and mailboxes kept, a new port). Fails with the tail
    // of Dovecot's log when it does not come up.
    bool StartPrivate(const std::string &address = "127.0.0.1");
    // Starts a private instance with TLS, its certificate and key the pair of that name from
    // TestCertificates ("server", "expired", "wronghost", "selfsigned"...). When it runs
    // already, it is stopped, given the pair and started again (new ports). A later Stop and
    // StartPrivate keep the pair.
    bool StartPrivateTls(const std::string &certificate);
    // Makes a private instance accept OAuth2 access tokens as well (SASL XOAUTH2 and
    // OAUTHBEARER, beside the passwords), checked at this introspection URL (a loopback
    // http one, as OAuthServer::IntrospectionUrl); from the next start on, so call it before
    // StartPrivate (or Stop and start again).
    bool SetOAuth2(const std::string &introspectionUrl);
    // The SASL mechanisms a private instance offers from its next start on, as Dovecot's
    // auth_mechanisms names them ("plain scram-sha-256"); "plain" until set. Dovecot computes
    // SCRAM-SHA-256 from the passwords SetMailbox gives.
    bool SetMechanisms(const std::string &mechanisms);
    // Stops a private instance and waits until its processes are gone. The shared
    // instance belongs to the fixture: stopping it fails.
    bool Stop();

    // Gives the user this password and a fresh mailbox holding these raw messages (CR LF or
    // LF line ends), numbered by POP3 in this order. Whatever the mailbox held before,
    // indexes included, is gone. Fails on a user name other than letters, digits, ".", "-"
    // and "_", on a password that is empty or holds ":" or a line break, and on file errors.
    bool SetMailbox(const std::string &user, const std::string &password,
                    const std::vector<std::string> &messages);
    // The messages now in the user's mailbox, as stored, in POP3 order. Fails when the user
    // has no mailbox.
    bool Messages(const std::string &user, std::vector<std::string> &messages);

    // The size POP3 reports for a message stored as these bytes: every line end counted as
    // CR LF.
    static std::size_t Pop3Size(const std::string &message);

    std::uint16_t port() const { return m_port; }
    // The address it listens on, ":" and the port ("127.0.0.1:20110", "[::1]:20110"): the
    // server field for Vellmo.
    std::string server() const;
    // The implicit-TLS (pop3s) port of a private instance with TLS; 0 without TLS.
    std::uint16_t tlsPort() const { return m_tlsPort; }
    // The address as in server(), ":" and the TLS port.
    std::string tlsServer() const;
    // The instance directory.
    const std::string &dir() const { return m_dir; }
    bool isPrivate() const { return m_private; }
    // Why the latest operation failed.
    const std::string &error() const { return m_error; }

private:
    // Runs one function of the shell library with these arguments; true on exit status 0.
    bool RunLibrary(const std::vector<std::string> &arguments, std::string *output = nullptr);
    bool ReadPort();
    // Reads the TLS port; 0 when the instance was started without TLS.
    void ReadTlsPort();
    // The address as the server field writes it: an IPv6 address in brackets.
    std::string hostText() const;
    // Makes the directory of a private instance on first use.
    bool MakePrivateDir();
    bool Fail(std::string reason);

    std::string m_dir;
    std::uint16_t m_port = 0;
    std::uint16_t m_tlsPort = 0;
    std::string m_address = "127.0.0.1";
    bool m_private = false;
    std::string m_error;
};

// A plain POP3 conversation with a server over a real socket, one line at a time, for
// checking what a server holds. Every wait is bounded (10 s); the event loop runs meanwhile.
class Pop3Probe {
public:
    // Connects to 127.0.0.1; false when the connection fails or does not come up in time.
    bool Connect(std::uint16_t port);
    // Connects and logs in with USER and PASS. Returns what went wrong, or an empty text when
    // the greeting and both replies were "+OK".
    QByteArray LogIn(std::uint16_t port, const QByteArray &user, const QByteArray &password);
    // The next line without its CR LF; "<no line>" when none comes in time.
    QByteArray ReadLine();
    // Sends one command line and returns the first line of the reply.
    QByteArray Command(const QByteArray &command);
    // The lines of a multi-line reply after its status line, up to the closing "." (left
    // out), as sent: stuffed dots stay. Ends with "<no line>" when the "." does not come.
    QList<QByteArray> ReadBody();
    // Waits until the server has closed the connection.
    bool WaitClosed();
    void Abort() { m_socket.abort(); }
    QAbstractSocket::SocketError error() const { return m_socket.error(); }

private:
    QTcpSocket m_socket;
};

} // namespace vellmo::test
