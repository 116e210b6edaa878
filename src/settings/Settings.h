// The settings file "Vellmo.ini", section "settings": which connection fields are kept, the
// kept values (the password scrambled), the connection's security, "Get Headers" and the
// list's grid lines. Section "window": the main window's place and layout, whether readers
// wrap long lines and which of their tabs they open on.
#pragma once

#include "settings/IniFile.h"

#include <string>
#include <vector>

namespace vellmo {

// The fixed key of the password's stored form. Files written with another key cannot be read.
inline constexpr char kScrambleKey[] = "Qz7#pL2@x";

// What the program remembers from one run to the next. Texts are bytes (UTF-8 from the
// window's fields).
struct Settings {
    bool saveUser = false;
    std::string user;
    bool savePassword = false;
    std::string password; ///< in the clear here; scrambled in the file
    bool saveServer = false;
    std::string server;
    bool getHeaders = false;
    bool gridLines = false;
    // "automatic", "tls", "stls" (STLS required) or "none"; a file without it, or with
    // another value, reads as "automatic".
    std::string security = "automatic";
    // "password" or "oauth2"; a file without it, or with another value, reads as "password".
    std::string signIn = "password";
};

// Two characters of codes 33..64 per password byte. Never fails.
std::string scramblePassword(const std::string &password);
// The inverse; a last odd character is ignored. Never fails.
std::string unscramblePassword(const std::string &stored);

// A flag: true when the value is an integer other than 0; defaultValue when the key is
// missing or its value is not a number.
bool readFlag(const IniFile &file, const std::string &key, bool defaultValue);

// Every setting from the file; what is missing reads as false or empty. A kept value comes
// back even when its "save" flag is off. Never fails.
Settings loadSettings(const IniFile &file);

// Writes the settings in one replacement of the file: the three "save" flags, the user name
// and the server only when their flag is on, the password (scrambled, or empty when its flag
// is off), "getheaders" and "gridlines", then "security" unless it is "automatic" and the file
// has no such key, and "signin" unless it is "password" and the file has no such key (so a
// file of the default choices stays as it always was). Fails with IniFileError "Unable to write to %s";
// the file is then as it was.
void saveSettings(IniFile &file, const Settings &settings);

// The main window as the user left it, in section "window" apart from the settings above,
// so that a file written before the window was remembered reads as it always did.
struct WindowSettings {
    std::string geometry;         ///< the window's saved geometry, Base64; empty for none
    std::vector<int> columns;     ///< widths of the list's columns, left to right; empty for none
    std::vector<int> splitter;    ///< heights of the list and the log; empty for none
    bool wrapLines = true;        ///< readers wrap lines longer than their width
    bool sourceView = false;      ///< readers open on the message's source, not its readable view
    bool previewPane = false;     ///< the main window shows the selected message's first lines
};

// Section "window": "geometry" (Base64 letters only, else none), "columns" and "splitter"
// (widths or heights separated by commas, each 0..100000, else none), "wraplines" (a flag, by
// default on), "sourceview" and "previewpane" (flags, by default off). Never fails.
WindowSettings loadWindowSettings(const IniFile &file);

// Writes section "window" in one replacement of the file, leaving section "settings" as it
// was. Fails as saveSettings does.
void saveWindowSettings(IniFile &file, const WindowSettings &window);

// Whether the file has a section "window".
bool hasWindowSettings(const IniFile &file);

// The settings file's path: $XDG_CONFIG_HOME/vellmo/Vellmo.ini, by default ~/.config/vellmo/Vellmo.ini.
std::string defaultSettingsPath();

} // namespace vellmo
