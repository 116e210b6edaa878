#include "secrets/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>

namespace vellmo {

namespace {

// The key of the probe's entry, which is never written.
constexpr char kProbeKey[] = "probe:availability";

QString service()
{
    return QString::fromLatin1(SecretStore::kService);
}

// A job must outlive its request: QtKeychain's answer from libsecret reaches the job even when
// it was destroyed meanwhile. So a job belongs to the application, not to the store, and
// deletes itself once it has answered; a store that is gone gets no answer.
QObject *jobOwner()
{
    return QCoreApplication::instance();
}

} // namespace

QString SecretStore::passwordKey(const QString &user, const QString &server)
{
    return QStringLiteral("password:") + user + QLatin1Char('@') + server;
}

QString SecretStore::refreshTokenKey(const QString &provider, const QString &user)
{
    return QStringLiteral("oauth2:") + provider + QLatin1Char(':') + user;
}

SecretStore::SecretStore(QObject *parent) : QObject(parent) {}

SecretStore::~SecretStore() = default;

SecretStore::Outcome SecretStore::noteAnswer(int error)
{
    Outcome outcome = Outcome::NoKeyring;
    switch (static_cast<QKeychain::Error>(error)) {
    case QKeychain::NoError:
        outcome = Outcome::Done;
        break;
    case QKeychain::EntryNotFound:
        outcome = Outcome::NotFound;
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry:
        outcome = Outcome::Refused;
        break;
    // No backend, or a D-Bus error on the way to one: the session bus missing, no Secret
    // Service on it, a service that does not answer. QtKeychain gives these as OtherError.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        outcome = Outcome::NoKeyring;
        break;
    }
    if (!keyringAvailable) {
        keyringAvailable = outcome != Outcome::NoKeyring;
        emit availabilityKnown(*keyringAvailable);
    }
    return outcome;
}

void SecretStore::read(const QString &key, ReadAnswer answer)
{
    auto *job = new QKeychain::ReadPasswordJob(service(), jobOwner());
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, job, answer = std::move(answer)] {
        const Outcome outcome = noteAnswer(job->error());
        if (answer)
            answer(outcome, outcome == Outcome::Done ? job->binaryData() : QByteArray());
    });
    job->start();
}

void SecretStore::write(const QString &key, const QByteArray &secret, Answer answer)
{
    auto *job = new QKeychain::WritePasswordJob(service(), jobOwner());
    job->setKey(key);
    job->setBinaryData(secret);
    connect(job, &QKeychain::Job::finished, this, [this, job, answer = std::move(answer)] {
        const Outcome outcome = noteAnswer(job->error());
        if (answer)
            answer(outcome);
    });
    job->start();
}

void SecretStore::remove(const QString &key, Answer answer)
{
    auto *job = new QKeychain::DeletePasswordJob(service(), jobOwner());
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, job, answer = std::move(answer)] {
        const Outcome outcome = noteAnswer(job->error());
        if (answer)
            answer(outcome);
    });
    job->start();
}

void SecretStore::probe()
{
    if (keyringAvailable || probing)
        return;
    probing = true;
    read(QString::fromLatin1(kProbeKey), [this](Outcome, const QByteArray &) { probing = false; });
}

} // namespace vellmo
