#include "ui/main/PreviewPane.h"

#include "mime/ReadableMessage.h"
#include "session/Pop3Session.h"
#include "ui/main/MessageListModel.h"
#include "text/DisplayText.h"

#include <QLocale>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

PreviewPane::PreviewPane(QWidget *parent) : QWidget(parent), view(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->setReadOnly(true);
    view->setUndoRedoEnabled(false);
    view->setTabChangesFocus(true);
    view->setAccessibleName(QStringLiteral("Preview"));
    view->setToolTip(QStringLiteral("The first lines of the selected message; Read shows all of it"));
    setAccessibleName(QStringLiteral("Preview"));
    note(QStringLiteral("Select one message to see its first lines."));
}

PreviewPane *PreviewPane::belowList(QSplitter *splitter, QWidget *list)
{
    const int at = splitter->indexOf(list);
    auto *listAndPreview = new QSplitter(Qt::Vertical);
    splitter->replaceWidget(at, listAndPreview);
    listAndPreview->addWidget(list);
    auto *pane = new PreviewPane(listAndPreview);
    listAndPreview->addWidget(pane);
    listAndPreview->setCollapsible(0, false);
    listAndPreview->setStretchFactor(0, 3);
    listAndPreview->setStretchFactor(1, 2);
    pane->setVisible(false);
    return pane;
}

void PreviewPane::follow(QTreeView *listView, vellmo::Pop3Session &session)
{
    list = listView;
    setAsk([&session](std::uint32_t number) { session.preview(number, kLines); });
    connect(&session, &vellmo::Pop3Session::previewReady, this, &PreviewPane::show);
    connect(&session, &vellmo::Pop3Session::previewFailed, this, &PreviewPane::fail);
    connect(&session.messageList(), &vellmo::MessageList::aboutToBeReset, this, &PreviewPane::forget);
    // The view's model (and with it its selection model) is set before the pane follows it.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PreviewPane::selectionChanged);
    // A filter that hides the selected row takes it out of the selection without a word.
    connect(list->model(), &QAbstractItemModel::layoutChanged, this, &PreviewPane::selectionChanged);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, &PreviewPane::selectionChanged);
}

void PreviewPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    selectionChanged();
}

void PreviewPane::selectionChanged()
{
    if (!list || !isVisible() || !list->selectionModel())
        return;
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (rows.size() != 1) {
        select(std::nullopt);
        return;
    }
    const QModelIndex row = rows.front();
    select(static_cast<std::uint32_t>(row.siblingAtColumn(0).data(MessageListModel::SortRole).toLongLong()));
}

void PreviewPane::select(std::optional<std::uint32_t> number)
{
    if (number == wanted && number)
        return;
    wanted = number;
    if (!number) {
        note(QStringLiteral("Select one message to see its first lines."));
        return;
    }
    if (const auto found = kept.constFind(*number); found != kept.constEnd()) {
        display(*found);
        return;
    }
    note(QStringLiteral("Loading the first lines..."));
    if (asking)
        asking(*number);
}

void PreviewPane::show(std::uint32_t number, const QByteArray &firstLines)
{
    if (!kept.contains(number)) {
        kept.insert(number, firstLines);
        keptOrder.push_back(number);
        if (keptOrder.size() > static_cast<std::size_t>(kKept)) {
            kept.remove(keptOrder.front());
            keptOrder.pop_front();
        }
    }
    if (wanted == number)
        display(firstLines);
}

void PreviewPane::fail(std::uint32_t number, const QByteArray &reason)
{
    if (wanted != number)
        return;
    note(QStringLiteral("No preview: the server refused. ") + oneLineText(displayText(reason.toStdString())));
}

void PreviewPane::forget()
{
    kept.clear();
    keptOrder.clear();
    if (wanted) {
        wanted.reset();
        note(QStringLiteral("Select one message to see its first lines."));
    }
}

QString PreviewPane::text() const
{
    return view->toPlainText();
}

void PreviewPane::display(const QByteArray &firstLines)
{
    const vellmo::ReadableMessage message = vellmo::ReadableMessage::fromSource(firstLines);
    QString shown;
    const auto field = [&shown](const QString &caption, const QString &value) {
        if (!value.isEmpty())
            shown += caption + fieldText(value) + QLatin1Char('\n');
    };
    field(QStringLiteral("From: "), message.from);
    field(QStringLiteral("To: "), message.to);
    field(QStringLiteral("Subject: "), message.subject);
    if (message.date.isValid())
        field(QStringLiteral("Date: "), QLocale().toString(message.date, QLocale::ShortFormat));
    shown += QLatin1Char('\n');
    if (message.text.trimmed().isEmpty())
        shown += QStringLiteral("(No text in the first lines: Read shows the whole message.)");
    else
        shown += messageText(message.text);
    view->setPlainText(shown);
}

void PreviewPane::note(const QString &line)
{
    view->setPlainText(line);
}
