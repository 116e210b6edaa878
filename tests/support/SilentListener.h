// A loopback address and port that never answer a connect: a listening socket whose accept
// queue (backlog 0) already holds a connection of its own, so that the system drops every
// further SYN and a connect to it stays pending (the client retransmits its SYN in vain) until
// the client gives it up. Nothing is ever accepted. For tests of what a client does while an
// address keeps silent; the address must be a loopback address.
#pragma once

#include <QHostAddress>
#include <QString>

namespace vellmo::test {

class SilentListener {
public:
    // Listens on address:port (port 0: one the system picks).
    explicit SilentListener(const QHostAddress &address, quint16 port = 0);
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    // Whether it listens and its queue is full; error() says why not.
    bool isSilent() const { return silent; }
    const QString &error() const { return problem; }
    quint16 port() const { return boundPort; }
    // Stops listening: a connect still pending is refused when it sends its SYN again (the
    // system's first retransmission comes after about a second).
    void close();

private:
    bool listen(const QHostAddress &address, quint16 port);
    bool fail(const char *step);

    int listener = -1;
    int filler = -1; ///< the connection that fills the queue
    quint16 boundPort = 0;
    QString problem;
    bool silent = false;
};

} // namespace vellmo::test
