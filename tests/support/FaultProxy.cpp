#include "FaultProxy.h"

#include "SocketReset.h"

#include <QHostAddress>

namespace vellmo::test {

namespace {

constexpr char kRefusal[] = "-ERR injected fault\r\n";

// The first word of a command line, in lower case.
QByteArray commandWord(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    const qsizetype space = text.indexOf(' ');
    return (space < 0 ? text : text.left(space)).toLower();
}

// The end of the n-th CR LF in bytes (just past its LF), or -1 when fewer have arrived.
qsizetype endOfLines(const QByteArray &bytes, int n)
{
    qsizetype end = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype crlf = bytes.indexOf("\r\n", end);
        if (crlf < 0)
            return -1;
        end = crlf + 2;
    }
    return end;
}

} // namespace

FaultProxy::FaultProxy(quint16 serverPort, const QByteArray &command, Fault what, int lines)
    : upstream(serverPort), trigger(command.toLower()), fault(what), linesPassed(lines)
{
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this] { accepted(); });
    listener.listen(QHostAddress::LocalHost, 0);
}

FaultProxy::~FaultProxy()
{
    // The sockets go without a word to anyone: nothing reaches the links while they do.
    for (const std::unique_ptr<Link> &link : links) {
        for (QTcpSocket *socket : {link->client.data(), link->server.data()}) {
            if (socket) {
                socket->disconnect();
                socket->abort();
            }
        }
    }
    listener.close();
}

std::string FaultProxy::address() const
{
    return "127.0.0.1:" + std::to_string(port());
}

void FaultProxy::accepted()
{
    while (QTcpSocket *client = listener.nextPendingConnection()) {
        links.push_back(std::make_unique<Link>());
        Link &link = *links.back();
        link.client = client;
        link.server = new QTcpSocket(&listener);
        link.armed = !used && trigger == "greeting";
        if (link.armed)
            used = true;
        QObject::connect(client, &QIODevice::readyRead, &listener, [this, &link] { clientData(link); });
        QObject::connect(client, &QAbstractSocket::disconnected, &listener, [&link] {
            if (link.server)
                link.server->disconnectFromHost();
        });
        QObject::connect(link.server, &QIODevice::readyRead, &listener, [this, &link] { serverData(link); });
        QObject::connect(link.server, &QAbstractSocket::disconnected, &listener, [&link] {
            // A stalled connection stays open to the client, whatever the server does.
            if (link.client && !link.stalled && !link.cut)
                link.client->disconnectFromHost();
        });
        link.server->connectToHost(QHostAddress::LocalHost, upstream);
    }
}

void FaultProxy::clientData(Link &link)
{
    link.fromClient += link.client->readAll();
    for (qsizetype end = link.fromClient.indexOf('\n'); end >= 0; end = link.fromClient.indexOf('\n')) {
        const QByteArray line = link.fromClient.left(end + 1);
        link.fromClient.remove(0, end + 1);
        if (!used && commandWord(line) == trigger) {
            used = true;
            if (fault == Fault::Refuse) {
                done = true;
                link.client->write(kRefusal);
                continue;
            }
            link.armed = true;
        }
        // Written while the connection to the server is still being made, it waits for it.
        if (link.server)
            link.server->write(line);
    }
}

void FaultProxy::serverData(Link &link)
{
    const QByteArray bytes = link.server->readAll();
    if (link.stalled || link.cut || !link.client)
        return;
    if (link.armed)
        strike(link, bytes);
    else
        link.client->write(bytes);
}

void FaultProxy::strike(Link &link, const QByteArray &reply)
{
    switch (fault) {
    case Fault::Close:
        cutOff(link, false);
        break;
    case Fault::Stall:
        link.stalled = true;
        break;
    case Fault::Reset:
        cutOff(link, true);
        break;
    case Fault::Refuse:
        // Only a greeting gets here: the refusal takes its place, and the rest passes.
        link.client->write(kRefusal);
        link.armed = false;
        break;
    case Fault::ResetMidReply: {
        link.held += reply;
        const qsizetype end = endOfLines(link.held, linesPassed);
        if (end < 0)
            return; // not yet that many lines
        link.client->write(link.held.left(end));
        link.client->flush(); // in the kernel before the reset
        cutOff(link, true);
        break;
    }
    }
    link.armed = false;
    done = true;
}

void FaultProxy::cutOff(Link &link, bool reset)
{
    link.cut = true;
    if (reset)
        resetConnection(link.client);
    else
        link.client->disconnectFromHost();
    if (link.server)
        link.server->disconnectFromHost();
}

} // namespace vellmo::test
