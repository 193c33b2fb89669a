// Module files (.module) as the mod manager finds them in the working
// folder. For each input the working folder is, for the scan only, a
// folder of this process holding the mod folder "Zubr" and the input as
// its one module file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/ModInterface.h"

namespace {

struct ModFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gravetide_fuzz_module_" + std::to_string(getpid()));
    ModFolder() { std::filesystem::create_directories(dir / "Zubr" / "Locale" / "english"); }
    ~ModFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    static ModFolder folder;

    const std::filesystem::path file = folder.dir / "fuzz.module";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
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
