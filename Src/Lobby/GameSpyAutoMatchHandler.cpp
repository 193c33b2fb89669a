/*
 * Drives a GameSpy-style automatch over the online client, from the first search to the hosting or
 * joining of the game. Lobby input, online events, net events and peer events each enter through a
 * handler of their own, and those handlers share the search flags kept here and the party state
 * kept in GSPeerSim. A search needs a party first: LIE_Think starts polling for a lone player, the
 * team forms start it for a team. A completed poll prepares the local player and arms the start
 * check, which waits on the stations and members of the match. The host then starts the match and
 * sends its held game, while a member joins through the started match.
 */
#include "Src/Lobby/GameSpyAutoMatchHandler.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/ScenarioInfo.h"
#include "math/StringHash.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/SlotReservationInfo.h"

namespace {

// OnOnlineEvent sorts by category first, as codes repeat between categories: code 1 is a completed
// poll in category 9, a hosting in 4 and a removed player in 5 and 14.
constexpr int32_t kAutoMatchCategoryAdvertisement = 4;
constexpr int32_t kAutoMatchCategoryParty = 5;
constexpr int32_t kAutoMatchCategoryAutomatch = 9;
constexpr int32_t kAutoMatchCategoryInvitation = 11;
constexpr int32_t kAutoMatchCategoryMembers = 14;
// The invitation kind of an automatch, and the answer that accepts one.
constexpr int32_t kAutoMatchInvitationKind = 2;
constexpr int32_t kAutoMatchAcceptReply = 1;
// Statistics report types that make a joined or hosted match no party.
constexpr int32_t kAutoMatchReportStats = 0;
constexpr int32_t kAutoMatchReportInvalid = 2;
constexpr uint8_t kAutoMatchLeaveReason = 10;
// The longest inviter name shown, in UTF-16 units.
constexpr size_t kAutoMatchMaxShownName = 64;

const char* const kAutoMatchBanner = "*******************************";

// Null without an application or while it has no game info, so callers test the result before use.
GameInfo* AutoMatchGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

void AutoMatchClearGameInfo()
{
    if (GameInfo* info = AutoMatchGameInfo()) info->Clear();
}

// The lobby that takes input events handled at once. The handler's own lobby stands in when the
// application has none, so the result can be used without a test.
Lobby* AutoMatchAppLobby(Lobby& fallback)
{
    ApplicationServices* app = ApplicationServices::Instance();
    Lobby* lobby = app != nullptr ? app->GetLobby() : nullptr;
    return lobby != nullptr ? lobby : &fallback;
}

// Ends the party held so far before another match takes its place. The id is read for the
// disconnect and only then cleared, so a caller sets the new party id after this call, not before
// it. Without a network manager the id is still cleared.
void AutoMatchLeavePreviousParty(const char* reason)
{
    if (GSPeerSim::GetPartyId() == GSPeerSim::kNoParty) return;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager != nullptr) {
        manager->GetPartyInterface().Disconnect(static_cast<int64_t>(GSPeerSim::GetPartyId()), kAutoMatchLeaveReason,
                                                reason);
    }
    GSPeerSim::SetPartyId(GSPeerSim::kNoParty);
}

// The longest race key and force name read from the profile.
constexpr size_t kAutoMatchProfileTextSize = 260;

// The options as the current profile keeps them: "automatch_info" (ranked,
// players, race) and "player_preferences" (race key, force name). The
// preferred race key wins over the stored index; an unknown key or an
// index past the races means random (the race count).
void AutoMatchReadOptions(GSAutoMatchOptions& options)
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    // Without a race interface the count is 0, so the last line of this function turns whatever
    // index was stored into 0, which then equals the count and reads as random.
    const int32_t raceCount = races != nullptr ? races->GetRaceCount() : 0;
    if (config != nullptr) {
        config->PushTable("automatch_info");
        // Each value is read into a copy that is stored only when the read succeeds, so a key
        // missing from the profile leaves the option as it was.
        bool ranked = options.ranked;
        if (LCGetBool(*config, "ranked", ranked)) options.ranked = ranked;
        int32_t players = options.players;
        if (LCGetInt(*config, "players", players)) options.players = players;
        int32_t race = options.race;
        if (LCGetInt(*config, "race", race)) options.race = race;
        // Closes the first table before the second is opened; otherwise "player_preferences" would
        // be looked up inside "automatch_info".
        config->PopTable();
        config->PushTable("player_preferences");
        char key[kAutoMatchProfileTextSize] = {};
        if (LCGetString(*config, "race", key, sizeof key)) {
            const int32_t found = races != nullptr ? races->FindRaceByName(key) : -1;
            // With 4 races, a key found at index 2 gives 2, and an unknown key gives 4, which
            // ChooseRace later draws at random.
            options.race = found >= 0 ? found : raceCount;
        }
        char16_t force[kAutoMatchProfileTextSize] = {};
        if (LCGetWString(*config, "force_name", force, kAutoMatchProfileTextSize)) options.forceName = force;
        config->PopTable();
    }
    // Two players are the least a match can have, one per side; a stored 0 or 1 is raised to 2.
    if (options.players < 2) options.players = 2;
    // With 4 races the indexes 0 to 3 stay, while -1 or 9 become 4, the one value that stands for
    // random from here on.
    if (options.race < 0 || options.race >= raceCount) options.race = raceCount;
}

// Writes back the "automatch_info" values only. The race key and force name of
// "player_preferences" stay untouched, so on the next read a stored race key still wins over the
// index written here. Without a profile nothing is kept beyond the process.
void AutoMatchWriteOptions(const GSAutoMatchOptions& options)
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr) return;
    config->PushTable("automatch_info");
    LCSetBool(*config, "ranked", options.ranked);
    LCSetInt(*config, "players", options.players);
    LCSetInt(*config, "race", options.race);
    config->PopTable();
}

// Reads the third flag of the local member, which RefreshParty sets from whether the local player
// hosts the party. The answer is therefore as fresh as the last refresh, and it is false while the
// local profile has no place in the team list.
bool AutoMatchLeadsTeam()
{
    return GSPeerSim::GetLocalMemberFlag();
}

// The team as the forms see it (LOE_TA_TeamStatus) and a member the forms
// send back (LIE_TA_SetStatus), field for field with the peer's records.
LobbyTeamRecord AutoMatchTeamRecord()
{
    // A snapshot in slot order, so an index in the record is also the index in the peer's list.
    // Later changes to the team do not reach it.
    LobbyTeamRecord team;
    team.name = GSPeerSim::GetTeamName();
    for (const GSPeerSim::TeamMember& member : GSPeerSim::GetTeamMembers()) {
        LobbyTeamMember place;
        place.name = member.name;
        place.forceName = member.forceName;
        place.race = member.race;
        place.rating = member.rating;
        place.slot = member.slotByte;
        place.ready = member.firstFlag;
        place.inviting = member.secondFlag;
        place.leader = member.thirdFlag;
        place.profileId = member.profileId;
        team.members.push_back(place);
    }
    return team;
}

// The reverse of AutoMatchTeamRecord. A field added to one of the two belongs in the other as
// well, or a member edited by the forms comes back with the default for it.
GSPeerSim::TeamMember AutoMatchPeerMember(const LobbyTeamMember& place)
{
    GSPeerSim::TeamMember member;
    member.name = place.name;
    member.forceName = place.forceName;
    member.race = place.race;
    member.rating = place.rating;
    member.slotByte = place.slot;
    member.firstFlag = place.ready;
    member.secondFlag = place.inviting;
    member.thirdFlag = place.leader;
    member.profileId = place.profileId;
    return member;
}

