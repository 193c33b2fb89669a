/*
 * Drives the automatch handler through a recording lobby and compares three streams in order:
 * output events to listeners, requests back to the lobby, and GameSpy events. Most cases are table
 * steps run on one rig per scenario, so handler state carries from step to step. The peer
 * simulation, rules and online services sit behind globals; the rig and the fakes clear what they
 * set, and a test that registers a local object has to withdraw or replace it before that object
 * dies. Later tests cover stored options, the team record, seats and invitations.
 */
#include "Src/Lobby/GameSpyAutoMatchHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Script/LuaConfig.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "corvex/internal/core/AutomatchEvents.h"
#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/NotificationEvents.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

// The pictures of the test rules' forces: "Blue" has a badge and a banner,
// every other force none. The loads are counted.
class AutoMatchTestPictures final : public AutoMatchPictureSource {
public:
    // The handler owns this object once it is set, so the loads are counted in an int of the rig's
    // that a test can still read.
    explicit AutoMatchTestPictures(int& loads) : m_loads(loads) {}
    std::string BadgeName(const TeamColour::UserChoice& colours) const override
    {
        // The cast holds only while the choices come from the test rules, which hand out
        // FakeChoice objects. An empty name means no picture, and the handler must then load
        // nothing.
        return reinterpret_cast<const FakeChoice&>(colours).force == u"Blue" ? "chapter" : "";
    }
    std::string BannerName(const TeamColour::UserChoice& colours) const override
    {
        return reinterpret_cast<const FakeChoice&>(colours).force == u"Blue" ? "flag" : "";
    }
    std::shared_ptr<TeamColour::Badge> LoadBadge(const std::string&) const override
    {
        ++m_loads;
        return TeamColour::NewBadge(64, 64);
    }
    std::shared_ptr<TeamColour::Banner> LoadBanner(const std::string&) const override
    {
        ++m_loads;
        // The height of 96 differs from the badge's 64, so a test can tell that the banner slot
        // really got the banner.
        return TeamColour::NewBanner(64, 96);
    }

private:
    int& m_loads;
};

// A current match this machine hosts, keeping what its start flags were
// set to, in order.
class AutoMatchHostedMatch final : public Corvex::MatchInterface {
public:
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out = info;
        return true;
    }
    bool GetMatchPlayers(std::vector<Corvex::PlayerInfo>& out) const override
    {
        out = players;
        return true;
    }
    int64_t GetSessionID() const override { return 1; }
    uint64_t GetLocalPeerId() const override { return 1; }
    void Disconnect(uint8_t, const char*) override {}
    // This and the next answers describe a settled session: connected and active, with no hosting
    // or joining under way.
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return true; }
    bool IsSessionActive() const override { return true; }
    bool CanReportMatchResults() const override { return false; }
    bool IsHost() const override { return host; }
    // Recorded but not applied: info.advertisement.state stays as the test set it. A test that
    // needs a started match writes 1 there by hand.
    void SetMatchState(int32_t state) override { states.push_back(state); }
    void SetVisible(bool on) override { visible.push_back(on); }
    void SetJoinable(bool on) override { joinable.push_back(on); }
    // Open to the tests, so one match can turn from a joiner's into a host's between two thinks.
    bool host = true;
    Corvex::MatchInfo info;
    std::vector<Corvex::PlayerInfo> players;
    std::vector<int32_t> states;
    std::vector<bool> visible;
    std::vector<bool> joinable;
};

// A lobby that keeps the requests and GameSpy events its automatch handler
// sends it, and hands them on.
class AutoMatchRecordingLobby final : public Lobby {
public:
    int32_t GetType() const override { return kGameSpy; }
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        // Noted before it is handed on, so a request the handler makes in answer stands after its
        // cause: LIE_TA_LoadTeam comes first, then LIE_TA_GetTeamStatus.
        inputs.push_back(event.GetCode());
        Lobby::HandleInputEvent(event);
    }
    void OnGameSpyEvent(const GameSpyEvent& event) override
    {
        gameSpy.push_back(event.type);
        // The event goes back into the handler, so one it sends itself also has its effect: a
        // GSE_TeamKicked sent by a poll complete then posts LOE_TA_Kicked and a chat line. The
        // pointer is null until the rig sets it.
        if (handler != nullptr) handler->OnGameSpyEvent(event);
    }
    GameSpyAutoMatchHandler* handler = nullptr;
    std::vector<int32_t> inputs;
    std::vector<int32_t> gameSpy;
};

// A lobby wired up with its handler, a listener and the fakes, with profile 10 as the local
// player. The destructor also returns the peer simulation's team, party and search to their start,
// but not the automatch options; a test that changes those resets them itself.
struct AutoMatchRig {
    AutoMatchRig()
    {
        auto owned = std::make_unique<GameSpyAutoMatchHandler>(lobby);
        // The plain pointer is taken before ownership moves to the lobby; the handler then lives
        // as long as the lobby does.
        handler = owned.get();
        lobby.handler = handler;
        lobby.AddHandler(std::move(owned));
        lobby.AddListener(&listener);
        app.lobby = &lobby;
        services.localProfile = 10;
        services.names = {{10, u"Me"}};
        handler->SetPictureSource(std::make_unique<AutoMatchTestPictures>(pictureLoads));
    }
    ~AutoMatchRig()
    {
        // The rules go with the rig: a later test must not reach them.
        if (usesRules) GameInfoServices::Set(nullptr);
        // The listener is declared after the lobby and so is destroyed before it; left in the
        // list, it would dangle there.
        lobby.RemoveListener(&listener);
        app.lobby = nullptr;
        GSPeerSim::TeamClear();
        GSPeerSim::SetPartyId(GSPeerSim::kNoParty);
        GSPeerSim::AutoMatchStop();
    }
    // The test rules (three races, win conditions and options) stand in
    // for the game's until the rig goes.
    void UseRules()
    {
        GameInfoServices::Set(&rules);
        usesRules = true;
    }
    // Empties the recordings only. The handler, the game description and the peer simulation keep
    // their state, which the multi-step scenarios rely on.
    void Clear()
    {
        listener.codes.clear();
        lobby.inputs.clear();
        lobby.gameSpy.clear();
    }
    GameInfoApplication app;
    FakeOnlineMatch services;
    AutoMatchRecordingLobby lobby;
    KeepingListener listener;
    GameSpyAutoMatchHandler* handler = nullptr;
    FakeServices rules;
    bool usesRules = false;
    int pictureLoads = 0;
};

// What a flag means depends on the type: on GSE_AutoMatchPlayers the first one reports a failure.
// Text 0 is the name of the player the event is about.
GameSpyEvent AutoMatchGameSpy(int32_t type, bool first = false, bool second = false)
{
    GameSpyEvent event(type);
    event.flags[0] = first ? 1 : 0;
    event.flags[1] = second ? 1 : 0;
    event.texts[0] = u"Ann";
    return event;
}

// reportType becomes the session type: 1 is a party, 0 a game match. A join sets the party id only
// for a successful 1.
Corvex::AdvertisementJoinEvent AutoMatchJoin(int32_t result, int32_t reportType, int64_t matchId)
{
    Corvex::AdvertisementJoinEvent join;
    join.info.result = result;
    join.info.advertisement.sessionType = reportType;
    join.info.matchId = matchId;
    return join;
}

// A game of a human and a remote player, each ready on a side of its own,
// that the start check lets start.
void AutoMatchStartableGame(GameInfo& game)
{
    ScenarioInfo scenario;
    scenario.SetMaxPlayers(2);
    scenario.SetName(u"Two Fords");
    game.CopyScenarioInfo(scenario);
    game.SetGameType(GameType::Multi);
    game.SetTeamType(TeamType::ChosenTeams, 2);
    // The places are made before they are reset and filled, since GetPlayer needs an index within
    // the count.
    game.SetPlayerCount(2);
    game.ResetPlayer(0, PlayerType::Human);
    game.ResetPlayer(1, PlayerType::Remote);
    for (uint32_t i = 0; i < 2; ++i) {
        GameInfoPlayer& player = game.GetPlayer(i);
        player.name = i == 0 ? u"Me" : u"Ann";
        player.race = "herd";
        player.team = i;
        player.ready = true;
    }
    // The odd start value shows that CheckCanStart really wrote the reason; 0 means nothing stands
    // in the way.
    uint32_t reason = 99;
    game.CheckCanStart(false, reason);
    EXPECT_EQ(reason, 0u);
}

