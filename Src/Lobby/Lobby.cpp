/*
 * Carries events between the lobby's forms and its handlers: input, online and network events go
 * down to the handlers that pass the active or exclusive test, and output events go up to the
 * registered listeners. The lobby owns its handlers and calls them in the order they were added,
 * but only borrows its listeners. The LAN and direct-connection lobbies assemble their handlers in
 * their constructors and run a shared prologue before the base class dispatches an input event.
 * The LAN lobby also receives announcements before that dispatch and sends its own after it.
 */
#include "Src/Lobby/Lobby.h"

#include <algorithm>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/ApplicationServices.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "Src/Lobby/LanAnnouncementSocket.h"
#include "Src/Lobby/LobbyBadgeHandler.h"
#include "Src/Lobby/LobbyBasicChatHandler.h"
#include "Src/Lobby/LobbyGameSpy.h"
#include "Src/Lobby/LobbyLAN.h"
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"
#include "Src/Lobby/OnlineMatchContext.h"

namespace {
// Up to this many listeners a delivery needs no allocation.
constexpr size_t kListenerSnapshotBuffer = 128;

// A code without a name yields an empty string and is not logged, even if its entry were marked as
// traced.
void TraceEventName(const LobbyEventName& name)
{
    if (name.traced && name.name[0] != '\0') {
        dbTracef("Lobby - %s received", name.name);
    }
}
} // namespace

// Gives the log name of an input event and whether creating one writes a trace line. Requests
// marked false stay out of the log; LIE_Think is one of them, as it would otherwise add a line on
// every tick.
LobbyEventName LobbyInputEventName(int32_t code)
{
    switch (code) {
    case 0: return {"LIE_Initialise", true};
    case 1: return {"LIE_ValidateNickName", true};
    case 2: return {"LIE_CheckForPatch", true};
    case 3: return {"LIE_ListRooms", true};
    case 4: return {"LIE_JoinRoom", true};
    case 5: return {"LIE_ListGames", true};
    case 6: return {"LIE_StopListGames", true};
    case 7: return {"LIE_RequestGameUpdate", false};
    case 8: return {"LIE_JoinGame", true};
    case 9: return {"LIE_HostGame", true};
    case 10: return {"LIE_QuitGame", true};
    case 12: return {"LIE_StartGame", true};
    case 13: return {"LIE_GameStarting", true};
    case 14: return {"LIE_ListPlayers", true};
    case 15: return {"LIE_PlayerUpdate", true};
    case 16: return {"LIE_ChangePlayerSlotState", true};
    case 17: return {"LIE_GameSettingsUpdate", true};
    case 18: return {"LIE_SendChat", false};
    case 19: return {"LIE_SendGroupChat", false};
    case 20: return {"LIE_RequestChat", false};
    case 21: return {"LIE_ChatInfoMessage", false};
    case 22: return {"LIE_Ignore", true};
    case 23: return {"LIE_RequestIgnoreList", false};
    case 24: return {"LIE_ClearIgnoreList", false};
    case 25: return {"LIE_WhisperList", false};
    case 26: return {"LIE_RequestWhisperList", false};
    case 27: return {"LIE_ClearWhisperList", false};
    case 28: return {"LIE_Ban", true};
    case 29: return {"LIE_RequestBanList", false};
    case 30: return {"LIE_ClearBanList", false};
    case 31: return {"LIE_UpdateSpamConfig", true};
    case 32: return {"LIE_SavePlayerStats", true};
    case 33: return {"LIE_LoadPlayerStats", true};
    case 34: return {"LIE_GetOtherPlayerStats", false};
    case 35: return {"LIE_GetPlayerCompleteStats", true};
    case 36: return {"LIE_Back2FE", true};
    case 37: return {"LIE_GetNews", true};
    case 38: return {"LIE_StartAutoMatch", true};
    case 39: return {"LIE_StopAutoMatch", true};
    case 40: return {"LIE_AutoMatchGetOptions", false};
    case 41: return {"LIE_AutoMatchSetOptions", false};
    case 42: return {"LIE_OnGameUpdate", true};
    case 43: return {"LIE_OnPlayerUpdate", true};
    case 44: return {"LIE_StopGame", true};
    case 45: return {"LIE_PatchDownload", true};
    case 46: return {"LIE_PatchDownloadCancel", true};
    case 47: return {"LIE_PatchQueryResult", true};
    case 48: return {"LIE_FriendAddRemove", true};
    case 49: return {"LIE_FriendGetList", true};
    case 50: return {"LIE_TA_GetTeamList", true};
    case 51: return {"LIE_TA_LoadTeam", true};
    case 52: return {"LIE_TA_DeleteTeam", true};
    case 53: return {"LIE_TA_CreateTeam", true};
    case 54: return {"LIE_TA_GetTeamStatus", true};
    case 55: return {"LIE_TA_InviteOrCancel", true};
    case 56: return {"LIE_TA_Kick", true};
    case 57: return {"LIE_TA_Leave", true};
    case 58: return {"LIE_TA_ReplyInvite", true};
    case 59: return {"LIE_TA_SetStatus", true};
    case 60: return {"LIE_TA_StartAM", true};
    case 61: return {"LIE_TA_Invitable", true};
    case 62: return {"LIE_TA_SetTeamName", true};
    case 67: return {"LIE_Think", false};
    // Reached by codes 11 and 63 to 66, which lie between the named ones, and by anything above 67
    // or below 0. Such events still work; they only leave no trace.
    default: return {"", false};
    }
}

