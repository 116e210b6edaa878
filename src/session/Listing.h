// The listing after the login: "stat" for the count ("Checking messages..."), "list" for the
// numbers and sizes, which fill the message list, and, where the server offers UIDL, the unique
// ids. Where the server offers pipelining, the three commands go out at once; any other server
// gets one at a time, and no list after a count of no messages. The progress bar counts the
// list's lines against the count.
#pragma once

#include "jobs/Job.h"
#include "mailbox/MessageList.h"

#include <QPointer>

namespace vellmo {

class ListJob;
class UidlJob;

class Listing : public Job {
    Q_OBJECT

public:
    Listing(Pop3Connection &connection, StatusReport &report, MessageList &list);

    Phase phase() const override { return Phase::Listing; }
    void start() override;
    // Whether the listing went through to its end (a refusal, or a count that cannot be read,
    // has been reported), and whether it found messages.
    bool succeeded() const { return ok; }
    bool foundMessages() const { return found; }

signals:
    // The server said how many messages there are: whether Read and Delete may act once the
    // listing is over.
    void counted(bool foundMessages);

private:
    // Starts a unit of the listing; the listing ends once every unit has.
    template <typename Unit>
    Unit *begin(Unit *unit);
    void statEnded(std::optional<std::int32_t> count);
    void sendList();
    void sendUidl();
    // What the pipelined commands bring is read, not listed.
    void discard();
    void unitEnded();

    MessageList &list;
    // Until they end.
    QPointer<ListJob> lister;
    QPointer<UidlJob> idLister;
    int running = 0;
    bool listSent = false;
    bool listComplete = false;
    bool idsSent = false;
    bool ok = false;
    bool found = false;
};

} // namespace vellmo
