/*
 * Plays through the badge exchange that comes before a game starts, with a lobby that records what
 * is sent. The handler goes from idle to armed on hosting or joining, and to transferring when the
 * round starts. It then keeps a list of the remote slots whose badge is still due and raises
 * LIE_BadgeTransferFinished when that list runs empty, which a second handler counts. The fixture
 * fills the slots, feeds input events and peers' messages through the lobby and looks at the
 * handler, the game info and the recorded messages.
 */
#include "Src/Lobby/LobbyBadgeHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

// Counts the end of the transfer as the set-up handler would see it.
class ReadyProbe final : public Lobby::LobbyHandler {
public:
    explicit ReadyProbe(Lobby& lobby) : LobbyHandler(lobby) {}
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        // A count and not a flag, so a round that reports its end twice is noticed.
        if (event.GetCode() == LIE_BadgeTransferFinished) ++finished;
    }
    // Not exclusive, so events stop reaching this handler once the badge handler takes the lobby
    // for itself; the last test relies on that.
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }
    int finished = 0;
};

// One player slot and the peer that runs it. A peer may run several, so a remote human and its
// computer players share one number.
struct Slot {
    PlayerType type;
    uint64_t peer;
};

struct BadgeFixture {
    BadgeFixture(bool host, std::vector<Slot> slots)
    {
        services.host = host;
        // The host runs slot 0.
        if (!slots.empty()) services.hostPeer = slots[0].peer;
        GameInfo& info = app.gameInfo;
        info.SetPlayerCount(static_cast<uint32_t>(slots.size()));
        for (uint32_t i = 0; i < slots.size(); ++i) {
            info.ResetPlayer(i, slots[i].type);
            info.GetPlayer(i).peerKey = slots[i].peer;
        }
        auto owned = std::make_unique<LobbyBadgeHandler>(lobby);
        // The lobby takes ownership in the next line, so the plain pointer is taken first and is
        // good only as long as the lobby lives.
        badge = owned.get();
        lobby.AddHandler(std::move(owned));
        auto probe = std::make_unique<ReadyProbe>(lobby);
        ready = probe.get();
        lobby.AddHandler(std::move(probe));
    }

    void Arm() { lobby.HandleInputEvent(LobbyInputEvent_HostGame(u"h", u"g", u"", 4)); }
    void Start()
    {
        Arm();
        lobby.HandleInputEvent(LobbyInputEvent_StartGame());
    }
    void Receive(uint64_t sender, std::vector<uint8_t> bytes) { lobby.OnNetEvent(GameData(sender, std::move(bytes))); }

    std::vector<std::string> Tags() const
    {
        std::vector<std::string> tags;
        for (const auto& [peer, tag] : lobby.SentTags()) tags.push_back(std::to_string(peer) + tag);
        return tags;
    }

    GameInfoApplication app;
    FakeOnlineMatch services;
    SendingLobby lobby;
    LobbyBadgeHandler* badge = nullptr;
    ReadyProbe* ready = nullptr;
};

std::vector<uint8_t> BadgeMessage(int32_t slot, uint32_t badgeWidth = TeamColour::kBadgeWidth)
{
    LobbyBadgeRecord record;
    record.hasTeamColour = true;
    record.teamColour.SetForceName(u"Red Hand");
    record.badge = TeamColour::NewBadge(badgeWidth, TeamColour::kBadgeHeight);
    return WriteLobbyMsgPlayerBadge(slot, record);
}

TEST(LobbyBadgeHandler, HostWithOnlyLocalSlotsIsReadyWithinTheStart)
{
    BadgeFixture f(true, {{PlayerType::Human, 1}, {PlayerType::AI, 1}, {PlayerType::Closed, 0}});
    f.Start();
    // One LBSB opens the round, then each slot run here sends its own LBPB, the computer's
    // included. The closed slot sends nothing.
    EXPECT_EQ(f.Tags(), (std::vector<std::string>{"0LBSB", "0LBPB", "0LBPB"}));
    // No slot is remote, so the list is empty from the beginning and the end is raised inside the
    // start event, without waiting for a Think.
    EXPECT_EQ(f.ready->finished, 1);
    EXPECT_EQ(f.badge->GetState(), LobbyBadgeHandler::kIdle);
    f.lobby.HandleInputEvent(LobbyInputEvent_Think());
    EXPECT_EQ(f.ready->finished, 1);
}