// The same table for output events. Codes 0 to 46 are named without a gap, so the default is left
// for values outside that range.
LobbyEventName LobbyOutputEventName(int32_t code)
{
    switch (code) {
    case 0: return {"LOE_LobbySystemConnectionResult", true};
    case 1: return {"LOE_Disconnected", true};
    case 2: return {"LOE_NickNameValidation", true};
    case 3: return {"LOE_LogInResult", true};
    case 4: return {"LOE_PatchQueryResult", true};
    case 5: return {"LOE_SuggestNicknames", true};
    case 6: return {"LOE_Chat", false};
    case 7: return {"LOE_IgnoreList", false};
    case 8: return {"LOE_GroupWhisperList", false};
    case 9: return {"LOE_BanList", false};
    case 10: return {"LOE_RoomAdded", false};
    case 11: return {"LOE_RoomListFinished", false};
    case 12: return {"LOE_RoomJoinResult", true};
    case 13: return {"LOE_RoomGameAdded", false};
    case 14: return {"LOE_RoomGameUpdated", false};
    case 15: return {"LOE_RoomGameRemoved", false};
    case 16: return {"LOE_RoomPlayerConnected", false};
    case 17: return {"LOE_RoomPlayerDisconnected", false};
    case 18: return {"LOE_JoinHostResult", true};
    case 19: return {"LOE_ServerListError", true};
    case 20: return {"LOE_GamePlayerUpdate", false};
    case 21: return {"LOE_GamePlayerDestroyed", true};
    case 22: return {"LOE_GameUpdate", true};
    case 23: return {"LOE_MapStatus", true};
    case 24: return {"LOE_GameStarting", true};
    case 25: return {"LOE_GameStart", true};
    case 26: return {"LOE_PlayerStats", false};
    case 27: return {"LOE_PlayerCompleteStats", true};
    case 28: return {"LOE_GameDataUploaded", true};
    case 29: return {"LOE_News", true};
    case 30: return {"LOE_AutoMatchStatus", false};
    case 31: return {"LOE_AutoMatchGetOptions", false};
    case 32: return {"LOE_AutoMatchInfo", false};
    case 33: return {"LOE_Download_Progress", false};
    case 34: return {"LOE_Download_Complete", true};
    case 35: return {"LOE_End_List_Players", false};
    case 36: return {"LOE_Friend_Result", true};
    case 37: return {"LOE_Friend_List", false};
    case 38: return {"LOE_Friend_StatusChange", false};
    case 39: return {"LOE_TA_TeamList", true};
    case 40: return {"LOE_TA_TeamStatus", false};
    case 41: return {"LOE_TA_Invited", true};
    case 42: return {"LOE_TA_InviteReply", true};
    case 43: return {"LOE_TA_Kicked", true};
    case 44: return {"LOE_TA_Left", true};
    case 45: return {"LOE_TA_Disbanded", true};
    case 46: return {"LOE_TA_Matching", true};
    default: return {"", false};
    }
}

