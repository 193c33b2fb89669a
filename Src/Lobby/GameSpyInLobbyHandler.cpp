/*
 * Turns room, game and friend requests from the lobby's forms into calls on the online service and
 * posts the answers back as lobby output events. A game list reaches the lobby through
 * UpdateGameSpyGameList, whether it was read from the cache, handed over or carried by an online
 * event; the function compares it with m_games to find what to remove. The library's session
 * events take a separate path that posts single games and leaves m_games alone. While automatch is
 * active, library events and the game-list requests are ignored, but joining a room and the
 * friends requests still work.
 */
#include "Src/Lobby/GameSpyLobbyHandlers.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Steam/steam_api.h"
#include "Engine/Win/Text.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/GamespyMessageHandler.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"

namespace {

// The game match type of the online service's advertisement lists.
constexpr int32_t kInLobbyGameMatchKey = 0;
constexpr int32_t kInLobbyAdvertisementCategory = 4;

constexpr uint32_t kFriendOnlineStatusText = 23234;
constexpr uint32_t kFriendOfflineStatusText = 23235;
// The online service's friends: signed on, or signed off.
constexpr uint32_t kServiceFriendOnlineText = 23238;
// The same number as kFriendOnlineStatusText: a signed-off service friend must carry one of the
// platform's two texts, since the invitation box picks friends by status text (see
// PostServiceFriendList).
constexpr uint32_t kServiceFriendOfflineText = 23234;
// Names other players chose: at most this many UTF-16 units reach the
// list, without control characters.
constexpr size_t kMaxShownNameUnits = 64;

std::u16string InLobbyShownName(const char* utf8)
{
    std::u16string shown;
    for (const char16_t unit : Win::Utf8ToUtf16(utf8 != nullptr ? utf8 : "")) {
        // Counts the units kept, not those read, so dropped control characters take no room in the
        // limit.
        if (shown.size() == kMaxShownNameUnits) break;
        if (unit >= 0x20 && unit != 0x7F) shown.push_back(unit);
    }
    return shown;
}

// The same filter for the service's own strings. ChangeFriend passes typed names through it too,
// so both sides of its comparison are cleaned alike.
std::u16string InLobbyShownName(const Corvex::WideString& name)
{
    std::u16string shown;
    for (uint32_t i = 0; i < name.Length() && shown.size() < kMaxShownNameUnits; ++i) {
        const char16_t unit = name.c_str()[i];
        if (unit >= 0x20 && unit != 0x7F) shown.push_back(unit);
    }
    return shown;
}

// Names compared as players type them: letter case aside (A to Z).
bool InLobbySameName(const std::u16string& a, const std::u16string& b)
{
    // Only A to Z is folded: "ANNA" matches "anna", while an accented capital differs from its
    // small letter.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    // Sizes are compared first because std::equal reads as many units of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// A missing account interface counts as signed out, so callers need no null check of their own.
bool InLobbyLoggedIn()
{
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    return account != nullptr && account->IsLoggedIn();
}

} // namespace

void UpdateGameSpyGameList(Lobby& lobby, std::map<uint64_t, Corvex::MatchAdvertisementInfo>& games,
                           const Corvex::MatchAdvertisementInfo* first, size_t count)
{
    // The previous list moves to old, and each id seen again is struck from it; what is left at
    // the end has gone. With games 1 and 2 listed and a result of 2 and 3, the posts are added 2,
    // added 3, removed 1. An empty result removes every listed game.
    std::map<uint64_t, Corvex::MatchAdvertisementInfo> old = std::move(games);
    // A moved-from map has no guaranteed content, so it is emptied explicitly before being
    // refilled.
    games.clear();
    for (size_t i = 0; i < count; ++i) {
        const Corvex::MatchAdvertisementInfo& advertisement = first[i];
        // Skipped before the id is struck from old, so a listed game that has lost its owner is
        // posted as removed.
        if (advertisement.hostProfileId == -1) continue; // no owner
        const auto id = static_cast<uint64_t>(advertisement.matchId);
        // A list past the bound is cut; what is listed stays consistent.
        if (games.count(id) == 0 && games.size() >= GameSpyInLobbyHandler::kMaxListedGames) continue;
        const LobbyGameDescription game(std::make_shared<LobbyGameSpyGameDescription>(
            LobbyGameSpyGameDescription::SessionFromAdvertisement(advertisement)));
        old.erase(id);
        lobby.PostOutputEvent(LobbyOutputEvent_RoomGame(LOE_RoomGameAdded, &game));
        // An id that occurs twice in one result is posted twice but kept once, with the later
        // record; it passes the bound because it is already counted.
        games[id] = advertisement;
    }
    // Runs after the whole result has been read, because a game may turn up anywhere in it.
    for (const auto& entry : old) lobby.PostOutputEvent(LobbyOutputEvent_RoomGameRemoved(entry.first));
}

void GameSpyInLobbyHandler::PostFriendList()
{
    // Without the platform the friends are the online service's.
    ISteamFriends* platform = SteamFriends();
    if (platform == nullptr) {
        PostServiceFriendList();
        return;
    }
    // names and statuses are parallel lists: entry i of one belongs to entry i of the other, so
    // each pass must push exactly one of both.
    LobbyOutputEvent_Friend_List list;
    // A negative count simply runs no pass, and the post then carries empty lists.
    const int count = std::min(platform->GetFriendCount(k_EFriendFlagImmediate), kMaxListedFriends);
    for (int i = 0; i < count; ++i) {
        const CSteamID id = platform->GetFriendByIndex(i, k_EFriendFlagImmediate);
        const int state = platform->GetFriendPersonaState(id);
        list.names.push_back(InLobbyShownName(platform->GetFriendPersonaName(id)));
        if (state == 0) {
            list.statuses.push_back(Localizer::GetString(kFriendOfflineStatusText).c_str());
        } else if (state >= 1 && state <= 4) {
            list.statuses.push_back(Localizer::GetString(kFriendOnlineStatusText).c_str());
        } else {
            // A state outside 0 to 4 still needs an entry, or the statuses of later friends would
            // shift by one.
            list.statuses.emplace_back();
        }
    }
    PostOutputEvent(list);
}

void GameSpyInLobbyHandler::PostServiceFriendList()
{
    Corvex::RelationshipInterface* relationships = OnlineMatchContext::Get().GetRelationshipInterface();
    // Posts nothing at all here, whereas a signed-in profile without friends posts an event with
    // empty lists.
    if (relationships == nullptr || !InLobbyLoggedIn()) return;
    NetworkArray<Corvex::RelationshipInfo> friends;
    relationships->GetRelationshipsByType(Corvex::WorldwideRelationshipService::RT_Friend, friends);
    LobbyOutputEvent_Friend_List list;
    for (const Corvex::RelationshipInfo& record : friends) {
        if (static_cast<int>(list.names.size()) == kMaxListedFriends) break;
        const std::u16string name = InLobbyShownName(record.profile.alias);
        // A name that is blank after filtering is left out before either list grows, so it does
        // not count towards kMaxListedFriends.
        if (name.empty()) continue;
        // A friend signed on has a presence of its own; one signed off none.
        // The team invitation box offers the friends whose status is
        // neither of the platform's two texts: a friend signed on to the
        // service is one to invite.
        const bool online = record.presence.presenceType > 0;
        list.names.push_back(name);
        list.statuses.push_back(
            Localizer::GetString(online ? kServiceFriendOnlineText : kServiceFriendOfflineText).c_str());
        dbTracef("Lobby - friend '%s' (%s)", db::EscapeForLog(name).c_str(), online ? "online" : "offline");
    }
    PostOutputEvent(list);
}

// Looks the typed name up among the friends and the open requests, then picks the call from what
// it finds. Adding "Anna" asks her when there is no record, accepts when she asked first, and does
// nothing when she is a friend already or was asked before. Removing clears whichever of the three
// records matches.
void GameSpyInLobbyHandler::ChangeFriend(bool add, const char16_t* typed)
{
    Corvex::RelationshipInterface* relationships = OnlineMatchContext::Get().GetRelationshipInterface();
    if (relationships == nullptr || !InLobbyLoggedIn() || typed == nullptr) return;
    const std::u16string name = InLobbyShownName(Corvex::WideString(typed));
    if (name.empty()) return;
    using Service = Corvex::WorldwideRelationshipService;
    // found points into this array, so the array has to stay alive and unchanged until the last
    // use of found.
    NetworkArray<Corvex::RelationshipInfo> known;
    relationships->GetRelationships(known);
    const Corvex::RelationshipInfo* found = nullptr;
    for (const Corvex::RelationshipInfo& record : known) {
        // Other relationship types are passed over, so adding or removing a friend does not touch
        // them.
        const bool friendly = record.type == Service::RT_Friend || record.type == Service::RT_FriendRequestSent ||
                              record.type == Service::RT_FriendRequestReceived;
        if (friendly && InLobbySameName(InLobbyShownName(record.profile.alias), name)) found = &record;
    }
    if (!add) {
        if (found != nullptr) relationships->ClearRelationship(found->profile.profileId);
        return;
    }
    // Asking a player who asked first is the answer to that request.
    if (found == nullptr) {
        relationships->AddFriend(Corvex::WideString(name.c_str()));
    } else if (found->type == Service::RT_FriendRequestReceived) {
        relationships->AcceptFriend(found->profile.profileId);
    }
}

bool GameSpyInLobbyHandler::JoinRoom(int32_t roomId)
{
    if (!InLobbyLoggedIn()) return false;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) return false;
    Corvex::ChatInterface& chat = manager->GetChatInterface();
    NetworkArray<Corvex::ChatChannel> channels;
    chat.GetChatChannels(channels);
    // The target is looked up before anything is left, so an unknown room id keeps the player in
    // the present rooms.
    const Corvex::ChatChannel* target = nullptr;
    for (const Corvex::ChatChannel& channel : channels) {
        if (channel.channelId == roomId) target = &channel;
    }
    if (target == nullptr) {
        dbTracef("GSPeer::RoomJoin room id = %d not found\n", roomId);
        return false;
    }
    // One room at a time: every other joined channel is left first, each
    // only while the player is still logged in.
    bool alreadyJoined = false;
    // Goes through the whole list even after meeting the target, because joined channels may
    // follow it. With 3 and 5 joined, JoinRoom(5) leaves 3, finds 5 joined already, and returns
    // false.
    for (const Corvex::ChatChannel& channel : channels) {
        if (channel.joined == 0) continue;
        if (channel.channelId == roomId) {
            alreadyJoined = true;
        } else if (InLobbyLoggedIn()) {
            chat.LeaveChannel(channel.channelId);
        }
    }
    if (alreadyJoined) {
        // A form that asks again (the online lobby shown anew after a game)
        // emptied its room: the join's answer comes again, with the
        // room's members, as for a fresh join.
        if (auto* gameSpy = dynamic_cast<LobbyGameSpy*>(&GetLobby())) {
            // Feeds the join's answer to the message handler directly, as no join is sent to the
            // service in this case. A lobby of another type gets no repeated answer.
            gameSpy->GetMessageHandler().OnRoomJoined(0, roomId, 0);
        }
        return false;
    }
    chat.JoinChannel(roomId, 0);
    return true;
}

