#include "pop3/ReplyReader.h"

namespace vellmo {

namespace {

// The first word of a trimmed line: up to the first space.
QByteArray firstWord(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    return space < 0 ? line : line.left(space);
}

} // namespace

void ReplyReader::expect(const Request &request)
{
    current = request;
    waiting = true;
    data = false;
}

void ReplyReader::clear()
{
    waiting = false;
    data = false;
}

QByteArray ReplyReader::trimmed(const QByteArray &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && static_cast<unsigned char>(line.at(begin)) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(line.at(end - 1)) <= 32)
        --end;
    return line.mid(begin, end - begin);
}

bool ReplyReader::isStatusLine(const QByteArray &line)
{
    const QByteArray word = firstWord(trimmed(line));
    return word == "+OK" || word == "-ERR";
}

ReplyReader::Item ReplyReader::read(const QByteArray &line)
{
    if (data) {
        QByteArray text = current.rawData ? line : trimmed(line);
        if (text == ".") {
            clear();
            return {Kind::End, true, {}};
        }
        if (text.startsWith(".."))
            text.remove(0, 1);
        return {Kind::Data, true, text};
    }
    QByteArray text = trimmed(line);
    const QByteArray word = firstWord(text);
    if (word == "+OK") {
        if (current.multiLine)
            data = true;
        else
            waiting = false;
        return {Kind::Status, true, text};
    }
    if (word == "-ERR") {
        waiting = false;
        return {Kind::Status, false, text};
    }
    // RFC 5034: "+", a space and base64; a server with nothing to say may send the "+" alone.
    if (current.exchange && word == "+")
        return {Kind::Continuation, true, trimmed(text.mid(1))};
    return {Kind::Other, false, text};
}

} // namespace vellmo
