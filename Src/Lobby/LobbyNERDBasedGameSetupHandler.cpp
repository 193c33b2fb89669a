/*
 * Carries a network game from hosting or joining up to its start, with the host deciding and the
 * clients following. Network events, online match events and the lobby's input events are each
 * sorted in a dispatcher of their own and handed to the methods below. m_state runs from kIdle
 * through kConnecting and kInSetup to kStarting, and on the host to kAllReady; together with
 * SetupIsHost() it decides what a machine may do or accept. Changes are made in the application's
 * shared game description, sent to the peers as lobby messages and reported locally as output and
 * input events. Arrivals are seated at once, while refusals wait in a queue for the match-info
 * acknowledgement.
 */
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/WorldManager.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/LobbyTexts.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "Src/Lobby/VersionCompare.h"

namespace {

constexpr uint64_t kSetupNoPeer = NetworkSessionState::kNoPeer;
// ChangeSlotState passes this for both team and race, so the match is then told only the slot's
// new state.
constexpr int32_t kSetupUnchanged = -1;

// The match's slot table states.
constexpr int32_t kMatchSlotOpen = 0;
constexpr int32_t kMatchSlotClosed = 1;
constexpr int32_t kMatchSlotComputer = 2;
constexpr int32_t kMatchSlotObserver = 5;

// Start-check modes: the set-up check, then the final one with teams.
constexpr bool kCheckSetup = false;
constexpr bool kCheckFinal = true;

// Used both when the final start check fails and when the host migrates, so a listener cannot tell
// the two apart by this number alone.
constexpr int32_t kRemovalReasonStartFailed = 3;

// The match event "MET_MatchInfoAck".
constexpr int32_t kMatchEventMatchInfoAck = 6;

// Gives null without an application, so callers test the result before they touch the description.
// It is looked up anew in each method and not kept in the handler.
GameInfo* SetupGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

// The online client's match (a stand-in without a match while there is none).
Corvex::MatchInterface& SetupMatch()
{
    return OnlineMatchContext::Get().Match();
}

OnlineMatchContext& SetupContext()
{
    return OnlineMatchContext::Get();
}

// Hosting and joining show the members the application's version, which
// the host checks.
void SetupJoinMatchAt(const std::string& address, const std::u16string& password, bool observer)
{
    // A signed-in player joins as its account's profile, as it hosts: the
    // lobby finds its own seat by that profile in the host's description.
    uint64_t profile = 0;
    // Without a signed-in profile the identity is left as it is and the join still goes ahead.
    if (SetupContext().GetLocalProfileId(profile)) {
        int64_t shown = -1;
        std::u16string alias;
        // The identity is read first so that the alias can be written back unchanged; only the
        // profile id is replaced.
        SetupMatch().GetLocalIdentity(shown, alias);
        SetupMatch().SetLocalIdentity(static_cast<int64_t>(profile), alias);
    }
    // Set before the join is asked for, since the host's OnMatchAddPlayer compares this version
    // and queues a kick when it does not fit.
    SetupMatch().SetLocalGameVersion(AppConfig::GetVersionString());
    SetupMatch().JoinMatchAt(address.c_str(), password, observer);
}

bool SetupIsHost()
{
    return SetupMatch().IsHost();
}

// The fallback is what "not signed in" looks like to the caller: 0 for log lines,
// GameInfo::kNoUserId where the id is compared or stored as a user.
uint64_t SetupLocalProfileOr(uint64_t fallback)
{
    uint64_t id = 0;
    return SetupContext().GetLocalProfileId(id) ? id : fallback;
}

// A variadic log call does not convert its arguments, and uint64_t need not be the type that %llx
// expects, so the id is cast to exactly that type.
unsigned long long SetupHex(uint64_t id)
{
    return static_cast<unsigned long long>(id);
}

// Human, Remote, Missing and MissingObserver all take the default, so in the match's table a
// seated player and a place still waiting for one both read as open.
int32_t MatchSlotStateOf(PlayerType type)
{
    switch (type) {
    case PlayerType::AI:
    case PlayerType::RemoteAI: return kMatchSlotComputer;
    case PlayerType::Closed: return kMatchSlotClosed;
    case PlayerType::Observer: return kMatchSlotObserver;
    default: return kMatchSlotOpen;
    }
}

// Holds for places with a person in them, on this machine or another; the Missing kinds are still
// waiting and do not count.
bool IsSetupHumanSlot(PlayerType type)
{
    return type == PlayerType::Human || type == PlayerType::Remote || type == PlayerType::Observer;
}

// A slot's type as this machine sees it: the slot this machine runs is
// local, every other one remote.
void MakeTypeRelative(GameInfoPlayer& player)
{
    uint64_t profile = 0;
    const bool haveProfile = SetupContext().GetLocalProfileId(profile);
    const uint64_t localPeer = SetupMatch().GetLocalPeerId();
    // Either mark is enough: the signed-in profile or this machine's peer id. The peer test is
    // what settles computers, which carry the peer key of the machine that runs them. A computer
    // with peer key 7 reads as AI on machine 7 and as RemoteAI on machine 9.
    const bool mine =
        (haveProfile && player.userId == profile) || (localPeer != kSetupNoPeer && player.peerKey == localPeer);
    // Only the pairs Human/Remote and AI/RemoteAI depend on who is looking; Observer, Closed and
    // the Missing kinds pass through both branches unchanged.
    if (mine) {
        if (player.type == PlayerType::Remote) player.type = PlayerType::Human;
        if (player.type == PlayerType::RemoteAI) player.type = PlayerType::AI;
    } else {
        if (player.type == PlayerType::Human) player.type = PlayerType::Remote;
        if (player.type == PlayerType::AI) player.type = PlayerType::RemoteAI;
    }
}

// The record holds the type as the sender sees it, so it has to be turned round for this machine.
// That step reads the user id and peer key which ApplyTo has just written, so the two calls cannot
// change places.
void ApplyPlayerRecord(GameInfo& info, uint32_t slot, const LobbyPlayerRecord& record)
{
    GameInfoPlayer& player = info.GetPlayer(slot);
    record.ApplyTo(player);
    MakeTypeRelative(player);
}

void ApplyPlayerRecords(GameInfo& info, const std::vector<LobbyPlayerRecord>& records)
{
    // The count comes first, so that the slots the loop writes to are there.
    info.SetPlayerCount(static_cast<uint32_t>(records.size()));
    for (uint32_t i = 0; i < records.size(); ++i) {
        ApplyPlayerRecord(info, i, records[i]);
    }
}

// Counts up from 0 to the first team nobody uses: with teams 0, 1 and 3 taken it gives 2. The loop
// has no bound of its own and relies on IsTeamUsed saying no for some number.
uint32_t LowestFreeSetupTeam(const GameInfo& info)
{
    uint32_t team = 0;
    while (info.IsTeamUsed(team)) ++team;
    return team;
}

// 0 means valid. A failed check does not stop the callers: they still take the scenario over and
// report the number with LobbyOutputEvent_MapStatus.
int32_t ValidateReceivedScenario(ScenarioInfo& scenario)
{
    return GetWorldManager().ValidateScenario(scenario, true);
}

// The mod's id of a race key for the match's slot table; -1 (leave the
// match's value) for a random or unknown race or without game rules.
int32_t SetupRaceId(const std::string& race)
{
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    if (races == nullptr || race.empty()) return kSetupUnchanged;
    const int32_t id = races->FindRaceByName(race.c_str());
    return id >= 0 ? id : kSetupUnchanged;
}

// Signed, so that slot numbers from events and messages, which can be negative, are tested against
// 0 and against the count without mixing signed and unsigned values.
int32_t SetupSlotCount(const GameInfo& info)
{
    return static_cast<int32_t>(info.GetPlayerCount());
}

} // namespace

