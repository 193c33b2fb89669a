// Ini files (Engine/Util/ConfigFile.h): loads the bytes, reads a few keys and
// saves the file back beside. Nothing may throw.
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
    config.Save(path + ".saved");
    return 0;
}
