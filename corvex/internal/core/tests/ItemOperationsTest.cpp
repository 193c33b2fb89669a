/*
 * Drives the item service's move, charge, detach, sell, recharge and search requests and checks
 * what is sent, which events follow and what the cached inventory holds afterwards. A test makes
 * requests, pumps the manager so that jobs close their batches and send, reads the pending call
 * with Sent, and completes it with Answer, which pumps again so the events are there on return.
 * Moves and charge moves need two pumps before their call is out, because the first one closes the
 * batch. Without a sign-in, the derived offline fixture has moves applied to a local copy instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/WorldwideItemJobs.h"
#include "corvex/internal/core/WorldwideItemService.h"
#include "Engine/TestSupport/LogCapture.h"

namespace itemops {

using Corvex::ItemInstance;
using Corvex::ItemLocation;
using Corvex::NarrowString;

// The 7 matches the key under which CacheInventory files the items, and it is the profile ID the
// signed-in requests send. Version is what HeldVersion reads back, so tests raise it in replies to
// see whether a returned item was applied.
ItemInstance Item(int64_t id, int64_t version, int32_t definition, int32_t location = 1)
{
    ItemInstance item;
    item.firstValue64 = id;
    item.secondValue64 = version;
    item.definition.definitionId = definition;
    item.thirdValue64 = 7;
    item.value32 = location;
    return item;
}

// Uses the item's own writer to build replies, so the scripted server data follows the format the
// client reads and needs no hand-written copy of the fields.
std::string Json(const ItemInstance& item)
{
    Corvex::JsonStream::WriteStream stream;
    item.WriteJson(true, stream);
    return std::string(stream.GetData(), stream.GetSize());
}

bool Logged(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// One heard event: its code, request ID, result and the one or two values
// that tell requests apart.
struct Heard {
    // The first three must be given, the rest default to -1. A shorter initialiser therefore still
    // makes a claim: {4, id, 0, 501, 6} also demands that resultCode is -1.
    int32_t code;
    int32_t jobId;
    int32_t result;
    int64_t first = -1;
    int64_t second = -1;
    int32_t resultCode = -1;
    bool operator==(const Heard&) const = default;
};

// gtest prints expected and actual events through this when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << "{" << h.code << "," << h.jobId << "," << h.result << "," << h.first << "," << h.second << ","
               << h.resultCode << "}";
}

// Reduces several event classes to one record. What first and second mean depends on the code:
// item and target location for a move, receiving item and its new value for charges, the caller's
// tags for a detach, profile and count for a sale. Other event classes are not recorded.
class OperationEvents final : public Corvex::ItemListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        if (auto* move = dynamic_cast<const Corvex::MoveItemEvent*>(&e)) {
            heard.push_back({e.GetCode(), move->info.jobId, move->info.result, move->info.itemID,
                             move->info.toLocationID, move->info.resultCode});
        } else if (auto* charges = dynamic_cast<const Corvex::MoveChargesEvent*>(&e)) {
            heard.push_back({e.GetCode(), charges->info.jobId, charges->info.result, charges->info.toItemID,
                             charges->info.toItemValue, charges->info.resultCode});
        } else if (auto* detach = dynamic_cast<const Corvex::DetachItemEvent*>(&e)) {
            heard.push_back({e.GetCode(), detach->info.jobId, detach->info.result, detach->info.firstTag,
                             detach->info.secondTag, detach->info.resultCode});
        } else if (auto* attach = dynamic_cast<const Corvex::AttachItemEvent*>(&e)) {
            heard.push_back({e.GetCode(), attach->info.jobId, attach->info.result});
        } else if (auto* sale = dynamic_cast<const Corvex::SellItemEvent*>(&e)) {
            heard.push_back(
                {e.GetCode(), sale->info.jobId, sale->info.result, sale->info.profileID, sale->info.sales.Count()});
            // The record holds just the number of sales, so the full info of the latest sale is
            // kept for tests that look at single entries.
            lastSale = sale->info;
        } else if (auto* recharge = dynamic_cast<const Corvex::RechargeItemEvent*>(&e)) {
            // The count of returned items goes into first, so a failed recharge shows 0 there.
            heard.push_back({e.GetCode(), recharge->info.jobId, recharge->info.result, recharge->info.items.Count()});
        } else if (auto* search = dynamic_cast<const Corvex::GetItemDefinitionByCategoryEvent*>(&e)) {
            heard.push_back({e.GetCode(), search->info.jobId, search->info.result, search->info.definitions.Count(), -1,
                             search->info.resultCode});
        }
    }
    std::vector<Heard> heard;
    Corvex::SellItemEvent::Info lastSale;
};

class ItemOperationsTest : public AccountTest::AccountServiceTest {
protected:
    // Nothing sends the calls here: the shutdown would wait for the jobs of
    // calls left unanswered, so they fail first.
    void TearDown() override
    {
        // Failing one call can let a waiting job send its own, as with queued sales, so failing
        // and pumping are repeated. The limit of 50 ends the loop even if something keeps sending.
        for (int pass = 0; pass < 50; ++pass) {
            while (Corvex::WorldwideCallContext* call = PendingCall()) {
                call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "end of test", 500);
            }
            Pump();
        }
        AccountServiceTest::TearDown();
    }
    Corvex::WorldwideItemService& Items() { return manager->GetItemService(); }

    // Every parameter of the pending call in order, "name=value;...", or
    // "<no call>"; the path is checked.
    std::string Sent(const char* path)
    {
        // A missing call becomes a readable text, so the comparison in the test fails with a
        // message instead of a null pointer being followed.
        Corvex::WorldwideCallContext* call = PendingCall();
        if (call == nullptr) return "<no call>";
        // An EXPECT, because the fatal gtest assertions can be used only in functions returning
        // void.
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), path);
        std::string sent;
        for (const auto& pair : call->GetRequest().GetParams()) {
            sent += std::string(pair.name.c_str()) + "=" + std::string(pair.value.c_str()) + ";";
        }
        return sent;
    }
    // Answers the pending call with `reply`, or an HTTP 500 when empty.
    void Answer(const std::string& reply)
    {
        Corvex::WorldwideCallContext* call = PendingCall();
        // A fatal assertion in a helper leaves the helper alone. The calling test goes on, so it
        // may report further failures after this one.
        ASSERT_NE(call, nullptr);
        if (reply.empty()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        } else {
            call->SetResponse(NarrowString(reply.c_str()));
        }
        // The job handles the response during this pump, which is why tests can check events
        // straight after Answer.
        Pump();
    }
    // Fills the caches directly, without calls, as if the inventory had been loaded. Each item's
    // definition is entered too, so the inventory does not refer to definitions the cache lacks.
    void CacheInventory(const std::vector<ItemInstance>& items)
    {
        auto* entry = static_cast<Corvex::ItemInstanceCache::Entry*>(Items().GetInstanceCache().RequestEntry(7));
        for (const ItemInstance& item : items) {
            entry->items.PushBack(item);
            auto* definition = static_cast<Corvex::ItemDefinitionCache::Entry*>(
                Items().GetDefinitionCache().RequestEntry(item.definition.definitionId));
            definition->definition.definitionId = item.definition.definitionId;
            Items().GetDefinitionCache().OnEntryUpdated(definition);
        }
        // Announced last, when all items and their definitions are in place.
        Items().GetInstanceCache().OnEntryUpdated(entry);
    }
    // Returns -100 both when there is no inventory entry and when the item is not in it. No test
    // uses that as a version, so it reads plainly as "not held".
    int64_t HeldVersion(int64_t id)
    {
        auto* entry = static_cast<Corvex::ItemInstanceCache::Entry*>(Items().GetInstanceCache().FindEntry(7));
        if (entry == nullptr) return -100;
        for (const ItemInstance& item : entry->items) {
            if (item.firstValue64 == id) return item.secondValue64;
        }
        return -100;
    }
};

// Requests made before the next pump share one job and one ID. The first pump closes that batch,
// so 504 gets the following ID, and the second pump sends the call.
TEST_F(ItemOperationsTest, MovesOfOneFrameTravelInOneCallAndReportInRequestOrder)
{
    OperationEvents events;
    SignIn();
    CacheInventory({Item(501, 1, 11, 4)});
    const int32_t id = Items().MoveItem(501, 6);
    EXPECT_EQ(Items().MoveItem(502, -1), id);
    EXPECT_EQ(Items().MoveItem(503, 8), id);
    Pump(); // closes the batch
    EXPECT_EQ(Items().MoveItem(504, 2), id + 1) << "a closed batch takes no more";
    Pump();
    ASSERT_NE(PendingCall(), nullptr);
    EXPECT_EQ(PendingCall()->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
    // Both lists run in request order. A target of -1 travels as 4294967295, the same 32 bits read
    // as unsigned, but the event reports it as -1 again.
    EXPECT_EQ(Sent("/game/item/moveItem"), "itemIDs=[501,502,503];itemLocationIDs=[6,4294967295,8];");
    // The reply holds the overall result, one result per request, and the changed items. Results
    // are paired by position: 0 belongs to 501, 12 to 502 and 3 to 503. Item 501 comes with
    // version 2, which replaces the cached version 1.
    Answer("[0,[0,12,3],[" + Json(Item(501, 2, 11, 6)) + "]]");
    EXPECT_EQ(events.heard, (std::vector<Heard>{{4, id, 0, 501, 6}, {4, id, 12, 502, -1}, {4, id, 3, 503, 8}}));
    EXPECT_EQ(HeldVersion(501), 2);
}

TEST_F(ItemOperationsTest, AnyOtherItemRequestClosesABatch)
{
    SignIn();
    const int32_t first = Items().MoveItem(1, 2);
    const int32_t charges = Items().MoveCharges(3, 4, 5, false);
    const int32_t second = Items().MoveItem(6, 7);
    EXPECT_NE(first, second);
    EXPECT_NE(charges, second);
    // IDs count up by job. If the first move is n, the charges are n+1 and the second move n+2, so
    // this one must be n+3, which is charges + 2. An equal ID would mean it had joined the older
    // charge batch across the move.
    EXPECT_EQ(Items().MoveCharges(8, 9, 1, true), charges + 2) << "the move job came after it";

    // The second move job waits for the first, and still takes requests
    // while it is the newest item request job.
    const int32_t third = Items().MoveItem(10, 11);
    EXPECT_EQ(Items().MoveItem(12, 13), third);
    Pump();
    auto* waiting = dynamic_cast<Corvex::WorldwideMoveItemAsync*>(manager->GetCallDriver().FindJob(third));
    ASSERT_NE(waiting, nullptr);
    // Still at step 0 after a pump, so waiting does not close a batch. That is why 14 to 15 can
    // join and bring the count to three.
    EXPECT_EQ(waiting->GetStep(), 0);
    EXPECT_TRUE(waiting->CanAddRequest());
    EXPECT_EQ(Items().MoveItem(14, 15), third);
    EXPECT_EQ(waiting->requests.Count(), 3u);

    // A detach batch closes on its first Run, with no older one to wait for.
    const int32_t detach = Items().DetachItem(1, 2, 3, 4, 5);
    auto* detachJob = dynamic_cast<Corvex::WorldwideDetachItemAsync*>(manager->GetCallDriver().FindJob(detach));
    ASSERT_NE(detachJob, nullptr);
    EXPECT_TRUE(detachJob->CanAddRequest());
    // The move job has not run further, but it is no longer the newest item request job, and that
    // alone closes it. Otherwise a later move could overtake the detach in between.
    EXPECT_FALSE(waiting->CanAddRequest());
    Pump();
    // The pointer is still valid after the pump because the job's call has not been answered.
    EXPECT_FALSE(detachJob->CanAddRequest());
    EXPECT_NE(Items().DetachItem(1, 2, 3, 4, 5), detach);
}

TEST_F(ItemOperationsTest, ChargesAndDetachSendTheirListsAndReportEachRequest)
{
    db::CaptureSink log;
    OperationEvents events;
    SignIn();
    const int32_t charges = Items().MoveCharges(21, 22, 3, true);
    EXPECT_EQ(Items().MoveCharges(23, 24, 4, false), charges);
    Pump();
    Pump();
    // Five parallel lists, where the same position in each describes one request: the first is 22
    // giving 3 charges to 21 and then being deleted. The profile is repeated for each request.
    EXPECT_EQ(Sent("/game/item/moveCharges"),
              "profileIDs=[7,7];toItemIDs=[21,23];fromItemIDs=[22,24];charges=[3,4];deletes=[1,0];");
    // After the results come the new values of the receiving items, then those of the giving
    // items, then changed items. The second result, 20, is outside what the client knows, so it is
    // reported as 1 and logged, while its value 31 still reaches the event.
    Answer("[0,[0,20],[30,31],[40,41],[]]");
    EXPECT_EQ(events.heard, (std::vector<Heard>{{5, charges, 0, 21, 30}, {5, charges, 1, 23, 31}}));
    EXPECT_TRUE(Logged(log, "Enum changed on the server MoveChargesEvent::Result"));

    events.heard.clear();
    // The first and last arguments are tags for the caller and are not sent. The middle ones are
    // item, charges and location, as the parameters below show.
    const int32_t detach = Items().DetachItem(100, 51, 9, 3, 200);
    EXPECT_EQ(Items().DetachItem(101, 52, 8, -1, 201), detach);
    Pump();
    Pump();
    EXPECT_EQ(Sent("/game/item/detachItems"), "itemIDs=[51,52];itemCharges=[9,8];itemLocations=[3,-1];");
    Answer("[0,[0,4],[]]");
    // A result of 4 is known here and passes through unchanged. With an answered call the event
    // holds the first tag, and the second reads -1.
    EXPECT_EQ(events.heard, (std::vector<Heard>{{7, detach, 0, 100, -1}, {7, detach, 4, 101, -1}}));
}

TEST_F(ItemOperationsTest, AnItemEmptiedByAChargeMoveThatDeletesLeavesTheInventory)
{
    OperationEvents events;
    SignIn();
    CacheInventory({Item(31, 1, 11), Item(32, 1, 11), Item(33, 1, 11), Item(34, 1, 11), Item(35, 1, 11)});
    // Emptied and deleted; emptied but kept; refused; given only part.
    Items().MoveCharges(31, 32, 1, true);
    Items().MoveCharges(31, 33, 1, false);
    Items().MoveCharges(31, 34, 1, true);
    Items().MoveCharges(31, 35, 1, true);
    Pump();
    Pump();
    // Read by position: 32 has result 0 and 0 left, and asked for deletion, so it goes. 33 also
    // has 0 left but did not ask. 34 was refused with 7. 35 keeps 2 charges. Only the first leaves
    // the cache, and 31 is replaced by version 4.
    Answer("[0,[0,0,7,0],[2,3,-1,4],[0,0,-1,2],[" + Json(Item(31, 4, 11)) + "]]");
    ASSERT_EQ(events.heard.size(), 4u);
    EXPECT_EQ(HeldVersion(31), 4);
    EXPECT_EQ(HeldVersion(32), -100);
    EXPECT_EQ(HeldVersion(33), 1);
    EXPECT_EQ(HeldVersion(34), 1);
    EXPECT_EQ(HeldVersion(35), 1);
}

// A reply is accepted whole or not at all. If a list is shorter than the batch or holds a negative
// result, every request in the batch fails with -1, including those whose own result was 0.
TEST_F(ItemOperationsTest, ARepliesThatDoNotMatchTheRequestsFailEveryRequest)
{
    struct Case {
        const char* what;
        int32_t kind; // 0 move, 1 charges, 2 detach
        std::string reply;
        int32_t resultCode; // of the detach events
    };
    // ITEM is replaced below by item 61 in version 2, while the cache holds version 1. If a
    // rejected reply were applied even partly, the version would show it.
    const std::vector<Case> cases = {
        {"move: one result short", 0, "[0,[0],[ITEM]]", -1},
        {"move: a negative result", 0, "[0,[0,-5],[ITEM]]", -1},
        {"move: HTTP failure", 0, "", -1},
        {"charges: one value short", 1, "[0,[0,0],[1,2],[3],[ITEM]]", -1},
        {"charges: HTTP failure", 1, "", -1},
        {"detach: one result short", 2, "[0,[0],[ITEM]]", -8},
        {"detach: unreadable", 2, "[0,[0,-5],[ITEM]]", -8},
        {"detach: unauthorised", 2, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends the fixture gtest or the previous round set up, so every case starts with empty
        // caches and no open batch. The last one is left for gtest.
        TearDown();
        SetUp();
        OperationEvents events;
        SignIn();
        CacheInventory({Item(61, 1, 11)});
        int32_t id = -1;
        if (c.kind == 0) {
            id = Items().MoveItem(61, 2);
            Items().MoveItem(62, 3);
        } else if (c.kind == 1) {
            id = Items().MoveCharges(61, 62, 1, false);
            Items().MoveCharges(63, 64, 1, false);
        } else {
            id = Items().DetachItem(5, 61, 1, 2, 6);
            Items().DetachItem(7, 62, 1, 3, 8);
        }
        // One pump closes the batch and the next sends it, so Answer finds a pending call.
        Pump();
        Pump();
        std::string reply = c.reply;
        if (const auto at = reply.find("ITEM"); at != std::string::npos) reply.replace(at, 4, Json(Item(61, 2, 11)));
        Answer(reply);
        ASSERT_EQ(events.heard.size(), 2u);
        for (const Heard& heard : events.heard) {
            EXPECT_EQ(heard.jobId, id);
            EXPECT_EQ(heard.result, -1);
            // The value a charge event normally carries is unknown when the reply fails, so it
            // must read -1.
            if (c.kind == 1) {
                EXPECT_EQ(heard.second, -1);
            }
            if (c.kind == 2) {
                // Detach events tell the causes apart: -8 for a reply that arrived but did not
                // fit, -1 for a call that failed outright.
                EXPECT_EQ(heard.resultCode, c.resultCode);
                EXPECT_NE(heard.second, -1) << "the second tag is echoed";
            }
        }
        EXPECT_EQ(HeldVersion(61), 1) << "nothing applied";
    }
}

TEST_F(ItemOperationsTest, WithoutAProfileEachOperationPostsItsRefusal)
{
    OperationEvents events;
    SignIn(false);
    const NetworkArray<int64_t> ids;
    // A braced list is evaluated from left to right, so the requests are made in the order of the
    // rows, and the events must follow that order. The 0 in each expected record is a placeholder
    // for the ID returned by the call.
    const std::vector<std::pair<int32_t, Heard>> cases = {
        {Items().MoveItem(5, 6), {4, 0, 9, 5, 6}},
        {Items().MoveCharges(5, 6, 1, true), {5, 0, 13, 5, -1}},
        {Items().DetachItem(1, 5, 1, 6, 2), {7, 0, 9, -1, -1}},
        {Items().AttachItem(5, 6), {6, 0, 9}},
        {Items().SellItems(1, ids), {9, 0, 2, -1, 0}},
    };
    EXPECT_TRUE(events.heard.empty()) << "never from inside the call";
    Pump();
    ASSERT_EQ(events.heard.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        Heard expected = cases[i].second;
        // The ID is known only once the request is made, so it is put in here and the whole record
        // can then be compared.
        expected.jobId = cases[i].first;
        EXPECT_EQ(events.heard[i], expected);
    }
    // The refusals are decided locally, so nothing goes to the server.
    EXPECT_EQ(PendingCall(), nullptr);

    events.heard.clear();
    SignIn();
    EXPECT_EQ(Items().AttachItem(5, 6), -1);
    Pump();
    EXPECT_TRUE(events.heard.empty());
}

// The offline copy: location 1 (holds item 71) and 2 open, 3 locked, 4 with
// a limit of 1, 5 restricted (-1), 6 full (capacity 1, holds item 72).
class OfflineMoveTest : public ItemOperationsTest {
protected:
    // There is no SignIn here, which is what sends moves to the offline copy. Contents go in
    // first, then the copy is accepted, then the signature check and the file writer are replaced
    // by lambdas that tests can steer and count.
    void SetUp() override
    {
        ItemOperationsTest::SetUp();
        Corvex::OfflineItems& offline = Items().GetOfflineItems();
        offline.owner = 765;
        offline.valid = true; // as a load that verified leaves it
        offline.signature = "c2lnbmVk";
        // The arguments are ID, restriction, capacity, limit and locked. Each location from 3 to 6
        // departs from the open ones in a single value, so a refusal points at one check.
        const auto location = [&](int32_t id, int32_t restriction, int32_t capacity, int32_t limit, bool locked) {
            ItemLocation l;
            l.kind = 0;
            l.locationID = id;
            l.restrictionValue = restriction;
            l.capacity = capacity;
            l.limit = limit;
            l.locked = locked;
            offline.locations.PushBack(l);
        };
        location(1, 0, 5, 9, false);
        location(2, 0, 5, 9, false);
        location(3, 0, 5, 9, true);
        location(4, 0, 5, 1, false);
        location(5, -1, 5, 9, false);
        location(6, 0, 1, 9, false);
        Corvex::ItemDefinition definition;
        definition.definitionId = 11;
        // Compared with a location's limit: 2 is above the limit of 1 at location 4 and below the
        // 9 of the others.
        definition.secondValue32 = 2;
        definition.values.PushBack(3);
        offline.definitions.PushBack(definition);
        // Tests read this item as instances[0], so it has to stay the first one added.
        offline.instances.PushBack(Item(71, 1, 11, 1));
        // Fills location 6, whose capacity is 1, so the next item moved there is refused.
        offline.instances.PushBack(Item(72, 1, 11, 6));
        Items().AcceptOfflineItems(offline);
        // Both lambdas capture the fixture, so a test can change verifies at any time, and the
        // next move sees it.
        Items().SetOfflineSignatureCheck([this](const Corvex::OfflineItems& items) {
            ++checks;
            return items.signature == "c2lnbmVk" && verifies;
        });
        Items().SetOfflineFileWriter([this](const Corvex::OfflineItems& items) {
            // Records how many moved items the copy held when it was written, which shows that the
            // move was noted before the write.
            writtenMoves = static_cast<int32_t>(items.movedItemIDs.Count());
            ++writes;
        });
    }
    bool verifies = true;
    int32_t checks = 0;
    int32_t writes = 0;
    int32_t writtenMoves = -1;
};

TEST_F(OfflineMoveTest, EachCheckRefusesInItsOrderAndLeavesTheItemsAsTheyWere)
{
    struct Case {
        const char* what;
        int64_t item;
        int32_t to;
        bool verifies;
        int32_t result;
    };
    // The last row repeats a move that is otherwise allowed, 71 to location 2, so the signature is
    // the one thing that can refuse it.
    const std::vector<Case> cases = {
        {"unknown item", 99, 2, true, 2},
        {"unknown location", 71, 42, true, 3},
        {"locked target before its limit", 71, 3, true, 7},
        {"limit below the definition's value", 71, 4, true, 4},
        {"restricted, definition does not allow it", 71, 5, true, 5},
        {"as many items as its capacity", 71, 6, true, 6},
        {"signature does not verify", 71, 2, false, 8},
    };
    for (const Case& c : cases) {
        // There is no new SetUp per case: a refused move must leave the copy untouched, so every
        // row starts with item 71 in location 1. A leak from one row would show in the checks of
        // that row.
        SCOPED_TRACE(c.what);
        OperationEvents events;
        verifies = c.verifies;
        const int32_t id = Items().MoveItem(c.item, c.to);
        Pump();
        EXPECT_EQ(events.heard, (std::vector<Heard>{{4, id, c.result, c.item, c.to}}));
        EXPECT_EQ(Items().GetOfflineItems().instances[0].value32, 1);
        EXPECT_TRUE(Items().GetOfflineItems().movedItemIDs.IsEmpty());
        EXPECT_EQ(writes, 0);
    }
    EXPECT_EQ(PendingCall(), nullptr);
}

// Moves item 71 away and back again. Its location ends where it began, yet it stays recorded as
// moved, once, while each of the two moves writes the file.
TEST_F(OfflineMoveTest, AMoveChangesTheCopyRecordsTheItemOnceAndWritesTheFile)
{
    OperationEvents events;
    Items().MoveItem(71, 2);
    Items().MoveItem(71, 1);
    Pump();
    ASSERT_EQ(events.heard.size(), 2u);
    EXPECT_EQ(events.heard[0].result, 0);
    EXPECT_EQ(events.heard[1].result, 0);
    EXPECT_EQ(Items().GetOfflineItems().instances[0].value32, 1);
    ASSERT_EQ(Items().GetOfflineItems().movedItemIDs.Count(), 1u);
    EXPECT_EQ(Items().GetOfflineItems().movedItemIDs[0], 71);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(writtenMoves, 1);

    // A locked source refuses as well.
    Items().GetOfflineItems().locations[0].locked = true;
    events.heard.clear();
    Items().MoveItem(71, 2);
    Pump();
    ASSERT_EQ(events.heard.size(), 1u);
    // The same result as for a locked target, so a listener cannot tell from it which end was
    // locked.
    EXPECT_EQ(events.heard[0].result, 7);

    // Signed in, the move goes to the server instead.
    SignIn();
    Items().MoveItem(71, 2);
    Pump();
    Pump();
    // Location 1 is still locked in the offline copy, and the request goes out all the same: once
    // signed in, the move is not held to the offline rules.
    EXPECT_EQ(Sent("/game/item/moveItem"), "itemIDs=[71];itemLocationIDs=[2];");
}

TEST_F(ItemOperationsTest, SalesAreSentOneAfterTheOtherAndRemoveWhatWasSold)
{
    OperationEvents events;
    SignIn();
    CacheInventory({Item(81, 1, 11), Item(82, 1, 11), Item(83, 1, 11)});
    NetworkArray<int64_t> first;
    first.PushBack(81);
    first.PushBack(82);
    first.PushBack(83);
    NetworkArray<int64_t> second;
    second.PushBack(84);
    // Each sale is its own job with its own ID. Unlike moves, a second request does not join the
    // first but waits until that one is answered.
    const int32_t sale = Items().SellItems(900, first);
    const int32_t later = Items().SellItems(901, second);
    Pump();
    EXPECT_EQ(Sent("/game/item/itemSell"), "receiveSupplyInstance=900;itemInstIDs=[81,82,83];");
    // Each entry is status, value and item. Status 0 decides removal, whatever the value: 81 and
    // 83 go, although 83 has -3, and 82 stays because of its 4. The event's own result is 0 even
    // with one item refused.
    Answer("[0,[[0,15,81],[4,0,82],[0,-3,83]]]");
    ASSERT_EQ(events.heard.size(), 1u);
    EXPECT_EQ(events.heard[0], (Heard{9, sale, 0, 7, 3}));
    ASSERT_EQ(events.lastSale.sales.Count(), 3u);
    EXPECT_EQ(events.lastSale.sales[1].status, 4);
    EXPECT_EQ(events.lastSale.sales[2].value, -3);
    EXPECT_EQ(HeldVersion(81), -100);
    EXPECT_EQ(HeldVersion(82), 1);
    EXPECT_EQ(HeldVersion(83), -100);

    // The second sale was kept waiting, not dropped.
    Pump();
    EXPECT_EQ(Sent("/game/item/itemSell"), "receiveSupplyInstance=901;itemInstIDs=[84];");
    Answer("[0,[[9,1,84]]]");
    ASSERT_EQ(events.heard.size(), 2u);
    EXPECT_EQ(events.heard[1], (Heard{9, later, 0, 7, 1}));
    // The reply had status 9, which the client does not know, and it is reported as 1. The sale as
    // a whole still has result 0.
    EXPECT_EQ(events.lastSale.sales[0].status, 1);

    // An answer with no entries for the one item sold counts as a failure just like a failed call:
    // both report result 1 and no sales.
    for (const std::string reply : {"[0,[]]", ""}) {
        SCOPED_TRACE(reply);
        Items().SellItems(902, second);
        Pump();
        Answer(reply);
        EXPECT_EQ(events.heard.back().result, 1);
        EXPECT_EQ(events.heard.back().second, 0);
    }
}

TEST_F(ItemOperationsTest, ARechargeReportsItsEventFailedOrNot)
{
    db::CaptureSink log;
    OperationEvents events;
    SignIn();
    CacheInventory({Item(91, 1, 11)});
    NetworkArray<int64_t> sources;
    sources.PushBack(92);
    sources.PushBack(93);
    const int32_t id = Items().RechargeItem(sources, 91);
    Pump();
    EXPECT_EQ(Sent("/game/item/rechargeItem"), "sourceIDs=[92,93];targetID=91;");
    // A result of 12 is not known to the client, so it is reported as 1 and logged. The returned
    // item is applied regardless, and version 2 reaches the cache.
    Answer("[12,[" + Json(Item(91, 2, 11)) + "]]");
    EXPECT_EQ(events.heard, (std::vector<Heard>{{11, id, 1, 1}}));
    EXPECT_TRUE(Logged(log, "Enum changed on the server RechargeItemEvent::Result"));
    EXPECT_EQ(HeldVersion(91), 2);

    const int32_t failed = Items().RechargeItem(sources, 91);
    Pump();
    Answer("");
    ASSERT_EQ(events.heard.size(), 2u);
    // A failed call gives -1, which keeps it apart from the 1 of an answered recharge with an
    // unknown result, and the item count is 0.
    EXPECT_EQ(events.heard[1], (Heard{11, failed, -1, 0}));
}

TEST_F(ItemOperationsTest, DefinitionSearchSendsItsSortFieldAndFillsTheDefinitionCache)
{
    // Fields 0 to 3 have a name. Anything outside that range, checked with 7 and -1, sends an
    // empty sortBy, and the search still goes out.
    const std::vector<std::pair<int32_t, const char*>> sorts = {{0, "id"},         {1, "level"}, {2, "cost_id"},
                                                                {3, "durability"}, {7, ""},      {-1, ""}};
    OperationEvents events;
    SignIn();
    NetworkArray<int32_t> categories;
    categories.PushBack(4);
    categories.PushBack(5);
    for (const auto& [field, text] : sorts) {
        SCOPED_TRACE(field);
        Items().GetItemDefinitionByCategory(2, 9, categories, field, 1);
        Pump();
        EXPECT_EQ(Sent("/game/item/getItemDefinitionByCategory"),
                  std::string("minLevel=2;maxLevel=9;categoryIDs=[4,5];sortBy=") + text + ";descent=1;");
        // Fails the search so that the next round starts with no pending call, and covers the
        // failure event along the way.
        Answer("");
        EXPECT_EQ(events.heard.back().result, -1);
        EXPECT_EQ(events.heard.back().first, 0);
    }
    // Also sets the starting point for what follows: definition 33 is not cached yet, so finding
    // it later proves that the successful search put it there.
    EXPECT_EQ(Items().GetDefinitionCache().FindEntry(33), nullptr) << "a failed search leaves the cache alone";

    Corvex::ItemDefinition definition;
    definition.definitionId = 33;
    definition.wideText = u"Lamp";
    Corvex::JsonStream::WriteStream stream;
    definition.WriteJson(true, stream);
    const int32_t id = Items().GetItemDefinitionByCategory(0, 1, categories, 0, 0);
    Pump();
    Answer("[0,[" + std::string(stream.GetData(), stream.GetSize()) + "]]");
    // The first value is the number of definitions in the reply, here 1. The second is unused by
    // this event and stays -1.
    EXPECT_EQ(events.heard.back(), (Heard{2, id, 0, 1, -1, -1}));
    Corvex::ItemDefinition out;
    ASSERT_TRUE(Items().GetItemDefinition(33, out));
    // Reading the text back shows that the contents of the definition were stored and not just its
    // ID.
    EXPECT_TRUE(out.wideText == u"Lamp");
}

} // namespace itemops