LobbyInputEvent::LobbyInputEvent(int32_t code) : m_code(code)
{
    // The trace is written when the record is built, not when it is delivered. One record seen by
    // several handlers is logged once, and one that is built but never sent is logged too.
    TraceEventName(LobbyInputEventName(code));
}

LobbyOutputEvent::LobbyOutputEvent(int32_t code) : m_code(code)
{
    // As for input events, the line appears even when no listener is registered to receive the
    // record.
    TraceEventName(LobbyOutputEventName(code));
}

// The caller owns the result and must expect null for a kind that is not listed here.
std::unique_ptr<Lobby> Lobby::Create(int32_t kind)
{
    switch (kind) {
    case kLAN: return std::make_unique<LobbyLAN>();
    case kGameSpy: return std::make_unique<LobbyGameSpy>();
    case kDirectConnection: return std::make_unique<LobbyDirectConnection>();
    default: return nullptr;
    }
}

Lobby::~Lobby()
{
    // Handlers go in list order; listeners are neither told nor deleted.
    for (auto& handler : m_handlers) {
        // Resetting in place destroys the handlers one by one while the listener list is still
        // whole, so a handler's destructor can post output events. It must not start a dispatch to
        // the handlers, since the slots already passed are null.
        handler.reset();
    }
}

void Lobby::SendLobbyData(uint64_t peerId, const std::vector<uint8_t>& bytes)
{
    // Peer ids of a match session are its peers' numbers; 0 is every other
    // peer, and "none" (all bits set) reaches nobody.
    constexpr uint64_t kLastPeer = 255;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    // Peer ids 0 to 255 go through, 256 and above are dropped. These cases, an empty message and a
    // missing network manager return without a trace, unlike a message that is too long.
    if (manager == nullptr || peerId > kLastPeer || bytes.empty()) return;
    // 65535 bytes can still be sent; 65536 are refused whole, not cut short or split.
    if (bytes.size() > 0xFFFF) {
        dbTracef("Lobby - lobby message of %zu bytes is too long to send", bytes.size());
        return;
    }
    const Corvex::LobbyDataMessage message(bytes.data(), static_cast<uint32_t>(bytes.size()));
    manager->GetMessageInterface().SendMessage(message, peerId, -1);
}

template <class Fn>
void Lobby::ForEachHandler(Fn&& fn)
{
    // The count is taken once, so a handler added during the dispatch does not see the current
    // event. The second bound in the loop keeps the index valid should the list shrink meanwhile.
    const size_t count = m_handlers.size();
    for (size_t i = 0; i < count && i < m_handlers.size(); ++i) {
        // The reference is to the handler itself, not to its slot in the vector, so it stays good
        // if the list grows and its storage moves while the handler runs.
        LobbyHandler& handler = *m_handlers[i];
        // The flag is read again after IsExclusive: a handler may clear it
        // there and then fall through to the IsActive test.
        bool passes = m_exclusive && handler.IsExclusive();
        // In exclusive mode a handler that is not exclusive is skipped even if it is active.
        // Outside that mode IsExclusive is not asked at all and IsActive alone decides.
        if (!passes && !m_exclusive) {
            passes = handler.IsActive();
        }
        if (passes) {
            fn(handler);
        }
    }
}

// The base class ignores these events. A kind of lobby that receives them has to override this.
void Lobby::OnGameSpyEvent(const GameSpyEvent& event)
{
    (void)event;
}

void Lobby::StartNetworkGame()
{
    dbTracef("Network GAME -- Start Network game");
}

void Lobby::CloseNetSession()
{
    // The session belongs to the application, so closing it goes through there. Without an
    // application this does nothing.
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        app->CloseNetSession();
    }
}

