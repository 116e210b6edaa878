#include "jobs/HeaderJob.h"

#include "decode/EncodedWords.h"
#include "decode/Exceptions.h"
#include "decode/HeaderDate.h"
#include "decode/HeaderFields.h"

namespace vellmo {

HeaderJob::HeaderJob(Pop3Connection &pop3, StatusReport &status, MessageList &messages)
    : Job(pop3, status), list(messages)
{
    const Mailbox &mailbox = list.mailbox();
    numbers.reserve(static_cast<std::size_t>(mailbox.count()));
    for (int i = 0; i < mailbox.count(); ++i)
        numbers.push_back(mailbox.at(i).number);
}

void HeaderJob::start()
{
    report.status("Retrieving headers...");
    report.progressStart(static_cast<qint64>(numbers.size()));
    beginNext();
}

void HeaderJob::beginNext()
{
    if (next >= numbers.size()) {
        finish();
        report.progressHide();
        report.messageCount(list.mailbox().count());
        return;
    }
    values = HeaderValues();
    fieldName.clear();
    headerBytes = 0;
    report.progressStep();
    sendAhead();
}

void HeaderJob::sendAhead()
{
    while (sent < numbers.size() && connection.hasRoom()) {
        // Header lines are taken as sent, so that folded lines can be told by their first blank.
        send({"top " + QByteArray::number(numbers[sent]) + " 0", true, true, false});
        ++sent;
    }
}

void HeaderJob::replied(const Reply &reply)
{
    if (reply.ok)
        return; // the header lines follow
    report.refusal(reply);
    ++next;
    beginNext();
}

void HeaderJob::dataLine(const QByteArray &line)
{
    headerBytes += line.size() + 2;
    const Limits &limits = connection.limits();
    if (headerBytes > limits.headerSize)
        return fail("Header of message " + QByteArray::number(numbers[next]) + " is larger than "
                    + limitText(limits.headerSize));
    const std::string text = line.toStdString();
    if (isFoldedLine(text)) {
        // A field is kept up to a limit; its further folds are dropped.
        if (!fieldName.empty() && fieldValue.size() + text.size() <= limits.headerField)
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
            fieldValue = value.substr(0, limits.headerField);
        }
    }
}

void HeaderJob::takeField()
{
    if (fieldName.empty())
        return;
    const std::string value = trimFieldValue(fieldValue);
    if (fieldName == "From") {
        values.from = decodeHeaderText(value);
    } else if (fieldName == "Subject") {
        values.subject = decodeHeaderText(value);
    } else {
        // A date that cannot be read leaves what an earlier Date field gave.
        try {
            const double utc = parseHeaderDateUtc(value);
            values.date = utcToLocal(utc);
            values.utcDate = utc;
        } catch (const Exception &) {
        }
    }
    fieldName.clear();
    fieldValue.clear();
}

void HeaderJob::dataEnd()
{
    takeField();
    const int index = list.mailbox().indexOf(numbers[next]);
    if (index >= 0) {
        auto headers = std::make_shared<HeaderValues>(std::move(values));
        list.change(index, [&headers](Message &message) { message.headers = std::move(headers); });
    }
    ++next;
    beginNext();
}

} // namespace vellmo
