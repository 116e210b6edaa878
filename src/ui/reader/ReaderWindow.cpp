#include "ui/reader/ReaderWindow.h"

#include "ui_ReaderWindow.h"

#include "mime/ReadableMessage.h"
#include "reading/BackgroundReading.h"
#include "text/DisplayText.h"
#include "textview/PlainTextView.h"
#include "textview/PlainTextViewAccessible.h"
#include "ui/reader/ReadableView.h"
#include "ui/reader/ReaderFind.h"
#include "ui/reader/ReaderPlacement.h"
#include "ui/widgets/AppIcon.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The C library keeps memory that was freed for later use. Once a message has arrived, the
// buffers it came in are not needed again: their pages go back to the system.
void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

ReaderWindow::ReaderWindow(std::uint32_t number, QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::ReaderWindow>()), messageNumber(number)
{
    // Before the form makes its views: screen readers read them through their own interface.
    installPlainTextViewAccessible();
    ui->setupUi(this);
    updateTitle();
    setWindowIcon(vellmoIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    // Reader windows never keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);

    QPalette palette = ui->messageView->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::ToolTipBase));
        palette.setColor(group, QPalette::Text, palette.color(group, QPalette::ToolTipText));
    }
    ui->messageView->setPalette(palette);
    dialogFont = ui->messageView->font();
    // Nothing to show on the Message tab until the message is complete.
    ui->readableView->showNote(QStringLiteral("Receiving the message..."));
    ui->readableView->textView()->setWrapping(ui->messageView->wrapping());
    setFocusProxy(currentView());
    connect(ui->readerTabs, &QTabWidget::currentChanged, this, &ReaderWindow::tabChanged);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("contextMenu"));
    contextMenu->addAction(ui->copyAction);
    contextMenu->addAction(ui->fontAction);
    contextMenu->addAction(ui->wrapAction);
    contextMenu->addSeparator();
    contextMenu->addAction(ui->sourceAction);
    contextMenu->addSeparator();
    contextMenu->addAction(ui->previousMessageAction);
    contextMenu->addAction(ui->nextMessageAction);
    contextMenu->addAction(ui->deleteAction);
    contextMenu->addAction(ui->saveMessageAction);
    for (PlainTextView *view : {ui->messageView, ui->readableView->textView()}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &pos) { contextMenu->popup(view->viewport()->mapToGlobal(pos)); });
    }
    connect(ui->copyAction, &QAction::triggered, this, &ReaderWindow::copyToClipboard);
    connect(ui->fontAction, &QAction::triggered, this, &ReaderWindow::chooseFont);
    connect(ui->wrapAction, &QAction::toggled, this, &ReaderWindow::setWrapping);
    connect(ui->sourceAction, &QAction::toggled, this, &ReaderWindow::setShowingSource);

    // The window's own keys, wherever the focus is in it.
    for (QAction *action : {ui->findAction, ui->sourceAction, ui->closeAction, ui->escapeAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(ui->findAction, &QAction::triggered, this, &ReaderWindow::openFind);
    connect(ui->closeAction, &QAction::triggered, this, &QWidget::close);
    connect(ui->escapeAction, &QAction::triggered, this, &ReaderWindow::escape);
    setUpTools();

    finder = new ReaderFind(*ui, [this] { return currentView(); }, this);
}

void ReaderWindow::updateTitle()
{
    setWindowTitle(deleted ? QStringLiteral("Message %1 (deleted)").arg(messageNumber)
                           : QStringLiteral("Message %1").arg(messageNumber));
}

void ReaderWindow::updateSaving()
{
    ui->saveMessageAction->setEnabled(complete && !receiving);
}

void ReaderWindow::setComplete(bool whole)
{
    complete = whole;
    updateSaving();
}

void ReaderWindow::markDeleted()
{
    deleted = true;
    updateTitle();
}

void ReaderWindow::startMessage(std::uint32_t number)
{
    messageNumber = number;
    deleted = false;
    complete = false;
    read = false;
    updateTitle();
    updateSaving();
    // The reading of the message shown goes with its receiver: cancelled, nothing delivered.
    delete std::exchange(reading, nullptr);
    ui->messageView->clear();
    ui->readableView->textView()->clear();
    ui->readableView->showNote(QStringLiteral("Receiving the message..."));
    finder->clearResult();
    sourceInView = true;
    received = QByteArray();
    lineText = QString();
    giveBackFreedMemory();
}

ReaderWindow::~ReaderWindow()
{
    // The message's text goes, and with it the memory it took.
    ui->messageView->clear();
    ui->readableView->textView()->clear();
    received = QByteArray();
    giveBackFreedMemory();
}

PlainTextView *ReaderWindow::view() const
{
    return ui->messageView;
}

ReadableView *ReaderWindow::readableView() const
{
    return ui->readableView;
}

PlainTextView *ReaderWindow::currentView() const
{
    return showingSource() ? ui->messageView : ui->readableView->textView();
}

int ReaderWindow::lineCount() const
{
    return static_cast<int>(ui->messageView->lineCount());
}

void ReaderWindow::appendLines(const QByteArray &text, const QList<qsizetype> &ends)
{
    if (ends.isEmpty())
        return;
    if (sourceInView && !isPlainText(text)) {
        // From here on the view does not show every line as its bytes.
        received = source();
        sourceInView = false;
    }
    // The display text of every line, joined by line breaks, into the view in one go.
    lineText.resize(0);
    const QByteArrayView bytes(text);
    qsizetype begin = 0;
    for (qsizetype i = 0; i < ends.size(); ++i) {
        if (i > 0)
            lineText += QLatin1Char('\n');
        const QByteArrayView line = bytes.sliced(begin, ends[i] - begin);
        appendMessageLineText(lineText, line);
        if (!sourceInView) {
            received.append(line);
            received.append("\r\n", 2);
        }
        begin = ends[i];
    }
    ui->messageView->appendLines(lineText);
}

void ReaderWindow::setReceiving(bool on)
{
    const bool ended = receiving && !on;
    receiving = on;
    updateSaving();
    if (ended) {
        lineText = QString();
        giveBackFreedMemory();
        readMessage();
    }
}

QByteArray ReaderWindow::source() const
{
    if (!sourceInView)
        return received;
    return withLineEnds(ui->messageView->textLines().latin1(), ui->messageView->lineCount());
}

void ReaderWindow::readMessage()
{
    // A big message takes a while to parse and decode: the window goes on answering, and a
    // window closed meanwhile is not shown what was read for it.
    ui->readableView->showNote(QStringLiteral("Reading the message..."));
    // The source view's text is not changed again: it is shared with the reading, not copied,
    // and a plain message's text on the Message tab is the source view's lines after the header.
    const auto show = [this](vellmo::ReadableMessage message, PlainTextLines text) {
        showMessage(std::move(message), std::move(text));
    };
    delete reading;
    reading = new QObject(this);
    if (sourceInView)
        readInBackground(reading, ui->messageView->textLines(), show);
    else
        readInBackground(reading, received, show);
}

void ReaderWindow::showMessage(vellmo::ReadableMessage message, PlainTextLines text)
{
    ui->readableView->setMessage(std::move(message), std::move(text));
    read = true;
    giveBackFreedMemory();
    emit messageRead();
}

void ReaderWindow::setWrapping(bool on)
{
    if (on == ui->messageView->wrapping())
        return;
    ui->messageView->setWrapping(on);
    ui->readableView->textView()->setWrapping(on);
    ui->wrapAction->setChecked(on);
    emit wrappingChanged(on);
}

bool ReaderWindow::wrapping() const
{
    return ui->messageView->wrapping();
}

void ReaderWindow::setShowingSource(bool on)
{
    ui->readerTabs->setCurrentWidget(on ? ui->sourcePage : static_cast<QWidget *>(ui->readableView));
}

bool ReaderWindow::showingSource() const
{
    return ui->readerTabs->currentWidget() == ui->sourcePage;
}

void ReaderWindow::tabChanged()
{
    const bool source = showingSource();
    ui->sourceAction->setChecked(source);
    setFocusProxy(currentView());
    if (!finder->hasFocus())
        currentView()->setFocus(Qt::OtherFocusReason);
    finder->clearResult();
    emit showingSourceChanged(source);
}

void ReaderWindow::copyToClipboard()
{
    PlainTextView *view = currentView();
    if (!view->hasSelection())
        view->selectAll();
    view->copy();
}

void ReaderWindow::chooseFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, dialogFont, this, QStringLiteral("Font"));
    if (!ok)
        return;
    ui->messageView->setFont(font);
    ui->readableView->textView()->setFont(font);
    dialogFont = font;
}

