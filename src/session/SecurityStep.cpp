#include "session/SecurityStep.h"

#include "net/SocketErrors.h"
#include "session/LoginStep.h"

namespace vellmo {

namespace {

QByteArray errorText(std::int32_t code)
{
    return QByteArray::fromStdString(SocketError{code}.text());
}

} // namespace

SecurityStep::SecurityStep(StepContext &context, Start start)
    : Step(context), stage(start == Start::Handshake ? Stage::Handshake : Stage::Capa)
{
}

void SecurityStep::start()
{
    if (stage == Stage::Handshake)
        ctx.startTls();
    else
        askCapabilities(Stage::Capa);
}

void SecurityStep::askCapabilities(Stage next)
{
    stage = next;
    listed.clear();
    ctx.send({"capa", true});
}

void SecurityStep::replied(const Reply &reply)
{
    switch (stage) {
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

void SecurityStep::dataLine(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    listed << (space < 0 ? line : line.left(space)).toUpper();
}

void SecurityStep::dataEnd()
{
    capabilitiesKnown();
}

void SecurityStep::capabilitiesKnown()
{
    ConnectionSecurity &security = ctx.security();
    security.setCapabilities(listed);
    if (security.isEncrypted())
        return logIn();
    if (security.offers("STLS")) {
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
        return ctx.dropConnection("Password not sent over an unencrypted connection");
    case ConnectionSecurity::Consent::Ask:
        stage = Stage::Consent;
        ctx.askUnencryptedLogin();
        return;
    }
}

void SecurityStep::encrypted()
{
    if (stage == Stage::Handshake)
        ctx.handOver(std::make_unique<LoginStep>(ctx, LoginStep::Start::Greeting));
    else if (stage == Stage::StlsHandshake)
        askCapabilities(Stage::CapaAgain);
}

void SecurityStep::consent(bool allowed)
{
    if (stage != Stage::Consent)
        return;
    if (allowed)
        logIn();
    else
        ctx.dropConnection("Password not sent over an unencrypted connection");
}

void SecurityStep::logIn()
{
    ctx.handOver(std::make_unique<LoginStep>(ctx, LoginStep::Start::User));
}

} // namespace vellmo
