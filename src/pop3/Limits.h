// What a server can make the program hold, whatever it sends. A server that goes beyond one
// of these is not followed: the operation ends with an error and the connection is closed
// without quit, so the mailbox stays as it was.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

namespace vellmo {

struct Limits {
    // A status line, a listing's line, or a line that nothing awaits (RFC 2449 allows 512
    // octets).
    qsizetype statusLine = 8 * 1024;
    // A line of a message or of its header.
    qsizetype messageLine = 1024 * 1024;
    // Lines that answer nothing (no "+OK" or "-ERR") while one reply is awaited.
    int strayLines = 100;
    // The lines of one listing, and so its rows.
    int messages = 1'000'000;
    // The octets of one message read into a reader window.
    qint64 messageSize = qint64{256} * 1024 * 1024;
    // The octets of one message's header ("top" with 0 lines).
    qint64 headerSize = qint64{16} * 1024 * 1024;
    // The octets of one header field kept for the list (From, Subject, Date): more is dropped.
    std::size_t headerField = 64 * 1024;
    // The bytes of commands in flight (sent, their replies not ended) to a server that offers
    // pipelining, at most: thousands of commands, enough to keep a far-away server busy from
    // the first reply to the last, little enough to sit in the socket's buffers.
    qsizetype pipelineBytes = 64 * 1024;
};

// A limit in the words of an error: "16 MB", or "1000 bytes" for one that is no whole number
// of megabytes.
inline QByteArray limitText(qint64 bytes)
{
    constexpr qint64 megabyte = 1024 * 1024;
    return bytes % megabyte == 0 ? QByteArray::number(bytes / megabyte) + " MB" : QByteArray::number(bytes) + " bytes";
}

} // namespace vellmo
