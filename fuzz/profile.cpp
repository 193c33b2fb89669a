// Player profile files: name.dat (decoded from bytes) and playercfg.lua
// (read through the alias "globalplayer:" from a temporary folder), then
// the preferences read from the configuration.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Src/GameSetup/PlayerProfile.h"

namespace {

// A folder of this process behind "globalplayer:", removed at exit.
struct ProfileFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gravetide_fuzz_profile_" + std::to_string(getpid()));
    ProfileFolder()
    {
        std::filesystem::create_directories(dir);
        FilePath::AddAlias("globalplayer", "fuzz", 100, FilePathHD::Create(dir.string().c_str(), FilePath::Mode_Read));
    }
    ~ProfileFolder()
    {
        FilePath::RemoveAlias("globalplayer", "fuzz");
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    static ProfileFolder folder;

    char16_t name[ProfileEntry::kNameSize];
    (void)PlayerProfileMan::DecodeNameFile(data, size, name);

    const std::filesystem::path file = folder.dir / "playercfg.lua";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    PlayerProfile profile(u"fuzz");
    if (profile.Load()) (void)ReadProfileSoundVolumes(profile.GetConfig());
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
