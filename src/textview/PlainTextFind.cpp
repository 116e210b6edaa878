/*
 * Finds the next or previous match of a string in PlainTextLines, going round the text once, in
 * the way QTextDocument::find works on a document. The first search runs from the selection
 * towards one end of the text. If it finds nothing, a second search runs from the other end back
 * up to where the first began.
 */
#include "textview/PlainTextFind.h"

#include "textview/PlainTextLines.h"

qsizetype findText(const PlainTextLines &lines, const QString &what, QTextDocument::FindFlags flags,
                   qsizetype selectionStart, qsizetype selectionEnd)
{
    if (what.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = flags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool backward = flags & QTextDocument::FindBackward;
    // A match counts as a whole word when the characters just before and just after it are neither
    // letters, digits nor '_'. The edges of the text count as non-word characters.
    const auto wholeWord = [&](qsizetype at) {
        if (!(flags & QTextDocument::FindWholeWords))
            return true;
        const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
        const qsizetype end = at + what.size();
        return (at == 0 || !wordChar(lines.at(at - 1))) && (end >= lines.size() || !wordChar(lines.at(end)));
    };
    // The match after the selection, or before it; once round the end of the text.
    const auto search = [&](qsizetype from, qsizetype limit) -> qsizetype {
        qsizetype at = from;
        for (;;) {
            if (backward) {
                if (at < 0)
                    return -1;
                at = lines.lastIndexOf(what, at, cs);
                if (at < 0 || at < limit)
                    return -1;
            } else {
                at = lines.indexOf(what, at, cs);
                if (at < 0 || (limit >= 0 && at > limit))
                    return -1;
            }
            if (wholeWord(at))
                return at;
            // A match that fails the whole-word test moves the search on by one character, and the
            // search looks again from there.
            at += backward ? -1 : 1;
        }
    };
    qsizetype found;
    if (backward) {
        // Backward, the search starts one before the selection, so the selected match is not found
        // again first. The search that wraps round from the end accepts matches down to
        // selectionStart itself.
        const qsizetype from = selectionStart - 1;
        found = from >= 0 ? search(from, 0) : -1;
        if (found < 0)
            found = search(lines.size() - 1, selectionStart);
    } else {
        // With nothing selected, the start of the selection is the caret.
        const qsizetype from = selectionEnd > selectionStart ? selectionStart + 1 : selectionStart;
        found = search(from, -1);
        if (found < 0)
            found = search(0, from - 1);
    }
    return found;
}
