#include "Src/Lobby/OnlineMatchContext.h"

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "Src/Lobby/LobbyNetworkServices.h"

OnlineMatchContext& OnlineMatchContext::Get()
{
    static OnlineMatchContext context;
    return context;
}

void OnlineMatchContext::Refresh()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    m_match = manager ? &manager->GetMatchInterface() : nullptr;
    m_account = manager ? &manager->GetAccountInterface() : nullptr;
}

Corvex::MatchInterface* OnlineMatchContext::GetMatchInterface()
{
    Refresh();
    return m_match;
}

Corvex::AccountInterface* OnlineMatchContext::GetAccountInterface()
{
    Refresh();
    return m_account;
}

void OnlineMatchContext::RequestLocalProfileAdvertisements(std::vector<Corvex::MatchAdvertisementInfo>& out)
{
    Corvex::AccountInterface* account = GetAccountInterface();
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (!account || !manager) return;
    Corvex::LocalProfileInfo profile;
    if (!account->GetLocalProfile(profile)) return;
    Corvex::ProfileIdentifier id;
    id.profileId = profile.profile.profileId;
    id.secondValue = profile.profile.value64;
    id.reserved = 0;
    std::vector<Corvex::ProfileIdentifier> found; // freed on return
    uint32_t count = 0;
    manager->GetAdvertisementInterface().LookUpAdvertisements(0, 0, {id}, out, found, count);
}

bool NetworkSessionStateImp::IsSessionActive()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match && match->IsSessionActive();
}

namespace {

// Game data between the machines of a match (the game object's messages).
constexpr uint8_t kGameDataChannel = 11;

class GameDataMessage final : public Corvex::NetworkMessage {
public:
    GameDataMessage(const uint8_t* bytes, size_t size) { data.Assign(bytes, bytes + size); }
    uint8_t GetChannel() const override { return kGameDataChannel; }
};

} // namespace

uint64_t NetworkSessionStateImp::GetLocalPeerId()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->IsConnected() ? match->GetLocalPeerId() : kNoPeer;
}

uint64_t OnlineMatchContext::GetHostPeerId()
{
    Corvex::MatchInterface* match = GetMatchInterface();
    return match != nullptr ? match->GetHostPeerId() : NetworkSessionState::kNoPeer;
}

bool OnlineMatchContext::IsInMatch()
{
    Corvex::MatchInterface* match = GetMatchInterface();
    return match != nullptr && match->IsConnected();
}

uint64_t NetworkSessionStateImp::GetHostPeerId()
{
    return OnlineMatchContext::Get().GetHostPeerId();
}

bool NetworkSessionStateImp::IsInMatch()
{
    return OnlineMatchContext::Get().IsInMatch();
}

bool NetworkSessionStateImp::IsHostingOrJoining()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->IsHostingOrJoining();
}

void NetworkSessionStateImp::SendGameData(uint64_t peer, const uint8_t* bytes, size_t size)
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr || bytes == nullptr || size == 0 || size > 0xFFFF || peer > 255) return;
    manager->GetMessageInterface().SendMessage(GameDataMessage(bytes, size), peer, -1);
}

bool NetworkSessionStateImp::IsHost()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->IsConnected() && match->IsHost();
}

void NetworkSessionStateImp::LeaveMatch(int32_t code, const char* reason)
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    if (match != nullptr) match->Disconnect(static_cast<uint8_t>(code), reason != nullptr ? reason : "");
}

void NetworkSessionStateImp::RemovePeer(uint64_t peer, int32_t code, const char* reason)
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    if (match != nullptr) match->KickPeer(peer, static_cast<uint8_t>(code), reason != nullptr ? reason : "");
}

bool NetworkSessionStateImp::GetProfileName(uint64_t profileId, std::u16string& name)
{
    return LobbyNetworkServices::Get().GetProfileName(profileId, name);
}

bool NetworkSessionStateImp::IsLocalAccount(uint64_t profileId)
{
    uint64_t local = 0;
    return LobbyNetworkServices::Get().GetLocalProfileId(local) && local == profileId;
}
