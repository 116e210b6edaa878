// A complete message read for a reader's Message tab away from the window's thread: parsed
// and decoded (ReadableMessage) and its text split into a view's lines, on a thread of Qt's
// pool, so that a big message never keeps the window from answering.
#pragma once

#include "mime/ReadableMessage.h"
#include "textview/PlainTextLines.h"

#include <QByteArray>

#include <functional>

class QObject;

// Lines joined by LF (`count` of them) as lines each ended by CR LF: the message as it came.
QByteArray withLineEnds(const QByteArray &joined, qsizetype count);

// Reads `source` (with `lines` >= 0: `lines` lines joined by LF, first given their CR LF
// back) and calls `done` with the result on `receiver`'s thread, unless `receiver` is gone
// by then. `source` is shared with the reading, not copied.
void readInBackground(QObject *receiver, const QByteArray &source, qsizetype lines,
                      std::function<void(vellmo::ReadableMessage, PlainTextLines)> done);
