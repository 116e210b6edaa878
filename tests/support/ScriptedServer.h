// A strict scripted POP3 peer on 127.0.0.1 (port chosen by the system) for byte-exact cases:
// the test says what the server sends, chunk by chunk, and reads what the client sent.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

namespace vellmo::test {

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();

    quint16 Port() const { return server.serverPort(); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(Port()); }

    // Waits (bounded, by processing events) for the client to connect.
    bool WaitForClient();
    // Writes one chunk and flushes it to the kernel.
    void Send(const QByteArray &chunk);
    // The next line the client sent, without CR LF; waits (bounded) until it is complete.
    // An empty optional-like "<timeout>" when nothing came.
    std::string NextLine();
    // Everything received and not yet taken as lines.
    QByteArray Pending() const { return received; }
    // Closes the connection from the server side.
    void Close();
    // Ends the connection with a reset (RST), as a crashed or cut-off server would.
    void Reset();
    bool ClientDisconnected() const;

private:
    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray received;
};

// A loopback port where nothing listens (bound once, then released).
quint16 UnusedLoopbackPort();

} // namespace vellmo::test
