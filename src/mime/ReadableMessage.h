// A message as a person reads it: the summary of its header decoded, the text a reader picks
// from its parts with transfer encodings undone and its charset converted, and the parts
// that are not that text, listed as attachments with their decoded content. GMime parses the
// MIME structure; nothing here renders HTML, runs anything or touches a file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

namespace vellmo {

struct MessageAttachment {
    QString name;      ///< the file name the message gives, else one made from the part's number
    QString mimeType;  ///< "image/png"
    bool inlinePart = false; ///< marked for showing inline rather than as an attachment
    QByteArray content;      ///< the decoded bytes, as they would be saved
};

struct ReadableMessage {
    // Where the text comes from.
    enum class TextSource { Plain, Html, None };

    QString from;
    QString to;
    QString cc;
    QString subject;
    QDateTime date; ///< invalid when the message has no date that can be read
    QString text;   ///< lines joined by '\n'
    TextSource textSource = TextSource::None;
    std::vector<MessageAttachment> attachments;
    // Parts deeper than the program walks, which are neither shown nor listed.
    bool truncatedNesting = false;

    // Reads a message as received (CR LF or LF line ends). Never fails: what cannot be
    // parsed shows as far as it can be. With `cancel`, the reading looks at it as it goes and,
    // once it is true, stops early: what it returns then is incomplete, to be thrown away.
    static ReadableMessage fromSource(const QByteArray &source, const std::atomic<bool> *cancel = nullptr);

    // Reads the start of a message whose lines are all printable ASCII and tabs, each ended by
    // CR LF: its header, the blank line after it and at least one line of its body, which
    // starts at `bodyStart`. When the message is one text/plain part sent as it is (7bit or
    // 8bit), in a charset in which ASCII reads as itself, its text is the rest of the message
    // line for line as it stands: the summary is read and returned with an empty text, for the
    // caller to take the text from the lines it has. Otherwise, or when the body does not
    // start at `bodyStart`, nothing: the whole message is read with fromSource.
    static std::optional<ReadableMessage> plainTextFromStart(const QByteArray &start, qsizetype bodyStart);
};

// The nesting of multiparts and enclosed messages that is walked; parts below it are left out.
inline constexpr int kMaxPartDepth = 64;

// Text of a body part in its declared charset, as the window shows it: converted when the
// charset is one a converter knows (bytes it does not allow become U+FFFD); UTF-8 when the
// bytes are valid UTF-8, else Latin-1, when no charset or an unknown one is declared.
QString bodyText(QByteArrayView bytes, const QByteArray &charset);

} // namespace vellmo
