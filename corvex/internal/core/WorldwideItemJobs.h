#pragma once
// The item request jobs: each carries the requests of one item operation
// and is the first base of that operation's web job, which adds the call
// part (WorldwideAsyncJob) and the Run. Requests of one kind made in the
// same frame join one job while its web job still takes them
// (CanAddRequest); their order is the order of every parameter list of
// the call and of the events. Every item ID here is a full 64-bit value.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

class WorldwideItemService;

struct MoveItemRequest {
    int64_t profileID = -1;
    int64_t itemID = -1;
    int32_t fromLocationID = -1; // -1 when the item is not known locally
    int32_t toLocationID = -1;
};

struct MoveChargesRequest {
    int64_t profileID = -1;
    int64_t toItemID = -1;
    int64_t fromItemID = -1;
    int64_t charges = -1;
    bool deletes = false;
};

// The tags are the caller's, echoed in the event and never sent.
struct DetachItemRequest {
    void Reset() { *this = DetachItemRequest(); }

    int64_t profileID = -1;
    int64_t firstTag = -1;
    int64_t itemID = -1;
    int64_t charges = -1;
    int32_t locationID = -1;
    int64_t secondTag = -1;
};

class ItemAsyncJob : public AsyncJob {
public:
    explicit ItemAsyncJob(const char* name) : AsyncJob(name) {}
    bool Run() override = 0;
};

class SellItemAsyncJob : public ItemAsyncJob {
public:
    SellItemAsyncJob() : ItemAsyncJob("SellItemAsyncJob") {}

    int64_t receiveSupplyInstanceID = -1;
    NetworkArray<int64_t> itemIDs;
};

class MoveItemAsyncJob : public ItemAsyncJob {
public:
    struct MoveItemResult {
        MoveItemRequest request;
        int32_t result = -1;
    };

    MoveItemAsyncJob() : ItemAsyncJob("MoveItemAsyncJob") {}
    // Whether one more request may join the job; the web job decides.
    virtual bool CanAddRequest() const { return false; }

    NetworkArray<MoveItemRequest> requests;
};

class MoveChargesAsyncJob : public ItemAsyncJob {
public:
    struct MoveChargesResult {
        MoveChargesRequest request;
        int64_t toItemValue = -1;
        int64_t fromItemValue = -1;
        int32_t result = -1;
    };

    MoveChargesAsyncJob() : ItemAsyncJob("MoveChargesAsyncJob") {}
    virtual bool CanAddRequest() const { return false; }

    NetworkArray<MoveChargesRequest> requests;
};

class DetachItemAsyncJob : public ItemAsyncJob {
public:
    struct DetachItemResult {
        void Reset() { *this = DetachItemResult(); }

        DetachItemRequest request;
        int32_t result = -1;
    };

    DetachItemAsyncJob() : ItemAsyncJob("DetachItemAsyncJob") {}
    virtual bool CanAddRequest() const { return false; }

    NetworkArray<DetachItemRequest> requests;
};

// The definition search's job part; not an ItemAsyncJob.
class GetItemDefinitionByCategoryAsyncJob : public AsyncJob {
public:
    GetItemDefinitionByCategoryAsyncJob() : AsyncJob("GetItemDefinitionByCategoryAsyncJob") {}

    NetworkArray<ItemDefinition> definitions; // receives the reply
};

// ---- the web jobs of the item operations (guard level 3: a selected
// profile). Their Run happens on the manager's main driver; they report
// through the item service, which outlives them (both are the manager's).
//
// | job                        | name and call                         | path                                     |
// | WorldwideMoveItemAsync     | "MoveItemAsyncJob"                    | "/game/item/moveItem"                    |
// | WorldwideMoveChargesAsync  | "MoveChargesAsyncJob"                 | "/game/item/moveCharges"                 |
// | WorldwideDetachItemAsync   | "DetachItemAsyncJob"                  | "/game/item/detachItems"                 |
// | WorldwideSellItemAsync     | "SellItemAsyncJob"                    | "/game/item/itemSell"                    |
// | WorldwideRechargeItemAsync | "RechargeItemAsync"                   | "/game/item/rechargeItem"                |
// | WorldwideGetItemDefinitionByCategoryAsync | "GetItemDefinitionByCategoryAsyncJob" | "/game/item/getItemDefinitionByCategory" |
//
// A batched job's steps: 0 open (takes requests while it is the newest
// item request job of its driver), 1 closed, 2 waiting for the reply. The
// server answers one result per request in request order; a reply that
// does not hold exactly one per request fails every request.

