// A session over a fake transport, played as a transcript: the server says, the client must
// send.
//   Conversation c;
//   c.connect();
//   c.server("+OK ready");
//   QCOMPARE(c.sent(), QByteArrayList{"user bob"});
#pragma once

#include "FakeTransport.h"
#include "SessionRecorder.h"
#include "session/Pop3Session.h"

#include <QByteArrayList>
#include <QStringList>

#include <vector>

namespace vellmo::test {

struct Conversation {
    FakeTransport net;
    Pop3Session session{net};
    SessionRecorder seen{session};
    QByteArray user = "bob";
    QByteArray password = "secret";
    QByteArray serverField = "127.0.0.1";

    // Connects to the server field's address; the greeting is then awaited.
    void connect()
    {
        session.connectToServer(serverField, user, password);
        net.completeConnect();
    }

    // Connects and logs in; the stat reply is then awaited.
    void logIn()
    {
        connect();
        server("+OK POP3 ready");
        server("+OK");
        server("+OK logged in");
        sent();
    }

    // Logs in and lists the given "number size" lines; headers are not fetched.
    void list(const QByteArrayList &listLines)
    {
        logIn();
        server("+OK " + QByteArray::number(listLines.size()) + " 1000");
        server("+OK");
        for (const QByteArray &line : listLines)
            server(line);
        server(".");
        sent();
    }

    // One line from the server, ended by CR LF, as one arrival.
    void server(const QByteArray &line) { net.deliver(line + "\r\n"); }
    // Several lines in one arrival.
    void serverLines(const QByteArrayList &lines) { net.deliver(lines.join("\r\n") + "\r\n"); }
    // The command lines sent since the last call.
    QByteArrayList sent() { return net.takeCommands(); }
    Phase phase() const { return session.phase(); }

    // Watchdog ticks, as the 500 ms timer would give them.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            session.watchdog().tick();
    }

    // The listed messages as the list shows their numbers ("-" once a dele went out).
    QByteArrayList numbers() const
    {
        QByteArrayList shown;
        const Mailbox &mailbox = session.mailbox();
        for (int i = 0; i < mailbox.count(); ++i)
            shown.append(mailbox.at(i).deletionSent ? "-" : QByteArray::number(mailbox.at(i).number));
        return shown;
    }
    // The decoded value of a header field of the message at `index`: "-" while unknown.
    QByteArray from(int index) const { return field(index, &HeaderValues::from); }
    QByteArray subject(int index) const { return field(index, &HeaderValues::subject); }

private:
    QByteArray field(int index, std::optional<std::string> HeaderValues::*member) const
    {
        const Message &message = session.mailbox().at(index);
        if (!message.headers || !(message.headers.get()->*member))
            return "-";
        return QByteArray::fromStdString(*(message.headers.get()->*member));
    }
};

} // namespace vellmo::test
