// What the tests of the message list's model share: messages as the session lists them, and a
// list with its model under QAbstractItemModelTester.
#pragma once

#include "mailbox/MessageList.h"
#include "ui/main/MessageListModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace vellmo::test::listmodel {

using vellmo::Message;
using vellmo::MessageList;

inline Message message(std::uint32_t number, std::int64_t size = 100)
{
    Message m;
    m.number = number;
    m.size = size;
    return m;
}

// A list and its model, checked by the model tester from the start.
struct Fixture {
    MessageList list;
    MessageListModel model{list};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    // Appends messages numbered first..last (size 100 * number) and announces them.
    void fill(int first, int last)
    {
        for (int n = first; n <= last; ++n)
            list.append(message(static_cast<std::uint32_t>(n), 100 * n));
        list.flush();
    }

    QStringList column(int column, int role = Qt::DisplayRole) const
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, column).data(role).toString();
        return texts;
    }
};

} // namespace vellmo::test::listmodel
