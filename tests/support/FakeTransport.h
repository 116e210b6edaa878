// A transport that talks to no network: it records what the session asks of it, and the test
// decides when lookups and connects complete, which bytes arrive and what fails. As the real
// transport, it never notifies from inside a call: what a call would notify (a failed send,
// say) waits until the test calls deliverQueued().
#pragma once

#include "net/Transport.h"

#include <QByteArrayList>
#include <QHostAddress>
#include <QList>

#include <vector>

namespace vellmo::test {

class FakeTransport : public Transport {
    Q_OBJECT

public:
    struct ConnectCall {
        QHostAddress address; ///< the first of the addresses
        quint16 port = 0;
        QList<QHostAddress> addresses;
    };

    // What the session did.
    QByteArrayList lookups;
    QList<ConnectCall> connects;
    QByteArray written;        ///< every byte written, in order
    int closes = 0;
    struct EncryptionCall {
        QString peerName;
        QByteArray trusted;
        qsizetype writtenBefore = 0; ///< bytes written before TLS was asked for
    };
    QList<EncryptionCall> encryptions;

    // What the platform answers: a write fails with this code (0: writes go through while
    // connected; without a connection they fail with 10038).
    std::int32_t writeError = 0;

    bool isOpen() const { return open; }
    bool lookupPending() const { return lookingUp; }
    bool connectPending() const { return connecting; }
    bool encryptionPending() const { return handshaking; }

    // Test side: the platform's answers.
    void completeLookup(const QHostAddress &address);
    // The addresses in the order to try them.
    void completeLookup(const QList<QHostAddress> &addresses);
    void failLookup(std::int32_t code);
    // The pending connect moves on to its next address (tryingNext).
    void tryNext();
    // The pending connect succeeds: with the address it tried last, or with this one.
    void completeConnect();
    void completeConnect(const QHostAddress &address);
    void failConnect(std::int32_t code);
    void deliver(const QByteArray &bytes);
    void closeByServer();
    void fail(std::int32_t code);
    // Ends the pending start of TLS: encrypted, or failed and closed.
    void completeEncryption(const TlsInfo &info = {QStringLiteral("TLS 1.3"), QStringLiteral("TLS_AES_256_GCM_SHA384"), {}});
    void failEncryption(const TlsFailure &failure);
    // Notifies what earlier calls left waiting (failed sends).
    void deliverQueued();
    // The command lines written since the last call, without CR LF.
    QByteArrayList takeCommands();

    void lookUp(const QByteArray &host) override;
    void connectToAny(const QList<QHostAddress> &addresses, quint16 port) override;
    void write(const QByteArray &bytes) override;
    void startEncryption(const QString &peerName, const QByteArray &trusted) override;
    void close() override;

private:
    // A new attempt ends the one before, as close() does, without counting as a close.
    void endAttempt();

    bool open = false;
    bool lookingUp = false;
    bool connecting = false;
    bool handshaking = false;
    qsizetype tried = 0; ///< which of the latest connect's addresses was tried last
    std::vector<SocketError> queued;
    qsizetype taken = 0; ///< bytes of `written` already returned as commands
};

} // namespace vellmo::test
