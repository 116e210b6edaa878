/*
 * Fetches each chosen message's header with "top n 0", sending ahead as far as the connection
 * allows, and attaches the result to the listed message as HeaderValues. Lines arrive one at a
 * time through dataLine: a field's first line opens its value, and folded lines append to it. The
 * next field line, or the end of data, hands the collected value to takeField, which decodes From
 * and Subject, reads Date and stores any requested extra fields. Per-message state is reset in
 * beginNext; next indexes the message whose reply is arriving while sent runs ahead.
 */
#include "jobs/HeaderJob.h"

#include "decode/EncodedWords.h"
#include "decode/Exceptions.h"
#include "decode/HeaderDate.h"
#include "decode/HeaderFields.h"

#include <algorithm>
#include <utility>

namespace vellmo {

namespace {

std::string lowerCaseFieldName(std::string name)
{
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// At most `bytes` bytes of the text, cut before a UTF-8 character that would not fit whole.
std::string cutAtUtf8Character(std::string text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // Index bytes is the first byte dropped. If it is a continuation byte, its character began
    // earlier, so end moves back onto the lead byte and that byte is dropped too. "aé" (61 C3 A9)
    // cut to 2 bytes: text[2] is A9, end becomes 1, result "a".
    std::size_t end = bytes;
    // Back over continuation bytes (10xxxxxx) to the start of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Whether the name can name a header field (RFC 5322: printable ASCII without ":").
bool isFieldName(const std::string &name)
{
    // Bytes 128 and up are negative as char here, so they fail the c > 32 test along with controls
    // and space.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > 32 && c < 127 && c != ':'; });
}

} // namespace

HeaderJob::HeaderJob(Pop3Connection &pop3, StatusReport &status, MessageList &messages)
    : Job(pop3, status), list(messages)
{
    const Mailbox &mailbox = list.mailbox();
    // Without a choice, every listed message is fetched, in the list's order.
    numbers.reserve(static_cast<std::size_t>(mailbox.count()));
    for (int i = 0; i < mailbox.count(); ++i)
        numbers.push_back(mailbox.at(i).number);
}

HeaderJob::HeaderJob(Pop3Connection &pop3, StatusReport &status, MessageList &messages,
                     std::vector<std::uint32_t> chosen)
    : Job(pop3, status), list(messages), numbers(std::move(chosen))
{
}

void HeaderJob::keepFields(const std::vector<std::string> &lowerCaseNames)
{
    // Names are checked, lower-cased, sorted and deduplicated so that dataLine can look them up
    // with binary_search.
    kept.clear();
    for (const std::string &name : lowerCaseNames) {
        if (isFieldName(name))
            kept.push_back(lowerCaseFieldName(name));
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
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
    // Fresh state for the message whose reply comes next.
    values = HeaderValues();
    fieldName.clear();
    keptName.clear();
    headerBytes = 0;
    // The bar counts the message whose reply is awaited.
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
    // next advances only in dataEnd, once the header lines have all come.
    if (reply.ok)
        return; // the header lines follow
    report.refusal(reply);
    // A refused top skips that message; beginNext sends further commands into the room it left.
    ++next;
    beginNext();
}

void HeaderJob::dataLine(const QByteArray &line)
{
    // The 2 counts the line end stripped from each line, so the limit is checked against the
    // header's size as sent.
    headerBytes += line.size() + 2;
    const Limits &limits = connection.limits();
    if (headerBytes > limits.headerSize)
        return fail("Header of message " + QByteArray::number(numbers[next]) + " is larger than "
                    + limitText(limits.headerSize));
    const std::string text = line.toStdString();
    if (isFoldedLine(text)) {
        // A field is kept up to a limit; its further folds are dropped.
        if ((!fieldName.empty() || !keptName.empty()) && fieldValue.size() + text.size() <= limits.headerField)
            fieldValue += text;
        return;
    }
    // A line that is not a fold closes the field before it; a line without a colon then just
    // leaves no field open.
    takeField();
    std::string name;
    std::string value;
    if (!splitHeaderField(text, name, value))
        return;
    // The canonical spelling is stored so takeField can compare exactly. A later From or Subject
    // replaces an earlier one's value.
    for (const char *wanted : {"From", "Subject", "Date"}) {
        if (sameFieldName(name, wanted))
            fieldName = wanted;
    }
    // The cap counts only fields already stored; the one being opened is not yet among them.
    if (!kept.empty() && values.fields.size() < kKeptFieldsPerMessage) {
        std::string lower = lowerCaseFieldName(name);
        if (std::binary_search(kept.begin(), kept.end(), lower))
            keptName = std::move(lower);
    }
    if (!fieldName.empty() || !keptName.empty())
        fieldValue = value.substr(0, limits.headerField);
}

void HeaderJob::takeField()
{
    if (fieldName.empty() && keptName.empty())
        return;
    const std::string value = trimFieldValue(fieldValue);
    if (!keptName.empty()) {
        // A kept field is stored even when it is also From, Subject or Date; the same trimmed
        // value serves both.
        values.fields.emplace_back(std::move(keptName), cutAtUtf8Character(decodeHeaderText(value), kKeptValueBytes));
        keptName.clear();
    }
    if (fieldName.empty()) {
        fieldValue.clear();
        return;
    }
    if (fieldName == "From") {
        values.from = decodeHeaderText(value);
    } else if (fieldName == "Subject") {
        values.subject = decodeHeaderText(value);
    } else {
        // A date that cannot be read leaves what an earlier Date field gave.
        try {
            // Both forms are kept: the local one for display, the UTC one for ordering.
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
    // The last field has no following line to close it.
    takeField();
    // Looked up by number, since the list may have changed while the header was fetched; a message
    // no longer listed gets nothing.
    const int index = list.mailbox().indexOf(numbers[next]);
    if (index >= 0) {
        auto headers = std::make_shared<HeaderValues>(std::move(values));
        list.change(index, [&headers](Message &message) { message.headers = std::move(headers); });
    }
    ++next;
    beginNext();
}

} // namespace vellmo