LobbyNERDBasedGameSetupHandler::LobbyNERDBasedGameSetupHandler(Lobby& lobby) : LobbyHandler(lobby) {}

LobbyNERDBasedGameSetupHandler::~LobbyNERDBasedGameSetupHandler()
{
    m_pendingKicks.clear();
    m_readyList.clear();
    ClearBanList();
}

// ---- events

void LobbyNERDBasedGameSetupHandler::OnNetEvent(const Net::Event& event)
{
    switch (event.GetType()) {
    case Net::kDestroyPeerEvent: {
        // While m_automatch is set, departures are passed over here: no slot is reset and no peer
        // is taken off the ready list.
        if (m_automatch) break;
        const auto& gone = static_cast<const Net::DestroyPeerEvent&>(event);
        // The slot is freed before the peer is crossed off the ready list, because crossing off
        // the last peer runs the final check and sends out the slots as they then stand. After a
        // local departure the state is kIdle and the second call does nothing.
        PeerLeft(gone);
        // A departed peer no longer holds up the start.
        ReadyToStartGame(static_cast<uint32_t>(gone.peerId));
        break;
    }
    case Net::kGameDataEvent: {
        const auto& data = static_cast<const Net::GameDataEvent&>(event);
        // The answer is not used: a tag this handler does not know, such as chat, is simply left
        // alone here.
        OnLobbyMessage(data.senderPeerId, data.bytes);
        break;
    }
    case Net::kConnectionEvent: {
        const auto& connection = static_cast<const Net::ConnectionEvent&>(event);
        // The results that RouteConnectionResult sends round come back to this handler through
        // here, for hosting as well as joining.
        OnConnectionResult(connection.result, connection.detail, connection.gameName);
        break;
    }
    case Net::kHostMigrationEvent:
        OnHostMigrated(static_cast<const Net::HostMigrationEvent&>(event).newHostPeerId);
        break;
    default: break;
    }
}

// Events are told apart by category first and then by their dynamic type; dynamic_cast on a
// pointer gives null for another type, so the next test gets its turn.
void LobbyNERDBasedGameSetupHandler::OnOnlineEvent(const Corvex::Event& event)
{
    if (event.GetCategory() == Corvex::EC_Advertisement) {
        if (const auto* join = dynamic_cast<const Corvex::AdvertisementJoinEvent*>(&event)) {
            if (join->info.result != Corvex::AdvertisementJoinEvent::R_Success) {
                // The text can be the host's refusal, in its own words.
                dbTracef("Lobby - Join of %s failed: %d %s", join->info.address.c_str(), int(join->info.result),
                         db::EscapeForLog(join->info.text).c_str());
            }
            OnJoinResult(join->info.result, static_cast<uint64_t>(join->info.profileId), m_joiningGame);
        } else if (const auto* host = dynamic_cast<const Corvex::AdvertisementHostEvent*>(&event)) {
            OnHostResult(host->info.result, static_cast<uint64_t>(host->info.profileId), host->info.gameName);
        }
        return;
    }
    if (event.GetCategory() != Corvex::EC_Party) return;
    if (const auto* added = dynamic_cast<const Corvex::PartyAddPlayerEvent*>(&event)) {
        // The braces fill Arrival by position, so this list must stay in the order of its fields.
        OnMatchAddPlayer({static_cast<uint64_t>(added->profileId), added->alias, added->peerId, added->hasReservation,
                          added->observer, added->gameVersion});
        return;
    }
    // The match-info acknowledgement carries nothing this handler reads.
    if (event.GetCode() == kMatchEventMatchInfoAck) OnMatchInfoAck();
}

// The casts are unchecked and rely on each code being posted with its own event class; a new code
// needs the matching class here.
void LobbyNERDBasedGameSetupHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_JoinGame: JoinGame(static_cast<const LobbyInputEvent_JoinGame&>(event)); break;
    case LIE_HostGame: HostGame(static_cast<const LobbyInputEvent_HostGame&>(event)); break;
    case LIE_QuitGame:
    case LIE_QuitGamePeer: Quit(); break;
    case LIE_StartGame: StartGame(); break;
    case LIE_PlayerUpdate: PlayerUpdate(static_cast<const LobbyInputEvent_PlayerUpdate&>(event).slot); break;
    case LIE_ChangePlayerSlotState: {
        const auto& change = static_cast<const LobbyInputEvent_ChangePlayerSlotState&>(event);
        ChangeSlotState(change.slot, change.state);
        break;
    }
    case LIE_GameSettingsUpdate:
        GameSettingsUpdate(static_cast<const LobbyInputEvent_GameSettingsUpdate&>(event).reason);
        break;
    case LIE_Ban: {
        const auto& ban = static_cast<const LobbyInputEvent_Ban&>(event);
        // The name is copied into a string of its own, and a null name becomes an empty one, so a
        // ban can be given by user id alone.
        Ban(ban.ban, ban.name != nullptr ? std::u16string(ban.name) : std::u16string(), ban.userId);
        break;
    }
    // The event gets the address of m_banList itself. A pointer kept from it would show later bans
    // and would end with this handler.
    case LIE_RequestBanList: PostOutputEvent(LobbyOutputEvent_BanList(&m_banList)); break;
    case LIE_ClearBanList: ClearBanList(); break;
    // The local machine is now ready: a client tells the host, while the host crosses itself off
    // the ready list, where StartGame put it like the other peers.
    case LIE_BadgeTransferFinished: ReadyToStartGame(SetupMatch().GetLocalPeerId()); break;
    default: break;
    }
}

// ---- host, join, connection

void LobbyNERDBasedGameSetupHandler::HostGame(const LobbyInputEvent_HostGame& event)
{
    // Once only while this handler hosts; a match this machine already hosts
    // (a started party match) is hosted by the handler as it is.
    if (SetupIsHost() && m_state != kIdle) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    // Marks left from an earlier automatch would count members as arrived who are not in this
    // game, and could start it too early.
    m_seatedMembers.clear();
    const std::u16string password = event.password != nullptr ? event.password : u"";
    const std::u16string gameName = event.gameName != nullptr ? event.gameName : u"";
    info->SetPasswordProtected(!password.empty());
    uint64_t profile = 0;
    if (!SetupContext().GetLocalProfileId(profile)) {
        // Nothing has been asked of the match yet, so no result event would follow; the failure is
        // reported directly, with the same result 1 that OnHostResult gives for a failed host.
        PostOutputEvent(LobbyOutputEvent_JoinHostResult(1, 0, gameName.c_str()));
        return;
    }
    Corvex::MatchInterface::HostRequest request;
    request.profileId = static_cast<int64_t>(profile);
    // Slots beyond the scenario's player limit are offered as closed. With 8 slots and a scenario
    // for 6, slots 0 to 5 go out open and 6 and 7 closed.
    const uint32_t open = info->GetScenarioInfo().GetMaxPlayers();
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        request.slotStates.push_back(i < open ? kMatchSlotOpen : kMatchSlotClosed);
    }
    request.gameName = gameName;
    request.scenarioName = info->GetScenarioInfo().GetName();
    request.password = password;
    // Whoever lists the game sees its options and win conditions.
    request.options = LobbyGameSpyGameDescription::AdvertisedOptions(*info);
    SetupMatch().SetLocalGameVersion(AppConfig::GetVersionString());
    SetupMatch().HostMatch(request);
    SetupMatch().SetVisible(true);
    // The state stays here until OnConnectionResult hears the outcome: kInSetup on success, kIdle
    // on failure.
    m_state = kConnecting;
}

