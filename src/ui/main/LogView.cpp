/*
 * Sets the log up with the system's fixed-width font, no undo history, a line cap, and a starting
 * height.
 */
#include "ui/main/LogView.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>

int setUpLogView(QPlainTextEdit *log, int maxLines)
{
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log->document()->setUndoRedoEnabled(false);
    log->setMaximumBlockCount(maxLines);
    log->setTabChangesFocus(true);
    log->setMinimumHeight(30);
    const QFontMetrics metrics(log->font());
    // E.g. line spacing 15, frame 1: 60+2+14 = 76; never under 49.
    return std::max(49, metrics.lineSpacing() * 4 + 2 * log->frameWidth() + 14);
}
