/*
 * Keeps the process-wide state of the local player's party, team and automatch, and turns requests
 * into calls on the online service. The party id is the pivot: while it is kNoParty, nothing is
 * polled, kicked, chatted or updated. HostPartyMatch hosts the party's session, SetPartyId records
 * the session's number, AutoMatchStart then polls with the occupied slots, and AutoMatchStop
 * clears the modes and leaves. The state has no lock, so its callers must not run at the same time
 * on different threads.
 */
#include "Src/Lobby/GSPeerSim.h"

#include <algorithm>
#include <random>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/Lobby.h"
#include "corvex/internal/core/NetworkManager.h"

#include "Src/Lobby/CorvexListeners.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace {
// Automatch polling runs from the automatch handler's start until a stop.
bool g_autoMatchActive = false;
// Decides where the side size and the races come from: the team list when set, the automatch
// options otherwise.
bool g_teamMode = false;
uint64_t g_partyId = GSPeerSim::kNoParty;
int32_t g_onlineLobbyState = 3;

// The chat kind of a party session's chat.
constexpr int32_t kPeerSimPartyChatKind = 2;

constexpr uint8_t kPeerSimLeaveReason = 10;
// The session type of a party: the service hosts it as no match of its own.
constexpr int32_t kPeerSimPartySessionType = 1;
GSPeerSim::TeamInvitation g_teamInvitation;
std::u16string g_teamName;
// Entry 0 is the leader, and an entry's index is also its slot number when AutoMatchStart matches
// races to slots.
std::vector<GSPeerSim::TeamMember> g_team;
GSAutoMatchOptions g_fallbackOptions;

Corvex::PartyInterface* PeerSimParty()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetPartyInterface() : nullptr;
}

Corvex::AutomatchInterface* PeerSimAutomatch()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetAutomatchInterface() : nullptr;
}

RaceInterface* PeerSimRaces()
{
    return GameInfoServices::Get().GetRaceInterface();
}

int32_t PeerSimRaceCount()
{
    RaceInterface* races = PeerSimRaces();
    return races != nullptr ? races->GetRaceCount() : 0;
}

// Indexed by the players per side, so the order matters: 0 gives "CUSTOM" and 2 gives "2v2".
constexpr const char* kPeerSimMatchTypes[GSPeerSim::kMatchTypeCount] = {"CUSTOM", "1v1", "2v2", "3v3", "4v4"};
} // namespace

// Both flags go off even without a party, when LeaveParty returns at once. The team's name and
// members stay; TeamClear removes them.
void GSPeerSim::AutoMatchStop()
{
    dbTracef("GSPeerSim::AutoMatchStop\n");
    g_autoMatchActive = false;
    g_teamMode = false;
    LeaveParty();
}

// Polling stops first, then the match session and last the party session are left; the id is
// cleared at the end because the party calls still need it. A second call does nothing.
void GSPeerSim::LeaveParty()
{
    if (g_partyId == kNoParty) return;
    dbTracef("*******************************GSPeerSim::LeaveParty\n");
    if (Corvex::AutomatchInterface* automatch = PeerSimAutomatch()) automatch->StopPolling();
    Corvex::MatchInterface& match = OnlineMatchContext::Get().Match();
    if (match.IsSessionActive() || match.IsHostingOrJoining()) match.Disconnect(kPeerSimLeaveReason, "leaving party");
    const auto session = static_cast<int64_t>(g_partyId);
    if (Corvex::PartyInterface* party = PeerSimParty(); party != nullptr && party->HasSession(session)) {
        party->Disconnect(session, kPeerSimLeaveReason, "leaving party");
    }
    g_partyId = kNoParty;
}

bool GSPeerSim::IsPartyHost()
{
    Corvex::PartyInterface* party = PeerSimParty();
    return g_partyId != kNoParty && party != nullptr && party->IsHost(static_cast<int64_t>(g_partyId));
}

bool GSPeerSim::IsPartyConnected()
{
    Corvex::PartyInterface* party = PeerSimParty();
    const auto session = static_cast<int64_t>(g_partyId);
    return g_partyId != kNoParty && party != nullptr && party->HasSession(session) && party->IsConnected(session);
}

// Does nothing unless the local player hosts. Hiding the session and closing it to joins keeps
// newcomers out of a match that is starting.
void GSPeerSim::StartHostedMatch()
{
    Corvex::MatchInterface& match = OnlineMatchContext::Get().PartyMatch();
    if (!match.IsHost()) return;
    match.SetMatchState(1);
    match.SetVisible(false);
    match.SetJoinable(false);
}

const std::u16string& GSPeerSim::GetTeamName()
{
    return g_teamName;
}

