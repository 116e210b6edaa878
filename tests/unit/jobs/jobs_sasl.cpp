// The AUTH jobs: the exchange line by line (byte-exact), as a scripted server plays it - PLAIN,
// SCRAM-SHA-256 against a server that computes its side, XOAUTH2 and OAUTHBEARER with an
// accepted and a refused token - and refusals with and without response codes. The exchange's
// lines are secrets: none of them reaches the log or the status line.
#include "jobs/LoginJob.h"
#include "jobs/PasswordSaslJob.h"
#include "jobs/TokenSaslJob.h"
#include "JobScript.h"
#include "TestClasses.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The server's side of SCRAM-SHA-256 (RFC 5802, RFC 7677) for one exchange.
class ScramServer {
public:
    ScramServer(QByteArray password, QByteArray saltBytes, int iterations)
        : pass(std::move(password)), salt(std::move(saltBytes)), rounds(iterations)
    {
    }

    // The server-first message for the client-first (both base64).
    QByteArray first(const QByteArray &clientFirst64)
    {
        const QByteArray clientFirst = QByteArray::fromBase64(clientFirst64);
        gs2Header = clientFirst.left(clientFirst.indexOf("n=")); // "n,,"
        clientFirstBare = clientFirst.mid(gs2Header.size());
        const QByteArray clientNonce = field(clientFirstBare, 'r');
        serverFirst = "r=" + clientNonce + "S3rv3rN0nc3,s=" + salt.toBase64() + ",i=" + QByteArray::number(rounds);
        return serverFirst.toBase64();
    }

    // Whether the client-final proves the password; then the server-final ("v=...", base64).
    bool proves(const QByteArray &clientFinal64, QByteArray &serverFinal64)
    {
        const QByteArray clientFinal = QByteArray::fromBase64(clientFinal64);
        const qsizetype proofAt = clientFinal.indexOf(",p=");
        const QByteArray withoutProof = clientFinal.left(proofAt);
        const QByteArray proof = QByteArray::fromBase64(clientFinal.mid(proofAt + 3));
        const QByteArray authMessage = clientFirstBare + "," + serverFirst + "," + withoutProof;
        const QByteArray salted =
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pass, salt, rounds, 32);
        const QByteArray clientKey = hmac(salted, "Client Key");
        const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
        const QByteArray signature = hmac(storedKey, authMessage);
        QByteArray expected = clientKey;
        for (qsizetype i = 0; i < expected.size(); ++i)
            expected[i] = static_cast<char>(expected[i] ^ signature[i]);
        serverFinal64 = ("v=" + hmac(hmac(salted, "Server Key"), authMessage).toBase64()).toBase64();
        return withoutProof.startsWith("c=" + gs2Header.toBase64() + ",r=") && proof == expected;
    }

private:
    static QByteArray hmac(const QByteArray &key, const QByteArray &message)
    {
        return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
    }
    static QByteArray field(const QByteArray &message, char name)
    {
        for (const QByteArray &part : message.split(','))
            if (part.startsWith(QByteArray(1, name) + '='))
                return part.mid(2);
        return {};
    }

    QByteArray pass;
    QByteArray salt;
    int rounds;
    QByteArray gs2Header;
    QByteArray clientFirstBare;
    QByteArray serverFirst;
};

// How a SCRAM server ends the exchange.
enum class ScramEnd { Proved, WrongProof, NoProof };

// The joined log and status: where a secret must not show.
QByteArray everythingShown(const JobScript &s)
{
    return s.seen.log.join('\n') + '\n' + s.seen.status;
}

} // namespace


class TestJobsSasl : public QObject {
    Q_OBJECT

private slots:
    void plainExchange();
    void scramExchange_data();
    void scramExchange();
    void scramWrongPasswordRefused();
    void tokenExchange_data();
    void tokenExchange();
    void oauthBearerEscapesTheUser();
    void refusal_data();
    void refusal();
};

