#include "pop3/Dialer.h"

#include "pop3/StatusReport.h"
#include "pop3/Watchdog.h"

#include <algorithm>

namespace vellmo {

Dialer::Dialer(Transport &net, StatusReport &status, Watchdog &watchdog, QObject *parent)
    : QObject(parent), transport(net), report(status), guard(watchdog)
{
    connect(&transport, &Transport::hostFound, this, &Dialer::hostFound);
    connect(&transport, &Transport::connected, this, &Dialer::transportConnected);
}

void Dialer::dial(const ServerEndpoint &server)
{
    port = server.port;
    const QByteArray host = QByteArray::fromStdString(server.host);
    if (server.ipv4)
        return connectTo(QHostAddress(*server.ipv4), host);
    if (server.ipv6)
        return connectTo(QHostAddress(server.ipv6->data()), host);
    report.status("Looking up " + host + "...");
    guard.restart();
    setStage(Stage::LookingUp);
    transport.lookUp(host);
}

void Dialer::hostFound(const QList<QHostAddress> &addresses)
{
    if (now != Stage::LookingUp)
        return;
    // The first IPv4 address where there is one, as ever; else the first IPv6 address.
    const auto ipv4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress &address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    const QHostAddress address = ipv4 != addresses.end() ? *ipv4 : addresses.value(0);
    connectTo(address, address.toString().toLatin1());
}

void Dialer::connectTo(const QHostAddress &address, const QByteArray &shownAddress)
{
    report.status("Connecting... (" + shownAddress + ")");
    peer = address;
    guard.restart();
    setStage(Stage::Connecting);
    transport.connectToHost(address, port);
}

void Dialer::transportConnected()
{
    if (now != Stage::Connecting)
        return;
    guard.stop();
    report.status("Connected");
    setStage(Stage::Idle);
    emit connected(peer);
}

void Dialer::fail(SocketError error)
{
    report.error(QByteArray::fromStdString(error.text()));
    setStage(Stage::Idle);
    emit failed();
}

void Dialer::timeOut()
{
    report.error(now == Stage::LookingUp ? "DNS lookup timed out" : "Connection attempt timed out");
    transport.close();
    setStage(Stage::Idle);
    emit failed();
}

void Dialer::setStage(Stage stage)
{
    if (stage == now)
        return;
    now = stage;
    emit stageChanged();
}

} // namespace vellmo
