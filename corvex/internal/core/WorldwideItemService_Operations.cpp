// The item operations: moves, charge moves, detaching, sales, recharges
// and the definition search, with their web jobs.
#include <utility>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/WorldwideItemJobs.h"
#include "corvex/internal/core/WorldwideItemService.h"

namespace Corvex {

namespace {

// These codes only have a meaning together with their event type. A missing profile is 9 for item
// moves, 13 for charge moves and 2 for sales, while 2 in an item move means that the item is
// unknown.
constexpr int32_t kMoveNoProfile = 9;
constexpr int32_t kMoveChargesNoProfile = 13;
constexpr int32_t kMoveItemUnknown = 2;
constexpr int32_t kMoveTargetUnknown = 3;
constexpr int32_t kMoveBelowLimit = 4;
constexpr int32_t kMoveRestricted = 5;
constexpr int32_t kMoveLocationFull = 6;
constexpr int32_t kMoveLocked = 7;
constexpr int32_t kMoveSignatureRefused = 8;
constexpr int32_t kSellNoProfile = 2;

// Null when there is no network manager. The operations below turn that into a return value of -1.
AsyncJobDriver* MainDriver()
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    return manager != nullptr ? &manager->GetCallDriver() : nullptr;
}

// On false, profileID keeps the value the caller gave it.
bool SelectedProfile(int64_t& profileID)
{
    NetworkManager* manager = NetworkManager::Instance();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountInterface().GetLocalProfile(local)) return false;
    profileID = local.profile.profileId;
    return true;
}

// Sends a result that is already known locally as an event through the job driver, so the caller
// gets its answer by event, as with a real request. Without a driver nothing is posted and -1 is
// returned.
template <typename E, typename Info>
int32_t Post(const char* operation, Info& info)
{
    AsyncJobDriver* driver = MainDriver();
    return driver != nullptr ? PostResultEvent<E>(*driver, operation, info) : -1;
}

// True when no unfinished job of `name` in the job's driver is older.
bool OldestOfName(const AsyncJob& job, const char* name)
{
    // A job outside any driver has nothing to wait for and counts as the oldest. Otherwise a lower
    // job ID means an older job: with moves 12 and 15 unfinished, 12 may go and 15 waits until 12
    // is done.
    if (job.GetDriver() == nullptr) return true;
    NetworkArray<AsyncJob*> jobs;
    job.GetDriver()->GetJobs(jobs, name, false);
    for (const AsyncJob* other : jobs) {
        if (other->GetJobID() < job.GetJobID()) return false;
    }
    return true;
}

// A location that is not in the list comes back as a default ItemLocation. CheckOfflineMove
// recognises an unknown target by its kind of -1.
ItemLocation FindLocation(const NetworkArray<ItemLocation>& locations, int32_t locationID)
{
    for (const ItemLocation& location : locations) {
        if (location.locationID == locationID) return location;
    }
    return ItemLocation();
}

} // namespace

// Tells whether a batch may still take requests. It must not have left step 0, and no newer item
// job may be in the driver, or an added request would overtake an operation asked for earlier.
// With a move batch as job 5 and another item job 6, a further move does not fit into 5 any more.
// The null name lists jobs of every name, and the cast picks out the item jobs.
bool ItemBatchOpen(const AsyncJob& job, int32_t step)
{
    if (step != 0) return false;
    if (job.GetDriver() == nullptr) return true;
    NetworkArray<AsyncJob*> jobs;
    job.GetDriver()->GetJobs(jobs, nullptr, false);
    for (const AsyncJob* other : jobs) {
        if (other->GetJobID() > job.GetJobID() && dynamic_cast<const ItemAsyncJob*>(other) != nullptr) return false;
    }
    return true;
}

// ---- the operations