TEST(GameSpyAutoMatchHandler, EventSequencesGiveTheirReportsAndRequests)
{
    using Act = std::function<void(AutoMatchRig&)>;
    // The lists are compared whole and in order, so an empty one asserts that nothing was sent. An
    // input event that the step itself feeds to the lobby is recorded as well and must be listed
    // among the requests.
    struct Step {
        Act act;
        std::vector<int32_t> posted;   // output events
        std::vector<int32_t> requests; // input events to the lobby
        std::vector<int32_t> gameSpy;  // GameSpy events to the lobby
    };
    struct Scenario {
        const char* what;
        std::vector<Step> steps;
    };
    // Sets the search on directly in the peer simulation, so no party is hosted and no event is
    // posted on the way.
    const Act active = [](AutoMatchRig&) { GSPeerSim::SetAutoMatchActive(true); };
    const Scenario scenarios[] = {
        {"an invitation while invitable stops the search and is shown",
         {{[](AutoMatchRig& r) { r.handler->OnGameSpyEvent(AutoMatchGameSpy(GSE_TeamInvited, true)); },
           {LOE_TA_Invited},
           {LIE_QuitGame},
           {}}}},
        {"an invitation while not invitable is refused quietly",
         {{[](AutoMatchRig& r) { r.lobby.HandleInputEvent(LobbyInputEvent_TA_Invitable(false)); },
           {},
           {LIE_TA_Invitable},
           {}},
          {[](AutoMatchRig& r) { r.handler->OnGameSpyEvent(AutoMatchGameSpy(GSE_TeamInvited, true)); }, {}, {}, {}}}},
        {"a loaded team reports the team start once, then searches",
         {{[](AutoMatchRig& r) { r.lobby.HandleInputEvent(LobbyInputEvent_TA_LoadTeam(u"Reds")); },
           {LOE_TA_TeamStatus},
           {LIE_TA_LoadTeam, LIE_TA_GetTeamStatus},
           {}},
          {[](AutoMatchRig& r) { r.lobby.HandleInputEvent(LobbyInputEvent_TA_StartAM(true)); },
           {LOE_TA_StartAutoMatch},
           {LIE_TA_StartAM},
           {}},
          {[](AutoMatchRig& r) {
               // The previous step already spent the one LOE_TA_StartAutoMatch, so this start
               // posts nothing. That the search runs is not visible in the lists and is asked of
               // the handler here.
               r.lobby.HandleInputEvent(LobbyInputEvent_TA_StartAM(true));
               EXPECT_TRUE(r.handler->IsSearching());
           },
           {},
           {LIE_TA_StartAM},
           {}}}},
        {"polling started and stopped reach the team form as matching on and off",
         {{[](AutoMatchRig& r) { r.handler->OnOnlineEvent(Corvex::AutomatchStartPollingEvent()); },
           {LOE_TA_Matching},
           {},
           {GSE_TeamMatching}},
          {[](AutoMatchRig& r) { r.handler->OnOnlineEvent(Corvex::AutomatchStopPollingEvent()); },
           {LOE_TA_Matching},
           {LIE_QuitGame},
           {GSE_TeamMatching}}}},
        {"a poll complete without a party cancels; with one the start check begins",
         {{[](AutoMatchRig& r) {
               // No party id is set yet, so the finished poll has no match to start and must leave
               // the start check off.
               r.handler->OnOnlineEvent(Corvex::AutomatchPollCompleteEvent());
               EXPECT_FALSE(r.handler->IsStartCheck());
           },
           {},
           {},
           {}},
          {[](AutoMatchRig& r) {
               // The id is the one thing changed since the step before, which pins the difference
               // in outcome on the party.
               GSPeerSim::SetPartyId(5);
               r.handler->OnOnlineEvent(Corvex::AutomatchPollCompleteEvent());
               EXPECT_TRUE(r.handler->IsStartCheck());
               EXPECT_TRUE(r.handler->IsGameStarting());
           },
           {},
           {},
           {}}}},
        {"a team member's poll complete closes its team set-up but keeps its party and follows the match",
         {{[](AutoMatchRig& r) {
               // The leader's search found a match; this member leads nothing.
               GSPeerSim::SetAutoMatchActive(true);
               // Team mode with the leader mark on profile 11, while the local profile is 10,
               // makes this machine a member rather than the leader.
               GSPeerSim::SetTeamMode(true);
               std::vector<GSPeerSim::TeamMember>& team = GSPeerSim::GetTeamMembers();
               team.resize(2);
               team[0].profileId = 11;
               team[0].thirdFlag = 1;
               team[1].profileId = 10;
               GSPeerSim::SetPartyId(5);
               Corvex::AutomatchPollCompleteEvent found;
               // The found match is 77 and the party 5; the check below shows that the one does
               // not replace the other.
               found.info.matchId = 77;
               r.handler->OnOnlineEvent(found);
               // The set-up form is closed by a GSE_TeamKicked, but a real kick would also drop
               // the party. Here party and team mode must survive, or the member could not follow
               // its leader into the match.
               EXPECT_EQ(GSPeerSim::GetPartyId(), 5u);
               EXPECT_TRUE(GSPeerSim::IsTeamMode());
               EXPECT_TRUE(r.handler->IsStartCheck());
               EXPECT_TRUE(r.handler->IsFollowingMatch());
           },
           {LOE_TA_Matching, LOE_TA_Kicked},
           {LIE_ChatInfoMessage},
           {GSE_TeamMatching, GSE_TeamKicked}},
          {[](AutoMatchRig& r) {
               // The closing team set-up's leave keeps the match.
               r.lobby.HandleInputEvent(LobbyInputEvent_TA_Leave());
               // The form, on closing, sends the same leave request as a player who walks out.
               // While a match is followed the handler has to ignore it, so party, search and
               // start check are unchanged.
               EXPECT_EQ(GSPeerSim::GetPartyId(), 5u);
               EXPECT_TRUE(GSPeerSim::IsAutoMatchActive());
               EXPECT_TRUE(r.handler->IsStartCheck());
           },
           {},
           {LIE_TA_Leave},
           {}},
          {[](AutoMatchRig& r) {
               // Cancelled from the lobby, the search ends as any other.
               r.lobby.HandleInputEvent(LobbyInputEvent(LIE_StopAutoMatch));
               // Following does not shield the party from a deliberate stop: the id goes, and the
               // quit request ends the session.
               EXPECT_EQ(GSPeerSim::GetPartyId(), GSPeerSim::kNoParty);
               EXPECT_FALSE(r.handler->IsFollowingMatch());
           },
           {},
           {LIE_StopAutoMatch, LIE_QuitGame},
           {}}}},
        {"a refused connection while searching alone quits and searches again",
         {{active, {}, {}, {}},
          {[](AutoMatchRig& r) {
               // A non-zero result is a failed connection. With the search active and no team, the
               // handler treats it as a reason to start over.
               Net::ConnectionEvent failed;
               failed.result = 2;
               r.handler->OnNetEvent(failed);
               // Still active because the search begins again, while the one close shows that the
               // old session was given up first.
               EXPECT_TRUE(GSPeerSim::IsAutoMatchActive());
               EXPECT_EQ(r.app.closeNetSessionCalls, 1);
           },
           {},
           {LIE_QuitGame},
           {}}}},
        {"a refused connection restarts the search; without automatch it is ignored",
         {{[](AutoMatchRig& r) { r.handler->OnNetEvent(Net::Event(8)); }, {}, {}, {}},
          {active, {}, {}, {}},
          {[](AutoMatchRig& r) { r.handler->OnNetEvent(Net::Event(8)); }, {}, {LIE_QuitGame}, {}}}},
        {"a successful join of a party match sets the party; a game match does not",
         {{active, {}, {}, {}},
          {[](AutoMatchRig& r) {
               // Success and the party type are both needed: 40 succeeds with the wrong type, 41
               // has the type but timed out, and only 42 becomes the party.
               r.handler->OnOnlineEvent(AutoMatchJoin(Corvex::AdvertisementJoinEvent::R_Success, 0, 40));
               EXPECT_EQ(GSPeerSim::GetPartyId(), GSPeerSim::kNoParty);
               r.handler->OnOnlineEvent(AutoMatchJoin(Corvex::AdvertisementJoinEvent::R_Timeout, 1, 41));
               EXPECT_EQ(GSPeerSim::GetPartyId(), GSPeerSim::kNoParty);
               r.handler->OnOnlineEvent(AutoMatchJoin(Corvex::AdvertisementJoinEvent::R_Success, 1, 42));
               EXPECT_EQ(GSPeerSim::GetPartyId(), 42u);
           },
           {},
           {},
           {}}}},
        {"a hosted game or party match while searching is announced; an unknown scenario hosts no game",
         {{[](AutoMatchRig& r) {
               GSPeerSim::SetAutoMatchActive(true);
               r.lobby.HandleInputEvent(LobbyInputEvent_TA_StartAM(true));
           },
           {},
           {LIE_TA_StartAM},
           {}},
          {[](AutoMatchRig& r) {
               Corvex::AdvertisementHostEvent stats;
               // Result 0 is a successful hosting. The map name is one that no scenario carries,
               // so the game itself cannot be set up from this record, yet the result is still
               // announced.
               stats.info.result = 0;
               stats.info.matchId = 60;
               stats.info.matchInfo.advertisement.sessionType = 0; // the search's game match
               stats.info.matchInfo.arbitrated = true;             // which the automatch service hosts
               stats.info.matchInfo.advertisement.mapName = Corvex::WideString(u"no such map");
               r.handler->OnOnlineEvent(stats);
               // The game is hosted, and no party is made of it.
               EXPECT_EQ(GSPeerSim::GetPartyId(), GSPeerSim::kNoParty);
               // The connection is routed for the game match too, although it leaves the party
               // unset.
               EXPECT_EQ(r.app.routedConnections.size(), 1u);
               // Copied from the game match, so the arbitrated mark and the unknown map stay; the
               // session type is what turns the result into a party.
               Corvex::AdvertisementHostEvent party = stats;
               party.info.matchId = 61;
               party.info.matchInfo.advertisement.sessionType = 1;
               party.info.matchInfo.advertisement.maxPlayers = 2;
               r.handler->OnOnlineEvent(party);
               EXPECT_EQ(GSPeerSim::GetPartyId(), 61u);
               // The count is running: one connection for the game match and one for the party.
               EXPECT_EQ(r.app.routedConnections.size(), 2u);
           },
           {LOE_AutoMatchInfo, LOE_AutoMatchInfo},
           {},
           {}}}},
        {"the game's own hosting and joining keep the party and host no second game",
         {{[](AutoMatchRig& r) {
               GSPeerSim::SetAutoMatchActive(true);
               r.lobby.HandleInputEvent(LobbyInputEvent_TA_StartAM(true));
               // The party is set by hand after the search began, as if the match had been found
               // already; the host and join results that follow must not overwrite it.
               GSPeerSim::SetPartyId(5);
           },
           {},
           {LIE_TA_StartAM},
           {}},
          {[](AutoMatchRig& r) {
               // The lobby's hosting of the game on the started match: a
               // game match, not the automatch service's own.
               Corvex::AdvertisementHostEvent game;
               // arbitrated is not set on this record, unlike in the scenario before. That is how
               // the handler tells the lobby's own hosting from the search's, so it routes no
               // connection.
               game.info.result = 0;
               game.info.matchId = 60;
               game.info.matchInfo.advertisement.sessionType = 0;
               game.info.matchInfo.advertisement.mapName = Corvex::WideString(u"no such map");
               r.handler->OnOnlineEvent(game);
               EXPECT_EQ(GSPeerSim::GetPartyId(), 5u);
               EXPECT_TRUE(r.app.routedConnections.empty());
               r.handler->OnOnlineEvent(AutoMatchJoin(Corvex::AdvertisementJoinEvent::R_Success, 0, 60));
               // The join names match 60, but its session type is 0, so the party stays 5.
               EXPECT_EQ(GSPeerSim::GetPartyId(), 5u);
               // A party session's host result still makes the party.
               Corvex::AdvertisementHostEvent party = game;
               party.info.matchId = 61;
               party.info.matchInfo.advertisement.sessionType = 1;
               r.handler->OnOnlineEvent(party);
               EXPECT_EQ(GSPeerSim::GetPartyId(), 61u);
           },
           {LOE_AutoMatchInfo},
           {},
           {}}}},
        {"a description off the automatch defaults restarts the search on the next think",
         {{active, {}, {}, {}},
          {[](AutoMatchRig& r) {
               // The rules come first, because the default options and win conditions are taken
               // from them.
               r.UseRules();
               r.app.gameInfo.SetDefaultOptions();
               // One departure is enough: the options are on their defaults, and only the win
               // conditions differ.
               r.app.gameInfo.SetWinConditions({8}); // not the default
               r.lobby.HandleInputEvent(LobbyInputEvent(LIE_OnGameUpdate));
               // The restart is merely noted at this point. The quit request follows on the next
               // think, so this step's requests hold nothing but the update itself.
               EXPECT_FALSE(r.handler->IsGameStarting());
           },
           {},
           {LIE_OnGameUpdate},
           {}},
          {[](AutoMatchRig& r) { r.lobby.HandleInputEvent(LobbyInputEvent(LIE_Think)); },
           {},
           {LIE_Think, LIE_QuitGame},
           {}},
          {[](AutoMatchRig& r) {
               // On the defaults the local player is made ready under its
               // online name.
               GSPeerSim::SetAutoMatchActive(true);
               // Both sets go back to their defaults; with either one off, the update would ask
               // for another restart instead of preparing the player.
               r.app.gameInfo.SetDefaultWinConditions();
               r.app.gameInfo.SetDefaultOptions();
               r.app.gameInfo.SetPlayerCount(2);
               // Human marks the local player's place, which the handler looks for; an update
               // without such a place would have nobody to make ready.
               r.app.gameInfo.ResetPlayer(0, PlayerType::Human);
               r.lobby.HandleInputEvent(LobbyInputEvent(LIE_OnGameUpdate));
               EXPECT_TRUE(r.handler->IsGameStarting());
               EXPECT_TRUE(r.app.gameInfo.GetPlayer(0).ready);
               // The name is looked up from local profile 10 in the fake services. The
               // LIE_PlayerUpdate in the requests then passes the changed player on.
               EXPECT_EQ(r.app.gameInfo.GetPlayer(0).name, u"Me");
           },
           {},
           {LIE_OnGameUpdate, LIE_PlayerUpdate},
           {}}}},
        {"found players are reported; a failure flag is a network failure",
         {{active, {}, {}, {}},
          {[](AutoMatchRig& r) {
               GameSpyEvent players(GSE_AutoMatchPlayers);
               // A found-players event with no failure flag, so it is reported to the listeners
               // and the search goes on.
               players.values[0] = 1;
               r.handler->OnGameSpyEvent(players);
           },
           {LOE_AutoMatchInfo},
           {},
           {}},
          {[](AutoMatchRig& r) { r.handler->OnGameSpyEvent(AutoMatchGameSpy(GSE_AutoMatchPlayers, true)); },
           {},
           {LIE_QuitGame},
           {}}}},
        {"an accepted platform invitation joins the team's match; a passworded one is refused",
         {{[](AutoMatchRig& r) {
               Corvex::PlatformInvitationAcceptedEvent locked;
               locked.info.result = 0;
               locked.info.advertisement.passworded = true;
               r.handler->OnOnlineEvent(locked);
               // The password stops the join before any state changes, which is why the same rig
               // can serve for the open invitation next.
               EXPECT_FALSE(GSPeerSim::IsTeamMode());
               Corvex::PlatformInvitationAcceptedEvent open;
               open.info.result = 0;
               r.handler->OnOnlineEvent(open);
               // The invited player enters as a member of a team, so team mode and the search are
               // both set when the join is asked for, before its result arrives.
               EXPECT_TRUE(GSPeerSim::IsTeamMode());
               EXPECT_TRUE(GSPeerSim::IsAutoMatchActive());
           },
           {},
           {},
           {}}}},
        {"the connection a hosted party match brings carries the host record's error",
         {{[](AutoMatchRig& r) {
               GSPeerSim::SetAutoMatchActive(true);
               r.lobby.HandleInputEvent(LobbyInputEvent_TA_StartAM(true));
           },
           {},
           {LIE_TA_StartAM},
           {}},
          {[](AutoMatchRig& r) {
               Corvex::AdvertisementHostEvent hosted;
               hosted.info.result = 0;
               hosted.info.matchId = 61;
               hosted.info.matchInfo.advertisement.sessionType = 1;
               hosted.info.matchInfo.advertisement.mapName = Corvex::WideString(u"no such map");
               r.handler->OnOnlineEvent(hosted);
               Corvex::AdvertisementHostEvent failed = hosted;
               // Only the call's code changes; result stays 0 from the copy. A timeout must still
               // come out as a connection error, so result alone cannot be what the handler reads.
               failed.info.resultCode = Corvex::kResultTimedOut;
               r.handler->OnOnlineEvent(failed);
               ASSERT_EQ(r.app.routedConnections.size(), 2u);
               EXPECT_EQ(r.app.routedConnections[0].result, 0);
               // The exact error is left open; that it is not 0 is enough to make the connection a
               // failure, which causes the quit request.
               EXPECT_NE(r.app.routedConnections[1].result, 0);
           },
           {LOE_AutoMatchInfo, LOE_AutoMatchInfo},
           {LIE_QuitGame}, // the failed connection is a network failure
           {}}}},
        {"a host's connection clears the match's start state unless it started; a joiner's leaves it",
         {{[](AutoMatchRig& r) {
               AutoMatchHostedMatch match;
               match.host = false;
               // The match is local to this step, so the fakes are activated again on the last
               // line to take its place in the context.
               OnlineMatchContext::Get().Register(&match);
               GSPeerSim::SetAutoMatchActive(true);
               r.handler->OnNetEvent(Net::ConnectionEvent());
               // A default connection event is a success. A joiner must not write to a match that
               // belongs to its host.
               EXPECT_TRUE(match.states.empty());
               match.host = true;
               r.handler->OnNetEvent(Net::ConnectionEvent());
               // State 0 is a match in set-up. The list keeps growing through the step, so each
               // later comparison also shows that nothing was added.
               EXPECT_EQ(match.states, std::vector<int32_t>{0});
               // The game's own hosting on the started match leaves it started.
               match.info.advertisement.state = 1;
               r.handler->OnNetEvent(Net::ConnectionEvent());
               EXPECT_EQ(match.states, std::vector<int32_t>{0});
               r.services.Activate();
           },
           {},
           {},
           {}}}},
        {"starting the hosted match marks it started, hidden and closed; a joiner's is left",
         {{[](AutoMatchRig& r) {
               AutoMatchHostedMatch match;
               // StartHostedMatch works on the registered match, so registering the second one
               // below redirects the call.
               OnlineMatchContext::Get().Register(&match);
               GSPeerSim::StartHostedMatch();
               // One call gives three writes: state 1, then hidden from searches and closed to
               // joins, each exactly once.
               EXPECT_EQ(match.states, std::vector<int32_t>{1});
               EXPECT_EQ(match.visible, std::vector<bool>{false});
               EXPECT_EQ(match.joinable, std::vector<bool>{false});
               AutoMatchHostedMatch joined;
               joined.host = false;
               OnlineMatchContext::Get().Register(&joined);
               GSPeerSim::StartHostedMatch();
               EXPECT_TRUE(joined.states.empty() && joined.visible.empty() && joined.joinable.empty());
               r.services.Activate();
           },
           {},
           {},
           {}}}},
        {"the start check starts the hosted match once every station holds the last change and every member is "
         "ready",
         {{[](AutoMatchRig& r) {
               // The automatch's match, beside the game's match layer.
               AutoMatchHostedMatch match;
               // The stations and slots are appended further down, so the record has to begin
               // empty.
               match.info.Reset();
               OnlineMatchContext::Get().RegisterPartyMatch(&match);
               // The start check also asks whether the game could start. With that settled, the
               // stations, the ready marks and the host role are the only things left to hold it
               // back.
               AutoMatchStartableGame(r.app.gameInfo);
               // A station is up to date when its matchValue equals this number: the first holds
               // 4, the second 3.
               match.info.changeNumber = 4;
               for (int64_t profile : {10, 11}) {
                   Corvex::PlayerInfo member;
                   member.profile.profileId = profile;
                   match.players.push_back(member);
                   Corvex::StationInfo station;
                   station.matchValue = profile == 10 ? 4 : 3; // the second is a change behind
                   match.info.stations.PushBack(station);
                   Corvex::SlotInfo slot;
                   slot.occupant.profileId = profile;
                   slot.boolFlag = profile == 10; // the second is not ready
                   match.info.advertisement.slots.PushBack(slot);
               }
               GSPeerSim::SetPartyId(5);
               // Begins the start check; it needs the party id set just before, or the search
               // would be cancelled instead.
               r.handler->OnOnlineEvent(Corvex::AutomatchPollCompleteEvent());
               ASSERT_TRUE(r.handler->IsStartCheck());
               const auto think = [&r] { r.lobby.HandleInputEvent(LobbyInputEvent(LIE_Think)); };
               think();
               // A second think shows that waiting alone does not let the check through.
               think();
               EXPECT_TRUE(match.states.empty()) << "a station behind";
               // From here the obstacles are removed one at a time, with a think after each, so
               // every failed start has a single cause: first the station behind, then the member
               // not ready, then not being the host.
               match.info.stations[1].matchValue = 4;
               think();
               EXPECT_TRUE(match.states.empty()) << "a member not ready";
               match.info.advertisement.slots[1].boolFlag = true;
               match.host = false;
               think();
               EXPECT_TRUE(match.states.empty()) << "a joiner starts nothing";
               match.host = true;
               think();
               EXPECT_EQ(match.states, std::vector<int32_t>{1});
               EXPECT_EQ(match.joinable, std::vector<bool>{false});
               // The check turns itself off after the start. The fake does not apply the state it
               // is given, so the match still looks unstarted, and without this the next think
               // would start it again.
               EXPECT_FALSE(r.handler->IsStartCheck());
               think();
               EXPECT_EQ(match.states.size(), 1u) << "started once";
               // The match dies with this step, so the context must let go of it first.
               OnlineMatchContext::Get().RegisterPartyMatch(nullptr);
           },
           {},
           {LIE_Think, LIE_Think, LIE_Think, LIE_Think, LIE_Think, LIE_Think},
           {}}}},
        {"a member takes its host's automatch defaults and joins the game once the host started the match",
         {{[](AutoMatchRig& r) {
               // The automatch defaults that the member puts into its game are drawn from the
               // rules, so they have to be registered before the poll completes.
               r.UseRules();
               AutoMatchHostedMatch match;
               match.host = false;
               match.info.Reset();
               OnlineMatchContext::Get().RegisterPartyMatch(&match);
               GSPeerSim::SetPartyId(5);
               r.handler->OnOnlineEvent(Corvex::AutomatchPollCompleteEvent());
               EXPECT_TRUE(r.handler->IsGameStarting()) << "the defaults hold";
               const auto think = [&r] { r.lobby.HandleInputEvent(LobbyInputEvent(LIE_Think)); };
               // The host has not started the match yet, so this think asks for nothing.
               think();
               // Stands for the change the host's start sends out. The member learns of it by
               // reading the match's state on its next think.
               match.info.advertisement.state = 1;
               think();
               // The request list holds a single LIE_JoinGame for the two thinks after the start,
               // so this one must not join a second time.
               think();
               OnlineMatchContext::Get().RegisterPartyMatch(nullptr);
           },
           {},
           {LIE_Think, LIE_Think, LIE_JoinGame, LIE_Think},
           {}}}},
        {"a member joins the game as the change that starts its match arrives, ahead of the host's welcome",
         {{[](AutoMatchRig& r) {
               r.UseRules();
               AutoMatchHostedMatch match;
               match.host = false;
               match.info.Reset();
               OnlineMatchContext::Get().RegisterPartyMatch(&match);
               GSPeerSim::SetAutoMatchActive(true);
               GSPeerSim::SetPartyId(5);
               r.handler->OnOnlineEvent(Corvex::AutomatchPollCompleteEvent());
               // An update arrives for any change to the match, so the state has to be looked at;
               // with 0 the member keeps waiting.
               r.handler->OnOnlineEvent(Corvex::PartyMatchInfoUpdatedEvent());
               EXPECT_TRUE(r.handler->IsStartCheck()) << "not started yet";
               match.info.advertisement.state = 1;
               r.handler->OnOnlineEvent(Corvex::PartyMatchInfoUpdatedEvent());
               // No think is run in this scenario: the event itself brings the join request and
               // closes the start check, so a later think cannot repeat it.
               EXPECT_FALSE(r.handler->IsStartCheck());
               OnlineMatchContext::Get().RegisterPartyMatch(nullptr);
           },
           {},
           {LIE_JoinGame},
           {}}}},
        {"the prepared player's force brings its badge and banner; a force without pictures none",
         {{[](AutoMatchRig& r) {
               r.UseRules();
               GSPeerSim::SetAutoMatchActive(true);
               r.app.gameInfo.SetDefaultWinConditions();
               r.app.gameInfo.SetDefaultOptions();
               r.app.gameInfo.SetPlayerCount(2);
               r.app.gameInfo.ResetPlayer(0, PlayerType::Human);
               // A definite race keeps the handler from drawing one, which would replace the force
               // name the pictures depend on.
               GSPeerSim::GetAutoMatchOptions().race = 0;
               GSPeerSim::GetAutoMatchOptions().forceName = u"Plain";
               r.lobby.HandleInputEvent(LobbyInputEvent(LIE_OnGameUpdate));
               // The picture source gives "Plain" two empty names, so nothing is loaded and the
               // player's badge stays null.
               EXPECT_EQ(r.pictureLoads, 0);
               EXPECT_EQ(r.app.gameInfo.GetPlayer(0).badge, nullptr);
               db::CaptureSink sink;
               // Nothing but the force name changes before the same update is sent again, so the
               // two loads, one badge and one banner, are due to it.
               GSPeerSim::GetAutoMatchOptions().forceName = u"Blue";
               r.lobby.HandleInputEvent(LobbyInputEvent(LIE_OnGameUpdate));
               EXPECT_EQ(r.pictureLoads, 2);
               ASSERT_NE(r.app.gameInfo.GetPlayer(0).badge, nullptr);
               ASSERT_NE(r.app.gameInfo.GetPlayer(0).banner, nullptr);
               EXPECT_EQ(r.app.gameInfo.GetPlayer(0).banner->GetHeight(), 96u);
               // The number in brackets is the player's index in the game, here the local player
               // at 0.
               EXPECT_TRUE(sink.Contains("Skirmish - loading badge 'chapter' for player (0)"));
               EXPECT_TRUE(sink.Contains("Skirmish - loading banner 'flag' for player (0)"));
               // The options outlive the rig, whose destructor does not touch them; left as they
               // are, they would leak into the next scenario.
               GSPeerSim::GetAutoMatchOptions().Reset();
           },
           {},
           {LIE_OnGameUpdate, LIE_PlayerUpdate, LIE_OnGameUpdate, LIE_PlayerUpdate},
           {}}}},
        {"a kick is shown and told in the team chat",
         {{[](AutoMatchRig& r) { r.handler->OnGameSpyEvent(AutoMatchGameSpy(GSE_TeamKicked)); },
           {LOE_TA_Kicked},
           {LIE_ChatInfoMessage},
           {}}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        // Built anew for each scenario, so handler state cannot pass between them, while its steps
        // share it.
        AutoMatchRig rig;
        for (size_t i = 0; i < scenario.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = scenario.steps[i];
            // Cleared before the action, so what an earlier step or the set-up sent is not counted
            // for this one.
            rig.Clear();
            step.act(rig);
            EXPECT_EQ(rig.listener.codes, step.posted);
            EXPECT_EQ(rig.lobby.inputs, step.requests);
            EXPECT_EQ(rig.lobby.gameSpy, step.gameSpy);
        }
    }
}

// Asks for the options through the lobby, then sets new ones and reads the profile back, so both
// directions are checked against the same configuration object. The answer comes as an output
// event to the listener, not as a return value.
TEST(GameSpyAutoMatchHandler, OptionsComeFromTheProfileWithTwoPlayersAtLeastAndUnknownRacesRandom)
{
    struct Case {
        const char* what;
        const char* profile; // Lua text of the profile's configuration
        int32_t players;
        int32_t race;
        std::u16string force;
    };
    // The fake rules have three races: herd, march, court; 3 is random.
    const Case cases[] = {
        {"players below two read as two", "automatch_info = { players = 1, race = 2 }", 2, 2, u""},
        {"the preferred race key wins",
         "automatch_info = { players = 6, race = 0 }\n"
         "player_preferences = { race = 'march', force_name = 'Blue' }",
         6, 1, u"Blue"},
        {"an unknown race key is random", "player_preferences = { race = 'nomads' }", 2, 3, u""},
        {"a stored index past the races is random", "automatch_info = { race = 7 }", 2, 3, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServices services;
        LuaConfig config("profile");
        ASSERT_TRUE(config.RunString(c.profile));
        services.profileConfig = &config;
        // Registered outside the rig, which is told nothing of it: UseRules is not called, so the
        // rig's destructor leaves the registration alone and it is withdrawn after the inner
        // block.
        GameInfoServices::Set(&services);
        {
            AutoMatchRig rig;
            // The options are static; without the reset a value left from the case before could
            // pass for one read from the profile.
            GSPeerSim::GetAutoMatchOptions().Reset();
            const GSAutoMatchOptions* got = nullptr;
            rig.listener.onEvent = [&](const LobbyOutputEvent& event) {
                if (event.GetCode() == LOE_AutoMatchGetOptions) {
                    // The pointer is followed after the event is gone, so it has to name options
                    // that outlive the event.
                    got = static_cast<const LobbyOutputEvent_AutoMatchGetOptions&>(event).options;
                }
            };
            rig.lobby.HandleInputEvent(LobbyInputEvent(LIE_AutoMatchGetOptions));
            ASSERT_NE(got, nullptr);
            // A stored 1 is raised to 2, as a missing count is. A stored 6 is taken as it stands.
            EXPECT_EQ(got->players, c.players);
            // 3 is one past the last race and means random. It is the answer for the key 'nomads'
            // and for the stored index 7, so neither can index past the races.
            EXPECT_EQ(got->race, c.race);
            EXPECT_EQ(got->forceName, c.force);

            // Setting them writes the three values back.
            GSAutoMatchOptions set;
            set.players = 4;
            set.race = 1;
            set.ranked = true;
            rig.lobby.HandleInputEvent(LobbyInputEvent_AutoMatchSetOptions(&set));
            // The table is opened so that the next reads find their keys in it, and closed again
            // to leave the configuration as it was. The values were written by the request,
            // without a save being asked for.
            config.PushTable("automatch_info");
            EXPECT_EQ(config.GetNumber("players"), 4);
            EXPECT_EQ(config.GetNumber("race"), 1);
            EXPECT_TRUE(config.GetBoolean("ranked"));
            config.PopTable();
            GSPeerSim::GetAutoMatchOptions().Reset();
        }
        GameInfoServices::Set(nullptr);
    }
}

// Stopping the search is also the end of the team: mode, places and name go together, so a later
// search does not start as a team of nobody.
TEST(GameSpyAutoMatchHandler, TheStopClearsTheTeam)
{
    AutoMatchRig rig;
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_CreateTeam(u"Reds", 2));
    EXPECT_TRUE(GSPeerSim::IsTeamMode());
    EXPECT_EQ(GSPeerSim::GetTeamMembers().size(), 2u);
    rig.lobby.HandleInputEvent(LobbyInputEvent(LIE_StopAutoMatch));
    EXPECT_FALSE(GSPeerSim::IsTeamMode());
    EXPECT_TRUE(GSPeerSim::GetTeamMembers().empty());
    EXPECT_TRUE(GSPeerSim::GetTeamName().empty());
}

// The team status is the lobby's team record, as the team set-up form
// reads it: the team's name and every place with its flags, the creator
// marked as the leader and the empty place empty.
class AutoMatchTeamListener final : public Lobby::LobbyListener {
public:
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        // Creating a team and searching may post other codes; the cast below is right for this one
        // alone.
        if (event.GetCode() != LOE_TA_TeamStatus) return;
        const auto& status = static_cast<const LobbyOutputEvent_TA_TeamStatus&>(event);
        // A failed ASSERT returns from this function only. The report then goes uncounted, so the
        // test's own check of reports stops it as well.
        ASSERT_NE(status.team, nullptr);
        // The event carries the record without its type, so the sender and this cast must agree on
        // LobbyTeamRecord. It is copied because it is read after the event has been handled.
        team = *static_cast<const LobbyTeamRecord*>(status.team);
        local = status.localProfile;
        ++reports;
    }
    LobbyTeamRecord team;
    uint64_t local = 0;
    int reports = 0;
};

TEST(GameSpyAutoMatchHandler, TheTeamStatusIsTheLobbysTeamRecord)
{
    AutoMatchRig rig;
    AutoMatchTeamListener status;
    rig.lobby.AddListener(&status);
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_CreateTeam(u"Reds", 2));
    // Changed in the peer simulation directly, after the team was made, so the status has to be
    // built afresh from there when it is asked for.
    GSPeerSim::GetTeamMembers()[0].forceName = u"Ember";
    GSPeerSim::GetTeamMembers()[0].race = 2;
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_GetTeamStatus());
    // The listener was in place before the team was created, so a count of 1 also shows that
    // creating it reports nothing by itself.
    ASSERT_EQ(status.reports, 1);
    EXPECT_EQ(status.local, 10u);
    EXPECT_EQ(status.team.name, u"Reds");
    ASSERT_EQ(status.team.members.size(), 2u);
    const LobbyTeamMember& leader = status.team.members[0];
    EXPECT_EQ(leader.name, u"Me");
    EXPECT_EQ(leader.forceName, u"Ember");
    EXPECT_EQ(leader.race, 2);
    EXPECT_EQ(leader.profileId, 10u);
    // Leading and being ready are separate marks: the creator leads from the start but is not
    // ready.
    EXPECT_EQ(leader.leader, 1);
    EXPECT_EQ(leader.ready, 0);
    const LobbyTeamMember& empty = status.team.members[1];
    EXPECT_TRUE(empty.name.empty());
    EXPECT_EQ(empty.leader, 0);
    // The free place keeps its all-ones id in the record, which is how it can be told from a
    // member with an empty name.
    EXPECT_EQ(empty.profileId, ~0ull);
    // The listener was declared after the rig and goes first, so it has to leave the lobby's list
    // before that.
    rig.lobby.RemoveListener(&status);
}

