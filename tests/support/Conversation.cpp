#include "Conversation.h"

namespace vellmo::test {

void Conversation::bringTo(Stage stage)
{
    // Most stages are one step on from an earlier one.
    switch (stage) {
    case Stage::LookingUp:
        session.connectToServer("pop3server", user, password);
        break;
    case Stage::Connecting:
        session.connectToServer(serverField, user, password);
        break;
    case Stage::AwaitingGreeting:
        connect();
        break;
    case Stage::GreetingAfterIgnoredLine:
        bringTo(Stage::AwaitingGreeting);
        server("+ok hello");
        break;
    case Stage::AwaitingUser:
        bringTo(Stage::AwaitingGreeting);
        server("+OK ready");
        break;
    case Stage::AwaitingPass:
        bringTo(Stage::AwaitingUser);
        server("+OK");
        break;
    case Stage::AwaitingStat:
        logIn();
        break;
    case Stage::AwaitingList:
        bringTo(Stage::AwaitingStat);
        server("+OK 2 300");
        break;
    case Stage::Listing:
        bringTo(Stage::AwaitingList);
        server("+OK");
        server("1 100");
        break;
    case Stage::Listed:
        list({"1 100", "2 200"});
        break;
    case Stage::UserRefused:
        bringTo(Stage::AwaitingUser);
        server("-ERR who?");
        break;
    case Stage::FetchingHeaders:
        session.setHeadersWanted(true);
        bringTo(Stage::Listed);
        break;
    case Stage::InAHeader:
        bringTo(Stage::FetchingHeaders);
        server("+OK");
        server("Subject: hello");
        break;
    case Stage::AwaitingRetr:
        list({"1 100"});
        session.retrieve(1);
        break;
    case Stage::InAMessage:
        bringTo(Stage::AwaitingRetr);
        server("+OK");
        server("first line");
        break;
    case Stage::AwaitingDele:
        bringTo(Stage::Listed);
        session.deleteMessages({1, 2});
        break;
    case Stage::DeletionsUnapplied:
        bringTo(Stage::Listed);
        session.deleteMessages({1});
        server("+OK deleted");
        break;
    case Stage::AwaitingQuit:
        list({"1 100"});
        session.apply();
        break;
    case Stage::QuitAccepted:
        bringTo(Stage::AwaitingQuit);
        server("+OK bye");
        break;
    }
    sent();
}

} // namespace vellmo::test
