// The junk rules' files beside the settings file ("Vellmo-rules.json", "Vellmo-seen.json"):
// where they are, and how they are read and written. A file is written as a whole, never in
// place: a new file is filled beside it and renamed over it once complete (QSaveFile), so a
// full disk or a crash leaves the old file whole.
#pragma once

#include "decode/Exceptions.h"

#include <QByteArray>

#include <string>

namespace vellmo {

// A file could not be written: "Unable to write to %s" (the path as given).
class FileWriteError : public Exception {
public:
    using Exception::Exception;
};

// The path of the file of this name in the settings file's directory.
std::string fileBesideSettings(const std::string &settingsPath, const char *name);

// Writes the file as a whole, readable and writable by its owner only; its missing
// directories are made, open to their owner only. Fails with FileWriteError; the old file
// then stays as it was, and nothing of the new one is left.
void saveWholeFile(const std::string &path, const QByteArray &content);

enum class FileRead { Read, Missing, Failed, TooLarge };

// The whole file, when it is at most maxBytes long.
FileRead readWholeFile(const std::string &path, qint64 maxBytes, QByteArray &content);

} // namespace vellmo
