#include "session/ListStep.h"

#include "decode/Exceptions.h"
#include "decode/Text.h"
#include "session/HeaderStep.h"

#include <charconv>

namespace vellmo {

namespace {

// A message number: a positive integer; 0 when the word is none.
std::uint32_t numberOf(const std::string &word)
{
    const std::optional<std::int32_t> value = tryTextToInt(word);
    return value && *value > 0 ? static_cast<std::uint32_t>(*value) : 0;
}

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

void ListStep::start()
{
    ctx.report("Checking messages...");
    ctx.send({"stat"});
}

void ListStep::replied(const Reply &reply)
{
    if (stage == Stage::UniqueIds) {
        // Unique ids are a help, not a need: a refusal leaves the messages without them.
        if (!reply.ok)
            complete();
        return;
    }
    if (!reply.ok) {
        ctx.finish();
        ctx.progressHide();
        ctx.reportRefusal(reply);
        return;
    }
    if (stage == Stage::Stat)
        stated(reply);
    // The "+OK" of the list reply: its lines follow.
}

void ListStep::stated(const Reply &reply)
{
    std::int32_t count = 0;
    try {
        count = textToInt(getToken(reply.line.toStdString(), 2, ' '));
    } catch (const ConvertError &e) {
        // A count we cannot read ends the operation; the connection stays usable.
        ctx.finish();
        ctx.progressHide();
        ctx.reportError(e.what());
        return;
    }
    if (count < 1) {
        // An empty mailbox: rows of an earlier connection must not be counted as its messages.
        ctx.clearMessages();
        ctx.listed(false);
        end();
        return;
    }
    // The bar counts list lines against the count.
    ctx.progressStart(count);
    ctx.listed(true);
    ctx.clearMessages();
    stage = Stage::List;
    ctx.send({"list", true, false, false});
}

void ListStep::dataLine(const QByteArray &line)
{
    // However the lines look, a listing longer than a user could sensibly hold is not followed.
    if (++lines > ctx.limits().messages) {
        ctx.dropConnection("Server listed more than " + QByteArray::number(ctx.limits().messages) + " messages");
        return;
    }
    if (stage == Stage::UniqueIds)
        return uniqueIdLine(line);
    ctx.progressStep();
    const std::string text = line.toStdString();
    Message message;
    message.number = numberOf(getToken(text, 1, ' '));
    message.size = sizeOf(getToken(text, 2, ' '));
    // A line without a message number names no message.
    if (message.number != 0)
        ctx.addMessage(std::move(message));
}

void ListStep::uniqueIdLine(const QByteArray &line)
{
    // "number id": an id is 1 to 70 characters from "!" to "~" (RFC 1939); a line that is no
    // such pair gives no id.
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return;
    const std::uint32_t number = numberOf(line.left(space).toStdString());
    const QByteArray id = line.mid(space + 1);
    constexpr qsizetype kLongestId = 70;
    if (number == 0 || id.isEmpty() || id.size() > kLongestId)
        return;
    for (const char c : id) {
        if (c < '!' || c > '~')
            return;
    }
    ids.emplace_back(number, id.toStdString());
}

void ListStep::dataEnd()
{
    if (stage == Stage::List && ctx.capabilities().uidl) {
        stage = Stage::UniqueIds;
        lines = 0;
        ctx.send({"uidl", true, false, false});
        return;
    }
    if (stage == Stage::UniqueIds)
        ctx.uniqueIdsListed(ids);
    complete();
}

void ListStep::complete()
{
    if (ctx.headersWanted())
        ctx.handOver(std::make_unique<HeaderStep>(ctx));
    else
        end();
}

void ListStep::end()
{
    ctx.finish();
    ctx.progressHide();
    ctx.reportMessageCount();
}

} // namespace vellmo
