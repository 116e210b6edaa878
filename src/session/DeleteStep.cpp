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
    // The bar counts the message whose reply is awaited.
    ctx.progressStep();
    sendAhead();
}

void DeleteStep::sendAhead()
{
    for (int room = refusal ? 0 : ctx.roomAhead(); room > 0 && sent < numbers.size(); --room) {
        const std::uint32_t number = numbers[sent++];
        ctx.send({"dele " + QByteArray::number(number)});
        setMark(number, true);
    }
}

void DeleteStep::setMark(std::uint32_t number, bool marked)
{
    const int index = ctx.mailbox().indexOf(number);
    if (index >= 0)
        ctx.changeMessage(index, [marked](Message &message) { message.deletionSent = marked; });
}

void DeleteStep::replied(const Reply &reply)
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
        ctx.progressStep();
        sendAhead();
    }
}

void DeleteStep::end()
{
    ctx.finish();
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
    if (refusal)
        ctx.reportRefusal(*refusal);
    else
        ctx.reportMessageCount();
}

} // namespace vellmo
