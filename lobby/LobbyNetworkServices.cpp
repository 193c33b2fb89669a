/*
 * Answers questions about the match and its profiles by asking the online client at the moment of
 * each call. Get returns the registered object, or the built-in one when none is registered, so
 * callers that go through it each time follow a later Register. The built-in class keeps no state
 * of its own: its methods fetch the interface or session they need anew, and a null one turns into
 * false or kNoPeer.
 */
#include "lobby/LobbyNetworkServices.h"

#include <vector>

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "lobby/OnlineMatchContext.h"

namespace {
LobbyNetworkServices* g_registeredServices = nullptr;

std::u16string ToU16(const Corvex::WideString& text)
{
    return std::u16string(text.c_str(), text.Length());
}
} // namespace

LobbyNetworkServices& LobbyNetworkServices::Get()
{
    // Built on the first call and kept, so a reference to it stays valid whatever is registered
    // later.
    static OnlineLobbyNetworkServices online;
    return g_registeredServices != nullptr ? *g_registeredServices : online;
}

void LobbyNetworkServices::Register(LobbyNetworkServices* services)
{
    g_registeredServices = services;
}

bool OnlineLobbyNetworkServices::IsMatchHost()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->IsHost();
}

uint64_t OnlineLobbyNetworkServices::GetLocalPeerId()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr ? match->GetLocalPeerId() : kNoPeer;
}

bool OnlineLobbyNetworkServices::GetLocalProfileId(uint64_t& out)
{
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    Corvex::LocalProfileInfo local;
    if (account == nullptr || !account->GetLocalProfile(local)) return false;
    out = static_cast<uint64_t>(local.profile.profileId);
    return true;
}

bool OnlineLobbyNetworkServices::GetProfileName(uint64_t profileId, std::u16string& out)
{
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    Corvex::LocalProfileInfo local;
    // The local profile is tried first, so its name is found even without a match.
    if (account != nullptr && account->GetLocalProfile(local) &&
        static_cast<uint64_t>(local.profile.profileId) == profileId) {
        out = ToU16(local.profile.alias);
        return true;
    }
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    std::vector<Corvex::PlayerInfo> members;
    // Leaves before out is written, as does the search below when no member has the id.
    if (match == nullptr || !match->GetMatchPlayers(members)) return false;
    for (const Corvex::PlayerInfo& member : members) {
        if (static_cast<uint64_t>(member.profile.profileId) == profileId) {
            out = ToU16(member.profile.alias);
            return true;
        }
    }
    return false;
}

uint64_t OnlineLobbyNetworkServices::GetHostPeerId()
{
    NetworkSessionState* session = GetNetworkSessionState();
    return session != nullptr ? session->GetHostPeerId() : kNoPeer;
}

bool OnlineLobbyNetworkServices::IsInMatch()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->IsConnected();
}
