// A loopback TCP proxy between the program and a POP3 server, for the tests of failures: it
// passes bytes both ways unchanged until the client sends the chosen command (by its first
// word, in any case: "user", "stat", "retr", ...) and then does one fault instead of passing
// that command's reply on. The trigger "greeting" meets the server's greeting instead, before
// it is passed on. Only the first matching command (of all connections) meets the fault;
// whatever the client sends after it still goes to the server.
//
//     FaultProxy proxy(dovecot.port(), "retr", FaultProxy::Fault::Reset);
//     ... connect the program to proxy.address() and read a message ...
//     QTRY_VERIFY(proxy.struck());
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <string>
#include <vector>

namespace vellmo::test {

class FaultProxy {
public:
    enum class Fault {
        Close,         ///< both sides closed; the client gets an orderly close (FIN)
        Stall,         ///< the connection stays open, but nothing more reaches the client
        Reset,         ///< the client's side aborted with a reset (RST)
        Refuse,        ///< "-ERR injected fault" answered by the proxy; the command never reaches the server
        ResetMidReply, ///< the reply's first lines passed on (as many as asked), then a reset
    };

    // Listens on 127.0.0.1 (port chosen by the system) and connects every client to
    // 127.0.0.1:serverPort. `linesPassed` counts the lines (status line included) that
    // ResetMidReply passes on before the reset.
    FaultProxy(quint16 serverPort, const QByteArray &trigger, Fault fault, int linesPassed = 0);
    ~FaultProxy();

    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    bool isListening() const { return listener.isListening(); }
    quint16 port() const { return listener.serverPort(); }
    // "127.0.0.1:" and the port: the server field for the program.
    std::string address() const;
    // The fault has been done.
    bool struck() const { return done; }

private:
    // One client's connection and the proxy's connection to the server for it.
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
        QByteArray fromClient; ///< the start of a command line that has not ended yet
        QByteArray held;       ///< the reply so far, while ResetMidReply waits for its lines
        bool armed = false;    ///< the next bytes from the server are the reply that meets the fault
        bool stalled = false;  ///< nothing more goes to the client
        bool cut = false;      ///< the proxy has ended the connection
    };

    void accepted();
    void clientData(Link &link);
    void serverData(Link &link);
    void strike(Link &link, const QByteArray &reply);
    void cutOff(Link &link, bool reset);

    QTcpServer listener; ///< also the parent and the context of every socket
    quint16 upstream;
    QByteArray trigger;
    Fault fault;
    int linesPassed;
    bool used = false; ///< the trigger has been met: later commands pass
    bool done = false;
    std::vector<std::unique_ptr<Link>> links;
};

} // namespace vellmo::test

Q_DECLARE_METATYPE(vellmo::test::FaultProxy::Fault)