// Every station of the match holds its last change (the station check of
// the start).
bool AutoMatchStationsHold(const Corvex::MatchInfo& match)
{
    // With a change number of 12, stations at 12 and 12 hold it, while one still at 11 makes the
    // answer false. A match without stations passes.
    for (const Corvex::StationInfo& station : match.stations) {
        if (station.matchValue != match.changeNumber) return false;
    }
    return true;
}

// Every member's place in the match is marked ready.
bool AutoMatchMembersReady(const Corvex::MatchInfo& match, const std::vector<Corvex::PlayerInfo>& members)
{
    // Without this test the loop below would run zero times and call a match without members
    // ready.
    if (members.empty()) return false;
    for (const Corvex::PlayerInfo& member : members) {
        // Starts false for each member, so a member who has no place in the match counts as not
        // ready. Should a profile occupy several places, the last one decides.
        bool ready = false;
        for (const Corvex::SlotInfo& slot : match.advertisement.slots) {
            if (slot.occupant.profileId == member.profile.profileId) ready = slot.boolFlag;
        }
        if (!ready) return false;
    }
    return true;
}

} // namespace

// A missing name becomes an empty string, since a std::string must not be built from null;
// LoadForcePictures takes the empty name as "no badge".
std::string AutoMatchPictureSource::BadgeName(const TeamColour::UserChoice& colours) const
{
    const char* name = colours.GetLocalInfo().GetBadgeName();
    return name != nullptr ? name : "";
}

// Same rule as for the badge: empty means there is no banner to load.
std::string AutoMatchPictureSource::BannerName(const TeamColour::UserChoice& colours) const
{
    const char* name = colours.GetLocalInfo().GetBannerName();
    return name != nullptr ? name : "";
}

std::shared_ptr<TeamColour::Badge> AutoMatchPictureSource::LoadBadge(const std::string& name) const
{
    return TeamColour::LoadBadge(name.c_str());
}

std::shared_ptr<TeamColour::Banner> AutoMatchPictureSource::LoadBanner(const std::string& name) const
{
    return TeamColour::LoadBanner(name.c_str());
}

GameSpyAutoMatchHandler::GameSpyAutoMatchHandler(Lobby& lobby)
    : GameSpyHandler(lobby), m_pictures(std::make_unique<AutoMatchPictureSource>())
{}

void GameSpyAutoMatchHandler::SetPictureSource(std::unique_ptr<AutoMatchPictureSource> source)
{
    // Null brings back the default source, so m_pictures is set from construction on and
    // LoadForcePictures may use it without a test.
    m_pictures = source != nullptr ? std::move(source) : std::make_unique<AutoMatchPictureSource>();
}

// Loads the pictures that belong to the player's team colour, which must be set beforehand. Badge
// and banner are independent of each other, and where a name is empty the player keeps the picture
// already held. The slot serves the trace only.
void GameSpyAutoMatchHandler::LoadForcePictures(GameInfoPlayer& player, int32_t slot) const
{
    if (!player.teamColour) return;
    const std::string badge = m_pictures->BadgeName(*player.teamColour);
    if (!badge.empty()) {
        dbTracef("Skirmish - loading badge '%s' for player (%d)", badge.c_str(), slot);
        player.badge = m_pictures->LoadBadge(badge);
    }
    const std::string banner = m_pictures->BannerName(*player.teamColour);
    if (!banner.empty()) {
        dbTracef("Skirmish - loading banner '%s' for player (%d)", banner.c_str(), slot);
        player.banner = m_pictures->LoadBanner(banner);
    }
}

void GameSpyAutoMatchHandler::PostInfo(uint32_t textId)
{
    // The string is held in a local because the event is built from its bare pointer.
    const std::u16string text = Localizer::GetString(textId).text;
    PostOutputEvent(LobbyOutputEvent_AutoMatchInfo(text.c_str()));
}

// Sends a peer event by way of the lobby instead of calling the handler directly. For
// GSE_TeamMatching, OnGameSpyEvent reads the first flag as "the search is running" and a cleared
// second flag as leave for the team's leader to poll again; other kinds sent from here use neither
// flag.
void GameSpyAutoMatchHandler::GameSpyToLobby(int32_t type, bool first, bool second)
{
    GameSpyEvent event(type);
    event.flags[0] = first ? 1 : 0;
    event.flags[1] = second ? 1 : 0;
    GetLobby().OnGameSpyEvent(event);
}

// Puts the search back to its idle state and leaves the party through AutoMatchStop. It also
// clears m_savedTeamMode and team mode, so a caller that needs them must save them first, as
// StartOrStopTeamSearch does, or set them afterwards, as JoinTeam does. The invitable, team-loaded
// and defaults-mismatch flags are not touched.
void GameSpyAutoMatchHandler::StopSearch()
{
    m_gameStarting = false;
    m_searching = m_startCheck = m_savedTeamMode = m_teamAutomatch = false;
    m_followingMatch = false;
    // Together with the held game below this drops a hosting still waiting for its match, which
    // would otherwise go out on the start of a later one.
    m_hostOnceStarted = false;
    m_heldHostGame = false;
    GSPeerSim::SetTeamMode(false);
    GSPeerSim::AutoMatchStop();
}

// The stop has to come first. It clears m_searching and m_savedTeamMode, either of which would
// keep LIE_Think from polling for the new party, and it leaves the current party, which after the
// last step would be the one just hosted.
void GameSpyAutoMatchHandler::RestartSearch()
{
    StopSearch();
    if (ApplicationServices* app = ApplicationServices::Instance()) app->CloseNetSession();
    // A party of the player's own, of two places: the think step starts
    // polling once it is hosted (polling without a party is refused).
    GSPeerSim::RestartPartyAutoMatch();
}

// Starting polls with the party as it stands. Stopping quits the game and leaves the party but
// keeps the player in the team set-up: the leader goes on with an emptied team, a member is shown
// out of it.
void GameSpyAutoMatchHandler::StartOrStopTeamSearch(bool start)
{
    if (start) {
        m_searching = true;
        GSPeerSim::AutoMatchStart();
        AutoMatchClearGameInfo();
        return;
    }
    PostInputEvent(LobbyInputEvent_QuitGame());
    // StopSearch clears the saved mode and team mode alike; both are put back from this copy, and
    // the test that follows relies on it.
    const bool savedTeamMode = m_savedTeamMode;
    StopSearch();
    m_savedTeamMode = savedTeamMode;
    GSPeerSim::SetTeamMode(savedTeamMode);
    if (!GSPeerSim::IsTeamMode()) return;
    if (AutoMatchLeadsTeam()) {
        // The others went with the party, so their places are emptied and the leader's ready mark
        // is taken back before the forms are shown the team.
        GSPeerSim::TeamResetMembers();
        // The forms read the lobby's team record, as for LIE_TA_GetTeamStatus.
        const LobbyTeamRecord team = AutoMatchTeamRecord();
        PostOutputEvent(LobbyOutputEvent_TA_TeamStatus(&team, GSPeerSim::GetLocalProfileId()));
    } else {
        // A member has no team left once it is out of the leader's party, so its set-up is closed
        // in the same way as by a kick.
        GameSpyToLobby(GSE_TeamKicked);
    }
}

