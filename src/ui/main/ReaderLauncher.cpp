#include "ui/main/ReaderLauncher.h"

#include "jobs/RetrieveJob.h"
#include "session/Pop3Session.h"
#include "ui/main/MessageListModel.h"
#include "ui/reader/ReaderWindow.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QItemSelectionModel>

#include <algorithm>
#include <initializer_list>

using vellmo::MessageList;
using vellmo::Pop3Session;
using vellmo::RetrieveJob;

ReaderLauncher::ReaderLauncher(QWidget *mainWindow, Pop3Session &session, QAbstractItemView *list)
    : QObject(mainWindow), window(mainWindow), pop3(session), view(list)
{
    connect(&pop3, &Pop3Session::stateChanged, this, [this] {
        // The numbers were those of the connection that ended.
        if (!pop3.isConnected())
            forgetNumbers();
        updateReaders();
    });
    const MessageList &messages = pop3.messageList();
    connect(&messages, &MessageList::aboutToBeReset, this, &ReaderLauncher::forgetNumbers);
    connect(&messages, &MessageList::aboutToBeRemoved, this, &ReaderLauncher::messagesRemoved);
    watchModel();
}

ReaderWindow *ReaderLauncher::latest() const
{
    return latestReader.data();
}

void ReaderLauncher::restore(bool wrap, bool source)
{
    choices = starting = {wrap, source};
}

ReaderWindow *ReaderLauncher::readerOf(std::uint32_t number) const
{
    // A reader closed a moment ago may still be there until it is deleted; one not shown yet
    // waits for its message.
    for (const Shown &shown : readers) {
        if (shown.reader && shown.reader->isVisible() && shown.known && shown.number == number)
            return shown.reader;
    }
    return nullptr;
}

ReaderLauncher::Shown *ReaderLauncher::shownIn(const ReaderWindow *reader)
{
    const auto found = std::find_if(readers.begin(), readers.end(), [reader](const Shown &s) { return s.reader == reader; });
    return found == readers.end() ? nullptr : &*found;
}

namespace {

// Brings the reader to the front, out of the task bar if it was minimized.
void bringForward(ReaderWindow *reader)
{
    reader->setWindowState(reader->windowState() & ~Qt::WindowMinimized);
    reader->raise();
    reader->activateWindow();
}

} // namespace

void ReaderLauncher::read(std::uint32_t number)
{
    if (ReaderWindow *reader = readerOf(number))
        bringForward(reader);
    else
        pop3.retrieve(number);
}

ReaderWindow *ReaderLauncher::newReader(std::uint32_t number)
{
    auto *reader = new ReaderWindow(number, window);
    // Wrapping as the user last chose it in a reader; the choice is kept in the settings.
    reader->setWrapping(choices.wrap);
    connect(reader, &ReaderWindow::wrappingChanged, this, &ReaderLauncher::setWrapLines);
    // The tab the user last chose, likewise.
    reader->setShowingSource(choices.source);
    connect(reader, &ReaderWindow::showingSourceChanged, this, &ReaderLauncher::setShowSource);
    connect(reader, &ReaderWindow::deleteRequested, this, [this, reader] { deleteShown(reader); });
    connect(reader, &ReaderWindow::previousRequested, this, [this, reader] { step(reader, -1); });
    connect(reader, &ReaderWindow::nextRequested, this, [this, reader] { step(reader, 1); });
    connect(reader, &QObject::destroyed, this, [this] {
        std::erase_if(readers, [](const Shown &shown) { return shown.reader.isNull(); });
    });
    readers.push_back({reader, number, true, -1, false});
    return reader;
}

void ReaderLauncher::open(RetrieveJob *job)
{
    // The message a reader asked for with Next or Previous Message shows in that reader.
    ReaderWindow *reader = std::exchange(stepping, nullptr);
    const bool replacing = reader && steppingTo == job->number();
    if (!replacing)
        reader = newReader(job->number());
    latestReader = reader;
    follow(reader, job, replacing);
    updateReaders();
}

void ReaderLauncher::follow(ReaderWindow *reader, RetrieveJob *job, bool replacing)
{
    // The window follows its retrieval: shown when the server accepts, its lines as they
    // arrive, complete at the end; a refusal closes a new window unseen, and leaves a window
    // that showed another message as it was.
    connect(job, &RetrieveJob::accepted, reader, [this, reader, job, replacing] {
        if (replacing) {
            reader->startMessage(job->number());
            if (Shown *shown = shownIn(reader))
                *shown = {reader, job->number(), true, shown->row, false};
        }
        reader->setReceiving(true);
        if (!replacing)
            reader->placeBeside(window);
        reader->show();
        reader->raise();
        reader->activateWindow();
        updateReaders();
    });
    connect(job, &RetrieveJob::lines, reader, &ReaderWindow::appendLines);
    connect(job, &RetrieveJob::ended, reader, [this, reader, job] {
        // A retrieval cut short ends without having finished: its message is not whole. One
        // that ended before the server accepted leaves the message shown as it was.
        if (reader->isReceiving()) {
            reader->setComplete(job->isFinished());
            reader->setReceiving(false);
        }
        if (!reader->isVisible())
            reader->close(); // no reply came: the window was never shown and goes unseen
        updateReaders();
    });
    if (!replacing)
        connect(job, &RetrieveJob::refused, reader, &QWidget::close);
}