template <typename RequestJob, typename WebJob, typename Request>
int32_t WorldwideItemService::AddToBatch(const char* jobName, const Request& request)
{
    // Joins the request to the newest unfinished job of this name if that one still accepts
    // requests, and otherwise starts a new job. Older jobs are not considered, since joining one
    // would break the order of the calls. Requests in one batch share a job ID: two moves batched
    // in job 12 both return 12, so a listener has to tell their events apart by the item ID.
    AsyncJobDriver* driver = MainDriver();
    if (driver == nullptr) return -1;
    NetworkArray<AsyncJob*> jobs;
    driver->GetJobs(jobs, jobName, false);
    if (!jobs.IsEmpty()) {
        auto* newest = dynamic_cast<RequestJob*>(jobs[jobs.Count() - 1]);
        if (newest != nullptr && newest->CanAddRequest()) {
            newest->requests.PushBack(request);
            return newest->GetJobID();
        }
    }
    NetworkArray<Request> batch;
    batch.PushBack(request);
    return driver->AddOwnedJob(OwningPtr<AsyncJob>(new WebJob(*this, batch)));
}

int32_t WorldwideItemService::MoveItem(int64_t itemID, int32_t toLocationID)
{
    AccountInterface* account = Account();
    // The offline copy is used only while nobody is logged in. With a login the move goes to the
    // server even if the offline copy is valid.
    if (OfflineItemsValid() && (account == nullptr || !account->IsLoggedIn())) {
        return MoveOfflineItem(itemID, toLocationID);
    }
    // The lookup serves only to fill in fromLocationID for the event. An item found in no
    // inventory and no trade is still sent, with the default item's location, and the server's
    // result decides.
    ItemInstance item;
    bool found = false;
    NetworkArray<int64_t> profiles;
    m_instanceCache.GetKeys(profiles);
    for (const int64_t profile : profiles) {
        const auto* entry = static_cast<const ItemInstanceCache::Entry*>(m_instanceCache.FindEntry(profile));
        for (const ItemInstance& held : entry->items) {
            if (held.firstValue64 != itemID) continue;
            item = held;
            found = true;
            break;
        }
        // The inner break leaves only the loop over one profile's items, so the outer loop needs
        // its own exit.
        if (found) break;
    }
    if (!found && !FindTradeItem(itemID, item)) item = ItemInstance();

    MoveItemRequest request;
    // Without a selected profile no request is made. The caller still gets a MoveItemEvent, with
    // result 9 and the IDs it passed in.
    if (!SelectedProfile(request.profileID)) {
        MoveItemEvent::Info info;
        info.result = kMoveNoProfile;
        info.itemID = itemID;
        info.fromLocationID = item.value32;
        info.toLocationID = toLocationID;
        return Post<MoveItemEvent>("Corvex::WorldwideItemService::MoveItem", info);
    }
    request.itemID = itemID;
    request.fromLocationID = item.value32;
    request.toLocationID = toLocationID;
    return AddToBatch<MoveItemAsyncJob, WorldwideMoveItemAsync>("MoveItemAsyncJob", request);
}

// Checks a move against the offline copy without changing it. MoveOfflineItem uses it for a new
// move and LoadOfflineItems for replaying the stored ones, so a changed rule also decides which
// stored moves survive a load. On return, item points into m_offlineItems.instances, even when the
// move is refused for another reason than an unknown item. The pointer holds only until that array
// changes.
int32_t WorldwideItemService::CheckOfflineMove(int64_t itemID, int32_t toLocationID, ItemInstance*& item)
{
    item = nullptr;
    for (ItemInstance& candidate : m_offlineItems.instances) {
        if (candidate.firstValue64 != itemID) continue;
        item = &candidate;
        break;
    }
    const ItemLocation target = FindLocation(m_offlineItems.locations, toLocationID);
    const ItemLocation source = FindLocation(m_offlineItems.locations, item != nullptr ? item->value32 : -1);
    ItemDefinition definition;
    if (item != nullptr) {
        definition = item->definition;
        // The definition kept in the copy's own list takes precedence over the one embedded in the
        // item, which serves when the list has no match.
        for (const ItemDefinition& known : m_offlineItems.definitions) {
            if (known.definitionId != item->definition.definitionId) continue;
            definition = known;
            break;
        }
    }
    // Counts what the target holds now, for the capacity check at the end. With a capacity of 3,
    // two held items leave room and three give result 6. A negative capacity is tested before the
    // cast there, because -1 as an unsigned number would be 4294967295 and the location would
    // never be full.
    uint32_t held = 0;
    for (const ItemInstance& other : m_offlineItems.instances) {
        if (other.value32 == toLocationID) ++held;
    }
    bool unrestricted = false;
    for (const int32_t value : definition.values) unrestricted = unrestricted || value == -1;

    // The first check that fails decides the result, so the order is part of the behaviour: a move
    // to a location that is both locked and full reports 7, not 6. The unknown item and target
    // come first because the later checks compare their values.
    if (item == nullptr || item->firstValue64 == -1) return kMoveItemUnknown;
    if (target.kind == -1) return kMoveTargetUnknown;
    if (source.locked || target.locked) return kMoveLocked;
    // Equal values pass: a limit of 10 takes a definition with secondValue32 of 10 and refuses one
    // with 11.
    if (target.limit < definition.secondValue32) return kMoveBelowLimit;
    // A target with restrictionValue -1 takes only items whose definition lists -1 among its
    // values. For any other restrictionValue this check lets the item through.
    if (target.restrictionValue == -1 && !unrestricted) return kMoveRestricted;
    // A location holding as many items as its capacity is full.
    if (target.capacity < 0 || held >= static_cast<uint32_t>(target.capacity)) return kMoveLocationFull;
    return 0;
}

