#include "session/RetrieveStep.h"

namespace vellmo {

RetrieveStep::RetrieveStep(StepContext &context, std::uint32_t messageNumber)
    : Step(context), number(messageNumber)
{
}

void RetrieveStep::start()
{
    const QByteArray text = QByteArray::number(number);
    const int index = ctx.mailbox().indexOf(number);
    const qint64 size = index >= 0 ? ctx.mailbox().at(index).size : -1;
    if (size > ctx.limits().messageSize) {
        ctx.finish();
        ctx.reportError(tooLarge());
        return;
    }
    ctx.report("Retrieving message " + text + "...");
    // A message listed without a size counts as complete from the start.
    ctx.progressStart(size < 0 ? 0 : size);
    ctx.readerOpened(number);
    ctx.send({"retr " + text, true, true, true});
}

QByteArray RetrieveStep::tooLarge() const
{
    return "Message " + QByteArray::number(number) + " is too large to read (over " + limitText(ctx.limits().messageSize)
           + ")";
}

void RetrieveStep::replied(const Reply &reply)
{
    if (reply.ok) {
        ctx.readerShown();
        return;
    }
    ctx.readerRefused();
    ctx.finish();
    ctx.progressHide();
    ctx.reportRefusal(reply);
}

void RetrieveStep::dataLine(const QByteArray &line)
{
    received += line.size() + 2;
    if (received > ctx.limits().messageSize) {
        ctx.dropConnection(tooLarge());
        return;
    }
    lines.append(line);
    lineEnds.append(lines.size());
    uncounted += line.size() + 2;
}

void RetrieveStep::endOfArrival()
{
    if (uncounted > 0) {
        ctx.progressStep(uncounted);
        uncounted = 0;
    }
    if (lineEnds.isEmpty())
        return;
    ctx.readerLines(lines, lineEnds);
    lines.clear();
    lineEnds.clear();
}

void RetrieveStep::dataEnd()
{
    endOfArrival();
    ctx.finish();
    ctx.progressHide();
    ctx.report("Done");
    ctx.readerComplete();
}

void RetrieveStep::abandoned()
{
    // The window keeps what arrived and can be closed.
    endOfArrival();
    ctx.readerComplete();
}

} // namespace vellmo
