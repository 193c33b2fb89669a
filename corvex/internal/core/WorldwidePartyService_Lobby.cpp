// The party's platform lobby and platform invitations. The lobby carries
// no game traffic and nobody else joins it: it lets platform friends be
// invited through the overlay, and an invited friend finds the match by the
// lobby's ID (the low 32 bits, published in the host's advertisement).
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

namespace {

// The manager's lock for a callback's whole run, when a manager runs.
class LobbyCallbackLock {
public:
    LobbyCallbackLock()
    {
        NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
        if (manager != nullptr) {
            m_mutex = &manager->GetManagerMutex();
            m_mutex->Lock();
        }
    }
    // A copy would unlock the same mutex a second time.
    LobbyCallbackLock(const LobbyCallbackLock&) = delete;
    LobbyCallbackLock& operator=(const LobbyCallbackLock&) = delete;
    ~LobbyCallbackLock()
    {
        if (m_mutex != nullptr) m_mutex->Unlock();
    }

private:
    // Stays null when no manager runs, and then the destructor unlocks nothing.
    NetworkMutex* m_mutex = nullptr;
};

constexpr uint32_t kLobbyMemberLeftBits = 0x02 | 0x04 | 0x08 | 0x10; // left, disconnected, kicked, banned

} // namespace

// Looks at the ID's own bits only: the chat account type plus the lobby instance flag. A
// platformLobbyID of 0 fails too, so callers use this to ask whether a lobby exists yet.
bool WorldwidePartyService::IsValidLobbyID(uint64_t lobbyId)
{
    const CSteamID id(lobbyId);
    return id.GetEAccountType() == k_EAccountTypeChat && (id.GetUnAccountInstance() & k_EChatInstanceFlagLobby) != 0;
}

void WorldwidePartyService::CreatePlatformLobby()
{
    ISteamMatchmaking* matchmaking = SteamMatchmaking();
    if (matchmaking == nullptr) return;
    matchmaking->CreateLobby(k_ELobbyTypePrivate, 1);
    // The answer comes later in OnLobbyCreated. Until then the flag keeps the other methods from
    // asking for a second lobby.
    lobbyCreatePending = true;
}

// Ties the lobby to a session and, for the host of an online match, publishes the lobby's low
// half. The session ID is stored first, so that OnLobbyCreated can call this again and finish the
// work if no lobby exists yet.
void WorldwidePartyService::SetLobbySession(int64_t sessionId)
{
    lobbySessionID = sessionId;
    if (!IsValidLobbyID(platformLobbyID)) {
        if (!lobbyCreatePending) CreatePlatformLobby();
        return;
    }
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !IsHost(sessionId) || session->matchInfo.advertisement.kind != MatchService_Online)
        return;
    // Lobby 0x0186000012345678 is published as 0x12345678.
    const auto published = static_cast<uint32_t>(platformLobbyID);
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager != nullptr) {
        OwningPtr<AsyncJob> job =
            manager->GetAdvertisementService().CreateUpdatePlatformLobbyIDAsync(sessionId, published);
        if (job) manager->GetCallDriver().AddOwnedJob(std::move(job));
    }
    session->matchInfo.advertisement.platformLobbyId = static_cast<int64_t>(published);
    MatchInfoChanged(sessionId);
}

