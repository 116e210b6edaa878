#include "pop3/Pop3Connection.h"

#include "pop3/StatusReport.h"

#include <exception>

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
    connect(&transport, &Transport::hostFound, this, &Pop3Connection::hostFound);
    connect(&transport, &Transport::connected, this, &Pop3Connection::transportConnected);
    connect(&transport, &Transport::received, this, &Pop3Connection::received);
    connect(&transport, &Transport::closed, this, &Pop3Connection::transportClosed);
    connect(&transport, &Transport::failed, this, &Pop3Connection::transportFailed);
    connect(&transport, &Transport::encrypted, this, &Pop3Connection::transportEncrypted);
    connect(&transport, &Transport::tlsFailed, this, &Pop3Connection::transportTlsFailed);
    connect(&guard, &Watchdog::flash, this, &Pop3Connection::watchdogFlash);
    connect(&guard, &Watchdog::ticked, this, &Pop3Connection::ticked);
    connect(&guard, &Watchdog::expired, this, &Pop3Connection::timedOut);
}

Pop3Connection::~Pop3Connection()
{
    transport.disconnect(this);
}

// --- Opening and closing ----------------------------------------------------------------

void Pop3Connection::open(const ServerEndpoint &server, const SecurityOptions &options)
{
    if (now != State::Closed)
        close();
    port = server.port;
    protection.begin(options, server.host, server.port, server.tlsScheme);
    offered = {};
    if (server.ipv4)
        connectTo(QHostAddress(*server.ipv4), QByteArray::fromStdString(server.host));
    else
        lookUp(QByteArray::fromStdString(server.host));
}

void Pop3Connection::lookUp(const QByteArray &host)
{
    report.status("Looking up " + host + "...");
    guard.restart();
    setState(State::LookingUp);
    transport.lookUp(host);
}

void Pop3Connection::hostFound(const QHostAddress &address)
{
    if (now == State::LookingUp)
        connectTo(address, address.toString().toLatin1());
}

void Pop3Connection::connectTo(const QHostAddress &address, const QByteArray &shownAddress)
{
    report.status("Connecting... (" + shownAddress + ")");
    protection.setPeer(address);
    heardFromServer = false;
    guard.restart();
    // Every connection starts clean: a partial line of an earlier one must not be glued to
    // this server's greeting.
    channel.clear();
    setState(State::Connecting);
    transport.connectToHost(address, port);
}

void Pop3Connection::transportConnected()
{
    guard.stop();
    report.status("Connected");
    setState(State::Open);
    emit opened();
}

void Pop3Connection::startTls()
{
    // Whatever arrived after the server's go-ahead is not part of the encrypted conversation.
    channel.clear();
    guard.restart();
    setState(State::Handshaking);
    transport.startEncryption(protection.peerName(), protection.options().trustedFingerprint);
}

void Pop3Connection::transportEncrypted(const TlsInfo &info)
{
    protection.setEncrypted(info);
    if (flying.empty())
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
    forget();
}

void Pop3Connection::drop(const QByteArray &reason)
{
    transport.close();
    report.error(reason);
    forget();
    emit closed();
}

void Pop3Connection::transportClosed()
{
    if (now == State::Closed)
        return; // closed by this side first: nothing about it is news
    report.status("Connection closed by host");
    forget();
    emit closed();
}

void Pop3Connection::transportFailed(SocketError error)
{
    if (now == State::LookingUp || now == State::Connecting) {
        report.error(QByteArray::fromStdString(error.text()));
        forget();
        emit openFailed();
        return;
    }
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
    flyingBytes = 0;
    reader.clear();
    channel.clear();
    guard.stop();
    strayLines = 0;
    heardFromServer = false;
    protection.reset();
    offered = {};
    ++closings;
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
    switch (now) {
    case State::LookingUp:
        report.error("DNS lookup timed out");
        transport.close();
        forget();
        emit openFailed();
        return;
    case State::Connecting:
        // Deliberately as the program always said it: the error, then the end of the attempt.
        report.error("Connection attempt timed out");
        transport.close();
        forget();
        emit openFailed();
        report.status("Disconnected");
        return;
    case State::Closed:
    case State::Open:
    case State::Handshaking:
        // A reply that comes later could not be told from the reply to a later command.
        drop("Server response timed out");
        return;
    }
}

