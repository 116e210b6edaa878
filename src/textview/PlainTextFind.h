// Finding text in the lines of a PlainTextView, as QTextDocument::find() does in a document.
#pragma once

#include <QString>
#include <QTextDocument>

class PlainTextLines;

// Where the next match of `what` starts: after the selection from `selectionStart` to
// `selectionEnd` (from the caret when they are equal), or before it with
// QTextDocument::FindBackward, going round the text once. Honours FindCaseSensitively and
// FindWholeWords. -1 when there is none.
qsizetype findText(const PlainTextLines &text, const QString &what, QTextDocument::FindFlags flags,
                   qsizetype selectionStart, qsizetype selectionEnd);