void ReaderLauncher::deleteShown(ReaderWindow *reader)
{
    const Shown *shown = shownIn(reader);
    if (!shown || !shown->known || pop3.mailbox().indexOf(shown->number) < 0)
        return;
    pop3.deleteMessages({shown->number});
}

void ReaderLauncher::step(ReaderWindow *reader, int direction)
{
    const Shown *shown = shownIn(reader);
    if (!shown || !shown->known || reader->isReceiving() || !pop3.canReadAndDelete() || pop3.isBusy())
        return;
    const int row = neighbour(*shown, direction);
    if (row < 0)
        return;
    const std::uint32_t number = numberAt(row);
    // Where the user is in the list: that row, and it alone, selected.
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
    if (ReaderWindow *open = readerOf(number); open && open != reader) {
        bringForward(open);
        return;
    }
    stepping = reader;
    steppingTo = number;
    pop3.retrieve(number);
    // A retrieval that started has taken the reader (open()); one refused at once has not.
    stepping = nullptr;
}

int ReaderLauncher::neighbour(const Shown &shown, int direction) const
{
    if (!shown.known || shown.row < 0)
        return -1;
    // A message the list no longer shows left its place to the one after it.
    const int row = shown.inList || direction < 0 ? shown.row + direction : shown.row;
    return row >= 0 && row < rowCount() ? row : -1;
}

void ReaderLauncher::forgetNumbers()
{
    for (Shown &shown : readers) {
        shown.known = false;
        shown.row = -1;
        shown.inList = false;
    }
    stepping = nullptr;
}

void ReaderLauncher::messagesRemoved(int first, int last)
{
    // Messages leave the list once the server has deleted them.
    for (int index = first; index <= last; ++index) {
        const std::uint32_t number = pop3.mailbox().at(index).number;
        if (ReaderWindow *reader = readerOf(number))
            reader->markDeleted();
    }
}

void ReaderLauncher::watchModel()
{
    QAbstractItemModel *model = view->model();
    if (model == watched)
        return;
    if (watched)
        disconnect(watched, nullptr, this, nullptr);
    watched = model;
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    rowsRemoved(first, last);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid())
            rowsInserted(first, last);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ReaderLauncher::updateReaders);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ReaderLauncher::placesLost);
    connect(model, &QAbstractItemModel::modelReset, this, &ReaderLauncher::placesLost);
}

void ReaderLauncher::rowsRemoved(int first, int last)
{
    for (Shown &shown : readers) {
        if (shown.row > last) {
            shown.row -= last - first + 1;
        } else if (shown.row >= first) {
            shown.row = first;
            shown.inList = false;
        }
    }
}

void ReaderLauncher::rowsInserted(int first, int last)
{
    for (Shown &shown : readers) {
        if (shown.row >= first)
            shown.row += last - first + 1;
    }
    updateReaders();
}

void ReaderLauncher::placesLost()
{
    // The rows were reordered: a message the list shows is found again, the place of one it
    // does not show is gone.
    for (Shown &shown : readers) {
        if (!shown.inList)
            shown.row = -1;
    }
    updateReaders();
}

void ReaderLauncher::updateReaders()
{
    watchModel();
    const bool idle = pop3.canReadAndDelete() && !pop3.isBusy();
    for (Shown &shown : readers) {
        ReaderWindow *reader = shown.reader;
        if (!reader)
            continue;
        if (shown.known) {
            const int row = rowOf(shown.number, shown.inList ? shown.row : -1);
            if (row >= 0) {
                shown.row = row;
                shown.inList = true;
            } else {
                shown.inList = false;
            }
        }
        const bool listed = shown.known && pop3.mailbox().indexOf(shown.number) >= 0;
        const bool can = idle && !reader->isReceiving();
        reader->setDeleteEnabled(can && listed);
        reader->setNeighboursEnabled(can && neighbour(shown, -1) >= 0, can && neighbour(shown, 1) >= 0);
    }
}

int ReaderLauncher::rowCount() const
{
    return view->model() ? view->model()->rowCount() : 0;
}

std::uint32_t ReaderLauncher::numberAt(int row) const
{
    return static_cast<std::uint32_t>(view->model()->index(row, 0).data(MessageListModel::SortRole).toLongLong());
}

int ReaderLauncher::rowOf(std::uint32_t number, int near) const
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return -1;
    const int rows = model->rowCount();
    // Where it was, or beside it, first.
    for (const int row : {near, near + 1, near - 1}) {
        if (near >= 0 && row >= 0 && row < rows && numberAt(row) == number)
            return row;
    }
    const int index = pop3.mailbox().indexOf(number);
    if (index < 0)
        return -1;
    // From its place in the session's list up through the models over it.
    QList<const QAbstractProxyModel *> proxies;
    const QAbstractItemModel *source = model;
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source)) {
        proxies.prepend(proxy);
        source = proxy->sourceModel();
    }
    if (qobject_cast<const MessageListModel *>(source)) {
        QModelIndex at = source->index(index, 0);
        for (const QAbstractProxyModel *proxy : proxies)
            at = proxy->mapFromSource(at);
        return at.isValid() ? at.row() : -1;
    }
    // A model of another kind: row by row.
    for (int row = 0; row < rows; ++row) {
        if (numberAt(row) == number)
            return row;
    }
    return -1;
}
