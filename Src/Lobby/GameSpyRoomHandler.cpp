/*
 * Presents the online client's chat channels to the lobby as rooms. Input events ask for the room
 * and player lists, and a think event repeats the room listing after a set interval. Incoming
 * library events carry ids and names, so the room's record is looked up afresh from the chat
 * interface before it is posted. The handler keeps no copy of the rooms, only the time of the last
 * listing.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "Engine/Plat/Time.h"
#include "Src/Lobby/CorvexListeners.h"
#include "Src/Lobby/GameSpyChatHandlers.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace {

// Join results the forms have texts for.
constexpr int32_t kRoomFirstJoinResult = 1;
// Both ends are included; GSE_RoomJoined turns a code outside 1 to 9 into 0.
constexpr int32_t kRoomLastJoinResult = 9;

// The service reports a channel's members in its count and the most it
// takes in its first value (the chat client keeps the count of the joined
// channel as members come and go). A limit the service does not give (0
// or less) is taken as none, so that every room is not counted full.
LobbyRoomRecord RoomFromChannel(const Corvex::ChatChannel& channel)
{
    LobbyRoomRecord room;
    room.name.assign(channel.name.c_str(), channel.name.Length());
    room.id = channel.channelId;
    // The count is unsigned and the record's field is signed, so it is capped first: 3000000000
    // becomes 2147483647 instead of a negative number.
    room.playerCount = static_cast<int32_t>(std::min<uint32_t>(channel.unsignedValue, INT32_MAX));
    room.maxPlayers = channel.value32 > 0 ? channel.value32 : INT32_MAX;
    return room;
}

// The first channel the player is in; false when none.
bool RoomFirstJoined(Corvex::ChatInterface& chat, int32_t& out)
{
    // On false, out is left as the caller set it, so callers must test the return value and not
    // the id.
    NetworkArray<Corvex::ChatChannel> channels;
    chat.GetChatChannels(channels);
    for (const Corvex::ChatChannel& channel : channels) {
        if (channel.joined == 0) continue;
        out = channel.channelId;
        return true;
    }
    return false;
}

} // namespace

// Gives a default record when there is no chat interface or no channel has this id.
// HandleInputEvent's listing does not pass through here, but the event handlers do, and they post
// whatever record comes back.
LobbyRoomRecord GameSpyRoomHandler::FindRoom(int32_t roomId)
{
    Corvex::ChatInterface* chat = OnlineMatchContext::Get().GetChatInterface();
    if (chat == nullptr) return {};
    NetworkArray<Corvex::ChatChannel> channels;
    chat->GetChatChannels(channels);
    for (const Corvex::ChatChannel& channel : channels) {
        if (channel.channelId == roomId) return RoomFromChannel(channel);
    }
    return {};
}

void GameSpyRoomHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_ListRooms:
        ListRooms();
        m_lastListing = Plat::Time::GetSeconds();
        break;
    case LIE_ListPlayers: ListPlayers(); break;
    case LIE_Think: {
        const float now = Plat::Time::GetSeconds();
        // The time is noted even if ListRooms returned early, so a listing that failed is tried
        // again only after the full interval. An explicit LIE_ListRooms restarts the interval as
        // well.
        if (now - m_lastListing > kRelistSeconds) {
            ListRooms();
            m_lastListing = now;
        }
        break;
    }
    default: break;
    }
}

void GameSpyRoomHandler::OnGameSpyEvent(const GameSpyEvent& event)
{
    switch (event.type) {
    case GSE_RoomAdded: {
        const LobbyRoomRecord room = FindRoom(event.values[0]);
        PostOutputEvent(LobbyOutputEvent_RoomAdded(&room.name, &room));
        break;
    }
    case GSE_RoomListFinished: PostOutputEvent(LobbyOutputEvent(LOE_RoomListFinished)); break;
    case GSE_PlayerJoined:
        PostOutputEvent(LobbyOutputEvent_RoomPlayerConnected(event.texts[0] != nullptr ? event.texts[0] : u"",
                                                             event.texts[1] != nullptr ? event.texts[1] : u""));
        // Posts the joined room again after the player's own event, so that listeners get its
        // current member count.
        PostJoinedRoom();
        break;
    case GSE_PlayerLeft:
        PostOutputEvent(LobbyOutputEvent_RoomPlayerDisconnected(event.texts[0] != nullptr ? event.texts[0] : u""));
        PostJoinedRoom();
        break;
    case GSE_RoomJoined: {
        const LobbyRoomRecord room = FindRoom(event.values[1]);
        const int32_t code = event.values[2];
        const int32_t result = code >= kRoomFirstJoinResult && code <= kRoomLastJoinResult ? code : 0;
        PostOutputEvent(LobbyOutputEvent_RoomJoinResult(&room.name, result, &room));
        // Comes after the join result, so listeners know the room before its members are
        // announced.
        AnnounceRoomMembers();
        break;
    }
    default: break;
    }
}

void GameSpyRoomHandler::ListRooms()
{
    Corvex::ChatInterface* chat = OnlineMatchContext::Get().GetChatInterface();
    if (chat == nullptr) return;
    NetworkArray<Corvex::ChatChannel> channels;
    // When the channels can't be had, neither rooms nor LOE_RoomListFinished are posted; a
    // successful but empty listing still posts the end event.
    if (!chat->GetChannels(channels)) return;
    for (const Corvex::ChatChannel& channel : channels) {
        const LobbyRoomRecord room = RoomFromChannel(channel);
        PostOutputEvent(LobbyOutputEvent_RoomAdded(&room.name, &room));
    }
    PostOutputEvent(LobbyOutputEvent(LOE_RoomListFinished));
}

void GameSpyRoomHandler::ListPlayers()
{
    Corvex::ChatInterface* chat = OnlineMatchContext::Get().GetChatInterface();
    int32_t room = 0;
    if (chat != nullptr && RoomFirstJoined(*chat, room)) {
        NetworkArray<Corvex::ProfileInfo> members;
        chat->GetChannelMembers(room, members);
        for (const Corvex::ProfileInfo& member : members) {
            const std::u16string second = GameSpyProfileSecondName(member);
            PostOutputEvent(LobbyOutputEvent_RoomPlayerConnected(member.alias.c_str(), second.c_str()));
        }
    }
    // Posted even without a chat interface or a joined room, so a form waiting for the end of the
    // list gets it in each case.
    PostOutputEvent(LobbyOutputEvent(LOE_End_List_Players));
}

void GameSpyRoomHandler::PostJoinedRoom()
{
    Corvex::ChatInterface* chat = OnlineMatchContext::Get().GetChatInterface();
    int32_t joined = 0;
    if (chat == nullptr || !RoomFirstJoined(*chat, joined)) return;
    const LobbyRoomRecord room = FindRoom(joined);
    PostOutputEvent(LobbyOutputEvent_RoomAdded(&room.name, &room));
}

// Feeds a GSE_PlayerJoined event for each member of the joined room into the lobby, as if the
// library had reported them, rather than posting output events directly. Does nothing unless the
// account is logged in and not on its way out.
void GameSpyRoomHandler::AnnounceRoomMembers()
{
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    if (account == nullptr || !account->IsLoggedIn() || account->IsLoggingOut()) return;
    Corvex::ChatInterface* chat = OnlineMatchContext::Get().GetChatInterface();
    int32_t room = 0;
    if (chat == nullptr || !RoomFirstJoined(*chat, room)) return;
    NetworkArray<Corvex::ProfileInfo> members;
    chat->GetChannelMembers(room, members);
    for (const Corvex::ProfileInfo& member : members) {
        const std::u16string second = GameSpyProfileSecondName(member);
        GameSpyEvent joined(GSE_PlayerJoined);
        // The event only points at these texts. They belong to members and to second, which is
        // remade on each pass, so the pointers must not be kept beyond the call below.
        joined.texts[0] = member.alias.c_str();
        joined.texts[1] = second.c_str();
        joined.flags[0] = 1;
        GetLobby().OnGameSpyEvent(joined);
    }
}
