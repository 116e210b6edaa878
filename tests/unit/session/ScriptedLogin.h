// The session's way in on the scripted server, as the session tests over TCP share it.
#pragma once

#include "ScriptedServer.h"
#include "session/Pop3Session.h"

#include <QTest>

#include <string>

namespace vellmo::test {

// Connects as "scripted-user" / "secret" (Security Automatic where commands may go ahead,
// else None) and plays the greeting, CAPA's reply `capa` where the session asks for it, and
// the acceptance of user and pass. A failure fails the test; the caller checks
// QTest::currentTestFailed().
inline void logInScripted(Pop3Session &session, ScriptedServer &server, bool pipelined, const QByteArray &capa)
{
    session.connectToServer(QByteArray::fromStdString(server.Address()), "scripted-user", "secret",
                            {pipelined ? Security::Automatic : Security::None, {}, std::nullopt});
    QVERIFY(server.WaitForClient());
    server.Send("+OK ready\r\n");
    if (pipelined) {
        QCOMPARE(server.NextLine(), std::string("capa"));
        server.Send(capa);
    }
    QCOMPARE(server.NextLine(), std::string("user scripted-user"));
    server.Send("+OK\r\n");
    QCOMPARE(server.NextLine(), std::string("pass secret"));
    server.Send("+OK\r\n");
}

} // namespace vellmo::test
