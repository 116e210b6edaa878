#include "pop3/Dialer.h"

#include "pop3/StatusReport.h"
#include "pop3/Watchdog.h"

namespace vellmo {

Dialer::Dialer(Transport &net, StatusReport &status, Watchdog &watchdog, QObject *parent)
    : QObject(parent), transport(net), report(status), guard(watchdog)
{
    connect(&transport, &Transport::hostFound, this, &Dialer::hostFound);
    connect(&transport, &Transport::tryingNext, this, &Dialer::tryingNext);
    connect(&transport, &Transport::connected, this, &Dialer::transportConnected);
}

void Dialer::dial(const ServerEndpoint &server)
{
    port = server.port;
    const QByteArray host = QByteArray::fromStdString(server.host);
    if (server.ipv4)
        return connectTo({QHostAddress(*server.ipv4)}, host);
    if (server.ipv6)
        return connectTo({QHostAddress(server.ipv6->data())}, host);
    report.status("Looking up " + host + "...");
    guard.restart();
    setStage(Stage::LookingUp);
    transport.lookUp(host);
}

void Dialer::hostFound(const QList<QHostAddress> &addresses)
{
    if (now == Stage::LookingUp)
        connectTo(addresses, addresses.value(0).toString().toLatin1());
}

void Dialer::connectTo(const QList<QHostAddress> &addresses, const QByteArray &shownAddress)
{
    report.status("Connecting... (" + shownAddress + ")");
    guard.restart();
    setStage(Stage::Connecting);
    transport.connectToAny(addresses, port);
}

void Dialer::tryingNext(const QHostAddress &address)
{
    // The watchdog goes on: it guards the connect as a whole, however many addresses it tries.
    if (now == Stage::Connecting)
        report.status("Connecting... (" + address.toString().toLatin1() + ")");
}

void Dialer::transportConnected(const QHostAddress &address)
{
    if (now != Stage::Connecting)
        return;
    guard.stop();
    report.status("Connected");
    setStage(Stage::Idle);
    emit connected(address);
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
