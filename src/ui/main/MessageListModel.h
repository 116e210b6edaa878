// The message list's table: one row per listed message, the columns "#", "Size", "From",
// "Subject" and "Date". It shows the session's MessageList and follows its notifications;
// it holds no data of its own.
#pragma once

#include "mailbox/MessageList.h"

#include <QAbstractTableModel>

#include <cstdint>

class MessageListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NumberColumn, SizeColumn, FromColumn, SubjectColumn, DateColumn, ColumnCount };
    // The value a column sorts by: the number, the size in octets (-1 unknown), the decoded
    // texts, the date-time value.
    static constexpr int SortRole = Qt::UserRole;
    // The server's lasting id of the message (UIDL), in every column; empty when the server
    // gave none. Shown in no column.
    static constexpr int UniqueIdRole = Qt::UserRole + 1;

    explicit MessageListModel(const vellmo::MessageList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The message number shown in a row.
    std::uint32_t numberAt(int row) const;

private:
    void reordered(const std::vector<int> &oldIndexOfNew);

    const vellmo::MessageList &list;
    int rows = 0;     ///< rows the views know of
    int removing = 0; ///< rows of the removal under way
};
