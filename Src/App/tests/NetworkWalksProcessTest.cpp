// The two network roads walked from the menus, each by two processes, both
// pairs at once (each battle runs in real time for minutes: side by side
// they cost the test step one battle's time, not two).
//
// LAN (Data/input/lan_host_walk.txt and lan_join_walk.txt): the host
// creates a game from the LAN join menu, the joiner finds it listed in its
// own LAN join menu and joins.
// By address (Data/input/direct_host_walk.txt and direct_join_walk.txt):
// the host hosts a direct game with a password, the joiner types the host's
// address and the password into the direct join prompt and joins.
// Then on both roads: each says a line in the game's chat, the host makes a
// seat a computer, both report ready and the host's countdown starts the
// battle, which the computers play to its end; both see the post-game
// summary, return to the main menu and quit with exit code 0.
#include "Src/App/tests/NetworkWalks.h"

#include <future>
#include <string>
#include <utility>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

using namespace network_walks;

TEST(NetworkWalksProcess, TheLanAndTheTypedAddressRoadsAreFoundJoinedChattedInPlayedToTheirEndAndLeft)
{
    const WalkSide lanHost{"input/lan_host_walk.txt", "Hoster", "Hello from the host"};
    const WalkSide lanJoiner{"input/lan_join_walk.txt", "Joiner", "Hello from the joiner"};
    const WalkSide directHost{"input/direct_host_walk.txt", "Hoster", "Hello from the host"};
    const WalkSide directJoiner{"input/direct_join_walk.txt", "Joiner", "Hello from the joiner"};
    GameProcess lanHostGame;
    GameProcess lanJoinGame;
    GameProcess directHostGame;
    GameProcess directJoinGame;
    // Every port up front, from this thread; each pair announces on a port
    // of its own, so neither lists the other's game.
    const int lanAnnouncements = FreeLoopbackUdpPort();
    const int lanHostPort = FreeLoopbackUdpPort();
    const int lanJoinPort = FreeLoopbackUdpPort();
    const int directAnnouncements = FreeLoopbackUdpPort();
    const int directPort = FreeLoopbackUdpPort();
    for (const int port : {lanAnnouncements, lanHostPort, lanJoinPort, directAnnouncements, directPort})
        ASSERT_NE(port, 0);
    AnnounceOnPort(lanHostGame, lanAnnouncements);
    AnnounceOnPort(lanJoinGame, lanAnnouncements);
    AnnounceOnPort(directHostGame, directAnnouncements);
    AnnounceOnPort(directJoinGame, directAnnouncements);

    auto lanRun = std::async(std::launch::async, [&] {
        return two_games::RunHostAndJoiner(lanHostGame, WalkOptions(lanHost, lanHostPort), lanJoinGame,
                                           WalkOptions(lanJoiner, lanJoinPort), 400, "", "", kHostCreated);
    });
    // The prompt joins the typed address at the game's own -port: the
    // joiner is given the host's, and its own traffic takes another (the
    // host holds that one by the time the joiner starts).
    auto directRun = std::async(std::launch::async, [&] {
        return two_games::RunHostAndJoiner(directHostGame, WalkOptions(directHost, directPort), directJoinGame,
                                           WalkOptions(directJoiner, directPort), 400, "", "", kHostCreated);
    });
    const auto [lanHosted, lanJoined] = lanRun.get();
    const auto [directHosted, directJoined] = directRun.get();

    {
        SCOPED_TRACE("LAN");
        ExpectWalkedTheWholeRoad(lanHosted, lanHost, lanJoiner, "LanGameSetup", lanJoined.output);
        ExpectWalkedTheWholeRoad(lanJoined, lanJoiner, lanHost, "LanGameSetup", lanHosted.output);
        // The joiner found the game in the list the LAN announcements filled.
        const std::string found[] = {"'LanJoinMenu/lstBoxGames/0/lblGameName' shown", "'LanGameSetup/lstBoxPlayers/1/"};
        EXPECT_EQ(lanJoined.FirstOutOfOrder(found), "") << lanJoined.output;
        ExpectSameWinners(lanHosted, lanJoined);
    }
    {
        SCOPED_TRACE("by address");
        ExpectWalkedTheWholeRoad(directHosted, directHost, directJoiner, "DirectConnectionGameSetup",
                                 directJoined.output);
        ExpectWalkedTheWholeRoad(directJoined, directJoiner, directHost, "DirectConnectionGameSetup",
                                 directHosted.output);
        EXPECT_TRUE(directJoined.HasLine("FE -- joining the game at 127.0.0.1:" + std::to_string(directPort)))
            << directJoined.output;
        ExpectSameWinners(directHosted, directJoined);
    }
}

} // namespace

#endif
