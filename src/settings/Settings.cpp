#include "settings/Settings.h"

#include "decode/Text.h"

#include <cstdint>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace vellmo {

namespace {

// The one section that holds every setting.
constexpr char Section[] = "settings";

// Number of characters in ScrambleKey, without the terminator.
constexpr std::size_t KeyLength = sizeof ScrambleKey - 1;
static_assert(KeyLength == 9, "the stored password form cycles through nine key characters");

constexpr unsigned ScrambleBase = 33;

unsigned Code(char c)
{
    return static_cast<unsigned char>(c);
}

void WriteFlag(IniFile &file, const std::string &key, bool value)
{
    file.WriteString(Section, key, value ? "1" : "0");
}

} // namespace

std::string ScramblePassword(const std::string &password)
{
    std::string result;
    result.reserve(password.size() * 2);
    std::size_t j = 0;
    for (const char c : password) {
        const unsigned s = Code(c) + Code(ScrambleKey[j]);
        result += static_cast<char>(s / 16 + ScrambleBase);
        result += static_cast<char>(s % 16 + ScrambleBase);
        j = (j + 1) % KeyLength;
    }
    return result;
}

std::string UnscramblePassword(const std::string &stored)
{
    std::string result;
    result.reserve(stored.size() / 2);
    std::size_t j = 0;
    // A last character without a partner is left out.
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
        const int v = static_cast<int>(Code(stored[i]) * 16 + Code(stored[i + 1]))
                      - static_cast<int>(ScrambleBase * 16 + ScrambleBase) - static_cast<int>(Code(ScrambleKey[j]));
        // The low eight bits, whatever the pair held.
        result += static_cast<char>(static_cast<unsigned>(v) & 0xFFu);
        j = (j + 1) % KeyLength;
    }
    return result;
}

bool ReadFlag(const IniFile &file, const std::string &key, bool defaultValue)
{
    std::int32_t value = 0;
    if (!TextToInt(file.ReadString(Section, key, ""), value))
        return defaultValue;
    return value != 0;
}

void LoadField(const IniFile &file, const std::string &name, SettingsTarget &target, SettingsTarget::Edit edit,
               SettingsTarget::Box box)
{
    target.SetChecked(box, ReadFlag(file, "save" + name, false));
    // The value comes back whatever the box says: a kept value stays when its box is cleared.
    target.SetText(edit, file.ReadString(Section, name, ""));
}

void SaveField(IniFile &file, const std::string &name, const std::string &value, bool checked)
{
    WriteFlag(file, "save" + name, checked);
    if (checked)
        file.WriteString(Section, name, value);
}

void LoadSettings(const IniFile &file, SettingsTarget &target)
{
    using Box = SettingsTarget::Box;
    using Edit = SettingsTarget::Edit;
    LoadField(file, "username", target, Edit::User, Box::User);
    LoadField(file, "password", target, Edit::Pass, Box::Pass);
    target.SetText(Edit::Pass, UnscramblePassword(target.Text(Edit::Pass)));
    LoadField(file, "server", target, Edit::Server, Box::Server);
    target.SetChecked(Box::Headers, ReadFlag(file, "getheaders", false));
    target.SetChecked(Box::Grid, ReadFlag(file, "gridlines", false));
}

void SaveSettings(IniFile &file, const SettingsTarget &target)
{
    using Box = SettingsTarget::Box;
    using Edit = SettingsTarget::Edit;
    SaveField(file, "username", target.Text(Edit::User), target.Checked(Box::User));
    // Unlike the other fields, no password stays in the file once its box is cleared.
    const bool keepPassword = target.Checked(Box::Pass);
    WriteFlag(file, "savepassword", keepPassword);
    file.WriteString(Section, "password", keepPassword ? ScramblePassword(target.Text(Edit::Pass)) : std::string());
    SaveField(file, "server", target.Text(Edit::Server), target.Checked(Box::Server));
    WriteFlag(file, "getheaders", target.Checked(Box::Headers));
    WriteFlag(file, "gridlines", target.Checked(Box::Grid));
}

std::string DefaultSettingsPath()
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
