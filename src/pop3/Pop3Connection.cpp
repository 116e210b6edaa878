#include "pop3/Pop3Connection.h"

#include "pop3/StatusReport.h"


namespace vellmo {

namespace {

QByteArray errorText(std::int32_t code)
{
    return QByteArray::fromStdString(SocketError{code}.text());
}

} // namespace

Pop3Connection::Pop3Connection(Transport &net, StatusReport &status, QObject *parent)
    : QObject(parent), transport(net), report(status)
{
    connect(&transport, &Transport::received, this, &Pop3Connection::received);
    connect(&transport, &Transport::closed, this, &Pop3Connection::transportClosed);
    connect(&transport, &Transport::failed, this, &Pop3Connection::transportFailed);
    connect(&transport, &Transport::encrypted, this, &Pop3Connection::transportEncrypted);
    connect(&transport, &Transport::tlsFailed, this, &Pop3Connection::transportTlsFailed);
    connect(&guard, &Watchdog::ticked, this, &Pop3Connection::ticked);
    connect(&guard, &Watchdog::expired, this, &Pop3Connection::timedOut);
    connect(&dialer, &Dialer::stageChanged, this, &Pop3Connection::stateChanged);
    connect(&dialer, &Dialer::connected, this, &Pop3Connection::connected);
    connect(&dialer, &Dialer::failed, this, [this] {
        forget();
        emit openFailed();
    });
}

Pop3Connection::~Pop3Connection()
{
    transport.disconnect(this);
    transport.disconnect(&dialer);
}

Pop3Connection::State Pop3Connection::state() const
{
    switch (dialer.stage()) {
    case Dialer::Stage::LookingUp: return State::LookingUp;
    case Dialer::Stage::Connecting: return State::Connecting;
    case Dialer::Stage::Idle: break;
    }
    return now;
}

// --- Opening and closing ----------------------------------------------------------------

void Pop3Connection::open(const ServerEndpoint &server, const SecurityOptions &options)
{
    if (state() != State::Closed)
        close();
    protection.begin(options, server);
    offered = {};
    odd = {};
    dialer.dial(server);
}

void Pop3Connection::connected(const QHostAddress &address)
{
    // Every connection starts clean: a partial line of an earlier one must not be glued to
    // this server's greeting.
    flying.clear();
    protection.setPeer(address);
    heardFromServer = false;
    setState(State::Open);
    emit opened();
}

void Pop3Connection::startTls()
{
    // Whatever arrived after the server's go-ahead is not part of the encrypted conversation.
    flying.dropWaitingBytes();
    guard.restart();
    setState(State::Handshaking);
    transport.startEncryption(protection.peerName(), protection.options().trustedFingerprint);
}

void Pop3Connection::transportEncrypted(const TlsInfo &info)
{
    protection.setEncrypted(info);
    if (flying.count() == 0)
        guard.stop();
    report.log(("Encrypted: " + info.protocol + ", " + info.cipher).toUtf8());
    setState(State::Open);
    emit encrypted();
}

void Pop3Connection::transportTlsFailed(const TlsFailure &failure)
{
    report.error(errorText(failure.code));
    forget();
    emit tlsRefused(failure);
}

void Pop3Connection::close()
{
    transport.close();
    dialer.cancel();
    forget();
}

void Pop3Connection::drop(const QByteArray &reason)
{
    transport.close();
    dialer.cancel();
    report.error(reason);
    forget();
    emit closed();
}

void Pop3Connection::transportClosed()
{
    if (now == State::Closed)
        return; // closed by this side first: nothing about it is news
    if (refusalExplainsClose)
        report.log("Connection closed by host");
    else
        report.status("Connection closed by host");
    forget();
    emit closed();
}

void Pop3Connection::transportFailed(SocketError error)
{
    if (dialer.stage() != Dialer::Stage::Idle)
        return dialer.fail(error);
    if (now == State::Closed) {
        // A send without a connection (a login asked for while disconnected): what waited for
        // its reply ends.
        report.error(QByteArray::fromStdString(error.text()));
        forget();
        emit closed();
        return;
    }
    // A send or receive failed: whether the server got the command cannot be told, so nothing
    // that follows can be paired with it.
    drop(QByteArray::fromStdString(error.text()));
}

void Pop3Connection::forget()
{
    flying.clear();
    guard.stop();
    heardFromServer = false;
    refusalExplainsClose = false;
    protection.reset();
    offered = {};
    odd = {};
    setState(State::Closed);
}

void Pop3Connection::setState(State state)
{
    if (state == now)
        return;
    now = state;
    emit stateChanged();
}

// --- The watchdog ---------------------------------------------------------------------------

void Pop3Connection::ticked(int count)
{
    // A plain server greets at once; one that stays silent may be waiting for a TLS client.
    // Who chose no encryption gets the conversation as it always was: the full time-out.
    constexpr int kGreetingTicks = 10; // 5 seconds
    if (count == kGreetingTicks && now == State::Open && !heardFromServer && !protection.implicitTls()
        && !protection.isEncrypted() && protection.options().security != Security::None)
        drop(errorText(kTlsNoGreeting));
}

void Pop3Connection::timedOut()
{
    if (dialer.stage() != Dialer::Stage::Idle)
        return dialer.timeOut();
    // A reply that came later could not be told from the reply to a later command.
    drop("Server response timed out");
}

// --- Commands and replies -------------------------------------------------------------------

void Pop3Connection::send(const Request &request, ReplyHandler &handler)
{
    flying.add(request, handler);
    if (request.command.isEmpty())
        return;
    refusalExplainsClose = false;
    emit commandSent();
    transport.write(request.command + "\r\n");
}

void Pop3Connection::respond(const QByteArray &line)
{
    if (!flying.exchanging())
        return;
    emit commandSent();
    transport.write(line + "\r\n");
}

bool Pop3Connection::hasRoom() const
{
    if (flying.exchanging())
        return false;
    if (!offered.pipelining)
        return flying.count() == 0;
    return flying.bytes() < bounds.pipelineBytes;
}

void Pop3Connection::received(const QByteArray &bytes)
{
    if (!isOpen())
        return; // nothing arrives for a connection that was closed
    emit bytesArrived();
    heardFromServer = true;
    const std::optional<CommandsInFlight::Breach> breach = flying.read(bytes);
    if (breach) {
        drop(breach->reason);
        if (breach->pairingLost)
            emit pairingLost();
    } else if (isOpen()) {
        emit arrivalHandled();
    }
}

} // namespace vellmo
