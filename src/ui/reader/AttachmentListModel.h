// The attachments of the message a reader shows, as a list's rows: name, type and size. The
// rows are read from the message when the view asks for them, so that a message of 100,000
// attachments costs the window no object per row and no time before it shows.
#pragma once

#include "mime/ReadableMessage.h"

#include <QAbstractTableModel>

#include <vector>

class AttachmentListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn, TypeColumn, SizeColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // The attachments shown from now on; they must stay as they are until the next call.
    void setAttachments(const std::vector<vellmo::MessageAttachment> *attachments);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::vector<vellmo::MessageAttachment> *rows = nullptr;
};