// Only asks for a refresh: m_games and the posted list stay as they are until a result is passed
// to UpdateGameSpyGameList.
void GameSpyInLobbyHandler::StartSearch()
{
    if (Corvex::AdvertisementInterface* ads = OnlineMatchContext::Get().GetAdvertisementInterface()) {
        ads->RefreshAdvertisements(kInLobbyGameMatchKey);
    }
}

// Posts what the service already holds, without asking for a refresh. The query is made for the
// local profile, so without one the lobby is told it is disconnected.
void GameSpyInLobbyHandler::ReadCachedGames()
{
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    Corvex::LocalProfileInfo profile;
    if (account == nullptr || !account->GetLocalProfile(profile)) {
        PostOutputEvent(LobbyOutputEvent_Disconnected(0));
        return;
    }
    Corvex::AdvertisementInterface* ads = OnlineMatchContext::Get().GetAdvertisementInterface();
    if (ads == nullptr) return;
    NetworkArray<Corvex::AdvertisementPlayer> players;
    Corvex::AdvertisementPlayer self;
    self.profileId = profile.profile.profileId;
    players.PushBack(self);
    NetworkArray<Corvex::MatchAdvertisementInfo> found;
    NetworkArray<Corvex::PlayerRatingInfo> ratings;
    uint32_t count = 0;
    // A failed read keeps the list last posted. Carrying on with the empty array would post every
    // listed game as removed.
    if (!ads->GetAdvertisements(kInLobbyGameMatchKey, 0, players, found, ratings, count)) return;
    UpdateGameSpyGameList(GetLobby(), m_games, found.begin(), found.Count());
}

