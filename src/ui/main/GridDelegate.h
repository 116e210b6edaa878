// Draws the message list's cells, with cell borders while grid lines are on, and gives a
// cell's tooltip: the cell's whole text when it is cut short (the author's text as plain text,
// never markup), then on a line of its own the model's tooltip for the cell, when it has one.
#pragma once

#include <QStyledItemDelegate>

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool gridLines() const { return grid; }
    void setGridLines(bool on) { grid = on; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Whether the cell's text is wider than the cell shows, and cut short.
    bool isCutShort(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    bool grid = false;
};
