#include "settings/IniFile.h"

#include "decode/Exceptions.h"
#include "decode/Text.h"

#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellmo {

namespace {

// A value comes back through a buffer of 2048 bytes, one of them for the terminator.
constexpr std::size_t MaxValueLength = 2047;

// One line of the file: its text and the line end that followed it ("\n", "\r\n", "\r", or
// nothing for a last line without one).
struct Line {
    std::string text;
    std::string end;
};

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

std::string trim(const std::string &text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpaceOrTab(text[first]))
        ++first;
    while (last > first && isSpaceOrTab(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::vector<Line> splitLines(const std::string &content)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    const std::size_t len = content.size();
    while (start < len) {
        std::size_t pos = start;
        while (pos < len && content[pos] != '\n' && content[pos] != '\r')
            ++pos;
        Line line{content.substr(start, pos - start), {}};
        if (pos < len) {
            if (content[pos] == '\r' && pos + 1 < len && content[pos + 1] == '\n')
                line.end = "\r\n";
            else
                line.end = content.substr(pos, 1);
        }
        start = pos + line.end.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

// The section's name when the line is a section header "[name]", blanks around it allowed.
bool sectionHeader(const std::string &text, std::string &name)
{
    const std::string trimmed = trim(text);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return false;
    name = trimmed.substr(1, trimmed.size() - 2);
    return true;
}

// The key and the raw value when the line is a key line "key=value". Comment lines are not.
bool keyLine(const std::string &text, std::string &key, std::string &value)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string trimmed = trim(text);
    if (trimmed.front() == ';')
        return false;
    key = trim(text.substr(0, equals));
    value = text.substr(equals + 1);
    return true;
}

// Where a section and a key stand among the lines.
struct Place {
    bool sectionFound = false;
    std::size_t header = 0;   // index of the section's header line
    std::size_t lastKey = 0;  // index of its last key line, or of the header when it has none
    bool keyFound = false;
    std::size_t keyLine = 0;  // index of the key's line
    std::string value;        // the key's raw value
};

// The first section of that name and, within it, the first line of that key.
Place locate(const std::vector<Line> &lines, const std::string &section, const std::string &key)
{
    Place place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (sectionHeader(lines[i].text, name)) {
            if (inSection)
                break;
            if (equalsIgnoringAsciiCase(name, section)) {
                inSection = true;
                place.sectionFound = true;
                place.header = i;
                place.lastKey = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        std::string lineKey;
        std::string value;
        if (!keyLine(lines[i].text, lineKey, value))
            continue;
        place.lastKey = i;
        if (!place.keyFound && equalsIgnoringAsciiCase(lineKey, key)) {
            place.keyFound = true;
            place.keyLine = i;
            place.value = std::move(value);
        }
    }
    return place;
}

// The whole file; false when it cannot be read. A missing file reads as empty and sets missing.
bool readFile(const std::string &path, std::string &content, bool &missing)
{
    content.clear();
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return missing;
    }
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

std::string directoryOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Creates the directory and any missing parents, each readable by its owner only.
bool makeDirectories(const std::string &dir)
{
    struct stat info {};
    if (::stat(dir.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (errno != ENOENT)
        return false;
    const std::string parent = directoryOf(dir);
    if (parent != dir && !makeDirectories(parent))
        return false;
    if (::mkdir(dir.c_str(), 0700) != 0)
        return errno == EEXIST;
    ::chmod(dir.c_str(), 0700);
    return true;
}

bool writeAll(int fd, const std::string &content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Puts content into a new file beside path and renames it over path. On failure nothing of
// the new file is left and the old file is as it was.
bool replaceFile(const std::string &path, const std::string &content)
{
    const std::string dir = directoryOf(path);
    if (!makeDirectories(dir))
        return false;
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the file is already complete whatever happens here.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace

IniFile::IniFile(std::string fileName) : path(std::move(fileName)) {}

std::string IniFile::readString(const std::string &section, const std::string &key,
                                const std::string &defaultValue) const
{
    std::string content;
    bool missing = false;
    if (!readFile(path, content, missing) || missing)
        return defaultValue;
    const Place place = locate(splitLines(content), section, key);
    if (!place.keyFound)
        return defaultValue;
    return place.value.substr(0, MaxValueLength);
}

void IniFile::writeString(const std::string &section, const std::string &key, const std::string &value)
{
    writeStrings(section, {{key, value}});
}

void IniFile::writeStrings(const std::string &section, const std::vector<KeyValue> &values)
{
    const auto fail = [this] { throw IniFileError("Unable to write to " + path); };

    std::string content;
    bool missing = false;
    if (!readFile(path, content, missing))
        fail();
    std::vector<Line> lines = splitLines(content);

    // New lines follow the file's own line ends: CR LF when its first line ends so.
    const std::string newEnd = !lines.empty() && lines.front().end == "\r\n" ? "\r\n" : "\n";
    for (const auto &[key, value] : values) {
        // A line break in the value would end its line early and start another key.
        const std::string line = key + "=" + value.substr(0, value.find_first_of("\r\n"));
        const Place place = locate(lines, section, key);
        if (place.keyFound) {
            lines[place.keyLine].text = line;
            continue;
        }
        std::size_t at = lines.size();
        std::vector<Line> added;
        if (place.sectionFound)
            at = place.lastKey + 1;
        else
            added.push_back({"[" + section + "]", newEnd});
        added.push_back({line, newEnd});
        if (at > 0 && lines[at - 1].end.empty())
            lines[at - 1].end = newEnd;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }

    std::string output;
    output.reserve(content.size() + 256);
    for (const Line &each : lines)
        output += each.text + each.end;
    // One new file, one fsync, one rename for the whole batch.
    if (!replaceFile(path, output))
        fail();
}

} // namespace vellmo
