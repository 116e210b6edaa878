// The rows of the message list that the filter lets through, in the list's order: a row is
// shown when every word typed is found in its sender or in its subject as the list shows
// them, letter case and accents aside (MessageListModel::searchKeyAt). With no word typed
// every row is shown, and the list model's rows and notifications pass through unchanged.
//
// Text that only narrows the filter (a word grew, a word was added) tests the rows shown;
// any other change tests every row; the result is one layout change, which the selection and
// the current row follow (rows that go leave the selection). Rows that arrive, change, go or
// are sorted keep the filter applied. While many search keys are still to be made (the first
// filter after a big listing with headers), they are made on the event loop a slice at a
// time, and the rows of the filter before stay shown meanwhile (isPending()).
#pragma once

#include "ui/main/FilterWords.h"

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QTimer>

#include <cstdint>
#include <vector>

class MessageListModel;

class MessageFilterModel : public QAbstractProxyModel {
    Q_OBJECT

public:
    // The longest the window is kept from answering by a slice of search keys being made.
    static constexpr int kSliceMs = 10;
    // Keys still to be made beyond which they are made in slices rather than at once.
    static constexpr int kKeysAtOnce = 2000;

    explicit MessageFilterModel(MessageListModel *source, QObject *parent = nullptr);

    // Filters by the words of the text, separated by white space; no word shows every row.
    void setFilterText(const QString &text);
    QString filterText() const { return typed; }
    // Whether a word is typed.
    bool isFiltering() const { return !words.isEmpty(); }
    // Whether the rows shown are not yet those of the latest text: keys are being made.
    bool isPending() const { return pending; }
    // The message number of a row shown; 0 outside the rows.
    std::uint32_t numberAt(int row) const;
    // The row of the list model that a row shown is; -1 outside the rows.
    int sourceRowAt(int row) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

signals:
    // The rows shown or the rows listed may differ in number now.
    void countsChanged();

private:
    // Every word is in the row's search key.
    bool accepts(int sourceRow, const FilterWords &wanted) const;
    // The rows of the list model among these (every row when null) that hold the words; false
    // when more of their keys are still to be made than are made at once.
    bool rowsHolding(const FilterWords &wanted, const std::vector<int> *among, std::vector<int> &found) const;
    // The row shown for a row of the list model, -1 when it is not shown.
    int shownRowOf(int sourceRow) const;
    // Applies the latest text to the rows shown (narrowing: to them alone), or starts making
    // the keys that takes first.
    void refilter(bool narrowing);
    // Has the keys made in slices before the latest words apply; makeKeys() makes a slice.
    void makeKeysFirst();
    void makeKeys();
    // One layout change to these rows of the list model (all: every row, unfiltered).
    void show(std::vector<int> shownRows, bool all);

    void sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void sourceLayoutAboutToBeChanged();
    void sourceLayoutChanged();
    void sourceModelReset();

    MessageListModel *model;
    QString typed;
    FilterWords words;        ///< the words typed
    FilterWords shownWords;   ///< those the rows shown answer
    bool filtering = false;   ///< `rows` holds the rows shown; otherwise every row is
    std::vector<int> rows;    ///< rows of the list model shown, ascending
    bool pending = false;     ///< keys are being made before the latest words apply
    QTimer keySlices;         ///< the next slice of keys to make
    int nextKey = 0;          ///< the row the next slice starts at
    int removedFrom = -1;     ///< rows shown that a removal under way takes: from...
    int removedTo = -1;       ///< ...to before this
    QModelIndexList layoutFrom;                ///< persistent indexes over a layout change...
    QList<QPersistentModelIndex> layoutSources; ///< ...and the rows of the list model they were
    std::vector<int> reorder;                   ///< the list model's new order, when it gave it
};
