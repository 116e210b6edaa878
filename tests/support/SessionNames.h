// The session's phases and fields by name in Qt Test failure messages (a failed comparison of
// phases prints "Listing" and "Ready", not numbers), and both usable as data-table columns.
#pragma once

#include "jobs/Job.h"
#include "session/Pop3Session.h"

#include <QByteArray>
#include <QMetaType>

namespace vellmo {

// Found by argument-dependent lookup, so QCOMPARE's printing picks them up.
inline char *toString(Phase phase)
{
    static const char *const names[] = {"Disconnected", "LookingUp",  "Connecting", "LoggingIn", "Listing",
                                        "FetchingHeaders", "Retrieving", "Deleting", "Quitting", "Undoing",
                                        "Previewing", "Ready"};
    return qstrdup(names[static_cast<int>(phase)]);
}

inline char *toString(Field field)
{
    static const char *const names[] = {"UserName", "Password", "Server"};
    return qstrdup(names[static_cast<int>(field)]);
}

} // namespace vellmo

Q_DECLARE_METATYPE(vellmo::Phase)
Q_DECLARE_METATYPE(vellmo::Field)
Q_DECLARE_METATYPE(vellmo::Security)
