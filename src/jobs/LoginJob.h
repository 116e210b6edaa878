// "user" and "pass" (RFC 1939): pass once user is accepted, or both at once to a server that
// takes commands ahead. While they are on their way the progress bar counts them (1 of 2, then
// 2 of 2). A refusal of either is reported as "Error - Invalid username" or "Error - Invalid
// password", or, where the server names why (a response code such as "[IN-USE]"), in words
// that say so; the connection stays open, so that the user can correct the field, or wait,
// and log in again.
#pragma once

#include "jobs/Job.h"
#include "jobs/SignInOutcome.h"

namespace vellmo {

class LoginJob : public Job {
    Q_OBJECT

public:
    // Never TokenRefused: a token never goes with "pass".
    using Outcome = SignInOutcome;

    LoginJob(Pop3Connection &connection, StatusReport &report, QByteArray user, QByteArray password);

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;
    Outcome outcome() const { return result; }

private:
    void sendPassword();
    void replied(const Reply &reply) override;

    QByteArray user;
    QByteArray password;
    bool passSent = false;
    int replies = 0;
    Outcome result = Outcome::Pending;
    QByteArray refusal; ///< the refusing status line
};

} // namespace vellmo
