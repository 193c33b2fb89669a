// The main job of the executable: the sample scripts of the scripted front
// end run as processes on a copy of the sample data. The skirmish plays to
// its end and keeps its recording, the playback script replays it with the
// same result, and a broken script ends the process with a non-zero code and
// its reason. The skirmish advances a fixed game time per frame: -novsync
// lets its frames run at full speed rather than at the display's refresh.
// With "-player local" the sample input file plays seat 0 for a minute: it
// selects the player's units with a box and orders them by right clicks.
#include "Src/App/tests/GameProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;

// The log lines that name a winner.
std::vector<std::string> Winners(const GameRun& run)
{
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("GAME -- Game over: player ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(ScriptedRunProcess, TheSkirmishPlaysToItsEndAndItsRecordingReplaysTheSameResult)
{
    // Seed 4 plays one of the sample skirmishes (about 1,500 frames, as the
    // default's): what is checked here holds for every seed's game.
    GameProcess game;
    const GameRun played = game.Run({"-dev", "-novsync", "-Init", "scripts/skirmish.lua", "-seed", "4"}, false, 120);
    ASSERT_EQ(played.exitCode, 0) << played.output;
    EXPECT_TRUE(played.HasLine("GAME -- Starting mission...")) << played.output;
    EXPECT_TRUE(played.HasLine("GAME -- Ending mission (Game over)")) << played.output;
    // The load screen shows while the game loads, with the players by team,
    // and the load's progress reaches it before the mission starts.
    const size_t shown = played.output.find("GAME -- Load screen shows the player-list layout");
    const size_t loaded = played.output.find("GAME -- Load screen progress 100%");
    const size_t started = played.output.find("GAME -- Starting mission...");
    EXPECT_NE(shown, std::string::npos) << played.output;
    EXPECT_NE(played.output.find("GAME -- Load screen progress 25%"), std::string::npos) << played.output;
    EXPECT_NE(loaded, std::string::npos) << played.output;
    EXPECT_TRUE(shown < loaded && loaded < started) << played.output;
    // The computers get their names from the sample strings; nobody sits at
    // this machine, whose player is that of the scripted front end's profile.
    EXPECT_EQ(played.output.find("LOC -- Missing string"), std::string::npos) << played.output;
    EXPECT_NE(played.output.find("GAME -- Local player (ScriptedFE, 0) finished loading"), std::string::npos)
        << played.output;
    // The map's mission script runs at the start with the mission-script
    // libraries: its camera glide, and its status line from the sample
    // strings with a localised time of day.
    EXPECT_TRUE(played.HasLine("ZARV -- Dawn at the ford, 5:40:00: both banks are held")) << played.output;
    EXPECT_EQ(played.output.find("LUA -- [string"), std::string::npos) << "no script error";
    // The overlay is made with the game's screens; the mission script shows
    // nothing on it, so its screen stays inactive.
    EXPECT_TRUE(played.HasLine("GAME -- Overlay form on 'SubtitleScreen'")) << played.output;
    EXPECT_FALSE(played.HasLine("GAME -- Overlay shown")) << played.output;
    const std::vector<std::string> winners = Winners(played);
    ASSERT_EQ(winners.size(), 1u) << played.output;
    bool kept = false;
    for (const auto& entry : stdfs::directory_iterator(game.Folder() / "playback")) {
        kept = kept || entry.path().filename() != "temp.rec";
    }
    EXPECT_TRUE(kept) << "the recording is kept under its title";

    // The replay's frames go undrawn (-norender: no screen updates or draws
    // them): what is checked is its result, and the drawing took 40 % of
    // its time here. A network replay keeps the screens (NetworkGameProcess).
    const GameRun replayed = game.Run({"-dev", "-novsync", "-norender", "-Init", "scripts/playback.lua"}, false, 120);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("SFE -- replaying 'Skirmish' from playback:"), std::string::npos) << replayed.output;
    EXPECT_EQ(Winners(replayed), winners) << replayed.output;
}

TEST(ScriptedRunProcess, ABrokenOrMissingScriptEndsWithANonZeroCodeAndItsReason)
{
    struct Case {
        const char* what;
        const char* script; // written to broken.lua unless null
        const char* path;
        const char* reason; // the start of a line of the output
    };
    const Case cases[] = {
        {"missing file", nullptr, "scripts/no_such_script.lua", "SFE -- failed to open script"},
        {"syntax error", "function SCRIPT_Before(\n", "broken.lua", "SFE -- failed to initialize"},
        {"no SCRIPT_Before", "x = 1\n", "broken.lua", "SFE -- 'SCRIPT_Before' failure"},
        {"unknown map", "function SCRIPT_Before() SetGameSkirmishMP('nowhere') return true end\n", "broken.lua",
         "SFE -- 'SCRIPT_Before' failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameProcess game;
        if (c.script != nullptr) std::ofstream(game.Folder() / "broken.lua") << c.script;
        const GameRun run = game.Run({"-Init", c.path}, false, 60);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
}

// A world command as a recording holds it (the byte form of
// Src/GameObj/EncodedWorldCommand.h): type, player, entity receivers and
// position targets.
struct RecordedOrder {
    int32_t frame = 0;
    uint32_t type = 0;
    uint32_t player = 0;
    std::vector<uint32_t> entities;
    std::vector<std::array<float, 3>> positions;
};

std::vector<RecordedOrder> RecordedOrders(const stdfs::path& path)
{
    std::vector<RecordedOrder> orders;
    for (const GameMsgSyncCommand& frame : RecordedFrames(path)) {
        for (const GameMsgSyncCommand::Entry& entry : frame.GetEntries()) {
            const std::vector<uint8_t>& b = entry.bytes;
            auto u16 = [&b](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
            auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
            for (size_t start = 0; start + 23 <= b.size();) {
                const size_t length = u16(start);
                if (length < 23 || start + length > b.size()) break;
                RecordedOrder order;
                order.frame = frame.GetFrame();
                order.type = u32(start + 6);
                order.player = u16(start + 15);
                size_t at = start + 21;
                const size_t end = start + length;
                for (uint32_t n = b[at++]; n > 0 && at + 5 <= end; --n, at += 5) {
                    if (b[at] == 0) order.entities.push_back(u32(at + 1));
                }
                for (uint32_t m = at < end ? b[at++] : 0; m > 0 && at < end; --m) {
                    const uint32_t kind = b[at] & 3u;
                    uint32_t count = b[at++] >> 2;
                    if (count == 63 && at < end) count = b[at++];
                    if (kind == 0) {
                        auto tenths = [&](size_t i) {
                            return static_cast<float>(static_cast<int16_t>(u16(i))) / 10.0f;
                        };
                        if (at + 6 <= end) order.positions.push_back({tenths(at), tenths(at + 2), tenths(at + 4)});
                        at += 6;
                    } else {
                        at += kind == 1 ? 2 : 4 * count;
                    }
                }
                orders.push_back(std::move(order));
                start += length;
            }
        }
    }
    return orders;
}

// The player's seat, played from the sample input file: after the camera
// keys took the view to the player's start, a box drag selects the player's
// starting units (and nothing of the computer's), a right click on the
// ground orders them to move there, the wheel zooms, a second right click
// orders them on; a click on the minimap jumps the camera to the map's
// middle and a right click there orders them to it; the minimap is drawn
// every frame with the units as blips. alt+f4 then leaves the game in
// order, its recording
// written. What the log says was selected and ordered is what the recording
// holds: the same units, the player's own, with the ground points.
TEST(ScriptedRunProcess, ThePlayersInputFileSelectsAndOrdersTheirUnits)
{
    GameProcess game;
    const GameRun run = game.Run({"-dev", "-novsync", "-Init", "scripts/skirmish.lua", "-player", "local", "-input",
                                  "input/skirmish_first_minute.txt"},
                                 false, 120);
    EXPECT_EQ(run.exitCode, 256 - 29) << "left before its end" << run.output;
    EXPECT_TRUE(run.HasLine("GAME -- Starting mission...")) << run.output;
    EXPECT_TRUE(run.HasLine("GAME -- Ending mission (?)")) << run.output;
    EXPECT_TRUE(run.HasLine("GAME -- The mission ended because the game was left before it ended")) << run.output;
    EXPECT_TRUE(run.HasLine("SFE -- the game was quit before its end (scripts/skirmish.lua)")) << run.output;
    EXPECT_EQ(LinesStartingWith(run, "PLAT -- Input file line 5: 'GameScreen/WorldView' shown at frame ").size(), 1u)
        << run.output;
    EXPECT_TRUE(run.HasLine("APP -- Input file 'input/skirmish_first_minute.txt': 19 of 19 lines replayed, 0 skipped"))
        << run.output;

    // One selection, of one player's units: the totem and its four warriors.
    const std::vector<std::string> selected = LinesStartingWith(run, "SEL -- ");
    ASSERT_EQ(selected.size(), 1u) << run.output;
    uint32_t owner = 0;
    int used = 0;
    size_t count = 0;
    ASSERT_EQ(std::sscanf(selected[0].c_str(), "SEL -- Selected %zu entities of player %u:%n", &count, &owner, &used),
              2)
        << selected[0];
    EXPECT_EQ(count, 5u);
    std::vector<uint32_t> ids;
    std::istringstream idText(selected[0].substr(static_cast<size_t>(used)));
    for (uint32_t id = 0; idText >> id;) ids.push_back(id);
    ASSERT_EQ(ids.size(), count) << selected[0];

    // The minimap: drawn in every frame of the game screen with each
    // player's units as blips, and clicked once, which jumps the camera to
    // the middle of the map.
    const std::vector<std::string> drawn = LinesStartingWith(run, "GAME -- Minimap drew ");
    ASSERT_EQ(drawn.size(), 1u) << run.output;
    unsigned frames = 0, updates = 0, blips = 0;
    ASSERT_EQ(std::sscanf(drawn[0].c_str(), "GAME -- Minimap drew %u of %u frames, the last with %u blips", &frames,
                          &updates, &blips),
              3)
        << drawn[0];
    EXPECT_GE(frames, 400u) << "a frame for each of the file's";
    EXPECT_EQ(frames, updates);
    EXPECT_GE(blips, 10u) << "both players' units";
    const std::vector<std::string> jumps = LinesStartingWith(run, "GAME -- Minimap: camera to ");
    ASSERT_EQ(jumps.size(), 1u) << run.output;
    float jump[3] = {};
    ASSERT_EQ(std::sscanf(jumps[0].c_str(), "GAME -- Minimap: camera to (%f, %f, %f)", &jump[0], &jump[1], &jump[2]), 3)
        << jumps[0];
    EXPECT_LT(std::fabs(jump[0]), 8.0f) << jumps[0];
    EXPECT_LT(std::fabs(jump[2]), 8.0f) << jumps[0];

    // Three orders at the ground, each for the five: two in the world view,
    // the last through the minimap, beside the point the camera jumped to.
    std::vector<std::array<float, 3>> grounds;
    for (const std::string& line : LinesStartingWith(run, "GAME -- Context order for ")) {
        std::array<float, 3> p{};
        size_t n = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "GAME -- Context order for %zu selected at the ground (%f, %f, %f)", &n,
                              &p[0], &p[1], &p[2]),
                  4)
            << line;
        EXPECT_EQ(n, count) << line;
        grounds.push_back(p);
    }
    ASSERT_EQ(grounds.size(), 3u) << run.output;
    EXPECT_NE(LinesStartingWith(run, "GAME -- Context order for ").back().find("chosen on the minimap"),
              std::string::npos);
    EXPECT_LT(std::fabs(grounds[2][0] - jump[0]), 40.0f);
    EXPECT_LT(std::fabs(grounds[2][2] - jump[2]), 40.0f);

    // The recording of the quit game holds the player's three move orders,
    // from that player (seat 0, the first simulation id), with those units
    // and the ground points (kept to a tenth of a unit), in that order.
    const std::vector<RecordedOrder> all = RecordedOrders(game.Folder() / "playback" / "temp.rec");
    std::vector<RecordedOrder> players;
    for (const RecordedOrder& order : all) {
        if (order.player == owner) players.push_back(order);
    }
    EXPECT_EQ(owner, 1000u) << "seat 0's units";
    ASSERT_EQ(players.size(), 3u) << all.size() << " orders in the recording";
    for (size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(players[i].type, 1u) << "move";
        EXPECT_EQ(players[i].entities, ids);
        ASSERT_EQ(players[i].positions.size(), 1u);
        for (size_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(players[i].positions[0][axis], grounds[i][axis], 0.11f);
    }
    EXPECT_LT(players[0].frame, players[1].frame);
    EXPECT_LT(players[1].frame, players[2].frame);
}

// What the command line gets wrong is named once the log is open; a run
// folder where the log file cannot be made says why. Both runs end early
// (no script, no log file), so they stay cheap.
TEST(ScriptedRunProcess, StartUpNamesWhatTheCommandLineAndTheRunFolderGetWrong)
{
    GameProcess game;
    const GameRun options =
        game.Run({"-sede", "3", "-seed", "abc", "-dev", "5", "-Init", "scripts/none.lua"}, false, 60);
    EXPECT_NE(options.exitCode, 0) << options.output;
    EXPECT_TRUE(options.HasLine("[APP] APP -- Unknown command-line options, ignored: -sede")) << options.output;
    EXPECT_TRUE(options.HasLine("[APP] APP -- Command-line option -seed: 'abc' is not a whole number from 0 to "
                                "2147483647; the default (20261217) is used"))
        << options.output;
    EXPECT_TRUE(options.HasLine("[APP] APP -- Command-line option -dev takes no value; '5' is ignored"))
        << options.output;

    // A folder in the log file's place: refused whoever runs the test.
    GameProcess blocked;
    stdfs::create_directory(blocked.Folder() / "gravetide.log");
    const GameRun noLog = blocked.Run({"-Init", "scripts/none.lua"}, false, 60);
    EXPECT_NE(noLog.exitCode, 0) << noLog.output;
    EXPECT_TRUE(noLog.HasLine("PLAT -- Cannot create the log file 'gravetide.log': Is a directory")) << noLog.output;
}

} // namespace

#endif
