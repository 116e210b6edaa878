/*
 * Builds the message list's controls: the column widths, sorting by header clicks, a delegate that
 * draws grid lines, and a context menu holding the grid and font actions. The list view is this
 * object's parent, the menu hangs from the window, and the font dialog remembers the last font
 * chosen.
 */
#include "ui/main/ListControls.h"

#include "ui/main/GridDelegate.h"
#include "ui/main/ListColumns.h"
#include "ui/main/ListSorting.h"

#include <QAction>
#include <QFontDialog>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

ListControls::ListControls(QTreeView *listView, vellmo::Pop3Session &session, const MessageListModel &model,
                           QAction *gridAction, QAction *fontAction, QWidget *menuWindow)
    : QObject(listView),
      view(listView),
      window(menuWindow),
      listColumns(new ListColumns(listView)),
      listSorting(new ListSorting(session, model, listView->header())),
      grid(new GridDelegate(listView)),
      menu(new QMenu(menuWindow)),
      dialogFont(listView->font())
{
    view->setItemDelegate(grid);
    menu->setObjectName(QStringLiteral("listMenu"));
    menu->addAction(gridAction);
    menu->addAction(fontAction);
    // The click position comes in the viewport's coordinates, so it is mapped from the viewport to
    // the screen to open the menu under the pointer.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });
    connect(gridAction, &QAction::toggled, this, &ListControls::setGridLines);
    connect(fontAction, &QAction::triggered, this, &ListControls::chooseFont);
}

void ListControls::setGridLines(bool on)
{
    grid->setGridLines(on);
    // Repaints the rows at once, so the lines appear or vanish without waiting for the next paint.
    view->viewport()->update();
}

void ListControls::chooseFont()
{
    bool ok = false;
    // The dialog opens on the last font accepted, which is the view's own font until one is
    // chosen.
    const QFont chosen = QFontDialog::getFont(&ok, dialogFont, window, QStringLiteral("Font"));
    // Cancel leaves both the view's font and the dialog's font unchanged.
    if (ok) {
        view->setFont(chosen);
        dialogFont = chosen;
    }
}
