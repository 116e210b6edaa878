#include "jobs/RsetJob.h"

#include "pop3/ResponseCodes.h"

namespace vellmo {

void RsetJob::start()
{
    report.status("Undoing deletions...");
    send({"rset"});
}

void RsetJob::replied(const Reply &reply)
{
    undone = reply.ok;
    finish();
    if (undone)
        return; // what the list shows now is the session's to say
    const QByteArray meaning = responseCodeMeaning(responseCode(reply.line));
    report.error("Undo refused: " + (meaning.isEmpty() ? QByteArray() : meaning + ": ") + "<Server> " + reply.line);
}

} // namespace vellmo
