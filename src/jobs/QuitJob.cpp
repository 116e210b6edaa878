#include "jobs/QuitJob.h"

namespace vellmo {

void QuitJob::replied(const Reply &reply)
{
    if (!reply.ok) {
        // The server did not commit: the connection stays usable and the deletions still wait.
        finish();
        report.refusal(reply);
        return;
    }
    commitAccepted = true;
    report.status("Changes applied");
    connection.close();
    finish();
}

} // namespace vellmo
