#include "ui/reader/AttachmentListModel.h"

#include "text/DisplayText.h"

#include <QLocale>

void AttachmentListModel::setAttachments(const std::vector<vellmo::MessageAttachment> *attachments)
{
    beginResetModel();
    rows = attachments;
    endResetModel();
}

int AttachmentListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !rows)
        return 0;
    return static_cast<int>(std::min<std::size_t>(rows->size(), INT_MAX));
}

int AttachmentListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AttachmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !rows || index.row() >= rowCount())
        return {};
    const vellmo::MessageAttachment &attachment = (*rows)[static_cast<std::size_t>(index.row())];
    const qsizetype size = attachment.content.size();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        // The author's words, as every field of the message shows.
        case NameColumn: return fieldText(attachment.name);
        case TypeColumn: return fieldText(attachment.mimeType);
        case SizeColumn: return sizeText(size);
        default: return {};
        }
    case Qt::ToolTipRole:
        if (index.column() == SizeColumn)
            return QLocale().toString(size) + QStringLiteral(" bytes");
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant AttachmentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return QStringLiteral("Attachment");
    case TypeColumn: return QStringLiteral("Type");
    case SizeColumn: return QStringLiteral("Size");
    default: return {};
    }
}
