// A session over a fake transport, played as a transcript: the server says, the client must
// send.
//   Conversation c;
//   c.connect();
//   c.server("+OK ready");
//   QCOMPARE(c.sent(), QByteArrayList{"user bob"});
#pragma once

#include "FakeTransport.h"
#include "ListedMessages.h"
#include "Pop3Replies.h"
#include "SessionNames.h"
#include "SessionRecorder.h"
#include "Stages.h"
#include "session/Pop3Session.h"

#include <QByteArrayList>
#include <QMetaType>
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
        for (const QByteArray &line : loginReplies())
            server(line);
        sent();
    }

    // Logs in and lists the given "number size" lines; headers are not fetched.
    void list(const QByteArrayList &listLines)
    {
        logIn();
        for (const QByteArray &line : listReplies(listLines))
            server(line);
        sent();
    }

    // Plays the conversation up to the stage; what was sent on the way is taken.
    void bringTo(Stage stage);

    // One line from the server, ended by CR LF, as one arrival.
    void server(const QByteArray &line) { net.deliver(line + "\r\n"); }
    // Several lines in one arrival.
    void serverLines(const QByteArrayList &lines) { net.deliver(lines.join("\r\n") + "\r\n"); }
    // The command lines sent since the last call.
    QByteArrayList sent() { return net.takeCommands(); }
    Phase phase() const { return session.phase(); }

    // Watchdog ticks, as the 500 ms timer would give them: none while the watchdog is
    // stopped, so ticking on after a time-out or an error changes nothing by itself.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            session.connection().watchdog().tick();
    }
    // Whether an awaited reply timed out: the log holds the watchdog's error.
    bool timedOut() const { return seen.timedOut(); }

    // The listed messages as the list shows their numbers ("-" once a dele went out).
    QByteArrayList numbers() const { return shownNumbers(session.mailbox()); }
    // The decoded value of a header field of the message at `index`: "-" while unknown.
    QByteArray from(int index) const { return headerField(session.mailbox(), index, &HeaderValues::from); }
    QByteArray subject(int index) const { return headerField(session.mailbox(), index, &HeaderValues::subject); }
};

} // namespace vellmo::test
