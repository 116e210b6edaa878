// The text of a plain text view: every line back to back, each ended by '\n' but the last, and
// where each line starts. While every character is Latin-1 (as in most mail), the text is kept
// one byte a character; the first character beyond it turns it into UTF-16 for good. Adding
// lines copies their characters and one offset per line; nothing else is kept per line.
// Positions are offsets into the text, so the line break after a line counts as one
// character, as in a QTextDocument. The lines from one line on of another text can be taken
// without a copy (linesFrom): they then share its storage until lines are added.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

class PlainTextLines {
public:
    // Lines longer than this are listed (see longLines()).
    static constexpr qsizetype kLongLine = 512;

    // The lines of `whole` from line `first` on (none when it has no more lines), sharing
    // its text and its line starts: nothing is copied but the list of long lines.
    static PlainTextLines linesFrom(const PlainTextLines &whole, qsizetype first);

    // Adds one or more lines, joined by '\n' in `lines` (an empty view is one empty line).
    void append(QStringView lines);
    void clear();

    // Lines added. An empty text has none, but is still shown as one empty line.
    qsizetype lineCount() const { return starts.size() - firstLine; }
    // Lines to show: at least one.
    qsizetype rows() const { return lineCount() == 0 ? 1 : lineCount(); }
    qsizetype size() const { return (wide ? chars.size() : bytes.size()) - base; }
    // The text's bytes while it is kept as Latin-1 (every character so far), else nothing.
    QByteArrayView latin1() const { return wide ? QByteArrayView() : QByteArrayView(bytes).sliced(base); }

    // The whole text (made on each call while it is kept as Latin-1).
    QString text() const { return mid(0, size()); }
    QString mid(qsizetype start, qsizetype length) const
    {
        return wide ? chars.sliced(base + start, length) : QString::fromLatin1(bytes.constData() + base + start, length);
    }
    QChar at(qsizetype position) const
    {
        return wide ? chars.at(base + position) : QChar(static_cast<uchar>(bytes.at(base + position)));
    }
    qsizetype indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    qsizetype lastIndexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    qsizetype lineStart(qsizetype line) const { return lineCount() == 0 ? 0 : starts[firstLine + line] - base; }
    // Where the line ends: at its line break, or at the end of the text.
    qsizetype lineEnd(qsizetype line) const
    {
        return line + 1 < lineCount() ? starts[firstLine + line + 1] - base - 1 : size();
    }
    qsizetype lineLength(qsizetype line) const { return lineEnd(line) - lineStart(line); }
    // The line that holds `position` (the line break after a line belongs to it).
    qsizetype lineAt(qsizetype position) const;

    // The position one character after `position` (before it when `direction` is negative),
    // a surrogate pair being one character; it stays within the text.
    qsizetype nextCharacter(qsizetype position, int direction) const;
    // The word around `position`: its start and end. The line break after a line is a word of
    // its own.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;

    // The line with the most characters, -1 when there is none.
    qsizetype longestLine() const { return longest; }
    // The lines longer than kLongLine characters, in order.
    const QList<qsizetype> &longLines() const { return longOnes; }

private:
    // Takes the text shared with another into storage of its own, before lines are added.
    void ownStorage();

    bool wide = false;
    QByteArray bytes; ///< the text while it is all Latin-1
    QString chars;    ///< the text once it is not
    // Where each line starts in the storage; this text's lines are those from firstLine on,
    // and its text starts at `base` in the storage (both 0 unless shared with another).
    QList<qsizetype> starts;
    qsizetype firstLine = 0;
    qsizetype base = 0;
    QList<qsizetype> longOnes;
    qsizetype longest = -1;
    qsizetype longestLength = -1;
};