std::vector<GSPeerSim::TeamMember>& GSPeerSim::GetTeamMembers()
{
    return g_team;
}

bool GSPeerSim::TeamCreate(const std::u16string& teamName, uint64_t localProfileId, int32_t memberCount)
{
    g_teamMode = true;
    g_teamName = teamName;
    // A negative count gives an empty team. The resize keeps entries that already exist, and only
    // the first is filled in here; TeamResetMembers blanks the others.
    g_team.resize(static_cast<size_t>(std::max(memberCount, 0)));
    if (!g_team.empty()) {
        TeamMember& leader = g_team.front();
        GetLocalName(leader.name);
        leader.profileId = localProfileId;
        leader.rating = 0;
        leader.thirdFlag = 1;
    }
    return true;
}

void GSPeerSim::TeamClear()
{
    g_teamName.clear();
    g_team.clear();
}

// The leader keeps name, id and rating and loses only firstFlag; the others become vacant places.
void GSPeerSim::TeamResetMembers()
{
    if (g_team.empty()) return;
    g_team.front().firstFlag = 0;
    for (size_t i = 1; i < g_team.size(); ++i) {
        TeamMember& member = g_team[i];
        member.name.clear();
        // All bits set is -1 as a signed id, the value that marks an unoccupied slot in
        // AutoMatchStart.
        member.profileId = ~uint64_t{0};
        member.rating = 1000;
        member.firstFlag = member.secondFlag = member.thirdFlag = 0;
    }
}

void GSPeerSim::TeamSetName(const std::u16string& name)
{
    g_teamName = name;
}

