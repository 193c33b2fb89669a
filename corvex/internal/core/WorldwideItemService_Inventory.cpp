// The item service's local picture of the items: the version rule every
// arriving item goes through, the pending trades, the queue of waiting
// item events and the service's own Run, and the item notifications.
#include <utility>

#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideItemService.h"

namespace Corvex {

namespace {

// Removes every item of the instance ID from the list.
void EraseItems(NetworkArray<ItemInstance>& items, int64_t instanceID)
{
    // The index moves on only when an item is kept: after an erase the next item has slid into
    // position i and must be looked at too. With the IDs 7, 7, 3 and instanceID 7, both sevens go
    // while i stays 0, then 3 is kept. Count() is read again on each pass because the list
    // shrinks.
    for (uint32_t i = 0; i < items.Count();) {
        if (items[i].firstValue64 == instanceID) {
            items.Erase(items.begin() + i, items.begin() + i + 1);
        } else {
            ++i;
        }
    }
}

} // namespace

// ---- pending trades

bool WorldwideItemService::FindTradeItem(int64_t instanceID, ItemInstance& out) const
{
    // The first match wins, trade by trade and the first side before the second. When no trade
    // holds the item, out is left untouched, so a caller must go by the return value.
    for (const ItemTrade& trade : m_pendingTrades) {
        for (const NetworkArray<ItemInstance>* side : {&trade.firstItems, &trade.secondItems}) {
            for (const ItemInstance& item : *side) {
                if (item.firstValue64 != instanceID) continue;
                out = item;
                return true;
            }
        }
    }
    return false;
}

// A tradeID of -1 stands for every pending trade. Any other value limits the removal to trades of
// that ID. Both sides are swept, so the caller need not know which party offered the item.
void WorldwideItemService::RemoveTradeItem(int64_t tradeID, int64_t instanceID)
{
    for (ItemTrade& trade : m_pendingTrades) {
        if (tradeID != -1 && trade.tradeID != tradeID) continue;
        EraseItems(trade.firstItems, instanceID);
        EraseItems(trade.secondItems, instanceID);
    }
}

// The item names its trade in fifthValue64 and its owner in thirdValue64. It is erased from both
// sides before it is added, so a repeated update leaves one copy and a change of owner moves it
// across. If the owner is neither party, the item ends up on no side. If the trade is not pending
// here, nothing changes, so a trade has to be in the list before its items are applied.
void WorldwideItemService::PutTradeItem(const ItemInstance& item)
{
    const int64_t tradeID = item.fifthValue64;
    for (ItemTrade& trade : m_pendingTrades) {
        if (trade.tradeID != tradeID) continue;
        EraseItems(trade.firstItems, item.firstValue64);
        EraseItems(trade.secondItems, item.firstValue64);
        if (trade.firstProfileID == item.thirdValue64) {
            trade.firstItems.PushBack(item);
        } else if (trade.secondProfileID == item.thirdValue64) {
            trade.secondItems.PushBack(item);
        }
        return;
    }
}

void WorldwideItemService::RemoveTrades(int64_t tradeID)
{
    for (uint32_t i = 0; i < m_pendingTrades.Count();) {
        if (m_pendingTrades[i].tradeID == tradeID) {
            m_pendingTrades.Erase(m_pendingTrades.begin() + i, m_pendingTrades.begin() + i + 1);
        } else {
            ++i;
        }
    }
}

bool WorldwideItemService::HasTrade(int64_t tradeID) const
{
    for (const ItemTrade& trade : m_pendingTrades) {
        if (trade.tradeID == tradeID) return true;
    }
    return false;
}

// ---- the local state

void WorldwideItemService::RemoveCachedItem(int64_t profileID, int64_t instanceID)
{
    // The cache removes by list, so the single ID is wrapped in one.
    NetworkArray<int64_t> ids;
    ids.PushBack(instanceID);
    m_instanceCache.RemoveItems(profileID, ids);
}

// Returns true when the item was taken and false when it was too old. The order matters: the held
// copy is looked up first, because the cache and trade changes below overwrite it and the event
// needs it as oldItem.
bool WorldwideItemService::ApplyItemUpdate(const ItemInstance& item)
{
    const int64_t instanceID = item.firstValue64;
    ItemInstance old;
    const bool found = m_instanceCache.FindItem(instanceID, old) || FindTradeItem(instanceID, old);
    if (!found) old.Clear();
    // Replies and notifications may arrive in any order: only a strictly
    // newer version replaces what is held, or what was last applied when
    // the item has left every inventory and trade since.
    if (found && old.secondValue64 >= item.secondValue64) return false;
    // This covers an item that is no longer held anywhere. If version 5 was the last one applied
    // and the item has since been removed, a late reply with version 4 or 5 stops here, while
    // version 6 goes through.
    const auto latest = m_latestVersions.find(instanceID);
    if (latest != m_latestVersions.end() && latest->second >= item.secondValue64) return false;
    m_latestVersions[instanceID] = item.secondValue64;

    const int64_t owner = item.thirdValue64;
    const bool located = item.value32 != -1;
    // Only an owner that already has a cache entry gets the item. For an owner without one no
    // entry is made here, but the trades are still updated and the event is still queued.
    if (located && owner != -1) {
        if (auto* entry = static_cast<ItemInstanceCache::Entry*>(m_instanceCache.FindEntry(owner))) {
            ItemInstanceCache::InsertItem(*entry, item);
        }
    }
    // The old owner's copy goes when the item no longer has a location or has changed hands. An
    // item passing from profile 10 to profile 20 is inserted under 20 above and then removed from
    // 10. For an unchanged owner and a real location this is skipped, or it would take out the
    // copy just inserted.
    if (found && (!located || old.thirdValue64 != owner)) RemoveCachedItem(old.thirdValue64, old.firstValue64);

    if (item.fifthValue64 == -1) {
        RemoveTradeItem(-1, instanceID);
    } else {
        PutTradeItem(item);
    }

    // The event is only queued. Run delivers it once the item's definition has been fetched. For
    // an item that was not held before, oldItem keeps its default.
    auto event = std::make_shared<UpdateItemEvent>();
    event->info.result = 0;
    if (found) event->info.oldItem = old;
    event->info.newItem = item;
    m_waitingEvents.push_back(std::move(event));
    return true;
}

// Drops the item from the local picture without queueing an event, so telling listeners is left to
// the caller. The version noted by ApplyItemUpdate stays, which keeps a late reply of that version
// from bringing the item back.
void WorldwideItemService::RemoveItem(int64_t instanceID)
{
    ItemInstance held;
    if (m_instanceCache.FindItem(instanceID, held)) {
        RemoveCachedItem(held.thirdValue64, instanceID);
    } else if (FindTradeItem(instanceID, held)) {
        RemoveTradeItem(-1, instanceID);
    }
}

// Keeps at most one waiting inventory event for a profile. A second call before delivery swaps in
// the newer items and keeps the event's place in the queue, so listeners hear once, with the
// latest items.
void WorldwideItemService::QueueInventoryEvent(int64_t profileID, const NetworkArray<ItemInstance>& items,
                                               const NetworkArray<ItemLocation>& locations)
{
    for (const std::shared_ptr<ItemEvent>& waiting : m_waitingEvents) {
        auto* inventory = dynamic_cast<GetInventoryItemsByProfileIDEvent*>(waiting.get());
        if (inventory == nullptr || inventory->info.profileID != profileID) continue;
        inventory->info.items = items; // its locations stay as first queued
        return;
    }
    auto event = std::make_shared<GetInventoryItemsByProfileIDEvent>();
    event->info.result = 0;
    event->info.profileID = profileID;
    event->info.items = items;
    event->info.locations = locations;
    m_waitingEvents.push_back(std::move(event));
}

// The message is held back together with its items. ProcessInternalEvent passes it to the chat
// service only when every listed definition is cached.
void WorldwideItemService::AddOfflineMessageAttachments(const OfflineMessage& message, const ItemTrade& trade,
                                                        const NetworkArray<ItemInstance>& items,
                                                        const NetworkArray<int32_t>& definitionIDs)
{
    auto event = std::make_shared<OfflineMessageAttachmentsEvent>();
    event->message = message;
    event->trade = trade;
    event->items = items;
    event->definitionIDs = definitionIDs;
    m_internalEvents.push_back(std::move(event));
}

void WorldwideItemService::AddTradeItems(const ItemTrade& trade, const NetworkArray<ItemInstance>& items,
                                         const NetworkArray<int32_t>& definitionIDs)
{
    auto event = std::make_shared<TradeItemsEvent>();
    event->trade = trade;
    event->items = items;
    event->definitionIDs = definitionIDs;
    m_internalEvents.push_back(std::move(event));
}

// ---- the service's own step

bool WorldwideItemService::DeliverWaitingEvent(ItemEvent& event)
{
    // True means the event is finished with, whether dispatched or dropped, and Run takes it out
    // of the queue. False leaves it there to be tried again at the next Run.
    EventDispatcher* dispatcher = Dispatcher();
    if (auto* inventory = dynamic_cast<GetInventoryItemsByProfileIDEvent*>(&event)) {
        if (!AreItemDefinitionsCached(inventory->info.items)) return false;
        FillItemDefinitions(inventory->info.items);
        if (auto* entry =
                static_cast<ItemInstanceCache::Entry*>(m_instanceCache.FindEntry(inventory->info.profileID))) {
            // Counted before the dispatch, and even without a dispatcher. A count other than 0 is
            // what lets later item updates for this profile through below.
            ++entry->deliveredCount;
        }
        if (dispatcher != nullptr) dispatcher->Dispatch(event);
        return true;
    }
    auto* update = dynamic_cast<UpdateItemEvent*>(&event);
    if (update == nullptr) return false;
    ItemInstance& item = update->info.newItem;
    const auto* definition =
        static_cast<const ItemDefinitionCache::Entry*>(m_definitionCache.GetEntry(item.definition.definitionId));
    // Without a fetch result the event keeps waiting. In any other state than kValid the item goes
    // out with the definition it arrived with.
    if (definition->state == CacheEntry::kNotFetched) return false;
    if (definition->state == CacheEntry::kValid) item.definition = definition->definition;
    bool deliver = true;
    if (item.thirdValue64 != -1) {
        // An owner whose inventory has not reached the listeners yet would
        // hear of an item before its inventory: the event is dropped.
        const auto* owner = static_cast<const ItemInstanceCache::Entry*>(m_instanceCache.GetEntry(item.thirdValue64));
        deliver = owner->state != CacheEntry::kNotFetched && owner->deliveredCount != 0;
    }
    // A dropped event also returns true. The change itself is not lost, since ApplyItemUpdate had
    // already put it in the local picture when it queued the event.
    if (deliver && dispatcher != nullptr) dispatcher->Dispatch(event);
    return true;
}

bool WorldwideItemService::ProcessInternalEvent(InternalItemEvent& event)
{
    if (event.kind == InternalItemEvent::kTradeItems) {
        auto& trade = static_cast<TradeItemsEvent&>(event);
        if (!AreItemDefinitionsCached(trade.definitionIDs)) return false;
        // A trade message replaces the whole trade, so a second message with the same ID leaves no
        // duplicate. The trade is added before its items are applied because PutTradeItem looks it
        // up by ID.
        RemoveTrades(trade.trade.tradeID);
        m_pendingTrades.PushBack(trade.trade);
        for (const ItemInstance& item : trade.items) ApplyItemUpdate(item);
        return true;
    }
    if (event.kind == InternalItemEvent::kOfflineMessageAttachments) {
        auto& attachments = static_cast<OfflineMessageAttachmentsEvent&>(event);
        if (!AreItemDefinitionsCached(attachments.definitionIDs)) return false;
        if (attachments.trade.tradeID != -1) {
            // A trade that is already pending is kept as it is here, unlike with a trade message,
            // which replaces it.
            if (!HasTrade(attachments.trade.tradeID)) m_pendingTrades.PushBack(attachments.trade);
            for (const ItemInstance& item : attachments.items) ApplyItemUpdate(item);
        }
        // The chat service hears of the message last, when the trade and its items are already in
        // place. A message with tradeID -1 skips the trade part but is still passed on.
        if (NetworkManagerInternal* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance())) {
            manager->GetChatService().OnOfflineMessageReceived(attachments.message);
        }
        return true;
    }
    return false;
}

