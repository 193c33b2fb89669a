// The manager's match interface: its answers without a current match, the
// forwarding to the party service with the current session and the codes
// a kick and a disconnect reach it with, the hosting answer before any
// session exists, the invitation check and session chat.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvex/internal/core/ConnectJob.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/WorldwideChatService.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/SlotBehavior.h"
#include "corvex/internal/core/WorldwideInvitationJobs.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

// A host job of a match of the given stats report type, running until told.
class MiHostJob final : public Corvex::ConnectJob {
public:
    MiHostJob(int32_t sessionType) : ConnectJob("HostAsync", -1, -1), m_sessionType(sessionType) {}
    bool Run() override { return !done; }
    int64_t GetConnectMatchID() const override { return -1; }
    int32_t GetConnectSessionType() const override { return m_sessionType; }
    bool done = false;

private:
    int32_t m_sessionType;
};

// A behaviour that counts its deletions.
class MiCountedBehavior final : public Corvex::DefaultSlotBehavior {
public:
    explicit MiCountedBehavior(int& deleted) : m_deleted(deleted) {}
    ~MiCountedBehavior() override { ++m_deleted; }

private:
    int& m_deleted;
};
class MiCountedRank final : public Corvex::DefaultUpdateSlotRankBehavior {
public:
    explicit MiCountedRank(int& deleted) : m_deleted(deleted) {}
    ~MiCountedRank() override { ++m_deleted; }

private:
    int& m_deleted;
};

constexpr int64_t kMiMatch = 81;

class MatchInterfaceTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        SignIn();
        fake = std::make_unique<PartyTest::FakeParty>(manager->GetPartyService());
    }
    void TearDown() override
    {
        for (int i = 0; i < 5 && manager->GetCallDriver().GetJobCount() != 0; ++i) {
            Pump();
            while (Corvex::WorldwideCallContext* call = PendingCall()) call->SetResponse("[0]");
            Pump();
        }
        fake.reset();
        AccountServiceTest::TearDown();
    }
    Corvex::MatchInternal& Match() { return manager->GetMatchService(); }
    // The current match: hosted here (station 1, profile 7) with station 3
    // of profile 30, password "pw".
    Corvex::MatchInfo& Current()
    {
        Corvex::MatchInfo& match = fake->AddSession(kMiMatch, true, true);
        match.advertisement.kind = Corvex::MatchService_Online;
        match.advertisement.state = Corvex::MS_InGame;
        match.password = u"pw";
        for (const auto& [station, profile] : {std::pair<int64_t, int64_t>{1, 7}, {3, 30}}) {
            Corvex::PlayerInfo player;
            player.stationId = station;
            player.profile.profileId = profile;
            fake->AddPlayer(kMiMatch, player);
        }
        Match().SetSessionID(kMiMatch);
        return fake->Session(kMiMatch).matchInfo;
    }
    std::vector<int32_t> DisconnectReasons()
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, "DisconnectAsync", false);
        std::vector<int32_t> out;
        for (Corvex::AsyncJob* job : jobs) {
            if (auto* disconnect = dynamic_cast<Corvex::DisconnectAsync*>(job)) out.push_back(disconnect->GetReason());
        }
        return out;
    }
    std::unique_ptr<PartyTest::FakeParty> fake;
};

