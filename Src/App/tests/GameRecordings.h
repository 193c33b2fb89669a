#pragma once
// The recordings two games of a process test kept: which a run folder
// holds, their frames' checksums, and whether two games recorded the same
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"
#include "Src/GameObj/RecordedGame.h"
#include "Src/GameObj/ReplayFile.h"

namespace two_games {

namespace stdfs = std::filesystem;

// The kept recordings of a run folder (never the temporary ones).
inline std::vector<stdfs::path> KeptRecordings(const GameProcess& game)
{
    std::vector<stdfs::path> kept;
    const stdfs::path folder = game.Folder() / "playback";
    if (!stdfs::exists(folder)) return kept;
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        if (!IsTempRecordingPath(entry.path().filename().string().c_str()) && entry.path().extension() == ".rec")
            kept.push_back(entry.path());
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Whether the file holds the text as UTF-16 (a recording's game name).
inline bool HoldsWideText(const stdfs::path& path, const std::string& text)
{
    std::string wide;
    for (char c : text) wide += std::string{c, '\0'};
    return ReadText(path).find(wide) != std::string::npos;
}

// Every frame's (frame, checksum) of a recording, in file order.
inline std::vector<std::pair<int32_t, int32_t>> RecordedChecksums(const stdfs::path& path)
{
    std::vector<std::pair<int32_t, int32_t>> frames;
    for (const GameMsgSyncCommand& frame : RecordedFrames(path))
        frames.emplace_back(frame.GetFrame(), frame.GetChecksum());
    return frames;
}

// The recording kept under `title` among those of a run folder (empty when
// none holds it).
inline stdfs::path KeptRecordingTitled(const std::vector<stdfs::path>& kept, const std::string& title)
{
    for (const stdfs::path& path : kept) {
        if (HoldsWideText(path, title)) return path;
    }
    return {};
}

// Both machines recorded the same frames with the same checksums. Each run
// folder keeps one recording, or both when the two games shared a folder.
inline void ExpectSameRecordings(const GameProcess& host, const GameProcess& joiner,
                                 const std::string& hostTitle = "Network host",
                                 const std::string& joinTitle = "Network join")
{
    const size_t expected = &host == &joiner ? 2u : 1u;
    const std::vector<stdfs::path> hostKept = KeptRecordings(host);
    const std::vector<stdfs::path> joinKept = KeptRecordings(joiner);
    ASSERT_EQ(hostKept.size(), expected);
    ASSERT_EQ(joinKept.size(), expected);
    const stdfs::path hostRecording = KeptRecordingTitled(hostKept, hostTitle);
    const stdfs::path joinRecording = KeptRecordingTitled(joinKept, joinTitle);
    ASSERT_FALSE(hostRecording.empty());
    ASSERT_FALSE(joinRecording.empty());
    const auto hostFrames = RecordedChecksums(hostRecording);
    const auto joinFrames = RecordedChecksums(joinRecording);
    EXPECT_FALSE(hostFrames.empty());
    EXPECT_EQ(hostFrames.size(), joinFrames.size());
    size_t same = 0;
    while (same < hostFrames.size() && same < joinFrames.size() && hostFrames[same] == joinFrames[same]) ++same;
    EXPECT_EQ(same, std::min(hostFrames.size(), joinFrames.size())) << "the first frame that differs";
    if (same < hostFrames.size() && same < joinFrames.size()) {
        ADD_FAILURE() << "frame " << hostFrames[same].first << ": host " << hostFrames[same].second << ", joiner "
                      << joinFrames[same].first << " " << joinFrames[same].second;
    }
}

} // namespace two_games