// The leader's search stopped (by the player or a network failure) reports
// the team again in the same record, so the form reads no other type.
TEST(GameSpyAutoMatchHandler, AStoppedTeamSearchReportsTheLobbysTeamRecord)
{
    AutoMatchRig rig;
    AutoMatchTeamListener status;
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_CreateTeam(u"Reds", 2));
    // Added after the team is made, so the single report counted below belongs to the stop.
    rig.lobby.AddListener(&status);
    // False stops the search. The same request with true starts it.
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_StartAM(false));
    ASSERT_EQ(status.reports, 1);
    EXPECT_EQ(status.team.name, u"Reds");
    ASSERT_EQ(status.team.members.size(), 2u);
    EXPECT_EQ(status.team.members[0].name, u"Me");
    EXPECT_EQ(status.team.members[0].leader, 1);
    rig.lobby.RemoveListener(&status);
}

TEST(GameSpyAutoMatchHandler, ARemovedMemberWhoIsTheLocalProfileChangesNothing)
{
    AutoMatchRig rig;
    GSPeerSim::SetAutoMatchActive(true);
    GSPeerSim::SetPartyId(5);
    // Each pair is a removed profile and the number of GameSpy events expected: 0 for the local
    // 10, 1 for the stranger 20. The local case runs first, so the second also shows that it left
    // search and party in place.
    for (const auto& [profile, matching] : std::vector<std::pair<int64_t, size_t>>{{10, 0}, {20, 1}}) {
        rig.Clear();
        Corvex::PartyRemovePlayerEvent removed(5);
        removed.info.player.profile.profileId = profile;
        rig.handler->OnOnlineEvent(removed);
        EXPECT_EQ(rig.lobby.gameSpy.size(), matching) << profile;
    }
}