void LobbyNERDBasedGameSetupHandler::JoinGame(const LobbyInputEvent_JoinGame& event)
{
    const std::u16string name = event.game.GetGameName();
    dbTracef("Lobby - Joining game %s", db::EscapeForLog(name).c_str());
    if (SetupIsHost()) return;
    const std::u16string password = event.password != nullptr ? event.password : u"";
    // The join's result arrives later as an event; OnOnlineEvent then passes this name on, so that
    // the report can say which game was meant.
    m_joiningGame = name;
    // A member the automatch's host welcomed already is in its set-up; the
    // join on the started match only ties its game to that match.
    const bool welcomed = m_state == kInSetup && GSPeerSim::IsAutoMatchActive();
    // A game found on the local network or named by address is joined
    // there; any other is looked up by name among the found games.
    const std::string address = event.game.GetHostAddress();
    if (!address.empty()) {
        dbTracef("Lobby - Joining game at %s", address.c_str());
        SetupJoinMatchAt(address, password, event.observe != 0);
    } else {
        // By name: at the address the game advertises, nothing when none is.
        const std::string advertised = SetupContext().FindLocalProfileMatchAddress(name);
        if (!advertised.empty()) SetupJoinMatchAt(advertised, password, event.observe != 0);
    }
    // A welcomed member must keep kInSetup: back in kConnecting, OnLobbyMessage would drop the
    // host's settings, scenario and player updates.
    if (!welcomed) m_state = kConnecting;
}

// Folds the match's join codes into the few result and detail pairs the lobby reports. Result 0 is
// success, any other sends OnConnectionResult back to kIdle. For example, 12 becomes result 3 with
// detail 2, and 21 or 24 become result 3 with detail 1.
void LobbyNERDBasedGameSetupHandler::JoinResultToConnection(int32_t r, int32_t& result, int32_t& detail)
{
    // Cleared first, since several cases and the default set only the result.
    detail = 0;
    switch (r) {
    case 0: result = 0; return;
    case -1:
    case 10: result = 1; return;
    case 2:
        result = 2;
        detail = 3;
        return;
    case 3:
    case 4:
    case 9:
        result = 3;
        detail = 3;
        return;
    case 11:
        result = 4;
        detail = 3;
        return;
    case 12:
        result = 3;
        detail = 2;
        return;
    case 21:
    case 24:
        result = 3;
        detail = 1;
        return;
    // Codes from 1 to 24 without a case of their own, such as 5 or 20, give result 3 with detail
    // 0; codes outside that range, such as 25, give 1.
    default: result = (r >= 1 && r <= 24) ? 3 : 1; return;
    }
}

void LobbyNERDBasedGameSetupHandler::OnJoinResult(int32_t r, uint64_t profileId, const std::u16string& gameName)
{
    uint64_t local = 0;
    // The local user id is taken over only when the result is for the profile signed in here; the
    // outcome itself is routed in either case.
    if (r == 0 && SetupContext().GetLocalProfileId(local) && local == profileId) {
        if (GameInfo* info = SetupGameInfo()) info->SetLocalUserId(profileId);
    }
    int32_t result = 0;
    int32_t detail = 0;
    JoinResultToConnection(r, result, detail);
    RouteConnectionResult(result, detail, gameName);
}

void LobbyNERDBasedGameSetupHandler::OnHostResult(int32_t r, uint64_t profileId, const std::u16string& gameName)
{
    uint64_t local = 0;
    if (r == 0 && SetupContext().GetLocalProfileId(local) && local == profileId) {
        GameInfo* info = SetupGameInfo();
        if (info == nullptr || info->GetPlayerCount() == 0) return; // nothing to host
        info->SetLocalUserId(profileId);
        // The host sits in slot 0. Its peer, user and type are filled in before the announcement
        // is refreshed and opened, because the announcement is taken from this description.
        GameInfoPlayer& own = info->GetPlayer(0);
        own.peerKey = SetupMatch().GetLocalPeerId();
        own.userId = profileId;
        own.type = PlayerType::Human;
        RefreshAnnouncement();
        m_announcement.SetOpen(true);
    }
    // Every failing host code becomes 1 without detail; only joins are given finer results, by
    // JoinResultToConnection.
    RouteConnectionResult(r == 0 ? 0 : 1, 0, gameName);
    if (r == 0) SetupMatch().SetVisible(true);
}

// The result goes round through the application's router so that every
// lobby handler hears it (the badge handler drops its round on a failure),
// this one included; the router deletes it afterwards. With no application
// the owning lobby's handlers hear it directly.
void LobbyNERDBasedGameSetupHandler::RouteConnectionResult(int32_t result, int32_t detail,
                                                           const std::u16string& gameName)
{
    auto event = std::make_unique<Net::ConnectionEvent>();
    event->result = result;
    event->detail = detail;
    event->localPeerId = SetupMatch().GetLocalPeerId();
    event->gameName = gameName;
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        // The event is given away here and must not be used afterwards. In the other branch it
        // stays with this function, which destroys it on return.
        app->DispatchNetEvent(std::move(event));
    } else {
        GetLobby().OnNetEvent(*event);
    }
}

void LobbyNERDBasedGameSetupHandler::OnConnectionResult(int32_t result, int32_t detail, const std::u16string& gameName)
{
    // A failed host and a failed join both end in kIdle, from where HostGame can be asked again.
    if (result != 0) {
        m_state = kIdle;
        PostOutputEvent(LobbyOutputEvent_JoinHostResult(result, detail, gameName.c_str()));
        return;
    }
    const uint64_t profile = SetupLocalProfileOr(0);
    if (SetupIsHost()) {
        dbTracef("Lobby - Host created %llx", SetupHex(profile));
        // The host's description is already filled in, so no message has to arrive before its
        // set-up begins.
        m_state = kInSetup;
    } else {
        // The welcome moves a client on.
        dbTracef("Lobby - Join success %llx", SetupHex(profile));
    }
    PostOutputEvent(LobbyOutputEvent_JoinHostResult(0, detail, gameName.c_str()));
}

// ---- admission, kicks, bans

