// The road of a game by address walked from the menus by two processes
// (Data/input/direct_host_walk.txt and direct_join_walk.txt): the host
// hosts a direct game with a password, the joiner types the host's address
// and the password into the direct join prompt and joins; both say a line
// in the game's chat, the host makes a seat a computer, both report ready
// and the host's countdown starts the battle, which the computers play to
// its end; both see the post-game summary, return to the main menu and
// quit with exit code 0.
#include "Src/App/tests/NetworkWalks.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

using namespace network_walks;

TEST(DirectWalkProcess, AGameHostedWithAPasswordIsJoinedByTypedAddressChattedInPlayedToItsEndAndLeft)
{
    const WalkSide host{"input/direct_host_walk.txt", "Hoster", "Hello from the host"};
    const WalkSide joiner{"input/direct_join_walk.txt", "Joiner", "Hello from the joiner"};
    GameProcess hostGame;
    GameProcess joinGame;
    const int announcements = FreeLoopbackUdpPort();
    const int port = FreeLoopbackUdpPort();
    ASSERT_NE(announcements, 0);
    ASSERT_NE(port, 0);
    AnnounceOnPort(hostGame, announcements);
    AnnounceOnPort(joinGame, announcements);
    // The prompt joins the typed address at the game's own -port: the
    // joiner is given the host's, and its own traffic takes another (the
    // host holds that one by the time the joiner starts).
    const auto [hosted, joined] = two_games::RunHostAndJoiner(hostGame, WalkOptions(host, port), joinGame,
                                                              WalkOptions(joiner, port), 400, "", "", kHostCreated);
    ExpectWalkedTheWholeRoad(hosted, host, joiner, "DirectConnectionGameSetup", joined.output);
    ExpectWalkedTheWholeRoad(joined, joiner, host, "DirectConnectionGameSetup", hosted.output);
    EXPECT_TRUE(joined.HasLine("FE -- joining the game at 127.0.0.1:" + std::to_string(port))) << joined.output;
    ExpectSameWinners(hosted, joined);
}

} // namespace

#endif
