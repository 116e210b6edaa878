// GreetingJob and LoginJob: the server's greeting, whose status word must be exact, then
// "user" and "pass", counted by the progress bar; refusals (of the greeting, the login, and of
// the listing that follows it) reported at once, after which the connection stays open for
// another try.
#include "jobs/GreetingJob.h"
#include "jobs/LoginJob.h"
#include "JobScript.h"
#include "session/Listing.h"
#include "SessionNames.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Where a refusal arrives.
enum class Refused { Greeting, Stat, List };

} // namespace

Q_DECLARE_METATYPE(Refused)
Q_DECLARE_METATYPE(vellmo::LoginJob::Outcome)

class TestJobsLogin : public QObject {
    Q_OBJECT

private slots:
    void greetingThenLogin();
    void statusWordIsExactAndCaseSensitive_data();
    void statusWordIsExactAndCaseSensitive();
    void refusalEndsAtOnceWithServerWords_data();
    void refusalEndsAtOnceWithServerWords();
    void refusalWithCodeSaysWhy();
    void refusedLoginKeepsConnection_data();
    void refusedLoginKeepsConnection();
    void loginAtOnceWhereCommandsGoAhead_data();
    void loginAtOnceWhereCommandsGoAhead();
};

void TestJobsLogin::greetingThenLogin()
{
    JobScript s;
    GreetingJob &greeting = s.start<GreetingJob>();
    QCOMPARE(greeting.phase(), Phase::LoggingIn);
    QVERIFY(s.sent().isEmpty()); // the server speaks first
    s.server("+OK POP3 ready");
    QVERIFY(greeting.isFinished());
    QVERIFY(greeting.accepted());
    QVERIFY(!s.seen.progressVisible);

    LoginJob &login = s.start<LoginJob>("bob", "s3cr3t-pw");
    QCOMPARE(s.sent(), QByteArrayList{"user bob"});
    QCOMPARE(s.seen.status, QByteArray("Logging in..."));
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, 2);
    QCOMPARE(s.seen.progressValue, 1);
    s.server("+OK");
    QCOMPARE(s.sent(), QByteArrayList{"pass s3cr3t-pw"});
    QCOMPARE(s.seen.progressValue, 2);
    QVERIFY(!login.isFinished());
    s.server("+OK logged in");
    QVERIFY(login.isFinished());
    QCOMPARE(login.outcome(), LoginJob::Outcome::LoggedIn);
    QVERIFY(s.sent().isEmpty());
    QCOMPARE(s.seen.log,
             (QByteArrayList{"<Server> +OK POP3 ready", "Logging in...", "<Server> +OK", "<Server> +OK logged in"}));
    // Commands are never logged: the password shows nowhere.
    QVERIFY(!s.seen.log.join('\n').contains("s3cr3t-pw"));
}

// greeting: the server's first line; accepted: whether the login follows; status: what the
// status line then says (empty: nothing was reported, the greeting is still awaited).
void TestJobsLogin::statusWordIsExactAndCaseSensitive_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("plus-ok") << QByteArray("+OK") << true << QByteArray("Logging in...");
    QTest::newRow("plus-ok-with-text") << QByteArray("+OK hello there") << true << QByteArray("Logging in...");
    QTest::newRow("lower-case-ok") << QByteArray("+ok hello") << false << QByteArray();
    QTest::newRow("comma-after-ok") << QByteArray("+OK, hello") << false << QByteArray();
    QTest::newRow("text-glued-to-ok") << QByteArray("+OKhello") << false << QByteArray();
    QTest::newRow("ok-without-plus") << QByteArray("OK hello") << false << QByteArray();
    QTest::newRow("refusal") << QByteArray("-ERR busy") << false << QByteArray("Error - <Server> -ERR busy");
    QTest::newRow("lower-case-refusal") << QByteArray("-err busy") << false << QByteArray();
    QTest::newRow("colon-after-refusal") << QByteArray("-ERR: busy") << false << QByteArray();
}

void TestJobsLogin::statusWordIsExactAndCaseSensitive()
{
    QFETCH(QByteArray, greeting);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, status);

    JobScript s;
    GreetingJob &job = s.start<GreetingJob>();
    s.server(greeting);
    // The greeting's lines are logged, also those that are no status line.
    QCOMPARE(s.seen.log.value(0), "<Server> " + greeting);
    QCOMPARE(job.accepted(), accepted);
    if (accepted)
        s.start<LoginJob>("bob", "secret");
    QCOMPARE(s.sent(), accepted ? QByteArrayList{"user bob"} : QByteArrayList{});
    QCOMPARE(s.seen.status, status);
    if (!status.isEmpty())
        return;

    // An ignored line leaves the greeting awaited.
    QCOMPARE(s.seen.log.size(), 1);
    QVERIFY(!job.isFinished());
    s.server("+OK ready");
    QVERIFY(job.accepted());
    QVERIFY(job.isFinished());
}

