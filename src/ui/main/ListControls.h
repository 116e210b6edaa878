// The message list's controls besides its rows: the widths of its columns (ListColumns),
// sorting by a click on a column header (ListSorting), and its context menu with the grid
// lines and the font of the list.
#pragma once

#include <QFont>
#include <QObject>

class GridDelegate;
class ListColumns;
class ListSorting;
class MessageListModel;
class QAction;
class QMenu;
class QTreeView;
class QWidget;

namespace vellmo {
class Pop3Session;
}

class ListControls : public QObject {
    Q_OBJECT

public:
    // The menu and the font dialog open over `window`, which owns the menu.
    ListControls(QTreeView *view, vellmo::Pop3Session &session, const MessageListModel &model, QAction *gridAction,
                 QAction *fontAction, QWidget *window);

    ListColumns *columns() const { return listColumns; }
    ListSorting *sorting() const { return listSorting; }
    void setGridLines(bool on);

private:
    void chooseFont();

    QTreeView *view;
    QWidget *window;
    ListColumns *listColumns;
    ListSorting *listSorting;
    GridDelegate *grid;
    QMenu *menu;
    QFont dialogFont; ///< the font the font dialog offers
};
