// The program's own window icon: a letter with a green activity light, drawn at run time.
#pragma once

#include <QIcon>

QIcon vellmoIcon();
