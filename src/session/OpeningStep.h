// The opening of a connection, up to the login. Where TLS speaks from the first byte, the
// handshake comes first; then the greeting. Unless the user chose no encryption, CAPA follows;
// on a plain connection that lists STLS: STLS, the handshake and CAPA once more (what came
// before TLS is not trusted). What the latest CAPA offered holds for the connection. Without STLS, the user's choice decides: go on, ask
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
    QByteArrayList listed; ///< the lines of the latest CAPA reply
};

} // namespace vellmo
