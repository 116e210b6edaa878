// POP3 clients to hold the window's figures against: a sequential client (one command,
// then its whole reply, then the next) and the floor (every command at once, the replies read
// as they come). Both read replies with the session's own line channel and reply reader, over
// a blocking socket with the transport's options, so that all of them parse alike.
#pragma once

#include "BenchSupport.h"

#include "pop3/LineChannel.h"
#include "pop3/ReplyReader.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <string>
#include <vector>

namespace bench {

// A POP3 client over a blocking socket on 127.0.0.1.
class ReplyClient {
public:
    ReplyClient() = default;
    ~ReplyClient();
    ReplyClient(const ReplyClient &) = delete;
    ReplyClient &operator=(const ReplyClient &) = delete;

    bool open(int port);
    // Sends the request's command (none for the greeting) and reads its reply; the data lines
    // of a multi-line reply are counted in dataLines and kept in `data` when it is given.
    vellmo::Reply ask(const vellmo::Request &request, std::vector<QByteArray> *data = nullptr);
    // Reads the reply to a request whose command has gone out already.
    vellmo::Reply read(const vellmo::Request &request, std::vector<QByteArray> *data = nullptr);
    // Sends the bytes, blocking until they are out; false when the connection broke.
    bool sendAll(const QByteArray &text);

    int dataLines = 0;

private:
    bool fill();

    int fd = -1;
    vellmo::LineChannel channel;
    vellmo::ReplyReader reader;
};

struct Login {
    int port = 0;
    QByteArray user;
    QByteArray password;
};

struct HeaderRun {
    double ms = 0;       ///< connect to the end of the last top read (or estimated)
    int count = 0;       ///< as stat said
    int headers = 0;     ///< tops answered with +OK
    bool estimated = false;
};

// Ends the program with the reason.
[[noreturn]] void fail(const std::string &what);
// What the server's CAPA lists, on one line.
std::string capabilities(const Login &login);
// The time of one noop's round trip, averaged over `times`.
double roundTrip(const Login &login, const char *path, int times);
// connect, user, pass, stat, list, then "top N 0" for every message, each command once the reply
// before it has been read (the first `sample` only when sample > 0: the rest is estimated from
// their rate).
HeaderRun sequential(const Login &login, const char *path, int sample);
// The floor: a client that knows the mailbox's size and so needs no answer before it asks
// anything. It sends every command at once, from a writer thread, right after the connect (user,
// pass, stat, list, a top for every message, quit) and reads the replies as they come. No
// client can be faster with this server.
HeaderRun floorRun(const Login &login, const char *path, int count);

} // namespace bench
