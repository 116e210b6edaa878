// A strict scripted POP3 peer on 127.0.0.1 (port chosen by the system) for byte-exact cases:
// the test says what the server sends, chunk by chunk, and reads what the client sent. The
// connection can turn to TLS (StartTls) at once (implicit TLS, as on port 995) or after the
// server has answered "+OK" to the client's STLS; sending and reading then go through it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>

#include <string>

namespace vellmo::test {

// Accepts every connection as a QSslSocket in plain mode, so that it can start TLS later.
class SslCapableServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override;
};

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();

    quint16 Port() const { return server.serverPort(); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(Port()); }

    // Waits (bounded, by processing events) for the client to connect.
    bool WaitForClient();
    // Waits (bounded) for a new connection of the client and takes it over from the one
    // before, which is dropped with what it had not read.
    bool WaitForNextClient();
    // Writes one chunk and flushes it to the kernel.
    void Send(const QByteArray &chunk);
    // The next line the client sent, without CR LF; waits (bounded) until it is complete.
    // An empty optional-like "<timeout>" when nothing came.
    std::string NextLine();
    // Everything received and not yet taken as lines.
    QByteArray Pending() const;
    // Closes the connection from the server side.
    void Close();
    // Ends the connection with a reset (RST), as a crashed or cut-off server would.
    void Reset();
    bool ClientDisconnected() const;

    // Starts TLS as the server on the current connection with the certificate and key of
    // that name from TestCertificates ("server", "expired"...), and waits (bounded, by
    // processing events) until the handshake is done. False when it fails, the client goes
    // away or the wait ends; TlsError() then says why. Call it right after WaitForClient, or
    // right after Send of the "+OK" that answers STLS: the bytes the client sent are read
    // only when asked for, so its handshake waits in the socket until then.
    bool StartTls(const QString &certificateName);
    bool Encrypted() const;
    const QString &TlsError() const { return tlsError; }

private:
    // Moves what the client sent from the socket into `received`.
    void Drain() const;

    SslCapableServer server;
    QPointer<QSslSocket> client;
    mutable QByteArray received;
    QString tlsError;
};

// A loopback port where nothing listens (bound once on that address, then released); 0 when
// none could be bound.
quint16 UnusedLoopbackPort(const QHostAddress &address = QHostAddress::LocalHost);

} // namespace vellmo::test