int32_t GSPeerSim::FindMemberByName(const std::u16string& name)
{
    for (size_t i = 0; i < g_team.size(); ++i) {
        if (Localizer::CompareEqual(g_team[i].name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t GSPeerSim::FindMemberById(uint64_t profileId)
{
    for (size_t i = 0; i < g_team.size(); ++i) {
        if (g_team[i].profileId == profileId) return static_cast<int32_t>(i);
    }
    return -1;
}

// Without a local profile the id is all ones, which can match a vacant place; TeamResetMembers
// leaves its thirdFlag at 0, so the answer is then false.
bool GSPeerSim::GetLocalMemberFlag()
{
    const int32_t index = FindMemberById(GetLocalProfileId());
    return index >= 0 && g_team[static_cast<size_t>(index)].thirdFlag != 0;
}

void GSPeerSim::TeamKick(const std::u16string& name, int32_t index)
{
    if (g_partyId == kNoParty || !g_teamMode || !IsPartyHost()) return;
    if (index < 0 || static_cast<size_t>(index) >= g_team.size()) return;
    const TeamMember& member = g_team[static_cast<size_t>(index)];
    // The name must still match the entry at that index; otherwise the list may have changed since
    // the caller read it, and the wrong member would be kicked.
    if (!Localizer::CompareEqual(member.name, name)) return;
    Corvex::PartyInterface* party = PeerSimParty();
    const auto session = static_cast<int64_t>(g_partyId);
    // The service kicks by station id, so the member's profile id is first looked up in the
    // session. The team list itself is not changed here.
    Corvex::PlayerInfo player;
    if (party == nullptr || !party->GetPlayer(session, static_cast<int64_t>(member.profileId), player)) return;
    party->Kick(session, player.stationId, kPeerSimLeaveReason, " TeamKick ");
}

// Hands out the live options, so a race that ChooseRace writes through the reference stays chosen
// for later calls.
GSAutoMatchOptions& GSPeerSim::GetAutoMatchOptions()
{
    GSPeer* peer = GSPeer::Instance();
    return peer != nullptr ? peer->AutoMatchGetOptions() : g_fallbackOptions;
}

// A race already in range is kept together with its force name. With 9 races, -1 and 9 are both
// out of range and a number from 0 to 8 is drawn.
void GSPeerSim::ChooseRace(int32_t& race, std::u16string& forceName)
{
    const int32_t count = PeerSimRaceCount();
    if (race >= 0 && race < count) return;
    if (count <= 0) return;
    std::mt19937 generator(static_cast<uint32_t>(Plat::Time::GetCycle()));
    race = std::uniform_int_distribution<int32_t>(0, count - 1)(generator);
    std::vector<std::u16string> schemes;
    // The shipped forces only: a player's own schemes are never drawn for
    // a race the player did not choose.
    GameInfoServices::Get().CollectSchemesForRace(PeerSimRaces()->GetRaceName(race), true, schemes);
    if (schemes.empty()) return;
    forceName = schemes[std::uniform_int_distribution<size_t>(0, schemes.size() - 1)(generator)];
}

// The options' player number covers both sides: 6 gives 3 a side, 3 gives 1. A team's size is
// taken as it is. The result is both the match type sent to the service and the index of its name.
int32_t GSPeerSim::GetPlayersPerSide()
{
    // The count comes from a saved setting or a team size: kept within the
    // table so no caller reads past it.
    const int32_t perSide = g_teamMode ? static_cast<int32_t>(g_team.size()) : GetAutoMatchOptions().players / 2;
    return std::clamp(perSide, 0, kMatchTypeCount - 1);
}

void GSPeerSim::AutoMatchStart()
{
    Corvex::AutomatchInterface* automatch = PeerSimAutomatch();
    if (automatch != nullptr) automatch->SetSlotLayoutCallback(nullptr);
    if (g_partyId == kNoParty) {
        dbTracef("Cannot start automatch polling without a party.");
        return;
    }
    Corvex::PartyInterface* party = PeerSimParty();
    Corvex::MatchInfo match;
    if (automatch == nullptr || party == nullptr || !party->GetMatchInfo(static_cast<int64_t>(g_partyId), match))
        return;
    Corvex::AutomatchRequestInfo request;
    const int32_t count = PeerSimRaceCount();
    int32_t firstRace = -1;
    for (size_t i = 0; i < match.advertisement.slots.Count(); ++i) {
        const Corvex::SlotInfo& slot = match.advertisement.slots[i];
        if (slot.occupant.profileId == -1) continue;
        // This value survives only in team mode, for a slot beyond the team list; otherwise the
        // member's race or the options' race replaces it.
        int32_t race = slot.rankCondition;
        // An index outside the races (a member's place whose race never
        // came, -1, too) is a random race, drawn now: the match's seat
        // needs one for the game to start.
        if (g_teamMode && i < g_team.size()) {
            // The drawn race is written back to the team, so a later poll sends the same race
            // instead of drawing again.
            if (g_team[i].race < 0 || g_team[i].race >= count) ChooseRace(g_team[i].race, g_team[i].forceName);
            race = g_team[i].race;
        } else if (!g_teamMode) {
            GSAutoMatchOptions& options = GetAutoMatchOptions();
            if (options.race < 0 || options.race >= count) ChooseRace(options.race, options.forceName);
            race = options.race;
        }
        Corvex::AutomatchRaceInfo record;
        record.profileId = slot.occupant.profileId;
        record.raceId = race;
        request.raceInfos.PushBack(record);
        // The request's faction is the first occupied slot's race that is not -1; it stays -1 when
        // there is none.
        if (firstRace == -1) firstRace = race;
    }
    request.matchType = GetPlayersPerSide();
    request.factionId = firstRace;
    request.options = Corvex::NarrowString(" ");
    NetworkArray<Corvex::AutomatchRequestInfo> requests;
    requests.PushBack(request);
    // If polling is refused, the lobby is told to stop automatch, so it does not wait for a match
    // that cannot come.
    if (!automatch->StartPolling(static_cast<int64_t>(g_partyId), requests)) {
        ApplicationServices* app = ApplicationServices::Instance();
        if (Lobby* lobby = app != nullptr ? app->GetLobby() : nullptr) {
            lobby->HandleInputEvent(LobbyInputEvent(LIE_StopAutoMatch));
        }
    }
}

bool GSPeerSim::IsAutoMatchActive()
{
    return g_autoMatchActive;
}

void GSPeerSim::SetAutoMatchActive(bool active)
{
    g_autoMatchActive = active;
}

bool GSPeerSim::IsTeamMode()
{
    return g_teamMode;
}

void GSPeerSim::SetTeamMode(bool on)
{
    g_teamMode = on;
}

uint64_t GSPeerSim::GetPartyId()
{
    return g_partyId;
}

void GSPeerSim::SetPartyId(uint64_t partyId)
{
    g_partyId = partyId;
}

int32_t GSPeerSim::GetOnlineLobbyState()
{
    return g_onlineLobbyState;
}

void GSPeerSim::SetOnlineLobbyState(int32_t state)
{
    g_onlineLobbyState = state;
}

uint64_t GSPeerSim::GetLocalProfileId()
{
    uint64_t id = ~uint64_t{0};
    if (!OnlineMatchContext::Get().GetLocalProfileId(id)) return ~uint64_t{0};
    return id;
}

void GSPeerSim::GetLocalName(std::u16string& out)
{
    out.clear();
    // The name the others see in chat: the account profile's second name.
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    Corvex::LocalProfileInfo local;
    if (account != nullptr && account->GetLocalProfile(local)) {
        out = GameSpyProfileSecondName(local.profile);
        return;
    }
    // Reached only without a local account profile; if the id is unknown too, the name stays
    // empty.
    uint64_t id = 0;
    if (OnlineMatchContext::Get().GetLocalProfileId(id)) OnlineMatchContext::Get().GetProfileName(id, out);
}

const GSPeerSim::TeamInvitation& GSPeerSim::GetTeamInvitation()
{
    return g_teamInvitation;
}

void GSPeerSim::SetTeamInvitation(const TeamInvitation& invitation)
{
    g_teamInvitation = invitation;
}

void GSPeerSim::SendTeamChat(const std::u16string& text)
{
    if (g_partyId == kNoParty) return;
    Corvex::ChatInterface* chat = OnlineMatchContext::Get().GetChatInterface();
    if (chat == nullptr) return;
    chat->SendSessionChat(kPeerSimPartyChatKind, Corvex::WideString(text.c_str()), static_cast<int64_t>(g_partyId));
}

// Never reads outside the table: -1 gives "CUSTOM", and a number too large gives the last entry.
const char* GSPeerSim::MatchTypeName(int32_t playersPerSide)
{
    return kPeerSimMatchTypes[std::clamp(playersPerSide, 0, kMatchTypeCount - 1)];
}

// Does not set the party id; that comes through SetPartyId, and AutoMatchStart needs it. The
// automatch flag is set and the race chosen even when no advertisement interface exists.
void GSPeerSim::HostPartyMatch(int32_t slotCount)
{
    g_autoMatchActive = true;
    Corvex::AdvertisementInterface* ads = OnlineMatchContext::Get().GetAdvertisementInterface();
    const uint64_t local = GetLocalProfileId();
    int32_t race = 0;
    if (g_teamMode && !g_team.empty()) {
        ChooseRace(g_team.front().race, g_team.front().forceName);
        race = g_team.front().race;
    } else {
        GSAutoMatchOptions& options = GetAutoMatchOptions();
        ChooseRace(options.race, options.forceName);
        race = options.race;
    }
    if (ads == nullptr) return;
    Corvex::MatchInfo match;
    // At least one slot is made, because the first one is written below: a slotCount of 0 gives
    // one place, 2 gives indices 0 and 1.
    for (int32_t i = 0; i < std::max(slotCount, 1); ++i) {
        Corvex::SlotInfo slot;
        slot.slotIndex = i;
        match.advertisement.slots.PushBack(slot);
    }
    match.advertisement.sessionType = kPeerSimPartySessionType;
    match.advertisement.kind = 0;  // online
    match.advertisement.state = 0; // in set-up: the party takes its members' ready states
    if (g_teamMode) match.advertisement.name = Corvex::WideString(g_teamName.c_str());
    // The local player's reservation holds the first place.
    Corvex::SlotInfo& own = match.advertisement.slots[0];
    own.occupant.profileId = static_cast<int64_t>(local);
    own.rankCondition = race;
    const int32_t perSide = GetPlayersPerSide();
    match.matchType = perSide;
    match.advertisement.options = Corvex::NarrowString(MatchTypeName(perSide));
    match.advertisement.maxPlayers = std::max(slotCount, 1);
    ads->Host(match, -1);
}

void GSPeerSim::RestartPartyAutoMatch()
{
    g_autoMatchActive = true;
    HostPartyMatch(2);
}

void GSPeerSim::TeamUpdateMember(const TeamMember& record)
{
    if (g_partyId == kNoParty || !IsPartyConnected() || !g_teamMode) return;
    const int32_t index = FindMemberById(record.profileId);
    if (index < 0) return;
    // The local copy is updated before the permission test, so even a member who may not send the
    // change has it here.
    g_team[static_cast<size_t>(index)] = record;
    const uint64_t local = GetLocalProfileId();
    // The host may send any member's change, the others only their own.
    if (!IsPartyHost() && record.profileId != local) return;
    Corvex::PartyInterface* party = PeerSimParty();
    const auto session = static_cast<int64_t>(g_partyId);
    Corvex::PlayerInfo player;
    if (party == nullptr || !party->GetPlayer(session, static_cast<int64_t>(record.profileId), player)) return;
    party->SetPlayerReady(session, static_cast<int64_t>(record.profileId), record.firstFlag != 0);
    // A ready member sends no slot request; slot, team and race go out only with a record that is
    // not ready.
    if (record.firstFlag != 0) return;
    NetworkArray<uint8_t> bytes;
    bytes.PushBack(record.slotByte);
    // The player record's slot and team, with the member's race.
    party->RequestSlot(session, static_cast<int64_t>(local), player.nestedValues[0], player.nestedValues[1],
                       record.race, record.race, bytes);
}
