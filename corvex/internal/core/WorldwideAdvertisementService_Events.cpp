// What the advertisement service tells the game without being asked: the
// caches' list events when a fetch stores an entry, and the host
// notification of a "MatchHostedMessage".
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/DelayHostNotificationAsync.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace Corvex {

// Turns stored cache entries and one kind of server message into events and notifications for the
// game. Both cache handlers let the base class finish its update first, then copy the entry's
// advertisements through the owning service and dispatch an event; without a dispatcher or a
// service they stop after the base update. OnNotification reads a message body into a record and
// passes the converted advertisement to OnMatchHosted, which adds it to the by-ID cache entry and
// queues a notification job.
void AdvertisementCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr || m_service == nullptr) return;
    const auto& stored = *static_cast<Entry*>(entry);
    AdvertisementGetAdvertisementsEvent event;
    event.info.result = 0;
    event.info.source = AdvertisementGetAdvertisementsEvent::kSourceSearch;
    m_service->CopyEntryAdvertisements(stored.advertisements, true, event.info.advertisements);
    event.info.ratings = stored.ratings;
    dispatcher->Dispatch(event);
}

// Follows the same path as the other cache's handler, but its event carries neither a source nor
// ratings, and the copy is made with the flag false instead of true.
void ObservableAdvertisementCache::OnEntryUpdated(CacheEntry* entry)
{
    ServiceCache::OnEntryUpdated(entry);
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr || m_service == nullptr) return;
    GetObservableAdvertisementsEvent event;
    event.info.result = 0;
    m_service->CopyEntryAdvertisements(static_cast<Entry*>(entry)->advertisements, false, event.info.advertisements);
    dispatcher->Dispatch(event);
}

void WorldwideAdvertisementService::OnMatchHosted(const MatchAdvertisementInfo& advertisement, int64_t hostProfileId)
{
    // Only a by-ID entry someone asked for takes it; no entry is made here.
    if (auto* byId = static_cast<AdvertisementCache::Entry*>(m_advertisementCache.FindEntry(-1))) {
        byId->AddAdvertisement(advertisement);
    }
    WideString hostName;
    // Without an account the name stays empty, and the notification is still queued.
    if (const AccountInterface* account = GetAccount()) account->GetProfileNameByID(hostProfileId, hostName);
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    // The cache entry has already taken the advertisement by now, so a missing manager costs only
    // the notification.
    if (manager == nullptr) return;
    manager->GetCallDriver().AddOwnedJob(CreateHostNotificationAsync(advertisement, hostProfileId, hostName));
}

bool WorldwideAdvertisementService::OnNotification(const NarrowString& name, int64_t profileId,
                                                   const NarrowString& body)
{
    (void)profileId; // the receiver; the host is named by the record
    // False covers both a different message name and, below, a body that does not read; true means
    // the advertisement was handed on.
    if (name != "MatchHostedMessage") return false;
    JsonStream::ReadStream stream(body.c_str(), static_cast<uint32_t>(body.Length()), true);
    WWAdvertisement record;
    if (!record.ReadJson(stream)) return false;
    MatchAdvertisementInfo advertisement;
    AdvertisementFromWW(advertisement, record);
    OnMatchHosted(advertisement, advertisement.hostProfileId);
    return true;
}

} // namespace Corvex
