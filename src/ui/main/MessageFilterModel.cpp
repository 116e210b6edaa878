/*
 * Keeps a proxy of the list model whose `rows` vector (ascending source rows) holds the rows shown
 * while `filtering` is set, and maps indexes through it by binary search. setFilterText() leads to
 * refilter(), which tests rows with rowsHolding(); when too many search keys are missing,
 * makeKeysFirst() starts a zero-interval timer whose makeKeys() slices make keys and then call
 * refilter() again. Each handler for the list model's signals turns source rows into shown rows:
 * inserts, removals and data changes keep `rows` sorted and shifted, and layout changes and resets
 * rebuild it. show() is the single path that swaps the whole row set, as one layout change.
 */
#include "ui/main/MessageFilterModel.h"

#include "ui/main/MessageListModel.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace {

// Passed with every layout change this proxy emits: only the rows' vertical order and number
// change, never the columns.
constexpr auto kFilterLayoutHint = QAbstractItemModel::VerticalSortHint;

} // namespace

MessageFilterModel::MessageFilterModel(MessageListModel *source, QObject *parent)
    : QAbstractProxyModel(parent), model(source)
{
    // Lets the base class's data() and flags() read the list model through mapToSource(); the row
    // bookkeeping is done by the connections below.
    QAbstractProxyModel::setSourceModel(source);
    keySlices.setSingleShot(true);
    // A zero interval runs each slice once control returns to the event loop, so input is handled
    // between slices; makeKeys() restarts the timer itself.
    keySlices.setInterval(0);
    connect(&keySlices, &QTimer::timeout, this, &MessageFilterModel::makeKeys);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &MessageFilterModel::sourceRowsAboutToBeInserted);
    connect(model, &QAbstractItemModel::rowsInserted, this, &MessageFilterModel::sourceRowsInserted);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &MessageFilterModel::sourceRowsAboutToBeRemoved);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MessageFilterModel::sourceRowsRemoved);
    connect(model, &QAbstractItemModel::dataChanged, this, &MessageFilterModel::sourceDataChanged);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &MessageFilterModel::sourceLayoutAboutToBeChanged);
    // Kept only for the layout change under way: sourceLayoutAboutToBeChanged() clears it,
    // sourceLayoutChanged() reads and clears it.
    connect(model, &MessageListModel::rowsReordered, this, [this](const std::vector<int> &order) { reorder = order; });
    connect(model, &QAbstractItemModel::layoutChanged, this, &MessageFilterModel::sourceLayoutChanged);
    // Forwarded at once so views drop their indexes before the list model changes; endResetModel()
    // follows in sourceModelReset().
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(model, &QAbstractItemModel::modelReset, this, &MessageFilterModel::sourceModelReset);
    connect(model, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

// --- The rows shown ---------------------------------------------------------------------------

int MessageFilterModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return filtering ? static_cast<int>(rows.size()) : model->rowCount();
}

int MessageFilterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : model->columnCount();
}

bool MessageFilterModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

QModelIndex MessageFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    // A flat list: only top-level indexes inside the current row and column counts are valid.
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex MessageFilterModel::parent(const QModelIndex &) const
{
    return {};
}

QModelIndex MessageFilterModel::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

QVariant MessageFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The captions are there whether rows are shown or not.
    if (orientation == Qt::Horizontal)
        return model->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

int MessageFilterModel::sourceRowAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    // With rows {2, 5, 9}, shown row 1 is source row 5.
    return filtering ? rows[static_cast<std::size_t>(row)] : row;
}

std::uint32_t MessageFilterModel::numberAt(int row) const
{
    const int source = sourceRowAt(row);
    return source >= 0 ? model->numberAt(source) : 0;
}

int MessageFilterModel::shownRowOf(int sourceRow) const
{
    if (!filtering)
        return sourceRow >= 0 && sourceRow < model->rowCount() ? sourceRow : -1;
    // Relies on `rows` staying ascending: with {2, 5, 9}, source row 5 gives 1 and source row 6
    // gives -1.
    const auto found = std::lower_bound(rows.begin(), rows.end(), sourceRow);
    return found != rows.end() && *found == sourceRow ? static_cast<int>(found - rows.begin()) : -1;
}