// A current match with a slot table.
class AutoMatchSlotsMatch final : public Corvex::MatchInterface {
public:
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        // Each call hands out the record as it is now, so a test can change a slot and post the
        // update event to have it read again.
        out = info;
        return true;
    }
    int64_t GetSessionID() const override { return 1; }
    uint64_t GetLocalPeerId() const override { return 1; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return true; }
    bool IsSessionActive() const override { return true; }
    bool CanReportMatchResults() const override { return false; }
    bool GetLocalIdentity(int64_t& profileId, std::u16string& alias) const override
    {
        // The same profile and name as the rig's local player, so the slot of profile 10 is the
        // local one whichever source is asked.
        profileId = 10;
        alias = u"Me";
        return true;
    }
    Corvex::MatchInfo info;
};

TEST(GameSpyAutoMatchHandler, AChangedPartyMatchFillsTheSeatsUnlessTheGameIsStarting)
{
    AutoMatchRig rig;
    AutoMatchSlotsMatch match;
    // Three slots: the local player, an open place marked by -1, and a remote player.
    for (int64_t profile : {10, -1, 30}) {
        Corvex::SlotInfo slot;
        slot.occupant.profileId = profile;
        // The open slot is named "Cat" too, so a seat filled by name instead of by id would come
        // out wrong.
        slot.occupant.alias = Corvex::WideString(profile == 10 ? u"Me" : u"Cat");
        // The match marks Cat ready; the local place's flag byte is a
        // ping's mark, no readiness.
        slot.boolFlag = profile == 30;
        slot.flag = profile == 10 ? 1 : 0;
        match.info.advertisement.slots.PushBack(slot);
    }
    OnlineMatchContext::Get().Register(&match);
    GSPeerSim::SetAutoMatchActive(true);
    // The game needs a seat for each of the three slots before the update copies them over.
    rig.app.gameInfo.SetPlayerCount(3);
    rig.handler->OnOnlineEvent(Corvex::PartyMatchInfoUpdatedEvent());
    // Traced by slot: 10 is the local profile and becomes Human, -1 becomes Missing, and 30 is
    // somebody else and becomes Remote.
    EXPECT_EQ(rig.app.gameInfo.GetPlayer(0).type, PlayerType::Human);
    EXPECT_EQ(rig.app.gameInfo.GetPlayer(1).type, PlayerType::Missing);
    EXPECT_EQ(rig.app.gameInfo.GetPlayer(2).type, PlayerType::Remote);
    EXPECT_EQ(rig.app.gameInfo.GetPlayer(2).name, u"Cat");
    EXPECT_TRUE(rig.app.gameInfo.GetPlayer(2).ready);
    // The local slot's byte flag is set but its boolFlag is not, so readiness must be read from
    // boolFlag.
    EXPECT_FALSE(rig.app.gameInfo.GetPlayer(0).ready);
    // Once the game is put together the seats stay as they are.
    rig.handler->OnOnlineEvent(Corvex::AdvertisementMatchStartNotifyEvent());
    ASSERT_TRUE(rig.handler->IsGameStarting());
    // Cat's slot falls open after the start notice. Outside a starting game this would turn the
    // seat to Missing; now the seat must stay Remote.
    match.info.advertisement.slots[2].occupant.profileId = -1;
    rig.handler->OnOnlineEvent(Corvex::PartyMatchInfoUpdatedEvent());
    EXPECT_EQ(rig.app.gameInfo.GetPlayer(2).type, PlayerType::Remote);
    rig.services.Activate();
}

