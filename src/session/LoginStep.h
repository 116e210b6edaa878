// The login: "user" with the user name, then "pass" with the password; then the listing. It
// follows the opening of a connection, or starts again on Enter in the user or password field.
#pragma once

#include "session/Step.h"

namespace vellmo {

class LoginStep : public Step {
public:
    explicit LoginStep(StepContext &context);

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;
    void replied(const Reply &reply) override;

private:
    enum class Stage { User, Pass };

    Stage stage = Stage::User;
};

} // namespace vellmo