QModelIndex MessageFilterModel::mapToSource(const QModelIndex &proxyIndex) const
{
    // An index of another model maps to nothing.
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    const int source = sourceRowAt(proxyIndex.row());
    return source >= 0 ? model->index(source, proxyIndex.column()) : QModelIndex();
}

QModelIndex MessageFilterModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != model)
        return {};
    const int row = shownRowOf(sourceIndex.row());
    return row >= 0 ? createIndex(row, sourceIndex.column()) : QModelIndex();
}

// --- Filtering --------------------------------------------------------------------------------

bool MessageFilterModel::accepts(int sourceRow, const FilterWords &wanted) const
{
    // searchKeyAt() makes a missing key on the spot, which is why rowsHolding() counts missing
    // keys before testing.
    return wanted.matches(model->searchKeyAt(sourceRow));
}

bool MessageFilterModel::rowsHolding(const FilterWords &wanted, const std::vector<int> *among,
                                     std::vector<int> &found) const
{
    const int count = among ? static_cast<int>(among->size()) : model->rowCount();
    const auto sourceRow = [among](int i) { return among ? (*among)[static_cast<std::size_t>(i)] : i; };
    int missing = 0;
    // Stops counting once past kKeysAtOnce, so a long list is not scanned to the end: 2001 missing
    // keys return false and are made in slices, while 2000 are made right here by accepts().
    for (int i = 0; i < count && missing <= kKeysAtOnce; ++i) {
        if (!model->hasSearchKey(sourceRow(i)))
            ++missing;
    }
    if (missing > kKeysAtOnce)
        return false;
    // `found` is left untouched when false is returned.
    found.clear();
    for (int i = 0; i < count; ++i) {
        if (accepts(sourceRow(i), wanted))
            found.push_back(sourceRow(i));
    }
    return true;
}

void MessageFilterModel::makeKeysFirst()
{
    // Keys being made already go on being made.
    if (!pending)
        nextKey = 0;
    pending = true;
    if (!keySlices.isActive())
        keySlices.start();
}

void MessageFilterModel::setFilterText(const QString &text)
{
    if (text == typed)
        return;
    typed = text;
    FilterWords now(text);
    if (now == words)
        return;
    // Compared with the words the shown rows answer, not with the previous text: while keys are
    // pending the shown rows may belong to older words. No words shown means every row is shown,
    // so nothing can narrow.
    const bool narrowing = !shownWords.isEmpty() && now.narrows(shownWords);
    words = std::move(now);
    refilter(narrowing);
}

void MessageFilterModel::refilter(bool narrowing)
{
    if (words.isEmpty()) {
        keySlices.stop();
        pending = false;
        shownWords = FilterWords();
        show({}, true);
        emit countsChanged();
        return;
    }
    // Narrowing tests the rows shown only.
    std::vector<int> shown;
    // With rows {1, 4} shown for "ab", typing "abc" tests only rows 1 and 4; without a settled
    // filter every row is tested.
    if (!rowsHolding(words, narrowing && filtering && !pending ? &rows : nullptr, shown)) {
        makeKeysFirst();
        return;
    }
    // The result is final, so any key run in progress is dropped.
    keySlices.stop();
    pending = false;
    shownWords = words;
    show(std::move(shown), false);
    emit countsChanged();
}

void MessageFilterModel::makeKeys()
{
    QElapsedTimer slice;
    slice.start();
    const int count = model->rowCount();
    while (nextKey < count) {
        // Called only to have the key made. The clock is read every 64 keys, so a slice can
        // overrun kSliceMs by up to 63 keys.
        model->searchKeyAt(nextKey++);
        if (nextKey % 64 == 0 && slice.elapsed() >= kSliceMs) {
            // nextKey keeps its place, so the next slice goes on from here.
            keySlices.start();
            return;
        }
    }
    // Keys that rows changed meanwhile are few, made at once now; were they many, the slices
    // start over.
    nextKey = 0;
    refilter(false);
}