void TestJobsLogin::refusalEndsAtOnceWithServerWords_data()
{
    QTest::addColumn<Refused>("at");
    QTest::addColumn<QByteArrayList>("logged");

    QTest::newRow("greeting-refused") << Refused::Greeting
                                      << QByteArrayList{"<Server> -ERR no way", "Error - <Server> -ERR no way"};
    QTest::newRow("stat-refused") << Refused::Stat
                                  << QByteArrayList{"<Server> -ERR no way", "Error - <Server> -ERR no way"};
    // The status line of the list reply is not logged; the refusal shows it.
    QTest::newRow("list-refused") << Refused::List << QByteArrayList{"Error - <Server> -ERR no way"};
}

// What a response code means comes before the server's words, for any command.
void TestJobsLogin::refusalWithCodeSaysWhy()
{
    JobScript s;
    s.start<Listing>();
    QCOMPARE(s.sent(), QByteArrayList{"stat"});
    const qsizetype mark = s.seen.log.size();
    s.server("-ERR [SYS/TEMP] Maildir unreadable");
    const QByteArray error = "Error - The server has a temporary problem; try again later: <Server> -ERR [SYS/TEMP] "
                             "Maildir unreadable";
    QCOMPARE(s.seen.status, error);
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"<Server> -ERR [SYS/TEMP] Maildir unreadable", error}));
}

void TestJobsLogin::refusalEndsAtOnceWithServerWords()
{
    QFETCH(Refused, at);
    QFETCH(QByteArrayList, logged);

    JobScript s;
    Job *job = nullptr;
    if (at == Refused::Greeting) {
        job = &s.start<GreetingJob>();
    } else {
        job = &s.start<Listing>();
        QCOMPARE(s.sent(), QByteArrayList{"stat"});
        if (at == Refused::List) {
            s.server("+OK 2 200");
            QCOMPARE(s.sent(), QByteArrayList{"list"});
        }
    }
    const qsizetype mark = s.seen.log.size();

    s.server("-ERR no way");
    QCOMPARE(s.seen.status, QByteArray("Error - <Server> -ERR no way"));
    QCOMPARE(s.seen.logSince(mark), logged);
    QVERIFY(job->isFinished());
    if (at == Refused::Greeting)
        QVERIFY(!static_cast<GreetingJob *>(job)->accepted());
    else
        QVERIFY(!static_cast<Listing *>(job)->succeeded());
    QVERIFY(!s.seen.progressVisible);
    QVERIFY(s.sent().isEmpty());
    // No 30-second wait follows.
    s.ticks(60);
    QCOMPARE(s.seen.logSince(mark), logged);
    QCOMPARE(s.seen.status, QByteArray("Error - <Server> -ERR no way"));

    // The connection stays usable.
    QVERIFY(s.connection.isOpen());
    s.start<LoginJob>("bob", "secret");
    QCOMPARE(s.sent(), QByteArrayList{"user bob"});
}

void TestJobsLogin::refusedLoginKeepsConnection_data()
{
    QTest::addColumn<bool>("atPass");
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<LoginJob::Outcome>("outcome");
    QTest::addColumn<int>("barValue");

    const QByteArray inUse("Error - The mailbox is in use by another session (perhaps another mail program); try "
                           "again later");
    const QByteArray temporary("Error - The server has a temporary problem; try again later");
    QTest::newRow("user-refused") << false << QByteArray("-ERR no such thing") << QByteArray("Error - Invalid username")
                                  << LoginJob::Outcome::UserRefused << 1;
    QTest::newRow("pass-refused") << true << QByteArray("-ERR no such thing") << QByteArray("Error - Invalid password")
                                  << LoginJob::Outcome::PasswordRefused << 2;
    // Response codes (RFC 2449, RFC 3206) say why, in any letter case; a code more specific
    // than a known one means what its parent means.
    QTest::newRow("pass-in-use") << true << QByteArray("-ERR [IN-USE] Mailbox is locked") << inUse
                                 << LoginJob::Outcome::Unavailable << 2;
    QTest::newRow("pass-in-use-lower") << true << QByteArray("-ERR [in-use] locked") << inUse
                                       << LoginJob::Outcome::Unavailable << 2;
    QTest::newRow("user-in-use") << false << QByteArray("-ERR [IN-USE] locked") << inUse
                                 << LoginJob::Outcome::Unavailable << 1;
    QTest::newRow("pass-login-delay")
        << true << QByteArray("-ERR [LOGIN-DELAY] wait 15 minutes")
        << QByteArray("Error - The server allows no new login this soon after the last one; try again later")
        << LoginJob::Outcome::Unavailable << 2;
    QTest::newRow("pass-sys-temp") << true << QByteArray("-ERR [SYS/TEMP] try later") << temporary
                                   << LoginJob::Outcome::Unavailable << 2;
    QTest::newRow("pass-sys-temp-sub") << true << QByteArray("-ERR [SYS/TEMP/QUOTA] later") << temporary
                                       << LoginJob::Outcome::Unavailable << 2;
    QTest::newRow("pass-sys-perm")
        << true << QByteArray("-ERR [SYS/PERM] account disabled")
        << QByteArray("Error - The server has a problem that trying again will not mend; ask its administrator")
        << LoginJob::Outcome::Unavailable << 2;
    QTest::newRow("pass-auth") << true << QByteArray("-ERR [AUTH] Authentication failed")
                               << QByteArray("Error - The server did not accept the user name or password")
                               << LoginJob::Outcome::PasswordRefused << 2;
    // No code, an unknown one, one not right after the status word, an unclosed one, or a
    // bare "SYS": the described texts.
    QTest::newRow("pass-unknown-code") << true << QByteArray("-ERR [XYZZY] no") << QByteArray("Error - Invalid password")
                                       << LoginJob::Outcome::PasswordRefused << 2;
    QTest::newRow("pass-code-later") << true << QByteArray("-ERR mailbox [IN-USE]")
                                     << QByteArray("Error - Invalid password") << LoginJob::Outcome::PasswordRefused
                                     << 2;
    QTest::newRow("pass-unclosed") << true << QByteArray("-ERR [IN-USE locked") << QByteArray("Error - Invalid password")
                                   << LoginJob::Outcome::PasswordRefused << 2;
    QTest::newRow("pass-bare-sys") << true << QByteArray("-ERR [SYS] down") << QByteArray("Error - Invalid password")
                                   << LoginJob::Outcome::PasswordRefused << 2;
}

