#include "ui/reader/ReaderWindow.h"

#include "ui_ReaderWindow.h"

#include "mime/ReadableMessage.h"
#include "reading/BackgroundReading.h"
#include "text/DisplayText.h"
#include "textview/PlainTextView.h"
#include "textview/PlainTextViewAccessible.h"
#include "ui/reader/ReadableView.h"
#include "ui/reader/ReaderFind.h"
#include "ui/widgets/AppIcon.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A reader placed over the main window sits this much further down and right for each
// reader open already.
constexpr int kCascade = 32;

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
    setWindowTitle(QStringLiteral("Message %1").arg(number));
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

    finder = new ReaderFind(*ui, [this] { return currentView(); }, this);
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
    if (sourceInView)
        readInBackground(this, ui->messageView->textLines(), show);
    else
        readInBackground(this, received, show);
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
    const QScreen *screen = mainWindow->screen();
    const QRect room = screen->availableGeometry();
    const QRect main = mainWindow->frameGeometry();
    // About 80 columns and 40 lines, with the view's frame and scroll bar, as far as the
    // screen has room.
    const QFontMetrics metrics(ui->messageView->font());
    const int frame = 2 * ui->messageView->frameWidth() + 2 * 4;
    const QSize wanted(80 * metrics.averageCharWidth() + frame + ui->messageView->verticalScrollBar()->sizeHint().width(),
                       40 * metrics.height() + frame);
    const QSize size = wanted.boundedTo(room.size()).expandedTo(minimumSizeHint());
    resize(size);

    const int top = std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    if (main.right() + 1 + size.width() <= room.right() + 1) {
        move(main.right() + 1, top);
        return;
    }
    if (main.left() - size.width() >= room.left()) {
        move(main.left() - size.width(), top);
        return;
    }
    qsizetype open = 0;
    for (const ReaderWindow *reader : mainWindow->findChildren<ReaderWindow *>(Qt::FindDirectChildrenOnly)) {
        if (reader != this && reader->isVisible())
            ++open;
    }
    const int offset = kCascade * static_cast<int>(open + 1);
    const int x = std::clamp(main.left() + offset, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    const int y = std::clamp(main.top() + offset, room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    move(x, y);
}

void ReaderWindow::closeEvent(QCloseEvent *event)
{
    // The window whose message is still arriving stays open.
    if (receiving)
        event->ignore();
    else
        event->accept();
}
