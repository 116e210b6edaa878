#include "jobs/DeleteJob.h"

#include "decode/Text.h"

#include <algorithm>

namespace vellmo {

DeleteJob::DeleteJob(Pop3Connection &pop3, StatusReport &status, MessageList &messages,
                     std::vector<std::uint32_t> chosen)
    : Job(pop3, status), list(messages), numbers(std::move(chosen))
{
}

void DeleteJob::start()
{
    const auto count = static_cast<std::int32_t>(numbers.size());
    report.status(QByteArray::fromStdString("Deleting " + pluralText(count, "message", "messages") + "..."));
    report.progressStart(count);
    // The bar counts the message whose reply is awaited.
    report.progressStep();
    sendAhead();
}

void DeleteJob::sendAhead()
{
    while (!refusal && sent < numbers.size() && connection.hasRoom()) {
        const std::uint32_t number = numbers[sent++];
        send({"dele " + QByteArray::number(number)});
        setMark(number, true);
    }
}

void DeleteJob::setMark(std::uint32_t number, bool marked)
{
    const int index = list.mailbox().indexOf(number);
    if (index >= 0)
        list.change(index, [marked](Message &message) { message.deletionSent = marked; });
}

void DeleteJob::replied(const Reply &reply)
{
    const std::uint32_t number = numbers[next++];
    if (reply.ok) {
        accepted.push_back(number);
    } else {
        setMark(number, false);
        if (!refusal)
            refusal = reply;
    }
    // After a refusal, the replies to commands already sent are still awaited: the server
    // may have accepted them.
    if (next == sent && (refusal || sent == numbers.size()))
        return end();
    if (!refusal) {
        report.progressStep();
        sendAhead();
    }
}

void DeleteJob::end()
{
    std::vector<int> indexes;
    for (const std::uint32_t number : accepted) {
        const int index = list.mailbox().indexOf(number);
        if (index >= 0)
            indexes.push_back(index);
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    removed.reserve(indexes.size());
    for (const int index : indexes)
        removed.push_back(list.mailbox().at(index));
    // Gone before the job ends: what follows it finds the list as the server has it.
    list.remove(indexes);
    finish();
    report.progressHide();
    if (refusal)
        report.refusal(*refusal);
    else
        report.messageCount(list.mailbox().count());
}

} // namespace vellmo
