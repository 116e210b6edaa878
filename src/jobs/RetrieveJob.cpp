#include "jobs/RetrieveJob.h"

namespace vellmo {

RetrieveJob::RetrieveJob(Pop3Connection &pop3, StatusReport &status, std::uint32_t number, std::int64_t size)
    : Job(pop3, status), message(number), listedSize(size)
{
    connect(&connection, &Pop3Connection::arrivalHandled, this, &RetrieveJob::flush);
}

void RetrieveJob::start()
{
    if (listedSize > connection.limits().messageSize) {
        finish();
        report.error(tooLarge());
        return;
    }
    const QByteArray text = QByteArray::number(message);
    report.status("Retrieving message " + text + "...");
    // A message listed without a size counts as complete from the start.
    report.progressStart(listedSize < 0 ? 0 : listedSize);
    emit opened(message);
    if (connection.quirks().retrCountsAsDownload) {
        // The body has no more lines than octets; a message listed without a size is read up
        // to what the program holds.
        const qint64 lines = listedSize < 0 ? connection.limits().messageSize : listedSize + 1;
        send({"top " + text + " " + QByteArray::number(lines), true, true, true});
        return;
    }
    send({"retr " + text, true, true, true});
}

QByteArray RetrieveJob::tooLarge() const
{
    return "Message " + QByteArray::number(message) + " is too large to read (over "
           + limitText(connection.limits().messageSize) + ")";
}

void RetrieveJob::replied(const Reply &reply)
{
    if (reply.ok) {
        emit accepted();
        return;
    }
    emit refused();
    finish();
    report.progressHide();
    report.refusal(reply);
}

void RetrieveJob::dataLine(const QByteArray &line)
{
    received += line.size() + 2;
    if (received > connection.limits().messageSize)
        return fail(tooLarge());
    arrived.append(line);
    arrivedEnds.append(arrived.size());
    uncounted += line.size() + 2;
}

void RetrieveJob::flush()
{
    if (uncounted > 0) {
        report.progressStep(uncounted);
        uncounted = 0;
    }
    if (arrivedEnds.isEmpty())
        return;
    emit lines(arrived, arrivedEnds);
    arrived.clear();
    arrivedEnds.clear();
}

void RetrieveJob::dataEnd()
{
    flush();
    finish();
    report.progressHide();
    report.status("Done");
    emit ended();
}

void RetrieveJob::abandon()
{
    // The window keeps what arrived and can be closed.
    flush();
    emit ended();
}

} // namespace vellmo
