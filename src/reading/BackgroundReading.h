// A complete message read for a reader's Message tab away from the window's thread: parsed
// and decoded (ReadableMessage) and its text split into a view's lines, on a thread of the
// program's own reading pool, so that a big message never keeps the window from answering. The
// pool is not Qt's shared one, which Qt's painting uses and waits for on the window's thread: a
// long reading there would hold the window up all the same. A reading whose receiver goes, or
// that is still running when the application ends, is cancelled: it stops early and delivers
// nothing, and the application does not wait for it to finish.
#pragma once

#include "mime/ReadableMessage.h"
#include "textview/PlainTextLines.h"

#include <QByteArray>

#include <functional>

class QObject;
class QThreadPool;

// Lines joined by LF (`count` of them) as lines each ended by CR LF: the message as it came.
QByteArray withLineEnds(QByteArrayView joined, qsizetype count);

// Reads `source` (lines each ended by CR LF) and calls `done` with the result on
// `receiver`'s thread, unless `receiver` is gone by then; the reading stops early once
// `receiver` is destroyed. `source` is shared with the reading, not copied. On the
// application's thread only.
void readInBackground(QObject *receiver, const QByteArray &source,
                      std::function<void(vellmo::ReadableMessage, PlainTextLines)> done);
// The same for a message held as a view's lines, one line of the message each, every line
// printable ASCII and tabs (as a reader's source view holds such a message). When the message
// is one plain text part whose text is its lines as they stand (see
// ReadableMessage::plainTextFromStart), the text given to `done` is the lines after the
// header, shared with `source` and not copied; else the message is read whole. The lines are
// not changed again while they are read.
void readInBackground(QObject *receiver, const PlainTextLines &source,
                      std::function<void(vellmo::ReadableMessage, PlainTextLines)> done);

// The threads messages are read on, a few, made with the first reading and ended with the
// application object, which first cancels the readings in progress and then waits for them.
// On the application's thread only.
QThreadPool *readingPool();

// Readings that stopped early because they were cancelled, since the program started.
int cancelledReadings();
