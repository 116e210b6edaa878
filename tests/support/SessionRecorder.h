// Everything a session emits, kept as plain data for the tests to read: what its report and
// its connection show (see ReportRecorder), the fields asked for attention, and the reader
// windows of the retrievals it started.
#pragma once

#include "ReportRecorder.h"
#include "session/Pop3Session.h"

#include <QList>

namespace vellmo::test {

class SessionRecorder : public ReportRecorder {
    Q_OBJECT

public:
    explicit SessionRecorder(Pop3Session &session);

    QList<Field> attention;
};

} // namespace vellmo::test