// Common answer to a refused connection, a failed hosting and a description that differs from the
// defaults. A team's leader goes back to matching while a member stays stopped; a lone player gets
// a new party and polls again at a later think. With neither team mode nor an active automatch
// nothing happens.
void GameSpyAutoMatchHandler::HandleNetworkFailure()
{
    if (GSPeerSim::IsTeamMode()) {
        dbTracef("TeamAutoMatch: handle net fail");
        if (GSPeer* peer = GSPeer::Instance()) peer->TeamStartAM(false, false);
        StartOrStopTeamSearch(false);
        PostOutputEvent(LobbyOutputEvent_TA_Matching(0));
        // Asked after the stop, which has put team mode back and, for the leader, kept the first
        // member of the team.
        if (AutoMatchLeadsTeam()) {
            if (GSPeer* peer = GSPeer::Instance()) peer->TeamStartAM(true, false);
            m_searching = true;
            GSPeerSim::AutoMatchStart();
            AutoMatchClearGameInfo();
            PostOutputEvent(LobbyOutputEvent_TA_Matching(1));
        }
    } else if (GSPeerSim::IsAutoMatchActive()) {
        dbTracef("AutoMatch: handle net fail");
        PostInputEvent(LobbyInputEvent_QuitGame());
        RestartSearch();
        AutoMatchClearGameInfo();
    }
}

// Copies the party's places into the team list, by index, and has the forms shown the result.
// Without a party or network manager, or when the match cannot be read, the list stays as it was.
void GameSpyAutoMatchHandler::RefreshParty()
{
    const uint64_t partyId = GSPeerSim::GetPartyId();
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (partyId == GSPeerSim::kNoParty || manager == nullptr) return;
    Corvex::MatchInfo match;
    if (!manager->GetPartyInterface().GetMatchInfo(static_cast<int64_t>(partyId), match)) return;
    std::vector<GSPeerSim::TeamMember>& team = GSPeerSim::GetTeamMembers();
    const size_t slots = match.advertisement.slots.Count();
    // The list grows to the party's size but is not cut: with 4 places in the party a team of 2
    // becomes 4, while with 2 places a team of 4 keeps its last two entries as they were.
    if (team.size() < slots) team.resize(slots);
    for (size_t i = 0; i < slots; ++i) {
        const Corvex::SlotInfo& slot = match.advertisement.slots[i];
        GSPeerSim::TeamMember& member = team[i];
        // A profile id of -1 marks an empty place. Name and id are cleared, which is what the
        // lookups by name and id go by; race, rating and the ready flag keep their old values.
        if (slot.occupant.profileId == -1) {
            member.name.clear();
            member.profileId = ~uint64_t{0};
            continue;
        }
        member.profileId = static_cast<uint64_t>(slot.occupant.profileId);
        member.name.assign(slot.occupant.alias.c_str(), slot.occupant.alias.Length());
        // The party carries a member's race index in this field; CopyMatchSlots reads it the same
        // way for the match.
        member.race = slot.rankCondition;
        // The party keeps a member's ready state in its place.
        member.firstFlag = slot.boolFlag ? 1 : 0;
    }
    const bool host = GSPeerSim::IsPartyHost();
    // Each place gets the same value: whether the local player hosts. It answers the question for
    // the local member, as AutoMatchLeadsTeam asks it, and does not tell which of the other
    // members leads.
    for (GSPeerSim::TeamMember& member : team) member.thirdFlag = host ? 1 : 0;
    PostInputEvent(LobbyInputEvent_TA_GetTeamStatus());
}

// Compares the description with a freshly made default one, whatever the order of the entries.
// Both sides are sorted copies, so conditions 3, 1 equal 1, 3, but 1, 1, 3 does not: duplicates
// count. The description itself is left unchanged.
bool GameSpyAutoMatchHandler::MatchesAutomatchDefaults(const GameInfo& info)
{
    GameInfo defaults;
    defaults.SetDefaultWinConditions();
    defaults.SetDefaultOptions();
    std::vector<int32_t> wanted = defaults.GetWinConditions();
    std::vector<int32_t> have = info.GetWinConditions();
    std::sort(wanted.begin(), wanted.end());
    std::sort(have.begin(), have.end());
    if (wanted != have) return false;
    // Options of the same id are ordered by their choice, so equal sets come out in the same order
    // and can be compared entry by entry.
    const auto byId = [](const GameOption& a, const GameOption& b) {
        return a.id != b.id ? a.id < b.id : a.choice < b.choice;
    };
    std::vector<GameOption> wantedOptions = defaults.GetOptions();
    std::vector<GameOption> haveOptions = info.GetOptions();
    std::sort(wantedOptions.begin(), wantedOptions.end(), byId);
    std::sort(haveOptions.begin(), haveOptions.end(), byId);
    return wantedOptions == haveOptions;
}

// Fills in the local player's place once a match is found: ready mark, name, team, race and
// colours, then hands the place to the lobby. It runs on a completed poll and, outside team mode,
// on each game update during an automatch, so it has to bear being repeated.
void GameSpyAutoMatchHandler::PrepareLocalPlayer()
{
    GameInfo* info = AutoMatchGameInfo();
    if (info == nullptr) return;
    Corvex::MatchInterface& match = OnlineMatchContext::Get().PartyMatch();
    if (match.IsConnected() && !match.IsHost()) {
        // A member's description is its host's automatch game, which the
        // host set up with the defaults: compared as it was (nothing had set
        // them here), every member would give up its search.
        info->SetDefaultWinConditions();
        info->SetDefaultOptions();
    }
    if (!MatchesAutomatchDefaults(*info)) {
        // Only noted here; the next LIE_Think gives up the search through HandleNetworkFailure, so
        // nothing is torn down while the current event is still being handled.
        m_defaultsMismatch = true;
        dbTracef("automatchHandle: automatch defaults are different from server.");
        return;
    }
    // From here on the departure of another player no longer stops a member's search, and changes
    // of the party no longer overwrite the description.
    m_gameStarting = true;
    int32_t race = GSPeerSim::GetAutoMatchOptions().race;
    std::u16string force = GSPeerSim::GetAutoMatchOptions().forceName;
    if (GSPeerSim::IsTeamMode()) {
        // In a team the race and force picked in the team set-up win over the automatch options,
        // which stay in use when the local profile has no place in the list.
        const int32_t member = GSPeerSim::FindMemberById(GSPeerSim::GetLocalProfileId());
        if (member >= 0) {
            race = GSPeerSim::GetTeamMembers()[static_cast<size_t>(member)].race;
            force = GSPeerSim::GetTeamMembers()[static_cast<size_t>(member)].forceName;
        }
    }
    const int32_t slot = info->GetLocalPlayerIndex();
    // A negative index means the local player has no place in the description yet. The sign is
    // tested first, as the cast would turn -1 into a huge number.
    if (slot < 0 || static_cast<uint32_t>(slot) >= info->GetPlayerCount()) return;
    GameInfoPlayer& player = info->GetPlayer(static_cast<uint32_t>(slot));
    player.ready = true;
    GSPeerSim::GetLocalName(player.name);
    if (GSPeerSim::IsTeamMode()) {
        std::vector<Corvex::PlayerInfo> members;
        match.GetMatchPlayers(members);
        for (const Corvex::PlayerInfo& member : members) {
            if (static_cast<uint64_t>(member.profile.profileId) != GSPeerSim::GetLocalProfileId()) continue;
            // The match decides the side. A negative team means none was given, and the player
            // then keeps the one already set.
            if (member.slot.team >= 0) player.team = static_cast<uint32_t>(member.slot.team);
        }
    }
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    const int32_t raceCount = races != nullptr ? races->GetRaceCount() : 0;
    // Must be worked out before ChooseRace, which overwrites the index. With 4 races, index 4 is
    // random; if the draw gives 2, the player gets the name of race 2 and still counts as random.
    const bool random = race < 0 || race >= raceCount;
    if (random) GSPeerSim::ChooseRace(race, force);
    player.randomRace = random;
    if (races != nullptr && race >= 0 && race < raceCount) player.race = races->GetRaceName(race);
    // After the draw, because a random race may bring a force name of its own. An empty name
    // leaves colours and pictures as they are.
    if (!force.empty()) {
        player.teamColour = GameInfoServices::Get().GetTeamColourForForce(force);
        LoadForcePictures(player, slot);
    }
    // Comes last, so the lobby reads the place with all of the above filled in.
    AutoMatchAppLobby(GetLobby())->HandleInputEvent(LobbyInputEvent_PlayerUpdate(slot));
}