// Nothing is changed until both the move's checks and the signature check have passed. The result
// is posted as an event in either case.
int32_t WorldwideItemService::MoveOfflineItem(int64_t itemID, int32_t toLocationID)
{
    ItemInstance* item = nullptr;
    MoveItemEvent::Info info;
    info.itemID = itemID;
    info.toLocationID = toLocationID;
    info.result = CheckOfflineMove(itemID, toLocationID, item);
    // Read before the move below overwrites value32, or the event would name the new location as
    // the old one.
    info.fromLocationID = item != nullptr ? item->value32 : -1;
    // The check is made on the copy as signed, not on m_offlineItems, whose locations already
    // differ after a first move. Without a check callback the move is refused as well.
    if (info.result == 0 && (!m_offlineSignatureCheck || !m_offlineSignatureCheck(m_offlineSigned))) {
        // The copy as signed no longer verifies: moving on it would write a
        // file the next load refuses; nothing changes, in memory or on disk.
        info.result = kMoveSignatureRefused;
    }
    if (info.result == 0) {
        item->value32 = toLocationID;
        bool recorded = false;
        // An item is recorded once however often it moves, so LoadOfflineItems reports it to the
        // server once.
        for (const int64_t moved : m_offlineItems.movedItemIDs) recorded = recorded || moved == itemID;
        if (!recorded) m_offlineItems.movedItemIDs.PushBack(itemID);
        bool listed = false;
        // Only the last target of each item is kept. Moving an item to location 4 and then to 2
        // leaves one entry with 2, so a replay checks and makes a single move.
        for (OfflineMove& move : m_offlineMoves) {
            if (move.itemID != itemID) continue;
            move.toLocationID = toLocationID;
            listed = true;
        }
        if (!listed && m_offlineMoves.Count() < kMaxOfflineMoves) m_offlineMoves.PushBack({itemID, toLocationID});
        // The writer comes last, so it finds the item's new location and both move lists up to
        // date.
        if (m_offlineFileWriter) m_offlineFileWriter(m_offlineItems);
    }
    return Post<MoveItemEvent>("Corvex::WorldwideItemService::MoveItem", info);
}

int32_t WorldwideItemService::MoveCharges(int64_t toItemID, int64_t fromItemID, int64_t charges, bool deletes)
{
    MoveChargesRequest request;
    // As with a move, the refusal is answered by an event that carries the caller's item IDs, but
    // with this operation's own code, 13.
    if (!SelectedProfile(request.profileID)) {
        MoveChargesEvent::Info info;
        info.result = kMoveChargesNoProfile;
        info.toItemID = toItemID;
        info.fromItemID = fromItemID;
        info.deletes = deletes;
        return Post<MoveChargesEvent>("Corvex::WorldwideItemService::MoveCharges", info);
    }
    request.toItemID = toItemID;
    request.fromItemID = fromItemID;
    request.charges = charges;
    request.deletes = deletes;
    return AddToBatch<MoveChargesAsyncJob, WorldwideMoveChargesAsync>("MoveChargesAsyncJob", request);
}

