/*
 * Finds the working folder and the executable's folder and keeps them as texts ending in '/' in
 * one static record. Setup reads them and reports failure; the getters read them on demand if one
 * is still empty. A returned pointer points into that record, so it lasts only until the record is
 * next filled or reset.
 */
#include "Engine/Plat/File.h"

#include "Engine/Debug/Debug.h"

#include <string>
#include <system_error>
#include <filesystem>

namespace Plat::File {
namespace {

struct FileState {
    bool setUp = false;
    bool useProcessFolders = false;
    std::string working;
    std::string exe;
    std::string drivers;
};

FileState& State()
{
    static FileState state;
    return state;
}

std::string AsFolder(std::string path)
{
    // A path that already ends in '/' is left alone, so the root does not become "//".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Reads the folders when nobody called Setup yet, so the getters never
// give an empty text on a machine where they can be read.
void Fill(FileState& state)
{
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    state.working = error ? std::string() : AsFolder(working.string());
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    state.exe = error ? std::string() : AsFolder(exe.parent_path().string());
    state.drivers = state.exe.empty() ? std::string() : state.exe + "drivers/";
}

const FileState& Filled()
{
    FileState& state = State();
    // One empty folder makes both be read again, so a failed read is retried at the next getter
    // call.
    if (state.working.empty() || state.exe.empty()) Fill(state);
    return state;
}

} // namespace

bool Setup(bool useProcessFolders)
{
    FileState& state = State();
    state.useProcessFolders = useProcessFolders;
    Fill(state);
    if (state.working.empty()) {
        dbTracef("PLAT -- Cannot read the working folder");
        return false;
    }
    if (state.exe.empty()) {
        dbTracef("PLAT -- Cannot read the executable's folder");
        return false;
    }
    state.setUp = true;
    return true;
}

void Shutdown()
{
    // A getter called after this reads the folders afresh.
    State() = FileState{};
}

const char* GetPathWorking()
{
    return Filled().working.c_str();
}
const char* GetPathExe()
{
    return Filled().exe.c_str();
}
const char* GetPathDrivers()
{
    return Filled().drivers.c_str();
}

} // namespace Plat::File
