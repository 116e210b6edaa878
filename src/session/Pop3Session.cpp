#include "session/Pop3Session.h"

#include "decode/Text.h"
#include "net/ServerAddress.h"
#include "session/DeleteStep.h"
#include "session/HeaderStep.h"
#include "session/LoginStep.h"
#include "session/QuitStep.h"
#include "session/RetrieveStep.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vellmo {

Pop3Session::Pop3Session(Transport &net, QObject *parent) : QObject(parent), transport(net)
{
    connect(&transport, &Transport::hostFound, this, &Pop3Session::hostFound);
    connect(&transport, &Transport::connected, this, &Pop3Session::transportConnected);
    connect(&transport, &Transport::received, this, &Pop3Session::received);
    connect(&transport, &Transport::closed, this, &Pop3Session::transportClosed);
    connect(&transport, &Transport::failed, this, &Pop3Session::transportFailed);
    connect(&guard, &Watchdog::flash, this, &Pop3Session::watchdogFlash);
    connect(&guard, &Watchdog::expired, this, &Pop3Session::timedOut);
    connect(&guard, &Watchdog::ticked, this, &Pop3Session::ticked);
    connect(&transport, &Transport::encrypted, this, &Pop3Session::transportEncrypted);
    connect(&transport, &Transport::tlsFailed, this, &Pop3Session::transportTlsFailed);
}

Pop3Session::~Pop3Session()
{
    transport.disconnect(this);
}

Phase Pop3Session::phase() const
{
    if (step)
        return step->phase();
    if (attempt == Attempt::Lookup)
        return Phase::LookingUp;
    if (attempt == Attempt::Connect)
        return Phase::Connecting;
    return connected ? Phase::Ready : Phase::Disconnected;
}

bool Pop3Session::isBusy() const
{
    const Phase now = phase();
    return now != Phase::Ready && now != Phase::Disconnected;
}

// --- Actions --------------------------------------------------------------------------------

void Pop3Session::connectToServer(const QByteArray &server, const QByteArray &userName, const QByteArray &password,
                                  const SecurityOptions &options)
{
    dropRetired();
    if (connected || !sendable(userName, password))
        return;
    user = userName;
    pass = password;
    // A second Connect while an attempt is pending replaces that attempt.
    if (attempt != Attempt::None || step) {
        transport.close();
        abandonStep();
        setIdle();
    }
    const ServerAddress address = splitServerAddress(server.toStdString(), options.security == Security::Tls);
    const std::optional<std::uint16_t> number = parsePort(address.port);
    if (!number) {
        reportError("Invalid port");
        emit attentionNeeded(Field::Server);
        return;
    }
    port = *number;
    protection.begin(options, address.host, port, address.tlsScheme);
    offered = {};
    const QByteArray host = QByteArray::fromStdString(address.host);
    if (!isDottedAddress(address.host)) {
        startLookup(host);
        return;
    }
    const std::optional<std::uint32_t> ip = parseIpv4(address.host);
    if (!ip) {
        reportError("Invalid address");
        emit attentionNeeded(Field::Server);
        return;
    }
    startConnect(QHostAddress(*ip), host);
}

void Pop3Session::logIn(const QByteArray &userName, const QByteArray &password)
{
    dropRetired();
    if (isBusy() || !sendable(userName, password))
        return;
    user = userName;
    pass = password;
    startStep(std::make_unique<LoginStep>(context()));
}

bool Pop3Session::sendable(const QByteArray &userName, const QByteArray &password)
{
    const std::pair<const QByteArray &, Field> fields[] = {{userName, Field::UserName}, {password, Field::Password}};
    for (const auto &[text, field] : fields) {
        const QByteArray name = field == Field::UserName ? "Username" : "Password";
        const char *problem = nullptr;
        if (text.contains('\r') || text.contains('\n'))
            problem = " contains a line break";
        else if (text.contains('\0'))
            problem = " contains a zero byte";
        if (problem) {
            reportError(name + problem);
            emit attentionNeeded(field);
            return false;
        }
    }
    return true;
}

void Pop3Session::setHeadersWanted(bool wanted)
{
    dropRetired();
    wantHeaders = wanted;
    if (wanted && canReadAndDelete() && headersPending && !isBusy() && !list.mailbox().isEmpty())
        startStep(std::make_unique<HeaderStep>(context()));
}

void Pop3Session::retrieve(std::uint32_t number)
{
    dropRetired();
    if (canReadAndDelete() && !isBusy())
        startStep(std::make_unique<RetrieveStep>(context(), number));
}

void Pop3Session::deleteMessages(const std::vector<std::uint32_t> &numbers)
{
    dropRetired();
    if (canReadAndDelete() && !isBusy() && !numbers.empty())
        startStep(std::make_unique<DeleteStep>(context(), numbers));
}

void Pop3Session::apply()
{
    dropRetired();
    if (connected && !isBusy())
        startStep(std::make_unique<QuitStep>(context()));
}

void Pop3Session::disconnectFromServer()
{
    dropRetired();
    transport.close();
    abandonStep();
    report("Disconnected");
    resetDisconnected();
}

void Pop3Session::sortMessages(Mailbox::SortKey key, bool descending)
{
    if (isBusy() || list.mailbox().count() < 2)
        return;
    list.sort(key, descending);
}

// --- Receiving ------------------------------------------------------------------------------

