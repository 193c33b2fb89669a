/*
 * Drives the lobby's online side by hand and compares what comes out of it. Input events and
 * service answers go in; a recording listener and a recording handler keep the resulting events in
 * vectors that are compared whole, so an extra event fails like a missing one. Requests to the
 * network stay queued as jobs, which the tests count and remove. Several pieces are shared by the
 * whole process, such as the patch service, the game services, the file aliases and the network
 * manager; a test that sets one puts it back, or the next test would meet it.
 */
#include "Src/Lobby/LobbyGameSpy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"
#include "Engine/GameSpy/GSPatcher.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/ModInfo.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"
#include "Src/Lobby/CorvexListeners.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/GameSpyID.h"
#include "Src/Lobby/GameSpyLobbyHandlers.h"
#include "Src/Lobby/GameSpyPlayerStats.h"
#include "Src/Lobby/GamespyMessageHandler.h"
#include "Src/Lobby/Presence.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/WorldwideChatService.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/WorldwideStatsPostingService.h"

namespace {

// What a listener heard: the codes, and the ids of the game list's reports.
class GameSpyTestListener final : public Lobby::LobbyListener {
public:
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        // Each code is kept, also those with no case below, so an empty codes vector proves that
        // nothing at all was posted.
        codes.push_back(event.GetCode());
        switch (event.GetCode()) {
        case LOE_RoomGameAdded:
        case LOE_RoomGameUpdated:
            // Only the id is copied, which leaves nothing here depending on how long the event's
            // game lives.
            games.push_back(static_cast<const LobbyOutputEvent_RoomGame&>(event).game->GetId());
            break;
        case LOE_RoomGameRemoved:
            removed.push_back(static_cast<const LobbyOutputEvent_RoomGameRemoved&>(event).gameId);
            break;
        case LOE_LogInResult: logins.push_back(static_cast<const LobbyOutputEvent_LogInResult&>(event).value); break;
        case LOE_PatchQueryResult: {
            const auto& patch = static_cast<const LobbyOutputEvent_PatchQueryResult&>(event);
            // Answer and version are joined into one text: "yes 1.2", or just "no " when the
            // version is empty.
            patches.push_back(std::u16string(patch.available ? u"yes " : u"no ") + patch.version);
            break;
        }
        case LOE_Friend_Result: {
            const auto& result = static_cast<const LobbyOutputEvent_Friend_Result&>(event);
            // The second flag follows from the result being nonzero, not from its meaning; the
            // friend results further down show 1 and 4 both setting it.
            friendResults.emplace_back(result.add, result.failed);
            break;
        }
        case LOE_Friend_List: {
            const auto& list = static_cast<const LobbyOutputEvent_Friend_List&>(event);
            // A new list replaces the last one, so the vectors show only the latest report.
            friendNames = list.names;
            friendStatuses = list.statuses;
            break;
        }
        case LOE_GamePlayerDestroyed: {
            const auto& gone = static_cast<const LobbyOutputEvent_GamePlayerDestroyed&>(event);
            destroyed.push_back({gone.slot, gone.host, gone.local, gone.reason});
            break;
        }
        default: break;
        }
    }
    // The defaulted comparison lets whole vectors of departures be compared in one check.
    struct Destroyed {
        int32_t slot;
        bool host;
        bool local;
        int32_t reason;
        friend bool operator==(const Destroyed&, const Destroyed&) = default;
    };
    std::vector<int32_t> codes;
    std::vector<uint64_t> games;
    std::vector<uint64_t> removed;
    std::vector<int32_t> logins;
    std::vector<std::u16string> patches;
    std::vector<std::pair<bool, bool>> friendResults;
    std::vector<std::u16string> friendNames;
    std::vector<std::u16string> friendStatuses;
    std::vector<Destroyed> destroyed;
};

// A GameSpy handler that records the types it hears, and input codes.
class GameSpyTestHandler final : public LobbyGameSpy::GameSpyHandler {
public:
    explicit GameSpyTestHandler(Lobby& lobby) : GameSpyHandler(lobby) {}
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        // Codes are kept for the lobby's own follow-up requests too, such as the friends list
        // being read again after a friend result.
        inputs.push_back(event.GetCode());
        if (event.GetCode() == LIE_ChatInfoMessage) {
            const auto& info = static_cast<const LobbyInputEvent_ChatInfoMessage&>(event);
            infoChannels.push_back(info.channel);
            // A null message is kept as an empty text, since building a string from a null pointer
            // is undefined.
            infoTexts.push_back(info.message != nullptr ? info.message : u"");
        }
    }
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }
    void OnGameSpyEvent(const GameSpyEvent& event) override
    {
        types.push_back(event.type);
        // values[0] is the kind of chat: 0 for a room line, 1 for a whisper, 2 for a line within
        // the session.
        if (event.type == GSE_Chat) chats.push_back({event.values[0], event.texts[0], event.texts[1]});
        if (event.type == GSE_RoomAdded) rooms.emplace_back(event.texts[0], event.values[0]);
        // values[2] holds the lobby's own result code for the join, already mapped from the
        // service's.
        if (event.type == GSE_RoomJoined) joins.push_back(event.values[2]);
    }
    struct Chat {
        int32_t kind;
        std::u16string sender;
        std::u16string text;
        friend bool operator==(const Chat&, const Chat&) = default;
    };
    std::vector<int32_t> inputs;
    std::vector<int32_t> infoChannels;
    std::vector<std::u16string> infoTexts;
    std::vector<int32_t> types;
    std::vector<Chat> chats;
    std::vector<std::pair<std::u16string, int32_t>> rooms;
    std::vector<int32_t> joins;
};

// The host id matters to the game list: with -1 the advertisement has no owner and is left out.
Corvex::MatchAdvertisementInfo GameSpyTestAdvertisement(int64_t matchId, int64_t host = 5)
{
    Corvex::MatchAdvertisementInfo advertisement;
    advertisement.matchId = matchId;
    advertisement.hostProfileId = host;
    advertisement.name = Corvex::WideString(u"Game");
    return advertisement;
}

// ---- the game description

class GameSpyDescription : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(mod.Name, sizeof mod.Name, "zubr");
        std::snprintf(mod.ModVersion, sizeof mod.ModVersion, "2.5");
        std::u16string(u"Zubr").copy(mod.UIName, 4);
        info.SetPlayerCount(5);
        // Five seats give the counts checked below: the human, remote, AI and missing seats are 4
        // places with 3 taken, and the observer is counted apart as 1 of 1.
        const PlayerType types[] = {PlayerType::Human, PlayerType::Remote, PlayerType::AI, PlayerType::Observer,
                                    PlayerType::Missing};
        for (uint32_t i = 0; i < 5; ++i) info.GetPlayer(i).type = types[i];
        info.SetGameName(u"Night raid");
        // The services are reached through one shared pointer. TearDown clears it, as the fake
        // dies with the fixture.
        GameInfoServices::Set(&services);
    }
    void TearDown() override { GameInfoServices::Set(nullptr); }
    // The ids the description's win conditions read back as.
    static std::vector<int32_t> WinIds(const LobbyGameSpyGameDescription& description)
    {
        // Names are dropped, because only the ids can be compared with the game info's list.
        std::vector<std::pair<int32_t, LocString>> wins;
        description.GetWinConditions(wins);
        std::vector<int32_t> ids;
        for (const auto& win : wins) ids.push_back(win.first);
        return ids;
    }
    ModInfo mod;
    FakeServices services;
    // Refers into services, so it has to stay declared after it.
    FakeRaces& races = services.rules;
    GameInfo info;
};

TEST_F(GameSpyDescription, UpdateWritesListsThatReadBackAndDropsThoseGone)
{
    info.SetOptions({{1, 2}, {2, 1}, {5, 3}});
    // Two conditions are asked for and the rules add one, hence the 3 below; the empty list later
    // comes out as 1 for the same reason.
    info.SetWinConditions({7, 8});
    LobbyGameSpyGameDescription description;
    description.UpdateFromGameInfo(info, mod, races);
    std::vector<GameOption> options;
    description.GetOptions(options);
    // The lists are stored as numbered keys, oid0 with oc0 and so on, and come back in the order
    // they were written.
    EXPECT_EQ(options, (std::vector<GameOption>{{1, 2}, {2, 1}, {5, 3}}));
    ASSERT_EQ(info.GetWinConditions().size(), 3u); // the rules force one more
    EXPECT_EQ(WinIds(description), info.GetWinConditions());
    EXPECT_EQ(description.GetGameName(), u"Night raid");
    EXPECT_EQ(description.GetMaxPlaces(), 4);
    EXPECT_EQ(description.GetPlacesTaken(), 3);
    EXPECT_EQ(description.GetObserverPlaces(), 1);
    EXPECT_EQ(description.GetObserversPresent(), 1);
    EXPECT_EQ(description.GetSessionDesc().portValue, 6112);
    EXPECT_EQ(std::u16string(description.GetModName()), u"zubr");
    EXPECT_EQ(description.GetModDisplayName(), u"Zubr");

    // Shorter lists: nothing of the longer ones is reported any more.
    info.SetOptions({{2, 0}});
    info.SetWinConditions({});
    // The same description is updated again, with one option where there were three. The reader
    // counts up from 0 until a pair is incomplete, so leftovers under 1 and 2 would be read as two
    // more options.
    description.UpdateFromGameInfo(info, mod, races);
    // GetOptions appends, so the former result has to be cleared first.
    options.clear();
    description.GetOptions(options);
    EXPECT_EQ(options, (std::vector<GameOption>{{2, 0}}));
    ASSERT_EQ(info.GetWinConditions().size(), 1u);
    EXPECT_EQ(WinIds(description), info.GetWinConditions());
    int32_t value = 0;
    // oid2 held the third option's id and wid1 the second win condition's; both must be gone from
    // the session, not merely skipped.
    EXPECT_FALSE(description.GetSessionDesc().GetValue(u"oid2", value));
    EXPECT_FALSE(description.GetSessionDesc().GetValue(u"wid1", value));
}

