/*
 * Records whether the greeting was "+OK", derives the server's quirks from its line, and finishes
 * the job before reporting any refusal.
 */
#include "jobs/GreetingJob.h"

namespace vellmo {

void GreetingJob::replied(const Reply &reply)
{
    ok = reply.ok;
    connection.setQuirks(ServerQuirks::fromGreeting(reply.line));
    finish();
    if (!ok)
        report.refusal(reply);
}

} // namespace vellmo
