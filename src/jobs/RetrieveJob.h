// One message with "retr" (or "top" covering all of it, where the server counts retr as a
// download) into a reader window of its own. The window that subscribes to the
// job is opened when the command goes out, shown when the server accepts, and given the
// message's lines as they arrive: those of one arrival from the server together in one buffer,
// while the progress bar counts their octets (and a CR LF each) against the listed size. A
// message larger than the program holds is not asked for when listed so, and not followed when
// it grows so.
#pragma once

#include "jobs/Job.h"
#include "mailbox/Mailbox.h"

#include <QList>

namespace vellmo {

class RetrieveJob : public Job {
    Q_OBJECT

public:
    // size: the listed size in octets; -1 when the list gave none.
    RetrieveJob(Pop3Connection &connection, StatusReport &report, std::uint32_t number, std::int64_t size);

    Phase phase() const override { return Phase::Retrieving; }
    void start() override;
    void abandon() override;
    std::uint32_t number() const { return message; }

signals:
    // "retr" goes out: a reader window may open (hidden) for the message.
    void opened(std::uint32_t number);
    // The server accepts: the window shows.
    void accepted();
    // Lines of the message, exactly as sent (dot-unstuffed), back to back in `text`: line i ends
    // at ends[i] and starts where line i - 1 ends (line 0 at 0).
    void lines(const QByteArray &text, const QList<qsizetype> &ends);
    // The message has ended, or the retrieval was cut short: the window has all it gets.
    void ended();
    // The server refused: the window closes unseen.
    void refused();

private:
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;
    // Hands over what arrived.
    void flush();
    QByteArray tooLarge() const;

    std::uint32_t message;
    std::int64_t listedSize;
    qint64 received = 0;
    // Arrived, not yet handed over: the lines back to back, where each ends, and their octets
    // not yet counted by the progress bar.
    QByteArray arrived;
    QList<qsizetype> arrivedEnds;
    qint64 uncounted = 0;
};

} // namespace vellmo
