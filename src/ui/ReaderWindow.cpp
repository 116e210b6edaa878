#include "ui/ReaderWindow.h"

#include "ui_ReaderWindow.h"

#include "ui/AppIcon.h"
#include "ui/DisplayText.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QMenu>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace {

// How often lines of a message that is still arriving are shown, in milliseconds.
constexpr int kShowInterval = 50;
// How long one slice of adding lines may take, and its unit in lines.
constexpr qint64 kSliceMs = 20;
constexpr qsizetype kSliceLines = 1000;

} // namespace

ReaderWindow::ReaderWindow(std::uint32_t number, QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::ReaderWindow>()), messageNumber(number)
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
    connect(&sliceTimer, &QTimer::timeout, this, &ReaderWindow::showSlice);
}

ReaderWindow::~ReaderWindow() = default;

QPlainTextEdit *ReaderWindow::view() const
{
    return ui->messageView;
}

void ReaderWindow::appendLines(const QByteArrayList &lines)
{
    pending.append(lines);
    if (shownLines == 0 && !sinceSlice.isValid()) {
        showSlice();
        return;
    }
    if (!sliceTimer.isActive())
        sliceTimer.start(static_cast<int>(std::max<qint64>(0, kShowInterval - sinceSlice.elapsed())));
}

void ReaderWindow::showSlice()
{
    QElapsedTimer budget;
    budget.start();
    while (hasPending() && budget.elapsed() < kSliceMs)
        showLines(kSliceLines);
    sinceSlice.start();
    // The event loop turns between slices.
    if (hasPending())
        sliceTimer.start(0);
}

void ReaderWindow::showAll()
{
    sliceTimer.stop();
    showLines(std::numeric_limits<qsizetype>::max());
}

void ReaderWindow::showLines(qsizetype maxLines)
{
    const qsizetype count = std::min(maxLines, pending.size() - pendingStart);
    if (count <= 0)
        return;
    // The view starts as one empty line: the first line goes into it, every later one after
    // a line break of its own.
    const bool first = shownLines == 0;
    QString text;
    for (qsizetype i = pendingStart; i < pendingStart + count; ++i) {
        if (i > pendingStart || !first)
            text += QLatin1Char('\n');
        text += messageLineText(displayText(pending[i].toStdString()));
    }
    shownLines += static_cast<int>(count);
    pendingStart += count;
    if (pendingStart == pending.size()) {
        pending.clear();
        pendingStart = 0;
    }
    // A cursor of its own, so the view stays where the reader put it.
    QTextCursor cursor(ui->messageView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (first)
        ui->messageView->moveCursor(QTextCursor::Start);
}

void ReaderWindow::setReceiving(bool on)
{
    receiving = on;
    // The message is complete: what waits is shown in slices from now on, without the pause
    // that spaces them while lines still arrive.
    if (!on && hasPending())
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
