#include "reading/BackgroundReading.h"

#include "text/DisplayText.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

QByteArray withLineEnds(QByteArrayView joined, qsizetype count)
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

namespace {

// The reading pool and the cancel flags of the readings it runs. A child of the application
// object: it goes with it, cancelling its readings first (and already when the application
// is about to quit), so that it never waits long.
class ReadingPool : public QObject {
public:
    explicit ReadingPool(QObject *application) : QObject(application)
    {
        // Enough to read two messages at once; more would only compete for the same cores.
        threads.setMaxThreadCount(2);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ReadingPool::cancelAll);
    }
    ~ReadingPool() override
    {
        cancelAll();
        threads.waitForDone();
    }
    ReadingPool(const ReadingPool &) = delete;
    ReadingPool &operator=(const ReadingPool &) = delete;

    // A cancel flag for a new reading, cancelled with all the others. The flags are kept and
    // set on the application's thread only; the readings only look at them.
    std::shared_ptr<std::atomic<bool>> newFlag()
    {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        std::erase_if(flags, [](const std::weak_ptr<std::atomic<bool>> &f) { return f.expired(); });
        flags.push_back(flag);
        return flag;
    }

    void cancelAll()
    {
        for (const auto &weak : flags)
            if (const auto flag = weak.lock())
                flag->store(true);
    }

    QThreadPool threads;

private:
    std::vector<std::weak_ptr<std::atomic<bool>>> flags;
};

std::atomic<int> cancelledCount{0};

ReadingPool *theReadingPool()
{
    static QPointer<ReadingPool> pool;
    if (!pool)
        pool = new ReadingPool(QCoreApplication::instance());
    return pool;
}

} // namespace

QThreadPool *readingPool()
{
    return &theReadingPool()->threads;
}

int cancelledReadings()
{
    return cancelledCount.load();
}

namespace {

using Reading = std::pair<vellmo::ReadableMessage, PlainTextLines>;

// Runs `read` on the reading pool and hands what it read to `done` on `receiver`'s thread,
// unless `receiver` is gone by then. `read` is given the cancel flag, and its result is
// thrown away when the reading was cancelled meanwhile.
void runReading(QObject *receiver, std::function<Reading(const std::atomic<bool> &)> read,
                std::function<void(vellmo::ReadableMessage, PlainTextLines)> done)
{
    ReadingPool *const pool = theReadingPool();
    const QPointer<QObject> alive(receiver);
    std::shared_ptr<std::atomic<bool>> cancel = pool->newFlag();
    // Set from the receiver's destructor; the connection goes with the receiver.
    QObject::connect(receiver, &QObject::destroyed, [cancel] { cancel->store(true); });
    pool->threads.start([pool, alive, cancel, read = std::move(read), done = std::move(done)] {
        const auto cancelled = [&cancel] {
            if (!cancel->load())
                return false;
            ++cancelledCount;
            return true;
        };
        if (cancelled())
            return;
        auto result = std::make_shared<Reading>(read(*cancel));
        if (cancelled())
            return;
        // Handed over on the receiver's thread, through the pool's object, which outlives every
        // reading it runs: a receiver gone meanwhile is not called.
        QMetaObject::invokeMethod(
            pool,
            [alive, result, done] {
                if (alive)
                    done(std::move(result->first), std::move(result->second));
            },
            Qt::QueuedConnection);
    });
}

// The message read whole, its text split into lines.
Reading readWhole(const QByteArray &source, const std::atomic<bool> &cancel)
{
    Reading result;
    result.first = vellmo::ReadableMessage::fromSource(source, &cancel);
    if (cancel.load())
        return result;
    result.second.append(messageText(std::move(result.first.text)));
    result.first.text = QString();
    return result;
}

// The line that ends the header of a message held as lines: the first empty one; -1 when
// there is none.
qsizetype blankLine(const PlainTextLines &lines)
{
    for (qsizetype line = 0, count = lines.lineCount(); line < count; ++line)
        if (lines.lineLength(line) == 0)
            return line;
    return -1;
}

} // namespace

void readInBackground(QObject *receiver, const QByteArray &source,
                      std::function<void(vellmo::ReadableMessage, PlainTextLines)> done)
{
    runReading(
        receiver, [source](const std::atomic<bool> &cancel) { return readWhole(source, cancel); }, std::move(done));
}

void readInBackground(QObject *receiver, const PlainTextLines &source,
                      std::function<void(vellmo::ReadableMessage, PlainTextLines)> done)
{
    runReading(
        receiver,
        [source](const std::atomic<bool> &cancel) {
            // The header, the blank line after it and the body's first line tell whether the
            // lines after the header are the text as they stand.
            const QByteArrayView bytes = source.latin1();
            if (bytes.size() != source.size()) // not Latin-1: not lines of ASCII at all
                return readWhole(withLineEnds(source.text().toUtf8(), source.lineCount()), cancel);
            const qsizetype blank = blankLine(source);
            if (blank >= 0 && blank + 1 < source.lineCount()) {
                const qsizetype bodyStart = source.lineStart(blank + 1);
                const QByteArray start = withLineEnds(bytes.first(source.lineEnd(blank + 1)), blank + 2);
                if (auto message = vellmo::ReadableMessage::plainTextFromStart(start, bodyStart + blank + 1))
                    return Reading(std::move(*message), PlainTextLines::linesFrom(source, blank + 1));
            }
            return readWhole(withLineEnds(bytes, source.lineCount()), cancel);
        },
        std::move(done));
}
