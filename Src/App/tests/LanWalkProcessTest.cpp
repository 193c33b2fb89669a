// The LAN road walked from the menus by two processes (Data/input/
// lan_host_walk.txt and lan_join_walk.txt): the host creates a game from
// the LAN join menu, the joiner finds it listed in its own LAN join menu
// and joins; both say a line in the game's chat, the host makes a seat a
// computer, both report ready and the host's countdown starts the battle,
// which the computers play to its end; both see the post-game summary,
// return to the main menu and quit with exit code 0.
#include "Src/App/tests/NetworkWalks.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

using namespace network_walks;

TEST(LanWalkProcess, AGameCreatedInTheLanMenuIsFoundJoinedChattedInPlayedToItsEndAndLeft)
{
    const WalkSide host{"input/lan_host_walk.txt", "Hoster", "Hello from the host"};
    const WalkSide joiner{"input/lan_join_walk.txt", "Joiner", "Hello from the joiner"};
    GameProcess hostGame;
    GameProcess joinGame;
    const int announcements = FreeLoopbackUdpPort();
    const int hostPort = FreeLoopbackUdpPort();
    const int joinPort = FreeLoopbackUdpPort();
    ASSERT_NE(announcements, 0);
    ASSERT_NE(hostPort, 0);
    ASSERT_NE(joinPort, 0);
    AnnounceOnPort(hostGame, announcements);
    AnnounceOnPort(joinGame, announcements);
    const auto [hosted, joined] = two_games::RunHostAndJoiner(hostGame, WalkOptions(host, hostPort), joinGame,
                                                              WalkOptions(joiner, joinPort), 400, "", "", kHostCreated);
    ExpectWalkedTheWholeRoad(hosted, host, joiner, "LanGameSetup", joined.output);
    ExpectWalkedTheWholeRoad(joined, joiner, host, "LanGameSetup", hosted.output);
    // The joiner found the game in the list the LAN announcements filled.
    const std::string found[] = {"'LanJoinMenu/lstBoxGames/0/lblGameName' shown", "'LanGameSetup/lstBoxPlayers/1/"};
    EXPECT_EQ(joined.FirstOutOfOrder(found), "") << joined.output;
    ExpectSameWinners(hosted, joined);
}

} // namespace

#endif