TEST_F(MatchInterfaceTest, WithoutACurrentMatchEveryOperationGivesItsNoMatchAnswer)
{
    Current(); // a session exists, but it is not the current match
    Match().SetSessionID(-1);
    Corvex::MatchInterface& match = Match();
    Corvex::MatchInfo info;
    info.advertisement.matchId = 5;
    EXPECT_FALSE(match.GetMatchInfo(info));
    EXPECT_EQ(info.advertisement.matchId, -1) << "reset";
    NetworkArray<Corvex::PlayerInfo> players;
    players.PushBack(Corvex::PlayerInfo());
    EXPECT_FALSE(match.GetPlayers(players));
    EXPECT_TRUE(players.IsEmpty());
    Corvex::StationInfo station;
    station.stationId = 4;
    EXPECT_FALSE(match.GetLocalStation(station));
    EXPECT_EQ(station.stationId, -1);
    EXPECT_FALSE(match.GetStationOfPlayer(7, station));
    EXPECT_EQ(match.GetSessionID(), -1);
    EXPECT_EQ(match.GetLocalStationID(), -1);
    EXPECT_EQ(match.GetHostStationID(), -1);
    EXPECT_EQ(match.SetSlotState(0, 0, -1, -1, -1, 0, nullptr), 1);
    EXPECT_EQ(match.GetMatchState(), 2);
    EXPECT_FALSE(match.SwapSlots(0, 1));
    EXPECT_FALSE(match.IsConnected());
    EXPECT_FALSE(match.IsDisconnecting());
    EXPECT_FALSE(match.IsHost());
    EXPECT_FALSE(match.IsVisible());
    EXPECT_FALSE(match.IsJoinable());
    EXPECT_FALSE(match.ReportMatchResults(NetworkArray<Corvex::PlayerResult>()));
    EXPECT_TRUE(match.IsIdle());
    match.Kick(3, 5, "no match");
    EXPECT_TRUE(fake->Script(kMiMatch).kicks.empty());
    EXPECT_FALSE(Match().CanJoinByInvitation(kMiMatch, 55, u"pw"));
    EXPECT_EQ(Match().FindCurrentSession(), nullptr);
    EXPECT_EQ(Match().GetCurrentMatchInfo(), nullptr);

    int deleted = 0;
    match.SetSlotBehavior(OwningPtr<Corvex::SlotBehavior>(new MiCountedBehavior(deleted)));
    match.SetUpdateSlotRankBehavior(OwningPtr<Corvex::UpdateSlotRankBehavior>(new MiCountedRank(deleted)));
    EXPECT_EQ(deleted, 2) << "owned behaviours nobody takes are deleted";
}

TEST_F(MatchInterfaceTest, KickAndDisconnectReachThePartyWithTheGameRanges)
{
    Current();
    Match().Kick(3, 5, "kick");
    EXPECT_EQ(fake->Script(kMiMatch).kicks, (std::vector<std::pair<int32_t, uint8_t>>{{2005, 3}}));
    Match().Disconnect(5, "quit");
    EXPECT_EQ(DisconnectReasons(), std::vector<int32_t>{1005});
    EXPECT_TRUE(Match().IsDisconnecting());
    EXPECT_FALSE(Match().IsIdle());
    // A service's own code passes as it is.
    Match().DisconnectWithReason(123, "automatch");
    EXPECT_EQ(DisconnectReasons(), (std::vector<int32_t>{1005, 123}));
}

TEST_F(MatchInterfaceTest, WithACurrentMatchTheOperationsActOnItsSession)
{
    Corvex::MatchInfo& held = Current();
    EXPECT_EQ(Match().GetCurrentMatchInfo(), &held) << "the party's own record";
    EXPECT_EQ(Match().FindCurrentSession(), &fake->Session(kMiMatch));
    EXPECT_TRUE(Match().IsHost());
    EXPECT_TRUE(Match().IsConnected());
    EXPECT_EQ(Match().GetLocalStationID(), 1);
    EXPECT_EQ(Match().GetHostStationID(), 1);
    EXPECT_EQ(Match().GetMatchState(), Corvex::MS_InGame);
    Corvex::StationInfo station;
    EXPECT_TRUE(Match().GetStationOfPlayer(30, station));
    EXPECT_EQ(station.stationId, 3);
    Match().SetMapName(u"Ridge");
    EXPECT_EQ(held.advertisement.mapName, Corvex::WideString(u"Ridge"));

    int deleted = 0;
    OwningPtr<Corvex::SlotBehavior> behavior(new MiCountedBehavior(deleted));
    Corvex::SlotBehavior* given = behavior.Get();
    Match().SetSlotBehavior(std::move(behavior));
    EXPECT_FALSE(behavior) << "the caller's holder is left empty";
    EXPECT_EQ(fake->Session(kMiMatch).slotBehavior.Get(), given);
    EXPECT_EQ(deleted, 0);

    // The invitation check: a player of the match, the wrong match, the
    // wrong password are refused.
    EXPECT_TRUE(Match().CanJoinByInvitation(kMiMatch, 55, u"pw"));
    EXPECT_FALSE(Match().CanJoinByInvitation(kMiMatch, 30, u"pw"));
    EXPECT_FALSE(Match().CanJoinByInvitation(kMiMatch + 1, 55, u"pw"));
    EXPECT_FALSE(Match().CanJoinByInvitation(kMiMatch, 55, u"other"));
}

