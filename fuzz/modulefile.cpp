// Module files (.module) as the mod manager finds them in the working
// folder. For each input the working folder is, for the scan only, a
// folder of this process holding the mod folder "Zubr" and the input as
// its one module file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Engine/Debug/Debug.h"
#include "fuzz/FuzzSupport.h"
#include "Src/GameSetup/ModInterface.h"

namespace {

struct ModFolder {
    fuzz::TempFolder temp;
    const std::filesystem::path& dir = temp.Path();
    ModFolder() { std::filesystem::create_directories(dir / "Zubr" / "Locale" / "english"); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static ModFolder folder;

    const std::filesystem::path file = folder.temp.WriteFile("fuzz.module", data, size);
    // The fuzzer reads its inputs by relative paths: the working folder is
    // restored before returning.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.dir);
    if (ModInterface::Create("english", {})) {
        (void)ModInterface::Instance()->GetModList();
        ModInterface::Destroy();
    }
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
