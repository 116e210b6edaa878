#include "jobs/QuitJob.h"

namespace vellmo {

QuitJob::QuitJob(Pop3Connection &pop3, StatusReport &status, Purpose why) : Job(pop3, status), purpose(why) {}

void QuitJob::replied(const Reply &reply)
{
    if (!reply.ok) {
        // The server did not commit: the connection stays usable and the deletions still wait.
        finish();
        report.refusal(reply);
        return;
    }
    if (purpose == Purpose::Leave) {
        // The server's close is no news: the status line keeps what it shows.
        leaveAccepted = awaitingClose = true;
        connection.expectCloseAfterRefusal();
        connect(&connection.watchdog(), &Watchdog::ticked, this, &QuitJob::waited);
        connection.watchdog().restart();
        return;
    }
    commitAccepted = true;
    report.status("Changes applied");
    connection.close();
    finish();
}

void QuitJob::waited(int ticks)
{
    // The ticks of a later connection are none of this job's.
    if (!awaitingClose || ticks < kLeaveTicks)
        return;
    awaitingClose = false;
    connection.close();
    finish();
}

} // namespace vellmo
