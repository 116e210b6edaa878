// The connection to one POP3 server, as the session sees it: look a host name up, connect,
// send bytes, receive bytes, close. The session is written against this interface only, so
// tests can drive it with a fake that fails at every step, and TLS can be added below it.
//
// Every notification arrives from the event loop of the thread that owns the transport, one
// at a time, never from inside a call to one of the methods below. After close() nothing more
// arrives for what was closed.
#pragma once

#include "net/SocketErrors.h"
#include "net/Tls.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

namespace vellmo {

class Transport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts looking up the addresses of a host name. Then hostFound with its IPv6 and IPv4
    // addresses in the order to try them (see tryOrder), or failed (11001 unknown host, 11004
    // no address, ...).
    virtual void lookUp(const QByteArray &host) = 0;

    // Starts connecting to one of the addresses (never none) on the port: they are tried in
    // the order given, the next as soon as the one before has failed, or beside it when it
    // has not answered within a moment (250 ms, RFC 8305); tryingNext tells each address
    // after the first. Then connected with the address that answered first (the other
    // attempts are ended), or, once every address has failed, failed with the last address's
    // error (10061 refused, ...).
    virtual void connectToAny(const QList<QHostAddress> &addresses, quint16 port) = 0;
    // Starts connecting to this one address, as above.
    void connectToHost(const QHostAddress &address, quint16 port) { connectToAny({address}, port); }

    // Queues bytes for the server. A failure arrives later as failed (10038 when there is no
    // connection).
    virtual void write(const QByteArray &bytes) = 0;

    // Starts TLS (1.2 or later) on the open connection. The certificate must be valid, issued
    // by an authority the system trusts, and for peerName; when `trusted` (a SHA-256
    // fingerprint, see certificateFingerprint) is given, exactly that certificate is accepted,
    // valid or not, and any other is refused (12006). Then encrypted, or tlsFailed with the
    // connection closed. Without a connection, failed with 10038 follows.
    virtual void startEncryption(const QString &peerName, const QByteArray &trusted) = 0;

    // Ends the lookup, connect attempt or connection in progress, without a word to the
    // server. Nothing is notified for it afterwards.
    virtual void close() = 0;

signals:
    // Never empty.
    void hostFound(const QList<QHostAddress> &addresses);
    // A connect attempt to one more of the addresses has started.
    void tryingNext(const QHostAddress &address);
    // The connection to this address is open.
    void connected(const QHostAddress &address);
    // Bytes as they arrived, in order.
    void received(const QByteArray &bytes);
    // The server closed the connection (or it was reset): nothing more will arrive.
    void closed();
    // A lookup, connect, send or receive failed. The connection may still be open.
    void failed(vellmo::SocketError error);
    // TLS is established: what is received and written from now on is encrypted.
    void encrypted(const vellmo::TlsInfo &info);
    // TLS could not be established; the connection is closed and nothing more arrives.
    void tlsFailed(const vellmo::TlsFailure &failure);
};

} // namespace vellmo
