// The listed messages as short texts for comparisons: the numbers as the list shows them, the
// decoded header fields, the sizes, and a list filled from "number size" lines without a
// server, for jobs that act on listed messages.
#pragma once

#include "mailbox/MessageList.h"

#include <QByteArray>
#include <QByteArrayList>

#include <optional>
#include <string>

namespace vellmo::test {

// The messages' numbers as the list shows them ("-" once a dele went out).
inline QByteArrayList shownNumbers(const Mailbox &mailbox)
{
    QByteArrayList shown;
    for (int i = 0; i < mailbox.count(); ++i)
        shown.append(mailbox.at(i).deletionSent ? "-" : QByteArray::number(mailbox.at(i).number));
    return shown;
}

// The messages as "number/size" (-1 for a size the list did not give).
inline QByteArrayList numbersAndSizes(const Mailbox &mailbox)
{
    QByteArrayList shown;
    for (int i = 0; i < mailbox.count(); ++i)
        shown.append(QByteArray::number(mailbox.at(i).number) + '/' + QByteArray::number(mailbox.at(i).size));
    return shown;
}

// A decoded header field of the message at `index`: "-" while unknown.
inline QByteArray headerField(const Mailbox &mailbox, int index, std::optional<std::string> HeaderValues::*member)
{
    const Message &message = mailbox.at(index);
    if (!message.headers || !(message.headers.get()->*member))
        return "-";
    return QByteArray::fromStdString(*(message.headers.get()->*member));
}

// Fills the list with these "number size" lines (a size may be left out), as a listing would.
inline void fillList(MessageList &list, const QByteArrayList &lines)
{
    list.clear();
    for (const QByteArray &line : lines) {
        const QByteArrayList words = line.split(' ');
        Message message;
        message.number = words.value(0).toUInt();
        message.size = words.size() > 1 ? words[1].toLongLong() : -1;
        list.append(std::move(message));
    }
    list.flush();
}

} // namespace vellmo::test
