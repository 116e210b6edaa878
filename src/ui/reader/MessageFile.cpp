#include "ui/reader/MessageFile.h"

#include "ui/reader/ReadableView.h"

#include <QSaveFile>

#include <functional>

namespace {

// Writes what `write` puts into the file as one replacement of the file at `path`.
bool replaceFile(const QString &path, const std::function<bool(QSaveFile &)> &write, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && write(file) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    // Nothing of it stays: the file as it was, if there was one, and no temporary file.
    file.cancelWriting();
    return false;
}

} // namespace

bool saveMessageLines(const QString &path, QByteArrayView joined, qsizetype count, QString *error)
{
    return replaceFile(
        path,
        [joined, count](QSaveFile &file) {
            // A piece at a time, not a copy of the whole message.
            constexpr qsizetype piece = 1 << 16;
            QByteArray out;
            out.reserve(piece + 2);
            qsizetype start = 0;
            for (qsizetype line = 0; line < count; ++line) {
                const qsizetype lineFeed = line + 1 < count ? joined.indexOf('\n', start) : -1;
                const qsizetype end = lineFeed < 0 ? joined.size() : lineFeed;
                out.append(joined.sliced(start, end - start));
                out.append("\r\n", 2);
                start = end + 1;
                if (out.size() >= piece || line + 1 == count) {
                    if (file.write(out) != out.size())
                        return false;
                    out.resize(0);
                }
            }
            return true;
        },
        error);
}

bool saveMessageSource(const QString &path, const QByteArray &source, QString *error)
{
    return replaceFile(path, [&source](QSaveFile &file) { return file.write(source) == source.size(); }, error);
}

QString messageFileName(const QString &subject)
{
    const QString name = ReadableView::safeFileName(subject.isEmpty() ? QStringLiteral("message") : subject);
    return name.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".eml");
}