TEST_F(GameSpyDescription, TheHostsListsReachAnotherPlayerThroughTheAdvertisement)
{
    info.SetOptions({{1, 2}, {5, 3}});
    info.SetWinConditions({7});
    LobbyGameSpyGameDescription hosted;
    hosted.UpdateFromGameInfo(info, mod, races);
    Corvex::MatchAdvertisementInfo advertisement = GameSpyTestAdvertisement(40);
    // The keyed values travel as one text in the advertisement's options. This is the whole route
    // by which another player learns the host's options and win conditions.
    const std::string text = hosted.GetSessionDesc().WriteKeyedValues();
    advertisement.options = Corvex::NarrowString(text.c_str());

    // Built from the advertisement alone, as a joining player would have it.
    const LobbyGameSpyGameDescription seen(LobbyGameSpyGameDescription::SessionFromAdvertisement(advertisement));
    std::vector<GameOption> options;
    seen.GetOptions(options);
    EXPECT_EQ(options, info.GetOptions());
    EXPECT_EQ(WinIds(seen), info.GetWinConditions());
}

TEST_F(GameSpyDescription, ListsEndAtTheFirstIncompletePairAndAppend)
{
    GSLobbySessionDesc session;
    session.SetValue(u"oid0", 1);
    session.SetValue(u"oc0", 2);
    session.SetValue(u"oid1", 3); // no choice: the list ends here
    // This pair is complete but lies behind the gap at 1, so it is never reached.
    session.SetValue(u"oid2", 4);
    session.SetValue(u"oc2", 5);
    session.SetValue(u"wid0", 9); // a name of the wrong kind
    // The name is stored as a number where a text is expected, which makes the pair incomplete and
    // ends the win list at its first entry.
    session.SetValue(u"wn0", 9);
    const LobbyGameSpyGameDescription description(session);
    // An entry is put in beforehand to show that reading adds to the list and keeps what is there.
    std::vector<GameOption> options{{99, 0}};
    description.GetOptions(options);
    EXPECT_EQ(options, (std::vector<GameOption>{{99, 0}, {1, 2}}));
    std::vector<std::pair<int32_t, LocString>> wins;
    description.GetWinConditions(wins);
    EXPECT_TRUE(wins.empty());
    options.clear();
    // A description with no keyed values adds nothing.
    LobbyGameSpyGameDescription().GetOptions(options);
    EXPECT_TRUE(options.empty());
}

TEST_F(GameSpyDescription, AnAdvertisementGivesTheGameAndItsKeyedValues)
{
    // The id needs more than 32 bits, so a cut to the low half would read back as 2.
    Corvex::MatchAdvertisementInfo advertisement = GameSpyTestAdvertisement(0x100000002);
    advertisement.mapName = Corvex::WideString(u"Ridge");
    advertisement.maxPlayers = 4;
    advertisement.passworded = true;
    Corvex::SlotInfo hostSlot;
    // This matches the advertisement's host profile, 5 by default, which makes the slot the
    // host's; its firstValue16 of 3 is what GetHostValue returns.
    hostSlot.occupant.profileId = 5;
    hostSlot.firstValue16 = 3;
    // The second slot keeps its default occupant and is not counted: one place taken. The 4 places
    // come from maxPlayers, not from the two slots listed.
    Corvex::SlotInfo open;
    advertisement.slots.PushBack(hostSlot);
    advertisement.slots.PushBack(open);
    GSLobbySessionDesc keyed;
    keyed.SetValue(u"oid0", 1);
    keyed.SetValue(u"oc0", 2);
    const std::string text = keyed.WriteKeyedValues();
    advertisement.options = Corvex::NarrowString(text.c_str());

    const LobbyGameSpyGameDescription description(LobbyGameSpyGameDescription::SessionFromAdvertisement(advertisement));
    EXPECT_EQ(description.GetId(), 0x100000002u);
    EXPECT_EQ(description.GetScenarioName(), u"Ridge");
    EXPECT_EQ(description.GetMaxPlaces(), 4);
    EXPECT_EQ(description.GetPlacesTaken(), 1);
    EXPECT_EQ(description.GetHostValue(), 3);
    EXPECT_TRUE(description.HasPassword());
    std::vector<GameOption> options;
    description.GetOptions(options);
    EXPECT_EQ(options, (std::vector<GameOption>{{1, 2}}));

    // The first entry is well formed, but the second has no value, and the whole text is dropped
    // rather than read up to the break.
    advertisement.options = Corvex::NarrowString("ioid0=1;ioc0"); // broken: no keyed values at all
    options.clear();
    LobbyGameSpyGameDescription(LobbyGameSpyGameDescription::SessionFromAdvertisement(advertisement))
        .GetOptions(options);
    EXPECT_TRUE(options.empty());
}

// ---- the game list

TEST(GameSpyGameList, UpdatesReportEveryGameAndEachRemovalOnce)
{
    SendingLobby lobby;
    GameSpyTestListener heard;
    lobby.AddListener(&heard);
    // The map lives across the steps, because a removal is found by comparing a new list with what
    // the last one left here.
    std::map<uint64_t, Corvex::MatchAdvertisementInfo> games;
    struct Step {
        const char* what;
        std::vector<Corvex::MatchAdvertisementInfo> found;
        std::vector<uint64_t> added;
        std::vector<uint64_t> removed;
        size_t listed;
    };
    // Reports follow the list entries, while the map holds one entry for each id. With 1, 3, 3 the
    // listener hears 1, 3, 3 but two games are listed. When 1 is missing from the next list, it is
    // reported removed, and the list after that no longer mentions it.
    const Step steps[] = {
        {"first list, one without owner", {GameSpyTestAdvertisement(1), GameSpyTestAdvertisement(2, -1)}, {1}, {}, 1},
        {"the same again", {GameSpyTestAdvertisement(1)}, {1}, {}, 1},
        {"one listed twice",
         {GameSpyTestAdvertisement(1), GameSpyTestAdvertisement(3), GameSpyTestAdvertisement(3)},
         {1, 3, 3},
         {},
         2},
        {"one gone", {GameSpyTestAdvertisement(3)}, {3}, {1}, 1},
        {"empty", {}, {}, {3}, 0},
        {"empty again", {}, {}, {}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        heard.games.clear();
        heard.removed.clear();
        // For the empty steps the count is 0 and data() may be null, so the pointer must not be
        // read then.
        UpdateGameSpyGameList(lobby, games, step.found.data(), step.found.size());
        EXPECT_EQ(heard.games, step.added);
        EXPECT_EQ(heard.removed, step.removed);
        EXPECT_EQ(games.size(), step.listed);
    }
    lobby.RemoveListener(&heard);
}

TEST(GameSpyGameList, AListBeyondItsBoundIsCut)
{
    SendingLobby lobby;
    std::map<uint64_t, Corvex::MatchAdvertisementInfo> games;
    std::vector<Corvex::MatchAdvertisementInfo> found;
    // Offers five games more than the bound, with ids from 1 up.
    for (int64_t id = 1; id <= static_cast<int64_t>(GameSpyInLobbyHandler::kMaxListedGames) + 5; ++id)
        found.push_back(GameSpyTestAdvertisement(id));
    UpdateGameSpyGameList(lobby, games, found.data(), found.size());
    // The bound holds for the map, so a long answer from the service cannot make it grow further.
    EXPECT_EQ(games.size(), GameSpyInLobbyHandler::kMaxListedGames);
}

TEST(GameSpyInLobby, ListingNeedsALoginAndAStopStartsAFreshSearch)
{
    FakeOnlineMatch match;
    SendingLobby lobby;
    GameSpyInLobbyHandler handler(lobby);
    GameSpyTestListener listener;
    lobby.AddListener(&listener);
    EXPECT_TRUE(handler.IsNewSearch());
    // Signed out, the request is answered with a disconnection instead of a list. It still uses up
    // the new-search mark, which only a stop sets again.
    handler.HandleInputEvent(LobbyInputEvent_ListGames(false)); // signed out
    EXPECT_FALSE(handler.IsNewSearch());
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{LOE_Disconnected}));
    handler.HandleInputEvent(LobbyInputEvent(LIE_StopListGames));
    EXPECT_TRUE(handler.IsNewSearch());

    // Signed in: the cached results are read, none yet, nothing posted.
    match.accountSignedIn = true;
    listener.codes.clear();
    handler.HandleInputEvent(LobbyInputEvent_ListGames(false));
    // Quitting a game while searching posts nothing here either.
    handler.HandleInputEvent(LobbyInputEvent(LIE_QuitGame));
    EXPECT_TRUE(listener.codes.empty());
    // A search result reaches the list through the online event.
    Corvex::AdvertisementGetAdvertisementsEvent result;
    result.info.advertisements.PushBack(GameSpyTestAdvertisement(12));
    // The same event class also feeds CorvexAdvertisementListener, which keeps a separate list of
    // its own.
    handler.OnOnlineEvent(result);
    EXPECT_EQ(listener.games, (std::vector<uint64_t>{12}));
    EXPECT_EQ(handler.GetListedGameCount(), 1u);
    lobby.RemoveListener(&listener);
}