// Brings the places of the automatch's match into the game description. It needs a connected match
// that can be read and does nothing otherwise.
void GameSpyAutoMatchHandler::CopyMatchSlots()
{
    Corvex::MatchInterface& match = OnlineMatchContext::Get().PartyMatch();
    GameInfo* info = AutoMatchGameInfo();
    Corvex::MatchInfo matchInfo;
    if (info == nullptr || !match.IsConnected() || !match.GetMatchInfo(matchInfo)) return;
    std::vector<OnlineMatchSlot> slots;
    for (const Corvex::SlotInfo& slot : matchInfo.advertisement.slots) {
        OnlineMatchSlot copy;
        // An empty place is still added, with the default id and name, so the index of a copy
        // stays the number of its slot.
        if (slot.occupant.profileId != -1) {
            copy.profileId = static_cast<uint64_t>(slot.occupant.profileId);
            copy.name.assign(slot.occupant.alias.c_str(), slot.occupant.alias.Length());
        }
        copy.team = slot.team;
        copy.raceIndex = slot.rankCondition;
        // The match's ready mark (its flag byte is a ping's).
        copy.ready = slot.boolFlag;
        slots.push_back(std::move(copy));
    }
    FillGameInfoFromMatchSlots(*info, slots, GSPeerSim::GetLocalProfileId());
}

// Decides whether the found match can go ahead. It runs at each think while m_startCheck is set,
// and for a member also when a change of the party arrives. Each early return that leaves the flag
// set means another try later, so a check that fails for a moment costs only time.
void GameSpyAutoMatchHandler::StartCheck()
{
    Corvex::MatchInterface& match = OnlineMatchContext::Get().PartyMatch();
    if (!match.IsConnected()) {
        HoldStart("the match's connection", 0);
        return;
    }
    Corvex::MatchInfo matchInfo;
    if (!match.GetMatchInfo(matchInfo)) {
        dbTracef("unable to get MatchInfo");
        return;
    }
    // State 1 is a started match. This is tested before the members are read, so a member can join
    // even if that list is not available.
    if (matchInfo.advertisement.state == 1) {
        // Its host started the match: a member's game joins the host's game
        // on it, once.
        if (!match.IsHost()) JoinStartedMatch(match.GetSessionID());
        return;
    }
    std::vector<Corvex::PlayerInfo> members;
    if (!match.GetMatchPlayers(members)) {
        dbTracef("unable to get playinfo");
        return;
    }
    // Starting is the host's part; a member keeps the check armed and waits for the state to
    // become 1.
    if (!match.IsHost()) {
        HoldStart("the host's start", static_cast<uint32_t>(matchInfo.advertisement.state));
        return;
    }
    GameInfo* info = AutoMatchGameInfo();
    // Begins as "held", so without a game description the start is refused; only CheckCanStart
    // setting it to 0 lets the match go on.
    uint32_t reason = 1;
    if (info != nullptr) info->CheckCanStart(GSPeerSim::IsTeamMode(), reason);
    // What holds the start, traced as it changes (not at every think).
    const char* held = !AutoMatchStationsHold(matchInfo)            ? "a station behind the last change"
                       : !AutoMatchMembersReady(matchInfo, members) ? "a member not ready"
                       : reason != 0                                ? "the game cannot start"
                                                                    : nullptr;
    if (held != nullptr) {
        HoldStart(held, reason);
        return;
    }
    m_startHeld = nullptr;
    dbTracef("%sAutoMatchStartGame", kAutoMatchBanner);
    // Cleared before the match is started, so the next think does not start it a second time.
    m_startCheck = false;
    GSPeerSim::StartHostedMatch();
    // Each member joins the game on the match as it sees the match started:
    // the game is hosted, and its members welcomed, once every station holds
    // that start, so no welcome overtakes a member's join.
    m_hostOnceStarted = true;
    // Tried at once for the case that the stations already hold the start; if not, LIE_Think
    // repeats it while m_hostOnceStarted is set.
    HostOnceEveryStationHoldsTheStart();
}

// Second half of the host's start: sends the held game when the match is in state 1 and no station
// is behind its last change. Called at each think, it does nothing unless StartCheck has armed it.
void GameSpyAutoMatchHandler::HostOnceEveryStationHoldsTheStart()
{
    if (!m_hostOnceStarted) return;
    Corvex::MatchInfo matchInfo;
    // The read comes first in the condition, since the two tests after it look at what it filled
    // in.
    if (!OnlineMatchContext::Get().PartyMatch().GetMatchInfo(matchInfo) || matchInfo.advertisement.state != 1 ||
        !AutoMatchStationsHold(matchInfo)) {
        HoldStart("every station to hold the match's start", 0);
        return;
    }
    m_startHeld = nullptr;
    // Disarmed before sending, so one start of the match leads to one hosting.
    m_hostOnceStarted = false;
    SendHeldHostGame();
}

void GameSpyAutoMatchHandler::JoinStartedMatch(int64_t matchId)
{
    // Disarms the check before the join. Both the think and the next party change would otherwise
    // come back here and join again.
    m_startCheck = false;
    dbTracef("AutoMatch: joining the game on the started match %lld", static_cast<long long>(matchId));
    // The game is reached through the started match itself: the address
    // names that match, not a host of its own.
    auto body = std::make_shared<LobbyLANGameDescription>();
    // The address is the decimal match id: match 815 is joined at "815".
    body->SetHostAddress(std::to_string(matchId));
    AutoMatchAppLobby(GetLobby())->HandleInputEvent(LobbyInputEvent_JoinGame(LobbyGameDescription(body), u"", 0));
}

// Traces a reason when it differs from the last one, since the check may run at each think. The
// pointers are compared, not the texts, and the pointer is kept, so callers must pass string
// literals. A successful step sets m_startHeld back to null, after which the same reason is traced
// anew. A change of the detail alone is not traced.
void GameSpyAutoMatchHandler::HoldStart(const char* what, uint32_t detail)
{
    if (m_startHeld != what) dbTracef("AutoMatch: the start waits for %s (%u)", what, detail);
    m_startHeld = what;
}

// Sends what HostGame put aside. The flag goes down first, so a second call sends nothing, and
// StopSearch can drop the game by clearing the same flag.
void GameSpyAutoMatchHandler::SendHeldHostGame()
{
    if (!m_heldHostGame) return;
    m_heldHostGame = false;
    PostInputEvent(LobbyInputEvent_HostGame(m_heldHostName.c_str(), m_heldGameName.c_str(), u"", m_heldSlots));
}

void GameSpyAutoMatchHandler::AcceptPlatformInvitation(const Corvex::Event& event)
{
    const auto* accepted = dynamic_cast<const Corvex::PlatformInvitationAcceptedEvent*>(&event);
    if (accepted == nullptr) return;
    if (accepted->info.result == 2) {
        dbTracef("Got deny PlatformInvitationAcceptedEvent::R_MatchNotFound");
        return;
    }
    if (accepted->info.result != 0) {
        dbTracef("Got deny An unknown error has occurred, unable to join match");
        return;
    }
    // The join below carries no password, so a protected match is turned down here.
    if (accepted->info.advertisement.passworded) {
        dbTracef("Got deny info.match.isPassworded");
        return;
    }
    // The advertisement still belongs to the event; JoinTeam uses it during the call and does not
    // keep the pointer. With an advertisement given, the id is not looked at.
    JoinTeam(&accepted->info.advertisement, GSPeerSim::kNoParty);
}

