// A settings file as anything could have left it: every setting read, then one value written
// and read back.
#include "FuzzInput.h"

#include "decode/Exceptions.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

std::string scratchDir;
std::string iniPath;

void removeScratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratchDir, ignored);
}

void writeFile(const std::string &content)
{
    FILE *file = std::fopen(iniPath.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/vellmo-fuzz-ini-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    scratchDir = pattern;
    iniPath = scratchDir + "/Vellmo.ini";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vellmo::fuzz::FuzzInput input(data, size);
    // The first bytes, up to a line break, are the value to write; the rest is the file.
    std::string value = input.bytes(input.byte() % 64);
    value = value.substr(0, value.find_first_of("\r\n"));
    writeFile(input.rest());

    vellmo::IniFile file(iniPath);
    (void)vellmo::loadSettings(file);
    try {
        file.writeString("settings", "user", value);
    } catch (const vellmo::Exception &) {
        std::abort(); // the scratch directory is writable: a write must succeed
    }
    // What was written comes back exactly, whatever else the file holds.
    if (file.readString("settings", "user", "\x01missing") != value)
        std::abort();
    return 0;
}
