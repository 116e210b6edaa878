// The greeting and the login: "user" with the user name, then "pass" with the password.
#pragma once

#include "session/Step.h"

namespace vellmo {

class LoginStep : public Step {
public:
    // awaitGreeting: a new connection, whose greeting comes first; otherwise the login
    // starts again at once with "user" (Enter in the user or password field).
    LoginStep(StepContext &context, bool awaitGreeting);

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;
    void replied(const Reply &reply) override;

private:
    enum class Stage { Greeting, User, Pass };
    void sendUser();

    Stage stage;
};

} // namespace vellmo
