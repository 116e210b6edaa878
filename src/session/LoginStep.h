// The greeting and the login: "user" with the user name, then "pass" with the password. On a
// connection still to be protected, the greeting hands over to the security step, which
// hands back for "user".
#pragma once

#include "session/Step.h"

namespace vellmo {

class LoginStep : public Step {
public:
    // Greeting: a new connection, whose greeting comes first. User: the login starts at once
    // with "user" (after the security step, or again on Enter in the user or password field).
    enum class Start { Greeting, User };
    LoginStep(StepContext &context, Start start);

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;
    void replied(const Reply &reply) override;

private:
    enum class Stage { Greeting, User, Pass };
    void sendUser();

    Stage stage;
};

} // namespace vellmo
