// The connect to a server that may have several addresses, each a non-blocking POSIX connect,
// raced as RFC 8305 ("Happy Eyeballs") has it: the addresses are tried in the order given, the
// next one at once when an attempt fails, or when the attempt delay (250 ms) has passed without
// an answer, the attempts before it keeping their chance. The first to connect wins and every
// other attempt is closed. When all of them have failed, the error of the last address (the
// last one tried) is the one reported, whichever failure came last.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <vector>

class QSocketNotifier;

namespace vellmo {

class ConnectRace : public QObject {
    Q_OBJECT

public:
    // RFC 8305's recommended connection attempt delay.
    static constexpr std::chrono::milliseconds kAttemptDelay{250};

    explicit ConnectRace(QObject *parent = nullptr);
    ~ConnectRace() override;

    // Ends any race before, then starts connecting to the first address: its socket is made
    // and its connect started before this returns. Everything else is notified from the event
    // loop, never from inside this call. No address at all fails with 11004; an address of
    // neither family with 10047.
    void start(const QList<QHostAddress> &addresses, quint16 port);
    // Ends every attempt; nothing more is notified for them.
    void stop();

    // How long an attempt has to answer before the next one starts beside it.
    std::chrono::milliseconds attemptDelay() const { return delay; }
    void setAttemptDelay(std::chrono::milliseconds attemptDelay) { delay = attemptDelay; }

signals:
    // An attempt to one more address has started (the first address's is not announced: the
    // caller of start() knows it).
    void attempting(const QHostAddress &address);
    // The connect to this address succeeded; the connected socket (non-blocking) belongs to
    // the receiver now. Every other attempt is closed.
    void won(int fd, const QHostAddress &address);
    // Every address failed; the code is the last address's failure (10061 refused, ...).
    void lost(std::int32_t code);

private:
    struct Attempt {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
        qsizetype index = 0; ///< of the address in `addresses`
    };

    // Starts the attempt at `next`; false when it failed at once (its failure noted).
    bool launch();
    // Starts the next attempts, until one is pending or none is left; ends the race when
    // nothing is pending any more.
    void advance();
    void attemptFinished(int fd);
    void noteFailure(qsizetype index, std::int32_t code);
    void closeAttempt(Attempt &attempt);

    QList<QHostAddress> addresses;
    quint16 port = 0;
    qsizetype next = 0; ///< the address to try next
    std::vector<Attempt> pending;
    std::int32_t lastAddressError = 0;
    quint64 round = 0; ///< counts stops, so that a race ended meanwhile is told apart
    std::chrono::milliseconds delay = kAttemptDelay;
    QTimer nextAttempt; ///< the attempt delay, or 0 ms after a failure inside start()
};

} // namespace vellmo