// The friends list comes from the platform: each immediate friend with the
// status text of its state; a name another player chose is bounded and
// loses its control characters; without the platform nothing is posted.
TEST(GameSpyInLobby, TheFriendsListComesFromThePlatformWithItsStatusTexts)
{
    SendingLobby lobby;
    GameSpyInLobbyHandler handler(lobby);
    GameSpyTestListener listener;
    lobby.AddListener(&listener);
    // Without the platform and without a login there is no event at all, not even an empty list
    // that would clear the form.
    handler.HandleInputEvent(LobbyInputEvent(LIE_FriendGetList));
    EXPECT_TRUE(listener.codes.empty()) << "no platform";

    SteamIdentity identity;
    identity.steamId = 76561197960266729ull;
    identity.personaName = "Walker";
    // The identity has to be in place before SteamAPI_Init, which the test needs to succeed.
    ASSERT_TRUE(SteamStandIn::SetRunning(identity));
    ASSERT_TRUE(SteamAPI_Init());
    const std::string longName(100, 'n');
    // The last value is the friend's state. The second name holds a control character, which must
    // vanish and leave "Offline"; the third has 100 letters and must come out as 64.
    SteamStandIn::SetFriends({{76561197960266730ull, "Rook", 1},
                              {76561197960266731ull, "Off\x07line", 0},
                              {76561197960266732ull, longName, 6}});
    handler.HandleInputEvent(LobbyInputEvent(LIE_FriendGetList));
    ASSERT_EQ(listener.friendNames.size(), 3u);
    EXPECT_EQ(listener.friendNames[0], u"Rook");
    EXPECT_EQ(listener.friendNames[1], u"Offline");
    EXPECT_EQ(listener.friendNames[2].size(), 64u);
    ASSERT_EQ(listener.friendStatuses.size(), 3u);
    // State 1 takes text 23234 and state 0 text 23235. State 6 has no text, and the friend is
    // still listed with an empty status so that names and statuses keep the same positions.
    EXPECT_EQ(listener.friendStatuses[0], std::u16string(Localizer::GetString(23234).c_str()));
    EXPECT_EQ(listener.friendStatuses[1], std::u16string(Localizer::GetString(23235).c_str()));
    EXPECT_EQ(listener.friendStatuses[2], u"");
    SteamAPI_Shutdown();
    // Taken down in the reverse order of the set-up, so later tests find no platform running.
    SteamStandIn::SetNotRunning();
    lobby.RemoveListener(&listener);
}

// The online service's friends as the in-lobby handler uses them: the
// records it holds and the requests made.
class GameSpyRecordingRelationships final : public Corvex::RelationshipInterface {
public:
    // Registers itself for exactly its own lifetime. The destructor leaves null, not a former
    // registration, so two of these must not overlap.
    GameSpyRecordingRelationships() { OnlineMatchContext::Get().RegisterRelationships(this); }
    ~GameSpyRecordingRelationships() override { OnlineMatchContext::Get().RegisterRelationships(nullptr); }
    // Adds a record as the service would hold it; presence 1 is online and 0 offline.
    void Add(int64_t id, const char16_t* name, int32_t type, int32_t presence = 1)
    {
        Corvex::RelationshipInfo record;
        record.profile.profileId = id;
        record.profile.alias = Corvex::WideString(name);
        record.type = type;
        record.presence.presenceType = presence;
        records.push_back(record);
    }
    bool GetRelationships(NetworkArray<Corvex::RelationshipInfo>& out) override
    {
        // The output is replaced, not added to, so the caller may pass a list it has used before.
        out.Clear();
        for (const Corvex::RelationshipInfo& record : records) out.PushBack(record);
        return true;
    }
    bool GetRelationshipsByType(int32_t type, NetworkArray<Corvex::RelationshipInfo>& out) override
    {
        out.Clear();
        for (const Corvex::RelationshipInfo& record : records) {
            if (record.type == type) out.PushBack(record);
        }
        return true;
    }
    // Single lookups and presence queries fail here, so the handler has to work from the record
    // lists alone.
    bool GetRelationship(int64_t, int64_t, Corvex::RelationshipInfo&) override { return false; }
    int32_t AddFriend(const Corvex::WideString& name) override
    {
        calls.push_back("add " + std::string(name.c_str(), name.c_str() + name.Length()));
        return 1;
    }
    int32_t AcceptFriend(int64_t id) override { return Call("accept", id); }
    int32_t DeclineFriend(int64_t id) override { return Call("decline", id); }
    // The name is not kept; the call is recorded as "ignore 0".
    int32_t Ignore(const Corvex::WideString&) override { return Call("ignore", 0); }
    int32_t ClearRelationship(int64_t id) override { return Call("clear", id); }
    bool GetPresence(Corvex::PresenceInfo&) override { return false; }
    bool GetProfilePresence(int64_t, int64_t, Corvex::PresenceInfo&) override { return false; }
    bool SetPresence(int32_t) override { return false; }
    bool SetPresenceContext(int32_t, int32_t) override { return false; }
    bool SetPresenceProperty(int32_t, int32_t, int32_t) override { return false; }

    std::vector<Corvex::RelationshipInfo> records;
    std::vector<std::string> calls;

private:
    // Records the call as "accept 3" or the like and returns 1, the same nonzero value AddFriend
    // gives.
    int32_t Call(const char* what, int64_t id)
    {
        calls.push_back(std::string(what) + " " + std::to_string(id));
        return 1;
    }
};

// Without the platform the friend commands and the friends list go to the
// online service: adding asks, or answers the other's request; removing
// ends a friendship or a request; names match whatever their case; the
// list holds the friends only, online or offline by their presence, with
// bounded names; nothing is sent or posted while signed out.
TEST(GameSpyInLobby, FriendsWithoutThePlatformAreTheOnlineServicesOwn)
{
    using Service = Corvex::WorldwideRelationshipService;
    SendingLobby lobby;
    GameSpyInLobbyHandler handler(lobby);
    GameSpyTestListener listener;
    lobby.AddListener(&listener);
    FakeOnlineMatch services;
    GameSpyRecordingRelationships relationships;
    relationships.Add(2, u"Bryn", Service::RT_Friend, 1);
    relationships.Add(3, u"Corra", Service::RT_FriendRequestReceived);
    relationships.Add(4, u"Dace", Service::RT_FriendRequestSent);
    relationships.Add(5, u"Wren", Service::RT_Ignored);
    // The control character goes first and the cut to 64 comes after: "Off" plus 61 letters, which
    // is why the name starts with "Offn".
    const std::u16string longName = u"Off\x07" + std::u16string(100, u'n');
    relationships.Add(6, longName.c_str(), Service::RT_Friend, 0);

    // Both a change and a list request are tried signed out; neither may reach the service or the
    // listeners.
    handler.HandleInputEvent(LobbyInputEvent_FriendAddRemove(true, u"Ansel"));
    handler.HandleInputEvent(LobbyInputEvent(LIE_FriendGetList));
    EXPECT_TRUE(relationships.calls.empty()) << "signed out";
    EXPECT_TRUE(listener.codes.empty()) << "signed out";

    services.accountSignedIn = true;
    struct Case {
        bool add;
        const char16_t* name;
        const char* call; // empty: none
    };
    // The record decides what an add becomes. "corra" matches Corra whatever the case, her record
    // is a request received, so the call is "accept 3". Dace's is a request already sent, so
    // adding does nothing, while removing withdraws it with "clear 4".
    const Case cases[] = {
        {true, u"Ansel", "add Ansel"}, // a stranger is asked
        {true, u"corra", "accept 3"},  // who asked first is answered
        {true, u"BRYN", ""},           // a friend already
        {true, u"Dace", ""},           // asked already
        {true, u"Wren", "add Wren"},   // an ignored player is no friend
        {false, u"bryn", "clear 2"},   // a friendship ends
        {false, u"Dace", "clear 4"},   // so does a request
        {false, u"Ansel", ""},         // nothing to end
        {true, u"", ""},               // no name
        {true, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        relationships.calls.clear();
        handler.HandleInputEvent(LobbyInputEvent_FriendAddRemove(c.add, c.name));
        // An empty expectation demands an empty call list, so a case meant to do nothing fails on
        // any call.
        EXPECT_EQ(relationships.calls, *c.call != '\0' ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }

    // The log-on and patch requests beside them are left alone.
    relationships.calls.clear();
    // These codes arrive at the same handler, because the lobby hands its input to more than one;
    // they must not be taken for friend commands.
    for (const int32_t code : {LIE_Initialise, LIE_PatchDownload, LIE_PatchDownloadCancel, LIE_PatchQueryResult})
        handler.HandleInputEvent(LobbyInputEvent(code));
    EXPECT_TRUE(relationships.calls.empty());

    handler.HandleInputEvent(LobbyInputEvent(LIE_FriendGetList));
    // Of the five records two are friends, ids 2 and 6; the requests both ways and the ignored
    // player stay out.
    ASSERT_EQ(listener.friendNames.size(), 2u);
    EXPECT_EQ(listener.friendNames[0], u"Bryn");
    EXPECT_EQ(listener.friendNames[1].size(), 64u);
    EXPECT_EQ(listener.friendNames[1].substr(0, 4), u"Offn");
    ASSERT_EQ(listener.friendStatuses.size(), 2u);
    // The service's presence 1 takes text 23238 and its 0 text 23234. The platform's list uses
    // other texts for the same two numbers.
    EXPECT_EQ(listener.friendStatuses[0], std::u16string(Localizer::GetString(23238).c_str()));
    EXPECT_EQ(listener.friendStatuses[1], std::u16string(Localizer::GetString(23234).c_str()));
    lobby.RemoveListener(&listener);
}

// ---- the lobby and its message handler

// The greeting the lobby form adds when a room join is reported stays in
// the room's chat: the chat of the room left is emptied before the report.
class GameSpyGreetingListener final : public Lobby::LobbyListener {
public:
    explicit GameSpyGreetingListener(Lobby& lobby) : m_lobby(lobby) {}
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        if (event.GetCode() == LOE_RoomJoinResult) {
            // Calls back into the lobby while the lobby is still delivering the join result, so
            // the lobby must be ready for input at that point.
            m_lobby.HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatRoom, u"Lobby", u"Welcome"));
        } else if (event.GetCode() == LOE_Chat) {
            const auto& chat = static_cast<const LobbyOutputEvent_Chat&>(event);
            if (chat.channel != kLobbyChatRoom) return;
            // The event brings all lines of the channel, not just the new one, so the former texts
            // are replaced.
            texts.clear();
            if (chat.lines != nullptr) {
                for (const LobbyChatLine& line : *chat.lines) texts.push_back(line.text);
            }
        }
    }
    std::vector<std::u16string> texts;

