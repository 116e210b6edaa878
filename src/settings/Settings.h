// The settings file "Vellmo.ini", section "settings": which connection fields are kept, the
// kept values (the password scrambled), "Get Headers" and the list's grid lines.
#pragma once

#include "settings/IniFile.h"

#include <string>

namespace vellmo {

// The fixed key of the password's stored form. Files written with another key cannot be read.
inline constexpr char ScrambleKey[] = "Qz7#pL2@x";

// The controls that the settings are loaded into and saved from.
class SettingsTarget {
public:
    enum class Box { User, Pass, Server, Headers, Grid };
    enum class Edit { User, Pass, Server };
    virtual ~SettingsTarget() = default;
    virtual bool Checked(Box box) const = 0;
    virtual void SetChecked(Box box, bool checked) = 0;
    virtual std::string Text(Edit edit) const = 0;
    virtual void SetText(Edit edit, const std::string &text) = 0;
};

// Two characters of codes 33..64 per password byte. Never fails.
std::string ScramblePassword(const std::string &password);
// The inverse; a last odd character is ignored. Never fails.
std::string UnscramblePassword(const std::string &stored);

// Read a flag: true when the value is an integer other than 0; default when missing or not a number.
bool ReadFlag(const IniFile &file, const std::string &key, bool defaultValue);

void LoadField(const IniFile &file, const std::string &name, SettingsTarget &target, SettingsTarget::Edit edit,
               SettingsTarget::Box box);
// Fails with EIniFileException "Unable to write to %s".
void SaveField(IniFile &file, const std::string &name, const std::string &value, bool checked);

void LoadSettings(const IniFile &file, SettingsTarget &target);
// Fails with EIniFileException "Unable to write to %s"; the writes after a failing one are not made.
void SaveSettings(IniFile &file, const SettingsTarget &target);

// The settings file's path: $XDG_CONFIG_HOME/vellmo/Vellmo.ini, by default ~/.config/vellmo/Vellmo.ini.
std::string DefaultSettingsPath();

} // namespace vellmo