void ReaderWindow::openFind()
{
    finder->open();
}

void ReaderWindow::escape()
{
    if (finder->close()) {
        currentView()->setFocus(Qt::OtherFocusReason);
        return;
    }
    close();
}

void ReaderWindow::placeBeside(const QWidget *mainWindow)
{
    ReaderPlacement place = ReaderPlacement::beside(mainWindow);
    // About 80 columns and 40 lines, with the view's frame and scroll bar, as far as the
    // screen has room.
    const QFontMetrics metrics(ui->messageView->font());
    const int frame = 2 * ui->messageView->frameWidth() + 2 * 4;
    const QSize wanted(80 * metrics.averageCharWidth() + frame + ui->messageView->verticalScrollBar()->sizeHint().width(),
                       40 * metrics.height() + frame);
    const QSize size = place.size(wanted, minimumSizeHint());
    resize(size);
    for (const ReaderWindow *reader : mainWindow->findChildren<ReaderWindow *>(Qt::FindDirectChildrenOnly)) {
        if (reader != this && reader->isVisible())
            place.taken.append(reader->pos());
    }
    move(place.position(size));
}

void ReaderWindow::closeEvent(QCloseEvent *event)
{
    // The window whose message is still arriving stays open.
    if (receiving)
        event->ignore();
    else
        event->accept();
}