void Pop3Session::received(const QByteArray &bytes)
{
    dropRetired();
    emit bytesArrived();
    heardFromServer = true;
    channel.append(bytes);
    const quint64 thisConnection = connection;
    const auto tooLong = [this] {
        dropConnection("Server sent a line longer than " + QByteArray::number(lineLimit()) + " bytes");
    };
    QByteArray line;
    while (connection == thisConnection && channel.takeLine(line)) {
        if (line.size() > lineLimit())
            return tooLong();
        try {
            dispatch(line);
        } catch (const std::exception &e) {
            // A failure inside one line is reported; the lines after it follow.
            reportError(e.what());
        }
    }
    if (connection != thisConnection)
        return;
    // A line that is still arriving is held only up to the limit.
    if (channel.waiting() > lineLimit())
        return tooLong();
    if (step)
        step->endOfArrival();
    list.flush();
}

void Pop3Session::dispatch(const QByteArray &line)
{
    // Lines that nothing awaits (a reply after its time-out, say) are ignored, not logged.
    if (!step || !reader.expecting())
        return;
    const bool logged = reader.request().logged && !reader.inData();
    const ReplyReader::Item item = reader.read(line);
    if (logged)
        emit this->logged("<Server> " + item.text);
    if (!reader.expecting() && !queued.empty()) {
        // That reply has ended; the next one is the reply to the next command sent, and it
        // too must come in time.
        strayLines = 0;
        reader.expect(queued.front());
        queued.pop_front();
        guard.restart();
    }
    Step *current = step.get();
    switch (item.kind) {
    case ReplyReader::Kind::Status:
        if (reader.inData())
            guard.restart();
        current->replied({item.ok, item.text});
        break;
    case ReplyReader::Kind::Data:
        guard.restart();
        current->dataLine(item.text);
        break;
    case ReplyReader::Kind::End:
        guard.restart();
        current->dataEnd();
        break;
    case ReplyReader::Kind::Other:
        // Neither the step nor the watchdog takes it. A server that goes on talking without
        // ever answering is not followed.
        if (++strayLines > bounds.strayLines)
            dropConnection("Server sent more than " + QByteArray::number(bounds.strayLines) + " lines that answer nothing");
        break;
    }
}

qsizetype Pop3Session::lineLimit() const
{
    // The lines of a message and of its header may be long; everything else is short.
    const bool messageText = reader.expecting() && reader.inData() && reader.request().rawData;
    return messageText ? bounds.messageLine : bounds.statusLine;
}

// --- Steps ----------------------------------------------------------------------------------

void Pop3Session::startStep(std::unique_ptr<Step> next)
{
    step = std::move(next);
    noteState();
    step->start();
}

void Pop3Session::send(const Request &request)
{
    if (reader.expecting()) {
        // The server answers in order: this reply follows those awaited before it.
        queued.push_back(request);
    } else {
        strayLines = 0;
        reader.expect(request);
        guard.restart();
    }
    noteState();
    if (request.command.isEmpty())
        return;
    emit commandSent();
    transport.write(request.command + "\r\n");
}

void Pop3Session::finish()
{
    list.flush();
    setIdle();
}

void Pop3Session::handOver(std::unique_ptr<Step> next)
{
    list.flush();
    if (step)
        retired.push_back(std::move(step));
    startStep(std::move(next));
}

void Pop3Session::awaitAnother()
{
    reader.expect(reader.request());
}

void Pop3Session::dropConnection(const QByteArray &error)
{
    transport.close();
    abandonStep();
    reportError(error);
    resetDisconnected();
}

int Pop3Session::inFlight() const
{
    return (reader.expecting() ? 1 : 0) + static_cast<int>(queued.size());
}

int Pop3Session::roomAhead() const
{
    const int window = offered.pipelining ? std::max(1, bounds.pipelineWindow) : 1;
    // Commands leave in batches, so that neither side wakes up for every single one.
    const int flying = inFlight();
    return flying > window / 2 ? 0 : window - flying;
}

void Pop3Session::setIdle()
{
    attempt = Attempt::None;
    reader.clear();
    queued.clear();
    guard.stop();
    if (step)
        retired.push_back(std::move(step));
    noteState();
}

void Pop3Session::abandonStep()
{
    if (!step)
        return;
    Step *running = step.get();
    retired.push_back(std::move(step));
    running->abandoned();
    list.flush();
}

// --- Reporting ------------------------------------------------------------------------------

void Pop3Session::report(const QByteArray &text)
{
    emit statusChanged(text);
    emit logged(text);
}

void Pop3Session::reportError(const QByteArray &text)
{
    report("Error - " + text);
}

void Pop3Session::reportRefusal(const Reply &reply)
{
    // The server's words, marked as such, as in the log.
    reportError("<Server> " + reply.line);
}

void Pop3Session::reportMessageCount()
{
    report(QByteArray::fromStdString(pluralText(list.mailbox().count(), "message", "messages")));
}

void Pop3Session::progressStart(qint64 maximum)
{
    progressMaximum = maximum;
    progressValue = 0;
    emit progressStarted(maximum);
}

void Pop3Session::progressStep(qint64 delta)
{
    progressValue = std::clamp<qint64>(progressValue + delta, 0, std::max<qint64>(progressMaximum, 0));
    emit progressChanged(progressValue);
}

void Pop3Session::listed(bool foundMessages)
{
    messagesListed = foundMessages;
    headersPending = foundMessages;
    noteState();
}

void Pop3Session::deletionsLeft()
{
    deletionsUnapplied = true;
    noteState();
}

void Pop3Session::noteState()
{
    const Shown now{phase(), connected, canReadAndDelete(), hasUnappliedDeletions(), protection.isEncrypted()};
    if (now == shown)
        return;
    shown = now;
    emit stateChanged();
}

} // namespace vellmo
