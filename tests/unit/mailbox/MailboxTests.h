// What the tests of the listed messages share: mailboxes made from sizes and headers, and
// their numbers and sizes read back.
#pragma once

#include "decode/HeaderDate.h"
#include "mailbox/Mailbox.h"

#include <QTest>

namespace vellmo::test::mailbox {

using Key = Mailbox::SortKey;

// (number, size) pairs as they are listed; a size of -1 is one the list did not give.
using Listing = QList<QPair<quint32, qint64>>;

inline Mailbox mailboxOf(const Listing &listing)
{
    Mailbox mailbox;
    for (const auto &[number, size] : listing) {
        Message message;
        message.number = number;
        message.size = size;
        mailbox.append(std::move(message));
    }
    return mailbox;
}

inline QList<quint32> numbersOf(const Mailbox &mailbox)
{
    QList<quint32> numbers;
    for (int i = 0; i < mailbox.count(); ++i)
        numbers << mailbox.at(i).number;
    return numbers;
}

inline QList<int> listOf(const std::vector<int> &values)
{
    return QList<int>(values.begin(), values.end());
}

} // namespace vellmo::test::mailbox
