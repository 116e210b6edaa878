#include "pop3/LineChannel.h"

namespace vellmo {

void LineChannel::append(const QByteArray &bytes)
{
    if (start > 0 && start == buffer.size()) {
        buffer.clear();
        start = scanned = 0;
    }
    if (!bytes.contains('\0')) {
        buffer.append(bytes);
        return;
    }
    for (const char c : bytes) {
        if (c != '\0')
            buffer.append(c);
    }
}

bool LineChannel::takeLine(QByteArray &line)
{
    if (afterCr && start < buffer.size()) {
        if (buffer.at(start) == '\n')
            ++start;
        afterCr = false;
    }
    const qsizetype cr = buffer.indexOf('\r', std::max(start, scanned));
    if (cr < 0) {
        scanned = buffer.size();
        // What has been taken goes, once enough of it has piled up.
        if (start > 4096 && start > buffer.size() / 2) {
            buffer.remove(0, start);
            scanned -= start;
            start = 0;
        }
        return false;
    }
    line = buffer.mid(start, cr - start);
    start = cr + 1;
    scanned = start;
    afterCr = true;
    return true;
}

qsizetype LineChannel::waiting() const
{
    const qsizetype size = buffer.size() - start;
    return afterCr && size > 0 && buffer.at(start) == '\n' ? size - 1 : size;
}

void LineChannel::clear()
{
    buffer.clear();
    start = scanned = 0;
    afterCr = false;
}

} // namespace vellmo
