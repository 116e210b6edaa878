#include "session/Opening.h"

#include "jobs/CapaJob.h"
#include "jobs/GreetingJob.h"
#include "jobs/StlsJob.h"
#include "jobs/Utf8Job.h"

namespace vellmo {

namespace {

constexpr char kNotSent[] = "Password not sent over an unencrypted connection";
constexpr char kTokenNotSent[] = "Access token not sent over an unencrypted connection";

} // namespace

void Opening::start()
{
    if (!connection.security().implicitTls())
        return awaitGreeting();
    connect(&connection, &Pop3Connection::encrypted, this, &Opening::awaitGreeting, Qt::SingleShotConnection);
    connection.startTls();
}

void Opening::run(Job *unit, void (Opening::*then)())
{
    current = unit;
    connect(unit, &Job::finished, this, [this, then] {
        current = nullptr;
        (this->*then)();
    });
    startUnit(unit);
}

void Opening::abandon()
{
    if (current)
        current->abandon();
}

void Opening::awaitGreeting()
{
    auto *greeting = new GreetingJob(connection, report);
    connect(greeting, &Job::finished, this, [this, greeting] { greetingAccepted = greeting->accepted(); });
    run(greeting, &Opening::greeted);
}

void Opening::greeted()
{
    if (!greetingAccepted)
        return finish(); // reported in the server's words; the connection stays open
    if (connection.security().capabilitiesWanted())
        askCapabilities();
    else
        logIn();
}

void Opening::askCapabilities()
{
    run(new CapaJob(connection, report), &Opening::capabilitiesKnown);
}

void Opening::capabilitiesKnown()
{
    const ConnectionSecurity &security = connection.security();
    if (security.isEncrypted())
        return logIn();
    if (connection.capabilities().stls)
        return run(new StlsJob(connection, report), &Opening::askCapabilities);
    // Someone between may have struck STLS from the list: a server that has spoken TLS before
    // gets no password without it, and nobody is asked.
    if (security.tlsExpected())
        return fail(QByteArray::fromStdString(SocketError{kTlsDowngraded}.text()));
    if (security.stlsRequired())
        return fail(QByteArray::fromStdString(SocketError{kTlsNoStls}.text()));
    if (sendsToken && !security.isLoopback() && security.options().security != Security::None)
        return fail(kTokenNotSent);
    switch (security.unencryptedLogin()) {
    case ConnectionSecurity::Consent::Yes:
        return logIn();
    case ConnectionSecurity::Consent::No:
        return fail(kNotSent);
    case ConnectionSecurity::Consent::Ask:
        asking = true;
        emit consentNeeded();
        return;
    }
}

void Opening::consent(bool allowed)
{
    if (!asking || isFinished())
        return;
    asking = false;
    if (allowed)
        logIn();
    else
        fail(kNotSent);
}

void Opening::logIn()
{
    // Before the login, as RFC 6856 wants it, and once.
    if (connection.capabilities().utf8 && !utf8Asked) {
        utf8Asked = true;
        return run(new Utf8Job(connection, report), &Opening::logIn);
    }
    ready = true;
    finish();
}

} // namespace vellmo
