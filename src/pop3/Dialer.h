// The way to a server, up to the open TCP connection: its name is looked up unless it is
// written as an address, IPv4 or IPv6 ("Looking up host..."), then the connect ("Connecting...
// (address)", then "Connected"). A name's addresses are tried in turn (see
// Transport::connectToAny), each one named in the status line as its attempt starts. The
// watchdog guards the lookup and the connect as a whole; a failure (the last address's) or a
// time-out is reported and ends the attempt.
#pragma once

#include "net/ServerAddress.h"
#include "net/Transport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

namespace vellmo {

class StatusReport;
class Watchdog;

class Dialer : public QObject {
    Q_OBJECT

public:
    enum class Stage {
        Idle,      ///< no attempt under way
        LookingUp, ///< the server's name is being looked up
        Connecting ///< the TCP connect is under way
    };

    Dialer(Transport &transport, StatusReport &report, Watchdog &guard, QObject *parent = nullptr);

    Stage stage() const { return now; }
    // Starts the way to the server, which must have no problem (see ServerEndpoint); then
    // connected(), or failed() once the failure is reported.
    void dial(const ServerEndpoint &server);
    // Ends the attempt without a word; the transport's attempt is the caller's to close.
    void cancel() { setStage(Stage::Idle); }
    // The transport failed during the attempt (11001 unknown host, 10061 refused, ...).
    void fail(SocketError error);
    // The watchdog ran out during the attempt: its error ("DNS lookup timed out", "Connection
    // attempt timed out") is the last word in the status line.
    void timeOut();

signals:
    void stageChanged();
    void connected(const QHostAddress &address);
    void failed();

private:
    void hostFound(const QList<QHostAddress> &addresses);
    void connectTo(const QList<QHostAddress> &addresses, const QByteArray &shownAddress);
    void tryingNext(const QHostAddress &address);
    void transportConnected(const QHostAddress &address);
    void setStage(Stage stage);

    Transport &transport;
    StatusReport &report;
    Watchdog &guard;
    quint16 port = 0;
    Stage now = Stage::Idle;
};

} // namespace vellmo
