// What the benchmarks share: a plain blocking POP3 client to compare with, a relay that delays
// the data as a distant server would, a wait that turns the event loop, a meter of the longest
// time the event loop did not turn, and the memory of this process.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// Milliseconds since the timer started, to the nanosecond it measures.
inline double msSince(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// A blocking client: no framing beyond finding line ends, no display.
class PlainClient {
public:
    PlainClient() = default;
    ~PlainClient();
    PlainClient(const PlainClient &) = delete;
    PlainClient &operator=(const PlainClient &) = delete;

    bool open(const char *host, int port);
    // Connects, reads the greeting and logs in; exits the program when that fails.
    void logIn(const char *host, int port, const std::string &user, const std::string &pass);
    std::string line();
    void send(const std::string &command);
    // Reads a multi-line reply up to "\r\n.\r\n"; returns its bytes and lines (status line excluded).
    std::pair<std::size_t, std::size_t> body();

private:
    bool fill();
    int fd = -1;
    std::string buffer;
};

// A POP3 server of a benchmark's own on 127.0.0.1 (port chosen by the system), in a thread:
// one connection after another. It greets, answers CAPA with "-ERR" (an old server, as the
// small servers it stands for are), "quit" with "+OK bye", and every other command the
// subclass does not answer (user, pass...) with "+OK". A subclass calls start() at the end of
// its constructor and stop() at the start of its destructor.
class LoopbackServer {
public:
    LoopbackServer();
    virtual ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port = 0;

protected:
    void start();
    void stop();
    // Answers one command line; false leaves it to the plain "+OK".
    virtual bool answer(int fd, const std::string &command) = 0;
    // Writes all of the text (false when the client is gone).
    static bool put(int fd, const std::string &text);
    // The next command line without CR LF, read through `buffer`; false when the client is gone.
    static bool nextLine(int fd, std::string &buffer, std::string &line);

private:
    void talk(int fd);

    int listener = -1;
    std::thread worker;
};

// A relay from 127.0.0.1 (port chosen by the system) to a local port that holds back every
// piece of data, in each direction, for delayMs: a link with a round trip of twice that, its
// throughput unchanged (every piece read is queued with its due time and sent once that has
// come, however many are on the way). In a thread, one connection after another. When a side
// closes, what is queued for the other is delivered first, then both are closed.
class DelayProxy {
public:
    DelayProxy(int targetPort, int delayMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    int port = 0;

private:
    // Relays one connection until a side closes; false when the proxy is being stopped.
    bool relay(int client, int server);

    int target;
    int delay;
    int listener = -1;
    int wake[2] = {-1, -1}; ///< a byte written to wake[1] ends the thread
    std::thread worker;
};

// Turns the event loop until the condition holds; false when ms pass first.
template <typename Condition>
bool waitFor(Condition condition, int ms);

// Measures, while it runs, the longest time the event loop went without turning (a 10 ms
// timer that notes how late it comes).
class StallMeter : public QObject {
public:
    StallMeter();
    void start();
    // The longest gap in ms since start(), the running one included.
    qint64 longest() const;
    // Gaps over 100 ms: (ms after start when it ended, its length).
    const std::vector<std::pair<qint64, qint64>> &stalls() const { return longStalls; }

private:
    QTimer ticker;
    QElapsedTimer sinceTick;
    QElapsedTimer sinceStart;
    qint64 longestGap = 0;
    std::vector<std::pair<qint64, qint64>> longStalls;
};

// This process's resident memory now and at its peak, in kB (from /proc/self/status).
long residentKb();
long peakResidentKb();
// Starts the process's peak resident size (VmHWM) over from its present size; false where the
// kernel does not allow it (the peak then covers the whole run).
bool resetPeakResident();

} // namespace bench

#include <QCoreApplication>
#include <QDeadlineTimer>

template <typename Condition>
bool bench::waitFor(Condition condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}