private:
    Lobby& m_lobby;
};

TEST(LobbyGameSpy, TheGreetingOfAJoinedRoomStaysInItsChat)
{
    GameInfoApplication app;
    LobbyGameSpy lobby;
    GameSpyGreetingListener listener(lobby);
    lobby.AddListener(&listener);
    // Stands for the chat of the room being left; it must be gone after the join.
    lobby.HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatRoom, u"", u"from the room before"));
    GameSpyEvent joined(GSE_RoomJoined);
    joined.values[1] = 7;
    lobby.OnGameSpyEvent(joined);
    // Asks for the chat once more after the join is done. Emptying the channel after the report
    // would lose the greeting, and not emptying it would show both lines.
    lobby.HandleInputEvent(LobbyInputEvent_RequestChat(kLobbyChatRoom));
    EXPECT_EQ(listener.texts, std::vector<std::u16string>{u"Welcome"});
    lobby.RemoveListener(&listener);
}

TEST(GameSpyMessageHandler, DisconnectionTextsAndServerListErrorsMapByTable)
{
    struct Reason {
        const char16_t* text;
        int32_t code;
    };
    // A known phrase is looked for anywhere in the text: "Closing Link: Excess Flood" gives 3.
    // Null, empty and unmatched texts give 0.
    const Reason reasons[] = {
        {nullptr, 0},
        {u"", 0},
        {u"Closing Link: Excess Flood", 3},
        {u"wrong password on KLINE", 4}, // the table's order decides, not the text's
        {u"Password incorrect", 0},      // case-sensitive
        {u"uniquenick taken", 10},
        {u"logged in from another login", 11},
        {u"Use Detected", 1},
    };
    for (const Reason& r : reasons) {
        // The failure message spells out null by itself, because the length of a null text cannot
        // be taken.
        EXPECT_EQ(LobbyGameSpy::GamespyMessageHandler::DisconnectReason(r.text), r.code)
            << (r.text != nullptr ? std::string(r.text, r.text + std::char_traits<char16_t>::length(r.text)) : "null");
    }
    // Only 2, 3 and 4 have a code of their own, each one lower. Values outside the table, here 5
    // and -1, fall back to 0 like 0 and 1.
    const std::pair<int32_t, int32_t> errors[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {-1, 0}};
    for (const auto& [error, code] : errors) {
        EXPECT_EQ(LobbyGameSpy::GamespyMessageHandler::ServerListErrorCode(error), code) << error;
    }
}

