/*
 * Plays the server side of one client connection at a time. A SslCapableServer accepts sockets in
 * plain mode, and WaitForClient takes the first of them. Send, NextLine and Pending then push and
 * pull bytes while ProcessUntil runs the event loop for at most ten seconds. Incoming bytes stay
 * in the socket until Drain moves them into the shared received buffer, which NextLine consumes
 * line by line. StartTls turns the current socket to server encryption, and Close, Reset and
 * WaitForNextClient end or replace it.
 */
#include "ScriptedServer.h"

#include "SocketReset.h"
#include "TestCertificates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSslError>

namespace vellmo::test {

namespace {

constexpr int kWaitMs = 10000;

// Checks condition between rounds of event processing, each waiting up to 50 ms for events, and
// gives false once kWaitMs has passed while it is still false.
template <typename Condition>
bool ProcessUntil(Condition condition)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

void SslCapableServer::incomingConnection(qintptr descriptor)
{
    // The socket is parented to the server and starts unencrypted, so StartTls can later turn this
    // same connection to TLS.
    auto *socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(descriptor))
        addPendingConnection(socket);
    else
        delete socket;
}

ScriptedServer::ScriptedServer()
{
    server.listen(QHostAddress::LocalHost, 0);
}

ScriptedServer::~ScriptedServer()
{
    if (client)
        client->abort();
}

bool ScriptedServer::WaitForClient()
{
    const bool ok = ProcessUntil([this] { return server.hasPendingConnections() || client; });
    if (ok && !client) {
        client = qobject_cast<QSslSocket *>(server.nextPendingConnection());
        // What came before the end stays readable in `received`.
        QObject::connect(client, &QSslSocket::disconnected, client, [this] { Drain(); });
    }
    return ok && client;
}

bool ScriptedServer::WaitForNextClient()
{
    // The new connection is awaited first, so the old one stays usable until the client
    // reconnects. Its signals are then cut so its disconnected hook cannot drain its bytes into
    // the fresh buffer.
    if (!ProcessUntil([this] { return server.hasPendingConnections(); }))
        return false;
    if (client) {
        client->disconnect();
        client->abort();
        client->deleteLater();
    }
    client = nullptr;
    received.clear();
    return WaitForClient();
}

void ScriptedServer::Drain() const
{
    if (client && client->bytesAvailable() > 0)
        received += client->readAll();
}

QByteArray ScriptedServer::Pending() const
{
    Drain();
    return received;
}

void ScriptedServer::Send(const QByteArray &chunk)
{
    if (!client)
        return;
    client->write(chunk);
    client->flush();
    // Waits at most kWaitMs until Qt has handed every written byte to the system or the client is
    // gone.
    ProcessUntil([this] { return !client || client->bytesToWrite() == 0; });
}

std::string ScriptedServer::NextLine()
{
    if (!ProcessUntil([this] {
            Drain();
            return received.contains("\r\n");
        }))
        return "<timeout>";
    // E.g. received "USER a\r\nPA" gives "USER a" and leaves "PA" for the next call.
    const qsizetype end = received.indexOf("\r\n");
    const QByteArray line = received.left(end);
    received.remove(0, end + 2);
    return line.toStdString();
}

void ScriptedServer::Close()
{
    if (client) {
        // Draining first keeps what the client sent before the close readable in received.
        Drain();
        client->disconnectFromHost();
        ProcessUntil([this] { return !client || client->state() == QAbstractSocket::UnconnectedState; });
    }
}

void ScriptedServer::Reset()
{
    if (client) {
        Drain();
        resetConnection(client);
    }
}

bool ScriptedServer::ClientDisconnected() const
{
    return !client || client->state() == QAbstractSocket::UnconnectedState;
}

bool ScriptedServer::StartTls(const QString &certificateName)
{
    tlsError.clear();
    if (!client || client->state() != QAbstractSocket::ConnectedState) {
        tlsError = QStringLiteral("no client connected");
        return false;
    }
    if (client->mode() != QSslSocket::UnencryptedMode) {
        tlsError = QStringLiteral("TLS was started on this connection already");
        return false;
    }
    const TestCertificates &certificates = TestCertificates::Get();
    const QSslCertificate certificate = certificates.Certificate(certificateName);
    const QSslKey key = certificates.Key(certificateName);
    if (certificate.isNull() || key.isNull()) {
        tlsError = QStringLiteral("no test certificate and key '%1' %2")
                       .arg(certificateName, certificates.Error());
        return false;
    }
    client->setLocalCertificate(certificate);
    client->setPrivateKey(key);
    // No certificate is asked of or checked on the client.
    client->setPeerVerifyMode(QSslSocket::VerifyNone);

    QString failure;
    // Both handlers write into the local failure, so they are disconnected before this function
    // returns.
    const QMetaObject::Connection errors = QObject::connect(
        client, &QSslSocket::errorOccurred, client,
        [this, &failure](QAbstractSocket::SocketError) { failure = client->errorString(); });
    const QMetaObject::Connection sslErrors = QObject::connect(
        client, &QSslSocket::sslErrors, client, [&failure](const QList<QSslError> &list) {
            failure = list.isEmpty() ? QStringLiteral("TLS errors") : list.first().errorString();
        });
    client->startServerEncryption();
    // Stops on success, a reported error, the socket leaving the connected state or the client
    // going away.
    const bool ended = ProcessUntil([this, &failure] {
        return !client || client->isEncrypted() || !failure.isEmpty() ||
               client->state() != QAbstractSocket::ConnectedState;
    });
    QObject::disconnect(errors);
    QObject::disconnect(sslErrors);
    if (client && client->isEncrypted())
        return true;
    // A reported error is preferred, then the timeout; otherwise the connection ended without one.
    if (!failure.isEmpty())
        tlsError = failure;
    else if (!ended)
        tlsError = QStringLiteral("the TLS handshake did not end within %1 s").arg(kWaitMs / 1000);
    else
        tlsError = QStringLiteral("the client went away during the TLS handshake");
    return false;
}

bool ScriptedServer::Encrypted() const
{
    return client && client->isEncrypted();
}

quint16 UnusedLoopbackPort(const QHostAddress &address)
{
    // The port is free only at the moment it is closed; another socket may take it before the test
    // uses it.
    QTcpServer probe;
    if (!probe.listen(address, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace vellmo::test