int32_t WorldwideItemService::DetachItem(int64_t firstTag, int64_t itemID, int64_t charges, int32_t locationID,
                                         int64_t secondTag)
{
    DetachItemRequest request;
    // This refusal carries only the result. The tags and the item ID are not copied into the
    // event, so a listener cannot match it by them.
    if (!SelectedProfile(request.profileID)) {
        DetachItemEvent::Info info;
        info.result = kMoveNoProfile;
        return Post<DetachItemEvent>("Corvex::WorldwideItemService::DetachItem", info);
    }
    request.firstTag = firstTag;
    request.itemID = itemID;
    request.charges = charges;
    request.locationID = locationID;
    request.secondTag = secondTag;
    return AddToBatch<DetachItemAsyncJob, WorldwideDetachItemAsync>("DetachItemAsyncJob", request);
}

int32_t WorldwideItemService::AttachItem(int64_t itemID, int64_t targetItemID)
{
    (void)itemID;
    (void)targetItemID;
    int64_t profileID = -1;
    if (SelectedProfile(profileID)) return -1;
    AttachItemEvent::Info info;
    info.result = kMoveNoProfile;
    return Post<AttachItemEvent>("Corvex::WorldwideItemService::AttachItem", info);
}

// Sales are not batched: every call gets its own job with its own list of items, and the jobs take
// turns in WorldwideSellItemAsync::Run.
int32_t WorldwideItemService::SellItems(int64_t receiveSupplyInstanceID, const NetworkArray<int64_t>& itemIDs)
{
    int64_t profileID = -1;
    if (!SelectedProfile(profileID)) {
        SellItemEvent::Info info;
        info.result = kSellNoProfile;
        return Post<SellItemEvent>("Corvex::WorldwideItemService::SellItems", info);
    }
    AsyncJobDriver* driver = MainDriver();
    if (driver == nullptr) return -1;
    return driver->AddOwnedJob(
        OwningPtr<AsyncJob>(new WorldwideSellItemAsync(*this, receiveSupplyInstanceID, itemIDs)));
}

// Sold items are removed before the event goes out, so a listener that reads the inventory no
// longer finds them. Only status 0 counts as sold; any other status leaves the item in place.
void WorldwideItemService::ReportSales(int32_t jobId, const NetworkArray<SellItemResult>& sales)
{
    for (const SellItemResult& sale : sales) {
        if (sale.status == 0) RemoveItem(sale.itemID);
    }
    SellItemEvent event;
    event.info.jobId = jobId;
    // An unreadable reply arrives here as an empty list and gives 1. As soon as there is one entry
    // the result is 0, even if that item was refused, so listeners have to look at the status of
    // each sale.
    event.info.result = sales.IsEmpty() ? 1 : 0;
    AccountInterface* account = Account();
    LocalProfileInfo local;
    // Without a selected profile the event still goes out, with profileID at its default.
    if (account != nullptr && account->HasSelectedProfile() && account->GetLocalProfile(local)) {
        event.info.profileID = local.profile.profileId;
    }
    event.info.sales = sales;
    DispatchItemEvent(event);
}

int32_t WorldwideItemService::RechargeItem(const NetworkArray<int64_t>& sourceItemIDs, int64_t targetItemID)
{
    // The request is built completely here and handed to the job, which is why that job has no Run
    // in this group of classes, only a handler for the reply.
    HttpURLBuilder builder;
    builder.SetPath("/game/item/rechargeItem");
    builder.SetParamInt64Array("sourceIDs", sourceItemIDs);
    builder.SetParamInt64("targetID", targetItemID);
    AsyncJobDriver* driver = MainDriver();
    if (driver == nullptr) return -1;
    return driver->AddOwnedJob(
        OwningPtr<AsyncJob>(new WorldwideRechargeItemAsync(*this, RechargeItemEvent::Info(), builder)));
}

