// Ending a test server's connection as a crashed or cut-off peer would: with a reset (RST)
// rather than an orderly close.
#pragma once

class QTcpSocket;

namespace vellmo::test {

// SO_LINGER 0 on the socket, then abort: the peer sees "connection reset".
void resetConnection(QTcpSocket *socket);

} // namespace vellmo::test