// ---- team invitations through the invitation service

// The invitation service and the advertisement service's party calls, as
// the team invitation reaches them; friends as the relationship service
// lists them. Each stands in for the online client's while it lives.
class TeamInviteFakes final : public Corvex::InvitationInterface, public Corvex::RelationshipInterface {
public:
    // Members are built before the constructor's body runs, so peerServices is complete when its
    // address is registered.
    TeamInviteFakes()
    {
        OnlineMatchContext::Get().RegisterInvitations(this);
        OnlineMatchContext::Get().RegisterRelationships(this);
        GSPeer::RegisterServices(&peerServices);
    }
    // The three services are withdrawn before the members go. The received invitation is static in
    // the peer simulation, so it is emptied too, or the next test could answer it.
    ~TeamInviteFakes() override
    {
        GSPeer::RegisterServices(nullptr);
        OnlineMatchContext::Get().RegisterRelationships(nullptr);
        OnlineMatchContext::Get().RegisterInvitations(nullptr);
        GSPeerSim::SetTeamInvitation(GSPeerSim::TeamInvitation());
    }
    // Adds a record to the list both relationship queries read; type decides whether the person
    // counts as a friend.
    void AddRelation(int64_t id, const char16_t* name, int32_t type)
    {
        Corvex::RelationshipInfo record;
        record.profile.profileId = id;
        record.profile.alias = Corvex::WideString(name);
        record.type = type;
        relations.push_back(record);
    }
    // Invitations.
    void ExtendInvitation(int32_t type, int64_t gathering, int64_t invitee, Corvex::WideString, int32_t) override
    {
        // Calls are kept as text, in order, so one comparison checks kind and arguments alike:
        // type, party, then invitee.
        calls.push_back("extend " + std::to_string(type) + " " + std::to_string(gathering) + " " +
                        std::to_string(invitee));
    }
    void CancelInvitation(int32_t type, int64_t invitee) override
    {
        calls.push_back("cancel " + std::to_string(type) + " " + std::to_string(invitee));
    }
    void ReplyToInvitation(int32_t type, int64_t inviter, int32_t reply) override
    {
        // The last number is the answer: 1 accepts and 0 declines.
        calls.push_back("reply " + std::to_string(type) + " " + std::to_string(inviter) + " " + std::to_string(reply));
    }
    // Success with the array left alone: no invitations are listed, and the handler must not take
    // that for an error.
    bool GetExtendedInvitations(int32_t, NetworkArray<Corvex::InvitationInfo>&) const override { return true; }
    bool GetReceivedInvitations(int32_t, NetworkArray<Corvex::InvitationInfo>&) const override { return true; }
    OwningPtr<Corvex::AsyncJob> CreateExtendInvitationJob(const Corvex::ExtendInvitationInfo&) override
    {
        return OwningPtr<Corvex::AsyncJob>();
    }
    int32_t PlatformInvitationAccepted(int64_t) override { return -1; }
    // Relationships.
    bool GetRelationships(NetworkArray<Corvex::RelationshipInfo>& out) override
    {
        // Emptied first, so an array the caller uses again does not keep entries from an earlier
        // query.
        out.Clear();
        for (const Corvex::RelationshipInfo& record : relations) out.PushBack(record);
        return true;
    }
    bool GetRelationshipsByType(int32_t type, NetworkArray<Corvex::RelationshipInfo>& out) override
    {
        out.Clear();
        for (const Corvex::RelationshipInfo& record : relations) {
            if (record.type == type) out.PushBack(record);
        }
        return true;
    }
    // The remaining calls report failure or do nothing, since the invitation path under test goes
    // through the two list queries above.
    bool GetRelationship(int64_t, int64_t, Corvex::RelationshipInfo&) override { return false; }
    int32_t AddFriend(const Corvex::WideString&) override { return -1; }
    int32_t AcceptFriend(int64_t) override { return -1; }
    int32_t DeclineFriend(int64_t) override { return -1; }
    int32_t Ignore(const Corvex::WideString&) override { return -1; }
    int32_t ClearRelationship(int64_t) override { return -1; }
    bool GetPresence(Corvex::PresenceInfo&) override { return false; }
    bool GetProfilePresence(int64_t, int64_t, Corvex::PresenceInfo&) override { return false; }
    bool SetPresence(int32_t) override { return false; }
    bool SetPresenceContext(int32_t, int32_t) override { return false; }
    bool SetPresenceProperty(int32_t, int32_t, int32_t) override { return false; }

