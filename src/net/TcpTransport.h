// The transport over TCP on Linux. Host names are looked up on a worker thread (getaddrinfo,
// or the resolver a test gives) and the connect is raced over the host's addresses with
// non-blocking POSIX connects (ConnectRace), so that every failure carries its exact system
// error (Qt's own lookup and connect report only coarse kinds); the connected socket is then
// handed to a QSslSocket, which does the reading and writing and on which TLS starts when
// asked (at once for implicit TLS, after STLS otherwise).
#pragma once

#include "net/ConnectRace.h"
#include "net/Resolver.h"
#include "net/Transport.h"

#include <QAbstractSocket>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>

class QSslError;
class QSslSocket;

namespace vellmo {

class TcpTransport : public Transport {
    Q_OBJECT

public:
    explicit TcpTransport(QObject *parent = nullptr);
    ~TcpTransport() override;

    void lookUp(const QByteArray &host) override;
    void connectToAny(const QList<QHostAddress> &addresses, quint16 port) override;
    void write(const QByteArray &bytes) override;
    void startEncryption(const QString &peerName, const QByteArray &trusted) override;
    void close() override;

    // What looks host names up from the next lookUp on: systemResolve unless set (a test's
    // own table of names, so that no lookup leaves the machine).
    void setResolver(Resolver resolver) { resolve = std::move(resolver); }
    // How long a connect attempt has to answer before the next address is tried beside it:
    // ConnectRace::kAttemptDelay unless set.
    std::chrono::milliseconds attemptDelay() const { return race.attemptDelay(); }
    void setAttemptDelay(std::chrono::milliseconds delay) { race.setAttemptDelay(delay); }

private:
    struct Lookup;
    void lookupFinished(quint64 attempt, const Resolution &found);
    void adopt(int fd, const QHostAddress &address);
    void readAvailable();
    void socketDisconnected();
    void socketError(QAbstractSocket::SocketError error);
    void certificateErrors(const QList<QSslError> &errors);
    void handshakeDone();
    // Ends a start of TLS: the connection closes and tlsFailed is notified.
    void failEncryption(std::int32_t code);
    // Runs the action from the event loop, unless close() ends the attempt first.
    void later(std::function<void()> action);
    // Notifies a failure from the event loop, unless close() ends the attempt first.
    void failLater(std::int32_t code);

    quint64 attempt = 0; ///< counts closes, so that late results of a closed attempt are dropped
    std::shared_ptr<Lookup> lookup;
    Resolver resolve = systemResolve;
    ConnectRace race;
    QSslSocket *socket = nullptr;
    bool handshaking = false;
    QByteArray trustedFingerprint;
    std::int32_t certificateProblem = 0; ///< why the certificate was refused, during a handshake
};

} // namespace vellmo
