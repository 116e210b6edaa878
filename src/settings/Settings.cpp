#include "settings/Settings.h"

#include "decode/Text.h"

#include <cstdint>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace vellmo {

namespace {

// The one section that holds every setting.
constexpr char kSection[] = "settings";

// Number of characters in kScrambleKey, without the terminator.
constexpr std::size_t kKeyLength = sizeof kScrambleKey - 1;
static_assert(kKeyLength == 9, "the stored password form cycles through nine key characters");

constexpr unsigned kScrambleBase = 33;

unsigned code(char c)
{
    return static_cast<unsigned char>(c);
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
    std::int32_t value = 0;
    if (!textToInt(file.readString(kSection, key, ""), value))
        return defaultValue;
    return value != 0;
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