    GSPeerServicesImp peerServices;
    std::vector<Corvex::RelationshipInfo> relations;
    std::vector<std::string> calls;
};

// Keeps what the handler hosts and joins without producing any result event. A test posts the
// result itself, which lets it look at the state in between.
class TeamInviteAds final : public Corvex::AdvertisementInterface {
public:
    void SetOwnVersion(const Corvex::AppVersionInfo& version) override { m_version = version; }
    const Corvex::AppVersionInfo& GetOwnVersion() const override { return m_version; }
    bool LookUpAdvertisements(int32_t, int32_t, const std::vector<Corvex::ProfileIdentifier>&,
                              std::vector<Corvex::MatchAdvertisementInfo>&, std::vector<Corvex::ProfileIdentifier>&,
                              uint32_t&) const override
    {
        return false;
    }
    int32_t Host(const Corvex::MatchInfo& match, int64_t) override
    {
        hosted.push_back(match);
        return 1;
    }
    int32_t JoinByID(int64_t matchId, const NetworkArray<Corvex::SlotReservationInfo>& reservations, int64_t) override
    {
        joined.push_back(matchId);
        // The profile the party is joined as. With any other number of reservations than one, -1
        // is kept, so a wrong count fails the same comparison.
        joinedAs.push_back(reservations.Count() == 1 ? reservations[0].profileID : -1);
        return 1;
    }
    std::vector<Corvex::MatchInfo> hosted;
    std::vector<int64_t> joined;
    std::vector<int64_t> joinedAs;

private:
    Corvex::AppVersionInfo m_version;
};