void Lobby::OnOnlineEvent(const Corvex::Event& event)
{
    // The same test applies as for input events: in exclusive mode a handler that is not exclusive
    // misses the online and network events as well.
    ForEachHandler([&event](LobbyHandler& h) { h.OnOnlineEvent(event); });
}

void Lobby::OnNetEvent(const Net::Event& event)
{
    ForEachHandler([&event](LobbyHandler& h) { h.OnNetEvent(event); });
}

void Lobby::HandleInputEvent(const LobbyInputEvent& event)
{
    // Every active handler must see the game stop, and a request to leave
    // the game: a machine that cannot start the game the others start
    // leaves from the exclusive mode that start set, and the set-up handler
    // that closes its session is not exclusive.
    const int32_t code = event.GetCode();
    // The flag has to fall before the dispatch, or this very event would still be held back from
    // the ordinary handlers. It is not restored afterwards, so later events go by IsActive until
    // exclusive mode is set again.
    if (code == LIE_StopGame || code == LIE_QuitGame || code == LIE_QuitGamePeer) m_exclusive = false;
    ForEachHandler([&event](LobbyHandler& h) { h.HandleInputEvent(event); });
}

void Lobby::PostOutputEvent(const LobbyOutputEvent& event)
{
    if (m_listeners.empty()) {
        // A connection lost while no form listens still closes the session.
        if (event.GetCode() == LOE_Disconnected) {
            ApplicationServices* app = ApplicationServices::Instance();
            // Only in the front end is the session closed from here. Outside it the lost
            // connection is left alone, as is any other event that finds no listener.
            if (app != nullptr && app->IsInFrontEnd()) {
                app->CloseNetSession();
            }
        }
        return;
    }
    // Snapshot: listeners removed meanwhile are skipped, added ones wait
    // for the next record.
    LobbyListener* buffer[kListenerSnapshotBuffer];
    std::vector<LobbyListener*> heap;
    LobbyListener** snapshot = buffer;
    const size_t count = m_listeners.size();
    // 128 listeners still fit in the stack buffer; with 129 the whole snapshot is copied to the
    // heap instead.
    if (count > kListenerSnapshotBuffer) {
        heap = m_listeners;
        snapshot = heap.data();
    } else {
        std::copy(m_listeners.begin(), m_listeners.end(), buffer);
    }
    for (size_t i = 0; i < count; ++i) {
        LobbyListener* listener = snapshot[i];
        // A form may remove and delete another one while handling the event, so each saved pointer
        // is looked up in the live list before it is called. The search compares addresses only
        // and never touches a listener that has gone.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            listener->OnLobbyEvent(event);
        }
    }
}

