#pragma once
// The two network walks from the menus (a LAN game found in the join menu,
// a game joined by typed address): a host and a joiner, each the real
// executable in its own run folder without profiles, each replaying its
// input file from the start-up movie to the main menu's Quit. The host's
// walk makes a profile, creates the game and waits on its set-up screen
// for the joiner's row; the joiner's walk waits for what the host shows it
// (the listed game, the set-up screen), so the two files keep in step by
// their waits alone.
#include "Src/App/tests/TwoGameProcesses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Engine/TestSupport/LoopbackPort.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace network_walks {

namespace stdfs = std::filesystem;

// One side of a walk: its input file, the profile it makes and the line it
// says in the game's chat.
struct WalkSide {
    const char* inputFile;
    const char* profile;
    const char* chatLine;
};

// The LAN announcements of both games on a port of the test's own, so a
// walk beside another one (or a player's game) sees only its own host.
inline void AnnounceOnPort(const GameProcess& game, int port)
{
    std::ofstream(game.Folder() / "Local.ini", std::ios::app) << "lan_port=" << port << "\n";
}

// Paced frames (no -novsync): the battle runs in real time either way, and
// unpaced menus would keep a core busy for each of the two games.
inline std::vector<std::string> WalkOptions(const WalkSide& side, int sessionPort)
{
    return {"-nogtool", "-dev", "-forceactive", "-port", std::to_string(sessionPort), "-input", side.inputFile};
}

// The host's line once its game is created on the set-up screen: the
// joiner may look for it from then on.
inline constexpr const char* kHostCreated = "^Lobby - Host created";

// Each side replayed its whole file and went the whole road, in order: its
// profile, the set-up screen, its own chat line and the other's arriving,
// the countdown, the battle with both humans played to its end, the
// summary, the main menu and the quit.
inline void ExpectWalkedTheWholeRoad(const GameRun& run, const WalkSide& own, const WalkSide& other,
                                     const std::string& setupScreen, const std::string& otherRun)
{
    SCOPED_TRACE(own.inputFile);
    EXPECT_EQ(run.exitCode, 0) << run.output << "\n---- the other machine:\n" << otherRun;
    EXPECT_TRUE(ReplayedWholeInputFile(run, own.inputFile)) << run.output;
    const std::string order[] = {std::string("GAME -- Using player profile ") + own.profile,
                                 "'" + setupScreen + "/lstBoxPlayers/", "FE -- Chat line: ",
                                 // The host's countdown, said in the chat.
                                 "The game starts in 5...", "The game starts in 1...",
                                 "GAME -- Beginning multi-player mission 'zubr_four_rivers' (2 Humans, 1 Computers, "
                                 "0 Observers)",
                                 "GAME -- Starting mission...", "'GameScreen/WorldView' shown",
                                 "GAME -- Game over: player ", "GAME -- Ending mission (Game over)",
                                 "'PostGameSummaryScreen/btn_mainMenu' shown", "'MainMenu/btnQuit' shown",
                                 "GAME -- Shutdown quit", "[APP STOP]"};
    EXPECT_EQ(run.FirstOutOfOrder(order), "") << "missing or out of order\n" << run.output;
    // Both lines show on this machine's set-up screen, each once, before
    // the countdown (which of the two comes first is the network's). The
    // sender's name is the one the match knows the machine by.
    for (const char* said : {own.chatLine, other.chatLine}) {
        const std::string ending = std::string(": ") + said;
        std::vector<std::string> lines;
        for (const std::string& line : LinesStartingWith(run, "FE -- Chat line: ")) {
            if (line.ends_with(ending)) lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 1u) << said << "\n" << run.output;
        EXPECT_EQ(run.FirstOutOfOrder(std::vector<std::string>{lines[0], "The game starts in 5..."}), "") << run.output;
    }
    EXPECT_TRUE(LinesStartingWith(run, "GAME -- Sync error").empty()) << run.output;
}

// Both machines name the same winners.
inline void ExpectSameWinners(const GameRun& host, const GameRun& joiner)
{
    const std::vector<std::string> winners = LinesStartingWith(host, "GAME -- Game over: player ");
    EXPECT_FALSE(winners.empty()) << host.output;
    EXPECT_EQ(LinesStartingWith(joiner, "GAME -- Game over: player "), winners) << joiner.output;
}

} // namespace network_walks

#endif
