// A message as a person reads it: the decoded From, To, Cc, Subject and Date on top, the text
// below, and the attachments listed with name, type and size, each saved only where the user
// chooses in a file dialog. A note above the text says when parts were nested too deeply to
// be shown.
#pragma once

#include "mime/ReadableMessage.h"
#include "text/DisplayText.h"

#include <QString>
#include <QWidget>

class PlainTextLines;
class PlainTextView;
class QLabel;
class QPushButton;
class QTreeView;
class AttachmentListModel;

class ReadableView : public QWidget {
    Q_OBJECT

public:
    explicit ReadableView(QWidget *parent = nullptr);

    // Shows the message. Its text then lives in textView() alone: message().text is empty.
    void setMessage(vellmo::ReadableMessage message);
    // The same with the message's text already split into lines (message.text is not used).
    void setMessage(vellmo::ReadableMessage message, PlainTextLines text);
    // No message yet: a note of what is happening to it in its place ("Receiving...").
    void showNote(const QString &what);
    const vellmo::ReadableMessage &message() const { return shown; }
    PlainTextView *textView() const { return text; }
    // The attachments as listed: a row each, columns name, type and size.
    QTreeView *attachmentList() const { return attachments; }

    // Writes the attachment's decoded bytes to `path` as one replacement of the file. False,
    // with the reason in `error`, when it cannot be written.
    bool saveAttachment(int index, const QString &path, QString *error = nullptr) const;
    // A file name for an attachment that cannot leave the folder it is saved in: no folders,
    // no leading dots, no control characters; "attachment" when nothing is left. A name longer
    // than MaxFileNameBytes in the file system's encoding is cut between whole characters,
    // keeping its extension.
    static QString safeFileName(const QString &name);
    // The most bytes a proposed file name takes: below the 255 of Linux file systems, with
    // room for the ".XXXXXX" of the temporary file a save writes before it replaces the file.
    static constexpr qsizetype MaxFileNameBytes = 240;
    // The most of a header field the view shows, in characters (see fieldText).
    static constexpr qsizetype MaxSummaryChars = kMaxFieldChars;

public slots:
    // Asks where to save the selected attachment, and saves it there.
    void saveSelected();
    // Saves the attachment to `path`; a failure is said in a warning box.
    void saveAttachmentReporting(int index, const QString &path);

private:
    enum SummaryField { FromField, ToField, CcField, SubjectField, DateField, FieldCount };
    struct SummaryRow {
        QLabel *caption = nullptr;
        QLabel *value = nullptr;
    };

    vellmo::ReadableMessage shown;
    SummaryRow summary[FieldCount];
    PlainTextView *text = nullptr;
    QTreeView *attachments = nullptr;
    AttachmentListModel *attachmentRows = nullptr;
    QPushButton *saveButton = nullptr;
    QWidget *attachmentBox = nullptr;
    QLabel *note = nullptr;
    QLabel *partsNote = nullptr;
};