TEST(LobbyBadgeHandler, StartOnlyFromTheArmedHost)
{
    struct Case {
        const char* what;
        bool host;
        bool armed;
    };
    for (const Case c : {Case{"client", false, true}, Case{"idle host", true, false}}) {
        SCOPED_TRACE(c.what);
        BadgeFixture f(c.host, {{PlayerType::Human, 1}});
        // The client is armed as well, so it is its role that stops the start; the host is stopped
        // by being idle.
        if (c.armed) f.Arm();
        f.lobby.HandleInputEvent(LobbyInputEvent_StartGame());
        EXPECT_TRUE(f.lobby.sent.empty());
        EXPECT_EQ(f.ready->finished, 0);
    }
}

TEST(LobbyBadgeHandler, HostWaitsForEveryRemoteSlotIncludingRemoteComputers)
{
    BadgeFixture f(true, {{PlayerType::Human, 1},
                          {PlayerType::Remote, 2},
                          {PlayerType::RemoteAI, 2},
                          {PlayerType::Remote, 3},
                          {PlayerType::Missing, 0}});
    db::CaptureSink sink;
    f.Start();
    // Peer 2 runs slots 1 and 2, so it owes two badges. The missing player in slot 4 owes none.
    EXPECT_EQ(f.badge->GetPending(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(f.badge->GetState(), LobbyBadgeHandler::kTransferring);

    f.Receive(2, BadgeMessage(1));
    EXPECT_TRUE(sink.Contains("Lobby - Badge received from net player 2 for 1, 2 left"));
    const GameInfoPlayer& slot1 = f.app.gameInfo.GetPlayer(1);
    ASSERT_TRUE(slot1.teamColour);
    EXPECT_EQ(std::u16string(slot1.teamColour->GetUnitCustomization().GetForceName()), u"Red Hand");
    ASSERT_TRUE(slot1.badge);
    EXPECT_EQ(slot1.badge->GetWidth(), TeamColour::kBadgeWidth);
    EXPECT_FALSE(slot1.banner);

    f.Receive(2, BadgeMessage(1)); // twice: harmless
    // The repeated badge must not count in place of this one: slot 1 is already off the list, and
    // slot 3 is still due after both.
    f.Receive(2, BadgeMessage(2));
    f.lobby.HandleInputEvent(LobbyInputEvent_Think());
    EXPECT_EQ(f.ready->finished, 0);
    f.Receive(3, BadgeMessage(3));
    EXPECT_EQ(f.ready->finished, 1);
    EXPECT_EQ(f.badge->GetState(), LobbyBadgeHandler::kIdle);
}

TEST(LobbyBadgeHandler, ClientJoinsTheRoundOnItsStartSignalOrTheFirstBadge)
{
    struct Case {
        const char* what;
        bool signalFirst;
    };
    for (const Case c : {Case{"start signal", true}, Case{"badge before the signal", false}}) {
        SCOPED_TRACE(c.what);
        BadgeFixture f(false, {{PlayerType::Remote, 1}, {PlayerType::Human, 2}, {PlayerType::Remote, 3}});
        f.lobby.HandleInputEvent(LobbyInputEvent_JoinGame(LobbyGameDescription(), nullptr, 0));
        if (c.signalFirst) f.Receive(1, WriteLobbyMsgBadgeTransfer());
        // Without the signal this badge opens the round itself. The list then starts as slots 0
        // and 2, the own LBPB goes out, and only then is slot 0 struck off, which leaves 2.
        f.Receive(1, BadgeMessage(0));
        // Own pictures went out before the received one was counted.
        EXPECT_EQ(f.Tags(), std::vector<std::string>{"0LBPB"});
        EXPECT_EQ(f.badge->GetPending(), std::vector<int32_t>{2});
        f.Receive(1, WriteLobbyMsgBadgeTransfer()); // late signal: no second round
        EXPECT_EQ(f.lobby.sent.size(), 1u);
        f.Receive(3, BadgeMessage(2));
        EXPECT_EQ(f.ready->finished, 1);
    }
}

TEST(LobbyBadgeHandler, StartSignalFromAnotherPeerIsRefused)
{
    BadgeFixture f(false, {{PlayerType::Remote, 1}, {PlayerType::Human, 2}, {PlayerType::Remote, 3}});
    f.lobby.HandleInputEvent(LobbyInputEvent_JoinGame(LobbyGameDescription(), nullptr, 0));
    // The fixture takes the peer of slot 0, here 1, as the host. A signal from peer 3 must neither
    // send anything nor use up the armed state, so the real one still works afterwards.
    f.Receive(3, WriteLobbyMsgBadgeTransfer());
    EXPECT_TRUE(f.lobby.sent.empty());
    EXPECT_EQ(f.badge->GetState(), LobbyBadgeHandler::kArmed);
    f.Receive(1, WriteLobbyMsgBadgeTransfer());
    EXPECT_EQ(f.Tags(), std::vector<std::string>{"0LBPB"});
}

TEST(LobbyBadgeHandler, StartSignalIsIgnoredOnTheHostAndWhileIdle)
{
    for (bool host : {true, false}) {
        SCOPED_TRACE(host);
        BadgeFixture f(host, {{PlayerType::Human, 1}, {PlayerType::Remote, 2}});
        if (host) f.Arm();
        f.Receive(2, WriteLobbyMsgBadgeTransfer());
        EXPECT_TRUE(f.lobby.sent.empty());
        EXPECT_EQ(f.badge->GetState(), host ? LobbyBadgeHandler::kArmed : LobbyBadgeHandler::kIdle);
    }
}

// Badges from peers are used only for the slot the sender runs, in range,
// and with pictures of the right size; anything else leaves the round as
// it was.
TEST(LobbyBadgeHandler, RefusedBadges)
{
    std::vector<uint8_t> truncated = BadgeMessage(1);
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* what;
        uint64_t sender;
        std::vector<uint8_t> bytes;
    };
    // Peer 2 runs slot 1 and peer 3 slot 2, so a known peer is refused as well when it names a
    // slot it does not run. The last two cases have the right sender and slot and fail on their
    // content alone.
    const Case cases[] = {
        {"unknown sender", 9, BadgeMessage(1)},
        {"another peer's slot", 3, BadgeMessage(1)},
        {"the host's own slot", 2, BadgeMessage(0)},
        {"slot out of range", 2, BadgeMessage(7)},
        {"negative slot", 2, BadgeMessage(-1)},
        {"badge of the wrong size", 2, BadgeMessage(1, 32)},
        {"truncated", 2, truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BadgeFixture f(true, {{PlayerType::Human, 1}, {PlayerType::Remote, 2}, {PlayerType::Remote, 3}});
        f.Start();
        f.Receive(c.sender, c.bytes);
        EXPECT_EQ(f.badge->GetPending(), (std::vector<int32_t>{1, 2}));
        EXPECT_FALSE(f.app.gameInfo.GetPlayer(1).badge);
        // Colour and badge are both checked, since a refused message must not be applied in part.
        EXPECT_FALSE(f.app.gameInfo.GetPlayer(1).teamColour);
    }
}

TEST(LobbyBadgeHandler, DepartedPeersNoLongerHoldTheStart)
{
    BadgeFixture f(true, {{PlayerType::Human, 1},
                          {PlayerType::Remote, 2},
                          {PlayerType::RemoteAI, 2},
                          {PlayerType::Remote, 0x100000003ull}});
    f.Start();
    db::CaptureSink sink;
    Net::DestroyPeerEvent gone;
    gone.peerId = 2;
    f.lobby.OnNetEvent(gone);
    EXPECT_TRUE(sink.Contains("Lobby - Net player 2 dropped, 1 left"));
    // One departure clears both slots of peer 2, the human and the computer, and leaves slot 3.
    EXPECT_EQ(f.badge->GetPending(), std::vector<int32_t>{3});
    // A 64-bit id whose upper half is set is not the 32-bit peer 3.
    gone.peerId = 3;
    f.lobby.OnNetEvent(gone);
    EXPECT_EQ(f.badge->GetPending(), std::vector<int32_t>{3});
    // A slot that stopped being remote no longer counts.
    f.app.gameInfo.ResetPlayer(3, PlayerType::Missing);
    // The event for peer 3 only makes the handler go through its list again: slot 3 is dropped for
    // its new type, not for its peer.
    f.lobby.OnNetEvent(gone);
    EXPECT_TRUE(f.badge->GetPending().empty());
    f.lobby.HandleInputEvent(LobbyInputEvent_Think());
    EXPECT_EQ(f.ready->finished, 1);

    BadgeFixture local(true, {{PlayerType::Human, 1}, {PlayerType::Remote, 2}});
    local.Start();
    Net::DestroyPeerEvent self;
    self.peerId = 1;
    self.isLocal = 1;
    local.lobby.OnNetEvent(self);
    // When the local peer itself is gone the round is given up, not completed, so no end is raised
    // although slot 1 was still due.
    EXPECT_EQ(local.badge->GetState(), LobbyBadgeHandler::kIdle);
    local.lobby.HandleInputEvent(LobbyInputEvent_Think());
    EXPECT_EQ(local.ready->finished, 0);
}

// A failed host or join ends the round; a successful one leaves it alone.
TEST(LobbyBadgeHandler, AFailedConnectionResets)
{
    struct Case {
        const char* what;
        bool started;
        int32_t result;
        LobbyBadgeHandler::State expected;
    };
    const Case cases[] = {
        {"armed, failed", false, 3, LobbyBadgeHandler::kIdle},
        {"transferring, failed", true, 1, LobbyBadgeHandler::kIdle},
        {"armed, connected", false, 0, LobbyBadgeHandler::kArmed},
        {"transferring, connected", true, 0, LobbyBadgeHandler::kTransferring},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BadgeFixture f(true, {{PlayerType::Human, 1}, {PlayerType::Remote, 2}});
        if (c.started) {
            f.Start();
        } else {
            f.Arm();
        }
        Net::ConnectionEvent connection;
        connection.result = c.result;
        f.lobby.OnNetEvent(connection);
        EXPECT_EQ(f.badge->GetState(), c.expected);
        // After a reset a late badge does not complete anything.
        f.Receive(2, BadgeMessage(1));
        // With result 0 the badge from peer 2 fills the only remote slot and ends the round, even
        // for a host that was only armed, as the first badge opens the round there too. After a
        // failure the idle handler ignores it.
        EXPECT_EQ(f.ready->finished, c.result == 0 ? 1 : 0);
    }
}

TEST(LobbyBadgeHandler, LateBadgeAfterStopIsIgnoredAndTheHandlerHearsInExclusiveMode)
{
    BadgeFixture f(true, {{PlayerType::Human, 1}, {PlayerType::Remote, 2}});
    f.Start();
    f.badge->SetLobbyExclusive(true); // the game is starting
    f.Receive(2, BadgeMessage(1));
    EXPECT_EQ(f.ready->finished, 0); // the probe is not exclusive
    EXPECT_TRUE(f.app.gameInfo.GetPlayer(1).badge);

    f.lobby.HandleInputEvent(LobbyInputEvent_StopGame());
    f.Start();
    f.lobby.HandleInputEvent(LobbyInputEvent_StopGame());
    // Clears the picture kept from the first round; otherwise a late badge that was wrongly stored
    // could not be told from it.
    f.app.gameInfo.GetPlayer(1).badge.reset();
    f.Receive(2, BadgeMessage(1));
    EXPECT_FALSE(f.app.gameInfo.GetPlayer(1).badge);
    EXPECT_EQ(f.badge->GetState(), LobbyBadgeHandler::kIdle);
}

} // namespace
