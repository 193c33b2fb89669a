#include "Src/Lobby/OnlineMatchContext.h"

#include "Src/Lobby/MatchStatistics.h"

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceAddress.h"
#include "corvex/internal/session/NetworkMessage.h"

namespace {

// The match interface of a client without a match: what the match service
// answers while no match is current.
class NoMatch final : public Corvex::MatchInterface {
public:
    // Clears `out` as well as failing, so a caller that reuses the structure does not read an
    // earlier match's data.
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out.Reset();
        return false;
    }
    int64_t GetSessionID() const override { return -1; }
    // All bits set, the value that stands for no peer; 0 could be mistaken for a real id.
    uint64_t GetLocalPeerId() const override { return ~uint64_t{0}; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return false; }
    bool IsSessionActive() const override { return false; }
    bool CanReportMatchResults() const override { return false; }
};

// Passes the length explicitly, so the copy does not depend on finding a terminator.
std::u16string ToU16(const Corvex::WideString& text)
{
    return std::u16string(text.c_str(), text.Length());
}

} // namespace

// Built on the first call and kept until the program ends, so registered pointers stay in force
// until they are withdrawn.
OnlineMatchContext& OnlineMatchContext::Get()
{
    static OnlineMatchContext context;
    return context;
}

void OnlineMatchContext::Register(Corvex::MatchInterface* match, Corvex::AccountInterface* account,
                                  Corvex::AdvertisementInterface* advertisements)
{
    m_registeredMatch = match;
    m_registeredAccount = match != nullptr ? account : nullptr;
    m_registeredAdvertisements = match != nullptr ? advertisements : nullptr;
}

Corvex::MatchInterface* OnlineMatchContext::GetMatchInterface()
{
    if (m_registeredMatch != nullptr) return m_registeredMatch;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetMatchInterface() : nullptr;
}

Corvex::AccountInterface* OnlineMatchContext::GetAccountInterface()
{
    if (m_registeredMatch != nullptr) return m_registeredAccount;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetAccountInterface() : nullptr;
}

Corvex::ChatInterface* OnlineMatchContext::GetChatInterface()
{
    // Depends on its own pointer only. Registering a match does not replace the chat, and the
    // manager's is still used then.
    if (m_registeredChat != nullptr) return m_registeredChat;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetChatInterface() : nullptr;
}

Corvex::RelationshipInterface* OnlineMatchContext::GetRelationshipInterface()
{
    if (m_registeredRelationships != nullptr) return m_registeredRelationships;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetRelationshipInterface() : nullptr;
}

Corvex::InvitationInterface* OnlineMatchContext::GetInvitationInterface()
{
    if (m_registeredInvitations != nullptr) return m_registeredInvitations;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetInvitationInterface() : nullptr;
}

Corvex::AdvertisementInterface* OnlineMatchContext::GetAdvertisementInterface()
{
    if (m_registeredMatch != nullptr) return m_registeredAdvertisements;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetAdvertisementInterface() : nullptr;
}

Corvex::MatchInterface& OnlineMatchContext::Match()
{
    // Static because a reference to it is returned and must outlive the call. It has no state, so
    // sharing it among callers is harmless.
    static NoMatch none;
    Corvex::MatchInterface* match = GetMatchInterface();
    return match != nullptr ? *match : none;
}

Corvex::MatchInterface& OnlineMatchContext::PartyMatch()
{
    static NoMatch none;
    if (m_registeredPartyMatch != nullptr) return *m_registeredPartyMatch;
    if (m_registeredMatch != nullptr) return *m_registeredMatch;
    Corvex::NetworkManagerInternal* manager = Corvex::NetworkManagerInternal::InternalInstance();
    // The cast makes the base class the type of the whole expression, so `none` binds to it as a
    // reference and nothing is copied.
    return manager != nullptr ? static_cast<Corvex::MatchInterface&>(manager->GetMatchService()) : none;
}

// `out` is written only on success. An account profile wins over the match identity, so a
// signed-in player keeps the account's id in a LAN game too.
bool OnlineMatchContext::GetLocalProfileId(uint64_t& out)
{
    Corvex::AccountInterface* account = GetAccountInterface();
    Corvex::LocalProfileInfo local;
    if (account != nullptr && account->GetLocalProfile(local)) {
        out = static_cast<uint64_t>(local.profile.profileId);
        return true;
    }
    int64_t profile = -1;
    std::u16string alias;
    // An identity of -1 counts as none, even if the call itself succeeds.
    if (!Match().GetLocalIdentity(profile, alias) || profile == -1) return false;
    out = static_cast<uint64_t>(profile);
    return true;
}

