// Where bytes become text: how the program shows bytes, and hands field texts back as bytes.
//
// Below the windows everything is bytes: what the server sent, in no declared character set
// (header values in which an encoded word was decoded are UTF-8 throughout), and the program's
// own words. Bytes become text only here, by one rule (decode/Utf8.h): a text that is valid
// UTF-8 is shown as such; any other text is shown one character per byte (ISO 8859-1), so
// every byte stays visible and nothing is replaced or dropped. The list's sort keys, the log, the status line, the list's
// cells and the reader all read bytes through displayText().
#pragma once

#include <QByteArrayView>
#include <QString>

#include <string>

// The text to show for bytes: UTF-8 when valid, otherwise one character per byte. A leading
// byte order mark is kept as the character U+FEFF. Never fails.
QString displayText(const std::string &bytes);

// Text that a server or a message's author wrote, made safe to show: no character in it can
// start a line of its own, hide text or reorder it. C0 controls and DEL show in caret
// notation, as two characters that every font has ("^J" for a line feed, "^[" for ESC, "^?"
// for DEL); C1 controls, the line and paragraph separators and the bidi embeddings,
// overrides and isolates (U+202A..U+202E, U+2066..U+2069) become U+FFFD. The marks LRM, RLM
// and ALM stay: they reorder nothing. In one-line texts (the log, the status, list cells) a
// tab becomes a blank; message lines keep their tabs.
QString oneLineText(QString text);
QString messageLineText(QString text);
// The same for a message's text of several lines: its line feeds stay line feeds.
QString messageText(QString text);

// At most `maxChars` characters of the text (a character is never cut in half), ended by "…"
// when something was cut; the text itself when it is short enough.
QString shortenedText(const QString &text, qsizetype maxChars);

// The most of one header field (or an attachment's name) a view lays out at once, in
// characters: a label that word-wraps a field of megabytes keeps the window from answering.
inline constexpr qsizetype kMaxFieldChars = 1000;
// A header field's value as a view shows it: shortened to kMaxFieldChars, every character
// visible (see oneLineText).
QString fieldText(const QString &value);

// Appends messageLineText(displayText(bytes)) to `out`: the text a reader window shows for one
// line of a message. A line of printable ASCII and tabs, the common line, goes in as it is,
// without a string of its own.
void appendMessageLineText(QString &out, QByteArrayView bytes);
// Whether every byte is printable ASCII or a tab: such lines show exactly as their bytes.
bool isPlainText(QByteArrayView bytes);

// The bytes of a field's text as they go to the server: UTF-8. Never fails.
std::string fieldBytes(const QString &text);

// A date-time value (days from 30 December 1899, local time) as the desktop shows it: the
// locale's short date, a blank and its long time without the time zone; the time is left
// out at exactly midnight. Never fails; empty for a value that is no number.
QString dateTimeText(double value);

// A size as people read it: "512 bytes" below 1 KB, else one decimal of the largest unit it
// reaches, 1 KB being 1024 octets ("1.5 KB", "4.2 MB", "2.0 GB"), the decimal point the
// locale's.
QString sizeText(qint64 octets);