TEST(GameSpyLobby, OnlyTheGameSpyHandlersHearGameSpyEventsAndLoginsMapByCode)
{
    GameInfoApplication app;
    LobbyGameSpy lobby;
    EXPECT_EQ(lobby.GetType(), Lobby::kGameSpy);
    // Two of the 13 handlers are not GameSpy handlers and hear no GameSpy events. The counts are
    // taken before the probe joins them and change with any handler the lobby gains or loses.
    EXPECT_EQ(lobby.GetHandlerCount(), 13u);
    EXPECT_EQ(lobby.GetGameSpyHandlerCount(), 11u);
    auto probe = std::make_unique<GameSpyTestHandler>(lobby);
    // Taken before the move, since the lobby owns the probe from then on; the reference holds as
    // long as the lobby does.
    GameSpyTestHandler& heard = *probe;
    lobby.AddGameSpyHandler(std::move(probe));
    GameSpyTestListener listener;
    lobby.AddListener(&listener);

    LobbyGameSpy::GamespyMessageHandler& library = lobby.GetMessageHandler();
    struct Login {
        bool success;
        int32_t code;
        std::vector<int32_t> posted;
    };
    // A success posts 0 whatever the code, here 7. Of the failures, 1 and 8 are passed on as they
    // are, while 0 and 9 post nothing to the forms.
    const Login logins[] = {{true, 7, {0}}, {false, 0, {}}, {false, 1, {1}}, {false, 8, {8}}, {false, 9, {}}};
    for (const Login& l : logins) {
        listener.logins.clear();
        library.OnConnectResult(l.success, false, l.code);
        EXPECT_EQ(listener.logins, l.posted) << l.success << " " << l.code;
    }
    library.OnDisconnected(u"Duplicate Login");
    EXPECT_EQ(listener.codes.back(), LOE_Disconnected);
    EXPECT_EQ(heard.types.back(), GSE_Disconnected);
    // Five log-ins and one disconnection: the GameSpy event is raised for the log-ins that post
    // nothing as well.
    EXPECT_EQ(heard.types.size(), 6u);

    // Friends: the result's flags, the list read again and a chat line.
    TempFolder texts{"gstexts"};
    // Gives the five messages known texts, one line for each id with a tab between, so that the
    // chat lines below can be told apart.
    texts.Write("Locale/lobby.loc", "23230\tadded\n23231\tremoved\n23236\trefused\n23237\tnot removed\n"
                                    "23239\tfailed\n");
    const Localizer::ResourceList table = Localizer::ResLoadFolder((texts.Path() / "Locale").string().c_str());
    // For an add, 1 shows "added", 0 "refused" and 4 "failed"; for a removal, 1 shows "removed"
    // and 0 "not removed". The posted flag is coarser and is set for both 1 and 4.
    library.OnFriendResult(true, 1);
    library.OnFriendResult(true, 0);
    library.OnFriendResult(true, 4);
    library.OnFriendResult(false, 1);
    library.OnFriendResult(false, 0);
    // Unloaded before the checks, which is fine as the probe holds copies of the texts.
    Localizer::ResUnload(table);
    EXPECT_EQ(listener.friendResults, (std::vector<std::pair<bool, bool>>{
                                          {true, true}, {true, false}, {true, true}, {false, true}, {false, false}}));
    // The list is read again after each of the five results, the failed ones included.
    EXPECT_EQ(std::count(heard.inputs.begin(), heard.inputs.end(), LIE_FriendGetList), 5);
    EXPECT_EQ(heard.infoChannels, (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(heard.infoTexts,
              (std::vector<std::u16string>{u"added", u"refused", u"failed", u"removed", u"not removed"}));
    // An accepted team invitation is raised and shows no message.
    library.OnTeamInviteReply(u"Ally", true, 2);
    EXPECT_EQ(heard.types.back(), GSE_TeamInviteReply);
    // Still the five lines of the friend results; the invitation added none.
    EXPECT_EQ(heard.infoChannels.size(), 5u);

    // A nickname is always valid; a null one gets no answer from the lobby.
    listener.codes.clear();
    lobby.HandleInputEvent(LobbyInputEvent_ValidateNickName(u""));
    lobby.HandleInputEvent(LobbyInputEvent_ValidateNickName(nullptr));
    // Two names were sent and one answer came. The probe still hears both inputs, as the lobby
    // passes them on before or after its own look at the name.
    EXPECT_EQ(std::count(listener.codes.begin(), listener.codes.end(), LOE_NickNameValidation), 1);
    EXPECT_EQ(std::count(heard.inputs.begin(), heard.inputs.end(), LIE_ValidateNickName), 2);
    lobby.RemoveListener(&listener);
}

TEST(GameSpyLobby, LibraryGameEventsAskTheSessionTableOfTheGameList)
{
    // The library names a session by 32 bits while the list uses 64-bit ids, so the lobby has to
    // find the full id in the session table.
    GameInfoApplication app;
    FakeOnlineMatch match;
    match.accountSignedIn = true;
    match.advertised[u"Listed"] = "127.0.0.1:6112"; // its match id is all bits set
    GameSpyTestListener listener;
    {
        LobbyGameSpy lobby;
        lobby.AddListener(&listener);
        LobbyGameSpy::GamespyMessageHandler& library = lobby.GetMessageHandler();
        // -1 has the same low 32 bits as the listed id, so the lookup finds the game.
        library.OnSessionAdded(-1); // the id's low half
        library.OnSessionUpdated(-1);
        library.OnSessionAdded(7); // unknown: nothing
        // A deletion needs no entry in the table: the id is reported as removed even for a game
        // nobody knew.
        library.OnSessionDeleted(7);
        EXPECT_EQ(listener.codes, (std::vector<int32_t>{LOE_RoomGameAdded, LOE_RoomGameUpdated, LOE_RoomGameRemoved}));
        EXPECT_EQ(listener.removed, (std::vector<uint64_t>{7}));
        lobby.RemoveListener(&listener);
    }
    // The table is shared by the process, and its entries must not outlast the lobby that filled
    // it.
    GSLobbySessionDesc desc;
    EXPECT_FALSE(GSPeer::SessionGetDesc(0xFFFFFFFFu, desc)); // the table went with the lobby
}

// Accepts a check and never answers by itself; the test decides with GSPatcher::Answer when the
// answer comes, if at all.
class GameSpyPatchService final : public GSPatcher::Service {
public:
    bool StartCheck(int32_t, const std::u16string&, int32_t) override { return true; }
};

TEST(GameSpyLobby, PatchCheckAnswersAtOnceOrLaterButNeverAfterTheLobby)
{
    GameInfoApplication app;
    GameSpyTestListener listener;
    {
        LobbyGameSpy lobby;
        lobby.AddListener(&listener);
        lobby.HandleInputEvent(LobbyInputEvent(LIE_CheckForPatch)); // no patch service
        // The refused check is answered within the same call, with no version.
        EXPECT_EQ(listener.patches, (std::vector<std::u16string>{u"no "}));

        GameSpyPatchService service;
        GSPatcher::RegisterService(&service);
        lobby.HandleInputEvent(LobbyInputEvent(LIE_CheckForPatch));
        // The check is under way, so the count stays at the one answer from before.
        EXPECT_EQ(listener.patches.size(), 1u);
        GSPatcher::Answer(true, u"1.2", u"patch:x");
        // The answer's version reaches the form; its third argument is not part of the recorded
        // text.
        EXPECT_EQ(listener.patches, (std::vector<std::u16string>{u"no ", u"yes 1.2"}));
        lobby.HandleInputEvent(LobbyInputEvent(LIE_CheckForPatch));
        lobby.RemoveListener(&listener);
        lobby.AddListener(&listener);
        // The lobby goes with its check still under way.
        GSPatcher::RegisterService(nullptr);
        GSPatcher::RegisterService(&service);
        lobby.HandleInputEvent(LobbyInputEvent(LIE_CheckForPatch));
        lobby.RemoveListener(&listener);
    }
    // This check was started by a lobby that no longer exists. The count of 2 shows that the
    // answer is dropped and calls nothing of it.
    GSPatcher::Answer(true, u"1.3", u"");
    EXPECT_EQ(listener.patches.size(), 2u);
    GSPatcher::RegisterService(nullptr);
}

// ---- the game set-up handler

class GameSpySetup : public ::testing::Test {
protected:
    // Slot 0 is a human with peer key 1, slot 1 a remote player with 2, slot 2 an observer with 3.
    // The cases choose who is local by setting match.localPeer to one of these keys.
    void SetUp() override
    {
        app.gameInfo.SetPlayerCount(3);
        app.gameInfo.GetPlayer(0).type = PlayerType::Human;
        app.gameInfo.GetPlayer(0).peerKey = 1;
        app.gameInfo.GetPlayer(1).type = PlayerType::Remote;
        app.gameInfo.GetPlayer(1).peerKey = 2;
        app.gameInfo.GetPlayer(2).type = PlayerType::Observer;
        app.gameInfo.GetPlayer(2).peerKey = 3;
        // The departure tests run inside a match; who is local and who hosts is set case by case.
        match.inMatch = true;
        lobby.AddListener(&listener);
    }
    void TearDown() override { lobby.RemoveListener(&listener); }

    static Net::DestroyPeerEvent Departure(int32_t peer)
    {
        Net::DestroyPeerEvent gone;
        gone.peerId = peer;
        return gone;
    }

    GameInfoApplication app;
    FakeOnlineMatch match;
    SendingLobby lobby;
    GameSpyGameSetupHandler handler{lobby};
    GameSpyTestListener listener;
};

TEST_F(GameSpySetup, ADepartureIsReportedAndAHostMigrationIsNot)
{
    struct Case {
        const char* what;
        uint64_t localPeer;
        bool host;
        int32_t departed;
        std::vector<GameSpyTestListener::Destroyed> posted;
    };
    // The slot and the host flag describe the local player's seat, not the one who left. In the
    // first case peer 2 leaves while peer 1 is local, and slot 0 is posted with host set and local
    // unset. In the second the departed peer is the local one, so slot 1 comes with local set. The
    // reason is 3 in both.
    const Case cases[] = {
        {"another player leaves the host", 1, true, 2, {{0, true, false, 3}}},
        {"the local player is gone", 2, false, 2, {{1, false, true, 3}}},
        {"an observer hears nothing", 3, false, 2, {}},
        {"no seat of ours", 9, false, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener.destroyed.clear();
        // The handler compares the departed peer with this key and looks up the local seat by it;
        // 9 belongs to no seat, so nothing is posted.
        match.localPeer = c.localPeer;
        match.host = c.host;
        handler.OnNetEvent(Departure(c.departed));
        EXPECT_EQ(listener.destroyed, c.posted);
    }
    // Host migration (7) and an unknown kind (2) report no departure.
    match.localPeer = 1;
    listener.destroyed.clear();
    handler.OnNetEvent(Net::HostMigrationEvent());
    // A bare event with another kind must be recognised by its kind and never be read as a
    // departure.
    handler.OnNetEvent(Net::Event(2));
    EXPECT_TRUE(listener.destroyed.empty());
}

TEST_F(GameSpySetup, TheDescriptionFollowsTheGameOnlyWhileHostingInTheLobby)
{
    app.gameInfo.SetGameName(u"Hosted");
    FakeServices services; // no mod: the description stays as it is
    GameInfoServices::Set(&services);
    match.host = false;
    // The game has a name, but this machine is not the host, so its description keeps the empty
    // name.
    handler.HandleInputEvent(LobbyInputEvent_GameSettingsUpdate(0));
    EXPECT_EQ(handler.GetDescription().GetGameName(), u"");
    GameInfoServices::Set(nullptr);
}

// ---- the online-service listeners

class GameSpyListeners : public ::testing::Test {
protected:
    void SetUp() override
    {
        Corvex::NetworkSettings settings;
        // The manager has to exist before the listeners and handlers ask it for its services;
        // TearDown destroys it again.
        Corvex::NetworkManager::Create(settings, 0, nullptr);
        auto probe = std::make_unique<GameSpyTestHandler>(lobby);
        heard = probe.get();
        lobby.AddGameSpyHandler(std::move(probe));
        // The listeners under test are built without naming a lobby; what they raise reaches the
        // probe through this pointer.
        app.lobby = &lobby;
    }
    void TearDown() override
    {
        // Cleared while the lobby still lives, so nothing posted during the manager's shutdown
        // finds it.
        app.lobby = nullptr;
        Corvex::NetworkManager::Destroy();
    }
    GameInfoApplication app;
    LobbyGameSpy lobby;
    // Owned by the lobby and valid until the lobby goes; the tests only read from it.
    GameSpyTestHandler* heard = nullptr;
};

// A room is a chat channel: joining one leaves every other joined channel
// first; an unknown room or the one already joined starts nothing, though
// asking for the room already joined answers the join again (the online
// lobby shown anew after a game fills its room from that answer).
TEST_F(GameSpyListeners, JoiningARoomLeavesTheOthersAndJoinsItOnce)
{
    FakeOnlineMatch match;
    match.accountSignedIn = true;
    Corvex::NetworkManagerInternal* manager = Corvex::NetworkManagerInternal::InternalInstance();
    ASSERT_NE(manager, nullptr);
    Corvex::WorldwideChatService& chat = manager->GetChatService();
    Corvex::ChatGetChatChannelsEvent::Info list;
    list.result = 0;
    for (int32_t id : {5, 6, 7}) {
        Corvex::ChatChannel channel;
        channel.channelId = id;
        channel.name = u"room";
        list.channels.PushBack(channel);
    }
    // JoinRoom accepts listed channels only, so the list has to arrive before any join is tried.
    chat.OnChannelsFetched(list);
    // Puts the player in room 5 as if the service had confirmed it, with no other members.
    chat.OnChannelJoined(5, NetworkArray<Corvex::ProfileInfo>());
    // Counts the calls of one name still queued. No answer arrives in this test, so a started call
    // stays countable.
    auto jobs = [&](const char* name) {
        NetworkArray<Corvex::AsyncJob*> found;
        manager->GetCallDriver().GetJobs(found, name, false);
        return found.Count();
    };
    GameSpyInLobbyHandler handler(lobby);
    EXPECT_FALSE(handler.JoinRoom(99)); // not listed
    EXPECT_EQ(std::count(heard->types.begin(), heard->types.end(), GSE_RoomJoined), 0);
    // The result is false because no call was started, although the join is answered again at once
    // through GSE_RoomJoined.
    EXPECT_FALSE(handler.JoinRoom(5)); // already in it
    EXPECT_EQ(jobs("WorldwideJoinChannelAsync"), 0u);
    EXPECT_EQ(std::count(heard->types.begin(), heard->types.end(), GSE_RoomJoined), 1);
    // The move from 5 to 6 queues one join and one leave.
    EXPECT_TRUE(handler.JoinRoom(6));
    EXPECT_EQ(jobs("WorldwideJoinChannelAsync"), 1u);
    EXPECT_EQ(jobs("WorldwideLeaveChannelAsync"), 1u); // room 5 left
    match.accountSignedIn = false;
    // Room 7 is listed and not joined, so the missing log-in is the only thing that stops it.
    EXPECT_FALSE(handler.JoinRoom(7)); // signed out
    // No service answers here: the calls go, so that the shutdown has none to wait for.
    for (const char* name : {"WorldwideJoinChannelAsync", "WorldwideLeaveChannelAsync"}) {
        NetworkArray<Corvex::AsyncJob*> found;
        manager->GetCallDriver().GetJobs(found, name, false);
        for (Corvex::AsyncJob* job : found) manager->GetCallDriver().RemoveJob(job);
    }
}

// The room list counts each room's players from the service's first list,
// and the joined room's as they arrive and leave, through the chat
// client's own notifications (not only at the next relisting).
class GameSpyRoomCounts final : public Lobby::LobbyListener {
public:
    // One report of a room: its id, the players in it and the most it takes.
    struct Room {
        int32_t id, players, most;
        friend bool operator==(const Room&, const Room&) = default;
    };
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        if (event.GetCode() != LOE_RoomAdded) return;
        const auto& added = static_cast<const LobbyOutputEvent_RoomAdded&>(event);
        // A report without a record carries no counts and is passed over.
        if (added.record != nullptr)
            rooms.push_back({added.record->id, added.record->playerCount, added.record->maxPlayers});
    }
    // Hands over the reports and leaves the vector empty, so each check sees only what came since
    // the last one.
    std::vector<Room> TakeRooms() { return std::exchange(rooms, {}); }
    std::vector<Room> rooms;
};

TEST_F(GameSpyListeners, RoomCountsComeFromTheFirstListAndFollowTheJoinedRoomsMembers)
{
    using Room = GameSpyRoomCounts::Room;
    FakeOnlineMatch match;
    match.accountSignedIn = true;
    Corvex::NetworkManagerInternal* manager = Corvex::NetworkManagerInternal::InternalInstance();
    ASSERT_NE(manager, nullptr);
    Corvex::WorldwideChatService& chat = manager->GetChatService();
    CorvexChatListener routed; // the chat client's notifications reach the lobby
    GameSpyRoomCounts counts;
    lobby.AddListener(&counts);

    // As the service lists them: the members in the count, the most a
    // channel takes in its first value (none given for the third).
    Corvex::ChatGetChatChannelsEvent::Info list;
    list.result = 0;
    const struct {
        int32_t id;
        uint32_t members;
        int32_t most;
    } kChannels[] = {{1, 2, 200}, {2, 0, 200}, {3, 1, 0}};
    for (const auto& seed : kChannels) {
        Corvex::ChatChannel channel;
        channel.channelId = seed.id;
        channel.name = u"room";
        channel.unsignedValue = seed.members;
        channel.value32 = seed.most;
        list.channels.PushBack(channel);
    }
    chat.OnChannelsFetched(list);
    lobby.HandleInputEvent(LobbyInputEvent_ListRooms());
    EXPECT_EQ(counts.TakeRooms(), (std::vector<Room>{{1, 2, 200}, {2, 0, 200}, {3, 1, INT32_MAX}}));

    // Joining room 1, where two wait: each member announced gives the room
    // its count with the player in it.
    auto profile = [](int64_t id, const char16_t* alias) {
        Corvex::ProfileInfo member;
        member.profileId = id;
        member.alias = Corvex::WideString(alias);
        return member;
    };
    NetworkArray<Corvex::ProfileInfo> members;
    // The three members are the player and the two already there, so the count goes from the
    // listed 2 to 3.
    for (const Corvex::ProfileInfo& member : {profile(10, u"me"), profile(11, u"ann"), profile(12, u"bob")}) {
        members.PushBack(member);
    }
    // The chat client must know the members before the join event is posted, because the count in
    // the reports is read from it.
    chat.OnChannelJoined(1, members);
    Corvex::ChatJoinChannelEvent joined;
    joined.info.result = 0;
    joined.info.joinedChatroomID = 1;
    Corvex::PostEvent(joined);
    // One report for each of the three members, and each already carries the full count of 3, not
    // 1, 2 and 3.
    EXPECT_EQ(counts.TakeRooms(), (std::vector<Room>(3, Room{1, 3, 200})));

    // Arrivals and departures of the joined room, as the service tells them.
    chat.OnUserJoinedChannel(profile(13, u"cat"), 1);
    // The arrival of one more makes it 3 + 1 = 4.
    EXPECT_EQ(counts.TakeRooms(), (std::vector<Room>{{1, 4, 200}}));
    chat.OnUserLeftChannel(profile(11, u"ann"), 1);
    chat.OnUserLeftChannel(profile(12, u"bob"), 1);
    // Two departures give two reports, 3 and then 2.
    EXPECT_EQ(counts.TakeRooms(), (std::vector<Room>{{1, 3, 200}, {1, 2, 200}}));
    // The next listing has the counts as they stand.
    lobby.HandleInputEvent(LobbyInputEvent_ListRooms());
    // Room 1 now holds "me" and "cat". The 2 is counted from the members and only happens to equal
    // the first listing's.
    EXPECT_EQ(counts.TakeRooms(), (std::vector<Room>{{1, 2, 200}, {2, 0, 200}, {3, 1, INT32_MAX}}));
    lobby.RemoveListener(&counts);
    // No service answers here: the list call goes, so that the shutdown has none to wait for.
    NetworkArray<Corvex::AsyncJob*> found;
    // A null name matches the jobs of every name.
    manager->GetCallDriver().GetJobs(found, nullptr, false);
    for (Corvex::AsyncJob* job : found) manager->GetCallDriver().RemoveJob(job);
}

TEST_F(GameSpyListeners, ChatEventsBecomeGameSpyEvents)
{
    CorvexChatListener chat;
    Corvex::ChatMessage line;
    line.sender.alias = Corvex::WideString(u"alias");
    // The sender has an alias and a shown name; the chat line takes the shown one.
    line.sender.wideText = Corvex::WideString(u"Shown");
    line.text = Corvex::WideString(u"hello");
    chat.OnEvent(Corvex::ChatReceiveChatEvent(line));
    chat.OnEvent(Corvex::ChatReceiveWhisperNotifyEvent(line));
    Corvex::ChatSessionChatMessageNotifyEvent session;
    session.text = Corvex::WideString(u"gg");
    chat.OnEvent(session); // sender unknown: an empty name
    // A team member's party line carries the member's name.
    GSPeerSim::TeamCreate(u"Reds", 5, 2);
    GSPeerSim::GetTeamMembers()[1].profileId = 6;
    GSPeerSim::GetTeamMembers()[1].name = u"Bryn";
    // The event used before is sent again, now with a sender the team knows: the name changes from
    // empty to "Bryn" and the kind stays 2.
    session.senderProfileID = 6;
    session.text = Corvex::WideString(u"ready");
    chat.OnEvent(session);
    // The team is shared state of GSPeerSim and would otherwise lend its names to later tests.
    GSPeerSim::TeamClear();
    EXPECT_EQ(heard->chats,
              (std::vector<GameSpyTestHandler::Chat>{
                  {0, u"Shown", u"hello"}, {1, u"Shown", u"hello"}, {2, u"", u"gg"}, {2, u"Bryn", u"ready"}}));

    Corvex::ChatGetChatChannelsEvent list;
    Corvex::ChatChannel room;
    room.channelId = 4;
    room.name = Corvex::WideString(u"Main");
    list.info.channels.PushBack(room);
    chat.OnEvent(list);
    EXPECT_EQ(heard->rooms, (std::vector<std::pair<std::u16string, int32_t>>{{u"Main", 4}}));
    // The end mark comes after the rooms, so a form can fill its list until it hears this.
    EXPECT_EQ(heard->types.back(), GSE_RoomListFinished);

    // The service's results map to the lobby's codes: 0 stays 0, 2 becomes 1, 3 becomes 5, and the
    // rest tried here, 1 and 7, become 9.
    for (int32_t result : {0, 1, 2, 3, 7}) {
        Corvex::ChatJoinChannelEvent joined;
        joined.info.result = result;
        chat.OnEvent(joined);
    }
    EXPECT_EQ(heard->joins, (std::vector<int32_t>{0, 9, 1, 5, 9}));

    // An event of another class than its code names is dropped.
    const size_t before = heard->types.size();
    Corvex::ChatUserLeftChannelNotifyEvent left;
    chat.OnEvent(left);
    EXPECT_EQ(heard->types.size(), before + 1);
    EXPECT_EQ(heard->types.back(), GSE_PlayerLeft);
}

TEST_F(GameSpyListeners, TheAdvertisementListenerKeepsTheGameListOfTheSearch)
{
    GameSpyTestListener listener;
    lobby.AddListener(&listener);
    CorvexAdvertisementListener advertisements;
    Corvex::AdvertisementGetAdvertisementsEvent result;
    // The same game twice in one answer is reported twice but kept once, just as
    // UpdateGameSpyGameList does it.
    result.info.advertisements.PushBack(GameSpyTestAdvertisement(8));
    result.info.advertisements.PushBack(GameSpyTestAdvertisement(8));
    advertisements.OnEvent(result);
    EXPECT_EQ(listener.games, (std::vector<uint64_t>{8, 8}));
    EXPECT_EQ(advertisements.GetListedGameCount(), 1u);
    // An answer without games empties the list, and the one kept game is reported removed once.
    advertisements.OnEvent(Corvex::AdvertisementGetAdvertisementsEvent());
    EXPECT_EQ(listener.removed, (std::vector<uint64_t>{8}));
    lobby.RemoveListener(&listener);
}

TEST_F(GameSpyListeners, AChangedMatchReadsTheGameListAgainOutsideAutomatch)
{
    CorvexMatchListener match;
    // The change does not carry a list itself; the listener asks the lobby for one, which the
    // probe sees as an input.
    match.OnEvent(Corvex::Event(5, 4));
    EXPECT_EQ(std::count(heard->inputs.begin(), heard->inputs.end(), LIE_ListGames), 1);
    // The count stays at 1: answering an acknowledgement with another request would only repeat
    // the same list.
    match.OnEvent(Corvex::Event(5, 6)); // the acknowledgement reads nothing
    EXPECT_EQ(std::count(heard->inputs.begin(), heard->inputs.end(), LIE_ListGames), 1);
}

// The service's acceptance of a finished game's statistics report reaches
// that game's summary once: kept until the summary opens, or told at once
// while it shows; a refusal or a new game leaves nothing to show.
TEST_F(GameSpyListeners, TheSummaryHearsOnceThatTheGamesStatisticsWereAccepted)
{
    // Builds an answer from its two values. Only result 0 is an acceptance; 2 is the service's
    // refusal and -1 a call that did not get through.
    auto report = [](int32_t result, int32_t resultCode) {
        Corvex::StatsPostReportEvent event;
        event.info.result = result;
        event.info.resultCode = resultCode;
        return event;
    };
    enum Step { Accepted, Refused, Failed, SummaryOpens, GameStarts };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<bool> toldBySummary; // OnSummaryShown's answers, in order
        int posted;                      // LOE_GameDataUploaded posted at once
    };
    // An acceptance takes one of two ways and never both. If no summary is open it is kept, and
    // the next OnSummaryShown returns true and uses it up, so the second gets false. If one is
    // open it is posted at once. In the last case the new game closes the summary, so the
    // acceptance waits again and nothing is posted.
    const Case cases[] = {
        {"accepted before the summary opens", {Accepted, SummaryOpens, SummaryOpens}, {true, false}, 0},
        {"accepted while the summary shows", {SummaryOpens, Accepted}, {false}, 1},
        {"refused by the service", {Refused, SummaryOpens}, {false}, 0},
        {"the call failed", {Failed, SummaryOpens}, {false}, 0},
        {"a new game forgets the last one's", {Accepted, GameStarts, SummaryOpens}, {false}, 0},
        {"a new game stops telling a summary gone",
         {SummaryOpens, GameStarts, Accepted, SummaryOpens},
         {false, true},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new listener for each case, because it remembers both a waiting acceptance and an open
        // summary.
        CorvexLeaderboardListener listener;
        KeepingListener heardByForms;
        lobby.AddListener(&heardByForms);
        std::vector<bool> told;
        for (const Step step : c.steps) {
            switch (step) {
            case Accepted: listener.OnEvent(report(0, -1)); break;
            case Refused: listener.OnEvent(report(2, -1)); break;
            case Failed: listener.OnEvent(report(-1, 5)); break;
            case SummaryOpens: told.push_back(listener.OnSummaryShown()); break;
            case GameStarts: listener.OnGameStarting(); break;
            }
        }
        EXPECT_EQ(told, c.toldBySummary);
        EXPECT_EQ(std::count(heardByForms.codes.begin(), heardByForms.codes.end(), LOE_GameDataUploaded), c.posted);
        lobby.RemoveListener(&heardByForms);
    }
}

TEST(GameSpyPersist, TheLibrarysAnswersPostOnlyWhatSucceeded)
{
    SendingLobby lobby;
    GameSpyPersistHandler handler(lobby);
    // Compared by address: the handler must pass on the very record it was given, which therefore
    // has to stay alive until the checks.
    std::vector<const void*> stats;
    std::vector<std::u16string> news;
    KeepingListener listener;
    listener.onEvent = [&](const LobbyOutputEvent& event) {
        if (event.GetCode() == LOE_PlayerCompleteStats)
            stats.push_back(static_cast<const LobbyOutputEvent_PlayerCompleteStats&>(event).statistics);
        if (event.GetCode() == LOE_News) news.push_back(static_cast<const LobbyOutputEvent_News&>(event).text);
    };
    lobby.AddListener(&listener);
    const GameSpyPlayerStats record;
    handler.OnCompleteStats(true, &record);
    handler.OnCompleteStats(false, &record);
    handler.OnNews(true, u"fresh");
    handler.OnNews(false, u"stale");
    // The two failures differ: failed statistics are still posted, with null in place of the
    // record, so a form can stop waiting, while failed news is not posted at all.
    EXPECT_EQ(stats, (std::vector<const void*>{&record, nullptr}));
    EXPECT_EQ(news, (std::vector<std::u16string>{u"fresh"}));
    lobby.RemoveListener(&listener);
}

TEST(GameSpyLobby, AReplacedLobbyLeavesItsSuccessorsPatchCheck)
{
    GameInfoApplication app;
    GameSpyPatchService service;
    // Registered before either lobby is made, so this service stays in place and both checks wait
    // for an answer from the test.
    GSPatcher::RegisterService(&service);
    GameSpyTestListener listener;
    auto first = std::make_unique<LobbyGameSpy>();
    first->HandleInputEvent(LobbyInputEvent(LIE_CheckForPatch));
    LobbyGameSpy second;
    second.AddListener(&listener);
    // The second check is started while the first lobby's is still waiting, so the next answer
    // belongs to the second lobby.
    second.HandleInputEvent(LobbyInputEvent(LIE_CheckForPatch));
    // The first lobby may withdraw only its own interest in the answer; clearing it outright would
    // leave the second one waiting for good.
    first.reset();
    GSPatcher::Answer(false, u"1.0", u"");
    EXPECT_EQ(listener.patches, (std::vector<std::u16string>{u"no 1.0"}));
    second.RemoveListener(&listener);
    // The service is a local of this test and must not stay registered after it.
    GSPatcher::RegisterService(nullptr);
}

// ---- statistics and news

Corvex::MatchStats GameSpyTestRecord(int32_t race, int32_t wins, int32_t losses, int32_t draws)
{
    Corvex::MatchStats record;
    record.values[0] = race;
    // Differs from the 1500 of the profile used below, so the rating check shows which of the two
    // is taken.
    record.values[1] = 1200;
    record.values[2] = wins;
    record.values[3] = losses;
    record.values[4] = draws;
    record.values[6] = 0;
    return record;
}

TEST(GameSpyStatistics, LevelIsTheWinRatioCappedByGames)
{
    struct Case {
        int32_t games, wins, level;
    };
    // With all games won the number of games decides: 4 give 0, 5 give 1, 20 give 2, 40 give 3, 80
    // give 4. With 250 games the ratio decides: 125 wins are half and give 2, 50 are a fifth and
    // give 1, 49 fall just short and give 0.
    const Case cases[] = {{0, 0, 0},     {4, 4, 0},     {5, 5, 1},     {20, 20, 2},   {40, 40, 3},  {80, 80, 4},
                          {200, 200, 4}, {199, 199, 4}, {200, 170, 4}, {250, 125, 2}, {250, 49, 0}, {250, 50, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GameSpyPlayerLevel(c.games, c.wins), c.level) << c.games << " " << c.wins;
    }
}

TEST(GameSpyStatistics, TheFavouriteRaceCountsEachRecordsOwnGames)
{
    FakeServices services;
    // Races count from 1 in the records, so race 1 is "herd", the first entry.
    services.rules.races = {"herd", "march", "court"};
    GameInfoServices::Set(&services);
    Corvex::ProfileInfo profile;
    // The profile id has more than 32 bits; the statistics keep the low half, 7.
    profile.profileId = 0x500000007;
    profile.alias = Corvex::WideString(u"alias");
    profile.value32 = 1500;
    NetworkArray<Corvex::MatchStats> records;
    // Race 1: 10 games first. Race 2: 6 games later; a running total would
    // give it 16 and make it the favourite.
    records.PushBack(GameSpyTestRecord(1, 6, 3, 1));
    records.PushBack(GameSpyTestRecord(2, 3, 3, 0));
    records.PushBack(GameSpyTestRecord(-1, 50, 0, 0)); // no race: not counted at all
    GameSpyPlayerStats stats = GameSpyStatsFromRecords(profile, records);
    EXPECT_EQ(stats.raceName, "herd");
    // Races 1 and 2 add up to 10 + 6 games, 6 + 3 wins, 3 + 3 losses and 1 + 0 draws. The 50 wins
    // without a race are in none of the sums.
    EXPECT_EQ(stats.games, 16);
    EXPECT_EQ(stats.wins, 9);
    EXPECT_EQ(stats.losses, 6);
    EXPECT_EQ(stats.draws, 1);
    EXPECT_EQ(stats.id, 7);
    EXPECT_EQ(stats.rating, 1500);
    EXPECT_EQ(stats.secondName, u"alias");
    // 9 wins in 16 games are more than half, which would be worth 2, but 2 needs 20 games, so the
    // cap holds it at 1.
    EXPECT_EQ(stats.level, 1);

    // Races 1 and 10 share a counter.
    records.Clear();
    // Race 2 has 5 games, races 1 and 10 have 3 each. Their shared counter reaches 6 and wins, and
    // the name shown is that of race 1.
    records.PushBack(GameSpyTestRecord(2, 5, 0, 0));
    records.PushBack(GameSpyTestRecord(1, 3, 0, 0));
    records.PushBack(GameSpyTestRecord(10, 3, 0, 0));
    EXPECT_EQ(GameSpyStatsFromRecords(profile, records).raceName, "herd");
    records.Clear();
    // Without records there is no favourite, and the name is empty rather than the first race's.
    EXPECT_EQ(GameSpyStatsFromRecords(profile, records).raceName, "");
    GameInfoServices::Set(nullptr);
}

TEST(GameSpyNews, CountdownTitlesAndPlainTitles)
{
    Corvex::News item;
    item.firstText = Corvex::WideString(u"Ends in %1TIME%!");
    item.secondText = Corvex::WideString(u"body");
    item.thirdText = Corvex::WideString(u"countdown");
    item.values[0] = 0;
    item.values[1] = 1000; // passed
    // The end lies 4000 seconds back, and the countdown stops at zero instead of running negative.
    const std::u16string passed = GameSpyNewsText(item, 5000);
    // No date given: an empty first line, not the clock's first day.
    EXPECT_EQ(passed.rfind(u"\n< Ends in 0d 0h 00m 00s! >\nbody", 0), 0u) << std::string(passed.begin(), passed.end());
    // 365 days lead to 1 January 1971 and 175 more to 25 June, far enough from both ends of the
    // month that no time zone moves it into another.
    item.values[0] = 86400 * (365 + 175); // late June 1971, wherever the clock is
    const std::u16string dated = GameSpyNewsText(item, 5000);
    EXPECT_NE(dated.find(u"1971-06-"), std::u16string::npos) << std::string(dated.begin(), dated.end());
    item.values[0] = 0;
    // 93784 seconds ahead: one day, two hours, three minutes and four seconds, each part in its
    // place and the minutes and seconds with two digits.
    item.values[1] = 5000 + 86400 + 3600 * 2 + 60 * 3 + 4;
    EXPECT_NE(GameSpyNewsText(item, 5000).find(u"1d 2h 03m 04s"), std::u16string::npos);
    // The kind is compared with its exact case. The title is then shown as it stands, with the
    // marker left in.
    item.thirdText = Corvex::WideString(u"Countdown"); // not a countdown
    EXPECT_NE(GameSpyNewsText(item, 5000).find(u"< Ends in %1TIME%! >"), std::u16string::npos);
    item.thirdText = Corvex::WideString(u"countdown");
    // A countdown needs the marker: without it the title comes out empty, not as plain text.
    item.firstText = Corvex::WideString(u"No marker");
    EXPECT_NE(GameSpyNewsText(item, 5000).find(u"\n<  >\n"), std::u16string::npos);
    // A body longer than the bound is cut so that the whole text, title lines included, ends at
    // exactly kGameSpyNewsTextLength.
    item.secondText = Corvex::WideString(std::u16string(5000, u'x').c_str());
    EXPECT_EQ(GameSpyNewsText(item, 5000).size(), kGameSpyNewsTextLength);
}

} // namespace

namespace {

// ---- the automatch defaults file

class GameSpyDefaultsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two separate folders stand behind the two aliases, so a test can put a file into one and
        // leave it out of the other.
        ASSERT_TRUE(FilePath::AddAlias("data", "shipped", 100, FilePathHD::Create(shipped.Path().string().c_str(), 3)));
        ASSERT_TRUE(
            FilePath::AddAlias("patch", "downloaded", 100, FilePathHD::Create(patch.Path().string().c_str(), 3)));
    }
    // Aliases belong to the process and would point later tests at folders that are gone.
    void TearDown() override { FilePath::RemoveAllAliases(); }
    TempFolder shipped{"shipped"};
    TempFolder patch{"patch"};
};

