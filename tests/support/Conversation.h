// A session over a fake window and a fake socket layer, played line by line:
//   c.Server("+OK ready");  QCOMPARE(c.Sent(), Lines{"user bob"});
#pragma once

#include "FakeSocketLayer.h"
#include "FakeWindow.h"
#include "session/MailSession.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vellmo::test {

using Lines = std::vector<std::string>;

struct Conversation {
    FakeWindow window;
    FakeSocketLayer net;
    MailSession session{window, net};

    Conversation(const std::string &user = "bob", const std::string &pass = "secret",
                 const std::string &server = "127.0.0.1")
    {
        window.fields[Field::User] = user;
        window.fields[Field::Pass] = pass;
        window.fields[Field::Server] = server;
        session.UpdateConnectEnabled();
    }

    // Connects to the server field's address; the greeting is then awaited.
    void Connect()
    {
        session.OpenConnection();
        net.CompleteConnect(0);
    }

    // Connects and logs in; the stat reply is then awaited.
    void LogIn()
    {
        Connect();
        Server("+OK POP3 ready");
        Server("+OK");
        Server("+OK logged in");
        Sent();
    }

    // Logs in and lists the given "number size" lines; headers are not fetched.
    void List(const Lines &listLines)
    {
        LogIn();
        Server("+OK " + std::to_string(listLines.size()) + " 1000");
        Server("+OK");
        for (const auto &line : listLines)
            Server(line);
        Server(".");
        Sent();
    }

    // One line from the server, ended by CR LF, in a read event of its own.
    void Server(const std::string &line) { net.Deliver(line + "\r\n"); }
    // The command lines sent since the last call.
    Lines Sent() { return net.TakeCommands(); }
    SessionOp Op() const { return session.State().PendingOp; }

    // Watchdog ticks, as the 500 ms timer would give them.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            session.TimerTOTimer();
    }
    // The log lines added since the log held mark lines.
    std::size_t LogMark() const { return window.log.size(); }
    Lines LogSince(std::size_t mark) const
    {
        return Lines(window.log.begin() + static_cast<std::ptrdiff_t>(mark), window.log.end());
    }
    // The session's current socket, open or closed.
    std::int32_t Socket() const { return session.State().SocketHandle; }
};

} // namespace vellmo::test
