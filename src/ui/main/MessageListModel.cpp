#include "ui/main/MessageListModel.h"

#include "text/DisplayText.h"
#include "text/SearchText.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <iterator>

using vellmo::HeaderValues;
using vellmo::Message;
using vellmo::MessageList;

namespace {

const QString kUnknown = QStringLiteral("-");
const QString kDoubtful = QStringLiteral("Not to be trusted: the server's replies on this connection stopped "
                                         "matching its commands. Connect again to list the mailbox anew.");

QString textOf(const std::optional<std::string> &value)
{
    // A sender or subject is one line as its author wrote it, but can neither break the
    // row nor turn its text around.
    return value ? oneLineText(displayText(*value)) : kUnknown;
}

} // namespace

MessageListModel::MessageListModel(const MessageList &messages, QObject *parent)
    : QAbstractTableModel(parent), list(messages), rows(messages.mailbox().count()),
      keys(static_cast<std::size_t>(rows))
{
    connect(&list, &MessageList::aboutToBeReset, this, [this] {
        beginResetModel();
        keepKeys();
    });
    connect(&list, &MessageList::reset, this, [this] {
        rows = list.mailbox().count();
        takeKeptKeys();
        endResetModel();
    });
    connect(&list, &MessageList::appended, this, [this](int, int last) {
        if (last < rows)
            return;
        beginInsertRows({}, rows, last);
        rows = last + 1;
        keys.resize(static_cast<std::size_t>(rows));
        endInsertRows();
    });
    connect(&list, &MessageList::changed, this, [this](int row) {
        if (row >= rows)
            return;
        keys[static_cast<std::size_t>(row)] = QString();
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    });
    connect(&list, &MessageList::allChanged, this, [this] {
        std::fill(keys.begin(), keys.end(), QString());
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
    });
    connect(&list, &MessageList::uniqueIdsChanged, this, [this] {
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1), {UniqueIdRole});
    });
    connect(&list, &MessageList::aboutToBeRemoved, this, [this](int first, int last) {
        beginRemoveRows({}, first, last);
        removingFirst = first;
        removing = last - first + 1;
    });
    connect(&list, &MessageList::removed, this, [this] {
        rows -= removing;
        const auto first = keys.begin() + removingFirst;
        keys.erase(first, first + removing);
        removing = 0;
        endRemoveRows();
    });
    connect(&list, &MessageList::aboutToBeReordered, this, [this] { emit layoutAboutToBeChanged(); });
    connect(&list, &MessageList::reordered, this, &MessageListModel::reordered);
}

