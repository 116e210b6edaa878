// The small mailbox that the end-to-end tests of deleting and of failures give their users.
#pragma once

#include <QList>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vellmo::test {

// Five messages, each of its own, for the user `user`.
inline std::vector<std::string> fiveMessages(const std::string &user)
{
    std::vector<std::string> messages;
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        // Appended piece by piece: GCC 12 warns falsely (array-bounds) about chains of +.
        std::string message;
        for (const std::string &piece : {std::string("From: sender"), n, std::string("@example.org\nTo: "), user,
                                         std::string("@localhost\nSubject: message "), n,
                                         std::string("\n\nbody of message "), n,
                                         std::string("\n  indented\n.dot line\n")})
            message += piece;
        messages.push_back(std::move(message));
    }
    return messages;
}

// The messages at these indexes, in this order.
inline std::vector<std::string> pick(const std::vector<std::string> &messages, const QList<int> &indexes)
{
    std::vector<std::string> picked;
    for (const int i : indexes)
        picked.push_back(messages[static_cast<std::size_t>(i)]);
    return picked;
}

} // namespace vellmo::test
