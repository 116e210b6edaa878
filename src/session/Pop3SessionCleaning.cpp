// The session's part in cleaning a mailbox: undoing deletions before Apply, previews, the
// refresh that lists the mailbox anew on a new connection, and headers fetched again for the
// junk rules.
#include "session/Pop3Session.h"

#include "jobs/HeaderJob.h"
#include "jobs/PreviewJob.h"
#include "jobs/QuitJob.h"
#include "jobs/RsetJob.h"

#include <QMetaObject>

#include <utility>

namespace vellmo {

void Pop3Session::undoDeletions()
{
    if (waitForPreview([this] { undoDeletions(); }))
        return;
    if (!isConnected() || isBusy() || deleted.isEmpty())
        return;
    run(new RsetJob(pop3, status), [this](RsetJob &rset) {
        if (!rset.accepted())
            return; // reported: the deletions still wait
        putBackDeleted();
        status.messageCount(list.mailbox().count());
    });
}

void Pop3Session::putBackDeleted()
{
    deleted.putBack(list);
    done.deletedMessages = false;
}

void Pop3Session::preview(std::uint32_t number, int lines)
{
    if (lines < 0 || !canReadAndDelete() || list.mailbox().indexOf(number) < 0)
        return;
    waiting.preview = Waiting::Preview{number, lines, listings};
    goOn();
}

bool Pop3Session::waitForPreview(std::function<void()> action)
{
    if (!isPreviewing())
        return false;
    waiting.action = std::move(action);
    return true;
}

void Pop3Session::goOn()
{
    if (running || !isConnected())
        return;
    if (waiting.action) {
        const std::function<void()> action = std::exchange(waiting.action, nullptr);
        action();
        if (running)
            return;
    }
    if (!waiting.preview)
        return;
    const Waiting::Preview asked = *std::exchange(waiting.preview, std::nullopt);
    if (asked.listing != listings || !canReadAndDelete() || list.mailbox().indexOf(asked.number) < 0)
        return; // the listing it was for is gone, or the message left it
    auto *job = new PreviewJob(pop3, status, asked.number, asked.lines);
    connect(job, &PreviewJob::ready, this, &Pop3Session::previewReady);
    connect(job, &PreviewJob::refused, this, &Pop3Session::previewFailed);
    run(job, [](PreviewJob &) {});
}

void Pop3Session::refresh()
{
    if (waitForPreview([this] { refresh(); }))
        return;
    if (!canRefresh())
        return;
    renewal.headers = deleted.headersByUniqueId(list.mailbox());
    if (!isConnected())
        return reconnect();
    renewal.leaving = true;
    if (deleted.isEmpty())
        return leave();
    run(new RsetJob(pop3, status), [this](RsetJob &rset) {
        if (!rset.accepted())
            return connectAgain(); // refused (reported): closed without quit, nothing is committed
        putBackDeleted();
        leave();
    });
}

void Pop3Session::leave()
{
    // The server's close is awaited (ended): a server that locks the mailbox for the session
    // frees it only then. Once the job has ended, the server refused quit or did not close in
    // time.
    run(new QuitJob(pop3, status, QuitJob::Purpose::Leave), [this](QuitJob &) { connectAgain(); });
}

void Pop3Session::connectAgain()
{
    if (pop3.state() != Pop3Connection::State::Closed)
        pop3.close();
    renewal.leaving = false;
    renewal.queued = true;
    forgetConnection();
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A disconnect or a Connect of the user's own since then has ended the refresh.
            if (std::exchange(renewal.queued, false))
                reconnect();
        },
        Qt::QueuedConnection);
}

void Pop3Session::reconnect()
{
    if (account.reached && pop3.state() == Pop3Connection::State::Closed && !running)
        pop3.open(account.server, account.options);
    noteState();
}

void Pop3Session::setKeptFields(std::vector<std::string> lowerCaseNames)
{
    account.keptFields = std::move(lowerCaseNames);
}

void Pop3Session::fetchHeaders(bool everyMessage)
{
    if (waitForPreview([this, everyMessage] { fetchHeaders(everyMessage); }))
        return;
    if (!canReadAndDelete() || isBusy() || list.mailbox().isEmpty())
        return;
    startHeaders(everyMessage);
}

} // namespace vellmo
