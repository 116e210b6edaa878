// Files on the real disk for tests of the settings file: a temporary directory that hands out
// a fresh path for every case, and plain reads and writes that bypass the code under test.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace vellmo::test {

class ScratchDir {
public:
    bool isValid() const { return dir.isValid(); }
    // A path directly inside the directory.
    QString filePath(const QString &name) const { return dir.filePath(name); }

    // A fresh "Vellmo.ini" path inside directories that do not exist yet.
    std::string freshPath();
    // A fresh "Vellmo.ini" path whose directory exists, the file holding `content`.
    std::string fileWith(const std::string &content);
    // A fresh "Vellmo.ini" path whose directory exists and is empty.
    std::string emptyDirectoryPath();
    // A fresh directory that exists, its name starting with `prefix`; empty when it cannot
    // be made.
    QString newDirectory(const QString &prefix);

private:
    QTemporaryDir dir;
    int counter = 0;
};

// The file's bytes, or "<unreadable>".
std::string readAll(const std::string &path);
// The file's bytes, or "<missing>" when it cannot be read.
QByteArray fileContent(const QString &path);
// Writes the file anew with exactly these bytes; a failure fails the test.
void writeAll(const std::string &path, const std::string &content);
// The permission bits of a file or directory (0xFFFF when it does not exist).
unsigned modeOf(const std::string &path);
// The names in a directory, hidden ones included, sorted.
QStringList entries(const QString &dir);
// The directory that holds the file.
QString directoryOf(const std::string &path);

} // namespace vellmo::test
