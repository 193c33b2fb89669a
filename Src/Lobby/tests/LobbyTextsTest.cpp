/*
 * Covers the lobby's small helpers: mapping numeric reasons to text ids, sharing computer players
 * among peers, finding the local player and its name, and going back to the main menu with a
 * message. The table tests only compare return values. The last two tests work on process-wide
 * state (the profile services, the online lobby state, the screen manager and the message box
 * hook), so they reset what they installed before they end.
 */
#include "Src/Lobby/LobbyTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/UI/ScreenManager.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/Lobby.h"

namespace {

// Reasons 3, 7 and 11 fit 22023 + reason, but 0, 1 and 2 do not (0 gives 22025, 2 gives 22024), so
// no single offset yields the ids. 12 and -1 lie outside the table and give -1.
TEST(LobbyTexts, DisconnectReasons)
{
    const struct {
        int32_t reason;
        int32_t text;
    } cases[] = {{0, 22025}, {1, 22015}, {2, 22024}, {3, 22026}, {7, 22030}, {11, 22034}, {12, -1}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(LobbyDisconnectReasonText(c.reason), c.text);
    }
}

TEST(LobbyTexts, ReportTables)
{
    // The functions run while this array is being filled, before the loop starts, so the label is
    // what ties a failure to its call. The second argument of JoinHostResultText matters for
    // result 3: 0 gives 22003, while 1 to 4 give 22190 to 22193. For result 1 even a 9 is ignored.
    const struct {
        const char* table;
        int32_t got;
        int32_t text;
    } cases[] = {
        {"kick 0", LobbyKickReasonText(0), 22041},
        {"kick 6", LobbyKickReasonText(6), 22047},
        {"kick 7", LobbyKickReasonText(7), -1},
        {"kick -1", LobbyKickReasonText(-1), -1},
        {"join 1", JoinHostResultText(1, 9), 22001},
        {"join 2", JoinHostResultText(2, 0), 22002},
        {"join 3/0", JoinHostResultText(3, 0), 22003},
        {"join 3/1", JoinHostResultText(3, 1), 22190},
        {"join 3/4", JoinHostResultText(3, 4), 22193},
        {"join 3/5", JoinHostResultText(3, 5), -1},
        {"join 3/-1", JoinHostResultText(3, -1), -1},
        {"join 4", JoinHostResultText(4, 0), 22004},
        {"join 5", JoinHostResultText(5, 0), 22005},
        {"join 0", JoinHostResultText(0, 0), -1},
        {"join 6", JoinHostResultText(6, 0), -1},
        {"login 1", LogInResultText(1), 22023},
        {"login 2", LogInResultText(2), 22016},
        {"login 3", LogInResultText(3), 22017},
        {"login 8", LogInResultText(8), 22022},
        {"login 0", LogInResultText(0), -1},
        {"login 9", LogInResultText(9), -1},
        {"server list 0", ServerListErrorText(0), 22251},
        {"server list 3", ServerListErrorText(3), 22254},
        {"server list 4", ServerListErrorText(4), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(c.got, c.text);
    }
}

TEST(LobbyTexts, PeerLossReasons)
{
    // The sub-kind decides only for type 2, where 1 gives 3, 3 gives 1, and 4 to 6 give
    // themselves. Unlisted types and sub-kinds end in reason 2, not in -1 as with the text tables.
    const struct {
        int32_t type;
        int32_t subKind;
        int32_t reason;
    } cases[] = {{0, 5, 0}, {1, 0, 1}, {2, 1, 3}, {2, 3, 1}, {2, 4, 4}, {2, 5, 5}, {2, 6, 6},
                 {2, 0, 2}, {2, 2, 2}, {2, 7, 2}, {3, 9, 3}, {4, 0, 2}, {-1, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.subKind);
        EXPECT_EQ(PeerLossReason(c.type, c.subKind), c.reason);
    }
}

// Builds a game with one slot per pair, in order, so a slot's index is its position in the list.
// User ids are not set here; a test that needs them fills them in afterwards.
GameInfo SlotsOf(const std::vector<std::pair<PlayerType, uint64_t>>& slots)
{
    GameInfo info;
    info.SetPlayerCount(static_cast<uint32_t>(slots.size()));
    for (uint32_t i = 0; i < slots.size(); ++i) {
        info.GetPlayer(i).type = slots[i].first;
        info.GetPlayer(i).peerKey = slots[i].second;
    }
    return info;
}

TEST(LobbyTexts, ComputersAreSpreadOverTheHumanMachinesInPeerIdOrder)
{
    // The human machines are peers 7 and 3; peer 3 owns two slots but counts once. In id order
    // that is 3, 7, so the computers in slots 0, 2 and 5 get 3, 7 and 3 in turn. Peer 7 is the
    // local one, so slot 2 stays AI and the other two become RemoteAI. If the observer's peer 1
    // counted, slot 0 would get 1.
    GameInfo info = SlotsOf({{PlayerType::AI, 0},
                             {PlayerType::Human, 7},
                             {PlayerType::AI, 0},
                             {PlayerType::Remote, 3},
                             {PlayerType::Observer, 1},
                             {PlayerType::AI, 0},
                             {PlayerType::Remote, 3}});
    AssignComputerPlayersToPeers(info, 7);
    const struct {
        uint32_t slot;
        uint64_t peer;
        PlayerType type;
    } expected[] = {{0, 3, PlayerType::RemoteAI}, {2, 7, PlayerType::AI}, {5, 3, PlayerType::RemoteAI}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.slot);
        EXPECT_EQ(info.GetPlayer(e.slot).peerKey, e.peer);
        EXPECT_EQ(info.GetPlayer(e.slot).type, e.type);
    }
    EXPECT_EQ(info.GetPlayer(4).peerKey, 1u); // observers run nothing

    // Only the lower half of a peer id is kept.
    GameInfo wide = SlotsOf({{PlayerType::Human, 0x100000005ull}, {PlayerType::AI, 0}});
    // 0x100000005 cut to 32 bits is 5, which equals the local id, so the computer counts as local
    // and keeps type AI. Compared at full width the ids would differ and it would become RemoteAI.
    AssignComputerPlayersToPeers(wide, 5);
    EXPECT_EQ(wide.GetPlayer(1).peerKey, 5u);
    EXPECT_EQ(wide.GetPlayer(1).type, PlayerType::AI);

    // Without a human machine nothing changes.
    GameInfo computers = SlotsOf({{PlayerType::AI, 9}, {PlayerType::AI, 9}});
    AssignComputerPlayersToPeers(computers, 1);
    // Key 9 differs from the local id 1, yet the slots are neither rewritten to 1 nor turned into
    // RemoteAI.
    EXPECT_EQ(computers.GetPlayer(0).peerKey, 9u);
    EXPECT_EQ(computers.GetPlayer(1).type, PlayerType::AI);
}

TEST(LobbyTexts, LocalSlotIsTheFirstWithTheProfilesId)
{
    GameInfo info = SlotsOf({{PlayerType::Remote, 1}, {PlayerType::Human, 2}, {PlayerType::Human, 3}});
    info.GetPlayer(1).userId = 42;
    info.GetPlayer(2).userId = 42;
    // Slots 1 and 2 share id 42, so this shows that the lower index wins. Slots count from 0,
    // which leaves -1 free to mean not found.
    EXPECT_EQ(FindLocalPlayerSlot(info, 42), 1);
    EXPECT_EQ(FindLocalPlayerSlot(info, 43), -1);
    // Without the online client there is no local profile.
    EXPECT_EQ(FindLocalPlayerSlot(), -1);
}

// Answers with a fixed name, so a test can tell a name taken from the profile from a string that
// was left alone.
class NamedProfile final : public GameInfoServices {
public:
    std::u16string GetCurrentProfileName() override { return u"Profile"; }
};

TEST(LobbyTexts, LocalPlayerNameComesFromTheProfileOutsideTheOnlineLobby)
{
    NamedProfile services;
    // The services object lives on this test's stack, so the global pointer to it has to be
    // cleared before the test returns.
    GameInfoServices::Set(&services);
    RecordingApplication app;
    const int32_t savedState = GSPeerSim::GetOnlineLobbyState();

    std::u16string name;
    GetLocalPlayerName(name); // no lobby
    EXPECT_EQ(name, u"Profile");

    std::unique_ptr<Lobby> lan = Lobby::Create(Lobby::kLAN);
    app.lobby = lan.get();
    // The state stays set for the online case below as well, so the two results differ by the kind
    // of lobby alone.
    GSPeerSim::SetOnlineLobbyState(GSPeerSim::kInOnlineLobby);
    name = u"unchanged";
    GetLocalPlayerName(name); // a LAN lobby even in the online lobby state
    EXPECT_EQ(name, u"Profile");

    std::unique_ptr<Lobby> online = Lobby::Create(Lobby::kGameSpy);
    app.lobby = online.get();
    name = u"unchanged";
    GetLocalPlayerName(name); // no online profile without the online client
    // The old text survives: without an online profile the function leaves the string as it was,
    // neither clearing it nor falling back to the profile name.
    EXPECT_EQ(name, u"unchanged");

    // The application was declared before both lobbies and is destroyed after them, so it would
    // otherwise be left pointing at a deleted lobby.
    app.lobby = nullptr;
    GSPeerSim::SetOnlineLobbyState(savedState);
    GameInfoServices::Set(nullptr);
}

// The message box hook below captures nothing, so it hands its arguments to the test through these
// globals.
uint32_t g_shownTitle = 0;
int32_t g_shownText = 0;

TEST(LobbyTexts, ALostConnectionReturnsToTheMainMenuWithItsText)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // The screen manager is one shared instance; shutting it down first keeps screens of earlier
    // tests out of the active list compared below.
    screens.Shutdown();
    ASSERT_NE(screens.CreateScreen("MainMenu", nullptr), nullptr);
    ASSERT_NE(screens.CreateScreen("LanLobby", nullptr), nullptr);
    screens.ActivateScreen("LanLobby");
    screens.Flush();
    RecordingApplication app;
    SetLobbyMessageBox([](uint32_t title, int32_t text) {
        g_shownTitle = title;
        g_shownText = text;
    });

    ReturnToMainMenuWithMessage(LobbyDisconnectReasonText(1));
    screens.Flush();
    EXPECT_EQ(app.messageBoxHides, 1);
    // The whole list is compared, so the LAN lobby must have gone, not merely been covered by the
    // main menu.
    EXPECT_EQ(screens.GetActiveScreenNames(), std::vector<std::string>{"MainMenu"});
    EXPECT_EQ(g_shownTitle, kDisconnectedTitleText);
    EXPECT_EQ(g_shownText, 22015);

    SetLobbyMessageBox(nullptr);
    screens.Shutdown();
}

} // namespace
