// The opening of a connection, up to the login. Where TLS speaks from the first byte, the
// handshake comes first; then the greeting. On a plain connection (unless the user chose no
// encryption) CAPA follows, and when it lists STLS: STLS, the handshake and CAPA once more
// (what came before TLS is not trusted). Without STLS, the user's choice decides: go on, ask
// first, or refuse. Then the login step takes over.
#pragma once

#include "session/Step.h"

namespace vellmo {

class OpeningStep : public Step {
public:
    explicit OpeningStep(StepContext &context);

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;
    void encrypted() override;
    void consent(bool allowed) override;

private:
    enum class Stage { Handshake, Greeting, Capa, Stls, StlsHandshake, CapaAgain, Consent };
    void awaitGreeting();
    void askCapabilities(Stage next);
    void capabilitiesKnown();
    void logIn();

    Stage stage = Stage::Greeting;
    QByteArrayList listed; ///< what the latest CAPA offered (first words, upper case)
};

} // namespace vellmo