// Builds the arrival of an invitation. A party or inviter id of 0 makes a broken one, which the
// handler has to drop without an answer.
Corvex::ExtendInvitationReceivedEvent TeamInviteArrival(int32_t type, int64_t party, int64_t inviter,
                                                        const std::u16string& alias)
{
    Corvex::ExtendInvitationInfo info;
    info.invitation.invitationType = type;
    info.invitation.gatheringID = party;
    info.invitation.inviter.profileId = inviter;
    info.invitation.inviter.alias = Corvex::WideString(alias.c_str());
    return Corvex::ExtendInvitationReceivedEvent(info);
}

// Making a team hosts its party session; an invitation goes to a friend
// (named in any letter case) into that party, and to nobody else.
TEST(GameSpyAutoMatchHandler, MakingATeamHostsItsPartyAndInvitesOnlyFriendsIntoIt)
{
    AutoMatchRig rig;
    TeamInviteFakes fakes;
    TeamInviteAds ads;
    // Declared after the fakes that register its services and so destroyed before them.
    GSPeer peer; // the invitation request goes through the library's peer
    OnlineMatchContext::Get().Register(&rig.services, nullptr, &ads);
    fakes.AddRelation(20, u"Bryn", Corvex::WorldwideRelationshipService::RT_Friend);
    // Any type other than RT_Friend will do: the name is in the relationship list, yet it must not
    // be invited.
    fakes.AddRelation(30, u"Corra", Corvex::WorldwideRelationshipService::RT_Friend + 1);

    // No party yet: nothing is sent.
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_InviteOrCancel(u"Bryn", true, 0));
    // Bryn is a friend, so the missing party is the sole reason that nothing is sent.
    EXPECT_TRUE(fakes.calls.empty());

    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_CreateTeam(u"Reds", 2));
    ASSERT_EQ(ads.hosted.size(), 1u);
    // A reference into the hosted list: another Host call could move the record, so it is used
    // only while the list holds this one entry.
    const Corvex::MatchAdvertisementInfo& party = ads.hosted.front().advertisement;
    EXPECT_EQ(party.sessionType, 1); // a party, so the host event keeps its id
    EXPECT_EQ(party.kind, 0);
    EXPECT_EQ(party.state, 0); // in set-up: the party takes ready states
    EXPECT_EQ(std::u16string(party.name.c_str(), party.name.Length()), u"Reds");
    ASSERT_EQ(party.slots.Count(), 2u);
    EXPECT_EQ(party.slots[0].occupant.profileId, 10);
    EXPECT_EQ(party.slots[1].slotIndex, 1);
    // Set as soon as the party is asked for, because the handler takes the host result below only
    // while a search or team set-up is active.
    EXPECT_TRUE(GSPeerSim::IsAutoMatchActive());

    // The party service's host result names the party.
    Corvex::AdvertisementHostEvent hosted;
    hosted.info.result = 0;
    hosted.info.matchId = 77;
    hosted.info.matchInfo.advertisement = party;
    rig.handler->OnOnlineEvent(hosted);
    EXPECT_EQ(GSPeerSim::GetPartyId(), 77u);
    // A game match hosted while no search runs is none of the team's.
    Corvex::AdvertisementHostEvent game = hosted;
    // Only the id and session type differ from the party's result. Type 0 without a running search
    // must neither replace party 77 nor route a connection.
    game.info.matchId = 90;
    game.info.matchInfo.advertisement.sessionType = 0;
    rig.handler->OnOnlineEvent(game);
    EXPECT_EQ(GSPeerSim::GetPartyId(), 77u);
    EXPECT_TRUE(rig.app.routedConnections.empty());

    const std::string type = std::to_string(Corvex::kInvitationTypePartySession);
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_InviteOrCancel(u"bRYN", true, 0));
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_InviteOrCancel(u"Corra", true, 0)); // not a friend
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_InviteOrCancel(u"Nobody", true, 0));
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_InviteOrCancel(u"", true, 0));
    rig.lobby.HandleInputEvent(LobbyInputEvent_TA_InviteOrCancel(u"Bryn", false, 0));
    // Five requests give two calls: "bRYN" finds profile 20 despite its letter case, the
    // non-friend, the unknown and the empty name are dropped, and the cancel goes out by profile
    // without a party.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"extend " + type + " 77 20", "cancel " + type + " 20"}));
    rig.services.Activate();
}