// --- Commands and replies -------------------------------------------------------------------

void Pop3Connection::send(const Request &request, ReplyHandler &handler)
{
    const qsizetype bytes = request.command.isEmpty() ? 0 : request.command.size() + 2;
    flying.push_back({request, &handler, bytes});
    flyingBytes += bytes;
    if (flying.size() == 1) {
        // Nothing was awaited: this reply is the next, and it must come in time.
        strayLines = 0;
        reader.expect(request);
        guard.restart();
    }
    if (request.command.isEmpty())
        return;
    emit commandSent();
    transport.write(request.command + "\r\n");
}

bool Pop3Connection::hasRoom() const
{
    if (!offered.pipelining)
        return flying.empty();
    return flyingBytes < bounds.pipelineBytes;
}

qsizetype Pop3Connection::lineLimit() const
{
    // The lines of a message and of its header may be long; everything else is short.
    const bool messageText = !flying.empty() && reader.inData() && reader.request().rawData;
    return messageText ? bounds.messageLine : bounds.statusLine;
}

void Pop3Connection::received(const QByteArray &bytes)
{
    if (!isOpen())
        return; // nothing arrives for a connection that was closed
    emit bytesArrived();
    heardFromServer = true;
    channel.append(bytes);
    const quint64 thisConnection = closings;
    const auto tooLong = [this] {
        drop("Server sent a line longer than " + QByteArray::number(lineLimit()) + " bytes");
    };
    QByteArray line;
    while (closings == thisConnection && channel.takeLine(line)) {
        if (line.size() > lineLimit())
            return tooLong();
        try {
            dispatch(line);
        } catch (const std::exception &e) {
            // A failure inside one line is reported; the lines after it follow.
            report.error(e.what());
        }
    }
    if (closings != thisConnection)
        return;
    // A line that is still arriving is held only up to the limit.
    if (channel.waiting() > lineLimit())
        return tooLong();
    emit arrivalHandled();
}

void Pop3Connection::dispatch(const QByteArray &line)
{
    if (flying.empty()) {
        // Nothing awaits a reply. Other lines are ignored, but a status line now answers no
        // command: either the server answered some command twice, so that the replies before
        // it may have gone to other commands than their own, or it says why it ends the
        // session ("-ERR" before it closes). Nothing more is sent either way.
        if (!ReplyReader::isStatusLine(line))
            return;
        const QByteArray text = ReplyReader::trimmed(line);
        if (text.startsWith("-ERR")) {
            report.serverLine(text);
            drop("<Server> " + text);
        } else {
            drop("Server sent a reply to no command");
        }
        emit pairingLost();
        return;
    }
    const Command &first = flying.front();
    ReplyHandler &handler = *first.handler;
    const bool logged = first.request.logged && !reader.inData();
    const ReplyReader::Item item = reader.read(line);
    if (logged)
        report.serverLine(item.text);
    if (!reader.expecting()) {
        // That reply has ended; the next one is the reply to the next command sent, and it too
        // must come in time.
        flyingBytes -= first.bytes;
        flying.pop_front();
        strayLines = 0;
        if (flying.empty()) {
            guard.stop();
        } else {
            reader.expect(flying.front().request);
            guard.restart();
        }
    }
    switch (item.kind) {
    case ReplyReader::Kind::Status:
        if (reader.inData())
            guard.restart();
        handler.replied({item.ok, item.text});
        break;
    case ReplyReader::Kind::Data:
        guard.restart();
        handler.dataLine(item.text);
        break;
    case ReplyReader::Kind::End:
        handler.dataEnd();
        break;
    case ReplyReader::Kind::Other:
        // Neither a handler nor the watchdog takes it. A server that goes on talking without
        // ever answering is not followed.
        if (++strayLines > bounds.strayLines)
            drop("Server sent more than " + QByteArray::number(bounds.strayLines) + " lines that answer nothing");
        break;
    }
}

} // namespace vellmo
