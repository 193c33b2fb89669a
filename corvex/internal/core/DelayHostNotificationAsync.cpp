#include "corvex/internal/core/DelayHostNotificationAsync.h"

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"

namespace Corvex {

bool DelayHostNotificationForProfileInfoAsync::IsReady()
{
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) return true;
    const AccountInterface& account = manager->GetAccountInterface();
    // A scratch copy: the held event goes out as it was built.
    MatchAdvertisementInfo scratch = m_event.info.advertisement;
    bool ready = true;
    for (SlotInfo& slot : scratch.slots) {
        if (!slot.IsOccupied() || !slot.occupant.alias.IsEmpty()) continue;
        // Every missing player is asked for, so that all fetches start now.
        if (!account.GetProfileInfoByID(slot.occupant.profileId, slot.occupant)) ready = false;
    }
    return ready;
}

OwningPtr<AsyncJob> CreateHostNotificationAsync(const MatchAdvertisementInfo& advertisement, int64_t hostProfileId,
                                                const WideString& hostName)
{
    AdvertisementHostNotificationEvent::Info info;
    info.advertisement = advertisement;
    info.hostProfileID = hostProfileId;
    info.hostName = hostName;
    return OwningPtr<AsyncJob>(new DelayHostNotificationForProfileInfoAsync(AdvertisementHostNotificationEvent(info)));
}

} // namespace Corvex
