// The program's error box: titled "Vellmo", critical, with one OK button. Its text may carry a
// server's words or a file's path, so it is always plain text: never markup, never a link.
#pragma once

#include <QString>

class QWidget;

void showErrorBox(QWidget *parent, const QString &message);