TEST_F(GameSpyDefaultsFile, TheShippedFileWinsAndTheFileIsOnlyData)
{
    // Get reads the files anew on each call, which the steps below rely on. Check a result before
    // the next call.
    GameSpyLobbyDefaults& none = GameSpyLobbyDefaults::Get();
    EXPECT_TRUE(none.GetLoadedPath().empty());
    EXPECT_EQ(none.maxChat, GameSpyLobbyDefaults::kDefaultMaxChat);

    // The 0 for timeWait is within bounds and is taken, not replaced by its default.
    patch.Write("AutomatchDefaults.lua", "chat_options = { maxChat = 4, timeInterval = 12.5, timeWait = 0 }\n");
    GameSpyLobbyDefaults& fromPatch = GameSpyLobbyDefaults::Get();
    EXPECT_EQ(fromPatch.GetLoadedPath(), GameSpyLobbyDefaults::kPatchPath);
    EXPECT_EQ(fromPatch.maxChat, 4);
    EXPECT_FLOAT_EQ(fromPatch.timeInterval, 12.5f);
    EXPECT_FLOAT_EQ(fromPatch.timeWait, 0.0f);

    // A shipped file is read in place of the downloaded one.
    shipped.Write("AutomatchDefaults.lua", "chat_options = { maxChat = 7 }\n");
    GameSpyLobbyDefaults& fromShipped = GameSpyLobbyDefaults::Get();
    EXPECT_EQ(fromShipped.GetLoadedPath(), GameSpyLobbyDefaults::kShippedPath);
    EXPECT_EQ(fromShipped.maxChat, 7);
    EXPECT_FLOAT_EQ(fromShipped.timeInterval, GameSpyLobbyDefaults::kDefaultTimeInterval);
    EXPECT_FLOAT_EQ(fromShipped.timeWait, GameSpyLobbyDefaults::kDefaultTimeWait);

    // A file that reaches for a library is refused whole; values out of
    // bounds keep the defaults.
    shipped.Write("AutomatchDefaults.lua", "os.remove('x')\nchat_options = { maxChat = 3 }\n");
    EXPECT_EQ(GameSpyLobbyDefaults::Get().maxChat, GameSpyLobbyDefaults::kDefaultMaxChat);
    // The downloaded file is still there and readable, but it does not step in for a refused
    // shipped one: no path counts as loaded.
    EXPECT_TRUE(GameSpyLobbyDefaults::Get().GetLoadedPath().empty());
    // Too large, negative and infinite in turn. Each value falls back by itself, without the file
    // being refused.
    shipped.Write("AutomatchDefaults.lua", "chat_options = { maxChat = 1e9, timeInterval = -1, timeWait = 1/0 }\n");
    GameSpyLobbyDefaults& bounded = GameSpyLobbyDefaults::Get();
    EXPECT_EQ(bounded.maxChat, GameSpyLobbyDefaults::kDefaultMaxChat);
    EXPECT_FLOAT_EQ(bounded.timeInterval, GameSpyLobbyDefaults::kDefaultTimeInterval);
    EXPECT_FLOAT_EQ(bounded.timeWait, GameSpyLobbyDefaults::kDefaultTimeWait);
}

} // namespace

