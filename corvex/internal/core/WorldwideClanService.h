#pragma once
// Clans and their members.
// A skeleton: the manager constructs it in its place; the operations come
// with the service. What the login and profile-selection jobs hand it is
// here in its least form: the local profile's clan and the pending offers
// of membership.
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/SocialRecords.h"

namespace Corvex {

class ProfileInfoByIDCache;

class WorldwideClanService final : public ClanInterface, public NetworkMemoryPool {
public:
    // The local profile's clan (clan ID -1: none); its members' profiles go
    // into the profile caches.
    void SetLocalClan(const ClanInfoFull& clan, ProfileInfoByIDCache& profiles);
    const ClanInfoFull& GetLocalClan() const { return m_localClan; }
    // A login or a selection brings the offers anew.
    void ClearPendingOffers() { m_pendingOffers.Clear(); }
    // Records the offer and dispatches a ClanOfferMembershipUpdateReceivedEvent.
    void ReceiveOffer(const ClanOfferInfo& offer);
    const NetworkArray<ClanOfferInfo>& GetPendingOffers() const { return m_pendingOffers; }

private:
    ClanInfoFull m_localClan;
    NetworkArray<ClanOfferInfo> m_pendingOffers;
};

} // namespace Corvex
