#include "session/OpeningStep.h"

#include "net/SocketErrors.h"
#include "session/LoginStep.h"

namespace vellmo {

namespace {

constexpr char kNotSent[] = "Password not sent over an unencrypted connection";

QByteArray errorText(std::int32_t code)
{
    return QByteArray::fromStdString(SocketError{code}.text());
}

} // namespace

OpeningStep::OpeningStep(StepContext &context) : Step(context) {}

void OpeningStep::start()
{
    if (ctx.security().implicitTls()) {
        stage = Stage::Handshake;
        ctx.startTls();
    } else {
        awaitGreeting();
    }
}

void OpeningStep::awaitGreeting()
{
    stage = Stage::Greeting;
    ctx.send({}); // nothing to send: the server speaks first
}

void OpeningStep::askCapabilities(Stage next)
{
    stage = next;
    listed.clear();
    ctx.send({"capa", true});
}

void OpeningStep::replied(const Reply &reply)
{
    switch (stage) {
    case Stage::Greeting:
        if (!reply.ok) {
            ctx.finish();
            ctx.reportRefusal(reply);
        } else if (ctx.security().capabilitiesWanted()) {
            askCapabilities(Stage::Capa);
        } else {
            logIn();
        }
        return;
    case Stage::Capa:
    case Stage::CapaAgain:
        // An old server knows no CAPA: it offers nothing, the multi-line reply never comes.
        if (!reply.ok)
            capabilitiesKnown();
        return;
    case Stage::Stls:
        if (reply.ok) {
            stage = Stage::StlsHandshake;
            ctx.startTls();
        } else {
            // Offered, then refused: the password stays here.
            ctx.dropConnection(errorText(kTlsStlsRefused));
        }
        return;
    case Stage::Handshake:
    case Stage::StlsHandshake:
    case Stage::Consent:
        return;
    }
}

void OpeningStep::dataLine(const QByteArray &line)
{
    listed << line;
}

void OpeningStep::dataEnd()
{
    capabilitiesKnown();
}

void OpeningStep::capabilitiesKnown()
{
    const ConnectionSecurity &security = ctx.security();
    ctx.capabilities() = Capabilities::fromLines(listed);
    if (security.isEncrypted())
        return logIn();
    if (ctx.capabilities().stls) {
        stage = Stage::Stls;
        ctx.send({"stls"});
        return;
    }
    if (security.stlsRequired())
        return ctx.dropConnection(errorText(kTlsNoStls));
    switch (security.unencryptedLogin()) {
    case ConnectionSecurity::Consent::Yes:
        return logIn();
    case ConnectionSecurity::Consent::No:
        return ctx.dropConnection(kNotSent);
    case ConnectionSecurity::Consent::Ask:
        stage = Stage::Consent;
        ctx.askUnencryptedLogin();
        return;
    }
}

void OpeningStep::encrypted()
{
    if (stage == Stage::Handshake)
        awaitGreeting();
    else if (stage == Stage::StlsHandshake)
        askCapabilities(Stage::CapaAgain);
}

void OpeningStep::consent(bool allowed)
{
    if (stage != Stage::Consent)
        return;
    if (allowed)
        logIn();
    else
        ctx.dropConnection(kNotSent);
}

void OpeningStep::logIn()
{
    ctx.handOver(std::make_unique<LoginStep>(ctx));
}

} // namespace vellmo
