// The main window's log: fixed-width, wrapping, about four lines high, keeping only its
// newest lines so that a server that talks without end cannot fill the memory.
#pragma once

class QPlainTextEdit;

// Sets the log up to keep at most `maxLines` lines; returns the height it starts with.
int setUpLogView(QPlainTextEdit *log, int maxLines);
