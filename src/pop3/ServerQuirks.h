// What some servers do unlike the others, told from their greeting, and what the program does
// about it.
#pragma once

#include <QByteArray>

namespace vellmo {

struct ServerQuirks {
    // The server counts a message fetched with "retr" as downloaded once the session ends, and
    // then applies the user's web setting to it (archive, mark read, even delete): reading is
    // done with "top" covering the whole message, which it does not count.
    bool retrCountsAsDownload = false;

    static ServerQuirks fromGreeting(const QByteArray &greeting)
    {
        ServerQuirks quirks;
        // Deliberate: Gmail's POP3 greets with "+OK Gpop ready" and acts on every retr.
        quirks.retrCountsAsDownload = greeting.startsWith("+OK Gpop ");
        return quirks;
    }
};

} // namespace vellmo
