// Where a conversation stands, for tests that do the same thing at many points of it: a whole
// session (Conversation::bringTo) or the jobs on one connection (JobScript::bringTo). Listed
// means messages 1 and 2 (sizes 100 and 200).
#pragma once

#include <QMetaType>

namespace vellmo::test {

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

} // namespace vellmo::test

Q_DECLARE_METATYPE(vellmo::test::Stage)
