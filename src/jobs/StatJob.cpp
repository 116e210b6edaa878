#include "jobs/StatJob.h"

#include "decode/Exceptions.h"
#include "decode/Text.h"

namespace vellmo {

void StatJob::replied(const Reply &reply)
{
    if (!reply.ok) {
        finish();
        report.progressHide();
        report.refusal(reply);
        return;
    }
    try {
        messages = textToInt(getToken(reply.line.toStdString(), 2, ' '));
    } catch (const ConvertError &e) {
        // A count we cannot read ends the listing; the connection stays usable.
        finish();
        report.progressHide();
        report.error(e.what());
        return;
    }
    finish();
}

} // namespace vellmo
