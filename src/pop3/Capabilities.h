// What the server said it can do in its reply to CAPA (RFC 2449). A server that was not asked,
// or that answered "-ERR", offers nothing: it gets one command at a time, as every server
// takes them.
#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace vellmo {

struct Capabilities {
    bool stls = false;       ///< TLS after STLS (RFC 2595)
    bool pipelining = false; ///< takes commands ahead of their replies
    bool uidl = false;       ///< unique ids of the messages
    bool utf8 = false;       ///< takes "utf8", then serves headers in raw UTF-8 as they are (RFC 6856)
    QByteArrayList sasl;     ///< the SASL mechanisms AUTH takes (RFC 5034), upper case, as listed

    // From the lines of a CAPA reply: each names a capability by its first word, in any
    // letter case; the words after it are its arguments.
    static Capabilities fromLines(const QByteArrayList &lines)
    {
        Capabilities offered;
        for (const QByteArray &line : lines) {
            const qsizetype space = line.indexOf(' ');
            const QByteArray name = (space < 0 ? line : line.left(space)).toUpper();
            if (name == "STLS")
                offered.stls = true;
            else if (name == "PIPELINING")
                offered.pipelining = true;
            else if (name == "UIDL")
                offered.uidl = true;
            else if (name == "UTF8")
                offered.utf8 = true;
            else if (name == "SASL" && space >= 0) {
                for (const QByteArray &mechanism : line.mid(space + 1).split(' ')) {
                    const QByteArray upper = mechanism.trimmed().toUpper();
                    if (!upper.isEmpty() && !offered.sasl.contains(upper))
                        offered.sasl << upper;
                }
            }
        }
        return offered;
    }
};

} // namespace vellmo
