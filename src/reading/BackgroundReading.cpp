#include "reading/BackgroundReading.h"

#include "text/DisplayText.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <cstring>
#include <memory>
#include <utility>

QByteArray withLineEnds(const QByteArray &joined, qsizetype count)
{
    if (count == 0)
        return {};
    QByteArray out(joined.size() + count + 1, Qt::Uninitialized);
    char *to = out.data();
    const char *from = joined.constData();
    const char *const end = from + joined.size();
    for (;;) {
        const auto *lineFeed = static_cast<const char *>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
        const char *const lineEnd = lineFeed ? lineFeed : end;
        std::memcpy(to, from, static_cast<std::size_t>(lineEnd - from));
        to += lineEnd - from;
        *to++ = '\r';
        *to++ = '\n';
        if (!lineFeed)
            break;
        from = lineFeed + 1;
    }
    out.truncate(to - out.constData());
    return out;
}

void readInBackground(QObject *receiver, const QByteArray &source, qsizetype lines,
                      std::function<void(vellmo::ReadableMessage, PlainTextLines)> done)
{
    const QPointer<QObject> alive(receiver);
    QThreadPool::globalInstance()->start([alive, source, lines, done = std::move(done)] {
        auto result = std::make_shared<std::pair<vellmo::ReadableMessage, PlainTextLines>>();
        result->first = vellmo::ReadableMessage::fromSource(lines < 0 ? source : withLineEnds(source, lines));
        result->second.append(messageText(result->first.text));
        result->first.text = QString();
        // Handed over on the receiver's thread, through the application object, which outlives
        // every receiver: a receiver gone meanwhile is not called.
        QMetaObject::invokeMethod(
            qApp,
            [alive, result, done] {
                if (alive)
                    done(std::move(result->first), std::move(result->second));
            },
            Qt::QueuedConnection);
    });
}
