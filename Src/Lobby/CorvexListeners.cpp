/*
 * Receives events from the online service and turns them into what the game understands. The
 * listeners look up the application's current lobby for each event; most events are passed on
 * unchanged, while chat events are first rewritten as GameSpyEvent values and advertisement
 * results go into the game list. A successful login instead updates the sign-on data and the match
 * id prefix. The router at the end works apart from the lobby: two inner listeners hand it data
 * messages and party changes, which it converts to Net events and gives to the routes supplied at
 * construction.
 */
#include "Src/Lobby/CorvexListeners.h"

#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/NetEvent.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/GameSpyLobbyHandlers.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "Src/Lobby/SsoLogin.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/ChatEvents.h"

namespace {

// Process-wide: the configuration report goes out after the first login only.
bool g_reportedComputerConfig = false;

// Looked up anew for each use, so no listener keeps a pointer to a lobby that may since have gone.
// Null when there is no application; callers must check.
Lobby* CurrentLobby()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetLobby() : nullptr;
}

// Without a lobby the event is dropped; nothing is queued for a later one.
void ForwardToLobby(const Corvex::Event& event)
{
    if (Lobby* lobby = CurrentLobby()) {
        lobby->OnOnlineEvent(event);
    }
}

} // namespace

void CorvexAccountListener::OnEvent(const Corvex::Event& event)
{
    const auto* login = dynamic_cast<const Corvex::AccountLoginEvent*>(&event);
    // Both result fields must agree: resultCode -1 with result 0 passes, resultCode -1 with result
    // 5 does not. A failed login returns before anything is stored, so the values of an earlier
    // login stay.
    if (login == nullptr || login->GetCode() != Corvex::kAccountLoginEventCode || login->info.resultCode != -1 ||
        login->info.result != 0) {
        return; // only a successful login
    }
    ApplicationServices* app = ApplicationServices::Instance();
    if (!g_reportedComputerConfig) {
        g_reportedComputerConfig = true;
        if (app != nullptr) {
            app->ReportComputerConfig();
        }
    }
    // Unlike the report above, this runs at every successful login, so a second login replaces the
    // token and the prefix of the first.
    SetSsoLogin(login->info.authToken, login->info.accountType, login->info.account.ssoStatus);
    if (app != nullptr) {
        app->SetMatchIdPrefix(login->info.sessionId.c_str());
    }
}

bool CorvexAccountListener::HasReportedComputerConfig()
{
    return g_reportedComputerConfig;
}

// After this the next successful login sends the report again.
void CorvexAccountListener::ResetReportedComputerConfig()
{
    g_reportedComputerConfig = false;
}

void CorvexAdvertisementListener::OnEvent(const Corvex::Event& event)
{
    dbTracef("*******************************AdvertisementEvent:%d\n", event.GetCode());
    switch (event.GetCode()) {
    case 0:
    case 1:
    case 5: ForwardToLobby(event); break;
    case 2:
        // The code alone is not relied on: an event with code 2 but another class fails the cast
        // and is ignored. m_games belongs to the listener and so lasts from one result to the
        // next.
        if (const auto* result = dynamic_cast<const Corvex::AdvertisementGetAdvertisementsEvent*>(&event)) {
            if (Lobby* lobby = CurrentLobby()) {
                UpdateGameSpyGameList(*lobby, m_games, result->info.advertisements.begin(),
                                      result->info.advertisements.Count());
            }
        }
        break;
    default: break;
    }
}

// Only codes 1, 7 and 8 reach the lobby. The other listed codes just leave a trace line, and
// unlisted ones pass silently.
void CorvexAutomatchListener::OnEvent(const Corvex::Event& event)
{
    switch (event.GetCode()) {
    case 0: dbTracef("*******************************AET_Poll\n"); break;
    case 2: dbTracef("*******************************AET_DestroyParty\n"); break;
    case 3: dbTracef("*******************************AET_PartyMemberAdded\n"); break;
    case 4: dbTracef("*******************************AET_PartyMemberRemoved\n"); break;
    case 5: dbTracef("*******************************AET_GetMaps\n"); break;
    case 6: dbTracef("*******************************AET_HostedNotification\n"); break;
    case 9: dbTracef("*******************************AET_UpdateStatus\n"); break;
    case 1:
    case 7:
    case 8: ForwardToLobby(event); break;
    default: break;
    }
}

// An empty wide text falls back to the alias: wideText "" with alias "Al" gives "Al". The result
// is a string of its own, independent of the profile's lifetime.
std::u16string GameSpyProfileSecondName(const Corvex::ProfileInfo& profile)
{
    return profile.wideText.Length() != 0 ? profile.wideText.c_str() : profile.alias.c_str();
}

// Any value without a case of its own ends as 9, so 1 and negative values give 9 while 2 gives 1
// and 3 gives 5.
int32_t GameSpyRoomJoinResult(int32_t serviceResult)
{
    switch (serviceResult) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 5;
    default: return 9;
    }
}

