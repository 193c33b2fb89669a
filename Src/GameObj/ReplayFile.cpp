/*
 * Checks, names, copies and lists recordings, all resting on one head reader.
 * ReadRecordedGameHeader opens a path and yields description, frame count and first record
 * position; CopyRecording then loads the records from there and writes everything out under a new
 * title. Names are built from the scenario in that same head, so a source that cannot be read gets
 * neither name nor copy. KeepRecordedGame joins naming and copying, moving to the next number
 * while a name is taken. Nothing is remembered between calls, so files are opened anew at each
 * step.
 */
#include "Src/GameObj/ReplayFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "Engine/Debug/Debug.h"
#include "Engine/File/AtomicWrite.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Time.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/RecordedGame.h"

namespace {

// Reads every record from `recordsStart` on, up to the first unreadable one.
bool ReadRecordsFrom(const char* path, uint64_t recordsStart, std::vector<std::unique_ptr<RecordedGameRecord>>& out)
{
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream || !stream->Seek(recordsStart)) return false;
    // Null means the end of the file or a damaged record alike, so a cut-off recording still gives
    // true with the records before the damage, possibly none.
    while (std::unique_ptr<RecordedGameRecord> record = ReadRecord(*stream)) {
        out.push_back(std::move(record));
    }
    return true;
}

} // namespace

bool ReadRecordedGameHeader(const char* path, const char* modName, GameInfo& info, int32_t& frameCount,
                            uint64_t& recordsStart)
{
    info.Clear();
    frameCount = 0;
    recordsStart = 0;
    if (path == nullptr || *path == '\0') return false;
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) return false;
    // Read into a local, so that whatever a failed read leaves in it never reaches the caller's
    // count.
    int32_t frames = 0;
    if (ReadRecordedGameHead(*stream, modName, info, frames) != RecordedGameHeadResult::Ok) {
        info.Clear();
        return false;
    }
    frameCount = frames;
    recordsStart = stream->GetPosition();
    return true;
}

bool ReadRecordedGameHeader(const char* path, GameInfo& info, int32_t& frameCount, uint64_t& recordsStart)
{
    const std::string mod = CurrentRecordingModName();
    return ReadRecordedGameHeader(path, mod.c_str(), info, frameCount, recordsStart);
}

bool IsValidRecordedGame(const char* path, const char* modName)
{
    GameInfo scratch;
    int32_t frames = 0;
    uint64_t start = 0;
    return ReadRecordedGameHeader(path, modName, scratch, frames, start);
}

bool IsValidRecordedGame(const char* path)
{
    const std::string mod = CurrentRecordingModName();
    return IsValidRecordedGame(path, mod.c_str());
}

std::string RecordingScenarioBaseName(const char* scenarioFileName)
{
    if (scenarioFileName == nullptr) return {};
    std::string name(scenarioFileName);
    // Only the last separator matters: "data:maps\hill.sgb" becomes "hill.sgb", extension kept,
    // and a name ending in a separator becomes empty and is refused below.
    const size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    if (name.empty() || name == "." || name == "..") return {};
    return name;
}

