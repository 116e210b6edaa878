#include "session/QuitStep.h"

namespace vellmo {

void QuitStep::start()
{
    ctx.send({"quit"});
}

void QuitStep::replied(const Reply &reply)
{
    if (reply.ok) {
        ctx.report("Changes applied");
        ctx.awaitAnother();
        return;
    }
    // The server did not commit: the connection stays usable and the deletions still wait.
    ctx.finish();
    ctx.reportRefusal(reply);
}

} // namespace vellmo