// Leaving withdraws the outstanding match invitations, a current match or
// not; other invitations stay.
TEST_F(MatchInterfaceTest, DisconnectWithdrawsTheMatchInvitationsEvenWithoutAMatch)
{
    Corvex::WorldwideInvitationService& invitations = manager->GetInvitationService();
    invitations.SetInvitationCheck([](int64_t, int64_t, int64_t, const Corvex::WideString&) { return true; });
    Match().SetSessionID(kMiMatch); // invited while in the match, which has ended since
    for (const int32_t type : {1, 2}) {
        Corvex::ExtendInvitationInfo invitation;
        invitation.invitation.invitationType = type;
        invitation.invitation.gatheringID = 40 + type;
        invitation.invitation.invitee.profileId = 9;
        invitations.ValidateExtendInvitation(invitation);
    }
    Match().SetSessionID(-1);
    Match().Disconnect(0, "menu");
    Match().Disconnect(0, "again"); // one withdrawal on its way is enough
    NetworkArray<Corvex::AsyncJob*> cancels;
    manager->GetCallDriver().GetJobs(cancels, "WorldwideCancelInvitationAsync", false);
    ASSERT_EQ(cancels.Count(), 1u);
    EXPECT_EQ(static_cast<Corvex::WorldwideCancelInvitationAsync*>(cancels[0])->GetEvent().GetInvitationType(), 1);
    EXPECT_TRUE(DisconnectReasons().empty());
    for (int frame = 0; frame < 4; ++frame) {
        Pump();
        while (Corvex::WorldwideCallContext* call = PendingCall())
            call->SetFailure(Corvex::CallManager::Call::kResultKindCode, "ended", Corvex::kResultCancelled);
    }
}

// A statistics match being hosted makes this station the host before its
// session exists; a match of no statistics does not.
TEST_F(MatchInterfaceTest, IsHostWhileAStatisticsMatchIsBeingHosted)
{
    for (const int32_t type : {Corvex::SRT_ReportStats, Corvex::SRT_NoStats}) {
        SCOPED_TRACE(type);
        auto* job = new MiHostJob(type);
        manager->GetCallDriver().AddOwnedJob(OwningPtr<Corvex::AsyncJob>(job));
        EXPECT_EQ(Match().IsHost(), type == Corvex::SRT_ReportStats);
        EXPECT_EQ(Match().IsHostingOrJoining(), type == Corvex::SRT_ReportStats);
        EXPECT_EQ(Match().IsIdle(), type != Corvex::SRT_ReportStats);
        job->done = true;
        Pump();
    }
}

TEST_F(MatchInterfaceTest, SessionChatGoesToThePlayersStationOrToEveryStation)
{
    Current();
    EXPECT_TRUE(Match().SendSessionChatToPlayer(30, 4, u"hi"));
    EXPECT_FALSE(Match().SendSessionChatToPlayer(99, 4, u"nobody"));
    EXPECT_TRUE(Match().SendSessionChatToAll(2, u"all"));
    const auto& sent = fake->Script(kMiMatch).sent;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, 0);
    EXPECT_EQ(sent[0].stationId, 3);
    EXPECT_EQ(sent[1].to, 1);
    for (const auto& each : sent) {
        Corvex::MatchMessage message(each.body.data(), static_cast<uint32_t>(each.body.size()));
        Corvex::SessionChatLine line;
        ASSERT_TRUE(message.ReadChat(line));
        EXPECT_EQ(line.senderProfileID, 7) << "the signed-in profile";
    }
    Corvex::MatchMessage first(sent[0].body.data(), static_cast<uint32_t>(sent[0].body.size()));
    Corvex::SessionChatLine line;
    ASSERT_TRUE(first.ReadChat(line));
    EXPECT_EQ(line.chatKind, 4);
    EXPECT_EQ(line.text, Corvex::WideString(u"hi"));
}

// The chat service's session lines: -1 names the match interface's current
// session, any other ID that party session; a chat kind beyond a byte, an
// unknown session or an unknown player sends nothing.
TEST_F(MatchInterfaceTest, TheChatServicesSessionLinesGoThroughTheNamedOrTheCurrentSession)
{
    Corvex::WorldwideChatService& chat = manager->GetChatService();
    Current();
    Match().SetSessionID(-1);
    chat.SendSessionChat(2, u"no current session", -1);
    chat.SendSessionChatTo(30, 4, u"named", kMiMatch); // not current: by its ID
    Match().SetSessionID(kMiMatch);
    chat.SendSessionChat(2, u"current", -1);
    chat.SendSessionChatTo(30, 300, u"too big a kind", kMiMatch);
    chat.SendSessionChatTo(30, 4, u"no such session", kMiMatch + 1);
    chat.SendSessionChatTo(99, 4, u"no such player", kMiMatch);
    const auto& sent = fake->Script(kMiMatch).sent;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, 0);
    EXPECT_EQ(sent[0].stationId, 3);
    EXPECT_EQ(sent[1].to, 1);
    const char16_t* texts[] = {u"named", u"current"};
    for (size_t i = 0; i < sent.size(); ++i) {
        Corvex::MatchMessage message(sent[i].body.data(), static_cast<uint32_t>(sent[i].body.size()));
        Corvex::SessionChatLine line;
        ASSERT_TRUE(message.ReadChat(line));
        EXPECT_EQ(line.text, Corvex::WideString(texts[i]));
    }
}

} // namespace

