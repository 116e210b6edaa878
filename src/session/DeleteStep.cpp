#include "session/DeleteStep.h"

#include "decode/Text.h"

#include <algorithm>

namespace vellmo {

DeleteStep::DeleteStep(StepContext &context, std::vector<std::uint32_t> chosen)
    : Step(context), numbers(std::move(chosen))
{
}

void DeleteStep::start()
{
    const auto count = static_cast<std::int32_t>(numbers.size());
    ctx.report(QByteArray::fromStdString("Deleting " + pluralText(count, "message", "messages") + "..."));
    ctx.progressStart(count);
    sendNext();
}

void DeleteStep::sendNext()
{
    ctx.progressStep();
    const std::uint32_t number = numbers[next];
    ctx.send({"dele " + QByteArray::number(number)});
    setMark(number, true);
}

void DeleteStep::setMark(std::uint32_t number, bool sent)
{
    const int index = ctx.mailbox().indexOf(number);
    if (index >= 0)
        ctx.changeMessage(index, [sent](Message &message) { message.deletionSent = sent; });
}

void DeleteStep::replied(const Reply &reply)
{
    const std::uint32_t number = numbers[next];
    if (!reply.ok) {
        setMark(number, false);
        ctx.finish();
        removeAccepted();
        ctx.reportRefusal(reply);
        return;
    }
    accepted.push_back(number);
    if (++next < numbers.size()) {
        sendNext();
        return;
    }
    ctx.finish();
    removeAccepted();
    ctx.reportMessageCount();
}

void DeleteStep::removeAccepted()
{
    std::vector<int> indexes;
    for (const std::uint32_t number : accepted) {
        const int index = ctx.mailbox().indexOf(number);
        if (index >= 0)
            indexes.push_back(index);
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    ctx.removeMessages(indexes);
    ctx.progressHide();
    if (!accepted.empty())
        ctx.deletionsLeft();
}

} // namespace vellmo
