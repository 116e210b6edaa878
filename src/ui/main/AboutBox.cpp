/*
 * Builds the About box's text from the version macro and the given address. It then opens that
 * text as a window-modal message box with the program's icon at 48 pixels, and the box deletes
 * itself when closed.
 */
#include "ui/main/AboutBox.h"

#include "ui/widgets/AppIcon.h"

#include <QMessageBox>

QString aboutText(const QString &webAddress)
{
    return QStringLiteral("Vellmo %1\n"
                          "A desktop client that looks into a POP3 mailbox without downloading it.\n"
                          "%2")
        .arg(QStringLiteral(VELLMO_VERSION), webAddress);
}

QMessageBox *openAboutBox(QWidget *parent, const QString &webAddress)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Vellmo"), aboutText(webAddress),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("aboutBox"));
    // The caller only gets a pointer back, so without this each closed box would stay alive,
    // hidden, under its parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Plain text: the address can be selected and copied, and nothing in it is markup.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setIconPixmap(vellmoIcon().pixmap(48, 48));
    box->open();
    return box;
}