namespace {

// A match layer of the older kind with a match of its own or none, as the
// test sets it.
struct MiLayerState {
    bool connected = false;
    bool making = false;
};
MiLayerState g_miLayer;

class MiLayerMatch final : public Corvex::MatchInterface, public Corvex::NetworkManagerPart {
public:
    Corvex::MatchInterface* GetMatchInterface() override { return this; }
    bool GetMatchInfo(Corvex::MatchInfo& out) const override { return out.Reset(), false; }
    int64_t GetSessionID() const override { return g_miLayer.connected ? 4242 : -1; }
    uint64_t GetLocalPeerId() const override { return 9; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return g_miLayer.making; }
    bool IsConnected() const override { return g_miLayer.connected; }
    bool IsSessionActive() const override { return g_miLayer.connected; }
    bool CanReportMatchResults() const override { return g_miLayer.connected; }
};

Corvex::NetworkManagerPart* MiMakeLayer(Corvex::NetworkManager&)
{
    return new MiLayerMatch();
}

class MatchInterfaceLayerTest : public MatchInterfaceTest {
protected:
    void SetUp() override
    {
        g_miLayer = MiLayerState();
        Corvex::NetworkManager::SetMatchLayerMaker(&MiMakeLayer);
        MatchInterfaceTest::SetUp();
    }
    void TearDown() override
    {
        MatchInterfaceTest::TearDown();
        Corvex::NetworkManager::SetMatchLayerMaker(nullptr);
    }
    bool ManagerAnswersWithTheParty() { return &manager->GetMatchInterface() == &Match(); }
};

} // namespace

// The game's match is the party's once the party's match has started and
// the older match layer has none of its own; otherwise the layer keeps it,
// so its own games are not cut off by a party record left in the lobby.
TEST_F(MatchInterfaceLayerTest, ThePartysStartedMatchIsTheGamesWhileTheLayerHasNone)
{
    struct Case {
        const char* what;
        bool current;
        bool connected;
        int32_t state;
        bool layerConnected;
        bool layerMaking;
        bool party;
    };
    const Case cases[] = {
        {"started, the layer idle", true, true, Corvex::MS_InGame, false, false, true},
        {"still in the lobby", true, true, Corvex::MS_Setup, false, false, false},
        {"not the current match", false, true, Corvex::MS_InGame, false, false, false},
        {"its session not connected", true, false, Corvex::MS_InGame, false, false, false},
        {"the layer plays a match", true, true, Corvex::MS_InGame, true, false, false},
        {"the layer makes a match", true, true, Corvex::MS_InGame, false, true, false},
    };
    for (const Case& c : cases) {
        Current().advertisement.state = c.state;
        fake->SetConnected(kMiMatch, c.connected);
        if (!c.current) {
            Match().SetSessionID(-1);
        }
        g_miLayer.connected = c.layerConnected;
        g_miLayer.making = c.layerMaking;
        const bool inPlay = c.current && c.connected && c.state == Corvex::MS_InGame;
        EXPECT_EQ(Match().IsPartyMatchInPlay(), inPlay) << c.what;
        // The game plays it as a network game (its results reported, its
        // drops handled) while it is in play.
        EXPECT_EQ(Match().IsSessionActive(), inPlay) << c.what;
        EXPECT_EQ(ManagerAnswersWithTheParty(), c.party) << c.what;
        const int64_t expected = c.party ? kMiMatch : (c.layerConnected ? 4242 : -1);
        EXPECT_EQ(manager->GetMatchInterface().GetSessionID(), expected) << c.what;
    }
}

// The party's stations are the game's peers: the host's and the members'
// ids, and nothing without a current match.
TEST_F(MatchInterfaceTest, TheGamesViewOfThePartyMatchNamesItsStationsAsPeers)
{
    Current();
    EXPECT_EQ(Match().GetHostPeerId(), 1u);
    EXPECT_EQ(Match().GetLocalPeerId(), 1u);
    std::vector<Corvex::PlayerInfo> players;
    ASSERT_TRUE(Match().GetMatchPlayers(players));
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].profile.profileId, 7);
    EXPECT_EQ(players[1].stationId, 3);
    Corvex::StationInfo station;
    EXPECT_TRUE(Match().GetStationInfo(3, station));
    EXPECT_EQ(station.stationId, 3);
    EXPECT_FALSE(Match().GetStationInfo(4, station));

    Match().SetSessionID(-1);
    EXPECT_EQ(Match().GetHostPeerId(), ~uint64_t{0});
    EXPECT_FALSE(Match().GetMatchPlayers(players));
    EXPECT_TRUE(players.empty());
    EXPECT_FALSE(Match().GetStationInfo(3, station));
    EXPECT_EQ(station.stationId, -1);
}

