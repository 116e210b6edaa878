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

void readInBackground(QObject *receiver, const QByteArray &source, qsizetype lines,
                      std::function<void(vellmo::ReadableMessage, PlainTextLines)> done)
{
    ReadingPool *const pool = theReadingPool();
    const QPointer<QObject> alive(receiver);
    std::shared_ptr<std::atomic<bool>> cancel = pool->newFlag();
    // Set from the receiver's destructor; the connection goes with the receiver.
    QObject::connect(receiver, &QObject::destroyed, [cancel] { cancel->store(true); });
    pool->threads.start([pool, alive, source, lines, cancel, done = std::move(done)] {
        const auto cancelled = [&cancel] {
            if (!cancel->load())
                return false;
            ++cancelledCount;
            return true;
        };
        if (cancelled())
            return;
        auto result = std::make_shared<std::pair<vellmo::ReadableMessage, PlainTextLines>>();
        result->first = vellmo::ReadableMessage::fromSource(lines < 0 ? source : withLineEnds(source, lines),
                                                            cancel.get());
        if (cancelled())
            return;
        result->second.append(messageText(result->first.text));
        result->first.text = QString();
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
