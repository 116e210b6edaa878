#include "settings/Settings.h"

#include "decode/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace vellmo {

namespace {

// The section of the settings proper, and that of the main window's layout.
constexpr char kSection[] = "settings";
constexpr char kWindowSection[] = "window";
// A width or height beyond any screen is no remembered one.
constexpr std::int32_t kMaxExtent = 100000;

// Number of characters in kScrambleKey, without the terminator.
constexpr std::size_t kKeyLength = sizeof kScrambleKey - 1;
static_assert(kKeyLength == 9, "the stored password form cycles through nine key characters");

constexpr unsigned kScrambleBase = 33;

unsigned code(char c)
{
    return static_cast<unsigned char>(c);
}

bool readSectionFlag(const IniFile &file, const char *section, const std::string &key, bool defaultValue)
{
    std::int32_t value = 0;
    if (!textToInt(file.readString(section, key, ""), value))
        return defaultValue;
    return value != 0;
}

// "120,80,300": every number in range, or nothing at all.
std::vector<int> readExtents(const IniFile &file, const std::string &key)
{
    const std::string text = file.readString(kWindowSection, key, "");
    std::vector<int> extents;
    if (text.empty())
        return extents;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const bool digits = !item.empty() && item.size() <= 6
                            && std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoi(item) > kMaxExtent)
            return {};
        extents.push_back(std::stoi(item));
        start = comma + 1;
    }
    return extents;
}

std::string extentsText(const std::vector<int> &extents)
{
    std::string text;
    for (const int extent : extents) {
        if (!text.empty())
            text += ',';
        text += std::to_string(std::clamp(extent, 0, kMaxExtent));
    }
    return text;
}

bool isBase64(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
               || c == '=';
    });
}

} // namespace

std::string scramblePassword(const std::string &password)
{
    std::string result;
    result.reserve(password.size() * 2);
    std::size_t j = 0;
    for (const char c : password) {
        const unsigned s = code(c) + code(kScrambleKey[j]);
        result += static_cast<char>(s / 16 + kScrambleBase);
        result += static_cast<char>(s % 16 + kScrambleBase);
        j = (j + 1) % kKeyLength;
    }
    return result;
}

std::string unscramblePassword(const std::string &stored)
{
    std::string result;
    result.reserve(stored.size() / 2);
    std::size_t j = 0;
    // A last character without a partner is left out.
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
        const int v = static_cast<int>(code(stored[i]) * 16 + code(stored[i + 1]))
                      - static_cast<int>(kScrambleBase * 16 + kScrambleBase) - static_cast<int>(code(kScrambleKey[j]));
        // The low eight bits, whatever the pair held.
        result += static_cast<char>(static_cast<unsigned>(v) & 0xFFu);
        j = (j + 1) % kKeyLength;
    }
    return result;
}

bool readFlag(const IniFile &file, const std::string &key, bool defaultValue)
{
    return readSectionFlag(file, kSection, key, defaultValue);
}

WindowSettings loadWindowSettings(const IniFile &file)
{
    WindowSettings window;
    window.geometry = file.readString(kWindowSection, "geometry", "");
    if (!isBase64(window.geometry))
        window.geometry.clear();
    window.columns = readExtents(file, "columns");
    window.splitter = readExtents(file, "splitter");
    window.wrapLines = readSectionFlag(file, kWindowSection, "wraplines", true);
    window.sourceView = readSectionFlag(file, kWindowSection, "sourceview", false);
    window.previewPane = readSectionFlag(file, kWindowSection, "previewpane", false);
    return window;
}

void saveWindowSettings(IniFile &file, const WindowSettings &window)
{
    file.writeStrings(kWindowSection, {{"geometry", window.geometry},
                                       {"columns", extentsText(window.columns)},
                                       {"splitter", extentsText(window.splitter)},
                                       {"wraplines", window.wrapLines ? "1" : "0"},
                                       {"sourceview", window.sourceView ? "1" : "0"},
                                       {"previewpane", window.previewPane ? "1" : "0"}});
}

bool hasWindowSettings(const IniFile &file)
{
    // A key no one writes: its default comes back only when the section has no such key;
    // the section's own keys say whether it is there.
    for (const char *key : {"geometry", "columns", "splitter", "wraplines", "sourceview", "previewpane"}) {
        if (file.readString(kWindowSection, key, "\n") != "\n")
            return true;
    }
    return false;
}

Settings loadSettings(const IniFile &file)
{
    Settings settings;
    settings.saveUser = readFlag(file, "saveusername", false);
    settings.user = file.readString(kSection, "username", "");
    settings.savePassword = readFlag(file, "savepassword", false);
    settings.password = unscramblePassword(file.readString(kSection, "password", ""));
    settings.saveServer = readFlag(file, "saveserver", false);
    settings.server = file.readString(kSection, "server", "");
    settings.getHeaders = readFlag(file, "getheaders", false);
    settings.gridLines = readFlag(file, "gridlines", false);
    const std::string security = file.readString(kSection, "security", "automatic");
    for (const char *known : {"tls", "stls", "none"}) {
        if (equalsIgnoringAsciiCase(security, known))
            settings.security = known;
    }
    if (equalsIgnoringAsciiCase(file.readString(kSection, "signin", "password"), "oauth2"))
        settings.signIn = "oauth2";
    return settings;
}

void saveSettings(IniFile &file, const Settings &settings)
{
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    std::vector<IniFile::KeyValue> values;
    values.emplace_back("saveusername", flag(settings.saveUser));
    // A value whose box is cleared stays in the file as it was ...
    if (settings.saveUser)
        values.emplace_back("username", settings.user);
    values.emplace_back("savepassword", flag(settings.savePassword));
    // ... except the password: none stays in the file once its box is cleared.
    values.emplace_back("password", settings.savePassword ? scramblePassword(settings.password) : std::string());
    values.emplace_back("saveserver", flag(settings.saveServer));
    if (settings.saveServer)
        values.emplace_back("server", settings.server);
    values.emplace_back("getheaders", flag(settings.getHeaders));
    values.emplace_back("gridlines", flag(settings.gridLines));
    if (settings.security != "automatic" || !file.readString(kSection, "security", "").empty())
        values.emplace_back("security", settings.security);
    if (settings.signIn != "password" || !file.readString(kSection, "signin", "").empty())
        values.emplace_back("signin", settings.signIn);
    file.writeStrings(kSection, values);
}

std::string defaultSettingsPath()
{
    const std::string tail = "vellmo/Vellmo.ini";
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/" + tail;
    std::string home;
    if (const char *env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else if (const passwd *entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        home = entry->pw_dir;
    }
    if (home.empty())
        return ".config/" + tail;
    return home + "/.config/" + tail;
}

} // namespace vellmo