// These texts are sent as the sortBy parameter of the search, so they belong to the request format
// and cannot be renamed on this side alone.
const char16_t* WorldwideItemService::SortFieldText(int32_t sortField)
{
    switch (sortField) {
    case 0: return u"id";
    case 1: return u"level";
    case 2: return u"cost_id";
    case 3: return u"durability";
    default: return u"";
    }
}

int32_t WorldwideItemService::GetItemDefinitionByCategory(int32_t minLevel, int32_t maxLevel,
                                                          const NetworkArray<int32_t>& categoryIDs, int32_t sortField,
                                                          int32_t descending)
{
    AsyncJobDriver* driver = MainDriver();
    if (driver == nullptr) return -1;
    const WideString sortBy(SortFieldText(sortField));
    return driver->AddOwnedJob(OwningPtr<AsyncJob>(
        new WorldwideGetItemDefinitionByCategoryAsync(*this, minLevel, maxLevel, categoryIDs, sortBy, descending)));
}

// Dispatches at once, in the caller's own step, unlike the item updates, which wait in the queue
// for Run. Without a dispatcher the event is dropped.
void WorldwideItemService::DispatchItemEvent(Event& event)
{
    if (EventDispatcher* dispatcher = Dispatcher()) dispatcher->Dispatch(event);
}

// ---- move items

WorldwideMoveItemAsync::WorldwideMoveItemAsync(WorldwideItemService& items, const NetworkArray<MoveItemRequest>& batch)
    : WorldwideAsyncJob("MoveItemAsyncJob", WorldwideCallContext::kGuardProfile, -1), m_items(items)
{
    requests = batch;
}

// Step 0 waits for older moves, step 1 builds the request, and step 2 waits for the reply and
// reports. True keeps the job running and false ends it.
bool WorldwideMoveItemAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        // An older move batch has to finish first, since both may move the same item and the later
        // call should win. The request is built in a later Run, so the batch is not yet fixed at
        // this point.
        if (OldestOfName(*this, "MoveItemAsyncJob")) m_step = 1;
        return true;
    }
    if (m_step == 1) {
        // The two lists run in parallel, and the server's results are matched back by the same
        // position. The order and number of requests must therefore stay as they are from here
        // until Report.
        NetworkArray<int64_t> itemIDs;
        NetworkArray<uint32_t> locationIDs;
        for (const MoveItemRequest& request : requests) {
            itemIDs.PushBack(request.itemID);
            // The parameter is unsigned, so a location of -1 goes out as 4294967295.
            locationIDs.PushBack(static_cast<uint32_t>(request.toLocationID));
        }
        call.GetRequest().Clear();
        call.GetRequest().SetPath("/game/item/moveItem");
        call.GetRequest().SetParamInt64Array("itemIDs", itemIDs);
        call.GetRequest().SetParamUIntArray("itemLocationIDs", locationIDs);
        // The call must be pending before step 2 is reached, because that step takes a call that
        // is no longer pending as answered.
        call.MarkPending();
        m_step = 2;
        return true;
    }
    if (call.IsPending()) return true;
    Report();
    return false;
}

namespace {

// These reply types join the result fields of ResultInfo with the output of one call, so that
// ReadReply can fill both. MoveItemsReply also serves detaching, whose reply has the same form.
struct MoveItemsReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return output.ReadJson(stream); }
    WWCallOutput_MoveItems output;
};

struct MoveChargesReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return output.ReadJson(stream); }
    WWCallOutput_MoveCharges output;
};

struct SellItemsReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return output.ReadJson(stream); }
    WWCallOutput_SellItems output;
};

struct ItemDefinitionsReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return output.ReadJson(stream); }
    WWCallOutput_GetItemDefinitions output;
};

} // namespace