void LobbyNERDBasedGameSetupHandler::OnMatchAddPlayer(const Arrival& arrival)
{
    // The tests run in a fixed order: own profile, host only, version, automatch seat, closed
    // match, ban, free slot. A refusal changes no slot and does not kick here; it queues a
    // PendingKick with its reason, which OnMatchInfoAck carries out.
    dbTracef("******************************* OnMatchEvent MET_AddPlayer\n");
    const uint64_t local = SetupLocalProfileOr(GameInfo::kNoUserId);
    // The host got its slot in OnHostResult; seating it again on its own arrival would take a
    // second one.
    if (arrival.profileId == local) {
        dbTracef("Lobby - Ignoring New Peer for local player");
        return;
    }
    dbTracef("Lobby - New Peer for remote player: %lld Local: %lld", static_cast<long long>(arrival.profileId),
             static_cast<long long>(local));
    if (!SetupIsHost()) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    const std::string alias = db::EscapeForLog(arrival.alias);

    // A machine of another game version would not play the same game.
    if (!VersionsCompatible(arrival.gameVersion, AppConfig::GetVersionString())) {
        dbTracef("LOBBY -- Rejecting connection (version)");
        m_pendingKicks.push_back({arrival.peerId, kKickWrongVersion, "KICKOUTREASON_WrongVersion"});
        return;
    }
    // The automatch's game is hosted on its match once that match started
    // and closed: its own members arrive then, into the seats the host
    // copied from the match; anyone else still finds it closed.
    const int32_t seat = MemberSeatOf(*info, arrival.profileId);
    if (seat >= 0) {
        WelcomeMemberToSeat(*info, static_cast<uint32_t>(seat), arrival);
        return;
    }
    // StartGame makes the match unjoinable, so somebody who arrives after the start was given is
    // turned away here even if a slot is still free.
    if (SetupContext().IsInMatch() && !SetupMatch().IsJoinable()) {
        dbTracef("Lobby -- Remote player %s tried to join session after curfew", alias.c_str());
        m_pendingKicks.push_back({arrival.peerId, kKickNoJoin, "KICKOUTREASON_NoJoin"});
        return;
    }
    if (IsBanned(arrival)) {
        dbTracef("Lobby -- Remote player %s tried to join session after being banned", alias.c_str());
        m_pendingKicks.push_back({arrival.peerId, kKickBanned, "KICKOUTREASON_Banned"});
        return;
    }
    // The observer mark counts only together with a reservation; without one the arrival is looked
    // up a player's place.
    const bool observer = arrival.hasReservation && arrival.observer;
    const PlayerType wanted = observer ? PlayerType::MissingObserver : PlayerType::Missing;
    // Takes the first slot waiting for this kind. With Human, Closed, Missing, Missing a player
    // gets slot 2. An observer is never put in a player's place or the reverse; when its own kind
    // has run out, the arrival is refused.
    int32_t slot = -1;
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        if (info->GetPlayer(i).type == wanted) {
            slot = static_cast<int32_t>(i);
            break;
        }
    }
    dbTracef("*******************************NewPeer %d  %d  %d\n", slot, SetupSlotCount(*info), 0);
    if (slot < 0) {
        if (observer) {
            dbTracef("Lobby -- Remote player %s tried to join session as an observer but no observer spot left",
                     alias.c_str());
            m_pendingKicks.push_back({arrival.peerId, kKickNoSlotForObserver, "KICKOUTREASON_NoSlotForObserver"});
        } else {
            dbTracef("Lobby -- Remote player %s tried to join session as an active player but no spot left",
                     alias.c_str());
            m_pendingKicks.push_back({arrival.peerId, kKickNoSlotForPlayer, "KICKOUTREASON_NoSlotForPlayer"});
        }
        return;
    }

    const auto index = static_cast<uint32_t>(slot);
    // The slot is set to Missing for an observer too; the final type follows once peer, user and
    // name are in.
    info->ResetPlayer(index, PlayerType::Missing);
    GameInfoPlayer& player = info->GetPlayer(index);
    player.peerKey = arrival.peerId;
    player.userId = arrival.profileId;
    player.name = arrival.alias;
    player.ready = false;
    // An observer is marked ready at once, and gets no team or race; a player begins as not ready
    // and has to say so itself.
    if (observer) {
        player.type = PlayerType::Observer;
        player.ready = true;
    } else {
        player.type = PlayerType::Remote;
        uint32_t team = LowestFreeSetupTeam(*info);
        // In an automatch the match's team for this peer, where it has one, replaces the lowest
        // free number found above.
        uint32_t matchTeam = 0;
        if (m_automatch && SetupMatch().GetPeerTeam(arrival.peerId, matchTeam)) {
            dbTracef("Unused Team: %u, Corvex Team: %u", team, matchTeam);
            team = matchTeam;
        }
        info->GetPlayer(index).SetTeam(team);
        // Picked before the welcome is built, so that the newcomer and the others all receive the
        // host's pick.
        if (info->GetPlayer(index).randomRace || info->GetPlayer(index).race.empty()) {
            info->PickRandomRaceUnseeded(index);
        }
    }
    // Comes last, because the messages it builds carry the slot as it stands at that moment.
    Welcome(*info, index, arrival.peerId);
}

int32_t LobbyNERDBasedGameSetupHandler::MemberSeatOf(GameInfo& info, uint64_t profileId) const
{
    // Outside an automatch no seat is kept for anybody, and arrivals go on to the search for a
    // free slot.
    if (!(m_automatch || GSPeerSim::IsAutoMatchActive())) return -1;
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        const GameInfoPlayer& player = info.GetPlayer(i);
        // Only Remote places are looked at, so the host's own slot, computers and free places are
        // never taken for a member's seat.
        if (player.type == PlayerType::Remote && player.userId == profileId) return static_cast<int32_t>(i);
    }
    return -1;
}

void LobbyNERDBasedGameSetupHandler::WelcomeMemberToSeat(GameInfo& info, uint32_t index, const Arrival& arrival)
{
    // The seat keeps what the match gave it (team, race, ready mark); only
    // the peer the member arrived as is new.
    dbTracef("Lobby -- Automatch member %s takes its seat %u", db::EscapeForLog(arrival.alias).c_str(), index);
    info.GetPlayer(index).peerKey = arrival.peerId;
    // A member that arrives a second time gets its new peer key but is listed once, so the list
    // holds distinct slots.
    if (std::find(m_seatedMembers.begin(), m_seatedMembers.end(), index) == m_seatedMembers.end()) {
        m_seatedMembers.push_back(index);
    }
    Welcome(info, index, arrival.peerId);
    // The match was started with every member ready: the game starts as
    // soon as the last of them is in.
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        if (info.GetPlayer(i).type != PlayerType::Remote) continue;
        // One Remote seat without its member is enough to wait: with Remote seats 1 and 2 and only
        // 1 in the list, the method returns at seat 2.
        if (std::find(m_seatedMembers.begin(), m_seatedMembers.end(), i) == m_seatedMembers.end()) return;
    }
    // Only a handler in set-up posts the start, so a member who arrives again after the start has
    // begun does not set it off anew.
    if (m_state != kInSetup) return;
    dbTracef("Lobby -- Every automatch member is in: starting the game");
    // Posted as an input event, so the start passes through StartGame and its check just like one
    // asked for by the host.
    PostInputEvent(LobbyInputEvent_StartGame());
}

