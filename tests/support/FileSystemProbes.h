// What the disk does under the settings file, made visible or made to fail: a limit on file
// sizes that makes writes fail as on a full disk, and a watch on a directory's entries.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <cstddef>

namespace vellmo::test {

// While it lives, no file of this process may grow beyond the given size: a write past it
// fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t size);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // The limit is in force.
    bool ok = false;

private:
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
};

// What happens to the entries of one directory, as the kernel reports it: one line per event,
// "create NAME", "modify NAME", "moved-from NAME", "moved-to NAME", "delete NAME". The kernel
// queues an event as the call that causes it returns, so reading afterwards misses none.
class DirectoryWatch {
public:
    explicit DirectoryWatch(const QString &dir);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch &) = delete;
    DirectoryWatch &operator=(const DirectoryWatch &) = delete;

    // The directory is watched.
    bool ok = false;

    // The events since the last call.
    QStringList take();

private:
    int fd = -1;
};

} // namespace vellmo::test
