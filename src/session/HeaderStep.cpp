#include "session/HeaderStep.h"

#include "decode/EncodedWords.h"
#include "decode/Exceptions.h"
#include "decode/HeaderDate.h"
#include "decode/HeaderFields.h"


namespace vellmo {

HeaderStep::HeaderStep(StepContext &context) : Step(context)
{
    const Mailbox &mailbox = ctx.mailbox();
    numbers.reserve(static_cast<std::size_t>(mailbox.count()));
    for (int i = 0; i < mailbox.count(); ++i)
        numbers.push_back(mailbox.at(i).number);
}

void HeaderStep::start()
{
    ctx.headersStarted();
    ctx.report("Retrieving headers...");
    ctx.progressStart(static_cast<qint64>(numbers.size()));
    beginNext();
}

void HeaderStep::beginNext()
{
    if (next >= numbers.size()) {
        ctx.finish();
        ctx.progressHide();
        ctx.reportMessageCount();
        return;
    }
    values = HeaderValues();
    fieldName.clear();
    headerBytes = 0;
    ctx.progressStep();
    sendAhead();
}

void HeaderStep::sendAhead()
{
    for (int room = ctx.roomAhead(); room > 0 && sent < numbers.size(); --room) {
        // Header lines are taken as sent, so that folded lines can be told by their first blank.
        ctx.send({"top " + QByteArray::number(numbers[sent]) + " 0", true, true, false});
        ++sent;
    }
}

void HeaderStep::replied(const Reply &reply)
{
    if (reply.ok)
        return; // the header lines follow
    ctx.reportRefusal(reply);
    ++next;
    beginNext();
}

void HeaderStep::dataLine(const QByteArray &line)
{
    headerBytes += line.size() + 2;
    if (headerBytes > ctx.limits().headerSize) {
        ctx.dropConnection("Header of message " + QByteArray::number(numbers[next]) + " is larger than "
                           + limitText(ctx.limits().headerSize));
        return;
    }
    const std::string text = line.toStdString();
    if (isFoldedLine(text)) {
        // A field is kept up to a limit; its further folds are dropped.
        if (!fieldName.empty() && fieldValue.size() + text.size() <= ctx.limits().headerField)
            fieldValue += text;
        return;
    }
    takeField();
    std::string name;
    std::string value;
    if (!splitHeaderField(text, name, value))
        return;
    for (const char *wanted : {"From", "Subject", "Date"}) {
        if (sameFieldName(name, wanted)) {
            fieldName = wanted;
            fieldValue = value.substr(0, ctx.limits().headerField);
        }
    }
}

void HeaderStep::takeField()
{
    if (fieldName.empty())
        return;
    const std::string value = trimFieldValue(fieldValue);
    // A value that does not decode leaves what an earlier field of the same name gave.
    try {
        if (fieldName == "From") {
            values.rawFrom = value;
            values.from = decodeHeaderText(value);
        } else if (fieldName == "Subject") {
            values.rawSubject = value;
            values.subject = decodeHeaderText(value);
        } else {
            values.rawDate = value;
            const double utc = parseHeaderDateUtc(value);
            values.date = utcToLocal(utc);
            values.utcDate = utc;
        }
    } catch (const Exception &) {
    }
    fieldName.clear();
    fieldValue.clear();
}

void HeaderStep::dataEnd()
{
    takeField();
    const int index = ctx.mailbox().indexOf(numbers[next]);
    if (index >= 0) {
        auto headers = std::make_shared<HeaderValues>(std::move(values));
        ctx.changeMessage(index, [&headers](Message &message) { message.headers = std::move(headers); });
    }
    ++next;
    beginNext();
}

} // namespace vellmo
