// What a click on a column header of the message list does, and the header's sort indicator.
// "#" and "Size" each keep their own direction, largest first at the first click, and turn
// around at every click. "From", "Subject" and "Date" sort ascending when clicked while the
// list is in another order, and turn around when clicked again. The indicator shows the
// column and direction of the latest sort, and none while the list is in the server's order.
#pragma once

#include <QObject>

class QHeaderView;
class MessageListModel;

namespace vellmo {
class Pop3Session;
}

class ListSorting : public QObject {
    Q_OBJECT

public:
    ListSorting(vellmo::Pop3Session &session, const MessageListModel &model, QHeaderView *header);

    // The sign of the next sort by this column: -1 sorts descending, 1 ascending.
    int sortSign(int column) const;
    // The column of the latest sort, -1 while the list is in the server's order.
    int sortedColumn() const { return sorted; }

    // Sorts as a click on the column's header does; nothing while the session is busy or the
    // list has fewer than two messages.
    void columnClicked(int column);

private:
    void showIndicator();

    vellmo::Pop3Session &session;
    const MessageListModel &model;
    QHeaderView *header;
    int numberSign = -1;
    int sizeSign = -1;
    int sorted = -1;
    bool descending = false;
};
