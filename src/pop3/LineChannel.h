// Cuts the bytes from the server into lines. A line ends at CR (CR LF or CR alone); an LF
// right after a CR belongs to that line end, so a line never starts with it, also when the
// CR and the LF arrive in different pieces. A lone LF ends nothing. Zero bytes are dropped
// and the bytes around them go on. Text after the last CR waits for more bytes.
#pragma once

#include <QByteArray>

namespace vellmo {

class LineChannel {
public:
    // Appends bytes as they arrived.
    void append(const QByteArray &bytes);
    // Takes the next complete line, without its line end; false when no complete line waits.
    bool takeLine(QByteArray &line);
    // How many bytes of the next line have arrived while its end has not (a line feed that
    // belongs to the last line end not counted). Only meaningful after takeLine said false.
    qsizetype waiting() const;
    // Forgets everything that waits (a new connection starts clean).
    void clear();

private:
    QByteArray buffer;
    qsizetype start = 0;       ///< where the next line begins in buffer
    qsizetype scanned = 0;     ///< up to here buffer holds no CR (searching never starts over)
    bool afterCr = false;      ///< the last line ended with a CR whose LF may still come
};

} // namespace vellmo