void MessageFilterModel::show(std::vector<int> shownRows, bool all)
{
    // Nothing is emitted when the rows stay as they are: already unfiltered, or the same rows.
    if (all ? !filtering : filtering && shownRows == rows)
        return;
    emit layoutAboutToBeChanged({}, kFilterLayoutHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Each persistent index (selection, current row) follows its source row. From {2, 5, 9} to {5,
    // 9}: old row 1 (source 5) becomes 0, and old row 0 (source 2) becomes invalid. sourceRowAt()
    // must still see the old rows here.
    for (const QModelIndex &old : from) {
        const int source = sourceRowAt(old.row());
        int row = source;
        if (!all) {
            const auto found = std::lower_bound(shownRows.begin(), shownRows.end(), source);
            row = found != shownRows.end() && *found == source ? static_cast<int>(found - shownRows.begin()) : -1;
        }
        to.append(source >= 0 && row >= 0 ? createIndex(row, old.column()) : QModelIndex());
    }
    // Changed only after the old rows were read above, and before the persistent indexes are
    // moved.
    filtering = !all;
    rows = all ? std::vector<int>() : std::move(shownRows);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, kFilterLayoutHint);
}

// --- Following the list model -----------------------------------------------------------------

void MessageFilterModel::sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last)
{
    // While filtering, which new rows pass is known only once their data exists, so the insertion
    // is announced in sourceRowsInserted().
    if (!parent.isValid() && !filtering)
        beginInsertRows({}, first, last);
}

void MessageFilterModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (!filtering) {
        endInsertRows();
        emit countsChanged();
        return;
    }
    // The rows after them move down; the new ones that the filter lets through come in
    // between, all in one place.
    const int added = last - first + 1;
    // With rows {2, 5, 9} and two rows inserted at 5, rows becomes {2, 7, 11} and place is 1; new
    // rows 5 and 6 that pass go in at place 1, keeping the order ascending.
    const auto at = std::lower_bound(rows.begin(), rows.end(), first);
    for (auto row = at; row != rows.end(); ++row)
        *row += added;
    const int place = static_cast<int>(at - rows.begin());
    std::vector<int> shown;
    for (int row = first; row <= last; ++row) {
        if (accepts(row, shownWords))
            shown.push_back(row);
    }
    if (!shown.empty()) {
        beginInsertRows({}, place, place + static_cast<int>(shown.size()) - 1);
        rows.insert(rows.begin() + place, shown.begin(), shown.end());
        endInsertRows();
    }
    emit countsChanged();
}

void MessageFilterModel::sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (!filtering) {
        beginRemoveRows({}, first, last);
        return;
    }
    // Taken before the removal, while the source rows still exist. With {2, 5, 9} and removal of 4
    // to 6, shown row 1 goes (from 1, to 2).
    removedFrom = static_cast<int>(std::lower_bound(rows.begin(), rows.end(), first) - rows.begin());
    removedTo = static_cast<int>(std::upper_bound(rows.begin(), rows.end(), last) - rows.begin());
    if (removedTo > removedFrom)
        beginRemoveRows({}, removedFrom, removedTo - 1);
}

void MessageFilterModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (!filtering) {
        endRemoveRows();
        emit countsChanged();
        return;
    }
    const bool shownGo = removedTo > removedFrom;
    rows.erase(rows.begin() + removedFrom, rows.begin() + removedTo);
    const int removed = last - first + 1;
    // Later rows move up by the number removed: {2, 9} with 3 rows gone from 4 becomes {2, 6}.
    for (auto row = rows.begin() + removedFrom; row != rows.end(); ++row)
        *row -= removed;
    removedFrom = removedTo = -1;
    // Matches beginRemoveRows() only when it was called.
    if (shownGo)
        endRemoveRows();
    emit countsChanged();
}

void MessageFilterModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                           const QList<int> &roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // Because rows is ascending, the shown rows among first to last form one contiguous range of
    // shown rows.
    const auto forward = [&] {
        // The rows shown among those changed are next to each other.
        const int from = static_cast<int>(
            filtering ? std::lower_bound(rows.begin(), rows.end(), first) - rows.begin() : first);
        const int to = static_cast<int>(
            filtering ? std::upper_bound(rows.begin(), rows.end(), last) - rows.begin() - 1 : last);
        if (from <= to)
            emit dataChanged(index(from, topLeft.column()), index(to, bottomRight.column()), roles);
    };
    const bool texts = roles.isEmpty() || roles.contains(Qt::DisplayRole);
    // A change that leaves the display text alone cannot change the filter's result.
    if (!filtering || !texts) {
        forward();
        return;
    }
    // Changes of many rows at once are filtered anew as a whole; the common change, the
    // headers of one message arriving, shows or hides its row.
    if (last - first >= 64) {
        forward();
        refilter(false);
        return;
    }
    bool counts = false;
    for (int row = first; row <= last; ++row) {
        const auto at = std::lower_bound(rows.begin(), rows.end(), row);
        const int place = static_cast<int>(at - rows.begin());
        const bool shown = at != rows.end() && *at == row;
        // Tests the words the shown rows answer, so words still waiting for keys are not applied
        // row by row here.
        const bool wanted = accepts(row, shownWords);
        if (shown && !wanted) {
            beginRemoveRows({}, place, place);
            rows.erase(at);
            endRemoveRows();
            counts = true;
        } else if (!shown && wanted) {
            beginInsertRows({}, place, place);
            rows.insert(at, row);
            endInsertRows();
            counts = true;
        } else if (shown) {
            emit dataChanged(index(place, topLeft.column()), index(place, bottomRight.column()), roles);
        }
    }
    if (counts)
        emit countsChanged();
}

void MessageFilterModel::sourceLayoutAboutToBeChanged()
{
    emit layoutAboutToBeChanged({}, kFilterLayoutHint);
    layoutFrom = persistentIndexList();
    layoutSources.clear();
    layoutSources.reserve(layoutFrom.size());
    // Held as persistent indexes of the list model, which moves them during its own change;
    // mapFromSource() then gives their new shown rows.
    for (const QModelIndex &index : std::as_const(layoutFrom))
        layoutSources.append(QPersistentModelIndex(mapToSource(index)));
    reorder.clear();
}

void MessageFilterModel::sourceLayoutChanged()
{
    if (filtering) {
        std::vector<int> shown;
        // reorder[i] is the old source row now at row i. With reorder {2, 0, 1} and rows {0}, new
        // row 1 held old row 0, so shown becomes {1}. Without a full order, every row is tested
        // again.
        if (reorder.size() == static_cast<std::size_t>(model->rowCount())) {
            // The same rows in a new order: those shown stay shown.
            std::vector<char> wasShown(reorder.size(), 0);
            for (const int row : rows)
                wasShown[static_cast<std::size_t>(row)] = 1;
            for (std::size_t row = 0; row < reorder.size(); ++row) {
                if (wasShown[static_cast<std::size_t>(reorder[row])])
                    shown.push_back(static_cast<int>(row));
            }
        } else {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (accepts(row, shownWords))
                    shown.push_back(row);
            }
        }
        rows = std::move(shown);
    }
    QModelIndexList to;
    to.reserve(layoutFrom.size());
    for (const QPersistentModelIndex &source : std::as_const(layoutSources))
        to.append(mapFromSource(source));
    changePersistentIndexList(layoutFrom, to);
    layoutFrom.clear();
    layoutSources.clear();
    reorder.clear();
    emit layoutChanged({}, kFilterLayoutHint);
}

void MessageFilterModel::sourceModelReset()
{
    // The rows that stay keep their keys (the list model finds them again): filtering them
    // anew costs no more than a filter change.
    filtering = !words.isEmpty();
    rows.clear();
    layoutFrom.clear();
    layoutSources.clear();
    if (filtering) {
        shownWords = words;
        std::vector<int> shown;
        if (rowsHolding(words, nullptr, shown)) {
            rows = std::move(shown);
            keySlices.stop();
            pending = false;
        } else {
            // None shown until the keys are made.
            makeKeysFirst();
        }
    }
    // Ends the reset only after rows is set, so views read the new count; while keys are pending,
    // no rows are shown.
    endResetModel();
    emit countsChanged();
}
