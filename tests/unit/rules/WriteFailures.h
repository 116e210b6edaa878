// Places where writing a file fails, for the tests of the rules file and the first-seen
// record: a directory that is a regular file, a path that is a directory, a directory under
// /proc, and a full disk (a file may grow no larger than the old one).
#pragma once

#include "FileSystemProbes.h"
#include "ScratchFiles.h"
#include "rules/SavedFile.h"

#include <QDir>
#include <QString>
#include <QTest>

#include <functional>
#include <optional>
#include <string>

namespace vellmo::test::rules {

struct FailingPlace {
    QString dir;          ///< the directory whose entries must stay as they were
    std::string path;     ///< the file to write
    std::string oldPath;  ///< a file that holds the old content and must keep it; empty for none
    bool fullDisk = false;
};

inline void addWriteFailureRows()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("directory-is-a-regular-file") << "blocked-directory";
    QTest::newRow("path-is-a-directory") << "path-is-directory";
    QTest::newRow("directory-under-proc") << "proc";
    QTest::newRow("disk-full") << "disk-full";
}

// The place for the case, the old content written where it belongs.
inline FailingPlace failingPlace(ScratchDir &files, const QString &how, const QString &name, const std::string &old)
{
    FailingPlace place;
    place.dir = files.newDirectory(QStringLiteral("fail"));
    const QString path = place.dir + QLatin1Char('/') + name;
    if (how == QLatin1String("blocked-directory")) {
        place.oldPath = (place.dir + QStringLiteral("/vellmo")).toStdString();
        writeAll(place.oldPath, old);
        place.path = (place.dir + QStringLiteral("/vellmo/") + name).toStdString();
    } else if (how == QLatin1String("path-is-directory")) {
        QDir().mkpath(path);
        place.oldPath = (path + QStringLiteral("/inside")).toStdString();
        writeAll(place.oldPath, old);
        place.path = path.toStdString();
    } else if (how == QLatin1String("proc")) {
        place.path = (QStringLiteral("/proc/self/") + name).toStdString();
    } else {
        place.oldPath = path.toStdString();
        writeAll(place.oldPath, old);
        place.path = place.oldPath;
        place.fullDisk = true;
    }
    return place;
}

// A write at the place, which must fail: the error's text (empty when it did not fail,
// "another exception" for any other than FileWriteError). On a full disk the file may grow no
// larger than `oldSize`; `limited` tells whether that limit could be set.
inline QString failedWriteMessage(const FailingPlace &place, std::size_t oldSize, const std::function<void()> &write,
                                  bool &limited)
{
    limited = true;
    std::optional<FileSizeLimit> limit;
    if (place.fullDisk) {
        limit.emplace(oldSize);
        limited = limit->ok;
    }
    try {
        write();
    } catch (const FileWriteError &error) {
        return QString::fromStdString(error.what());
    } catch (...) {
        return QStringLiteral("another exception");
    }
    return QString();
}

} // namespace vellmo::test::rules
