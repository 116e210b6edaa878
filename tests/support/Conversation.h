// A session over a fake transport, played as a transcript: the server says, the client must
// send.
//   Conversation c;
//   c.connect();
//   c.server("+OK ready");
//   QCOMPARE(c.sent(), QByteArrayList{"user bob"});
#pragma once

#include "FakeTransport.h"
#include "Pop3Replies.h"
#include "SessionNames.h"
#include "SessionRecorder.h"
#include "session/Pop3Session.h"

#include <QByteArrayList>
#include <QMetaType>
#include <QStringList>

#include <vector>

namespace vellmo::test {

// The status and log line of an awaited reply that did not come in time.
inline const QByteArray kTimedOut = "Error - Server response timed out";

// Where a conversation stands, for tests that do the same thing at many points of it. Listed
// means messages 1 and 2 (sizes 100 and 200).
enum class Stage {
    LookingUp,                ///< the name "pop3server" is being looked up
    Connecting,               ///< the connect to the server field is under way
    AwaitingGreeting,         ///< connected, nothing said yet
    GreetingAfterIgnoredLine, ///< "+ok hello" came, which is no status line
    AwaitingUser,             ///< user sent
    AwaitingPass,             ///< pass sent
    AwaitingStat,             ///< logged in, stat sent
    AwaitingList,             ///< stat answered "+OK 2 300", list sent
    Listing,                  ///< the list's status line and "1 100" came, the rest awaited
    Listed,                   ///< listed, nothing pending
    UserRefused,              ///< user refused, nothing pending
    FetchingHeaders,          ///< listed with "Get Headers" ticked: "top 1 0" sent
    InAHeader,                ///< "top 1 0" answered and one header line came
    AwaitingRetr,             ///< message 1 listed alone, "retr 1" sent
    InAMessage,               ///< "retr 1" answered and one line came
    AwaitingDele,             ///< listed, deleting 1 and 2: "dele 1" sent
    DeletionsUnapplied,       ///< listed, message 1 deleted, nothing pending
    AwaitingQuit,             ///< message 1 listed alone, Apply: "quit" sent
    QuitAccepted,             ///< "quit" answered "+OK": the client has closed the connection
};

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
    bool timedOut() const { return seen.log.contains(kTimedOut); }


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

Q_DECLARE_METATYPE(vellmo::test::Stage)
