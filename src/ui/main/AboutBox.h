// The "About Vellmo" box: the program's name and version, what it does in one line and its
// web address. It opens without blocking the window (window-modal, not a nested event loop)
// and goes when closed.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// The box's text: "Vellmo <version>", the description and the address, one a line.
QString aboutText(const QString &webAddress);

// Opens the box over the window and returns it; it deletes itself once closed.
QMessageBox *openAboutBox(QWidget *parent, const QString &webAddress);