namespace {

// The host and join results and the arrivals a dispatcher delivered, as
// text: "host 0 81", "join 0 81", "add 3 30 'Rook' 1.2.3".
class MiLobbyEvents final : public Corvex::Listener {
public:
    explicit MiLobbyEvents(Corvex::EventDispatcher& dispatcher) : m_dispatcher(dispatcher)
    {
        for (int32_t category : {Corvex::EC_Advertisement, Corvex::EC_Party}) {
            dispatcher.AddListener(category, this, &MiLobbyEvents::Receive, this);
        }
    }
    ~MiLobbyEvents() override { m_dispatcher.RemoveListener(this); }
    std::vector<std::string> heard;

private:
    static void Receive(void* target, const Corvex::Event& event)
    {
        auto& self = *static_cast<MiLobbyEvents*>(target);
        if (const auto* host = dynamic_cast<const Corvex::AdvertisementHostEvent*>(&event)) {
            self.heard.push_back("host " + std::to_string(host->info.result) + " " +
                                 std::to_string(host->info.matchId) + " report " +
                                 std::to_string(host->info.matchInfo.advertisement.sessionType));
        } else if (const auto* join = dynamic_cast<const Corvex::AdvertisementJoinEvent*>(&event)) {
            self.heard.push_back(
                "join " + std::to_string(join->info.result) + " " + std::to_string(join->info.matchId) + " report " +
                std::to_string(join->info.advertisement.sessionType) + " " + std::to_string(join->info.profileId));
        } else if (const auto* add = dynamic_cast<const Corvex::PartyAddPlayerEvent*>(&event)) {
            self.heard.push_back("add " + std::to_string(add->peerId) + " " + std::to_string(add->profileId) + " '" +
                                 std::string(add->alias.begin(), add->alias.end()) + "' " + add->gameVersion);
        }
    }
    Corvex::EventDispatcher& m_dispatcher;
};

} // namespace

// The game's lobby over a started party match takes the party's session as
// it is: the host's request answers at the next dispatch with the host
// result and an arrival for each player of another station, a member's join
// with its result; the wrong role or a match not yet started is refused.
// Both results name a game match reporting statistics (report type 0), so
// the automatch keeps its party across them.
TEST_F(MatchInterfaceTest, TheLobbyHostsAndJoinsAStartedPartyMatchAsItIs)
{
    Corvex::MatchInfo& match = Current();
    for (Corvex::StationInfo& station : match.stations) {
        for (Corvex::PlayerInfo& player : station.players) {
            if (player.profile.profileId == 30) player.profile.alias = Corvex::WideString(u"Rook");
        }
    }
    MiLobbyEvents events(manager->GetEventDispatcher());
    Corvex::MatchInterface::HostRequest request;
    request.profileId = 7;
    Match().SetLocalGameVersion("1.2.3");
    EXPECT_FALSE(Match().JoinMatchAt("81", u"", false)) << "the host does not join its own match";
    ASSERT_TRUE(Match().HostMatch(request));
    EXPECT_TRUE(events.heard.empty()) << "nothing inside the call";
    Pump();
    EXPECT_EQ(events.heard, (std::vector<std::string>{"host 0 81 report 0", "add 3 30 'Rook' 1.2.3"}));

    events.heard.clear();
    fake->SetHost(kMiMatch, false);
    EXPECT_FALSE(Match().HostMatch(request)) << "a member does not host";
    ASSERT_TRUE(Match().JoinMatchAt("81", u"", false));
    Pump();
    ASSERT_EQ(events.heard.size(), 1u);
    EXPECT_EQ(events.heard[0].rfind("join 0 81 report 0 ", 0), 0u) << events.heard[0];

    events.heard.clear();
    match.advertisement.state = Corvex::MS_Setup;
    EXPECT_FALSE(Match().JoinMatchAt("81", u"", false)) << "not started";
    fake->SetHost(kMiMatch, true);
    EXPECT_FALSE(Match().HostMatch(request)) << "not started";
    Pump();
    EXPECT_TRUE(events.heard.empty());
}