void CorvexChatListener::OnEvent(const Corvex::Event& event)
{
    Lobby* lobby = CurrentLobby();
    if (lobby == nullptr) return;
    // The kind in values[0] tells the lobby where a line came from: 0 for a received chat line, 1
    // for a whisper, 2 for a session message.
    auto chat = [lobby](int32_t kind, const std::u16string& sender, const char16_t* text) {
        GameSpyEvent raised(GSE_Chat);
        raised.values[0] = kind;
        raised.texts[0] = sender.c_str();
        raised.texts[1] = text;
        lobby->OnGameSpyEvent(raised);
    };
    switch (event.GetCode()) {
    case 0:
    case 1:
        if (const auto* line = dynamic_cast<const Corvex::ChatReceiveChatEvent*>(&event)) {
            chat(0, GameSpyProfileSecondName(line->message.sender), line->message.text.c_str());
        }
        break;
    case 2:
        if (const auto* line = dynamic_cast<const Corvex::ChatSessionChatMessageNotifyEvent*>(&event)) {
            std::u16string sender; // empty when the sender is not found
            const auto senderId = static_cast<uint64_t>(line->senderProfileID);
            if (!OnlineMatchContext::Get().GetProfileName(senderId, sender)) {
                // A party's line: its sender is a member of the team, who is
                // in no match the client knows.
                const int32_t member = GSPeerSim::FindMemberById(senderId);
                // A negative index means no such member and must be ruled out before the cast,
                // which would turn it into a huge unsigned index. The line is still delivered
                // then, with an empty sender.
                if (member >= 0) sender = GSPeerSim::GetTeamMembers()[static_cast<size_t>(member)].name;
            }
            chat(2, sender, line->text.c_str());
        }
        break;
    case 4:
        if (const auto* whisper = dynamic_cast<const Corvex::ChatReceiveWhisperNotifyEvent*>(&event)) {
            chat(1, GameSpyProfileSecondName(whisper->message.sender), whisper->message.text.c_str());
        }
        break;
    case 7:
        if (const auto* list = dynamic_cast<const Corvex::ChatGetChatChannelsEvent*>(&event)) {
            // One event per channel, then a single finishing event. An empty list still sends the
            // finishing one, so the lobby learns that the answer has come.
            for (const Corvex::ChatChannel& channel : list->info.channels) {
                GameSpyEvent room(GSE_RoomAdded);
                room.texts[0] = channel.name.c_str();
                room.values[0] = channel.channelId;
                lobby->OnGameSpyEvent(room);
            }
            lobby->OnGameSpyEvent(GameSpyEvent(GSE_RoomListFinished));
        }
        break;
    case 8:
        if (const auto* joined = dynamic_cast<const Corvex::ChatJoinChannelEvent*>(&event)) {
            GameSpyEvent room(GSE_RoomJoined);
            // A joinedChatroomID of -1 means none was given, and chatroomID is used: -1 and 12
            // give 12, while 15 and 12 give 15.
            room.values[1] =
                joined->info.joinedChatroomID != -1 ? joined->info.joinedChatroomID : joined->info.chatroomID;
            room.values[2] = GameSpyRoomJoinResult(joined->info.result);
            lobby->OnGameSpyEvent(room);
        }
        break;
    case 9:
        if (const auto* member = dynamic_cast<const Corvex::ChatUserJoinedChannelNotifyEvent*>(&event)) {
            // Held in a local so that the characters given to texts[1] stay valid until
            // OnGameSpyEvent has returned.
            const std::u16string second = GameSpyProfileSecondName(member->record.profile);
            GameSpyEvent joined(GSE_PlayerJoined);
            joined.texts[0] = member->record.profile.alias.c_str();
            joined.texts[1] = second.c_str();
            joined.flags[0] = 1;
            lobby->OnGameSpyEvent(joined);
        }
        break;
    case 11:
        if (const auto* member = dynamic_cast<const Corvex::ChatUserLeftChannelNotifyEvent*>(&event)) {
            GameSpyEvent left(GSE_PlayerLeft);
            // The alias is also what texts[0] of the joining event carries, so the two events name
            // a player alike.
            left.texts[0] = member->record.profile.alias.c_str();
            lobby->OnGameSpyEvent(left);
        }
        break;
    default: break;
    }
}

void CorvexInvitationListener::OnEvent(const Corvex::Event& event)
{
    ForwardToLobby(event);
}