void GameSpyInLobbyHandler::UpdateGames(const std::vector<Corvex::MatchAdvertisementInfo>& advertisements)
{
    UpdateGameSpyGameList(GetLobby(), m_games, advertisements.data(), advertisements.size());
}

void GameSpyInLobbyHandler::OnOnlineEvent(const Corvex::Event& event)
{
    // Category and code are checked before the cast, so unrelated events are dropped cheaply; the
    // cast then confirms the type before info is read.
    if (event.GetCategory() != kInLobbyAdvertisementCategory || event.GetCode() != 2) return;
    const auto* result = dynamic_cast<const Corvex::AdvertisementGetAdvertisementsEvent*>(&event);
    if (result == nullptr) return;
    UpdateGameSpyGameList(GetLobby(), m_games, result->info.advertisements.begin(),
                          result->info.advertisements.Count());
}

void GameSpyInLobbyHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    // Requests settled in this first switch return before the automatch check and so work while
    // automatch runs. A new request goes here or in the second switch depending on whether
    // automatch should block it.
    switch (event.GetCode()) {
    case LIE_Initialise:
    case LIE_PatchDownload:
    case LIE_PatchDownloadCancel:
    case LIE_PatchQueryResult: return;
    case LIE_FriendAddRemove: {
        // The event's code is what tells its real type, so each static_cast has to match its case
        // label.
        const auto& change = static_cast<const LobbyInputEvent_FriendAddRemove&>(event);
        ChangeFriend(change.add, change.name);
        return;
    }
    case LIE_JoinRoom: JoinRoom(static_cast<const LobbyInputEvent_JoinRoom&>(event).room); return;
    case LIE_FriendGetList: PostFriendList(); return;
    default: break;
    }
    if (GSPeerSim::IsAutoMatchActive()) return;
    switch (event.GetCode()) {
    case LIE_ListGames:
        // The first listing after construction, or after a stop, join or host request, starts a
        // search of its own. With the flag clear it also reads the cache straight away, so known
        // games show before the new result comes.
        if (m_newSearch) {
            m_newSearch = false;
            StartSearch();
        }
        if (!InLobbyLoggedIn()) {
            PostOutputEvent(LobbyOutputEvent_Disconnected(0));
            return;
        }
        if (static_cast<const LobbyInputEvent_ListGames&>(event).flag) {
            StartSearch();
        } else {
            ReadCachedGames();
        }
        break;
    case LIE_QuitGame: ReadCachedGames(); break;
    case LIE_StopListGames:
    case LIE_JoinGame:
    // Only marks the next LIE_ListGames as a fresh search; nothing is asked of the service now.
    case LIE_HostGame: m_newSearch = true; break;
    default: break;
    }
}

