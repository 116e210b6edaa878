#include "net/TcpTransport.h"

#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>

#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellmo {

namespace {

// What Qt reports of an established connection, as the code users see. A connection that
// breaks for a reason the system did not name is reported as aborted (10053); a reset or an
// orderly close by the server is not an error at all but the end of the connection.
std::int32_t codeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::HostNotFoundError: return kErrorHostNotFound;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::UnsupportedSocketOperationError: return kErrorNotSupported;
    default: return 10053;
    }
}

// Commands go out at once instead of waiting to be joined with the next one.
void sendWithoutDelay(qintptr fd)
{
    const int on = 1;
    ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Servers that write a status line and the rest of a reply apart, with Nagle on, send the rest
// only once the status line is acknowledged; a delayed acknowledgement costs ~40 ms per reply.
// The kernel falls back to delaying, so this is asked for again after every read.
void acknowledgeAtOnce([[maybe_unused]] qintptr fd)
{
#ifdef TCP_QUICKACK
    const int on = 1;
    ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

QString protocolName(QSsl::SslProtocol protocol)
{
    switch (protocol) {
    case QSsl::TlsV1_2: return QStringLiteral("TLS 1.2");
    case QSsl::TlsV1_3: return QStringLiteral("TLS 1.3");
    default: return QStringLiteral("TLS");
    }
}

// The most telling of a certificate's problems, as a code: who issued it before when it is
// valid, and both before whether it names the host.
std::int32_t certificateCode(const QList<QSslError> &errors)
{
    static const std::pair<std::int32_t, QList<QSslError::SslError>> kOrder[] = {
        {kTlsSelfSigned, {QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain}},
        {kTlsUnknownIssuer,
         {QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
          QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted}},
        {kTlsExpired, {QSslError::CertificateExpired}},
        {kTlsNotYetValid, {QSslError::CertificateNotYetValid}},
        {kTlsWrongHost, {QSslError::HostNameMismatch}},
    };
    for (const auto &[code, kinds] : kOrder) {
        for (const QSslError &error : errors) {
            if (kinds.contains(error.error()))
                return code;
        }
    }
    return kTlsInvalid;
}

} // namespace

// The worker thread of a lookup reports back through the owner's event loop. The owner
// clears `owner` (under the lock) when the lookup is closed or the transport goes, so that a
// late result is dropped.
struct TcpTransport::Lookup {
    std::mutex lock;
    TcpTransport *owner = nullptr;
};

TcpTransport::TcpTransport(QObject *parent) : Transport(parent)
{
    connect(&race, &ConnectRace::attempting, this, &Transport::tryingNext);
    connect(&race, &ConnectRace::won, this, &TcpTransport::adopt);
    connect(&race, &ConnectRace::lost, this, [this](std::int32_t code) { emit failed({code}); });
}

TcpTransport::~TcpTransport()
{
    close();
}

void TcpTransport::lookUp(const QByteArray &host)
{
    close();
    lookup = std::make_shared<Lookup>();
    lookup->owner = this;
    const quint64 thisAttempt = attempt;
    try {
        std::thread([job = lookup, thisAttempt, name = host.toStdString(), resolver = resolve]() {
            const Resolution found = resolver(name);
            std::lock_guard guard(job->lock);
            if (TcpTransport *owner = job->owner) {
                QMetaObject::invokeMethod(
                    owner, [owner, thisAttempt, found]() { owner->lookupFinished(thisAttempt, found); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error &) {
        lookup.reset();
        failLater(10055);
    }
}

void TcpTransport::lookupFinished(quint64 lookupAttempt, const Resolution &found)
{
    if (lookupAttempt != attempt)
        return;
    lookup.reset();
    const QList<QHostAddress> order = tryOrder(found.addresses);
    if (found.code != 0)
        emit failed({found.code});
    else if (order.isEmpty())
        emit failed({kErrorNoAddress});
    else
        emit hostFound(order);
}

void TcpTransport::connectToAny(const QList<QHostAddress> &addresses, quint16 port)
{
    close();
    race.start(addresses, port);
}

void TcpTransport::adopt(int fd, const QHostAddress &address)
{
    socket = new QSslSocket(this);
    // A connection whose reply is not read fast enough waits in the kernel, not in memory.
    socket->setReadBufferSize(256 * 1024);
    connect(socket, &QIODevice::readyRead, this, &TcpTransport::readAvailable);
    connect(socket, &QAbstractSocket::disconnected, this, &TcpTransport::socketDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &TcpTransport::socketError);
    connect(socket, &QSslSocket::sslErrors, this, &TcpTransport::certificateErrors);
    connect(socket, &QSslSocket::encrypted, this, &TcpTransport::handshakeDone);
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        const std::int32_t code = codeOf(socket->error());
        ::close(fd);
        close();
        emit failed({code});
        return;
    }
    sendWithoutDelay(fd);
    acknowledgeAtOnce(fd);
    emit connected(address);
}

void TcpTransport::readAvailable()
{
    // Everything that has arrived, in one piece: the session cuts it into lines.
    const QByteArray bytes = socket->readAll();
    acknowledgeAtOnce(socket->socketDescriptor());
    if (!bytes.isEmpty())
        emit received(bytes);
}

void TcpTransport::socketError(QAbstractSocket::SocketError error)
{
    if (handshaking) {
        // OpenSSL's words for a first record that is not TLS at all: a plain server talking.
        const QString reason = socket->errorString();
        const bool plainText = reason.contains(QLatin1String("wrong version number"))
                               || reason.contains(QLatin1String("packet length too long"))
                               || reason.contains(QLatin1String("unknown protocol"))
                               || reason.contains(QLatin1String("http request"));
        failEncryption(certificateProblem != 0 ? certificateProblem : plainText ? kTlsNotSpoken : kTlsHandshakeFailed);
        return;
    }
    if (error != QAbstractSocket::RemoteHostClosedError)
        emit failed({codeOf(error)});
}

void TcpTransport::certificateErrors(const QList<QSslError> &errors)
{
    const QByteArray fingerprint = certificateFingerprint(socket->peerCertificate());
    if (!trustedFingerprint.isEmpty()) {
        // The user trusted one certificate for this server: that one, and only that one.
        if (fingerprint == trustedFingerprint)
            socket->ignoreSslErrors();
        else
            certificateProblem = kTlsChanged;
        return;
    }
    certificateProblem = certificateCode(errors);
}

void TcpTransport::handshakeDone()
{
    const QSslCertificate certificate = socket->peerCertificate();
    if (!trustedFingerprint.isEmpty() && certificateFingerprint(certificate) != trustedFingerprint) {
        // Valid, but not the one trusted: a change is never taken silently.
        failEncryption(kTlsChanged);
        return;
    }
    handshaking = false;
    emit encrypted({protocolName(socket->sessionProtocol()), socket->sessionCipher().name(),
                    describeCertificate(certificate)});
}

void TcpTransport::failEncryption(std::int32_t code)
{
    const TlsFailure failure{code, describeCertificate(socket->peerCertificate())};
    close();
    emit tlsFailed(failure);
}

void TcpTransport::socketDisconnected()
{
    if (handshaking) {
        failEncryption(certificateProblem != 0 ? certificateProblem : kTlsHandshakeFailed);
        return;
    }
    if (socket && socket->bytesAvailable() > 0)
        readAvailable();
    if (!socket)
        return; // closed while the last bytes were handled
    close();
    emit closed();
}

void TcpTransport::write(const QByteArray &bytes)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        failLater(kErrorNotSocket);
        return;
    }
    if (socket->write(bytes) != bytes.size())
        failLater(codeOf(socket->error()));
}

void TcpTransport::startEncryption(const QString &peerName, const QByteArray &trusted)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        failLater(kErrorNotSocket);
        return;
    }
    if (!QSslSocket::supportsSsl()) {
        later([this] { failEncryption(kTlsUnavailable); });
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(configuration);
    socket->setPeerVerifyName(peerName);
    trustedFingerprint = trusted;
    certificateProblem = 0;
    handshaking = true;
    socket->startClientEncryption();
}

void TcpTransport::close()
{
    ++attempt;
    if (lookup) {
        std::lock_guard guard(lookup->lock);
        lookup->owner = nullptr;
    }
    lookup.reset();
    race.stop();
    handshaking = false;
    trustedFingerprint.clear();
    certificateProblem = 0;
    if (socket) {
        // Silenced first: aborting announces the disconnection, which no one asked for here.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
}

void TcpTransport::later(std::function<void()> action)
{
    const quint64 thisAttempt = attempt;
    QMetaObject::invokeMethod(
        this,
        [this, thisAttempt, action = std::move(action)]() {
            if (thisAttempt == attempt)
                action();
        },
        Qt::QueuedConnection);
}

void TcpTransport::failLater(std::int32_t code)
{
    later([this, code] { emit failed({code}); });
}

} // namespace vellmo