void Lobby::AddListener(LobbyListener* listener)
{
    // A listener already in the list is not added twice, so it hears each event once and a single
    // removal is enough. The list does not own it: it must be removed before it is destroyed.
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void Lobby::RemoveListener(LobbyListener* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    // Removing a listener that was never added is harmless. Erasing keeps the others in their
    // order of registration.
    if (it != m_listeners.end()) {
        m_listeners.erase(it);
    }
}

void Lobby::AddHandler(std::unique_ptr<LobbyHandler> handler)
{
    // A null handler is refused here because the dispatch dereferences each entry without a test.
    // The order of the calls to this function is the order in which handlers see events and are
    // destroyed.
    if (handler) {
        m_handlers.push_back(std::move(handler));
    }
}

namespace {

// The prologue of the LAN and direct-connection lobbies: no patch service
// behind them, and their lobby system is connected from the start.
void LocalLobbyPrologue(Lobby& lobby, bool& firstThink, const LobbyInputEvent& event)
{
    // No account names this machine on the LAN or by address: the name the
    // player enters with (the profile's) is the one the others see, on its
    // seat and over its chat lines.
    const char16_t* name = nullptr;
    // The casts rely on the code alone: an event with one of these two codes must really be built
    // as the matching class, or foreign memory would be read as a name.
    if (event.GetCode() == LIE_Initialise) name = static_cast<const LobbyInputEvent_Initialise&>(event).nickName;
    if (event.GetCode() == LIE_HostGame) name = static_cast<const LobbyInputEvent_HostGame&>(event).hostName;
    // A null or empty name leaves the identity as it was.
    if (name != nullptr && *name != 0) OnlineMatchContext::Get().Match().SetLocalIdentity(-1, name);
    if (event.GetCode() == LIE_CheckForPatch) {
        // Answered at once with a default result, so a form waiting for the patch check can go on.
        // The request is not used up here; it still reaches the handlers afterwards.
        lobby.PostOutputEvent(LobbyOutputEvent_PatchQueryResult());
    } else if (event.GetCode() == LIE_Think && firstThink) {
        // Cleared before the post, so that a listener which sends another think from inside its
        // callback does not get the result twice.
        firstThink = false;
        // Waits for the first think because a post from the constructor would find no listener
        // registered and be lost.
        lobby.PostOutputEvent(LobbyOutputEvent_LobbySystemConnectionResult(0));
    }
}

} // namespace

LobbyLAN::LobbyLAN() : LobbyLAN(LanAnnouncementSettings::FromLocalIni()) {}

LobbyLAN::LobbyLAN(const LanAnnouncementSettings& settings)
    : m_socket(std::make_unique<LanAnnouncementSocket>(settings))
{
    AddHandler(std::make_unique<LANInLobbyHandler>(*this));
    AddHandler(std::make_unique<LobbyBasicChatHandler>(*this));
    auto setup = std::make_unique<LobbyNERDBasedGameSetupHandler>(*this);
    // The plain pointer is taken before the move empties the owner. The handler list owns the
    // object, so this pointer is valid only until the base class destroys its handlers.
    m_setup = setup.get();
    AddHandler(std::move(setup));
    AddHandler(std::make_unique<LobbyBadgeHandler>(*this));
}

// When the base destructor reaches the handlers, the members of this class, the socket among them,
// are already gone and virtual calls end in the base versions. A handler's destructor can depend
// on neither.
LobbyLAN::~LobbyLAN()
{
    // The session goes before the handlers; the in-lobby handler then
    // reports its games removed as the base destroys it.
    if (IsNetSessionRunning()) CloseLanSession();
}

void LobbyLAN::HandleInputEvent(const LobbyInputEvent& event)
{
    // Comes first so that the player's name is set before the set-up handler acts on the same host
    // request.
    LocalLobbyPrologue(*this, m_firstThink, event);
    // Asked before the dispatch, because the set-up handler may make this machine the host during
    // it and a new game could then no longer be told from a running one.
    if (event.GetCode() == LIE_HostGame && !OnlineMatchContext::Get().Match().IsHost()) {
        // A new hosted game (the set-up handler ignores a host request while
        // this machine hosts): a new identity on the network.
        const auto& host = static_cast<const LobbyInputEvent_HostGame&>(event);
        m_hostedGameId = NewLanGameId();
        m_hostedGameName = host.gameName != nullptr ? host.gameName : u"";
        // The new game has not been broadcast yet under its new id.
        m_announced = false;
    }
    // Received before the dispatch, so the handlers think with what arrived up to this tick.
    if (event.GetCode() == LIE_Think) ReceiveAnnouncements();
    Lobby::HandleInputEvent(event);
    // Sent after the dispatch, so the broadcast shows the state the handlers have just reached.
    if (event.GetCode() == LIE_Think) Announce();
}

LobbyDirectConnection::LobbyDirectConnection()
{
    // The same handlers as on the LAN except the in-lobby one, and no announcement socket: a
    // direct connection neither lists nor announces games.
    AddHandler(std::make_unique<LobbyBasicChatHandler>(*this));
    AddHandler(std::make_unique<LobbyNERDBasedGameSetupHandler>(*this));
    AddHandler(std::make_unique<LobbyBadgeHandler>(*this));
}

LobbyDirectConnection::~LobbyDirectConnection()
{
    // The handlers still exist at this point, so the match session is closed before they are
    // destroyed.
    if (OnlineMatchContext::Get().IsInMatch()) CloseNetSession();
}

void LobbyDirectConnection::HandleInputEvent(const LobbyInputEvent& event)
{
    LocalLobbyPrologue(*this, m_firstThink, event);
    Lobby::HandleInputEvent(event);
}
