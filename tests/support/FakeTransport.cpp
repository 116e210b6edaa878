#include "FakeTransport.h"

namespace vellmo::test {

void FakeTransport::completeLookup(const QHostAddress &address)
{
    completeLookup(QList<QHostAddress>{address});
}

void FakeTransport::completeLookup(const QList<QHostAddress> &addresses)
{
    lookingUp = false;
    emit hostFound(addresses);
}

void FakeTransport::failLookup(std::int32_t code)
{
    lookingUp = false;
    emit failed({code});
}

void FakeTransport::tryNext()
{
    ++tried;
    emit tryingNext(connects.isEmpty() ? QHostAddress() : connects.last().addresses.value(tried));
}

void FakeTransport::completeConnect()
{
    completeConnect(connects.isEmpty() ? QHostAddress() : connects.last().addresses.value(tried));
}

void FakeTransport::completeConnect(const QHostAddress &address)
{
    connecting = false;
    open = true;
    emit connected(address);
}

void FakeTransport::failConnect(std::int32_t code)
{
    connecting = false;
    emit failed({code});
}

void FakeTransport::deliver(const QByteArray &bytes)
{
    emit received(bytes);
    deliverQueued();
}

void FakeTransport::closeByServer()
{
    open = false;
    emit closed();
}

void FakeTransport::fail(std::int32_t code)
{
    emit failed({code});
}

void FakeTransport::completeEncryption(const TlsInfo &info)
{
    handshaking = false;
    emit encrypted(info);
}

void FakeTransport::failEncryption(const TlsFailure &failure)
{
    handshaking = false;
    open = false;
    emit tlsFailed(failure);
}

void FakeTransport::deliverQueued()
{
    while (!queued.empty()) {
        const SocketError error = queued.front();
        queued.erase(queued.begin());
        emit failed(error);
    }
}

QByteArrayList FakeTransport::takeCommands()
{
    QByteArrayList lines;
    qsizetype end;
    while ((end = written.indexOf("\r\n", taken)) >= 0) {
        lines.append(written.mid(taken, end - taken));
        taken = end + 2;
    }
    return lines;
}

void FakeTransport::lookUp(const QByteArray &host)
{
    endAttempt();
    lookups.append(host);
    lookingUp = true;
}

void FakeTransport::connectToAny(const QList<QHostAddress> &addresses, quint16 port)
{
    endAttempt();
    connects.append({addresses.value(0), port, addresses});
    tried = 0;
    connecting = true;
}

void FakeTransport::write(const QByteArray &bytes)
{
    if (!open || writeError != 0) {
        queued.push_back({open ? writeError : kErrorNotSocket});
        return;
    }
    written.append(bytes);
}

void FakeTransport::startEncryption(const QString &peerName, const QByteArray &trusted)
{
    if (!open) {
        queued.push_back({kErrorNotSocket});
        return;
    }
    encryptions.append({peerName, trusted, written.size()});
    handshaking = true;
}

void FakeTransport::close()
{
    ++closes;
    endAttempt();
}

void FakeTransport::endAttempt()
{
    open = lookingUp = connecting = handshaking = false;
    queued.clear();
}

} // namespace vellmo::test
