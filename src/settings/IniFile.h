// An INI file read and written in place, the way the classic private-profile functions do:
// section and key names match without regard to case, a value is the raw rest of its line
// (at most 2047 characters), and a write replaces the key's line or adds it to its section,
// creating file and section as needed, leaving every other line as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vellmo {

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string &fileName() const { return path; }

    // The value of key in section, or defaultValue when file, section or key is missing.
    std::string readString(const std::string &section, const std::string &key, const std::string &defaultValue) const;

    // Writes key=value into section: in place of the key's line, else after the section's last
    // key line, else in a new section at the end. A value is cut at its first line break, which
    // would otherwise start a line of its own. The file (and its missing directories, mode 0700)
    // is created readable and writable by its owner only, and replaced as a whole (new file,
    // then rename), so a crash or a full disk never leaves half a file.
    // Fails with IniFileError "Unable to write to %s" (the path as given); the old file
    // then stays as it was.
    void writeString(const std::string &section, const std::string &key, const std::string &value);

    using KeyValue = std::pair<std::string, std::string>;
    // Several writes into one section, in this order, reaching the disk together as one
    // replacement of the file. Fails as writeString does; then none of them is made.
    void writeStrings(const std::string &section, const std::vector<KeyValue> &values);

private:
    std::string path;
};

} // namespace vellmo
