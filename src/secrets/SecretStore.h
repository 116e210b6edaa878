// Secrets kept in the system keyring (the Secret Service of GNOME Keyring or KWallet, reached
// through QtKeychain) under the service "Vellmo": a password under passwordKey(), a refresh
// token under refreshTokenKey(). Every request answers later, on the thread's event loop,
// through its callback: done, not found, no keyring (nothing answers on the session bus, or
// no backend at all), or refused (the keyring answered but would not do it, a dismissed
// unlock prompt say). A keyring that is locked asks the user to unlock it. No secret is ever
// logged.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vellmo {

class SecretStore : public QObject {
    Q_OBJECT

public:
    // How a request ended.
    enum class Outcome {
        Done,      ///< written, read or removed
        NotFound,  ///< there is no such entry
        NoKeyring, ///< no keyring answered
        Refused    ///< the keyring answered but refused
    };

    using Answer = std::function<void(Outcome outcome)>;
    // secret: what was read; empty unless outcome is Done.
    using ReadAnswer = std::function<void(Outcome outcome, const QByteArray &secret)>;

    // The service every entry is kept under.
    static constexpr char kService[] = "Vellmo";

    // "password:" + user + "@" + server, server as the settings keep it.
    static QString passwordKey(const QString &user, const QString &server);
    // "oauth2:" + provider + ":" + user.
    static QString refreshTokenKey(const QString &provider, const QString &user);

    explicit SecretStore(QObject *parent = nullptr);
    ~SecretStore() override;

    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;

    // Requests end in their answer unless the store is destroyed first; an empty answer is
    // allowed. The secret is kept byte for byte.
    void read(const QString &key, ReadAnswer answer);
    void write(const QString &key, const QByteArray &secret, Answer answer);
    void remove(const QString &key, Answer answer);

    // Whether a keyring answers: unknown until the first answer to any request (probe()
    // makes one), then that first answer for the store's life.
    std::optional<bool> available() const { return keyringAvailable; }
    // Asks the keyring for an entry no one writes, unless its availability is known or a
    // probe is under way; availabilityKnown follows.
    void probe();

signals:
    // Once, at the first answer of the keyring or of its absence.
    void availabilityKnown(bool available);

private:
    Outcome noteAnswer(int error);

    std::optional<bool> keyringAvailable;
    bool probing = false;
};

} // namespace vellmo
