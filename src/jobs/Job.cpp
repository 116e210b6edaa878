#include "jobs/Job.h"

namespace vellmo {

Job::Job(Pop3Connection &pop3, StatusReport &status) : connection(pop3), report(status) {}

void Job::finish()
{
    if (done)
        return;
    done = true;
    emit finished();
}

} // namespace vellmo
