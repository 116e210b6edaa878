#include "jobs/UidlJob.h"

#include "decode/Text.h"

namespace vellmo {

UidlJob::UidlJob(Pop3Connection &pop3, StatusReport &status, MessageList &messages)
    : Job(pop3, status), list(messages)
{
}

void UidlJob::start()
{
    send({"uidl", true, false, false});
}

void UidlJob::replied(const Reply &reply)
{
    if (!reply.ok)
        finish();
}

void UidlJob::dataLine(const QByteArray &line)
{
    const int most = connection.limits().messages;
    if (++lines > most)
        return fail("Server listed more than " + QByteArray::number(most) + " messages");
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return;
    const std::uint32_t number = messageNumber(line.left(space).toStdString());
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

void UidlJob::dataEnd()
{
    if (keeping)
        list.setUniqueIds(ids);
    finish();
}

} // namespace vellmo
