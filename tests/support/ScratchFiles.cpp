/*
 * Hands out paths under one QTemporaryDir, each in its own subdirectory named by a prefix and a
 * shared counter, and reads, writes and inspects files directly through QFile and stat rather than
 * through the code under test.
 */
#include "ScratchFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace vellmo::test {

std::string ScratchDir::freshPath()
{
    // Only the path is built and nothing is made on disk, so case<N>/vellmo must be created by the
    // code under test. The counter is shared with newDirectory, and the prefixes differ, so no two
    // paths repeat.
    return dir.filePath(QStringLiteral("case%1/vellmo/Vellmo.ini").arg(++counter)).toStdString();
}

std::string ScratchDir::fileWith(const std::string &content)
{
    const QString sub = newDirectory(QStringLiteral("file"));
    const std::string path = (sub + QStringLiteral("/Vellmo.ini")).toStdString();
    writeAll(path, content);
    return path;
}

std::string ScratchDir::emptyDirectoryPath()
{
    return (newDirectory(QStringLiteral("empty")) + QStringLiteral("/Vellmo.ini")).toStdString();
}

QString ScratchDir::newDirectory(const QString &prefix)
{
    const QString sub = dir.filePath(prefix + QString::number(++counter));
    return QDir().mkpath(sub) ? sub : QString();
}

std::string readAll(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll().toStdString();
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const std::string &path, const std::string &content)
{
    QFile file(QString::fromStdString(path));
    // On failure QVERIFY and QCOMPARE record it on the running test and return from this function,
    // so a failed open skips the write.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content.data(), static_cast<qint64>(content.size())), static_cast<qint64>(content.size()));
}

unsigned modeOf(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0xFFFFu;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type; e.g.
    // a directory with 0755 gives 0755, not 040755.
    return info.st_mode & 07777u;
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString directoryOf(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).absolutePath();
}

} // namespace vellmo::test
