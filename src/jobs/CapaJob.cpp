#include "jobs/CapaJob.h"

namespace vellmo {

void CapaJob::start()
{
    connection.setCapabilities({});
    send({"capa", true});
}

void CapaJob::replied(const Reply &reply)
{
    // An old server knows no CAPA: the multi-line reply never comes.
    if (!reply.ok)
        finish();
}

void CapaJob::dataEnd()
{
    connection.setCapabilities(Capabilities::fromLines(listed));
    finish();
}

} // namespace vellmo
