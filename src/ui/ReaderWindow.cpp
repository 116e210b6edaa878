#include "ui/ReaderWindow.h"

#include "ui_ReaderWindow.h"

#include "ui/AppIcon.h"
#include "ui/DisplayText.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QMenu>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The longest a slice of adding lines to the view may take, in milliseconds: the windows
// answer between slices.
constexpr double kSliceMs = 20;
// How fast lines, and their bytes, are taken to go into the view before slices have measured
// it, per millisecond: low guesses, so that the first slice stays within its time and still
// fills the window many times over.
constexpr double kFirstLinesPerMs = 100;
constexpr double kFirstBytesPerMs = 100 * 1024;

// The C library keeps memory that was freed for later use. The bytes of lines that are in the
// view now are not needed again: their pages go back to the system.
void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

ReaderWindow::ReaderWindow(std::uint32_t number, QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::ReaderWindow>()), messageNumber(number),
      linesPerMs(kFirstLinesPerMs), bytesPerMs(kFirstBytesPerMs)
{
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
    ui->messageView->document()->setUndoRedoEnabled(false);
    ui->messageView->setTabChangesFocus(true);
    dialogFont = ui->messageView->font();

    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("contextMenu"));
    contextMenu->addAction(ui->copyAction);
    contextMenu->addAction(ui->fontAction);
    connect(ui->messageView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { contextMenu->popup(ui->messageView->viewport()->mapToGlobal(pos)); });
    connect(ui->copyAction, &QAction::triggered, this, &ReaderWindow::copyToClipboard);
    connect(ui->fontAction, &QAction::triggered, this, &ReaderWindow::chooseFont);

    sliceTimer.setSingleShot(true);
    connect(&sliceTimer, &QTimer::timeout, this, &ReaderWindow::sliceDue);
}

ReaderWindow::~ReaderWindow() = default;

QPlainTextEdit *ReaderWindow::view() const
{
    return ui->messageView;
}

void ReaderWindow::appendLines(const QByteArray &text, const QList<qsizetype> &ends)
{
    if (ends.isEmpty())
        return;
    pending.push_back({text, ends});
    pendingBytes += text.size();
    // The first lines show at once.
    if (shownLines == 0)
        showSlice();
    else
        arrivedSinceSlice = true;
    if (hasPending() && !sliceTimer.isActive())
        sliceTimer.start(0);
}

// Adding lines to the view is what takes the time (every line is a block of the document), and
// it shares the thread with reading the server. While the message arrives, the server goes
// first: a turn of the event loop that brought lines is left to reading, and the view takes
// the turns that brought none. So the message comes off the connection as fast as the
// server sends it, and the view catches up when the server pauses or the message has ended.
void ReaderWindow::sliceDue()
{
    if (receiving && arrivedSinceSlice) {
        arrivedSinceSlice = false;
        sliceTimer.start(0);
        return;
    }
    showSlice();
    if (hasPending())
        sliceTimer.start(0);
}

void ReaderWindow::showSlice()
{
    arrivedSinceSlice = false;
    // As many lines as kSliceMs allows at the pace measured lately, in lines and in bytes:
    // lines of a few bytes cost about the same each, long lines by their length.
    const auto maxLines = std::max<qsizetype>(1, static_cast<qsizetype>(kSliceMs * linesPerMs));
    const auto maxBytes = std::max<qsizetype>(1, static_cast<qsizetype>(kSliceMs * bytesPerMs));
    QElapsedTimer clock;
    clock.start();
    const Shown shown = showLines(maxLines, maxBytes);
    const double tookMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // Only a slice that reached one of its bounds tells the pace by that measure.
    if (tookMs <= 0)
        return;
    if (shown.lines >= maxLines)
        linesPerMs = (linesPerMs + static_cast<double>(shown.lines) / tookMs) / 2;
    else if (shown.bytes >= maxBytes)
        bytesPerMs = (bytesPerMs + static_cast<double>(shown.bytes) / tookMs) / 2;
}

void ReaderWindow::showAll()
{
    sliceTimer.stop();
    constexpr qsizetype all = std::numeric_limits<qsizetype>::max();
    showLines(all, all);
}

ReaderWindow::Shown ReaderWindow::showLines(qsizetype maxLines, qsizetype maxBytes)
{
    // The view starts as one empty line: the first line goes into it, every later one after
    // a line break of its own.
    const bool first = shownLines == 0;
    QString text;
    Shown shown;
    // One line at least, however long.
    const auto room = [&] { return shown.lines < maxLines && (shown.lines == 0 || shown.bytes < maxBytes); };
    while (!pending.empty() && room()) {
        const Arrival &arrival = pending.front();
        const QByteArrayView bytes(arrival.text);
        qsizetype begin = firstPending == 0 ? 0 : arrival.ends[firstPending - 1];
        for (; firstPending < arrival.ends.size() && room(); ++firstPending) {
            if (shown.lines > 0 || !first)
                text += QLatin1Char('\n');
            const qsizetype end = arrival.ends[firstPending];
            appendMessageLineText(text, bytes.sliced(begin, end - begin));
            shown.bytes += end - begin;
            ++shown.lines;
            begin = end;
        }
        if (firstPending == arrival.ends.size()) {
            freedBytes += arrival.text.size();
            pendingBytes -= arrival.text.size();
            pending.pop_front();
            firstPending = 0;
        }
    }
    if (shown.lines == 0)
        return shown;
    // While the view catches up after the message has ended, whenever the bytes let go of
    // outweigh those that still wait: a few times in all, as what waits shrinks.
    if (!receiving && freedBytes > 0 && freedBytes >= pendingBytes) {
        giveBackFreedMemory();
        freedBytes = 0;
    }
    shownLines += static_cast<int>(shown.lines);
    // A cursor of its own, so the view stays where the reader put it.
    QTextCursor cursor(ui->messageView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (first)
        ui->messageView->moveCursor(QTextCursor::Start);
    return shown;
}

void ReaderWindow::setReceiving(bool on)
{
    receiving = on;
    // The message is complete: what waits goes on being shown in slices.
    if (!on && hasPending() && !sliceTimer.isActive())
        sliceTimer.start(0);
}

void ReaderWindow::copyToClipboard()
{
    showAll();
    if (!ui->messageView->textCursor().hasSelection())
        ui->messageView->selectAll();
    ui->messageView->copy();
}

void ReaderWindow::chooseFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, dialogFont, this, QStringLiteral("Font"));
    if (!ok)
        return;
    ui->messageView->setFont(font);
    dialogFont = font;
}

void ReaderWindow::closeEvent(QCloseEvent *event)
{
    // The window whose message is still arriving stays open.
    if (receiving)
        event->ignore();
    else
        event->accept();
}
