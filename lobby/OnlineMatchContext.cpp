/*
 * Looks up the match and account interfaces anew from the network manager on every request. Both
 * getters call Refresh before returning a member, so a pointer never outlasts the manager
 * unnoticed. The advertisement lookup and the session check go through these getters and treat
 * null as nothing to do or not active.
 */
#include "lobby/OnlineMatchContext.h"

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"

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
    // On each early return out is left as the caller passed it.
    if (!account->GetLocalProfile(profile)) return;
    Corvex::ProfileIdentifier id;
    id.profileId = profile.profile.profileId;
    id.secondValue = profile.profile.value64;
    id.reserved = 0;
    std::vector<Corvex::ProfileIdentifier> found; // freed on return
    uint32_t count = 0;
    // The query holds just the local profile's identifier; found and count are dropped, so the
    // caller sees only out.
    manager->GetAdvertisementInterface().LookUpAdvertisements(0, 0, {id}, out, found, count);
}

bool NetworkSessionStateImp::IsSessionActive()
{
    Corvex::MatchInterface* match = OnlineMatchContext::Get().GetMatchInterface();
    return match && match->IsSessionActive();
}