namespace {

// ---- the identity

TEST(GameSpyIdentity, AccessTextsAndDistributionComeFromTheProductIni)
{
    {
        const GameSpyID none; // no configuration: nothing built in
        EXPECT_TRUE(none.GetFirstAccessText().empty());
        EXPECT_TRUE(none.GetSecondAccessText().empty());
        EXPECT_EQ(none.GetDistributionId(), 0);
    }
    TempFolder folder{"gsid"};
    // The first text stands before the section. The other two stand in the section for English,
    // which counts because Regions.ini names that language.
    folder.Write("Quon.ini", "lobbyAccessText=first\n[lang:english]\nlobbyAccessSecret=second\ndistributionID=42\n");
    folder.Write("Regions.ini", "lang=english\n");
    ASSERT_TRUE(LoadConfigFiles(folder.Path().string()));
    // Made after the files were loaded, unlike the empty one above, which found no configuration.
    const GameSpyID id;
    EXPECT_EQ(id.GetFirstAccessText(), u"first");
    EXPECT_EQ(id.GetSecondAccessText(), u"second");
    EXPECT_EQ(id.GetDistributionId(), 42);
    // The partner tag and the product id are in neither of the two files, so they do not depend on
    // the configuration.
    EXPECT_EQ(id.GetPartnerTag(), "-brannock");
    EXPECT_GT(id.GetProductId(), 0);
    // The configuration is shared, and later tests expect to start without one.
    UnloadConfigFiles();
}

} // namespace

