// One connection to a POP3 server: the lookup and the connect, TLS, the line framing, the
// replies matched to the commands in flight, and the watchdog that guards every wait.
//
// Commands go out in order, each with the handler that takes its reply; the server answers in
// order, so the first command in flight owns the next reply. Where the server offers
// pipelining, commands may go out ahead of their replies, as many as fit into a budget of
// bytes; any other server gets one command at a time. Whenever the pairing of replies and
// commands can no longer be told - a reply that answers no command, a reply that does not come
// in time, a send that failed, a server beyond a limit - the connection closes at once without a
// word to the server (so nothing is committed) and says why. It never hands a reply to a command
// other than its own.
#pragma once

#include "net/ServerAddress.h"
#include "net/Transport.h"
#include "pop3/Capabilities.h"
#include "pop3/ServerQuirks.h"
#include "pop3/CommandsInFlight.h"
#include "pop3/ConnectionSecurity.h"
#include "pop3/Dialer.h"
#include "pop3/Limits.h"
#include "pop3/ReplyReader.h"
#include "pop3/Watchdog.h"

#include <QByteArray>
#include <QObject>

namespace vellmo {

class StatusReport;

class Pop3Connection : public QObject {
    Q_OBJECT

public:
    enum class State {
        Closed,      ///< no connection and nothing pending
        LookingUp,   ///< the server's name is being looked up
        Connecting,  ///< the TCP connect is under way
        Open,        ///< connected: commands go out, replies come in
        Handshaking, ///< TLS is being established on the open connection
    };

    Pop3Connection(Transport &transport, StatusReport &report, QObject *parent = nullptr);
    ~Pop3Connection() override;

    State state() const;
    bool isOpen() const { return now == State::Open || now == State::Handshaking; }

    // Connects to the server (see Dialer), to be protected as the options say; then opened(),
    // or, once a lookup or connect that failed or timed out is reported, openFailed(). The
    // server must have no problem (see ServerEndpoint).
    void open(const ServerEndpoint &server, const SecurityOptions &options);
    // Starts TLS on the open connection: whatever the server sent before is dropped; then
    // encrypted(), or the failure is reported and tlsRefused() follows with the connection closed.
    void startTls();
    // Closes the connection (or ends the lookup or connect) at once, without a word to the
    // server. Commands in flight are forgotten, and nothing more is notified for them.
    void close();
    // Closes as close() does, reports "Error - " and the reason, and notifies closed().
    void drop(const QByteArray &reason);

    // Sends the command (nothing for the greeting, which the server sends unasked) and hands its
    // reply, when it comes, to the handler, which must outlive it. A failed send is reported
    // and ends the connection.
    void send(const Request &request, ReplyHandler &handler);
    // Answers a continuation of the SASL exchange under way (see Request::exchange) with this
    // line, which is no command of its own: the exchange's reply stays awaited. Never logged.
    // Ignored when no exchange is under way.
    void respond(const QByteArray &line);
    // The server has just said why it will not go on (a refused login with its reason): should
    // it close the connection before the next command, the status line keeps those words and
    // only the log says that it closed.
    void expectCloseAfterRefusal() { refusalExplainsClose = true; }
    // Whether another command may go out now: to a server without pipelining only when no
    // reply is awaited; else while the commands in flight stay within the budget. Never during
    // a SASL exchange.
    bool hasRoom() const;
    // Commands whose replies have not ended yet (the one being read included).
    int inFlight() const { return flying.count(); }

    // How this connection is protected.
    const ConnectionSecurity &security() const { return protection; }
    // What the server offers, as its latest reply to CAPA said (nothing until asked).
    const Capabilities &capabilities() const { return offered; }
    void setCapabilities(const Capabilities &capabilities) { offered = capabilities; }
    // What this server does unlike the others, as its greeting told.
    const ServerQuirks &quirks() const { return odd; }
    void setQuirks(const ServerQuirks &quirks) { odd = quirks; }
    // How much a server can make the connection hold.
    const Limits &limits() const { return bounds; }
    void setLimits(const Limits &newLimits) { bounds = newLimits; }
    Watchdog &watchdog() { return guard; }

signals:
    // The state changed (a lookup, a connect, a handshake began or ended; the connection ended).
    void stateChanged();
    // The connect succeeded: the server speaks first (or TLS, where it speaks from the first byte).
    void opened();
    // The lookup or connect failed or timed out; it was reported.
    void openFailed();
    // TLS asked for with startTls() is established.
    void encrypted();
    // TLS could not be established; the reason was reported and the connection is closed.
    void tlsRefused(const vellmo::TlsFailure &failure);
    // The connection ended: the server closed it, or it was dropped. It was reported.
    void closed();
    // The connection was dropped because a reply came that answered no command: replies that
    // came before it may have gone to other commands than their own, so nothing this
    // connection filled in can be trusted.
    void pairingLost();
    // The lines of one arrival from the server have all been handed over.
    void arrivalHandled();
    // Activity: bytes arrived, a command went out. (The watchdog tells its ticks itself.)
    void bytesArrived();
    void commandSent();

private:
    void connected(const QHostAddress &address);
    void received(const QByteArray &bytes);
    void transportClosed();
    void transportFailed(SocketError error);
    void transportEncrypted(const TlsInfo &info);
    void transportTlsFailed(const TlsFailure &failure);
    void ticked(int count);
    void timedOut();
    void setState(State state);
    // Everything about the connection is forgotten: it is closed.
    void forget();

    Transport &transport;
    StatusReport &report;
    Watchdog guard;
    Limits bounds;
    Dialer dialer{transport, report, guard};
    CommandsInFlight flying{report, guard, bounds};
    ConnectionSecurity protection;
    Capabilities offered;
    ServerQuirks odd;
    bool heardFromServer = false;
    bool refusalExplainsClose = false;
    State now = State::Closed; ///< Closed, Open or Handshaking: the dialer tells the rest
};

} // namespace vellmo
