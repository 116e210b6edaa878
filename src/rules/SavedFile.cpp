#include "rules/SavedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vellmo {

namespace {

QString localPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Makes the directory and its missing parents, each open to its owner only.
bool makeOwnerDirectories(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.isDir();
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !makeOwnerDirectories(parent))
        return false;
    return QDir().mkdir(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
           || QFileInfo(path).isDir();
}

} // namespace

std::string fileBesideSettings(const std::string &settingsPath, const char *name)
{
    const std::size_t slash = settingsPath.rfind('/');
    if (slash == std::string::npos)
        return name;
    return settingsPath.substr(0, slash + 1) + name;
}

void saveWholeFile(const std::string &path, const QByteArray &content)
{
    const QString name = localPath(path);
    QSaveFile file(name);
    // Unbuffered: a write that fails (a full disk) is seen by the file, which then refuses to
    // commit; a failure while a buffer is flushed on closing would go unnoticed.
    const bool written = makeOwnerDirectories(QFileInfo(name).absolutePath())
                         && file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
                         && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
                         && file.write(content) == content.size() && file.commit();
    if (!written) {
        file.cancelWriting();
        throw FileWriteError("Unable to write to " + path);
    }
}

FileRead readWholeFile(const std::string &path, qint64 maxBytes, QByteArray &content)
{
    content.clear();
    QFile file(localPath(path));
    if (!file.exists())
        return FileRead::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return FileRead::Failed;
    if (file.size() > maxBytes)
        return FileRead::TooLarge;
    content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return FileRead::Failed;
    return FileRead::Read;
}

} // namespace vellmo
