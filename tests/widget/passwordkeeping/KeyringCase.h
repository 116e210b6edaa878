// What the keyring tests share: which case the program runs in, and a store's answers
// waited for.
#pragma once

#include "secrets/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <optional>

namespace vellmo::test::keyring {

// VELLMO_TEST_KEYRING: "available" on a bus with a keyring, "none" on one without; nothing
// when the program was not started through with-keyring.sh.
inline std::optional<bool> keyringExpected()
{
    const QByteArray value = qgetenv("VELLMO_TEST_KEYRING");
    if (value == "available")
        return true;
    if (value == "none")
        return false;
    return std::nullopt;
}

// One request's answer, once it came.
struct Answered {
    bool came = false;
    SecretStore::Outcome outcome = SecretStore::Outcome::Refused;
    QByteArray secret;
};

// The store's answer to a read, write or remove, waited for.
inline Answered readSecret(SecretStore &store, const QString &key)
{
    Answered answered;
    store.read(key, [&answered](SecretStore::Outcome outcome, const QByteArray &secret) {
        answered = {true, outcome, secret};
    });
    if (!QTest::qWaitFor([&answered] { return answered.came; }, 20000))
        qWarning("the keyring did not answer a read");
    return answered;
}

inline Answered writeSecret(SecretStore &store, const QString &key, const QByteArray &secret)
{
    Answered answered;
    store.write(key, secret, [&answered](SecretStore::Outcome outcome) { answered = {true, outcome, {}}; });
    if (!QTest::qWaitFor([&answered] { return answered.came; }, 20000))
        qWarning("the keyring did not answer a write");
    return answered;
}

inline Answered removeSecret(SecretStore &store, const QString &key)
{
    Answered answered;
    store.remove(key, [&answered](SecretStore::Outcome outcome) { answered = {true, outcome, {}}; });
    if (!QTest::qWaitFor([&answered] { return answered.came; }, 20000))
        qWarning("the keyring did not answer a removal");
    return answered;
}

} // namespace vellmo::test::keyring