// Looks in the order account, match identity, match members, and stops at the first id that fits.
// The local player is therefore named even before any member list exists.
bool OnlineMatchContext::GetProfileName(uint64_t profileId, std::u16string& out)
{
    Corvex::AccountInterface* account = GetAccountInterface();
    Corvex::LocalProfileInfo local;
    if (account != nullptr && account->GetLocalProfile(local) &&
        static_cast<uint64_t>(local.profile.profileId) == profileId) {
        out = ToU16(local.profile.alias);
        return true;
    }
    Corvex::MatchInterface& match = Match();
    int64_t identity = -1;
    std::u16string alias;
    if (match.GetLocalIdentity(identity, alias) && static_cast<uint64_t>(identity) == profileId) {
        out = alias;
        return true;
    }
    // Names are read into locals and copied only on a hit, which keeps `out` unchanged when the
    // search fails.
    std::vector<Corvex::PlayerInfo> members;
    if (!match.GetMatchPlayers(members)) return false;
    for (const Corvex::PlayerInfo& member : members) {
        if (static_cast<uint64_t>(member.profile.profileId) == profileId) {
            out = ToU16(member.profile.alias);
            return true;
        }
    }
    return false;
}

void OnlineMatchContext::RequestLocalProfileAdvertisements(std::vector<Corvex::MatchAdvertisementInfo>& out)
{
    Corvex::AccountInterface* account = GetAccountInterface();
    Corvex::AdvertisementInterface* advertisements = GetAdvertisementInterface();
    if (!account || !advertisements) return;
    Corvex::LocalProfileInfo profile;
    if (!account->GetLocalProfile(profile)) return;
    Corvex::ProfileIdentifier id;
    id.profileId = profile.profile.profileId;
    id.secondValue = profile.profile.value64;
    id.reserved = 0;
    std::vector<Corvex::ProfileIdentifier> found; // freed on return
    uint32_t count = 0;
    // Asks for one profile only, the local one. `found` and `count` are there because the call
    // needs them; the result the caller gets is `out`.
    advertisements->LookUpAdvertisements(0, 0, {id}, out, found, count);
}

// The name must match exactly, and the first match in the list wins. Without a signed-in profile
// the list stays empty, so the answer is an empty string.
std::string OnlineMatchContext::FindLocalProfileMatchAddress(const std::u16string& gameName)
{
    std::vector<Corvex::MatchAdvertisementInfo> found;
    RequestLocalProfileAdvertisements(found);
    for (const Corvex::MatchAdvertisementInfo& advertisement : found) {
        if (ToU16(advertisement.name) != gameName) continue;
        return std::string(advertisement.connectionUrl.c_str(), advertisement.connectionUrl.Length());
    }
    return {};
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

// The id is asked for only while connected; before that the answer is kNoPeer, whatever the
// interface would say.
uint64_t NetworkSessionStateImp::GetLocalPeerId()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->IsConnected() ? match->GetLocalPeerId() : kNoPeer;
}

// Goes through Match(), so no null test is needed here.
uint64_t OnlineMatchContext::GetHostPeerId()
{
    return Match().GetHostPeerId();
}

bool OnlineMatchContext::IsInMatch()
{
    return Match().IsConnected();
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
    // Unsuitable input is dropped without a report: 65535 bytes still go out, 65536 do not, and a
    // peer id must be 0 to 255. An id with all bits set, meaning no peer, is dropped by the same
    // test.
    if (manager == nullptr || bytes == nullptr || size == 0 || size > 0xFFFF || peer > 255) return;
    manager->GetMessageInterface().SendMessage(GameDataMessage(bytes, size), peer, -1);
}

// The connection is tested first, so a machine without a connected match never counts as host.
bool NetworkSessionStateImp::IsHost()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->IsConnected() && match->IsHost();
}

// `code` must lie in 0 to 255 to arrive unchanged, as the cast keeps the low eight bits. A null
// reason is sent as an empty text.
void NetworkSessionStateImp::LeaveMatch(int32_t code, const char* reason)
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    if (match != nullptr) match->Disconnect(static_cast<uint8_t>(code), reason != nullptr ? reason : "");
}

// Treats the code and a null reason as LeaveMatch does, but removes one peer and leaves this
// machine in the match.
void NetworkSessionStateImp::RemovePeer(uint64_t peer, int32_t code, const char* reason)
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    if (match != nullptr) match->KickPeer(peer, static_cast<uint8_t>(code), reason != nullptr ? reason : "");
}

bool NetworkSessionStateImp::GetProfileName(uint64_t profileId, std::u16string& name)
{
    return OnlineMatchContext::Get().GetProfileName(profileId, name);
}

void NetworkSessionStateImp::ReportResults(const std::vector<MatchResult>& results)
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (match == nullptr || manager == nullptr || !match->CanReportMatchResults()) return;
    // Statistics belong to the online service's players: a game of players
    // who are not signed in to it (a LAN game) has none to report.
    Corvex::AccountInterface& account = manager->GetAccountInterface();
    if (!Corvex::IsServiceConfigured(*manager) || !account.IsLoggedIn() || !account.HasSelectedProfile()) return;
    // The request id is not kept; whether the report was sent shows only in the log.
    PostMatchStatistics(manager->GetStatsInterface(), static_cast<uint64_t>(match->GetSessionID()), results);
}

// The lookup must succeed before the ids are compared, so the initial 0 never matches a profileId
// of 0.
bool NetworkSessionStateImp::IsLocalAccount(uint64_t profileId)
{
    uint64_t local = 0;
    return OnlineMatchContext::Get().GetLocalProfileId(local) && local == profileId;
}
