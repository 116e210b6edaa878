// What the server says in the usual start of a conversation, for the transcripts of the
// session and of the window alike: one line each, in order.
#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace vellmo::test {

// The greeting and the replies to user and pass.
inline QByteArrayList loginReplies()
{
    return {"+OK POP3 ready", "+OK", "+OK logged in"};
}

// The replies to stat and list for these "number size" lines: the count (with a total size
// that no test reads), the list's status line, the lines and the final ".".
inline QByteArrayList listReplies(const QByteArrayList &lines)
{
    QByteArrayList replies{"+OK " + QByteArray::number(lines.size()) + " 1000", "+OK"};
    replies += lines;
    replies += ".";
    return replies;
}

} // namespace vellmo::test