void LobbyNERDBasedGameSetupHandler::Welcome(GameInfo& info, uint32_t index, uint64_t peerId)
{
    const GameInfoPlayer& admitted = info.GetPlayer(index);
    dbTracef("Lobby -- Welcoming remote player (%s) (%llx) (%d)", db::EscapeForLog(admitted.name).c_str(),
             SetupHex(admitted.peerKey), static_cast<int32_t>(index));

    // The newcomer gets the whole description, its own slot included; everybody else only needs
    // the slot that changed.
    SendLobbyData(peerId, BuildLobbyMsgWelcome(info));
    const uint64_t localPeer = SetupMatch().GetLocalPeerId();
    const std::vector<uint8_t> update = BuildLobbyMsgPlayerUpdate(info, index);
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        const GameInfoPlayer& other = info.GetPlayer(i);
        // Computers and free places have no machine of their own to tell, and a Human slot is this
        // machine itself.
        if (i == index || !IsSetupHumanSlot(other.type) || other.type == PlayerType::Human) continue;
        // Peers are compared as well as slot numbers, so the newcomer and this machine are passed
        // over under whatever slot they appear.
        if (other.peerKey == peerId || other.peerKey == localPeer) continue;
        // A seat whose member has not arrived yet has no peer to tell (and
        // peer 0 would tell everyone); its welcome brings it all.
        if (other.peerKey == 0 || other.peerKey == kSetupNoPeer) continue;
        SendLobbyData(other.peerKey, update);
    }
    RefreshAnnouncement();
    PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(static_cast<int32_t>(index)));
    PostInputEvent(LobbyInputEvent_OnPlayerUpdate());
}

void LobbyNERDBasedGameSetupHandler::OnMatchInfoAck()
{
    if (!SetupIsHost()) return;
    while (!m_pendingKicks.empty()) {
        // The entry is copied and removed before the kick, so the loop holds no reference into the
        // list while KickPeer runs, and the same kick is not taken up twice.
        const PendingKick kick = m_pendingKicks.front();
        m_pendingKicks.erase(m_pendingKicks.begin());
        dbTracef("Host Kick player,Stationid:%lld", static_cast<long long>(kick.peerId));
        SetupMatch().KickPeer(kick.peerId, kick.reason, kick.text.c_str());
    }
}

void LobbyNERDBasedGameSetupHandler::Ban(bool ban, const std::u16string& name, uint64_t userId)
{
    // Only the host decides who may be in its game.
    if (!SetupIsHost()) return;
    // A given user id decides alone; the name counts only when there is no id.
    const bool byId = userId != kLobbyNoUserId;
    // Older entries for the same person go first, so a repeated ban does not pile up, and lifting
    // a ban is this removal and nothing more. The loop runs from the back because erasing entry i
    // moves only the entries already visited; with an empty list it does not run at all.
    for (size_t i = m_banList.size(); i-- > 0;) {
        // A ban by name replaces only entries without an id: banning the name Fox leaves an entry
        // for user 5 alone, even if that one is also called Fox.
        const bool same = byId ? m_banIds[i] == userId : m_banIds[i] == kLobbyNoUserId && m_banList[i] == name;
        if (!same) continue;
        // m_banList and m_banIds run in parallel, entry i of one belonging to entry i of the
        // other, so every erase, addition and clear must be made on both.
        m_banList.erase(m_banList.begin() + static_cast<std::ptrdiff_t>(i));
        m_banIds.erase(m_banIds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!ban) return;
    m_banList.push_back(name);
    m_banIds.push_back(userId);
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        const GameInfoPlayer& player = info->GetPlayer(i);
        if (byId ? player.userId != userId : player.name != name) continue;
        // Never the host's own slot: it would leave its own match.
        if (player.type == PlayerType::Human || player.type == PlayerType::AI) break;
        // This peer is already in the game, so it is kicked at once instead of being queued. Its
        // slot is not touched here; outside an automatch PeerLeft frees it when the departure is
        // reported.
        SetupMatch().KickPeer(player.peerKey, kKickBanned, "KICKOUTREASON_Banned");
        dbTracef("Lobby -- kicked player %s from the game", db::EscapeForLog(player.name).c_str());
        break;
    }
}

void LobbyNERDBasedGameSetupHandler::ClearBanList()
{
    m_banList.clear();
    m_banIds.clear();
}

bool LobbyNERDBasedGameSetupHandler::IsBanned(const Arrival& arrival) const
{
    for (size_t i = 0; i < m_banList.size(); ++i) {
        // An entry with an id is compared by id alone, so a banned player is found under a new
        // name too; an entry without one goes by the alias.
        if (m_banIds[i] != kLobbyNoUserId ? m_banIds[i] == arrival.profileId : m_banList[i] == arrival.alias) {
            return true;
        }
    }
    return false;
}

// ---- start and readiness

void LobbyNERDBasedGameSetupHandler::StartGame()
{
    if (!SetupIsHost()) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    uint32_t reason = 0;
    // Checked before the match is closed, so a refused start leaves it visible and joinable and
    // the state unchanged.
    if (!info->CheckCanStart(kCheckSetup, reason)) return;
    dbTracef("Lobby -- Starting game, setting joinable to false");
    SetupMatch().SetVisible(false);
    SetupMatch().SetMatchState(1);
    SetupMatch().SetJoinable(false);
    m_announcement.SetOpen(false);

    // Refilled with the peers whose readiness the start has to wait for; ReadyToStartGame crosses
    // them off one by one.
    m_readyList.clear();
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        const GameInfoPlayer& player = info->GetPlayer(i);
        // Relies on the numeric order of PlayerType: a slot adds its peer only if its type is
        // numbered no higher than Observer.
        if (static_cast<int32_t>(player.type) > static_cast<int32_t>(PlayerType::Observer)) continue;
        const uint64_t peer = player.peerKey;
        // One peer can hold several slots, as the host does with its computers, but reports ready
        // once. The peer keys 7, 7 and 9 give a list of 7 and 9.
        if (std::find(m_readyList.begin(), m_readyList.end(), peer) == m_readyList.end()) {
            m_readyList.push_back(peer);
        }
    }
    // Set before the events go out, because ReadyToStartGame ignores a report in any other state.
    m_state = kStarting;
    PostInputEvent(LobbyInputEvent_GameStarting());
    PostOutputEvent(LobbyOutputEvent_GameStarting());
}

// Shared by both roles: a client tells the host that it is ready, and the host crosses peers off
// until none is left and then starts the game. With 7 and 9 on the list, the report from 9 leaves
// one and the report from 7 starts.
void LobbyNERDBasedGameSetupHandler::ReadyToStartGame(uint64_t peerId)
{
    if (m_state != kStarting) return;
    if (!SetupIsHost()) {
        const uint64_t local = SetupMatch().GetLocalPeerId();
        // The departure of another peer also calls this on a client; it must not be passed on as
        // this machine's own readiness.
        if (peerId != local) return;
        dbTracef("Lobby -- Local player sending ready to start");
        // The message has room for 32 bits of the id; OnReady turns them back into an unsigned
        // number and compares that with the sender.
        SendLobbyData(SetupMatch().GetHostPeerId(), WriteLobbyMsgReadyToStart(static_cast<int32_t>(local)));
        return;
    }
    if (m_readyList.empty()) {
        dbTracef("Lobby - NERDBasedGameSetupHandler::ReadyToStartGame - already completed");
        return;
    }
    // A peer that is not on the list removes nothing, so a repeated report cannot stand in for
    // another machine.
    m_readyList.erase(std::remove(m_readyList.begin(), m_readyList.end(), peerId), m_readyList.end());
    dbTracef("Lobby - %llx Ready to start game, %d now left", SetupHex(peerId),
             static_cast<int32_t>(m_readyList.size()));
    if (!m_readyList.empty()) return;

    // Leaving kStarting makes any later report end at the first test, so what follows runs once
    // per start.
    m_state = kAllReady;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    uint32_t reason = 0;
    // Players may have left since StartGame made its check, so the slots are checked again as they
    // are now, this time with teams.
    if (!info->CheckCanStart(kCheckFinal, reason)) {
        const int32_t slot = info->FindPlayerByPeerId(SetupMatch().GetLocalPeerId());
        // Reported before Quit closes the session and sets the state back to kIdle.
        PostOutputEvent(LobbyOutputEvent_GamePlayerDestroyed(slot, true, true, kRemovalReasonStartFailed));
        Quit();
        return;
    }
    // The computers go to the human machines; every machine then runs its own.
    AssignComputerPlayersToPeers(*info, SetupMatch().GetLocalPeerId());
    // Peer 0 stands for everybody. The message is built after the computers were shared out,
    // because each client finds the computers it has to run by the peer keys in it.
    SendLobbyData(0, BuildLobbyMsgGameStart(*info));
    // A host ignores the game start message in OnLobbyMessage, so it takes the lobby over and
    // reports the start itself.
    SetLobbyExclusive(true);
    PostOutputEvent(LobbyOutputEvent_GameStart());
}

