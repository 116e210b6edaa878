#include "ui/main/ListSorting.h"

#include "session/Pop3Session.h"
#include "ui/main/MessageListModel.h"

#include <QHeaderView>

using vellmo::Mailbox;

ListSorting::ListSorting(vellmo::Pop3Session &pop3, const MessageListModel &listModel, QHeaderView *listHeader)
    : QObject(listHeader), session(pop3), model(listModel), header(listHeader)
{
    connect(header, &QHeaderView::sectionClicked, this, &ListSorting::columnClicked);
    // A new listing comes in the server's order. (Many scattered removals reset the list
    // too, but leave the rest in its order.)
    connect(&session.messageList(), &vellmo::MessageList::reset, this, [this] {
        if (session.messageList().mailbox().isEmpty()) {
            sorted = -1;
            showIndicator();
        }
    });
    showIndicator();
}

int ListSorting::sortSign(int column) const
{
    switch (column) {
    case MessageListModel::NumberColumn: return numberSign;
    case MessageListModel::SizeColumn: return sizeSign;
    default: return column == sorted && !descending ? -1 : 1;
    }
}

void ListSorting::columnClicked(int column)
{
    // The header may have moved its indicator on the click: it shows the list's order again
    // whether a sort follows or not.
    if ((!session.isBusy() || session.isPreviewing()) && model.rowCount() >= 2 && column >= 0 && column < MessageListModel::ColumnCount) {
        const bool down = sortSign(column) < 0;
        static constexpr Mailbox::SortKey keys[] = {Mailbox::SortKey::Number, Mailbox::SortKey::Size,
                                                    Mailbox::SortKey::From, Mailbox::SortKey::Subject,
                                                    Mailbox::SortKey::Date};
        session.sortMessages(keys[column], down);
        if (column == MessageListModel::NumberColumn)
            numberSign = -numberSign;
        else if (column == MessageListModel::SizeColumn)
            sizeSign = -sizeSign;
        sorted = column;
        descending = down;
    }
    showIndicator();
}

void ListSorting::showIndicator()
{
    header->setSortIndicator(sorted, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