void TestJobsLogin::refusedLoginKeepsConnection()
{
    QFETCH(bool, atPass);
    QFETCH(QByteArray, refusal);
    QFETCH(QByteArray, error);
    QFETCH(LoginJob::Outcome, outcome);
    QFETCH(int, barValue);

    JobScript s;
    LoginJob &refused = s.start<LoginJob>("bob", "wrong");
    if (atPass)
        s.server("+OK");
    s.sent();
    const qsizetype mark = s.seen.log.size();

    s.server(refusal);
    QCOMPARE(s.seen.status, error);
    QCOMPARE(s.seen.logSince(mark), (QByteArrayList{"<Server> " + refusal, error}));
    QVERIFY(refused.isFinished());
    QCOMPARE(refused.outcome(), outcome);
    QVERIFY(s.connection.isOpen());
    QVERIFY(s.net.isOpen());
    // The bar stays where the login left it.
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, 2);
    QCOMPARE(s.seen.progressValue, barValue);
    QVERIFY(s.sent().isEmpty());
    // Nothing is awaited: no time-out follows.
    s.ticks(60);
    QCOMPARE(s.seen.logSince(mark).size(), 2);

    // Another login on the same connection starts from "user" again.
    LoginJob &again = s.start<LoginJob>("alice", "better");
    QCOMPARE(s.seen.status, QByteArray("Logging in..."));
    QVERIFY(s.seen.progressVisible);
    QCOMPARE(s.seen.progressMaximum, 2);
    QCOMPARE(s.seen.progressValue, 1);
    QCOMPARE(s.sent(), QByteArrayList{"user alice"});
    s.server("+OK");
    QCOMPARE(s.sent(), QByteArrayList{"pass better"});
    s.server("+OK welcome");
    QCOMPARE(again.outcome(), LoginJob::Outcome::LoggedIn);
    QCOMPARE(s.net.connects.size(), 1);
    QCOMPARE(s.net.closes, 0);
}

// replies: to user and to pass, as the server sends them.
void TestJobsLogin::loginAtOnceWhereCommandsGoAhead_data()
{
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<LoginJob::Outcome>("outcome");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("barValue");

    QTest::newRow("logged-in") << QByteArrayList{"+OK", "+OK welcome"} << LoginJob::Outcome::LoggedIn
                               << QByteArray("Logging in...") << 2;
    QTest::newRow("user-refused") << QByteArrayList{"-ERR who?", "-ERR no user"} << LoginJob::Outcome::UserRefused
                                  << QByteArray("Error - Invalid username") << 1;
    QTest::newRow("pass-refused") << QByteArrayList{"+OK", "-ERR wrong"} << LoginJob::Outcome::PasswordRefused
                                  << QByteArray("Error - Invalid password") << 2;
}

// A server that takes commands ahead gets the password with the user name, a round trip
// sooner; the job ends once both are answered, so that no reply is left for a later command.
void TestJobsLogin::loginAtOnceWhereCommandsGoAhead()
{
    QFETCH(QByteArrayList, replies);
    QFETCH(LoginJob::Outcome, outcome);
    QFETCH(QByteArray, status);
    QFETCH(int, barValue);

    JobScript s;
    s.offer({"PIPELINING"});
    LoginJob &login = s.start<LoginJob>("bob", "secret");
    QCOMPARE(s.sent(), (QByteArrayList{"user bob", "pass secret"}));
    s.server(replies[0]);
    QVERIFY(!login.isFinished());
    QCOMPARE(s.connection.inFlight(), 1);
    s.server(replies[1]);
    QVERIFY(login.isFinished());
    QCOMPARE(login.outcome(), outcome);
    QCOMPARE(s.connection.inFlight(), 0);
    QCOMPARE(s.seen.status, status);
    QCOMPARE(s.seen.progressValue, barValue);
    QVERIFY(s.sent().isEmpty());
    QVERIFY(s.connection.isOpen());
}

VELLMO_TEST_CLASS(TestJobsLogin);
#include "jobs_login.moc"
