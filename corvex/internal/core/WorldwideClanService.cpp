#include "corvex/internal/core/WorldwideClanService.h"

#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/ServiceCaches.h"

namespace Corvex {

void WorldwideClanService::SetLocalClan(const ClanInfoFull& clan, ProfileInfoByIDCache& profiles)
{
    m_localClan = clan;
    for (const ClanMemberInfo& member : clan.members) UpdateProfileCaches(profiles, member.profile);
}

void WorldwideClanService::ReceiveOffer(const ClanOfferInfo& offer)
{
    m_pendingOffers.PushBack(offer);
    ClanOfferMembershipUpdateReceivedEvent event;
    event.info.result = 0;
    event.info.offer = offer;
    event.info.kind = ClanOfferMembershipUpdateReceivedEvent::Info::kFiled;
    PostEvent(event);
}

} // namespace Corvex
