#include "jobs/SaslJob.h"

#include "pop3/ResponseCodes.h"

#include <utility>

namespace vellmo {

SaslJob::SaslJob(Pop3Connection &pop3, StatusReport &status, QByteArray mechanism)
    : Job(pop3, status), name(std::move(mechanism))
{
}

void SaslJob::start()
{
    report.status("Logging in...");
    report.progressStart(2);
    report.progressStep();
    // Always the command alone, never with an initial response: some servers take only this.
    Request request;
    request.command = "AUTH " + name;
    request.exchange = true;
    send(request);
}

void SaslJob::answer(const QByteArray &line)
{
    if (!answered) {
        answered = true;
        report.progressStep();
    }
    connection.respond(line);
}

void SaslJob::continued(const QByteArray &challenge)
{
    challenged(challenge);
}

void SaslJob::refused(const Reply &reply)
{
    result = Outcome::PasswordRefused;
    report.error("Sign-in refused: <Server> " + reply.line);
}

void SaslJob::replied(const Reply &reply)
{
    if (reply.ok) {
        if (!mayEnd())
            return fail("The server ended the sign-in without proving that it knows the password");
        result = Outcome::LoggedIn;
        return finish();
    }
    const ResponseCode code = responseCode(reply.line);
    if (code != ResponseCode::None && code != ResponseCode::Auth) {
        // A locked mailbox or a server in trouble is not the fields' fault.
        result = Outcome::Unavailable;
        report.refusal(reply);
    } else if (!answered) {
        // The mechanism itself was refused: no credentials were looked at.
        result = Outcome::Unavailable;
        report.error("Sign-in refused: <Server> " + reply.line);
    } else {
        refused(reply);
    }
    // As after "pass": the connection stays open, unless the server closes it after saying why.
    if (code != ResponseCode::None)
        connection.expectCloseAfterRefusal();
    finish();
}

} // namespace vellmo
