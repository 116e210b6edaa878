#include "ScriptedServer.h"

#include "SocketReset.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>

namespace vellmo::test {

namespace {

constexpr int kWaitMs = 10000;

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
        client = server.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [this] { received += client->readAll(); });
    }
    return ok;
}

void ScriptedServer::Send(const QByteArray &chunk)
{
    if (!client)
        return;
    client->write(chunk);
    client->flush();
    ProcessUntil([this] { return !client || client->bytesToWrite() == 0; });
}

std::string ScriptedServer::NextLine()
{
    if (!ProcessUntil([this] { return received.contains("\r\n"); }))
        return "<timeout>";
    const qsizetype end = received.indexOf("\r\n");
    const QByteArray line = received.left(end);
    received.remove(0, end + 2);
    return line.toStdString();
}

void ScriptedServer::Close()
{
    if (client) {
        client->disconnectFromHost();
        ProcessUntil([this] { return !client || client->state() == QAbstractSocket::UnconnectedState; });
    }
}

void ScriptedServer::Reset()
{
    if (client)
        resetConnection(client);
}

bool ScriptedServer::ClientDisconnected() const
{
    return !client || client->state() == QAbstractSocket::UnconnectedState;
}

quint16 UnusedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace vellmo::test
