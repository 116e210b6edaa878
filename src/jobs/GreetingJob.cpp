#include "jobs/GreetingJob.h"

namespace vellmo {

void GreetingJob::replied(const Reply &reply)
{
    ok = reply.ok;
    finish();
    if (!ok)
        report.refusal(reply);
}

} // namespace vellmo
