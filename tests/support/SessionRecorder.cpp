/*
 * Records a Pop3Session through ReportRecorder, adds the fields it asks attention for, and follows
 * each RetrieveJob it starts as a reader window.
 */
#include "SessionRecorder.h"

#include "jobs/RetrieveJob.h"

namespace vellmo::test {

SessionRecorder::SessionRecorder(Pop3Session &session)
    : ReportRecorder(session.report(), session.connection(), &session)
{
    connect(&session, &Pop3Session::attentionNeeded, this, [this](Field field) { attention.append(field); });
    connect(&session, &Pop3Session::retrievalStarted, this, &SessionRecorder::follow);
}

} // namespace vellmo::test