void TestJobsSasl::plainExchange()
{
    JobScript s;
    s.offer({"PIPELINING", "SASL PLAIN"});
    PasswordSaslJob &job = s.start<PasswordSaslJob>("PLAIN", "bob", "s3cr3t-pw");
    QCOMPARE(job.phase(), Phase::LoggingIn);
    QCOMPARE(s.sent(), QByteArrayList{"AUTH PLAIN"});
    QCOMPARE(s.seen.status, QByteArray("Logging in..."));
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, 2);
    QCOMPARE(s.seen.progressValue, 1);
    // No command goes ahead during the exchange, pipelining or not.
    QVERIFY(!s.connection.hasRoom());
    s.server("+ ");
    QCOMPARE(s.sent(), QByteArrayList{QByteArray("\0bob\0s3cr3t-pw", 14).toBase64()});
    QCOMPARE(s.seen.progressValue, 2);
    QVERIFY(!job.isFinished());
    s.server("+OK Logged in.");
    QVERIFY(job.isFinished());
    QCOMPARE(job.outcome(), SignInOutcome::LoggedIn);
    QCOMPARE(s.seen.log, (QByteArrayList{"Logging in...", "<Server> +OK Logged in."}));
    QVERIFY(!everythingShown(s).contains("s3cr3t-pw"));
    QVERIFY(!everythingShown(s).contains(QByteArray("\0bob\0s3cr3t-pw", 14).toBase64()));
    QVERIFY(s.connection.hasRoom());
}

void TestJobsSasl::scramExchange_data()
{
    QTest::addColumn<ScramEnd>("end");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("server-proves-itself") << ScramEnd::Proved << QByteArray("Logging in...");
    QTest::newRow("wrong-server-proof") << ScramEnd::WrongProof
                                        << QByteArray("Error - The server could not prove that it knows the password");
    QTest::newRow("ok-without-proof")
        << ScramEnd::NoProof
        << QByteArray("Error - The server ended the sign-in without proving that it knows the password");
}

// A server that cannot prove that it knows the password is not followed: the sign-in does not
// count, and the connection is dropped.
void TestJobsSasl::scramExchange()
{
    QFETCH(ScramEnd, end);
    QFETCH(QByteArray, status);

    JobScript s;
    ScramServer server("pencil-42", "salt-of-the-earth", 4096);
    PasswordSaslJob &job = s.start<PasswordSaslJob>("SCRAM-SHA-256", "user", "pencil-42");
    QCOMPARE(s.sent(), QByteArrayList{"AUTH SCRAM-SHA-256"});
    s.server("+");
    const QByteArrayList clientFirst = s.sent();
    QCOMPARE(clientFirst.size(), 1);
    QVERIFY(QByteArray::fromBase64(clientFirst[0]).startsWith("n,,n=user,r="));
    const QByteArray serverFirst = server.first(clientFirst[0]);
    s.server("+ " + serverFirst);
    const QByteArrayList clientFinal = s.sent();
    QCOMPARE(clientFinal.size(), 1);
    QByteArray serverFinal;
    QVERIFY(server.proves(clientFinal[0], serverFinal));
    if (end == ScramEnd::WrongProof)
        serverFinal = QByteArray("v=" + QByteArray(32, 'x').toBase64()).toBase64();
    if (end != ScramEnd::NoProof) {
        s.server("+ " + serverFinal);
        if (end == ScramEnd::Proved)
            QCOMPARE(s.sent(), QByteArrayList{""});
    }
    if (s.connection.isOpen())
        s.server("+OK Logged in.");
    QCOMPARE(s.seen.status, status);

    const QByteArray shown = everythingShown(s);
    for (const QByteArray &secret : {clientFirst[0], serverFirst, clientFinal[0], serverFinal, QByteArray("pencil-42")})
        QVERIFY(!shown.contains(secret));
    if (end == ScramEnd::Proved) {
        QVERIFY(job.isFinished());
        QCOMPARE(job.outcome(), SignInOutcome::LoggedIn);
        QVERIFY(s.connection.isOpen());
        return;
    }
    QVERIFY(!s.connection.isOpen());
    QVERIFY(job.outcome() != SignInOutcome::LoggedIn);
}

