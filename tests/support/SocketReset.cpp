/*
 * Aborts a socket with SO_LINGER on and a zero timeout, so the close sends RST instead of FIN.
 */
#include "SocketReset.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace vellmo::test {

void resetConnection(QTcpSocket *socket)
{
    const linger now{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    socket->abort();
}

} // namespace vellmo::test
