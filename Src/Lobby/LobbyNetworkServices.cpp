/*
 * Answers the lobby's questions about the match and the local profile by passing them to the
 * online client's interfaces. Callers get one object from Get: the registered one, or else a
 * built-in online one. No interface pointer is kept between calls; it is fetched again through
 * OnlineMatchContext, and a null one turns into a neutral answer or a call that does nothing.
 * Hosting and joining put the local game version in place first, and a join by name ends in the
 * join by address.
 */
#include "Src/Lobby/LobbyNetworkServices.h"

#include <vector>

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/Lobby/OnlineMatchContext.h"

namespace {
// Borrowed, never deleted here; null means the online services answer.
LobbyNetworkServices* g_registeredServices = nullptr;

// Copies by the stated length, not up to a terminator.
std::u16string ToU16(const Corvex::WideString& text)
{
    return std::u16string(text.c_str(), text.Length());
}
} // namespace

LobbyNetworkServices& LobbyNetworkServices::Get()
{
    // Built on the first call, even if another object is registered by then. The choice is made
    // anew on each call, so a reference kept from an earlier Get does not follow a later Register.
    static OnlineLobbyNetworkServices online;
    return g_registeredServices != nullptr ? *g_registeredServices : online;
}

void LobbyNetworkServices::Register(LobbyNetworkServices* services)
{
    // There is one place only: a second registration replaces the first, and null does not bring
    // the first back.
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

// The account's profile wins; the match identity is asked only when the account has none. The out
// value is written on success alone.
bool OnlineLobbyNetworkServices::GetLocalProfileId(uint64_t& out)
{
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    Corvex::LocalProfileInfo local;
    if (account != nullptr && account->GetLocalProfile(local)) {
        out = static_cast<uint64_t>(local.profile.profileId);
        return true;
    }
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    // Preset to -1, the mark for no identity. It is tested while still signed, because after the
    // cast it would be 18446744073709551615 and look like an ordinary id.
    int64_t profile = -1;
    std::u16string alias;
    if (match == nullptr || !match->GetLocalIdentity(profile, alias) || profile == -1) return false;
    out = static_cast<uint64_t>(profile);
    return true;
}

// Tries three sources in order and stops at the first that knows the id: the account's own
// profile, the match identity, then the member list.
bool OnlineLobbyNetworkServices::GetProfileName(uint64_t profileId, std::u16string& out)
{
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    Corvex::LocalProfileInfo local;
    if (account != nullptr && account->GetLocalProfile(local) &&
        static_cast<uint64_t>(local.profile.profileId) == profileId) {
        out = ToU16(local.profile.alias);
        return true;
    }
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    int64_t identity = -1;
    std::u16string alias;
    if (match != nullptr && match->GetLocalIdentity(identity, alias) && static_cast<uint64_t>(identity) == profileId) {
        out = alias;
        return true;
    }
    std::vector<Corvex::PlayerInfo> members;
    // The test above lets a null match fall through, so it is checked again before the member list
    // is read.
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
    return OnlineMatchContext::Get().GetHostPeerId();
}

bool OnlineLobbyNetworkServices::IsInMatch()
{
    return OnlineMatchContext::Get().IsInMatch();
}

bool OnlineLobbyNetworkServices::IsMatchJoinable()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    // Without a match the answer is true, like the base class default, whereas IsMatchHost answers
    // false.
    return match == nullptr || match->IsJoinable();
}

void OnlineLobbyNetworkServices::SetMatchJoinable(bool joinable)
{
    if (Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface()) match->SetJoinable(joinable);
}

void OnlineLobbyNetworkServices::SetMatchVisible(bool visible)
{
    if (Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface()) match->SetVisible(visible);
}

void OnlineLobbyNetworkServices::SetMatchState(int32_t state)
{
    if (Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface()) match->SetMatchState(state);
}

void OnlineLobbyNetworkServices::KickPeer(uint64_t peerId, uint8_t reason, const char* text)
{
    if (Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface()) {
        match->KickPeer(peerId, reason, text);
    }
}

void OnlineLobbyNetworkServices::UpdateHostSlot(int32_t slot, int32_t state, int32_t team, int32_t raceId)
{
    if (Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface()) {
        match->UpdateHostSlot(slot, state, team, raceId);
    }
}

void OnlineLobbyNetworkServices::RequestClientSlot(uint64_t userId, int32_t slot, int32_t team, int32_t raceId)
{
    if (Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface()) {
        match->RequestClientSlot(userId, slot, team, raceId);
    }
}

// False covers both no match and a match that did not set the flag; the caller cannot tell them
// apart.
bool OnlineLobbyNetworkServices::SetReadyFlag(uint64_t userId, bool ready)
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->SetReadyFlag(userId, ready);
}

bool OnlineLobbyNetworkServices::GetPeerTeam(uint64_t peerId, uint32_t& team)
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr && match->GetPeerTeam(peerId, team);
}

void OnlineLobbyNetworkServices::HostMatch(const HostRequest& request)
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    if (match == nullptr) return;
    Corvex::MatchInterface::HostRequest host;
    // The lobby holds ids unsigned and the match interface signed; the cast reverses the one in
    // GetLocalProfileId.
    host.profileId = static_cast<int64_t>(request.profileId);
    host.slotStates = request.slotStates;
    host.gameName = request.gameName;
    host.scenarioName = request.scenarioName;
    host.password = request.password;
    // Set before HostMatch, so the version is already in place when the request starts.
    match->SetLocalGameVersion(AppConfig::GetVersionString());
    match->HostMatch(host);
}

// The first advertisement with this exact name decides. The search ends there even if its address
// is empty, and the caller gets no result either way.
void OnlineLobbyNetworkServices::JoinMatch(const std::u16string& gameName, const std::u16string& password,
                                           bool observer)
{
    std::vector<Corvex::MatchAdvertisementInfo> found;
    OnlineMatchContext::Get().RequestLocalProfileAdvertisements(found);
    for (const Corvex::MatchAdvertisementInfo& advertisement : found) {
        if (ToU16(advertisement.name) != gameName) continue;
        // An owned copy, so the address does not depend on the advertisement's string during the
        // join.
        const std::string address(advertisement.connectionUrl.c_str(), advertisement.connectionUrl.Length());
        if (!address.empty()) JoinMatchAt(address, password, observer);
        return;
    }
}

void OnlineLobbyNetworkServices::JoinMatchAt(const std::string& address, const std::u16string& password, bool observer)
{
    if (Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface()) {
        // As in HostMatch, the version goes in before the join begins. JoinMatch comes through
        // here too, so both ways of joining set it.
        match->SetLocalGameVersion(AppConfig::GetVersionString());
        match->JoinMatchAt(address.c_str(), password, observer);
    }
}

std::string OnlineLobbyNetworkServices::GetHostedMatchAddress()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match != nullptr ? match->GetHostedMatchAddress() : std::string();
}