namespace {

// "playback:<scenario>.<date>.rec" of the source's scenario and the time
// `now`, "playback:<scenario>.<date>.<number>.rec" for a number above 1;
// "" when the source cannot be read or the name does not fit.
std::string DatedRecordingName(const char* source, const char* modName, const Plat::DateTime& now, int number)
{
    GameInfo info;
    int32_t frames = 0;
    uint64_t start = 0;
    if (!ReadRecordedGameHeader(source, modName, info, frames, start)) return {};
    const std::string scenario = RecordingScenarioBaseName(info.GetScenarioInfo().GetFileName());
    if (scenario.empty()) return {};
    char numbered[16] = "";
    if (number > 1) std::snprintf(numbered, sizeof(numbered), ".%d", number);
    char fileName[FilePath::kMaxPath];
    // Fields are zero-padded (month 3 is "03"), so one scenario's names sort by time. The number
    // goes between time and extension, as in ".2.rec".
    const int written =
        std::snprintf(fileName, sizeof(fileName), "%s.%04d-%02d-%02d.%02d-%02d-%02d%s%s", scenario.c_str(), now.year,
                      now.month, now.day, now.hour, now.minute, now.second, numbered, ".rec");
    // snprintf returns the length it wanted to write; a value equal to the buffer size already
    // means a cut name, which would have lost the end of ".rec".
    if (written < 0 || static_cast<size_t>(written) >= sizeof(fileName)) return {};
    const std::string path = std::string("playback:") + fileName;
    // The alias adds nine characters, so a file name that fitted can still be too long here.
    // Staying below kMaxPath leaves room for the terminator the callers add.
    if (path.size() >= FilePath::kMaxPath) return {};
    return path;
}

// Only a look: another process can create the file right afterwards, which is why KeepRecordedGame
// also copies with `replace` clear.
bool IsNameTaken(const std::string& path)
{
    // Taken when a file of that name can already be read.
    return static_cast<bool>(FilePath::OpenStream(path.c_str(), FilePath::Mode_Read));
}

// The copy of SaveRecordedGameAs; with `replace` clear it never takes the
// place of an existing file (the result then says EEXIST).
AtomicWrite::Result CopyRecording(const char* source, const char* destination, const char16_t* title,
                                  const char* modName, bool replace)
{
    // Stands for every failure before writing starts. Its step is not Rename, so KeepRecordedGame
    // cannot mistake it for a name taken meanwhile.
    AtomicWrite::Result failed{AtomicWrite::Step::Create, 0};
    if (destination == nullptr || *destination == '\0') return failed;
    GameInfo info;
    int32_t frames = 0;
    uint64_t start = 0;
    if (!ReadRecordedGameHeader(source, modName, info, frames, start)) return failed;
    std::vector<std::unique_ptr<RecordedGameRecord>> records;
    // All records are in memory and the source is closed before writing begins, so a recording can
    // be saved over itself.
    if (!ReadRecordsFrom(source, start, records)) return failed;
    info.SetGameName(title);

    const auto write = [&](ByteStream& out) {
        bool ok = false;
        try {
            std::string infoError;
            WriteRecordedGameHead(out, modName, frames, info, &infoError);
            // A bad description does not throw; its text is the only sign, so it must be checked
            // before the records follow.
            ok = infoError.empty();
            std::string error;
            for (const auto& record : records) {
                if (!ok) break;
                ok = WriteRecord(out, *record, error);
            }
        } catch (const std::exception&) {
            // An exception from a writer becomes the same false result as a refused record.
            ok = false;
        }
        return ok;
    };
    return replace ? AtomicWrite::WriteFile(destination, write) : AtomicWrite::WriteNewFile(destination, write);
}

} // namespace

std::string TempRecordingPath(int n)
{
    // 1 and anything below it share the plain name; numbering starts at "playback:temp.2.rec".
    if (n <= 1) return kTempRecordingPath;
    return "playback:temp." + std::to_string(n) + ".rec";
}

bool IsTempRecordingPath(const char* path)
{
    if (path == nullptr) return false;
    std::string name(path);
    const size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which plain char can hold for non-ASCII letters.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "temp.rec") return true;
    // "temp." digits ".rec"
    if (name.size() < 10 || name.compare(0, 5, "temp.") != 0 || name.compare(name.size() - 4, 4, ".rec") != 0)
        return false;
    // Ten characters are the prefix's five, the suffix's four and one digit, so this range is
    // never empty. A kept replay of a scenario named "temp" has dashes in its date and does not
    // match.
    return std::all_of(name.begin() + 5, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

bool MakeRecordedGameName(const char* source, const char* modName, char* out)
{
    if (out == nullptr) return false;
    out[0] = '\0';
    Plat::DateTime now;
    Plat::Time::TimeNow(now);
    const std::string path = DatedRecordingName(source, modName, now, 1);
    if (path.empty() || IsNameTaken(path)) return false;
    // DatedRecordingName keeps the path shorter than kMaxPath, so path and terminator fit `out`.
    std::copy(path.begin(), path.end(), out);
    out[path.size()] = '\0';
    return true;
}

bool KeepRecordedGame(const char* source, const char16_t* title, const char* modName, char* out)
{
    if (out == nullptr) return false;
    out[0] = '\0';
    // One time for every try: the numbers count up from the same name.
    Plat::DateTime now;
    Plat::Time::TimeNow(now);
    // Bounds the search, as each try reads the source's head again; when all names are taken,
    // `out` stays empty.
    constexpr int kMaxNumber = 1000;
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string path = DatedRecordingName(source, modName, now, number);
        // An unreadable source or an unusable scenario name would fail for the next number too.
        if (path.empty()) return false;
        if (IsNameTaken(path)) continue;
        const AtomicWrite::Result result = CopyRecording(source, path.c_str(), title, modName, false);
        // Another game took the name between the look and the copy.
        if (!result && result.failed == AtomicWrite::Step::Rename && result.error == EEXIST) continue;
        if (!result) return false;
        std::copy(path.begin(), path.end(), out);
        out[path.size()] = '\0';
        return true;
    }
    return false;
}

