#include "jobs/LoginJob.h"

#include "pop3/ResponseCodes.h"

#include <utility>

namespace vellmo {

LoginJob::LoginJob(Pop3Connection &pop3, StatusReport &status, QByteArray userName, QByteArray secret)
    : Job(pop3, status), user(std::move(userName)), password(std::move(secret))
{
}

void LoginJob::start()
{
    report.status("Logging in...");
    report.progressStart(2);
    report.progressStep();
    send({"user " + user});
    // A server that takes commands ahead gets the password with the user name, a round trip
    // sooner; it answers both, in order.
    if (connection.capabilities().pipelining)
        sendPassword();
}

void LoginJob::sendPassword()
{
    passSent = true;
    send({"pass " + password});
}

void LoginJob::replied(const Reply &reply)
{
    ++replies;
    if (replies == 1) {
        if (!reply.ok) {
            result = Outcome::UserRefused;
            refusal = reply.line;
            if (passSent)
                return; // the reply to pass is still to come
        } else {
            report.progressStep();
            if (!passSent)
                return sendPassword();
            return;
        }
    } else if (result == Outcome::Pending) {
        result = reply.ok ? Outcome::LoggedIn : Outcome::PasswordRefused;
        if (!reply.ok)
            refusal = reply.line;
    }
    // A locked mailbox or a server in trouble is not the fields' fault: the user hears why,
    // not that the password was wrong.
    const ResponseCode code = responseCode(refusal);
    if (code != ResponseCode::None && code != ResponseCode::Auth)
        result = Outcome::Unavailable;
    finish();
    // The bar stays where it is and the connection stays open: the user corrects the field (or
    // waits) and presses Enter in it to try again.
    if (code != ResponseCode::None) {
        report.error(responseCodeMeaning(code));
        // Dovecot, for one, closes after a mailbox found locked.
        connection.expectCloseAfterRefusal();
    }
    else if (result == Outcome::UserRefused)
        report.error("Invalid username");
    else if (result == Outcome::PasswordRefused)
        report.error("Invalid password");
}

} // namespace vellmo
