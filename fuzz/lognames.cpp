// Log names and texts as a script hands them to "logprintto": any bytes.
// The input up to its first line feed is the name, the rest the text. The
// named log is a file directly in the log folder or nothing: no file or
// folder may appear beside the log folder or below it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "fuzz/FuzzSupport.h"
#include "Src/Lua/TimerLogLib.h"

namespace lognames_fuzz {

void CheckOnlyPlainLogFiles(const std::filesystem::path& root, const std::filesystem::path& logs)
{
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.path() != logs) std::abort();
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
        if (!entry.is_regular_file()) std::abort();
        ++files;
    }
    if (files > 1) std::abort();
}

} // namespace lognames_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    db::SetFatalThrows(true);
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t feed = all.find('\n');
    const std::string name(all.substr(0, feed));
    const std::string text(feed == std::string_view::npos ? std::string_view() : all.substr(feed + 1));

    fuzz::TempFolder root;
    const std::filesystem::path logs = root.Path() / "logs";
    std::filesystem::create_directory(logs);
    if (!FilePath::AddAlias("log", "fuzz lognames", 100, FilePathHD::Create(logs.string().c_str(), 3))) std::abort();
    {
        LuaConfig state("console");
        TimerLogLib library(state);
        state.SetString("name", name);
        state.SetString("text", text);
        if (!state.RunString("logprintto(name, text) logprintto(name, text)", false)) std::abort();
    }
    FilePath::RemoveAlias("log", "fuzz lognames");
    lognames_fuzz::CheckOnlyPlainLogFiles(root.Path(), logs);
    return 0;
}
