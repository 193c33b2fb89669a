#pragma once
// The item request jobs: each carries the requests of one item operation
// and is the first base of that operation's web job, which adds the call
// part (WorldwideAsyncJob) and the Run. Requests of one kind made in the
// same frame join one job while its web job still takes them
// (CanAddRequest); their order is the order of every parameter list of
// the call and of the events. Every item ID here is a full 64-bit value.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {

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

} // namespace Corvex
