// Texts of the program that several tests check word for word.
#pragma once

#include <QString>

namespace vellmo::test {

// The question asked before disconnecting while deletions are not applied.
inline constexpr char kDisconnectQuestion[] = "Disconnect without applying deletes?\r\n"
                                              "(You must press Apply before disconnecting\r\n"
                                              "to actually remove the deleted messages from the server.)";

// The same question as the message box shows it: a line break for every CR LF.
inline QString ShownDisconnectQuestion()
{
    return QString::fromLatin1(kDisconnectQuestion).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace vellmo::test
