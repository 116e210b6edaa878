// The secret store on a real keyring and on a bus without one: a secret written, read back
// byte for byte and removed; entries that are not there; whether a keyring answers, known
// after the first answer; and the names of the entries.
#include "KeyringCase.h"
#include "TestClasses.h"
#include "secrets/SecretStore.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test::keyring;
using Outcome = SecretStore::Outcome;

class TestSecretStore : public QObject {
    Q_OBJECT

    bool withKeyring = false;

private slots:
    void initTestCase()
    {
        const std::optional<bool> expected = keyringExpected();
        QVERIFY2(expected, "run through tests/support/with-keyring.sh, which sets VELLMO_TEST_KEYRING");
        withKeyring = *expected;
    }

    void keys()
    {
        QCOMPARE(SecretStore::passwordKey(QStringLiteral("bob"), QStringLiteral("pop.example.org:995")),
                 QStringLiteral("password:bob@pop.example.org:995"));
        QCOMPARE(SecretStore::refreshTokenKey(QStringLiteral("google"), QStringLiteral("bob@example.org")),
                 QStringLiteral("oauth2:google:bob@example.org"));
    }

    void probeAnswersOnce()
    {
        SecretStore store;
        QVERIFY(!store.available());
        QSignalSpy known(&store, &SecretStore::availabilityKnown);
        QElapsedTimer clock;
        clock.start();
        store.probe();
        store.probe();
        QVERIFY(known.wait(20000));
        // A bus with no keyring on it answers at once; the window waits for this answer.
        if (!withKeyring)
            QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(known.count(), 1);
        QCOMPARE(known.first().first().toBool(), withKeyring);
        QCOMPARE(store.available(), std::optional<bool>(withKeyring));
        // Later answers leave it as it is.
        readSecret(store, QStringLiteral("password:nobody@nowhere"));
        store.probe();
        QCoreApplication::processEvents();
        QCOMPARE(known.count(), 1);
    }

    void writeReadRemove()
    {
        SecretStore store;
        const QString key = SecretStore::passwordKey(QStringLiteral("carol"), QStringLiteral("pop.example.org:995"));
        // Every byte value, zero and line breaks included.
        QByteArray secret;
        for (int code = 0; code < 256; ++code)
            secret += static_cast<char>(code);
        const Outcome none = Outcome::NoKeyring;
        QCOMPARE(readSecret(store, key).outcome, withKeyring ? Outcome::NotFound : none);
        QCOMPARE(writeSecret(store, key, secret).outcome, withKeyring ? Outcome::Done : none);
        const Answered read = readSecret(store, key);
        QCOMPARE(read.outcome, withKeyring ? Outcome::Done : none);
        QCOMPARE(read.secret, withKeyring ? secret : QByteArray());
        // A second store sees it: it is in the keyring, not in the store.
        SecretStore other;
        QCOMPARE(readSecret(other, key).secret, withKeyring ? secret : QByteArray());
        QCOMPARE(writeSecret(store, key, "replaced").outcome, withKeyring ? Outcome::Done : none);
        QCOMPARE(readSecret(store, key).secret, withKeyring ? QByteArray("replaced") : QByteArray());
        QCOMPARE(removeSecret(store, key).outcome, withKeyring ? Outcome::Done : none);
        QCOMPARE(readSecret(store, key).outcome, withKeyring ? Outcome::NotFound : none);
        QCOMPARE(store.available(), std::optional<bool>(withKeyring));
    }

    void entriesAreSeparate()
    {
        if (!withKeyring)
            QSKIP("needs a keyring");
        SecretStore store;
        const QString password = SecretStore::passwordKey(QStringLiteral("bob"), QStringLiteral("a.example.org"));
        const QString token = SecretStore::refreshTokenKey(QStringLiteral("google"), QStringLiteral("bob"));
        QCOMPARE(writeSecret(store, password, "one").outcome, Outcome::Done);
        QCOMPARE(writeSecret(store, token, "two").outcome, Outcome::Done);
        QCOMPARE(readSecret(store, password).secret, QByteArray("one"));
        QCOMPARE(readSecret(store, token).secret, QByteArray("two"));
        QCOMPARE(removeSecret(store, token).outcome, Outcome::Done);
        QCOMPARE(readSecret(store, password).secret, QByteArray("one"));
        QCOMPARE(removeSecret(store, password).outcome, Outcome::Done);
    }

    void destroyedWithRequestsUnderWay()
    {
        bool answered = false;
        {
            SecretStore store;
            store.read(QStringLiteral("password:bob@gone"), [&answered](Outcome, const QByteArray &) { answered = true; });
        }
        // The answer, when it comes, finds no one.
        SecretStore probe;
        QSignalSpy known(&probe, &SecretStore::availabilityKnown);
        probe.probe();
        QVERIFY(known.wait(20000));
        QVERIFY(!answered);
    }
};

VELLMO_TEST_CLASS(TestSecretStore);

#include "passwordkeeping_store.moc"