void GameSpyInLobbyHandler::OnGameSpyEvent(const GameSpyEvent& event)
{
    if (GSPeerSim::IsAutoMatchActive()) return;
    switch (event.type) {
    case GSE_GameAdded:
    case GSE_GameUpdated: {
        // Goes through uint32_t so that a negative value is not sign-extended: -1 becomes
        // 4294967295. GSE_GameDeleted converts the same way, so a game is removed under the id it
        // was looked up by.
        const auto session = static_cast<uint64_t>(static_cast<uint32_t>(event.values[0]));
        GSLobbySessionDesc desc;
        // Without a description there is nothing to show, so the event is dropped with no post.
        if (!GSPeer::SessionGetDesc(session, desc)) return;
        const LobbyGameDescription game(std::make_shared<LobbyGameSpyGameDescription>(desc));
        PostOutputEvent(
            LobbyOutputEvent_RoomGame(event.type == GSE_GameAdded ? LOE_RoomGameAdded : LOE_RoomGameUpdated, &game));
        // Only a newly added game asks for an update; an updated one is just posted.
        if (event.type == GSE_GameAdded) GSPeer::SessionUpdate(session);
        break;
    }
    case GSE_GameDeleted:
        PostOutputEvent(
            LobbyOutputEvent_RoomGameRemoved(static_cast<uint64_t>(static_cast<uint32_t>(event.values[0]))));
        break;
    case GSE_PatchDownloadProgress:
        PostOutputEvent(LobbyOutputEvent_Download_Progress(event.values[0], event.values[1]));
        break;
    case GSE_DownloadComplete:
        PostOutputEvent(LobbyOutputEvent_Download_Complete(event.values[0] != 0));
        GSPeer::RefreshRoomNames();
        break;
    default: break;
    }
}
