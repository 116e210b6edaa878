#include "ui/FormRead.h"

#include <algorithm>

#include "ui_FormRead.h"

#include "ui/FormMain.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QMenu>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>

TFormRead::TFormRead(TFormMain *mainWindow, vellmo::ReaderId readerId)
    : QWidget(mainWindow, Qt::Window), ui(std::make_unique<Ui::FormRead>()), owner(mainWindow), id(readerId)
{
    ui->setupUi(this);
    setWindowIcon(VellmoIcon());
    // Hidden reader windows stay until the program ends; they never keep it running.
    setAttribute(Qt::WA_QuitOnClose, false);

    QPalette palette = ui->MemoMsg->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::ToolTipBase));
        palette.setColor(group, QPalette::Text, palette.color(group, QPalette::ToolTipText));
    }
    ui->MemoMsg->setPalette(palette);
    ui->MemoMsg->document()->setUndoRedoEnabled(false);
    ui->MemoMsg->setTabChangesFocus(true);
    fontDialogFont = ui->MemoMsg->font();

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ui->MenuItemCopy);
    PopupMenu->addAction(ui->MenuItemFont);
    connect(ui->MemoMsg, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu->popup(ui->MemoMsg->viewport()->mapToGlobal(pos)); });
    connect(ui->MenuItemCopy, &QAction::triggered, this, &TFormRead::MenuItemCopyClick);
    connect(ui->MenuItemFont, &QAction::triggered, this, &TFormRead::MenuItemFontClick);
}

TFormRead::~TFormRead() = default;

QPlainTextEdit *TFormRead::Memo() const
{
    return ui->MemoMsg;
}

qsizetype TFormRead::Flush(qsizetype maxLines)
{
    const qsizetype count = std::min(maxLines, pending.size() - pendingStart);
    if (count <= 0)
        return pending.size() - pendingStart;
    QString text;
    qsizetype length = count;
    for (qsizetype i = pendingStart; i < pendingStart + count; ++i)
        length += pending[i].size();
    text.reserve(length);
    // The memo starts as one empty line: the first line goes into it, every later one after
    // a line break of its own.
    const bool first = lineCount == 0;
    for (qsizetype i = pendingStart; i < pendingStart + count; ++i) {
        if (i > pendingStart || !first)
            text += QLatin1Char('\n');
        text += pending[i];
    }
    lineCount += static_cast<int>(count);
    pendingStart += count;
    if (pendingStart == pending.size()) {
        pending.clear();
        pendingStart = 0;
    }
    // A cursor of its own, so the view stays where the reader put it.
    QTextCursor cursor(ui->MemoMsg->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // The caret, carried along by the first insertion, goes back to the start of the message.
    if (first)
        ui->MemoMsg->moveCursor(QTextCursor::Start);
    return pending.size() - pendingStart;
}

void TFormRead::MenuItemCopyClick()
{
    Flush();
    if (!ui->MemoMsg->textCursor().hasSelection())
        ui->MemoMsg->selectAll();
    ui->MemoMsg->copy();
}

void TFormRead::MenuItemFontClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, fontDialogFont, this, QStringLiteral("Font"));
    if (!ok)
        return;
    ui->MemoMsg->setFont(font);
    fontDialogFont = font;
}

void TFormRead::closeEvent(QCloseEvent *event)
{
    const vellmo::Session &state = owner->Session().State();
    // The window whose message is still arriving stays open.
    if (state.PendingOp == vellmo::opRetrData && state.Reader == id) {
        event->ignore();
        return;
    }
    event->accept(); // hidden, not destroyed
}