void TestJobsSasl::scramWrongPasswordRefused()
{
    JobScript s;
    ScramServer server("right-one", "salty", 4096);
    PasswordSaslJob &job = s.start<PasswordSaslJob>("SCRAM-SHA-256", "user", "wrong-one");
    s.sent();
    s.server("+ ");
    s.server("+ " + server.first(s.sent().value(0)));
    QByteArray serverFinal;
    QVERIFY(!server.proves(s.sent().value(0), serverFinal));
    s.server("-ERR [AUTH] Authentication failed.");
    QVERIFY(job.isFinished());
    QCOMPARE(job.outcome(), SignInOutcome::PasswordRefused);
    QCOMPARE(s.seen.status, QByteArray("Error - Sign-in refused: <Server> -ERR [AUTH] Authentication failed."));
    QVERIFY(s.connection.isOpen());
}

// challenge: what the server says of the token instead of "+OK" (empty: it accepts it).
void TestJobsSasl::tokenExchange_data()
{
    QTest::addColumn<TokenSaslJob::Mechanism>("mechanism");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<QByteArray>("error");

    const QByteArray xoauth2("user=me@example.org\x01" "auth=Bearer ya29.t0k3n\x01\x01");
    const QByteArray bearer("n,a=me@example.org,\x01" "auth=Bearer ya29.t0k3n\x01\x01");
    const QByteArray google = QByteArray(R"({"status":"401","schemes":"Bearer","scope":"https://mail.example/"})").toBase64();
    const QByteArray rfc7628 = QByteArray(R"({"status":"invalid_token","scope":"mail"})").toBase64();
    const QByteArray withError = QByteArray(R"({"status":"400","error":"expired\u0007 token"})").toBase64();
    using M = TokenSaslJob::Mechanism;
    QTest::newRow("xoauth2-accepted") << M::XOAuth2 << QByteArray("AUTH XOAUTH2") << xoauth2 << QByteArray()
                                      << QByteArray() << QByteArray();
    QTest::newRow("oauthbearer-accepted") << M::OAuthBearer << QByteArray("AUTH OAUTHBEARER") << bearer
                                          << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("xoauth2-refused") << M::XOAuth2 << QByteArray("AUTH XOAUTH2") << xoauth2 << google << QByteArray()
                                     << QByteArray("Error - Access token refused: status: 401");
    QTest::newRow("oauthbearer-refused") << M::OAuthBearer << QByteArray("AUTH OAUTHBEARER") << bearer << rfc7628
                                         << QByteArray("AQ==")
                                         << QByteArray("Error - Access token refused: status: invalid_token");
    QTest::newRow("both-fields-control-dropped")
        << M::XOAuth2 << QByteArray("AUTH XOAUTH2") << xoauth2 << withError << QByteArray()
        << QByteArray("Error - Access token refused: status: 400, error: expired token");
    QTest::newRow("no-json") << M::OAuthBearer << QByteArray("AUTH OAUTHBEARER") << bearer
                             << QByteArray("bm90IGpzb24=") << QByteArray("AQ==")
                             << QByteArray("Error - Access token refused: <Server> -ERR [AUTH] Invalid token");
}

void TestJobsSasl::tokenExchange()
{
    QFETCH(TokenSaslJob::Mechanism, mechanism);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, response);
    QFETCH(QByteArray, challenge);
    QFETCH(QByteArray, ending);
    QFETCH(QByteArray, error);

    JobScript s;
    TokenSaslJob &job = s.start<TokenSaslJob>(mechanism, "me@example.org", "ya29.t0k3n");
    QCOMPARE(s.sent(), QByteArrayList{command});
    QCOMPARE(s.seen.progressValue, 1);
    s.server("+ ");
    QCOMPARE(s.sent(), QByteArrayList{response.toBase64()});
    QCOMPARE(s.seen.progressValue, 2);
    if (challenge.isEmpty()) {
        s.server("+OK Logged in.");
        QCOMPARE(job.outcome(), SignInOutcome::LoggedIn);
        QCOMPARE(s.seen.status, QByteArray("Logging in..."));
    } else {
        s.server("+ " + challenge);
        QVERIFY(!job.isFinished());
        QCOMPARE(s.sent(), QByteArrayList{ending});
        s.server("-ERR [AUTH] Invalid token");
        QCOMPARE(job.outcome(), SignInOutcome::TokenRefused);
        QCOMPARE(s.seen.status, error);
    }
    QVERIFY(job.isFinished());
    QVERIFY(s.connection.isOpen());
    const QByteArray shown = everythingShown(s);
    QVERIFY(!shown.contains("ya29.t0k3n"));
    QVERIFY(!shown.contains(response.toBase64()));
    if (!challenge.isEmpty())
        QVERIFY(!shown.contains(challenge));
}

