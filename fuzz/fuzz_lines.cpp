// The framing of what a server sends: the same bytes in any pieces give the same lines, and
// the reply reader reads every line without failing.
#include "FuzzInput.h"

#include "pop3/LineChannel.h"
#include "pop3/ReplyReader.h"

#include <QByteArray>
#include <QList>

namespace {

QList<QByteArray> linesOf(const QList<QByteArray> &pieces, qsizetype limit, bool &overlong)
{
    // As the session reads: a line, complete or still arriving, longer than the limit ends it.
    vellmo::LineChannel channel;
    QList<QByteArray> lines;
    overlong = false;
    for (const QByteArray &piece : pieces) {
        channel.append(piece);
        QByteArray line;
        while (channel.takeLine(line)) {
            if (line.size() > limit) {
                overlong = true;
                return lines;
            }
            lines.append(line);
        }
        if (channel.waiting() > limit) {
            overlong = true;
            return lines;
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vellmo::fuzz::FuzzInput input(data, size);
    const qsizetype limit = 1 + input.byte() * 16;
    const std::uint8_t pieceSeed = input.byte();
    const std::string bytes = input.rest();
    const QByteArray whole = QByteArray::fromStdString(bytes);

    // Pieces of varying sizes, as reads from a socket cut them.
    QList<QByteArray> pieces;
    qsizetype at = 0;
    unsigned step = pieceSeed | 1u;
    while (at < whole.size()) {
        const qsizetype length = 1 + step % 17;
        pieces.append(whole.mid(at, length));
        at += length;
        step = step * 73 + 41;
    }

    bool overlongWhole = false;
    bool overlongPieces = false;
    const QList<QByteArray> fromWhole = linesOf({whole}, limit, overlongWhole);
    const QList<QByteArray> fromPieces = linesOf(pieces, limit, overlongPieces);
    // Both see the same lines, and the same overlong line ends both.
    if (overlongWhole != overlongPieces || fromWhole != fromPieces)
        std::abort();
    for (const QByteArray &line : fromWhole) {
        if (line.contains('\r') || line.contains('\0') || line.size() > limit)
            std::abort();
    }

    vellmo::ReplyReader reader;
    // An AUTH exchange takes continuation lines as well.
    reader.expect({"list", true, (pieceSeed & 1) != 0, true, (pieceSeed & 4) != 0});
    for (const QByteArray &line : fromWhole) {
        if (!reader.expecting())
            reader.expect({"top 1 0", true, (pieceSeed & 2) != 0, true});
        (void)reader.read(line);
    }
    return 0;
}