// A guest invites to the host's lobby, rebuilt from two halves: own lobby 0x0186000011111111 and
// published 0x22222222 give 0x0186000022222222. A result of 0 means no host lobby is known, and
// the callers then refuse.
uint64_t WorldwidePartyService::InvitationLobbyID() const
{
    PartyInternalInfo* session = FindSession(lobbySessionID);
    if (session != nullptr && session->link && !session->link->IsLocalPeerHost()) {
        // Every lobby shares the high half of its ID; the advertisement
        // carries the low half of the host's.
        const int64_t published = session->matchInfo.advertisement.platformLobbyId;
        if (published <= 0) return 0;
        return (platformLobbyID & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(published);
    }
    return platformLobbyID;
}

// Without a lobby the invitation is not queued: the call starts a lobby, if none is on its way,
// and returns false, so the caller has to try again later.
bool WorldwidePartyService::InvitePlatformUser(uint64_t steamId)
{
    ISteamMatchmaking* matchmaking = SteamMatchmaking();
    if (!IsValidLobbyID(platformLobbyID)) {
        if (!lobbyCreatePending) CreatePlatformLobby();
        return false;
    }
    const uint64_t lobby = InvitationLobbyID();
    if (matchmaking == nullptr || lobby == 0) return false;
    return matchmaking->InviteUserToLobby(CSteamID(lobby), CSteamID(steamId));
}

bool WorldwidePartyService::ShowPlatformInviteDialog()
{
    ISteamFriends* friends = SteamFriends();
    if (!IsValidLobbyID(platformLobbyID)) {
        if (!lobbyCreatePending) CreatePlatformLobby();
        return false;
    }
    const uint64_t lobby = InvitationLobbyID();
    if (friends == nullptr || lobby == 0) return false;
    friends->ActivateGameOverlayInviteDialog(CSteamID(lobby));
    return true;
}

// Cuts the ID to the half that hosts publish. Going through uint32_t keeps the wider value
// positive even when bit 31 is set. Returns -1 when no manager runs.
int32_t WorldwidePartyService::JoinPlatformLobby(uint64_t lobbySteamId)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr) return -1;
    return manager->GetInvitationService().PlatformInvitationAccepted(static_cast<int64_t>(uint32_t(lobbySteamId)));
}

void WorldwidePartyService::OnLobbyCreated(LobbyCreated_t* created)
{
    LobbyCallbackLock lock;
    // Cleared before the result is checked, so that after a refusal a later call can ask again.
    lobbyCreatePending = false;
    if (created->m_eResult != 1) {
        NetworkLog("WorldwidePartyService::OnLobbyCreated - the platform refused the lobby (%d)",
                   static_cast<int32_t>(created->m_eResult));
        return;
    }
    platformLobbyID = created->m_ulSteamIDLobby;
    NetworkArray<int64_t> ids;
    CollectSessionIDs(ids);
    // The remembered session may have ended while the lobby was being made, so it is looked for
    // before anything is published.
    for (int64_t id : ids) {
        if (id == lobbySessionID) SetLobbySession(id);
    }
}

void WorldwidePartyService::OnLobbyChatUpdate(LobbyChatUpdate_t* update)
{
    ISteamUser* user = SteamUser();
    if (user == nullptr || update->m_ulSteamIDUserChanged != user->GetSteamID().ConvertToUint64() ||
        update->m_ulSteamIDLobby != platformLobbyID || (update->m_rgfChatMemberStateChange & kLobbyMemberLeftBits) == 0)
        return;
    // The local user is out of its own lobby: a new one replaces it.
    platformLobbyID = 0;
    // With the ID at 0, invitations are refused until OnLobbyCreated stores the new lobby and
    // publishes it for the session.
    CreatePlatformLobby();
}

// Only tells the game about the invitation; joining waits for OnGameLobbyJoinRequested. The event
// carries the whole lobby ID.
void WorldwidePartyService::OnLobbyInvite(LobbyInvite_t* invite)
{
    LobbyCallbackLock lock;
    PlatformInvitationRecievedEvent::Info info;
    info.result = 0;
    info.inviterPlatformID = invite->m_ulSteamIDUser;
    info.lobbyID = invite->m_ulSteamIDLobby;
    GetEventDispatcher().Dispatch(PlatformInvitationRecievedEvent(info));
}

void WorldwidePartyService::OnGameLobbyJoinRequested(GameLobbyJoinRequested_t* request)
{
    LobbyCallbackLock lock;
    JoinPlatformLobby(request->m_steamIDLobby.ConvertToUint64());
}

} // namespace Corvex
