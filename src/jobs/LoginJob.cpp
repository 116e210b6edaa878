#include "jobs/LoginJob.h"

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
}

void LoginJob::replied(const Reply &reply)
{
    if (!passSent && reply.ok) {
        report.progressStep();
        passSent = true;
        send({"pass " + password});
        return;
    }
    result = reply.ok ? Outcome::LoggedIn : passSent ? Outcome::PasswordRefused : Outcome::UserRefused;
    finish();
    // The bar stays where it is and the connection stays open: the user corrects the field and
    // presses Enter in it to try again.
    if (result == Outcome::UserRefused)
        report.error("Invalid username");
    else if (result == Outcome::PasswordRefused)
        report.error("Invalid password");
}

} // namespace vellmo
