#include "ui/reader/ReadableView.h"

#include "text/DisplayText.h"
#include "textview/PlainTextView.h"
#include "textview/PlainTextViewAccessible.h"
#include "ui/reader/AttachmentListModel.h"
#include "ui/widgets/ErrorBox.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace {

// The summary's scroll area: as high as the summary is at the area's width, so that it
// scrolls only when the window has less room than that.
class SummaryArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        QSize hint = QScrollArea::sizeHint();
        if (widget() && widget()->hasHeightForWidth())
            hint.setHeight(widget()->heightForWidth(viewport()->width()) + 2 * frameWidth());
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // Wrapped at another width, the summary wants another height.
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }
};

} // namespace

ReadableView::ReadableView(QWidget *parent) : QWidget(parent)
{
    // Screen readers read the text through the view's own text interface.
    installPlainTextViewAccessible();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A grid, not a form layout: Qt 6.4's form layout writes past its row data when it lays
    // out hidden rows of word-wrapped labels. It scrolls when the window has less room than
    // it needs (a large font on a small screen): the text and the attachments below stay in
    // the window.
    auto *summaryArea = new SummaryArea(this);
    summaryArea->setObjectName(QStringLiteral("summaryArea"));
    summaryArea->setAccessibleName(QStringLiteral("Summary"));
    summaryArea->setFrameShape(QFrame::NoFrame);
    summaryArea->setWidgetResizable(true);
    summaryArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *summaryBox = new QWidget(summaryArea);
    auto *grid = new QGridLayout(summaryBox);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    summaryArea->setWidget(summaryBox);
    layout->addWidget(summaryArea);
    const char *const captions[FieldCount] = {"From", "To", "Cc", "Subject", "Date"};
    for (int field = 0; field < FieldCount; ++field) {
        const QString caption = QLatin1String(captions[field]);
        SummaryRow &row = summary[field];
        row.caption = new QLabel(caption + QLatin1Char(':'), summaryBox);
        row.value = new QLabel(summaryBox);
        row.value->setObjectName(caption.toLower() + QStringLiteral("Value"));
        row.value->setTextFormat(Qt::PlainText);
        row.value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row.value->setWordWrap(true);
        // No accessible name of its own: a screen reader reads the value as the label's
        // name, with the caption that labels it as its buddy ("Subject: Grüße").
        row.caption->setBuddy(row.value);
        grid->addWidget(row.caption, field, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(row.value, field, 1);
    }
    // Until the message is shown: what is happening to it.
    note = new QLabel(summaryBox);
    note->setObjectName(QStringLiteral("readableNote"));
    note->setAccessibleName(QStringLiteral("Message Status"));
    note->setTextFormat(Qt::PlainText);
    grid->addWidget(note, FieldCount, 0, 1, 2);
    // Parts nested deeper than are walked are neither shown nor listed: the reader is told,
    // and where to find them.
    const QString hiddenParts = QStringLiteral("Some parts of this message are nested too deeply to show here; "
                                               "the Source tab has the whole message.");
    partsNote = new QLabel(hiddenParts, summaryBox);
    partsNote->setObjectName(QStringLiteral("hiddenPartsNote"));
    partsNote->setAccessibleName(hiddenParts);
    partsNote->setTextFormat(Qt::PlainText);
    partsNote->setWordWrap(true);
    partsNote->hide();
    grid->addWidget(partsNote, FieldCount + 1, 0, 1, 2);
    QFont bold = summary[SubjectField].value->font();
    bold.setBold(true);
    summary[SubjectField].value->setFont(bold);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    text = new PlainTextView(splitter);
    text->setObjectName(QStringLiteral("readableText"));
    text->setAccessibleName(QStringLiteral("Message text"));
    text->setWrapping(true);
    splitter->addWidget(text);

    attachmentBox = new QWidget(splitter);
    auto *boxLayout = new QVBoxLayout(attachmentBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(2);
    attachments = new QTreeView(attachmentBox);
    attachments->setObjectName(QStringLiteral("attachmentList"));
    attachments->setAccessibleName(QStringLiteral("Attachments"));
    attachments->setRootIsDecorated(false);
    attachments->setItemsExpandable(false);
    // Rows of one height: the view lays out 100,000 of them without measuring each.
    attachments->setUniformRowHeights(true);
    attachmentRows = new AttachmentListModel(attachments);
    attachments->setModel(attachmentRows);
    attachments->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    attachments->header()->setStretchLastSection(false);
    boxLayout->addWidget(attachments);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 0, 4, 4);
    saveButton = new QPushButton(QStringLiteral("Save Attachment..."), attachmentBox);
    saveButton->setObjectName(QStringLiteral("saveAttachmentButton"));
    saveButton->setAccessibleName(QStringLiteral("Save Attachment..."));
    saveButton->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    boxLayout->addLayout(buttons);
    splitter->addWidget(attachmentBox);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    attachmentBox->hide();

    connect(saveButton, &QPushButton::clicked, this, &ReadableView::saveSelected);
    connect(attachments, &QTreeView::activated, this, [this] { saveSelected(); });
    connect(attachments->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { saveButton->setEnabled(current.isValid()); });
}

void ReadableView::showNote(const QString &what)
{
    setMessage({});
    note->setText(what);
    // A screen reader reads the label by its name: what is happening is its description.
    note->setAccessibleDescription(what);
    note->show();
}

void ReadableView::setMessage(vellmo::ReadableMessage message)
{
    PlainTextLines lines;
    lines.append(messageText(message.text));
    message.text = QString();
    setMessage(std::move(message), std::move(lines));
}

void ReadableView::setMessage(vellmo::ReadableMessage message, PlainTextLines lines)
{
    // The rows read the attachments of the message shown: not while it is replaced.
    attachmentRows->setAttachments(nullptr);
    shown = std::move(message);
    shown.text = QString();
    note->hide();
    const QString date = shown.date.isValid() ? QLocale().toString(shown.date, QLocale::LongFormat) : QString();
    const QString contents[FieldCount] = {shown.from, shown.to, shown.cc, shown.subject, date};
    // A field the message does not have is left out, caption and all.
    for (int field = 0; field < FieldCount; ++field) {
        // The author's text as the list shows it (nothing in it starts a line, hides or
        // reorders text), and no more of it than a label lays out at once: a field of
        // megabytes would keep the window from answering while it wraps.
        const QString value = fieldText(contents[field]);
        summary[field].value->setText(value);
        summary[field].value->setToolTip(contents[field].size() > kMaxFieldChars
                                             ? QStringLiteral("Shortened: the Source tab shows the whole field")
                                             : QString());
        summary[field].value->setVisible(!contents[field].isEmpty());
        summary[field].caption->setVisible(!contents[field].isEmpty());
    }

    partsNote->setVisible(shown.truncatedNesting);

    text->setLines(std::move(lines));
    text->setCursorPosition(0);

    attachmentRows->setAttachments(&shown.attachments);
    attachmentBox->setVisible(!shown.attachments.empty());
    saveButton->setEnabled(false);
    if (!shown.attachments.empty())
        attachments->setCurrentIndex(attachmentRows->index(0, 0));
}

bool ReadableView::saveAttachment(int index, const QString &path, QString *error) const
{
    if (index < 0 || index >= static_cast<int>(shown.attachments.size()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(shown.attachments[static_cast<std::size_t>(index)].content) < 0 ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

// The bytes a file name takes on the file system.
qsizetype nameBytes(QStringView name)
{
    return QFile::encodeName(name.toString()).size();
}

// The characters kept in a file name: the last part of a path, without control characters
// or the format characters that reorder or hide text. The joiners stay: emoji sequences and
// several scripts are written with them.
QString keptCharacters(const QString &name)
{
    QString result;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        char32_t code = c.unicode();
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, name.at(i + 1));
            length = 2;
        } else if (c.isSurrogate()) {
            continue; // half a character: nothing a file system can hold
        }
        if (c == u'/' || c == u'\\') {
            result.clear(); // only the last part of a path counts
            continue;
        }
        const QChar::Category category = QChar::category(code);
        const bool joiner = code == 0x200C || code == 0x200D;
        if (category != QChar::Other_Control && (category != QChar::Other_Format || joiner))
            result += name.mid(i, length);
        i += length - 1;
    }
    return result;
}

// The longest start of `text` that fits in `budget` bytes, cut between user-perceived
// characters so that no accent, surrogate pair or emoji sequence is split.
QString fittingStart(const QString &text, qsizetype budget)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype used = 0;
    for (qsizetype next = finder.toNextBoundary(); next > end; next = finder.toNextBoundary()) {
        used += nameBytes(QStringView(text).mid(end, next - end));
        if (used > budget)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

QString ReadableView::safeFileName(const QString &name)
{
    QString result = keptCharacters(name).trimmed();
    while (result.startsWith(u'.'))
        result.remove(0, 1);
    if (result.isEmpty())
        return QStringLiteral("attachment");
    if (nameBytes(result) <= MaxFileNameBytes)
        return result;

    // Too long: the start of the name is cut, and its extension kept, since that is what
    // tells people what the file is. Something longer after the last dot is no extension.
    constexpr qsizetype maxExtensionBytes = 16;
    const qsizetype dot = result.lastIndexOf(u'.');
    QString extension;
    if (dot > 0 && dot < result.size() - 1 && nameBytes(QStringView(result).mid(dot)) <= maxExtensionBytes)
        extension = result.mid(dot);
    const QString stem = result.left(result.size() - extension.size());
    QString start = fittingStart(stem, MaxFileNameBytes - nameBytes(extension)).trimmed();
    // A first character longer than the whole limit (a letter under hundreds of accents)
    // leaves nothing of the stem.
    if (start.isEmpty())
        start = QStringLiteral("attachment");
    return start + extension;
}

void ReadableView::saveSelected()
{
    const int index = attachments->currentIndex().row();
    if (index < 0)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString suggested =
        folder + QLatin1Char('/') + safeFileName(shown.attachments[static_cast<std::size_t>(index)].name);
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Attachment"), suggested);
    if (!path.isEmpty())
        saveAttachmentReporting(index, path);
}

void ReadableView::saveAttachmentReporting(int index, const QString &path)
{
    QString error;
    // The path holds the attachment's name as the message gave it: plain text, never markup.
    if (!saveAttachment(index, path, &error))
        showWarningBox(this, QStringLiteral("Save Attachment"),
                       QStringLiteral("The attachment could not be saved to %1: %2").arg(path, error));
}