void GameSpyAutoMatchHandler::ReceiveTeamInvitation(const Corvex::Event& event)
{
    const auto* received = dynamic_cast<const Corvex::ExtendInvitationReceivedEvent*>(&event);
    if (received == nullptr) return;
    const Corvex::InvitationInfo& invitation = received->info.invitation;
    // Ids must be positive before they are cast to unsigned: -1 would become all bits set, which
    // is the value of kNoParty.
    if (invitation.gatheringID <= 0 || invitation.inviter.profileId <= 0) return;
    GSPeerSim::TeamInvitation kept;
    kept.inviterId = static_cast<uint64_t>(invitation.inviter.profileId);
    kept.partyId = static_cast<uint64_t>(invitation.gatheringID);
    // Stored before the lobby is told, because the answer to GSE_TeamInvited takes the party to
    // join from here.
    GSPeerSim::SetTeamInvitation(kept);
    // Another player's name: bounded, without control characters.
    std::u16string inviter;
    const Corvex::WideString& alias = invitation.inviter.alias;
    // The limit counts the units kept, not those read, so a name of 70 units with 6 control
    // characters among them still yields 64.
    for (uint32_t i = 0; i < alias.Length() && inviter.size() < kAutoMatchMaxShownName; ++i) {
        const char16_t unit = alias.c_str()[i];
        if (unit >= 0x20 && unit != 0x7F) inviter.push_back(unit);
    }
    dbTracef("Got a team invitation from '%s' into party %lld", db::EscapeForLog(inviter).c_str(),
             static_cast<long long>(invitation.gatheringID));
    GameSpyEvent invited(GSE_TeamInvited);
    // The event only points at the local string, so the text is good for the length of the call
    // below and a receiver that needs it later must copy it.
    invited.texts[0] = inviter.c_str();
    GetLobby().OnGameSpyEvent(invited);
}

// For an invitation answered with yes, where only the party's id is known and no advertisement is
// at hand.
void GameSpyAutoMatchHandler::JoinTeamParty(uint64_t partyId)
{
    JoinTeam(nullptr, partyId);
}

// Joins a team's party, by advertisement when there is one and by id otherwise. This only sends
// the request: the party id is set when the join event arrives in OnOnlineEvent.
void GameSpyAutoMatchHandler::JoinTeam(const Corvex::MatchAdvertisementInfo* advertisement, uint64_t partyId)
{
    // First, because it clears the flags set next. Automatch must be active or OnOnlineEvent would
    // drop the answer to the join; m_teamAutomatch makes that answer show the team; the saved team
    // mode keeps LIE_Think from polling on its own.
    StopSearch();
    GSPeerSim::SetAutoMatchActive(true);
    m_teamAutomatch = true;
    GSPeerSim::SetTeamMode(true);
    m_savedTeamMode = true;
    AutoMatchClearGameInfo();
    Corvex::AdvertisementInterface* ads = OnlineMatchContext::Get().GetAdvertisementInterface();
    if (ads == nullptr) return;
    NetworkArray<Corvex::SlotReservationInfo> reservations;
    Corvex::SlotReservationInfo own;
    own.profileID = static_cast<int64_t>(GSPeerSim::GetLocalProfileId());
    // One place is asked for, the local player's; the other members come in by their own joins.
    reservations.PushBack(own);
    if (advertisement != nullptr) {
        ads->Join(*advertisement, reservations, -1);
    } else {
        ads->JoinByID(static_cast<int64_t>(partyId), reservations, -1);
    }
}

// Sets up the game description for the map the automatch chose and keeps the hosting ready until
// the match starts. Without a description or a fitting scenario it returns with nothing held.
void GameSpyAutoMatchHandler::HostGame(const std::string& scenarioName, int32_t playerCount)
{
    GameInfo* info = AutoMatchGameInfo();
    if (info == nullptr) return;
    std::vector<ScenarioInfo> scenarios;
    GetWorldManager().ListMultiplayerScenarios(scenarios);
    const ScenarioInfo* found = nullptr;
    for (const ScenarioInfo& scenario : scenarios) {
        // The first scenario of that file name, in any letter case, with room enough is taken. The
        // widening to 64 bits keeps the comparison signed whatever the player count.
        if (StrEqualsNoCase(scenario.GetFileName(), scenarioName.c_str()) &&
            static_cast<int64_t>(scenario.GetMaxPlayers()) >= playerCount) {
            found = &scenario;
            break;
        }
    }
    if (found == nullptr) {
        dbTracef("AutoMatch: no scenario '%s' for %d players", scenarioName.c_str(), playerCount);
        return;
    }
    std::u16string name;
    GSPeerSim::GetLocalName(name);
    // Emptied before it is filled, so nothing of an earlier game remains. The win conditions and
    // options are then set to the very defaults PrepareLocalPlayer compares against.
    info->Clear();
    info->SetGameName(name.c_str());
    info->SetGameType(GameType::Multi);
    info->SetRandomSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));
    info->CopyScenarioInfo(*found);
    // The map decides the number of places, not the request: 2 players on a map for 4 give 4
    // places, and the same 4 go into the held hosting.
    info->SetPlayerCount(found->GetMaxPlayers());
    info->SetDefaultWinConditions();
    info->SetDefaultOptions();
    if (GSPeerSim::IsTeamMode()) {
        info->SetTeamType(TeamType::ChosenTeams, 2);
        m_sessionId = 0;
    } else {
        info->SetTeamType(TeamType::AutoTeams, 2);
    }
    // Place 0 is the host's and is filled next, so there must be at least one.
    if (info->GetPlayerCount() == 0) return;
    info->ResetPlayer(0, PlayerType::Human);
    GameInfoPlayer& first = info->GetPlayer(0);
    first.name = name;
    first.peerKey = OnlineMatchContext::Get().PartyMatch().GetLocalPeerId();
    first.userId = GSPeerSim::GetLocalProfileId();
    // The game rides the automatch's match once that has started: until the
    // start check starts it, the lobby's hosting waits (hosted now, the
    // game's match layer would make a match of its own nobody joins).
    m_heldHostName = first.name;
    m_heldGameName = name;
    m_heldSlots = static_cast<int32_t>(info->GetPlayerCount());
    // Raised after the names and the slot count are in place, as this flag alone decides whether
    // SendHeldHostGame uses them.
    m_heldHostGame = true;
    Corvex::MatchInfo current;
    Corvex::MatchInterface& match = OnlineMatchContext::Get().PartyMatch();
    // A match that has already started has no start left to wait for, so the game goes out now;
    // otherwise HostOnceEveryStationHoldsTheStart sends it.
    if (match.GetMatchInfo(current) && current.advertisement.state == 1) {
        SendHeldHostGame();
    } else {
        dbTracef("AutoMatch: the game is hosted once the match starts");
    }
}

void GameSpyAutoMatchHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_GameStarting: m_gameStarting = false; break;
    case LIE_StartAutoMatch:
        RestartSearch();
        AutoMatchClearGameInfo();
        break;
    // Comes from the forms and also from GSPeerSim when polling is refused. Unlike a restart it
    // clears the team too and hosts no new party.
    case LIE_StopAutoMatch:
        PostInputEvent(LobbyInputEvent_QuitGame());
        StopSearch();
        GSPeerSim::TeamClear();
        break;
    case LIE_AutoMatchGetOptions: {
        GSAutoMatchOptions& options = GSPeerSim::GetAutoMatchOptions();
        AutoMatchReadOptions(options);
        // The event points at the process-wide options, which outlive this call, unlike the team
        // records sent from locals.
        PostOutputEvent(LobbyOutputEvent_AutoMatchGetOptions(&options));
        break;
    }
    case LIE_AutoMatchSetOptions: {
        const auto& set = static_cast<const LobbyInputEvent_AutoMatchSetOptions&>(event);
        if (set.options == nullptr) break;
        // Copied into the process-wide options first and written to the profile from there, so
        // both hold the same values.
        GSPeerSim::GetAutoMatchOptions().Copy(*set.options);
        AutoMatchWriteOptions(GSPeerSim::GetAutoMatchOptions());
        break;
    }
    case LIE_OnGameUpdate:
        // In team mode the player is prepared by the completed poll instead.
        if (GSPeerSim::IsAutoMatchActive() && !GSPeerSim::IsTeamMode()) PrepareLocalPlayer();
        break;
    case LIE_TA_GetTeamList: dbTracef("%sLIE_TA_GetTeamList", kAutoMatchBanner); break;
    case LIE_TA_LoadTeam: {
        dbTracef("%sLIE_TA_LoadTeam", kAutoMatchBanner);
        const auto& load = static_cast<const LobbyInputEvent_TA_LoadTeam&>(event);
        if (GSPeer* peer = GSPeer::Instance()) peer->TeamLoadTeam(load.teamName);
        PostInputEvent(LobbyInputEvent_TA_GetTeamStatus());
        // Makes the next LIE_TA_StartAM announce the start with LOE_TA_StartAutoMatch instead of
        // searching; the one after that acts on its flag.
        m_teamLoaded = true;
        break;
    }
    case LIE_TA_DeleteTeam: {
        dbTracef("%sLIE_TA_DeleteTeam", kAutoMatchBanner);
        const auto& remove = static_cast<const LobbyInputEvent_TA_DeleteTeam&>(event);
        if (GSPeer* peer = GSPeer::Instance()) peer->TeamDeleteTeam(remove.teamName);
        break;
    }
    case LIE_TA_InviteOrCancel: {
        dbTracef("%sLIE_TA_InviteOrCancel", kAutoMatchBanner);
        const auto& invite = static_cast<const LobbyInputEvent_TA_InviteOrCancel&>(event);
        if (GSPeer* peer = GSPeer::Instance())
            peer->TeamInviteOrCancel(invite.playerName, GSPeerSim::GetTeamName(), invite.invite);
        break;
    }
    case LIE_TA_Leave:
        dbTracef("%sLIE_TA_Leave", kAutoMatchBanner);
        if (m_followingMatch) {
            // The team set-up closing on the found match: the member plays
            // it with its team.
            dbTracef("TeamAutoMatch: the team set-up closed; the member follows the found match");
            break;
        }
        GSPeerSim::TeamClear();
        GSPeerSim::AutoMatchStop();
        break;
    case LIE_TA_CreateTeam: {
        const auto& create = static_cast<const LobbyInputEvent_TA_CreateTeam&>(event);
        std::u16string name;
        GSPeerSim::GetLocalName(name);
        if (GSPeer* peer = GSPeer::Instance()) peer->PlayerSetName(name);
        // Before the hosting below, as the party takes its name from the team and only in team
        // mode.
        GSPeerSim::TeamCreate(create.teamName, GSPeerSim::GetLocalProfileId(), create.teamSize);
        // The team is a party session the members are invited into.
        GSPeerSim::HostPartyMatch(std::max(create.teamSize, 1));
        m_teamLoaded = false;
        // Keeps LIE_Think from polling as soon as the party is connected: a team waits for
        // LIE_TA_StartAM.
        m_savedTeamMode = true;
        break;
    }
    case LIE_TA_GetTeamStatus: {
        // The forms read the lobby's team record, not the peer's own list.
        const LobbyTeamRecord team = AutoMatchTeamRecord();
        // The record is a local that ends with this case, so a listener that wants the team later
        // needs its own copy.
        PostOutputEvent(LobbyOutputEvent_TA_TeamStatus(&team, GSPeerSim::GetLocalProfileId()));
        break;
    }
    case LIE_TA_Kick: {
        const auto& kick = static_cast<const LobbyInputEvent_TA_Kick&>(event);
        // An unknown name gives index -1. TeamKick gets name and index together, so a place that
        // has changed hands since is not emptied by mistake.
        GSPeerSim::TeamKick(kick.playerName, GSPeerSim::FindMemberByName(kick.playerName));
        break;
    }
    case LIE_TA_SetStatus: {
        // The status pointer carries no type of its own; whoever sends this event must point it at
        // a LobbyTeamMember or leave it null.
        const auto* record =
            static_cast<const LobbyTeamMember*>(static_cast<const LobbyInputEvent_TA_SetStatus&>(event).status);
        if (record != nullptr) GSPeerSim::TeamUpdateMember(AutoMatchPeerMember(*record));
        break;
    }
    case LIE_TA_ReplyInvite:
        GSPeerSim::SetTeamMode(static_cast<const LobbyInputEvent_TA_ReplyInvite&>(event).accept);
        break;
    case LIE_TA_StartAM:
        dbTracef("%sLIE_TA_StartAM", kAutoMatchBanner);
        // The first start after loading a team only passes the word on and clears the mark; see
        // LIE_TA_LoadTeam.
        if (m_teamLoaded) {
            PostOutputEvent(LobbyOutputEvent(LOE_TA_StartAutoMatch));
            m_teamLoaded = false;
        } else {
            StartOrStopTeamSearch(static_cast<const LobbyInputEvent_TA_StartAM&>(event).flag);
        }
        break;
    case LIE_TA_Invitable: m_invitable = static_cast<const LobbyInputEvent_TA_Invitable&>(event).invitable; break;
    case LIE_TA_SetTeamName:
        GSPeerSim::TeamSetName(static_cast<const LobbyInputEvent_TA_SetTeamName&>(event).teamName);
        break;
    // The step that moves a search forward: give up on a mismatch, begin polling, check the start,
    // send the held game.
    case LIE_Think:
        if (m_defaultsMismatch) {
            m_defaultsMismatch = false;
            // The search may have been stopped since the mismatch was noted; it must not be
            // restarted then, and the rest of this think is skipped.
            if (!GSPeerSim::IsAutoMatchActive()) break;
            HandleNetworkFailure();
        }
        // Polling for a lone player, begun once the party is connected. m_searching keeps it to
        // one start per search and the saved team mode leaves teams out.
        if (!m_searching && GSPeerSim::IsPartyConnected() && !m_savedTeamMode) {
            m_searching = true;
            GSPeerSim::AutoMatchStart();
        }
        if (m_startCheck) StartCheck();
        HostOnceEveryStationHoldsTheStart();
        break;
    default: break;
    }
}