void LobbyNERDBasedGameSetupHandler::Quit()
{
    GetLobby().CloseNetSession();
    m_seatedMembers.clear();
    m_pendingKicks.clear();
    // The ban list is left alone, so bans outlast the game until they are lifted or cleared, or
    // this handler ends.
    m_state = kIdle;
}

// ---- departures and host changes

void LobbyNERDBasedGameSetupHandler::PeerLeft(const Net::DestroyPeerEvent& event)
{
    GameInfo* info = SetupGameInfo();
    // Going through an unsigned 32-bit value keeps a negative id from filling the upper half with
    // ones: -2 becomes 4294967294 and not a number near the top of the 64-bit range.
    const auto peer = static_cast<uint64_t>(static_cast<uint32_t>(event.peerId));
    int32_t slot = -1;
    if (event.isLocal != 0) {
        dbTracef("Lobby -- Local player disconnected");
        if (info != nullptr) {
            // Looked up before Clear, since the report below still names the slot.
            slot = info->FindPlayerByPeerId(peer);
            info->Clear();
        }
        m_state = kIdle;
    } else {
        dbTracef("Lobby -- Remote player disconnected");
        if (info == nullptr) return;
        slot = info->FindPlayerByPeerId(peer);
        // A peer that holds no slot, for instance one refused on arrival, leaves without a change
        // or a report.
        if (slot < 0) return;
        const auto index = static_cast<uint32_t>(slot);
        const PlayerType type = info->GetPlayer(index).type;
        // The place is opened again for the kind that left it: a player's becomes Missing, an
        // observer's MissingObserver, which is what OnMatchAddPlayer searches for.
        if (type == PlayerType::Remote || type == PlayerType::RemoteAI) {
            info->ResetPlayer(index, PlayerType::Missing);
        } else if (type == PlayerType::Observer) {
            info->ResetPlayer(index, PlayerType::MissingObserver);
        }
        RefreshAnnouncement();
    }
    // After a local departure the slot can be below 0, when there was no description or the peer
    // had no place in it; listeners must allow for that.
    PostOutputEvent(LobbyOutputEvent_GamePlayerDestroyed(slot, event.wasHost != 0, event.isLocal != 0,
                                                         PeerLossReason(event.departureKind, event.kickReason)));
}

void LobbyNERDBasedGameSetupHandler::OnHostMigrated(uint64_t newHostPeerId)
{
    dbTracef("Lobby -- Host migrated");
    int32_t slot = -1;
    bool newHostIsLocal = false;
    const uint64_t local = SetupMatch().GetLocalPeerId();
    // Only a report is made here: the description and m_state stay as they are. Outside a match it
    // goes out with slot -1 and the new host marked as not local.
    if (SetupContext().IsInMatch()) {
        if (GameInfo* info = SetupGameInfo()) slot = info->FindPlayerByPeerId(local);
        // An unknown local peer must not count as the new host just because both ids hold the "no
        // peer" value.
        newHostIsLocal = local != kSetupNoPeer && newHostPeerId == local;
    }
    PostOutputEvent(
        LobbyOutputEvent_GamePlayerDestroyed(slot, SetupIsHost(), newHostIsLocal, kRemovalReasonStartFailed));
}

// ---- editing on this machine

void LobbyNERDBasedGameSetupHandler::PlayerUpdate(int32_t slot)
{
    // Nothing is edited here: the slot's new values must already be in the description. The host
    // passes them on to everybody as settled, a client sends them to the host as a request.
    if (!(m_state == kInSetup || (m_automatch && m_state == kConnecting))) return;
    const uint64_t hostPeer = SetupMatch().GetHostPeerId();
    const uint64_t localPeer = SetupMatch().GetLocalPeerId();
    if (hostPeer == kSetupNoPeer || localPeer == kSetupNoPeer) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || slot < 0 || slot >= SetupSlotCount(*info)) return;
    const auto index = static_cast<uint32_t>(slot);
    const GameInfoPlayer& player = info->GetPlayer(index);
    if (SetupIsHost()) {
        dbTracef("Lobby - Sending a player update message to all players");
        // The match keeps a slot table of its own with state, team and race, so it is told beside
        // the lobby message, which carries the whole slot.
        SetupMatch().UpdateHostSlot(slot, MatchSlotStateOf(player.type), static_cast<int32_t>(player.team),
                                    SetupRaceId(player.race));
        SendLobbyData(0, BuildLobbyMsgPlayerUpdate(*info, index));
    } else {
        dbTracef("Lobby - Sending a request to the host for a player update message (%d - %llx - %s", slot,
                 SetupHex(player.peerKey), db::EscapeForLog(player.name).c_str());
        SetupMatch().RequestClientSlot(player.userId, slot, static_cast<int32_t>(player.team),
                                       SetupRaceId(player.race));
        // The host's OnRequestPlayer answers with a player update to everybody, or with nothing
        // when it refuses.
        SendLobbyData(hostPeer, WriteLobbyMsgRequestPlayerUpdate(slot, LobbyPlayerRecord::FromPlayer(player)));
    }
    SetupMatch().SetReadyFlag(player.userId, player.ready);
}

