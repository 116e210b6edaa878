// AUTH (RFC 5034): a sign-in as a SASL exchange. The job sends "AUTH" and the mechanism's name
// alone, the server answers with continuations ("+ " and base64, perhaps nothing), each
// answered with one line of the mechanism's, until the server ends the exchange with "+OK" or
// "-ERR". No other command goes out meanwhile, and the exchange's lines are never logged or
// shown. As with "user" and "pass", the status line says "Logging in..." and the progress
// bar counts two steps: the command, and the credentials sent. A refusal is reported with the
// server's words ("Error - Sign-in refused: <Server> -ERR ..."), or with what its response
// code means where it names one other than [AUTH]; the connection stays open. A mechanism
// refused before any credentials went out is no fault of the user's fields (Unavailable).
// The mechanisms themselves are the subclasses'.
#pragma once

#include "jobs/Job.h"
#include "jobs/SignInOutcome.h"

namespace vellmo {

class SaslJob : public Job {
    Q_OBJECT

public:
    using Outcome = SignInOutcome;

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;
    Outcome outcome() const { return result; }
    // The mechanism named after AUTH ("SCRAM-SHA-256", "XOAUTH2"...).
    const QByteArray &mechanism() const { return name; }

protected:
    SaslJob(Pop3Connection &connection, StatusReport &report, QByteArray mechanism);

    // The server's challenge (base64 as sent, empty for a bare "+"): the mechanism answers it
    // with answer(), or ends the connection with fail() when it cannot go on.
    virtual void challenged(const QByteArray &challenge) = 0;
    // Whether the exchange may end with "+OK" now: a mechanism that expects the server to
    // prove itself says no until it has.
    virtual bool mayEnd() const { return true; }
    // The server refused after the credentials went out (no response code but [AUTH]): the
    // outcome, and the words for the error, are the mechanism's.
    virtual void refused(const Reply &reply);
    // Sends one line of the exchange (base64, or empty); the first moves the bar on.
    void answer(const QByteArray &line);

    Outcome result = Outcome::Pending;

private:
    void replied(const Reply &reply) override;
    void continued(const QByteArray &challenge) override;

    QByteArray name;
    bool answered = false;
};

} // namespace vellmo