bool KeepRecordedGame(const char* source, const char16_t* title, char* out)
{
    const std::string mod = CurrentRecordingModName();
    return KeepRecordedGame(source, title, mod.c_str(), out);
}

bool MakeRecordedGameName(const char* source, char* out)
{
    const std::string mod = CurrentRecordingModName();
    return MakeRecordedGameName(source, mod.c_str(), out);
}

bool SaveRecordedGameAs(const char* source, const char* destination, const char16_t* title, const char* modName)
{
    return CopyRecording(source, destination, title, modName, true).Ok();
}

bool SaveRecordedGameAs(const char* source, const char* destination, const char16_t* title)
{
    const std::string mod = CurrentRecordingModName();
    return SaveRecordedGameAs(source, destination, title, mod.c_str());
}

void ListRecordedGames(std::vector<RecordedGameEntry>& list, const char* modName, std::vector<std::string>* unreadable)
{
    list.clear();
    if (unreadable != nullptr) unreadable->clear();
    const FilePath::FileSet files = FilePath::FindFiles("playback:*.rec", false, FilePath::Search_Files);
    for (const std::string& path : files) {
        // Skipped by name before opening, so a recording that may still be running is not touched.
        if (IsTempRecordingPath(path.c_str())) continue;
        GameInfo info;
        int32_t frames = 0;
        ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Read);
        // Calls the head reader directly because ReadRecordedGameHeader's bool cannot tell another
        // mod's recording from a damaged one. A null `modName` becomes "", which matches no
        // recording.
        const RecordedGameHeadResult head = stream ? ReadRecordedGameHead(*stream, modName ? modName : "", info, frames)
                                                   : RecordedGameHeadResult::BadHeader;
        // Another mod's games are sound, only not this mod's to list.
        if (head == RecordedGameHeadResult::OtherMod) continue;
        if (head != RecordedGameHeadResult::Ok) {
            dbTracef("GAME -- Error reading header for recorded game %s", path.c_str());
            if (unreadable != nullptr) unreadable->push_back(path);
            continue;
        }
        // The count in the head decides, not the records: while it reads 0 the recording is left
        // out, even if records follow.
        if (frames != 0) list.push_back({info.GetGameName(), path});
    }
}

void ListRecordedGames(std::vector<RecordedGameEntry>& list, std::vector<std::string>* unreadable)
{
    const std::string mod = CurrentRecordingModName();
    ListRecordedGames(list, mod.c_str(), unreadable);
}

void SortRecordedGames(std::vector<RecordedGameEntry>& list)
{
    std::vector<std::pair<uint32_t, RecordedGameEntry>> timed;
    timed.reserve(list.size());
    for (RecordedGameEntry& entry : list) {
        // std::move is only a cast here; the entry is moved inside emplace_back, after its path
        // has been used. Taking each time once also keeps the sort's comparisons consistent.
        timed.emplace_back(FilePath::GetFileTime(entry.path.c_str()), std::move(entry));
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    list.clear();
    for (auto& t : timed) list.push_back(std::move(t.second));
}
