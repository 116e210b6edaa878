#include "FileSystemProbes.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <cstdint>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace vellmo::test {

FileSizeLimit::FileSizeLimit(std::size_t size)
{
    ok = ::getrlimit(RLIMIT_FSIZE, &saved) == 0;
    rlimit small = saved;
    small.rlim_cur = size;
    savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    ok = ok && savedHandler != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
}

DirectoryWatch::DirectoryWatch(const QString &dir)
{
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0) {
        const QByteArray path = QFile::encodeName(dir);
        const std::uint32_t mask = IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
        ok = ::inotify_add_watch(fd, path.constData(), mask) >= 0;
    }
}

DirectoryWatch::~DirectoryWatch()
{
    if (fd >= 0)
        ::close(fd);
}

QStringList DirectoryWatch::take()
{
    QStringList events;
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char *nameStart = buffer + at + sizeof event;
            const auto nameLength = static_cast<qsizetype>(::strnlen(nameStart, event.len));
            const QString name = QFile::decodeName(QByteArray(nameStart, nameLength));
            if (event.mask & IN_CREATE)
                events << QStringLiteral("create ") + name;
            if (event.mask & IN_MODIFY)
                events << QStringLiteral("modify ") + name;
            if (event.mask & IN_MOVED_FROM)
                events << QStringLiteral("moved-from ") + name;
            if (event.mask & IN_MOVED_TO)
                events << QStringLiteral("moved-to ") + name;
            if (event.mask & IN_DELETE)
                events << QStringLiteral("delete ") + name;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return events;
}

} // namespace vellmo::test