void LobbyNERDBasedGameSetupHandler::ChangeSlotState(int32_t slot, int32_t state)
{
    // A client asks through its own slot's update; the places are the host's.
    if (!SetupIsHost()) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || slot < 0 || slot >= SetupSlotCount(*info)) return;
    const auto index = static_cast<uint32_t>(slot);
    const PlayerType type = info->GetPlayer(index).type;
    // Tests the type the slot had before any reset. Human, Remote and Observer are in none of the
    // lists below, so in the description a person is never put out of a seat this way.
    auto from = [type](std::initializer_list<PlayerType> allowed) {
        return std::find(allowed.begin(), allowed.end(), type) != allowed.end();
    };
    int32_t matchState = 0;
    // The event numbers its states differently from the match: 1 becomes kMatchSlotObserver (5), 2
    // becomes kMatchSlotClosed (1) and 3 becomes kMatchSlotComputer (2); only 0 is the same in
    // both.
    switch (state) {
    case 0:
        matchState = kMatchSlotOpen;
        if (from({PlayerType::AI, PlayerType::MissingObserver, PlayerType::Closed})) {
            info->ResetPlayer(index, PlayerType::Missing);
        }
        break;
    case 1:
        matchState = kMatchSlotObserver;
        if (from({PlayerType::AI, PlayerType::Missing, PlayerType::Closed})) {
            info->ResetPlayer(index, PlayerType::MissingObserver);
        }
        break;
    case 2:
        matchState = kMatchSlotClosed;
        if (from({PlayerType::AI, PlayerType::MissingObserver, PlayerType::Missing})) {
            info->ResetPlayer(index, PlayerType::Closed);
        }
        break;
    case 3:
        matchState = kMatchSlotComputer;
        if (from({PlayerType::MissingObserver, PlayerType::Missing, PlayerType::Closed})) {
            // The slot passes through Missing, so that race and team are chosen for a reset place;
            // the type AI follows after that.
            info->ResetPlayer(index, PlayerType::Missing);
            info->PickRandomRaceUnseeded(index);
            const uint32_t team = LowestFreeSetupTeam(*info);
            GameInfoPlayer& computer = info->GetPlayer(index);
            computer.type = PlayerType::AI;
            computer.SetTeam(team);
            // During set-up computers belong to the host's peer; ReadyToStartGame shares them out
            // among the machines just before the start.
            computer.peerKey = SetupMatch().GetLocalPeerId();
        }
        break;
    // An unknown state sends nothing and posts nothing.
    default: return;
    }
    SetupMatch().UpdateHostSlot(slot, matchState, kSetupUnchanged, kSetupUnchanged);
    SendLobbyData(0, BuildLobbyMsgPlayerUpdate(*info, index));
    RefreshAnnouncement();
    PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(slot));
    PostInputEvent(LobbyInputEvent_OnPlayerUpdate());
}

void LobbyNERDBasedGameSetupHandler::GameSettingsUpdate(int32_t reason)
{
    if (m_state != kInSetup) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    // The settings are the host's: a client's copy is never sent out.
    if (!SetupIsHost()) return;
    // Reason 0 sends the settings alone; reason 1 sends the scenario together with the settings
    // and every slot. Any other reason sends nothing.
    if (reason == 0) {
        SendLobbyData(0, BuildLobbyMsgGameInfo(*info));
        RefreshAnnouncement();
    } else if (reason == 1) {
        SendLobbyData(0, BuildLobbyMsgScenario(*info));
        RefreshAnnouncement();
    }
}

void LobbyNERDBasedGameSetupHandler::RefreshAnnouncement()
{
    // Without a description the announcement keeps what it last held.
    if (GameInfo* info = SetupGameInfo()) m_announcement.UpdateFromGameInfo(*info);
}

// ---- lobby messages

bool LobbyNERDBasedGameSetupHandler::OnLobbyMessage(uint64_t sender, const std::vector<uint8_t>& bytes)
{
    // True says that the tag belongs to this handler, even when the message was then refused for
    // its sender, the role or the state. A buffer shorter than a tag reads as tag 0 and ends in
    // the default.
    switch (GetLobbyMsgTag(bytes)) {
    case kLobbyMsgWelcome:
        dbTracef("Lobby -- Net WELCOME received");
        // Not tied to kInSetup like the updates below, since the welcome is what brings a client
        // into that state.
        if (!SetupIsHost() && FromHost(sender, "welcome")) OnWelcome(bytes);
        return true;
    case kLobbyMsgGameInfo:
        dbTracef("Lobby -- Net UPDATE GAME INFO received");
        // Before the welcome the description is not the host's yet, and once the start has begun
        // it must hold still, so updates count only in set-up.
        if (!SetupIsHost() && m_state == kInSetup && FromHost(sender, "game info")) OnGameInfo(bytes);
        return true;
    case kLobbyMsgScenario:
        dbTracef("Lobby -- Net UPDATE SCENARIO received");
        if (!SetupIsHost() && m_state == kInSetup && FromHost(sender, "scenario")) OnScenario(bytes);
        return true;
    case kLobbyMsgRequestPlayerUpdate:
        // There is no single rightful sender here: OnRequestPlayer compares the sender with the
        // holder of the slot asked for.
        if (SetupIsHost() && m_state == kInSetup) OnRequestPlayer(sender, bytes);
        return true;
    case kLobbyMsgPlayerUpdate:
        if (!SetupIsHost() && m_state == kInSetup && FromHost(sender, "player update")) OnPlayerUpdate(bytes);
        return true;
    // Needs no test of role here: on a client ReadyToStartGame returns for any peer but its own.
    case kLobbyMsgReadyToStart: OnReady(sender, bytes); return true;
    case kLobbyMsgBadgeTransfer:
        dbTracef("Lobby -- Net GAMESTARTING received");
        if (!SetupIsHost() && FromHost(sender, "game starting")) OnStarting();
        return true;
    case kLobbyMsgGameStart:
        dbTracef("Lobby -- Net GAME START received");
        if (!SetupIsHost() && FromHost(sender, "game start")) OnGameStart(bytes);
        return true;
    default: return false;
    }
}

bool LobbyNERDBasedGameSetupHandler::FromHost(uint64_t sender, const char* what) const
{
    const uint64_t host = SetupMatch().GetHostPeerId();
    // While the host is unknown its id is the "no peer" value, and a sender with that same value
    // must not pass as the host.
    if (host != kSetupNoPeer && sender == host) return true;
    // The automatch's game is hosted on its match by that match's host, who
    // can welcome a member before the member has seen the match start (and
    // so before the member's game knows it as its own match).
    Corvex::MatchInterface& party = SetupContext().PartyMatch();
    // The match's host counts as a second accepted sender only while this machine is connected to
    // that match as a member, not as its host.
    if (GSPeerSim::IsAutoMatchActive() && party.IsConnected() && !party.IsHost()) {
        const uint64_t partyHost = party.GetHostPeerId();
        if (partyHost != kSetupNoPeer && sender == partyHost) return true;
    }
    dbTracef("Lobby -- Refused %s from %llx: only the host sends it", what, SetupHex(sender));
    return false;
}

void LobbyNERDBasedGameSetupHandler::OnWelcome(const std::vector<uint8_t>& bytes)
{
    LobbyMsgWelcome message;
    // Reading comes before anything is cleared, so a broken welcome leaves the present set-up as
    // it was.
    if (!ReadLobbyMsgWelcome(bytes, message)) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    const int32_t check = ValidateReceivedScenario(message.scenario);
    dbTracef("Lobby -- Setting up game with scenario %s (%s)", db::EscapeForLog(message.scenario.GetFileName()).c_str(),
             check == 0 ? "valid" : "invalid");
    info->Clear();
    // Clear comes first and the description is then built up again from it, so the local user has
    // to be set anew.
    info->SetLocalUserId(SetupLocalProfileOr(GameInfo::kNoUserId));
    std::u16string alias;
    uint64_t profile = 0;
    if (SetupContext().GetLocalProfileId(profile) && SetupContext().GetProfileName(profile, alias)) {
        info->SetGameName(alias.c_str());
    }
    info->SetGameType(GameType::Multi);
    info->CopyScenarioInfo(message.scenario);
    // The seed travels as a signed number; the cast keeps its 32 bits, so -1 becomes 4294967295 on
    // every machine.
    info->SetRandomSeed(static_cast<uint32_t>(message.randomSeed));
    message.settings.ApplyTo(*info);
    ApplyPlayerRecords(*info, message.players);
    // Set before the events go out, so that a player update made in answer to them is accepted by
    // PlayerUpdate.
    m_state = kInSetup;

    // The number tells listeners what changed: 0 for a whole new game, 1 for the settings, 2 for
    // another scenario, 3 for a scenario message whose scenario is the same as before.
    PostOutputEvent(LobbyOutputEvent_GameUpdate(0));
    for (int32_t i = 0; i < SetupSlotCount(*info); ++i) PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(i));
    PostInputEvent(LobbyInputEvent_OnGameUpdate());
    PostInputEvent(LobbyInputEvent_OnPlayerUpdate());
    PostOutputEvent(LobbyOutputEvent_MapStatus(check));
}

