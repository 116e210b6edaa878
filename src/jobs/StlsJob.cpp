#include "jobs/StlsJob.h"

namespace vellmo {

void StlsJob::start()
{
    connect(&connection, &Pop3Connection::encrypted, this, &StlsJob::finish);
    send({"stls"});
}

void StlsJob::replied(const Reply &reply)
{
    if (reply.ok)
        connection.startTls();
    else
        fail(QByteArray::fromStdString(
            SocketError{connection.security().tlsExpected() ? kTlsDowngraded : kTlsStlsRefused}.text()));
}

} // namespace vellmo