// Automatch and invitation events are taken whether or not an automatch is active, since an
// invitation may reach an idle player. Advertisement, party and member events pass only while one
// is active.
void GameSpyAutoMatchHandler::OnOnlineEvent(const Corvex::Event& event)
{
    const int32_t category = event.GetCategory();
    const int32_t code = event.GetCode();
    if (category == kAutoMatchCategoryAutomatch) {
        if (code == 7) {
            dbTracef("%sAET_StartPolling", kAutoMatchBanner);
            GameSpyToLobby(GSE_TeamMatching, true, true);
        } else if (code == 8) {
            GameSpyToLobby(GSE_TeamMatching, false, false);
        } else if (code == 1) {
            dbTracef("%sAET_PollComplete", kAutoMatchBanner);
            const auto* poll = dynamic_cast<const Corvex::AutomatchPollEvent*>(&event);
            // A match id of -1 means the poll found nothing. The leader is left out because its
            // own set-up stays with the search.
            if (poll != nullptr && poll->info.matchId != -1 && GSPeerSim::IsTeamMode() && !AutoMatchLeadsTeam()) {
                // The team set-up learns its search is over and closes; the
                // member itself stays in the found match with its party,
                // as its leader does (stopped here, it would leave both and
                // never join the game).
                m_followingMatch = true;
                GameSpyToLobby(GSE_TeamMatching, false, true);
                GameSpyToLobby(GSE_TeamKicked);
            }
            if (GSPeerSim::GetPartyId() == GSPeerSim::kNoParty) {
                dbTracef("AET_PollComplete -- Cancel Automatch");
            } else {
                // Arms StartCheck, which from the next think on waits for the match to be ready.
                m_startCheck = true;
                dbTracef("AutoMatch: Start Join");
                PrepareLocalPlayer();
            }
        }
        return;
    }
    if (category == kAutoMatchCategoryInvitation) {
        switch (code) {
        case 1: dbTracef("Sent cancel invitation"); break;
        case 2: {
            const auto* sent = dynamic_cast<const Corvex::ReplyToInvitationEvent*>(&event);
            dbTracef(sent != nullptr && sent->info.invitationReply == 0 ? "Sent deny invitation"
                                                                        : "Sent accept invitation");
            break;
        }
        case 4: dbTracef("Got cancel invitation"); break;
        case 5: {
            const auto* got = dynamic_cast<const Corvex::ReplyToInvitationReceivedEvent*>(&event);
            dbTracef(got != nullptr && got->info.invitationReply == 0 ? "Got deny invitation"
                                                                      : "Got accept invitation");
            break;
        }
        case 6: AcceptPlatformInvitation(event); break;
        case 3:
            if (const auto* party = dynamic_cast<const Corvex::ExtendInvitationReceivedEvent*>(&event);
                party != nullptr && party->info.invitation.invitationType == Corvex::kInvitationTypePartySession) {
                ReceiveTeamInvitation(event);
            } else if (const auto* received = dynamic_cast<const Corvex::ExtendInvitationReceivedEvent*>(&event)) {
                const Corvex::InvitationInfo& invitation = received->info.invitation;
                Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
                // An automatch invitation is part of the search the player began, so it is
                // accepted without asking. Other kinds that are no party invitation are only
                // traced.
                if (invitation.invitationType == kAutoMatchInvitationKind && manager != nullptr) {
                    dbTracef("Auto accepting automatch invitation");
                    manager->GetInvitationInterface().ReplyToInvitation(
                        invitation.invitationType, invitation.inviter.profileId, kAutoMatchAcceptReply);
                } else {
                    dbTracef("Got a Match invitation");
                }
            }
            break;
        default: break;
        }
        return;
    }
    if (!GSPeerSim::IsAutoMatchActive()) return;
    if (category == kAutoMatchCategoryAdvertisement) {
        if (code == 0) {
            dbTracef("%sAET_Join", kAutoMatchBanner);
            const auto* join = dynamic_cast<const Corvex::AdvertisementJoinEvent*>(&event);
            if (join == nullptr) return;
            const int32_t reportType = join->info.advertisement.sessionType;
            const bool ok = join->info.result == Corvex::AdvertisementJoinEvent::R_Success;
            if (ok && reportType != kAutoMatchReportStats && reportType != kAutoMatchReportInvalid) {
                dbTracef("AET_Join success");
                // Before the new id is set, since it disconnects whatever id is stored and then
                // clears it.
                AutoMatchLeavePreviousParty("already in party disconnect from previous party on join");
                GSPeerSim::SetPartyId(static_cast<uint64_t>(join->info.matchId));
                // Set by JoinTeam, so this is the answer to a team join: the list is read from the
                // new party first and the set-up shown after it.
                if (m_teamAutomatch) {
                    RefreshParty();
                    std::u16string name;
                    GSPeerSim::GetLocalName(name);
                    PostOutputEvent(LobbyOutputEvent_TA_Invited(name, 0, true));
                }
                if (m_searching) PostInfo(kJoiningText);
            } else {
                dbTracef("AET_Join result:%s  StatsReportType:%s  is SRT_INVALID:%s", ok ? "success" : "Fail",
                         reportType == kAutoMatchReportStats ? "SRT_ReportStats" : "SRT_NoStats",
                         reportType == kAutoMatchReportInvalid ? "SRT_INVALID" : "not");
            }
        } else if (code == 1) {
            dbTracef("%sAET_Host", kAutoMatchBanner);
            const auto* host = dynamic_cast<const Corvex::AdvertisementHostEvent*>(&event);
            if (host == nullptr || host->info.result != 0) return;
            const Corvex::MatchInfo& hosted = host->info.matchInfo;
            if (hosted.advertisement.sessionType != kAutoMatchReportStats) {
                dbTracef("AET_Host  != Corvex::SRT_ReportStats");
                AutoMatchLeavePreviousParty("already in party disconnect from previous party on host");
                GSPeerSim::SetPartyId(static_cast<uint64_t>(host->info.matchId));
                // Without a running search this was just the party being made, for a team or for a
                // lone player, and it ends here. LIE_Think or the team's start goes on from the
                // stored id.
                if (!m_searching) return;
            } else {
                // A game match reports statistics and is never the party,
                // which stays what it is. The one the automatch service
                // hosts for this search (an arbitrated match) goes on to
                // the game's hosting; the game's own hosting on it, which
                // that brings, passes by.
                if (!m_searching || !hosted.arbitrated) return;
                dbTracef("AET_Host of the automatch game");
            }
            if (ApplicationServices* app = ApplicationServices::Instance()) {
                auto connected = std::make_unique<Net::ConnectionEvent>();
                // The call layer's error of the host record, if it kept one.
                const int32_t recorded = host->info.resultCode;
                // Both -1 (nothing recorded) and 0 give 0, a good connection; a recorded 5 gives
                // 1, which OnNetEvent answers with HandleNetworkFailure.
                connected->result = recorded != -1 && recorded != 0 ? 1 : 0;
                connected->localPeerId = OnlineMatchContext::Get().PartyMatch().GetLocalPeerId();
                app->DispatchNetEvent(std::move(connected));
            }
            dbTracef("AutoMatch: Start Host");
            PostInfo(kHostingText);
            const Corvex::MatchAdvertisementInfo& ad = hosted.advertisement;
            // The advertised map name may be a localised text, so it is resolved and narrowed
            // before HostGame compares it with scenario file names.
            HostGame(Localizer::LocString2String(
                         Localizer::ConvertLocToString(std::u16string_view(ad.mapName.c_str(), ad.mapName.Length()))),
                     ad.maxPlayers);
        } else if (code == 5) {
            m_gameStarting = true;
            PostOutputEvent(LobbyOutputEvent_GameStart());
        }
        return;
    }
    if (category == kAutoMatchCategoryParty || category == kAutoMatchCategoryMembers) {
        if (code == 0) {
            dbTracef("GameSpyAutoMatchHandler MET_AddPlayer");
            RefreshParty();
        } else if (code == 1) {
            dbTracef("GameSpyAutoMatchHandler MET_RemovePlayer");
            const auto* removed = dynamic_cast<const Corvex::PartyRemovePlayerEvent*>(&event);
            const bool local = removed != nullptr && static_cast<uint64_t>(removed->info.player.profile.profileId) ==
                                                         GSPeerSim::GetLocalProfileId();
            // When another player leaves before the game starts, a member's search ends, with the
            // second flag set so that no restart is asked for. The leader goes on, and the local
            // player's own removal is passed over.
            if (GSPeerSim::GetPartyId() != GSPeerSim::kNoParty && !local && !m_gameStarting && !AutoMatchLeadsTeam()) {
                dbTracef("GameSpyAutoMatchHandler MET_RemovePlayer m_gameStarting:%s", "false");
                GameSpyToLobby(GSE_TeamMatching, false, true);
            }
        } else if (code == 4) {
            // A member joins the game the moment the change that starts its
            // match arrives, ahead of the host's welcome that follows it.
            if (m_startCheck && !OnlineMatchContext::Get().PartyMatch().IsHost()) StartCheck();
            // Once the start is under way the description holds the player as PrepareLocalPlayer
            // set it, and copying the slots again would write over that.
            if (!m_gameStarting) {
                RefreshParty();
                if (category == kAutoMatchCategoryParty) CopyMatchSlots();
            }
        }
    }
}

