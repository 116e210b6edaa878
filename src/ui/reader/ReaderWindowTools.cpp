// The reader window's tool bar: Previous and Next Message and Delete, which the main window
// answers, and Save Message As, which the window does itself.
#include "ui/reader/ReaderWindow.h"

#include "ui_ReaderWindow.h"

#include "textview/PlainTextView.h"
#include "ui/reader/MessageFile.h"
#include "ui/reader/ReadableView.h"
#include "ui/widgets/ErrorBox.h"

#include <QFileDialog>
#include <QStandardPaths>
#include <QToolBar>

void ReaderWindow::setUpTools()
{
    // Above the tabs: the message's neighbours in the list, Delete and Save, each named as
    // its caption; their keys work wherever the focus is in the window (the find field keeps
    // Del for itself).
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("readerTools"));
    tools->setAccessibleName(QStringLiteral("Message Tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->setFloatable(false);
    tools->setMovable(false);
    ui->readerLayout->insertWidget(0, tools);
    for (QAction *action :
         {ui->previousMessageAction, ui->nextMessageAction, ui->deleteAction, ui->saveMessageAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        // The caption as the menu has it ("Save Message As...", not "Save Message As").
        action->setIconText(action->text());
        tools->addAction(action);
        addAction(action);
        QWidget *button = tools->widgetForAction(action);
        button->setObjectName(action->objectName().replace(QLatin1String("Action"), QLatin1String("Button")));
        button->setAccessibleName(action->text());
    }
    connect(ui->previousMessageAction, &QAction::triggered, this, &ReaderWindow::previousRequested);
    connect(ui->nextMessageAction, &QAction::triggered, this, &ReaderWindow::nextRequested);
    connect(ui->deleteAction, &QAction::triggered, this, &ReaderWindow::deleteRequested);
    connect(ui->saveMessageAction, &QAction::triggered, this, &ReaderWindow::saveMessageAs);
}

void ReaderWindow::setDeleteEnabled(bool on)
{
    ui->deleteAction->setEnabled(on);
}

void ReaderWindow::setNeighboursEnabled(bool previous, bool next)
{
    ui->previousMessageAction->setEnabled(previous);
    ui->nextMessageAction->setEnabled(next);
}

bool ReaderWindow::saveMessage(const QString &path, QString *error) const
{
    if (!sourceInView)
        return saveMessageSource(path, received, error);
    return saveMessageLines(path, ui->messageView->textLines().latin1(), ui->messageView->lineCount(), error);
}

QString ReaderWindow::suggestedFileName() const
{
    return messageFileName(ui->readableView->message().subject);
}

void ReaderWindow::saveMessageAs()
{
    if (!ui->saveMessageAction->isEnabled())
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Message"),
                                                      folder + QLatin1Char('/') + suggestedFileName(),
                                                      QStringLiteral("Mail messages (*.eml);;All files (*)"));
    if (!path.isEmpty())
        saveMessageTo(path);
}

void ReaderWindow::saveMessageTo(const QString &path)
{
    QString error;
    if (!saveMessage(path, &error))
        showErrorBox(this, QStringLiteral("The message could not be saved to %1: %2").arg(path, error));
}