void WorldwideMoveItemAsync::Report()
{
    MoveItemsReply reply;
    // Results belong to requests by position alone. If three requests get two results, none can be
    // assigned with certainty, so the reply counts as unread: no item is applied and every request
    // reports -1.
    const bool read = ReadReply(reply) && reply.output.requestResults.Count() == requests.Count();
    if (read) {
        // The items are applied before the move events go out, so listeners already find the new
        // state in the cache. The update events this queues are delivered by a later step of the
        // service, after the move events.
        for (const ItemInstance& item : reply.output.items) m_items.ApplyItemUpdate(item);
    }
    // One event for each request, all with the same job ID. Results of 0, 6, 0 give three events,
    // of which only the second reports a refusal.
    for (uint32_t i = 0; i < requests.Count(); ++i) {
        MoveItemEvent event;
        event.info.jobId = GetJobID();
        event.info.result = read ? reply.output.requestResults[i] : -1;
        event.info.profileID = requests[i].profileID;
        event.info.itemID = requests[i].itemID;
        event.info.fromLocationID = requests[i].fromLocationID;
        event.info.toLocationID = requests[i].toLocationID;
        m_items.DispatchItemEvent(event);
    }
}

// ---- move charges

WorldwideMoveChargesAsync::WorldwideMoveChargesAsync(WorldwideItemService& items,
                                                     const NetworkArray<MoveChargesRequest>& batch)
    : WorldwideAsyncJob("MoveChargesAsyncJob", WorldwideCallContext::kGuardProfile, -1), m_items(items)
{
    requests = batch;
}

// The same three steps as for item moves, but the job waits only for older charge moves, not for
// unfinished item moves.
bool WorldwideMoveChargesAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        if (OldestOfName(*this, "MoveChargesAsyncJob")) m_step = 1;
        return true;
    }
    if (m_step == 1) {
        // Five parallel lists, one entry per request in each. A field added to the request needs
        // its own push in the loop below to keep the positions aligned.
        NetworkArray<int64_t> profileIDs;
        NetworkArray<int64_t> toItemIDs;
        NetworkArray<int64_t> fromItemIDs;
        NetworkArray<int64_t> charges;
        NetworkArray<uint8_t> deletes;
        for (const MoveChargesRequest& request : requests) {
            profileIDs.PushBack(request.profileID);
            toItemIDs.PushBack(request.toItemID);
            fromItemIDs.PushBack(request.fromItemID);
            charges.PushBack(request.charges);
            // The flags travel as a byte array, so each bool becomes 1 or 0.
            deletes.PushBack(request.deletes ? 1 : 0);
        }
        call.GetRequest().Clear();
        call.GetRequest().SetPath("/game/item/moveCharges");
        call.GetRequest().SetParamInt64Array("profileIDs", profileIDs);
        call.GetRequest().SetParamInt64Array("toItemIDs", toItemIDs);
        call.GetRequest().SetParamInt64Array("fromItemIDs", fromItemIDs);
        call.GetRequest().SetParamInt64Array("charges", charges);
        call.GetRequest().SetParamByteArray("deletes", deletes);
        call.MarkPending();
        m_step = 2;
        return true;
    }
    if (call.IsPending()) return true;
    Report();
    return false;
}

