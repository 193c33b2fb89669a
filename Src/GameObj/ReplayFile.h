#pragma once
// Kept replays: the running game records into "playback:temp.rec"; these
// operations read a recording's header without its records, test a file,
// choose a dated name for it, copy it under a title and list the kept
// replays newest first. File layout: RecordedGame.h.
//
// Every operation reports failure by its result; the list also traces each
// file it cannot read. The forms with a `modName` check recordings against
// that mod; the others against the current mod (CurrentRecordingModName).
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GameInfo;

inline constexpr const char* kTempRecordingPath = "playback:temp.rec";

// The temporary recording of the n-th game process of one run folder
// (GameRecorder::ClaimTempRecordingPath): "playback:temp.rec" for 1,
// "playback:temp.<n>.rec" after it.
std::string TempRecordingPath(int n);
// Whether a path or file name is one of those temporary recordings (its
// last part "temp.rec" or "temp.<digits>.rec", whatever the letter case):
// they are never listed as kept replays.
bool IsTempRecordingPath(const char* path);

// Reads the header, the frame count and the game description; on success
// `recordsStart` is the file position of the first record. On failure the
// description is cleared and both outputs are 0.
bool ReadRecordedGameHeader(const char* path, GameInfo& info, int32_t& frameCount, uint64_t& recordsStart);
bool ReadRecordedGameHeader(const char* path, const char* modName, GameInfo& info, int32_t& frameCount,
                            uint64_t& recordsStart);

// IsValidRecordedGame (declared in GameRecorder.h) is ReadRecordedGameHeader
// with a scratch description.
bool IsValidRecordedGame(const char* path, const char* modName);

// The scenario part of a replay's file name: the base name of the
// recording's scenario with every folder, alias and drive taken off; ""
// when nothing usable is left ("", ".", ".."). A name read from a file
// thus never leads out of "playback:".
std::string RecordingScenarioBaseName(const char* scenarioFileName);

// "playback:<scenario>.YYYY-MM-DD.hh-mm-ss.rec" from the source's scenario
// and the local time now. `out` holds FilePath::kMaxPath characters; it is
// "" on failure: the source cannot be read, its scenario name is unusable,
// or a file of that name already exists.
bool MakeRecordedGameName(const char* source, char* out);
bool MakeRecordedGameName(const char* source, const char* modName, char* out);
// The application's name for the same operation.
inline bool MakeDatedRecordingName(const char* source, char* out)
{
    return MakeRecordedGameName(source, out);
}

// Copies the recording under `destination` with the game name `title` (cut
// to 25 characters): the current mod's header, the source's frame count,
// the description, then every record the source holds, up to its first
// unreadable one. Written to a temporary file beside the destination and
// renamed over it, so a failed copy leaves an existing destination as it
// was.
bool SaveRecordedGameAs(const char* source, const char* destination, const char16_t* title);
bool SaveRecordedGameAs(const char* source, const char* destination, const char16_t* title, const char* modName);
// Keeps the recording `source` as a new replay with the game name `title`:
// under the dated name of MakeRecordedGameName, or, when a file holds that
// name, "<scenario>.<date>.<n>.rec" with the first n from 2 that is free.
// The copy never replaces a file, not even one that another process makes
// under the same name meanwhile (that name is then given up for the
// next). `out` (FilePath::kMaxPath characters) gets the name; "" and false
// when the source cannot be read or the copy cannot be written.
bool KeepRecordedGame(const char* source, const char16_t* title, char* out);
bool KeepRecordedGame(const char* source, const char16_t* title, const char* modName, char* out);

// The application's name for the same operation.
inline bool CopyRecordedGame(const char* source, const char* destination, const char16_t* title)
{
    return SaveRecordedGameAs(source, destination, title);
}

struct RecordedGameEntry {
    std::u16string gameName;
    std::string path; // "playback:<file>.rec"
};
// The kept replays of "playback:" (never the temporary ones, whatever the
// letter case), in the order found; recordings without frames are left
// out, unreadable ones traced and left out (and named in `unreadable` when
// given: damaged, or another mod's).
void ListRecordedGames(std::vector<RecordedGameEntry>& list, std::vector<std::string>* unreadable = nullptr);
void ListRecordedGames(std::vector<RecordedGameEntry>& list, const char* modName,
                       std::vector<std::string>* unreadable = nullptr);
// Newest file first (equal times keep their order).
void SortRecordedGames(std::vector<RecordedGameEntry>& list);
