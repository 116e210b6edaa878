// What the TCP transport's tests share: what a transport notifies, a listening peer of the
// tests' own, and the connects and lookups they wait for.
#pragma once

#include "ScriptedServer.h"
#include "net/TcpTransport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <sys/socket.h>

namespace vellmo::test::tcptransport {

inline constexpr int kWaitMs = 10000;

// What a transport notifies, in order. Bytes go to `bytes`; pieces that arrive one after
// another are noted once as "received", since how the system cuts them is not ours to say.
class Notes : public QObject {
public:
    explicit Notes(Transport &transport)
    {
        connect(&transport, &Transport::hostFound, this, [this](const QList<QHostAddress> &addresses) {
            QStringList found;
            for (const QHostAddress &address : addresses)
                found << address.toString();
            events << "hostFound " + found.join(QLatin1Char(' '));
        });
        connect(&transport, &Transport::tryingNext, this,
                [this](const QHostAddress &address) {
                    events << "trying " + (address.isNull() ? QStringLiteral("(no address)") : address.toString());
                });
        connect(&transport, &Transport::connected, this, [this](const QHostAddress &address) {
            events << QStringLiteral("connected");
            connectedTo = address;
        });
        connect(&transport, &Transport::received, this, [this](const QByteArray &piece) {
            if (piece.isEmpty())
                events << QStringLiteral("received nothing");
            else if (events.isEmpty() || events.last() != QLatin1String("received"))
                events << QStringLiteral("received");
            bytes += piece;
        });
        connect(&transport, &Transport::closed, this, [this] { events << QStringLiteral("closed"); });
        connect(&transport, &Transport::failed, this,
                [this](const SocketError &error) { events << QStringLiteral("failed %1").arg(error.code); });
    }

    // Lets the event loop run until the first notification (bounded).
    void awaitFirst() const
    {
        QDeadlineTimer deadline(kWaitMs);
        while (events.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }

    QStringList events;
    QByteArray bytes;
    QHostAddress connectedTo;
};

// A loopback peer that can do what the scripted server does not: take several connections
// and reset one, and listen on ::1 or on a given port.
class Peer {
public:
    explicit Peer(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0)
    {
        server.listen(address, port);
    }
    bool isListening() const { return server.isListening(); }
    quint16 port() const { return server.serverPort(); }

    // The next connection, waited for (bounded); null when none came.
    QTcpSocket *accept()
    {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(kWaitMs))
            return nullptr;
        return server.nextPendingConnection();
    }

    // Ends the connection with a reset instead of an orderly close.
    static void reset(QTcpSocket *socket)
    {
        const linger now{1, 0};
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
    }

private:
    QTcpServer server;
};

// Connects to the scripted server and waits until both ends see the connection.
inline bool connectTo(TcpTransport &transport, Notes &notes, ScriptedServer &server)
{
    transport.connectToHost(QHostAddress::LocalHost, server.Port());
    if (!notes.events.isEmpty())
        return false; // notified from inside the call
    notes.awaitFirst();
    return notes.events == QStringList{"connected"} && server.WaitForClient();
}

// Connects to the peer; its end of the connection once the transport has said
// "connected" and nothing else, else null.
inline std::unique_ptr<QTcpSocket> connectToPeer(TcpTransport &transport, Notes &notes, Peer &peer)
{
    transport.connectToHost(QHostAddress::LocalHost, peer.port());
    notes.awaitFirst();
    if (notes.events != QStringList{"connected"})
        return nullptr;
    return std::unique_ptr<QTcpSocket>(peer.accept());
}

// A lookup on a transport of its own, waited for: by then a lookup started earlier of the
// same name has had every chance to finish too.
inline bool witnessLookup(const QByteArray &name)
{
    TcpTransport witness;
    Notes notes(witness);
    witness.lookUp(name);
    notes.awaitFirst();
    return !notes.events.isEmpty();
}

inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace vellmo::test::tcptransport