void MessageListModel::reordered(const std::vector<int> &oldIndexOfNew)
{
    // The selection and the current row move with their messages.
    std::vector<int> newIndexOfOld(oldIndexOfNew.size());
    for (std::size_t i = 0; i < oldIndexOfNew.size(); ++i)
        newIndexOfOld[static_cast<std::size_t>(oldIndexOfNew[i])] = static_cast<int>(i);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &old : from) {
        const auto row = static_cast<std::size_t>(old.row());
        to.append(row < newIndexOfOld.size() ? index(newIndexOfOld[row], old.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    if (oldIndexOfNew.size() == keys.size()) {
        std::vector<QString> moved(keys.size());
        for (std::size_t i = 0; i < oldIndexOfNew.size(); ++i)
            moved[i] = std::move(keys[static_cast<std::size_t>(oldIndexOfNew[i])]);
        keys = std::move(moved);
    } else {
        keys.assign(keys.size(), QString());
    }
    emit rowsReordered(oldIndexOfNew);
    emit layoutChanged();
}

void MessageListModel::keepKeys()
{
    // A reset that removes messages (many scattered deletions) leaves the others as they were:
    // their header values are the same objects, so a key is found again by them. A message
    // without headers has a key that costs nothing to make.
    keptKeys.clear();
    for (std::size_t row = 0; row < keys.size(); ++row) {
        const HeaderValues *headers = list.mailbox().at(static_cast<int>(row)).headers.get();
        if (headers && !keys[row].isNull())
            keptKeys.emplace_back(headers, std::move(keys[row]));
    }
    std::sort(keptKeys.begin(), keptKeys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    keys.clear();
}

void MessageListModel::takeKeptKeys()
{
    keys.assign(static_cast<std::size_t>(rows), QString());
    if (!keptKeys.empty()) {
        for (int row = 0; row < rows; ++row) {
            const HeaderValues *headers = list.mailbox().at(row).headers.get();
            const auto kept = std::lower_bound(keptKeys.begin(), keptKeys.end(), headers,
                                               [](const auto &entry, const HeaderValues *h) { return entry.first < h; });
            if (headers && kept != keptKeys.end() && kept->first == headers)
                keys[static_cast<std::size_t>(row)] = std::move(kept->second);
        }
    }
    keptKeys.clear();
    keptKeys.shrink_to_fit();
}

const QString &MessageListModel::searchKeyAt(int row) const
{
    static const QString none;
    if (row < 0 || static_cast<std::size_t>(row) >= keys.size() || row >= list.mailbox().count())
        return none;
    QString &key = keys[static_cast<std::size_t>(row)];
    if (key.isNull()) {
        const HeaderValues *headers = list.mailbox().at(row).headers.get();
        // As the cells show them; of a field of megabytes, as much as a view lays out.
        key = vellmo::searchKey(shortenedText(headers ? textOf(headers->from) : kUnknown, kMaxFieldChars));
        key += QLatin1Char('\n');
        key += vellmo::searchKey(shortenedText(headers ? textOf(headers->subject) : kUnknown, kMaxFieldChars));
    }
    return key;
}

bool MessageListModel::hasSearchKey(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < keys.size() && !keys[static_cast<std::size_t>(row)].isNull();
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows;
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

std::uint32_t MessageListModel::numberAt(int row) const
{
    return row >= 0 && row < list.mailbox().count() ? list.mailbox().at(row).number : 0;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= list.mailbox().count())
        return {};
    const Message &message = list.mailbox().at(index.row());
    const HeaderValues *headers = message.headers.get();
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NumberColumn:
            // A message whose deletion has gone out shows "-" until it leaves the list.
            return message.deletionSent ? kUnknown : QString::number(message.number);
        case SizeColumn: return message.size >= 0 ? QString::number(message.size) : QString();
        case FromColumn: return headers ? textOf(headers->from) : kUnknown;
        case SubjectColumn: return headers ? textOf(headers->subject) : kUnknown;
        case DateColumn: return headers && headers->date ? dateTimeText(*headers->date) : kUnknown;
        default: return {};
        }
    }
    if (role == SortRole) {
        switch (index.column()) {
        case NumberColumn: return qint64{message.number};
        case SizeColumn: return qint64{message.size};
        case FromColumn: return headers && headers->from ? displayText(*headers->from) : QString();
        case SubjectColumn: return headers && headers->subject ? displayText(*headers->subject) : QString();
        case DateColumn: return headers && headers->date ? QVariant(*headers->date) : QVariant();
        default: return {};
        }
    }
    if (message.doubtful) {
        // Listed on a connection whose replies lost their commands: greyed, and said why.
        if (role == Qt::ForegroundRole)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole)
            return kDoubtful;
    }
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) && !junkNotes.empty()) {
        if (const auto note = junkNotes.find(message.number); note != junkNotes.end()) {
            if (role == Qt::ToolTipRole && index.column() == SizeColumn && message.size >= 0)
                return sizeText(message.size) + QLatin1Char('\n') + note->second;
            return note->second;
        }
    }
    if (role == Qt::ToolTipRole && index.column() == SizeColumn && message.size >= 0)
        return sizeText(message.size);
    if (role == UniqueIdRole)
        return QString::fromLatin1(message.uniqueId.data(), static_cast<qsizetype>(message.uniqueId.size()));
    return {};
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NumberColumn: return QStringLiteral("#");
    case SizeColumn: return QStringLiteral("Size");
    case FromColumn: return QStringLiteral("From");
    case SubjectColumn: return QStringLiteral("Subject");
    case DateColumn: return QStringLiteral("Date");
    default: return {};
    }
}

void MessageListModel::setJunkNotes(std::unordered_map<std::uint32_t, QString> notes)
{
    if (notes.empty() && junkNotes.empty())
        return;
    junkNotes = std::move(notes);
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1), {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

QString MessageListModel::junkNoteOf(std::uint32_t number) const
{
    const auto note = junkNotes.find(number);
    return note == junkNotes.end() ? QString() : note->second;
}
