// Draws the message list's cells, with cell borders while grid lines are on.
#pragma once

#include <QStyledItemDelegate>

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool gridLines() const { return grid; }
    void setGridLines(bool on) { grid = on; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool grid = false;
};
