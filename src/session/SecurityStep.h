// Protecting the connection before the password goes out. Implicit TLS: the handshake, then
// the greeting. On a plain connection, after the greeting: CAPA, and when it lists STLS, STLS,
// the handshake and CAPA once more (what came before TLS is not trusted). Without STLS, the
// user's choice decides: go on, ask first, or refuse.
#pragma once

#include "session/Step.h"

namespace vellmo {

class SecurityStep : public Step {
public:
    enum class Start { Handshake, Capabilities };
    SecurityStep(StepContext &context, Start start);

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;
    void encrypted() override;
    void consent(bool allowed) override;

private:
    enum class Stage { Handshake, Capa, Stls, StlsHandshake, CapaAgain, Consent };
    void askCapabilities(Stage next);
    void capabilitiesKnown();
    void logIn();

    Stage stage;
    QByteArrayList listed;
};

} // namespace vellmo
