#include "session/Listing.h"

#include "jobs/ListJob.h"
#include "jobs/StatJob.h"
#include "jobs/UidlJob.h"

namespace vellmo {

Listing::Listing(Pop3Connection &pop3, StatusReport &status, MessageList &messages)
    : Job(pop3, status), list(messages)
{
}

template <typename Unit>
Unit *Listing::begin(Unit *unit)
{
    ++running;
    connect(unit, &Job::finished, this, [this] {
        --running;
        unitEnded();
    });
    return startUnit(unit);
}

void Listing::start()
{
    report.status("Checking messages...");
    auto *stat = new StatJob(connection, report);
    connect(stat, &Job::finished, this, [this, stat] { statEnded(stat->count()); });
    begin(stat);
    // A server that takes commands ahead of their replies gets the whole listing at once.
    const Capabilities &offered = connection.capabilities();
    if (offered.pipelining) {
        sendList();
        if (offered.uidl)
            sendUidl();
    }
}

void Listing::statEnded(std::optional<std::int32_t> count)
{
    if (!count)
        return discard(); // reported
    ok = true;
    if (*count < 1) {
        // An empty mailbox: rows of an earlier connection must not be counted as its messages.
        list.clear();
        emit counted(false);
        return discard();
    }
    found = true;
    emit counted(true);
    // The bar counts list lines against the count.
    report.progressStart(*count);
    list.clear();
    if (!listSent)
        sendList();
}

void Listing::sendList()
{
    listSent = true;
    auto *job = new ListJob(connection, report, list);
    connect(job, &Job::finished, this, [this, job] { listComplete = job->complete(); });
    lister = begin(job);
}

void Listing::sendUidl()
{
    idsSent = true;
    idLister = begin(new UidlJob(connection, report, list));
}

void Listing::discard()
{
    if (lister)
        lister->discard();
    if (idLister)
        idLister->discard();
}

void Listing::unitEnded()
{
    if (running > 0)
        return;
    if (found && !listComplete)
        ok = false; // refused, and reported
    else if (found && !idsSent && connection.capabilities().uidl)
        return sendUidl();
    finish();
}

} // namespace vellmo