void WorldwideMoveChargesAsync::Report()
{
    MoveChargesReply reply;
    const uint32_t count = requests.Count();
    // All three lists are indexed by request further down, so each must have exactly one entry per
    // request. One that is too short would otherwise be read past its end.
    const bool read = ReadReply(reply) && reply.output.requestResults.Count() == count &&
                      reply.output.firstValues.Count() == count && reply.output.secondValues.Count() == count;
    if (read) {
        for (const ItemInstance& item : reply.output.items) m_items.ApplyItemUpdate(item);
        // The reply leaves out an item the move emptied and deleted: the
        // local inventory would keep showing it otherwise.
        for (uint32_t i = 0; i < count; ++i) {
            // The source item goes only if its move succeeded, deletion was asked for and no
            // charges are left. If 30 of 30 charges move with deletes set, the remaining value is
            // 0 and the item is removed; with 10 left over it stays.
            if (reply.output.requestResults[i] == 0 && requests[i].deletes && reply.output.secondValues[i] == 0)
                m_items.RemoveItem(requests[i].fromItemID);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        MoveChargesEvent event;
        event.info.jobId = GetJobID();
        event.info.result = read ? reply.output.requestResults[i] : -1;
        event.info.profileID = requests[i].profileID;
        event.info.toItemID = requests[i].toItemID;
        event.info.fromItemID = requests[i].fromItemID;
        // After a failed reply the two values keep their defaults, so they mean something only
        // when the result is not -1.
        if (read) {
            event.info.toItemValue = reply.output.firstValues[i];
            event.info.fromItemValue = reply.output.secondValues[i];
        }
        m_items.DispatchItemEvent(event);
    }
}

// ---- detach

WorldwideDetachItemAsync::WorldwideDetachItemAsync(WorldwideItemService& items,
                                                   const NetworkArray<DetachItemRequest>& batch)
    : WorldwideAsyncJob("DetachItemAsyncJob", WorldwideCallContext::kGuardProfile, -1), m_items(items)
{
    requests = batch;
}

bool WorldwideDetachItemAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    // The batch does not wait for older detach jobs, unlike the two kinds of moves. It spends its
    // first Run on leaving step 0 and builds the request in the next one.
    if (m_step == 0) {
        m_step = 1;
        return true;
    }
    if (m_step == 1) {
        NetworkArray<int64_t> itemIDs;
        NetworkArray<int64_t> charges;
        NetworkArray<int32_t> locations;
        // The two tags are not part of the request. They stay with the job and are handed back to
        // the caller in the event.
        for (const DetachItemRequest& request : requests) {
            itemIDs.PushBack(request.itemID);
            charges.PushBack(request.charges);
            locations.PushBack(request.locationID);
        }
        call.GetRequest().Clear();
        call.GetRequest().SetPath("/game/item/detachItems");
        call.GetRequest().SetParamInt64Array("itemIDs", itemIDs);
        call.GetRequest().SetParamInt64Array("itemCharges", charges);
        call.GetRequest().SetParamIntArray("itemLocations", locations);
        call.MarkPending();
        m_step = 2;
        return true;
    }
    if (call.IsPending()) return true;
    Report();
    return false;
}

void WorldwideDetachItemAsync::Report()
{
    MoveItemsReply reply;
    // Kept apart from matched because the events tell an unreadable reply from a readable one with
    // the wrong number of results.
    const bool read = ReadReply(reply);
    const bool matched = read && reply.output.requestResults.Count() == requests.Count();
    if (matched) {
        for (const ItemInstance& item : reply.output.items) m_items.ApplyItemUpdate(item);
    }
    for (uint32_t i = 0; i < requests.Count(); ++i) {
        DetachItemEvent event;
        event.info.jobId = GetJobID();
        // There are three cases: a matching reply gives -1 here and the server's result below, a
        // readable reply with the wrong count gives kResultBadReply, and an unreadable one passes
        // on its own resultCode. In the last two, result is -1.
        event.info.resultCode = matched ? -1 : (read ? kResultBadReply : reply.resultCode);
        event.info.result = matched ? reply.output.requestResults[i] : -1;
        event.info.profileID = requests[i].profileID;
        event.info.firstTag = requests[i].firstTag;
        event.info.itemID = requests[i].itemID;
        event.info.locationID = requests[i].locationID;
        // The second tag is returned only for a failed detach; after a matching reply it keeps its
        // default, whatever the single results are.
        if (!matched) event.info.secondTag = requests[i].secondTag;
        m_items.DispatchItemEvent(event);
    }
}

// ---- sell

WorldwideSellItemAsync::WorldwideSellItemAsync(WorldwideItemService& items, int64_t receiveSupplyInstance,
                                               const NetworkArray<int64_t>& sold)
    : WorldwideAsyncJob("SellItemAsyncJob", WorldwideCallContext::kGuardProfile, -1), m_items(items)
{
    receiveSupplyInstanceID = receiveSupplyInstance;
    itemIDs = sold;
}