void LobbyNERDBasedGameSetupHandler::OnGameInfo(const std::vector<uint8_t>& bytes)
{
    LobbyGameSettingsRecord settings;
    if (!ReadLobbyMsgGameInfo(bytes, settings)) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    settings.ApplyTo(*info);
    PostOutputEvent(LobbyOutputEvent_GameUpdate(1));
}

void LobbyNERDBasedGameSetupHandler::OnScenario(const std::vector<uint8_t>& bytes)
{
    LobbyMsgScenario message;
    if (!ReadLobbyMsgScenario(bytes, message)) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    const int32_t check = ValidateReceivedScenario(message.scenario);
    dbTracef("Lobby -- Changing scenario to scenario %s (%s)", db::EscapeForLog(message.scenario.GetFileName()).c_str(),
             check == 0 ? "valid" : "invalid");
    // Compared before the copy, after which the two would no longer differ.
    const bool changed = info->GetScenarioInfo().Differs(message.scenario);
    info->CopyScenarioInfo(message.scenario);
    message.settings.ApplyTo(*info);
    // The slots are taken over as a whole and the slot count follows the message, so each slot is
    // reported below.
    ApplyPlayerRecords(*info, message.players);
    PostOutputEvent(LobbyOutputEvent_GameUpdate(changed ? 2 : 3));
    for (int32_t i = 0; i < SetupSlotCount(*info); ++i) PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(i));
    PostOutputEvent(LobbyOutputEvent_MapStatus(check));
}

void LobbyNERDBasedGameSetupHandler::OnRequestPlayer(uint64_t sender, const std::vector<uint8_t>& bytes)
{
    LobbyMsgPlayerUpdate message;
    if (!ReadLobbyMsgRequestPlayerUpdate(bytes, message)) return;
    GameInfo* info = SetupGameInfo();
    // The slot must exist in this game's description, which can have fewer slots than the message
    // format allows.
    if (info == nullptr || message.slot < 0 || message.slot >= SetupSlotCount(*info)) return;
    const auto index = static_cast<uint32_t>(message.slot);
    dbTracef("Lobby -- Net REQUEST SEND PLAYER INFO received for player (%d) (%s)", message.slot,
             db::EscapeForLog(message.player.name).c_str());
    GameInfoPlayer& player = info->GetPlayer(index);
    // Only the peer that holds a slot asks for it; who holds it and as what
    // stays the host's business.
    if (player.peerKey != sender || !(player.type == PlayerType::Remote || player.type == PlayerType::Observer)) {
        dbTracef("Lobby -- Refused request for slot %d from %llx: not its player", message.slot, SetupHex(sender));
        return;
    }
    // ApplyTo overwrites these three with what the client sent, so they are kept aside and put
    // back. A request can thus change the name, team, race, colour and ready mark, but not the
    // holder or kind of the slot.
    const uint64_t peer = player.peerKey;
    const uint64_t user = player.userId;
    const PlayerType type = player.type;
    message.player.ApplyTo(player);
    player.peerKey = peer;
    player.userId = user;
    player.type = type;
    // Goes to everybody, the asking client included, which learns from it that its change was
    // taken.
    SendLobbyData(0, BuildLobbyMsgPlayerUpdate(*info, index));
    PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(message.slot));
    PostInputEvent(LobbyInputEvent_OnPlayerUpdate());
}

void LobbyNERDBasedGameSetupHandler::OnPlayerUpdate(const std::vector<uint8_t>& bytes)
{
    LobbyMsgPlayerUpdate message;
    if (!ReadLobbyMsgPlayerUpdate(bytes, message)) return;
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || message.slot < 0 || message.slot >= SetupSlotCount(*info)) return;
    dbTracef("Lobby -- Net UPDATE PLAYER information for player (%d - %llx - %s) received", message.slot,
             SetupHex(message.player.peerId), db::EscapeForLog(message.player.name).c_str());
    ApplyPlayerRecord(*info, static_cast<uint32_t>(message.slot), message.player);
    PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(message.slot));
    PostInputEvent(LobbyInputEvent_OnPlayerUpdate());
}

void LobbyNERDBasedGameSetupHandler::OnReady(uint64_t sender, const std::vector<uint8_t>& bytes)
{
    // The id travels as a signed 32-bit number and is made unsigned again before it is compared:
    // peer 4000000000 arrives as -294967296 and matches once it is converted back.
    int32_t claimed = 0;
    if (!ReadLobbyMsgReadyToStart(bytes, claimed)) return;
    // A machine reports its own readiness only.
    if (static_cast<uint64_t>(static_cast<uint32_t>(claimed)) != sender) {
        dbTracef("Lobby -- Refused ready report for %x from %llx", static_cast<uint32_t>(claimed), SetupHex(sender));
        return;
    }
    ReadyToStartGame(sender);
}

void LobbyNERDBasedGameSetupHandler::OnStarting()
{
    // The client's side of StartGame: from here on ReadyToStartGame will report to the host once
    // the local badge round is finished.
    m_state = kStarting;
    PostInputEvent(LobbyInputEvent_GameStarting());
    PostOutputEvent(LobbyOutputEvent_GameStarting());
}

void LobbyNERDBasedGameSetupHandler::OnGameStart(const std::vector<uint8_t>& bytes)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    bool remoteHuman = false;
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        // On a client the host's own slot reads as Remote, so a description without any Remote
        // slot is not that of a joined game, and the message is passed over unread.
        remoteHuman = remoteHuman || info->GetPlayer(i).type == PlayerType::Remote;
    }
    if (!remoteHuman) return;
    LobbyMsgGameStart message;
    if (!ReadLobbyMsgGameStart(bytes, message)) return;
    // Writes only slots that both sides have: 8 records against 6 slots touch slots 0 to 5. Unlike
    // a welcome, this does not change the slot count.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(message.players.size()), info->GetPlayerCount());
    // The host has shared out the computers by now, so turning the types round here settles which
    // of them this machine runs as AI.
    for (uint32_t i = 0; i < count; ++i) ApplyPlayerRecord(*info, i, message.players[i]);
    SetLobbyExclusive(true);
    // The result is dropped: a client follows the host's start whatever its own check says.
    uint32_t reason = 0;
    (void)info->CheckCanStart(kCheckFinal, reason);
    PostOutputEvent(LobbyOutputEvent_GameStart());
}
