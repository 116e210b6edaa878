// The message list's table: one row per listed message, the columns "#", "Size", "From",
// "Subject" and "Date". It shows the session's MessageList and follows its notifications;
// it holds no data of its own but the search keys the filter compares, made once per message.
#pragma once

#include "mailbox/MessageList.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <unordered_map>
#include <vector>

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

    // The row's sender and subject as the list shows them, as search keys (vellmo::searchKey)
    // joined by a line feed, which no word typed holds. Made at the first call and kept until
    // the message changes; a row out of range has an empty key.
    const QString &searchKeyAt(int row) const;
    // Whether the row's search key is made already.
    bool hasSearchKey(int row) const;

    // What a junk rule said of messages, by number: each row's tooltip and accessible
    // description tell it. Replaces the notes before; empty notes clear them.
    void setJunkNotes(std::unordered_map<std::uint32_t, QString> notes);
    QString junkNoteOf(std::uint32_t number) const;

signals:
    // The rows were put in a new order: for each new row, its old row. Sent once the
    // persistent indexes follow the new order, before layoutChanged().
    void rowsReordered(const std::vector<int> &oldIndexOfNew);


private:
    void reordered(const std::vector<int> &oldIndexOfNew);
    // Before and after a reset: the keys of messages that stay are found again by their headers.
    void keepKeys();
    void takeKeptKeys();

    const vellmo::MessageList &list;
    int rows = 0;          ///< rows the views know of
    int removing = 0;      ///< rows of the removal under way
    int removingFirst = 0; ///< its first row
    mutable std::vector<QString> keys; ///< per row: its search key, null until made
    std::vector<std::pair<const vellmo::HeaderValues *, QString>> keptKeys; ///< over a reset
    std::unordered_map<std::uint32_t, QString> junkNotes;
};
