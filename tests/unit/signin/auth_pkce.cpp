// The PKCE code verifier and its S256 challenge.
#include "auth/Pkce.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;

class TestAuthPkce : public QObject {
    Q_OBJECT

private slots:
    void challengeOfTheRfcExample()
    {
        // RFC 7636, appendix B.
        QCOMPARE(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void verifierForm_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("length");
        QTest::newRow("default") << 64 << 64;
        QTest::newRow("shortest") << 43 << 43;
        QTest::newRow("longest") << 128 << 128;
        QTest::newRow("too-short-clamped") << 10 << 43;
        QTest::newRow("too-long-clamped") << 500 << 128;
    }

    void verifierForm()
    {
        QFETCH(int, asked);
        QFETCH(int, length);
        const QByteArray verifier = makeCodeVerifier(asked);
        QCOMPARE(verifier.size(), length);
        for (const char c : verifier) {
            const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                    c == '-' || c == '.' || c == '_' || c == '~';
            QVERIFY2(unreserved, verifier.constData());
        }
        // The challenge: 32 bytes of SHA-256 in base64url without padding.
        const QByteArray challenge = codeChallenge(verifier);
        QCOMPARE(challenge.size(), 43);
        QVERIFY(!challenge.contains('=') && !challenge.contains('+') && !challenge.contains('/'));
    }

    void verifiersDiffer()
    {
        QVERIFY(makeCodeVerifier() != makeCodeVerifier());
    }
};

VELLMO_TEST_CLASS(TestAuthPkce);
#include "auth_pkce.moc"
