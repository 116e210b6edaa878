// The program's own window icon: a letter with a green activity light, drawn at run time.
#pragma once

#include <QIcon>
#include <QPixmap>

QIcon vellmoIcon();

// The padlock of an encrypted connection, size x size pixels.
QPixmap lockPixmap(int size);