bool WorldwideItemService::Run()
{
    // This may be called at every Run while events wait: StartSaveOfflineItems returns without a
    // new job when an unfinished save job exists.
    if (!m_waitingEvents.empty()) StartSaveOfflineItems();
    // Delivery dispatches to listeners, which may call back in (a read
    // that queues a fetch, even an item update): walk a snapshot and take
    // out by identity.
    const std::vector<std::shared_ptr<ItemEvent>> waiting = m_waitingEvents;
    for (const std::shared_ptr<ItemEvent>& event : waiting) {
        if (!DeliverWaitingEvent(*event)) continue;
        // The event is searched for afresh, because a listener may have changed the queue during
        // the dispatch and an earlier position could be wrong. Events queued by listeners are not
        // in the snapshot and wait for the next Run.
        for (auto it = m_waitingEvents.begin(); it != m_waitingEvents.end(); ++it) {
            if (*it != event) continue;
            m_waitingEvents.erase(it);
            break;
        }
    }
    // Internal events come after the delivery, so the item updates they queue go out at the next
    // Run at the earliest.
    const std::vector<std::shared_ptr<InternalItemEvent>> internal = m_internalEvents;
    for (const std::shared_ptr<InternalItemEvent>& event : internal) {
        if (!ProcessInternalEvent(*event)) continue;
        for (auto it = m_internalEvents.begin(); it != m_internalEvents.end(); ++it) {
            if (*it != event) continue;
            m_internalEvents.erase(it);
            break;
        }
    }
    return true;
}

