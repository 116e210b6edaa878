// The life of a connection, as the session sees it: the lookup, the connect, TLS and the
// questions it raises, and the ways a connection ends (closed, failed, timed out).
#include "session/Pop3Session.h"

#include "session/OpeningStep.h"

namespace vellmo {

void Pop3Session::startLookup(const QByteArray &host)
{
    report("Looking up " + host + "...");
    attempt = Attempt::Lookup;
    guard.restart();
    noteState();
    transport.lookUp(host);
}

void Pop3Session::hostFound(const QHostAddress &address)
{
    dropRetired();
    if (attempt != Attempt::Lookup)
        return;
    startConnect(address, address.toString().toLatin1());
}

void Pop3Session::startConnect(const QHostAddress &address, const QByteArray &shownAddress)
{
    report("Connecting... (" + shownAddress + ")");
    attempt = Attempt::Connect;
    protection.setPeer(address);
    heardFromServer = false;
    guard.restart();
    // Every connection starts clean: a partial line of an earlier one must not be glued to
    // this server's greeting.
    channel.clear();
    noteState();
    transport.connectToHost(address, port);
}

void Pop3Session::transportConnected()
{
    dropRetired();
    attempt = Attempt::None;
    guard.stop();
    report("Connected");
    connected = true;
    ++connection;
    startStep(std::make_unique<OpeningStep>(context()));
}

void Pop3Session::answerUnencryptedLogin(bool allowed)
{
    dropRetired();
    if (step)
        step->consent(allowed);
}

void Pop3Session::startTls()
{
    // Whatever arrived after the server's go-ahead is not part of the encrypted conversation.
    channel.clear();
    reader.clear();
    handshaking = true;
    guard.restart();
    transport.startEncryption(protection.peerName(), protection.options().trustedFingerprint);
}

void Pop3Session::askUnencryptedLogin()
{
    reader.clear();
    guard.stop();
    emit unencryptedLoginQuestion(QByteArray::fromStdString(protection.key()));
}

void Pop3Session::transportEncrypted(const TlsInfo &info)
{
    dropRetired();
    handshaking = false;
    protection.setEncrypted(info);
    emit logged(("Encrypted: " + info.protocol + ", " + info.cipher).toUtf8());
    noteState();
    if (step)
        step->encrypted();
}

void Pop3Session::transportTlsFailed(const TlsFailure &failure)
{
    dropRetired();
    handshaking = false;
    abandonStep();
    reportError(QByteArray::fromStdString(SocketError{failure.code}.text()));
    resetDisconnected();
    emit attentionNeeded(Field::Server);
    if (isCertificateError(failure.code) && !failure.certificate.isNull())
        emit certificateRefused(QByteArray::fromStdString(protection.key()), failure);
}

void Pop3Session::ticked(int count)
{
    // A plain server greets at once; one that stays silent may be waiting for a TLS client.
    // Who chose no encryption gets the conversation as it always was: the full time-out.
    constexpr int kGreetingTicks = 10; // 5 seconds
    if (count == kGreetingTicks && connected && !heardFromServer && !protection.implicitTls()
        && !protection.isEncrypted() && protection.options().security != Security::None)
        dropConnection(QByteArray::fromStdString(SocketError{kTlsNoGreeting}.text()));
}

void Pop3Session::transportClosed()
{
    dropRetired();
    abandonStep();
    report("Connection closed by host");
    resetDisconnected();
}

void Pop3Session::transportFailed(SocketError error)
{
    dropRetired();
    const Phase was = phase();
    abandonStep();
    setIdle();
    progressHide();
    reportError(QByteArray::fromStdString(error.text()));
    if (was == Phase::LookingUp || was == Phase::Connecting)
        emit attentionNeeded(Field::Server);
}

void Pop3Session::timedOut()
{
    dropRetired();
    const Phase was = phase();
    if (was == Phase::LookingUp) {
        setIdle();
        reportError("DNS lookup timed out");
        transport.close();
        emit attentionNeeded(Field::Server);
    } else if (was == Phase::Connecting) {
        setIdle();
        reportError("Connection attempt timed out");
        emit attentionNeeded(Field::Server);
        disconnectFromServer();
    } else if (handshaking) {
        // A handshake that stalls leaves nothing to go on with.
        dropConnection("Server response timed out");
    } else {
        abandonStep();
        setIdle();
        progressHide();
        reportError("Server response timed out");
    }
}

void Pop3Session::resetDisconnected()
{
    connected = false;
    handshaking = false;
    protection.reset();
    offered = {};
    ++connection;
    setIdle();
    progressHide();
    // What was listed belongs to the connection that listed it.
    messagesListed = false;
    headersPending = false;
    deletionsUnapplied = false;
    channel.clear();
    noteState();
}

} // namespace vellmo
