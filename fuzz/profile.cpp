// Player profile files: name.dat (decoded from bytes) and playercfg.lua
// (read through the alias "globalplayer:" from a temporary folder), then
// the preferences read from the configuration.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Engine/Debug/Debug.h"
#include "fuzz/FuzzSupport.h"
#include "Engine/File/FilePath.h"
#include "Src/GameSetup/PlayerProfile.h"

namespace {

// A folder of this process behind "globalplayer:", removed at exit.
struct ProfileFolder {
    fuzz::TempFolder temp;
    const std::filesystem::path& dir = temp.Path();
    ProfileFolder()
    {
        std::filesystem::create_directories(dir);
        FilePath::AddAlias("globalplayer", "fuzz", 100, FilePathHD::Create(dir.string().c_str(), FilePath::Mode_Read));
    }
    ~ProfileFolder() { FilePath::RemoveAlias("globalplayer", "fuzz"); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static ProfileFolder folder;

    char16_t name[ProfileEntry::kNameSize];
    (void)PlayerProfileMan::DecodeNameFile(data, size, name);

    const std::filesystem::path file = folder.temp.WriteFile("playercfg.lua", data, size);
    PlayerProfile profile(u"fuzz");
    if (profile.Load()) (void)ReadProfileSoundVolumes(profile.GetConfig());
    // A file that does not read is moved aside as "<name>.damaged".
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(file.string() + ".damaged", ignored);
    return 0;
}