namespace {

// ---- presence texts

std::vector<std::string> g_presenceSent;

// The kit is a plain function pointer, so it can carry no state of its own and writes to the
// global list. Keys and values are copied into one text as they arrive.
void PresenceTestKit(int count, const char* const* keys, const char* const* values)
{
    for (int i = 0; i < count; ++i) g_presenceSent.push_back(std::string(keys[i]) + "=" + values[i]);
}

TEST(PresenceTexts, EachStateSendsItsPairs)
{
    struct Case {
        // Wrapped in lambdas without captures, which turn into this one pointer type although the
        // presence calls take different arguments.
        void (*set)();
        std::vector<std::string> sent;
    };
    // A state sends one or two pairs, and their order is part of the check. A null map name is
    // sent as an empty value.
    const Case cases[] = {
        {[] { SetPresenceLoadingGame(); }, {"Currently=Loading Game"}},
        {[] { SetPresenceInOnlineLobby(); }, {"Currently=In Online Lobby"}},
        {[] { SetCampaignPresence("World Map"); }, {"Currently=Playing Campaign", "In Menu=World Map"}},
        {[] { ReportPresencePlayingOnlineGame("Ridge"); }, {"Currently=Playing Online Game", "Map=Ridge"}},
        {[] { ReportPresencePlayingSkirmish(nullptr); }, {"Currently=Playing Skirmish", "Map="}},
    };
    SetPresenceKit(&PresenceTestKit);
    for (const Case& c : cases) {
        // The list is global, so the pairs of the last case have to go before the next call.
        g_presenceSent.clear();
        c.set();
        EXPECT_EQ(g_presenceSent, c.sent);
    }
    // Without a kit nothing is sent, and the update is still kept.
    SetPresenceKit(nullptr);
    g_presenceSent.clear();
    SetPresenceInMenu();
    EXPECT_TRUE(g_presenceSent.empty());
    // The update is recorded whether or not a kit is set; only the sending depends on it.
    EXPECT_EQ(GetLastPresenceUpdate().values, (std::vector<std::string>{"In Menu"}));
}

} // namespace