bool WorldwideSellItemAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    // Waiting and sending share one step here, so the request leaves in the same Run in which the
    // older sales are found finished.
    if (m_step == 0) {
        // An older sale goes first; this one waits its turn.
        if (!OldestOfName(*this, "SellItemAsyncJob")) return true;
        call.GetRequest().Clear();
        call.GetRequest().SetPath("/game/item/itemSell");
        call.GetRequest().SetParamInt64("receiveSupplyInstance", receiveSupplyInstanceID);
        call.GetRequest().SetParamInt64Array("itemInstIDs", itemIDs);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    SellItemsReply reply;
    NetworkArray<SellItemResult> sales;
    // If the reply cannot be read, sales stays empty, which ReportSales turns into result 1.
    if (ReadReply(reply)) {
        for (const WWItemSaleResult& sale : reply.output.sales) {
            SellItemResult result;
            // Status 0 and 2 to 6 are passed on unchanged, and everything else becomes 1. A status
            // of 4 stays 4, while 7 or -3 is reported as 1, so listeners only ever see 0 to 6.
            const bool known = sale.status == 0 || (sale.status >= 2 && sale.status <= 6);
            result.status = known ? sale.status : 1;
            result.value = sale.value;
            result.itemID = static_cast<int64_t>(sale.itemID);
            sales.PushBack(result);
        }
    }
    // One event covers the whole sale, with a result for each item in it, instead of one event per
    // item.
    m_items.ReportSales(GetJobID(), sales);
    return false;
}

// ---- recharge

WorldwideRechargeItemAsync::WorldwideRechargeItemAsync(WorldwideItemService& items,
                                                       const RechargeItemEvent::Info& request,
                                                       const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob<RechargeItemEvent>("RechargeItemAsync", WorldwideCallContext::kGuardProfile, request,
                                                 builder),
      m_items(items)
{}

// Brings the recharged items into the local picture through the same version rule as every other
// reply. A failed call leaves the cache and the trades alone.
bool WorldwideRechargeItemAsync::OnCallComplete(bool success)
{
    if (success) {
        for (const ItemInstance& item : m_event.info.items) m_items.ApplyItemUpdate(item);
    }
    // Listeners hear of every recharge, a failed one included.
    return true;
}

// ---- definition search

WorldwideGetItemDefinitionByCategoryAsync::WorldwideGetItemDefinitionByCategoryAsync(
    WorldwideItemService& items, int32_t minLevel, int32_t maxLevel, const NetworkArray<int32_t>& categoryIDs,
    const WideString& sortBy, int32_t descending)
    : WorldwideAsyncJob("GetItemDefinitionByCategoryAsyncJob", WorldwideCallContext::kGuardProfile, -1), m_items(items),
      m_minLevel(minLevel), m_maxLevel(maxLevel), m_categoryIDs(categoryIDs), m_sortBy(sortBy), m_descending(descending)
{}

bool WorldwideGetItemDefinitionByCategoryAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    // A search does not wait for an older one, so the results of two searches may come in either
    // order and have to be told apart by job ID.
    if (m_step == 0) {
        call.GetRequest().Clear();
        call.GetRequest().SetPath("/game/item/getItemDefinitionByCategory");
        call.GetRequest().SetParamInt("minLevel", m_minLevel);
        call.GetRequest().SetParamInt("maxLevel", m_maxLevel);
        call.GetRequest().SetParamIntArray("categoryIDs", m_categoryIDs);
        call.GetRequest().SetParamWString("sortBy", m_sortBy);
        call.GetRequest().SetParamInt("descent", m_descending);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    ItemDefinitionsReply reply;
    const bool read = ReadReply(reply);
    GetItemDefinitionByCategoryEvent event;
    // The code is taken over whether or not the reply could be read, so a listener can see the
    // reason when result is -1.
    event.info.resultCode = reply.resultCode;
    event.info.jobId = GetJobID();
    event.info.result = read ? 0 : -1;
    if (read) {
        definitions = reply.output.definitions;
        event.info.definitions = definitions;
        ItemDefinitionCache& cache = m_items.GetDefinitionCache();
        // The found definitions are put into the service's cache before the event goes out, so
        // listeners can already look them up there. Each entry gets its definition first and is
        // then reported as updated, in that order, so that whatever reacts to the update finds the
        // new content. An unreadable reply leaves the cache as it was.
        for (const ItemDefinition& definition : definitions) {
            auto* entry = static_cast<ItemDefinitionCache::Entry*>(cache.GetEntry(definition.definitionId));
            entry->definition = definition;
            cache.OnEntryUpdated(entry);
        }
    }
    m_items.DispatchItemEvent(event);
    return false;
}

} // namespace Corvex