// RFC 7628 takes the user as RFC 5801 writes a name: "," and "=" escaped.
void TestJobsSasl::oauthBearerEscapesTheUser()
{
    QCOMPARE(TokenSaslJob::initialResponse(TokenSaslJob::Mechanism::OAuthBearer, "a,b=c", "T"),
             QByteArray("n,a=a=2Cb=3Dc,\x01" "auth=Bearer T\x01\x01"));
    QCOMPARE(TokenSaslJob::initialResponse(TokenSaslJob::Mechanism::XOAuth2, "a,b=c", "T"),
             QByteArray("user=a,b=c\x01" "auth=Bearer T\x01\x01"));
}

// answered: whether the credentials went out before the refusal; outcome as an int of
// SignInOutcome.
void TestJobsSasl::refusal_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("error");

    const int password = static_cast<int>(SignInOutcome::PasswordRefused);
    const int unavailable = static_cast<int>(SignInOutcome::Unavailable);
    QTest::newRow("no-code") << false << true << QByteArray("-ERR Authentication failed.") << password
                             << QByteArray("Error - Sign-in refused: <Server> -ERR Authentication failed.");
    QTest::newRow("auth-code") << false << true << QByteArray("-ERR [AUTH] Authentication failed.") << password
                               << QByteArray("Error - Sign-in refused: <Server> -ERR [AUTH] Authentication failed.");
    QTest::newRow("in-use") << false << true << QByteArray("-ERR [IN-USE] Mailbox is locked") << unavailable
                            << QByteArray("Error - The mailbox is in use by another session (perhaps another mail "
                                          "program); try again later: <Server> -ERR [IN-USE] Mailbox is locked");
    QTest::newRow("sys-temp") << false << true << QByteArray("-ERR [SYS/TEMP] try later") << unavailable
                              << QByteArray("Error - The server has a temporary problem; try again later: <Server> "
                                            "-ERR [SYS/TEMP] try later");
    QTest::newRow("mechanism-refused") << false << false << QByteArray("-ERR Unsupported authentication mechanism.")
                                       << unavailable
                                       << QByteArray("Error - Sign-in refused: <Server> -ERR Unsupported "
                                                     "authentication mechanism.");
    QTest::newRow("token-no-continuation")
        << true << true << QByteArray("-ERR [AUTH] Invalid token") << static_cast<int>(SignInOutcome::TokenRefused)
        << QByteArray("Error - Access token refused: <Server> -ERR [AUTH] Invalid token");
    QTest::newRow("token-sys-temp") << true << true << QByteArray("-ERR [SYS/TEMP] later") << unavailable
                                    << QByteArray("Error - The server has a temporary problem; try again later: "
                                                  "<Server> -ERR [SYS/TEMP] later");
}

void TestJobsSasl::refusal()
{
    QFETCH(bool, token);
    QFETCH(bool, answered);
    QFETCH(QByteArray, refusal);
    QFETCH(int, outcome);
    QFETCH(QByteArray, error);

    JobScript s;
    SaslJob *job = nullptr;
    if (token)
        job = &s.start<TokenSaslJob>(TokenSaslJob::Mechanism::XOAuth2, "bob", "tok");
    else
        job = &s.start<PasswordSaslJob>("PLAIN", "bob", "pw");
    s.sent();
    if (answered) {
        s.server("+ ");
        QCOMPARE(s.sent().size(), 1);
    }
    const qsizetype mark = s.seen.log.size();
    s.server(refusal);
    QVERIFY(job->isFinished());
    QCOMPARE(static_cast<int>(job->outcome()), outcome);
    QCOMPARE(s.seen.status, error);
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"<Server> " + refusal, error}));
    QVERIFY(s.connection.isOpen());
    QVERIFY(s.sent().isEmpty());
    // Nothing is awaited: no time-out follows, and another sign-in may start.
    s.ticks(60);
    QCOMPARE(s.seen.logSince(mark).size(), 2);
    s.start<LoginJob>("bob", "pw");
    QCOMPARE(s.sent(), QByteArrayList{"user bob"});
}

VELLMO_TEST_CLASS(TestJobsSasl);
#include "jobs_sasl.moc"
