// Ini files (Engine/Util/ConfigFile.h): loads the bytes and reads a few keys.
// No save: saving replaces the file through fsync, which would slow the
// fuzzer down several times over for code that only writes lines back. Nothing
// may throw.
#include "Engine/Debug/Debug.h"
#include "Engine/Util/ConfigFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const fuzz::TempFolder folder;
    const std::string path = folder.WriteFile("settings.ini", data, size);
    ConfigFile config;
    config.Load(path);
    config.GetSectionCount();
    for (const char* section : {"", "Settings", "settings"}) {
        char previous[4];
        config.SetSection(section, previous, sizeof previous);
        config.GetKeyCount();
        std::string text;
        config.GetString("Name", text);
        int number = 0;
        config.GetInt("Width", number);
    }
    return 0;
}