void GameSpyAutoMatchHandler::OnNetEvent(const Net::Event& event)
{
    if (!GSPeerSim::IsAutoMatchActive()) return;
    switch (event.GetType()) {
    case Net::kConnectionEvent: {
        const auto& connection = static_cast<const Net::ConnectionEvent&>(event);
        // Also reached by the event built in OnOnlineEvent when a hosting recorded an error.
        if (connection.result != 0) {
            HandleNetworkFailure();
            break;
        }
        Corvex::MatchInterface& match = OnlineMatchContext::Get().PartyMatch();
        if (match.IsHost()) {
            // The lobby's hosting of the game on the started match connects
            // too: that must not take the match back out of its start (its
            // members would then never see it started).
            Corvex::MatchInfo current;
            // The match is put back to state 0 unless it is known to have started; if it cannot be
            // read it counts as not started.
            if (!match.GetMatchInfo(current) || current.advertisement.state != 1) match.SetMatchState(0);
            if (const GameInfo* info = AutoMatchGameInfo()) m_description.UpdateFromGameInfo(*info);
            if (GSPeerSim::IsPartyHost()) {
                dbTracef("AutoMatch: Succeed hosting, Send Start Game");
                PostInfo(kHostedText);
            }
        }
        break;
    }
    case Net::kDestroyPeerEvent: {
        RefreshParty();
        const auto& gone = static_cast<const Net::DestroyPeerEvent&>(event);
        if (GSPeerSim::GetPartyId() != GSPeerSim::kNoParty && gone.isLocal != 0 && !GSPeerSim::IsPartyHost()) {
            dbTracef("GameSpyAutoMatchHandler -- Local player disconnected");
        }
        // A joined team that is not searching ends when a peer goes: the party is left and the
        // set-up closed. During a search the loss is handled by the party events instead.
        if (m_teamAutomatch && !m_searching) {
            GSPeerSim::AutoMatchStop();
            GameSpyToLobby(GSE_TeamKicked);
        }
        break;
    }
    // A refused connection takes the same road as a failed one.
    case 8:
        dbTracef("AutoMatch: refused net connection, restart");
        HandleNetworkFailure();
        break;
    default: break;
    }
}

void GameSpyAutoMatchHandler::OnGameSpyEvent(const GameSpyEvent& event)
{
    switch (event.type) {
    case GSE_TeamInvited:
        if (m_invitable) {
            PostInputEvent(LobbyInputEvent_QuitGame());
            // Ends the present search and party before the invited one is joined. The stored
            // invitation is not part of what it clears and is read just after.
            StopSearch();
            // Taking invitations is the player's standing answer to a party
            // invitation: it is accepted and its party joined, and the join
            // shows the team (a team set-up shown before would find the
            // local player in no place and leave).
            if (const uint64_t party = GSPeerSim::GetTeamInvitation().partyId; party != GSPeerSim::kNoParty) {
                GSPeer::TeamReplyInvite(true);
                JoinTeamParty(party);
                break;
            }
            PostOutputEvent(LobbyOutputEvent_TA_Invited(event.texts[0] != nullptr ? event.texts[0] : u"",
                                                        event.values[0], event.flags[0] != 0));
        } else {
            // A player not taking invitations declines at once, without being shown anything.
            GSPeer::TeamReplyInvite(false);
        }
        break;
    case GSE_TeamInviteReply:
        PostOutputEvent(
            LobbyOutputEvent_TA_InviteReply(event.texts[0] != nullptr ? event.texts[0] : u"", event.flags[0] != 0));
        break;
    case GSE_TeamKicked: {
        PostOutputEvent(LobbyOutputEvent(LOE_TA_Kicked));
        const std::u16string text = Localizer::GetString(kKickedText).text;
        // The kick is told twice, to the forms by the event above and in the team chat by this
        // message.
        AutoMatchAppLobby(GetLobby())
            ->HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatTeam, u"", text.c_str()));
        break;
    }
    case GSE_TeamMemberLeft:
        PostOutputEvent(LobbyOutputEvent_TA_Left(event.texts[0] != nullptr ? event.texts[0] : u""));
        break;
    case GSE_TeamChanged: PostInputEvent(LobbyInputEvent_TA_GetTeamStatus()); break;
    case GSE_TeamMatching:
        // A member following a found match must not stop, as stopping leaves the party. The forms
        // are still told below that matching is over.
        if (event.flags[0] == 0 && !m_followingMatch) StartOrStopTeamSearch(false);
        PostOutputEvent(LobbyOutputEvent_TA_Matching(event.flags[0] != 0 ? 1 : 0));
        // With both flags 0, as sent when polling stops, the search is first stopped, the forms
        // are told 0, and then the leader polls again. Stopping cleared the active flag, hence it
        // is set anew here.
        if (event.flags[1] == 0 && AutoMatchLeadsTeam()) {
            GSPeerSim::SetAutoMatchActive(true);
            dbTracef("AutoMathchHandler restart party.");
            GSPeerSim::AutoMatchStart();
        }
        break;
    case GSE_TeamJoinGame:
        PostInfo(kJoinGameText);
        // Without a session in the event only the text is shown and the id kept; there is nothing
        // to join.
        if (event.session != nullptr) {
            const LobbyGameDescription game(std::make_shared<LobbyGameSpyGameDescription>(*event.session));
            AutoMatchAppLobby(GetLobby())->HandleInputEvent(LobbyInputEvent_JoinGame(game, nullptr, 0));
        }
        m_sessionId = event.values[0];
        break;
    case GSE_AutoMatchStatus:
        if (!GSPeerSim::IsAutoMatchActive()) break;
        PostOutputEvent(LobbyOutputEvent_AutoMatchStatus(event.values[0]));
        // Status 6 is the one that gets a text of its own; the others reach the forms as the bare
        // number.
        if (event.values[0] == 6) {
            PostInfo(kJoiningText);
            if (!GSPeerSim::IsPartyHost() && !GSPeerSim::IsTeamMode()) dbTracef("AutoMatch: Start Join");
        }
        break;
    case GSE_AutoMatchPlayers:
        if (!GSPeerSim::IsAutoMatchActive()) break;
        // A set first flag reports a failure instead of a count, and the search is restarted.
        if (event.flags[0] != 0) {
            HandleNetworkFailure();
        } else if (!m_gameStarting) {
            // Room for 15 characters and the terminator; a 32-bit number in decimal needs at most
            // 11, sign included.
            char16_t a[16] = {};
            char16_t b[16] = {};
            Localizer::ConvertNumber2Localized("%d", event.values[0], a);
            Localizer::ConvertNumber2Localized("%d", GSPeerSim::GetAutoMatchOptions().players, b);
            // With 3 players found and the options at 4, the text is filled with "3" and "4", in
            // that order.
            const std::u16string text = Localizer::FormatText(kFoundPlayersText, a, b).text;
            PostOutputEvent(LobbyOutputEvent_AutoMatchInfo(text.c_str()));
        }
        break;
    default: break;
    }
}