// ---- notifications

bool WorldwideItemService::OnNotification(const NarrowString& name, int64_t profileID, const NarrowString& body)
{
    JsonStream::ReadStream stream(body.c_str(), static_cast<uint32_t>(body.Length()), true);
    if (name == "ItemInstanceMessage") {
        ItemInstance item;
        if (!item.ReadJson(stream, true)) return false;
        // The return value says that the message could be read, not that it changed anything: an
        // outdated item is ignored and still gives true.
        ApplyItemUpdate(item);
        return true;
    }
    if (name == "ItemTradeMessage") {
        ItemTradeDetails details;
        if (!details.ReadJson(stream, true)) return false;
        ItemTrade trade = details.trade;
        NetworkArray<ItemInstance> items;
        NetworkArray<int32_t> definitionIDs;
        // Each item is sorted to the side of the party it is listed under. One listed under a
        // profile that is neither party joins no side, but it still goes into items and
        // definitionIDs, so it is applied and its definition is waited for.
        for (const ItemsByProfileIDPair& pair : details.items) {
            const int64_t party = pair.profileId;
            NetworkArray<ItemInstance>* side = party == trade.firstProfileID    ? &trade.firstItems
                                               : party == trade.secondProfileID ? &trade.secondItems
                                                                                : nullptr;
            for (const ItemInstance& item : pair.items) {
                if (side != nullptr) side->PushBack(item);
                items.PushBack(item);
                definitionIDs.PushBack(item.definition.definitionId);
            }
        }
        AddTradeItems(trade, items, definitionIDs);
        return true;
    }
    if (name == "AccountBalanceMessage") {
        AccountBalance balance;
        // The fields are read in this fixed order, and the && chain stops at the first one that
        // fails. The balance is passed on only when all six were read, so a broken message cannot
        // leave a half-filled balance behind.
        const bool read = stream.ReadRecord([&] {
            return stream.ReadField([&] { return stream.ReadInt32(balance.value); }) &&
                   stream.ReadField([&] { return stream.ReadInt32(balance.kind); }) &&
                   stream.ReadField([&] { return stream.ReadInt32(balance.thirdValue); }) &&
                   stream.ReadField([&] { return stream.ReadInt32(balance.fourthValue); }) &&
                   stream.ReadField([&] { return stream.ReadFloat(balance.firstAmount); }) &&
                   stream.ReadField([&] { return stream.ReadFloat(balance.secondAmount); });
        });
        if (!read) return false;
        UpdateAccountBalance(profileID, balance);
        return true;
    }
    return false;
}

} // namespace Corvex