// A search alone hosts a party of two places of its own first (polling
// without a party is refused); the think step starts polling once that
// party is up.
TEST(GameSpyAutoMatchHandler, ASearchAloneHostsAPartyOfItsOwnFirst)
{
    AutoMatchRig rig;
    TeamInviteAds ads;
    OnlineMatchContext::Get().Register(&rig.services, nullptr, &ads);
    // One request stands for the player's search without a team; the party is hosted at once, in
    // the same call.
    rig.lobby.HandleInputEvent(LobbyInputEvent(LIE_StartAutoMatch));
    ASSERT_EQ(ads.hosted.size(), 1u);
    const Corvex::MatchAdvertisementInfo& party = ads.hosted.front().advertisement;
    EXPECT_EQ(party.sessionType, 1);
    ASSERT_EQ(party.slots.Count(), 2u);
    EXPECT_EQ(party.slots[0].occupant.profileId, 10);
    // The second place is left open for the opponent that the search is to find.
    EXPECT_EQ(party.slots[1].occupant.profileId, -1);
    // The search counts as active although polling has not begun, so the party's host result is
    // recognised when it comes.
    EXPECT_TRUE(GSPeerSim::IsAutoMatchActive());
    rig.services.Activate();
}

// An invitation into a party is kept and raised with the inviter's name
// (bounded, control characters dropped); while invitations are taken it is
// accepted and its party joined as a team member, and the join shows the
// team (LOE_TA_Invited); else it is declined. Broken ones are no team's.
// The replies to invitations, sent and received, are traced as the answer
// they carry: accept or deny.
TEST(GameSpyAutoMatchHandler, InvitationRepliesAreTracedAsTheirAnswer)
{
    struct Case {
        // True for an answer that came in, false for one that was sent. The two are different
        // event types with the same reply field.
        bool received;
        int32_t reply;
        const char* traced;
    };
    const Case cases[] = {{false, 1, "Sent accept invitation"},
                          {false, 0, "Sent deny invitation"},
                          {true, 1, "Got accept invitation"},
                          {true, 0, "Got deny invitation"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traced);
        AutoMatchRig rig;
        db::CaptureSink sink;
        if (c.received) {
            Corvex::ReplyToInvitationReceivedEvent event;
            event.info.invitationReply = c.reply;
            rig.handler->OnOnlineEvent(event);
        } else {
            Corvex::ReplyToInvitationEvent event;
            event.info.invitationReply = c.reply;
            rig.handler->OnOnlineEvent(event);
        }
        // Looks for the text anywhere in the trace, so the rest of the line may change, but not
        // the words for direction and answer.
        EXPECT_TRUE(sink.Contains(c.traced));
    }
}

TEST(GameSpyAutoMatchHandler, APartyInvitationIsAcceptedAndJoinedOrDeclined)
{
    const std::string type = std::to_string(Corvex::kInvitationTypePartySession);
    // One arriving invitation with what it should cause: the reply sent, the parties joined, and
    // the trace. Empty lists mean the services hear nothing of it.
    struct Case {
        const char* what;
        bool invitable;
        Corvex::ExtendInvitationReceivedEvent arrival;
        std::vector<std::string> calls;
        std::vector<int64_t> joined;
        std::string traced; // the log's line of the invitation; empty: not raised
    };
    // 100 characters, well past the 64 that are kept, so the cut shows in the traced name. In the
    // first case the character \x01 is dropped from the middle and leaves "Ansel".
    const std::u16string longName(100, u'x');
    const Case cases[] = {
        {"accepted and joined",
         true,
         TeamInviteArrival(Corvex::kInvitationTypePartySession, 77, 11, u"An\x01sel"),
         {"reply " + type + " 11 1"},
         {77},
         "'Ansel' into party 77"},
        {"a long name is bounded",
         true,
         TeamInviteArrival(Corvex::kInvitationTypePartySession, 78, 11, longName),
         {"reply " + type + " 11 1"},
         {78},
         "'" + std::string(64, 'x') + "' into party 78"},
        {"declined while not invitable",
         false,
         TeamInviteArrival(Corvex::kInvitationTypePartySession, 77, 11, u"Ansel"),
         {"reply " + type + " 11 0"},
         {},
         "'Ansel' into party 77"},
        {"no party named", true, TeamInviteArrival(Corvex::kInvitationTypePartySession, 0, 11, u"Ansel"), {}, {}, ""},
        {"no inviter named", true, TeamInviteArrival(Corvex::kInvitationTypePartySession, 77, 0, u"Ansel"), {}, {}, ""},
        {"a match invitation", true, TeamInviteArrival(1, 77, 11, u"Ansel"), {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoMatchRig rig;
        TeamInviteFakes fakes;
        TeamInviteAds ads;
        db::CaptureSink sink;
        OnlineMatchContext::Get().Register(&rig.services, nullptr, &ads);
        // The willingness is set through the lobby like a player's choice, and the recordings are
        // then cleared so that this request is not counted.
        rig.lobby.HandleInputEvent(LobbyInputEvent_TA_Invitable(c.invitable));
        rig.Clear();
        rig.handler->OnOnlineEvent(c.arrival);
        EXPECT_EQ(fakes.calls, c.calls);
        EXPECT_EQ(ads.joined, c.joined);
        const std::vector<std::string> lines = sink.Texts();
        const auto raised = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            return line.rfind("Got a team invitation", 0) == 0;
        });
        if (c.traced.empty()) {
            // A broken invitation is not even announced: no trace line may begin with the text.
            EXPECT_EQ(raised, lines.end());
        } else {
            EXPECT_TRUE(sink.Contains("Got a team invitation from " + c.traced));
        }
        // The team shows once the party is joined, not before.
        EXPECT_EQ(std::count(rig.listener.codes.begin(), rig.listener.codes.end(), LOE_TA_Invited), 0);
        if (!c.joined.empty()) {
            // The join is made with one reservation, for local profile 10.
            EXPECT_EQ(ads.joinedAs, std::vector<int64_t>{10});
            // Team mode is on before the join is answered, because the join result has to know
            // that it brings a team and not a lone search.
            EXPECT_TRUE(GSPeerSim::IsTeamMode());
            // The fake sends no result, so it is posted by hand as a success of party type 1; only
            // then does the team show.
            rig.handler->OnOnlineEvent(AutoMatchJoin(Corvex::AdvertisementJoinEvent::R_Success, 1, c.joined[0]));
            EXPECT_EQ(GSPeerSim::GetPartyId(), static_cast<uint64_t>(c.joined[0]));
            EXPECT_EQ(std::count(rig.listener.codes.begin(), rig.listener.codes.end(), LOE_TA_Invited), 1);
        }
        // The answer used the invitation up: a second answer sends nothing.
        fakes.calls.clear();
        // Goes straight to the library's peer, past the handler. After a broken invitation it must
        // be silent as well, since none was stored to answer.
        GSPeer::TeamReplyInvite(true);
        EXPECT_TRUE(fakes.calls.empty());
        rig.services.Activate();
    }
}

} // namespace
