#include "Src/GameSetup/DamagedFile.h"

#include "Engine/Debug/Debug.h"

#include <filesystem>
#include <system_error>

namespace stdfs = std::filesystem;

namespace {

std::string KeptName(const std::string& osPath, size_t number)
{
    std::string name = osPath + ".damaged";
    if (number > 1) name += "." + std::to_string(number);
    return name;
}

enum class Move { Done, NameTaken, Failed };

// Moves `from` to `to` unless `to` exists. A hard link is made under the new
// name first because making it fails when the name is taken, which a check
// followed by a rename cannot promise; where the file system has no hard
// links, the check and rename have to do.
Move MoveIfFree(const stdfs::path& from, const stdfs::path& to)
{
    std::error_code error;
    stdfs::create_hard_link(from, to, error);
    if (!error) {
        if (stdfs::remove(from, error) && !error) return Move::Done;
        // The old name could not be taken away: drop the new one again, so
        // that the file keeps one name and is not written over, and fail.
        std::error_code ignored;
        stdfs::remove(to, ignored);
        return Move::Failed;
    }
    if (error == std::errc::file_exists) return Move::NameTaken;
    const stdfs::file_status status = stdfs::symlink_status(to, error);
    if (stdfs::exists(status)) return Move::NameTaken;
    if (status.type() != stdfs::file_type::not_found) return Move::Failed;
    stdfs::rename(from, to, error);
    return error ? Move::Failed : Move::Done;
}

} // namespace

std::string KeepDamagedFileAside(const std::string& osPath)
{
    std::error_code error;
    const bool isFolder = stdfs::is_directory(stdfs::symlink_status(osPath, error));
    for (size_t number = 1; !isFolder && number <= kMaxDamagedCopies; ++number) {
        const std::string kept = KeptName(osPath, number);
        const Move move = MoveIfFree(osPath, kept);
        if (move == Move::NameTaken) continue;
        if (move == Move::Failed) break;
        dbTracef("GAME -- '%s' is damaged; kept it as '%s' and a fresh file takes its place", osPath.c_str(),
                 kept.c_str());
        return kept;
    }
    dbTracef("GAME -- '%s' is damaged and could not be kept aside; it will not be overwritten", osPath.c_str());
    return {};
}
