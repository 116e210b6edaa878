// The program's message boxes. Their texts may carry a server's words, a certificate's fields
// or a file's name, so every text in them is plain: never markup, never a link.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// Makes every text of the box plain, its informative text included (which a message box
// would otherwise show as rich text when it looks like markup). Call it once the texts are
// set.
void makePlainText(QMessageBox &box);

// The error box: titled "Vellmo", critical, with one OK button.
void showErrorBox(QWidget *parent, const QString &message);

// A warning with one OK button.
void showWarningBox(QWidget *parent, const QString &title, const QString &message);

// A question titled "Confirm" with OK and Cancel, Cancel the default (Enter keeps things as
// they are: losing something takes a deliberate click) and Esc's answer. True for OK.
bool confirmOkCancel(QWidget *parent, const QString &question);