void CorvexMatchListener::OnEvent(const Corvex::Event& event)
{
    dbTracef("*******************************MatchEvent:%d\n", event.GetCode());
    switch (event.GetCode()) {
    case 0:
    case 1: ForwardToLobby(event); break;
    case 4:
        dbTracef("*******************************MatchEvent:MET_MatchInfoUpdated\n");
        ForwardToLobby(event);
        // The internet lobby reads its cached game list again. Only that
        // lobby: a game list request closes the LAN lobby's session.
        if (Lobby* lobby = CurrentLobby()) {
            // The lobby is fetched again after the forwarding, so one replaced while handling the
            // event is not used here. No list is requested while an automatch is active.
            if (lobby->GetType() == Lobby::kGameSpy && !GSPeerSim::IsAutoMatchActive()) {
                lobby->HandleInputEvent(LobbyInputEvent_ListGames(false));
            }
        }
        break;
    case 6:
        dbTracef("*******************************MatchEvent:MET_MatchInfoAck\n");
        ForwardToLobby(event);
        break;
    default: break;
    }
}

// ---- the match's session events to the application's router

class CorvexNetEventRouter::Messages final : public Corvex::MessageListener {
public:
    // One listener serves both channels; OnMessages tells them apart by the event's channel.
    explicit Messages(CorvexNetEventRouter& owner)
        : Corvex::MessageListener({kLobbyDataChannel, kGameDataChannel}), m_owner(owner)
    {}
    void OnEvent(const Corvex::Event& event) override { m_owner.OnMessages(event); }

private:
    CorvexNetEventRouter& m_owner;
};

class CorvexNetEventRouter::Members final : public Corvex::PartyListener {
public:
    explicit Members(CorvexNetEventRouter& owner) : m_owner(owner) {}
    void OnEvent(const Corvex::Event& event) override { m_owner.OnMatchEvent(event); }

private:
    CorvexNetEventRouter& m_owner;
};

// The routes are stored before the listeners are made, so an event arriving at once finds them.
// Without a network manager no listener is made and the router stays idle.
CorvexNetEventRouter::CorvexNetEventRouter(Route route, Route lobbyRoute)
    : m_route(std::move(route)), m_lobbyRoute(std::move(lobbyRoute))
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) return;
    // Only the game channel is created here, although Messages listens on the lobby channel too.
    manager->GetMessageInterface().CreateChannel(kGameDataChannel, true, true);
    m_messages = std::make_unique<Messages>(*this);
    m_members = std::make_unique<Members>(*this);
}

// Defined here, where Messages and Members are complete types, as deleting them through
// std::unique_ptr requires.
CorvexNetEventRouter::~CorvexNetEventRouter() = default;

void CorvexNetEventRouter::OnMessages(const Corvex::Event& event)
{
    const auto* received = dynamic_cast<const Corvex::MessageEvent*>(&event);
    if (received == nullptr) return;
    // Needed because the choice below sends everything but the lobby channel to m_route; a foreign
    // channel would end up there.
    if (received->channel != kLobbyDataChannel && received->channel != kGameDataChannel) return;
    const Route& route = received->channel == kLobbyDataChannel ? m_lobbyRoute : m_route;
    if (!route) return;
    // Fetched once for the whole batch. Without a manager it stays empty and the messages are
    // still routed, just without a profile id set.
    std::vector<Corvex::PlayerInfo> members;
    if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) {
        manager->GetMatchInterface().GetMatchPlayers(members);
    }
    for (const Corvex::MessageInfo& message : received->messages) {
        auto data = std::make_unique<Net::GameDataEvent>();
        data->senderPeerId = static_cast<uint64_t>(message.sender);
        // Translates the station id into a profile id: a message from station 3, with a member at
        // station 3 whose profile id is 900, gets senderPeerId 3 and senderPeerId2 900. With no
        // matching member senderPeerId2 keeps its initial value.
        for (const Corvex::PlayerInfo& member : members) {
            if (member.stationId == message.sender)
                data->senderPeerId2 = static_cast<uint64_t>(member.profile.profileId);
        }
        data->bytes.assign(message.data.begin(), message.data.end());
        // The route takes ownership of an event holding its own copy of the bytes. Events go out
        // in the order of the batch.
        route(std::move(data));
    }
}

// Party changes go to m_route alone, never to the lobby route. The event's class decides, not its
// code, and classes other than the two below are ignored.
void CorvexNetEventRouter::OnMatchEvent(const Corvex::Event& event)
{
    if (!m_route) return;
    if (const auto* removed = dynamic_cast<const Corvex::PartyRemovePlayerEvent*>(&event)) {
        auto gone = std::make_unique<Net::DestroyPeerEvent>();
        gone->departureKind = removed->departure;
        gone->kickReason = removed->kickReason;
        gone->peerId = static_cast<int32_t>(removed->peerId);
        gone->name = removed->alias;
        gone->wasHost = removed->wasHost ? 1 : 0;
        gone->isLocal = removed->isLocal ? 1 : 0;
        m_route(std::move(gone));
    } else if (const auto* migrated = dynamic_cast<const Corvex::PartyHostMigrationEvent*>(&event)) {
        auto host = std::make_unique<Net::HostMigrationEvent>();
        host->newHostPeerId = migrated->newHostPeerId;
        m_route(std::move(host));
    }
}