// True while a batch at `step` may take one more request.
bool ItemBatchOpen(const AsyncJob& job, int32_t step);

class WorldwideMoveItemAsync final : public MoveItemAsyncJob, public WorldwideAsyncJob {
public:
    using MoveItemAsyncJob::operator new;
    using MoveItemAsyncJob::operator delete;

    WorldwideMoveItemAsync(WorldwideItemService& items, const NetworkArray<MoveItemRequest>& batch);
    bool Run() override;
    bool CanAddRequest() const override { return ItemBatchOpen(*this, m_step); }
    int32_t GetStep() const { return m_step; }

private:
    void Report();

    WorldwideItemService& m_items;
    int32_t m_step = 0;
};

class WorldwideMoveChargesAsync final : public MoveChargesAsyncJob, public WorldwideAsyncJob {
public:
    using MoveChargesAsyncJob::operator new;
    using MoveChargesAsyncJob::operator delete;

    WorldwideMoveChargesAsync(WorldwideItemService& items, const NetworkArray<MoveChargesRequest>& batch);
    bool Run() override;
    bool CanAddRequest() const override { return ItemBatchOpen(*this, m_step); }
    int32_t GetStep() const { return m_step; }

private:
    void Report();

    WorldwideItemService& m_items;
    int32_t m_step = 0;
};

class WorldwideDetachItemAsync final : public DetachItemAsyncJob, public WorldwideAsyncJob {
public:
    using DetachItemAsyncJob::operator new;
    using DetachItemAsyncJob::operator delete;

    WorldwideDetachItemAsync(WorldwideItemService& items, const NetworkArray<DetachItemRequest>& batch);
    bool Run() override;
    bool CanAddRequest() const override { return ItemBatchOpen(*this, m_step); }
    int32_t GetStep() const { return m_step; }

private:
    void Report();

    WorldwideItemService& m_items;
    int32_t m_step = 0;
};

// A sale waits while an older sale is listed, so that sales asked together
// all reach the server, one after the other.
class WorldwideSellItemAsync final : public SellItemAsyncJob, public WorldwideAsyncJob {
public:
    using SellItemAsyncJob::operator new;
    using SellItemAsyncJob::operator delete;

    WorldwideSellItemAsync(WorldwideItemService& items, int64_t receiveSupplyInstance,
                           const NetworkArray<int64_t>& sold);
    bool Run() override;
    int32_t GetStep() const { return m_step; }

private:
    WorldwideItemService& m_items;
    int32_t m_step = 0;
};

// Its event is dispatched whatever the outcome; a read reply's items go to
// the local inventory first.
class WorldwideRechargeItemAsync final : public WorldwideSimpleEventJob<RechargeItemEvent> {
public:
    WorldwideRechargeItemAsync(WorldwideItemService& items, const RechargeItemEvent::Info& request,
                               const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideItemService& m_items;
};

class WorldwideGetItemDefinitionByCategoryAsync final : public GetItemDefinitionByCategoryAsyncJob,
                                                        public WorldwideAsyncJob {
public:
    using GetItemDefinitionByCategoryAsyncJob::operator new;
    using GetItemDefinitionByCategoryAsyncJob::operator delete;

    WorldwideGetItemDefinitionByCategoryAsync(WorldwideItemService& items, int32_t minLevel, int32_t maxLevel,
                                              const NetworkArray<int32_t>& categoryIDs, const WideString& sortBy,
                                              int32_t descending);
    bool Run() override;

private:
    WorldwideItemService& m_items;
    int32_t m_minLevel;
    int32_t m_maxLevel;
    NetworkArray<int32_t> m_categoryIDs;
    WideString m_sortBy;
    int32_t m_descending;
    int32_t m_step = 0;
};

} // namespace Corvex
