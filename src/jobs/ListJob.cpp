#include "jobs/ListJob.h"

#include "decode/Text.h"

#include <charconv>

namespace vellmo {

namespace {

// A size in octets: decimal digits (also beyond 32 bits) or what textToInt reads; -1 for
// anything else, a missing word included.
std::int64_t sizeOf(const std::string &word)
{
    std::int64_t size = -1;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), size);
    if (error == std::errc() && end == word.data() + word.size() && size >= 0)
        return size;
    const std::optional<std::int32_t> value = tryTextToInt(word);
    return value && *value >= 0 ? *value : -1;
}

} // namespace

ListJob::ListJob(Pop3Connection &pop3, StatusReport &status, MessageList &messages)
    : Job(pop3, status), list(messages)
{
}

void ListJob::start()
{
    send({"list", true, false, false});
}

void ListJob::replied(const Reply &reply)
{
    // "+OK": the lines follow.
    if (reply.ok)
        return;
    finish();
    if (listing) {
        report.progressHide();
        report.refusal(reply);
    }
}

void ListJob::dataLine(const QByteArray &line)
{
    // However the lines look, a listing longer than a user could sensibly hold is not followed.
    const int most = connection.limits().messages;
    if (++lines > most)
        return fail("Server listed more than " + QByteArray::number(most) + " messages");
    if (!listing)
        return;
    report.progressStep();
    const std::string text = line.toStdString();
    Message message;
    message.number = messageNumber(getToken(text, 1, ' '));
    message.size = sizeOf(getToken(text, 2, ' '));
    // A line without a message number names no message.
    if (message.number != 0)
        list.append(std::move(message));
}

void ListJob::dataEnd()
{
    ended = true;
    finish();
}

} // namespace vellmo
