/*
 * Shows modal message boxes whose texts are all plain. Every box is built here, passed through
 * makePlainText and then run with exec. confirmOkCancel also reports which button closed the box.
 */
#include "ui/widgets/ErrorBox.h"

#include <QLabel>
#include <QMessageBox>

void makePlainText(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    // Covers every label the box has created, such as the informative text, not just the main
    // text.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

namespace {

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &message)
{
    QMessageBox box(icon, title, message, QMessageBox::Ok, parent);
    makePlainText(box);
    box.exec();
}

} // namespace

void showErrorBox(QWidget *parent, const QString &message)
{
    showBox(parent, QMessageBox::Critical, QStringLiteral("Vellmo"), message);
}

void showWarningBox(QWidget *parent, const QString &title, const QString &message)
{
    showBox(parent, QMessageBox::Warning, title, message);
}

bool confirmOkCancel(QWidget *parent, const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    makePlainText(box);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // Pressing Esc closes the box with Cancel as its clicked button, so the result is false.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}
