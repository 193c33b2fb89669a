/*
 * Drives the item service through the account fixture, with hand-written JSON in place of server
 * replies and a clock that tests move by hand. A fetch test reads an uncached key, pumps twice
 * until a call is pending, replies with Answer and then inspects the cache entries. Other tests
 * fill the caches directly or hand the service a parsed reply, an update or a notification. Item
 * events take a separate path: they wait for Run and for their items' definitions to settle, and
 * ItemEvents records what came out. Between two copies of an item, the greater version wins.
 */
#include "corvex/internal/core/WorldwideItemService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/WorldwideGetMultiCacheEntryAsyncT.h"
#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::CacheEntry;
using Corvex::ItemInstance;
using Corvex::ItemInstanceCache;
using Corvex::NarrowString;

// Past 32 bits and past what a double holds exactly.
constexpr int64_t kBigId = 9'007'199'254'740'993;

// The defaults describe an item that sits in a location and is in no trade. Tests pass location -1
// for an item taken out of every location, and a trade ID to place it in that trade.
ItemInstance Item(int64_t id, int64_t version, int32_t definition, int64_t owner, int32_t location = 1,
                  int64_t trade = -1)
{
    ItemInstance item;
    item.firstValue64 = id;
    item.secondValue64 = version;
    item.definition.definitionId = definition;
    item.thirdValue64 = owner;
    item.value32 = location;
    item.fifthValue64 = trade;
    return item;
}

// Replies are built with the type's own writer, so the tests need not spell out its tuple layout.
// The string is made from pointer and size, so it does not depend on a terminator in the stream's
// buffer.
std::string Json(const ItemInstance& item)
{
    Corvex::JsonStream::WriteStream stream;
    item.WriteJson(true, stream);
    return std::string(stream.GetData(), stream.GetSize());
}

std::string Json(const Corvex::ItemDefinition& definition)
{
    Corvex::JsonStream::WriteStream stream;
    definition.WriteJson(true, stream);
    return std::string(stream.GetData(), stream.GetSize());
}

Corvex::ItemDefinition Definition(int32_t id, const char16_t* name)
{
    Corvex::ItemDefinition definition;
    definition.definitionId = id;
    definition.wideText = name;
    return definition;
}

// Matches a part of a line, so a prefix or suffix added by the logger does not matter.
bool LoggedItemLine(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// What item events the listeners heard: code, profile or item ID, version.
struct HeardItem {
    int32_t code;
    int64_t id;
    // Holds a count or an amount when the event is not about one item: {0, 7, 2} is profile 7's
    // inventory with two items, {10, 7, 5} is a balance of 5 for profile 7.
    int64_t version;
    bool operator==(const HeardItem&) const = default;
};

// Flattens events of different types into comparable triples, so a test can check content and
// order with one vector comparison. Tests only declare one as a local and make no separate
// registration call.
class ItemEvents final : public Corvex::ItemListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        // The concrete type picks which fields go into the triple. An event of a type not listed
        // here is dropped silently, so an empty `heard` only rules out these four.
        if (auto* inventory = dynamic_cast<const Corvex::GetInventoryItemsByProfileIDEvent*>(&e)) {
            heard.push_back({e.GetCode(), inventory->info.profileID, inventory->info.items.Count()});
        } else if (auto* update = dynamic_cast<const Corvex::UpdateItemEvent*>(&e)) {
            heard.push_back({e.GetCode(), update->info.newItem.firstValue64, update->info.newItem.secondValue64});
            // Kept whole because the triple has no room for the old item, which the update tests
            // compare as well.
            lastUpdate = update->info;
        } else if (auto* categories = dynamic_cast<const Corvex::GetItemCategoriesEvent*>(&e)) {
            heard.push_back({e.GetCode(), categories->info.result, categories->info.categories.Count()});
        } else if (auto* balance = dynamic_cast<const Corvex::UpdateAccountBalanceEvent*>(&e)) {
            heard.push_back({e.GetCode(), balance->info.profileID, balance->info.balance.value});
        }
    }
    std::vector<HeardItem> heard;
    Corvex::UpdateItemEvent::Info lastUpdate;
};

class ItemServiceTest : public AccountTest::AccountServiceTest {
protected:
    Corvex::WorldwideItemService& Items() { return manager->GetItemService(); }

    // Answers the pending call (which must have `path`) with `reply`, or
    // an HTTP 500 when empty; returns the named parameter's text.
    std::string Answer(const char* path, const char* parameter, const std::string& reply)
    {
        // Without a pending call the marker text is returned instead of crashing, so a caller
        // comparing the sent keys fails with a readable message.
        Corvex::WorldwideCallContext* call = PendingCall();
        if (call == nullptr) return "<no call>";
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), path);
        // Copied out before the reply is set and pumped; `call` is not touched after that.
        const std::string sent = parameter != nullptr ? Param(*call, parameter) : std::string();
        if (reply.empty()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        } else {
            call->SetResponse(NarrowString(reply.c_str()));
        }
        Pump();
        return sent;
    }

    // Puts the profile's inventory in the cache as a fetch reply would,
    // with the definitions valid, and delivers its event.
    void CacheInventory(int64_t profile, const std::vector<ItemInstance>& items)
    {
        // Items are appended to what the entry already holds, so a test that fills the same
        // profile again removes the entry first.
        auto* entry = static_cast<ItemInstanceCache::Entry*>(Items().GetInstanceCache().RequestEntry(profile));
        for (const ItemInstance& item : items) {
            entry->items.PushBack(item);
            // Has to come before Run below: an inventory event is held back while a definition it
            // needs is unsettled, and the inventory cannot be read until that event is delivered.
            Definitions({item.definition.definitionId});
        }
        Items().GetInstanceCache().OnEntryUpdated(entry);
        Items().Run();
    }
    void Definitions(const std::vector<int32_t>& ids)
    {
        for (const int32_t id : ids) {
            auto* entry =
                static_cast<Corvex::ItemDefinitionCache::Entry*>(Items().GetDefinitionCache().RequestEntry(id));
            // The content goes in before OnEntryUpdated marks the entry valid. The text "def" lets
            // a test see that an item's definition was filled in from this cache.
            entry->definition = Definition(id, u"def");
            Items().GetDefinitionCache().OnEntryUpdated(entry);
        }
    }
    // Keeps the order of the cached list, which several tests check. A profile without an entry
    // and one with no items both give an empty list.
    std::vector<int64_t> HeldIds(int64_t profile)
    {
        std::vector<int64_t> ids;
        auto* entry = static_cast<ItemInstanceCache::Entry*>(Items().GetInstanceCache().FindEntry(profile));
        if (entry == nullptr) return ids;
        for (const ItemInstance& item : entry->items) ids.push_back(item.firstValue64);
        return ids;
    }
    // Returns -100 when the profile or the item is absent. That differs from -1, the version of a
    // default item, so the two cannot be confused in an expectation.
    int64_t HeldVersion(int64_t profile, int64_t id)
    {
        auto* entry = static_cast<ItemInstanceCache::Entry*>(Items().GetInstanceCache().FindEntry(profile));
        if (entry == nullptr) return -100;
        for (const ItemInstance& item : entry->items) {
            if (item.firstValue64 == id) return item.secondValue64;
        }
        return -100;
    }
};

TEST_F(ItemServiceTest, InventoryFetchSendsItsKeysAscendingAndSettlesEachProfile)
{
    SignIn();
    NetworkArray<ItemInstance> items;
    NetworkArray<Corvex::ItemLocation> locations;
    // The profiles are requested largest first and the expected parameter is ascending, so the
    // order sent cannot come from the order of the requests.
    EXPECT_FALSE(Items().GetInventoryByProfileID(kBigId, items, locations));
    EXPECT_FALSE(Items().GetInventoryByProfileID(1002, items, locations));
    EXPECT_FALSE(Items().GetInventoryByProfileID(1001, items, locations));
    Pump(); // the cache makes its fetch job
    Pump(); // the job marks its call pending
    ASSERT_NE(PendingCall(), nullptr);
    EXPECT_EQ(PendingCall()->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardLogin);
    // The reply is a result, then items by profile, then locations by profile. It names only 1001,
    // so the other two keys fail even though the call itself succeeded.
    EXPECT_EQ(Answer("/game/item/getInventoryByProfileIDs", "profileIDs",
                     "[0,[[1001,[" + Json(Item(kBigId + 1, 1, 11, 1001)) + "]]],[[1001,[[0,4,5,-1,10,1,0]]]]]"),
              "[1001,1002,9007199254740993]");

    Corvex::ItemInstanceCache& cache = Items().GetInstanceCache();
    EXPECT_EQ(cache.FindEntry(1001)->state, CacheEntry::kValid);
    EXPECT_EQ(cache.FindEntry(1002)->state, CacheEntry::kFailed);
    EXPECT_EQ(cache.FindEntry(kBigId)->state, CacheEntry::kFailed);
    EXPECT_EQ(HeldIds(1001), (std::vector<int64_t>{kBigId + 1})); // the ID kept whole
    const auto* entry = static_cast<const ItemInstanceCache::Entry*>(cache.FindEntry(1001));
    ASSERT_EQ(entry->locations.Count(), 1u);
    EXPECT_EQ(entry->locations[0].locationID, 5);

    // A failed profile is asked for again only once its 60 s are over.
    clock.Advance(59'000);
    // The clock counts in milliseconds: 59 s after the failure a read queues nothing, and at 61 s
    // the same read queues one key.
    cache.GetEntry(1002);
    EXPECT_EQ(cache.GetPendingCount(), 0u);
    clock.Advance(2'000);
    cache.GetEntry(1002);
    EXPECT_EQ(cache.GetPendingCount(), 1u);
    Pump();
    Pump();
    // Only 1002 is sent, because the other failed profile was not read again. The empty reply
    // makes this an HTTP 500, which fails the entry just as being left out of a good reply did.
    EXPECT_EQ(Answer("/game/item/getInventoryByProfileIDs", "profileIDs", ""), "[1002]");
    EXPECT_EQ(cache.FindEntry(1002)->state, CacheEntry::kFailed);
}

TEST_F(ItemServiceTest, DefinitionFetchFailsEveryKeyOnAResultOtherThanZeroAndExpiresValidOnes)
{
    SignIn();
    Corvex::ItemDefinition out;
    EXPECT_FALSE(Items().GetItemDefinition(12, out));
    EXPECT_FALSE(Items().GetItemDefinition(11, out));
    Pump();
    Pump();
    // Result 3 fails both keys although the reply carries a definition for each of them; the
    // payload is not used.
    EXPECT_EQ(Answer("/game/item/getItemDefinitionByIDs", "itemdefIDs",
                     "[3,[" + Json(Definition(11, u"Axe")) + "," + Json(Definition(12, u"Bow")) + "]]"),
              "[11,12]");
    EXPECT_TRUE(Items().GetItemDefinition(11, out)); // failed: answered, with nothing in it
    EXPECT_EQ(out.definitionId, -1);

    clock.Advance(61'000);
    // Returns true because the failed entry still answers while its new fetch is queued, so true
    // does not mean that a definition was found.
    EXPECT_TRUE(Items().GetItemDefinition(11, out)); // queues 11 again
    Pump();
    Pump();
    EXPECT_EQ(Answer("/game/item/getItemDefinitionByIDs", "itemdefIDs", "[0,[" + Json(Definition(11, u"Axe")) + "]]"),
              "[11]");
    ASSERT_TRUE(Items().GetItemDefinition(11, out));
    EXPECT_EQ(AccountTest::Text(out.wideText), u"Axe");
    // Valid for 300 s: a read within them queues nothing, one after does.
    clock.Advance(299'000);
    // At 299 s the entry is still valid. The next step brings it to 301 s, past the limit, and the
    // read then queues a refresh.
    Items().GetItemDefinition(11, out);
    EXPECT_EQ(Items().GetDefinitionCache().GetPendingCount(), 0u);
    clock.Advance(2'000);
    Items().GetItemDefinition(11, out);
    EXPECT_EQ(Items().GetDefinitionCache().GetPendingCount(), 1u);
}

TEST_F(ItemServiceTest, CategoriesNeedOnlyAConnectionAndAnyReadReplyIsDispatched)
{
    ItemEvents events;
    SignIn();
    NetworkArray<Corvex::ItemCategory> categories;
    EXPECT_FALSE(Items().GetItemCategories(categories));
    Pump();
    Pump();
    ASSERT_NE(PendingCall(), nullptr);
    // A lower requirement than the inventory fetch, which asks for the login guard level.
    EXPECT_EQ(PendingCall()->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardConnection);
    EXPECT_TRUE(PendingCall()->GetRequest().GetParams().IsEmpty());
    Answer("/game/item/getItemCategories", nullptr, "[1,[[4,\"Gear\",2,\"\"]]]");
    // Code 3, result 1, one category. A result other than zero fails a definition fetch, but here
    // the event is still sent and the categories become readable.
    EXPECT_EQ(events.heard, (std::vector<HeardItem>{{3, 1, 1}}));
    ASSERT_TRUE(Items().GetItemCategories(categories));
    ASSERT_EQ(categories.Count(), 1u);
    EXPECT_EQ(categories[0].categoryID, 4);
}

TEST_F(ItemServiceTest, InventoryRepliesApplyAsTheirProfilesAskedForThem)
{
    db::CaptureSink log;
    struct Case {
        const char* what;
        std::string reply;
        std::vector<int64_t> ids;      // what profile 7 then holds
        std::vector<int64_t> versions; // in the same order
        std::vector<int32_t> locationKinds;
        bool updated;
        bool loggedNoLocations;
    };
    // a1 and a3 are item 100 at versions 1 and 3, and b is item 200. In the order a1, b, a3 the
    // list must end as 100 at version 3, then 200 at version 1: the later copy takes over the
    // first one's slot.
    const std::string a1 = Json(Item(100, 1, 11, 7)), a3 = Json(Item(100, 3, 11, 7)), b = Json(Item(200, 1, 11, 7));
    // A location tuple starts with kind, version and location ID. In the duplicate location case,
    // ID 5 arrives at versions 2, 1 and 4, so the tuple of kind 3 wins, and ID 6 keeps kind 4. The
    // last case answers profile 8 only, so profile 7 keeps waiting and its missing locations are
    // not logged.
    const Case cases[] = {
        {"no location tuples", "[0,[[7,[" + a1 + "]]],[]]", {100}, {1}, {}, true, true},
        {"a duplicate item keeps the greater version in the first place",
         "[0,[[7,[" + a1 + "," + b + "," + a3 + "]]],[]]",
         {100, 200},
         {3, 1},
         {},
         true,
         true},
        {"a duplicate location keeps the greater version",
         "[0,[[7,[" + b + "]]],[[7,[[1,2,5,0,0,0,0],[2,1,5,0,0,0,0],[3,4,5,0,0,0,0],[4,1,6,0,0,0,0]]]]]",
         {200},
         {1},
         {3, 4},
         true,
         false},
        {"a profile that was not asked for", "[0,[[8,[" + a1 + "]]],[]]", {}, {}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cache and key map local to each case keep the cases apart and leave the service's own
        // cache out of it.
        ItemInstanceCache cache;
        CacheEntry* entry = cache.RequestEntry(7);
        Corvex::CacheKeyMap keys{{7, entry}};
        Corvex::WWCallOutput_GetInventoryItems reply;
        Corvex::JsonStream::ReadStream stream(c.reply.c_str(), static_cast<uint32_t>(c.reply.size()), true);
        ASSERT_TRUE(reply.ReadJson(stream));
        // The sink outlives the cases, so a line logged for an earlier one would otherwise count
        // for this one.
        log.Clear();
        Items().ApplyInventoryReply(cache, keys, reply);
        const auto* held = static_cast<const ItemInstanceCache::Entry*>(entry);
        std::vector<int64_t> ids, versions;
        for (const ItemInstance& item : held->items) {
            ids.push_back(item.firstValue64);
            versions.push_back(item.secondValue64);
        }
        std::vector<int32_t> kinds;
        for (const Corvex::ItemLocation& location : held->locations) kinds.push_back(location.kind);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(versions, c.versions);
        EXPECT_EQ(kinds, c.locationKinds);
        EXPECT_EQ(entry->state == CacheEntry::kValid, c.updated);
        // A key leaves the map when its profile is answered. One that stays is still unanswered,
        // as profile 7 is when only profile 8 comes back.
        EXPECT_EQ(keys.empty(), c.updated);
        EXPECT_EQ(LoggedItemLine(log, "Profile 7 has no inventory information"), c.loggedNoLocations);
    }
}

TEST_F(ItemServiceTest, ADefinitionReplyForAKeyNoLongerWaitingChangesNothing)
{
    Corvex::ItemDefinitionCache cache;
    auto* entry = static_cast<Corvex::ItemDefinitionCache::Entry*>(cache.RequestEntry(11));
    Corvex::CacheKeyMap keys{{11, entry}};
    Corvex::WWCallOutput_GetItemDefinitions reply;
    reply.result = 0;
    // Key 12 was not asked for, so it must neither create an entry nor keep 11, which follows it,
    // from being applied.
    reply.definitions.PushBack(Definition(12, u"Bow"));
    reply.definitions.PushBack(Definition(11, u"Axe"));
    Items().ApplyItemDefinitionsReply(cache, keys, reply);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(AccountTest::Text(entry->definition.wideText), u"Axe");
    EXPECT_EQ(cache.FindEntry(12), nullptr);
    // The map is empty by now, so both definitions in the reply are unasked for and the valid
    // entry stays as it is.
    Items().ApplyItemDefinitionsReply(cache, keys, reply); // 11 answered already
    EXPECT_EQ(entry->state, CacheEntry::kValid);
}

TEST_F(ItemServiceTest, AnItemUpdateReplacesOnlyAnOlderCopy)
{
    SignIn();
    // In the table, ID 0 stands for the item profile 7 holds at version 5
    // and ID 1 for an item nobody holds; each case gets IDs of its own.
    struct Case {
        const char* what;
        ItemInstance update;
        bool applied;
        std::vector<int64_t> held7; // profile 7's items afterwards
        std::vector<int64_t> held8;
        int64_t version7; // of item 0 in profile 7, -100 when not there
    };
    // Profile 7 starts with items 0 and 2, profile 8 with item 3. A changed item keeps its place,
    // while one that changes owner leaves the first list and joins the end of the other, giving
    // {2} and {3, 0}.
    const Case cases[] = {
        {"the same version", Item(0, 5, 11, 7), false, {0, 2}, {3}, 5},
        {"an older version", Item(0, 4, 11, 7), false, {0, 2}, {3}, 5},
        {"a newer version", Item(0, 6, 11, 7), true, {0, 2}, {3}, 6},
        {"a newer version without a location", Item(0, 6, 11, 7, -1), true, {2}, {3}, -100},
        {"a newer version for another owner", Item(0, 6, 11, 8), true, {2}, {3, 0}, -100},
        {"a new item", Item(1, 1, 11, 8), true, {0, 2}, {3, 1}, 5},
    };
    int64_t base = kBigId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The service remembers the versions of items it no longer holds, so reusing an ID could
        // make the next case's version 6 look stale after an earlier case had used it.
        base += 10;
        // Only 0 and 1 are shifted. In the first case they become kBigId + 10 and kBigId + 11,
        // while 2 and 3 stay as written.
        const auto id = [base](int64_t v) { return v < 2 ? base + v : v; };
        const auto ids = [&id](const std::vector<int64_t>& list) {
            std::vector<int64_t> out;
            for (const int64_t v : list) out.push_back(id(v));
            return out;
        };
        ItemInstance update = c.update;
        update.firstValue64 = id(update.firstValue64);
        ItemEvents events;
        Items().GetInstanceCache().RemoveEntry(7);
        Items().GetInstanceCache().RemoveEntry(8);
        CacheInventory(7, {Item(id(0), 5, 11, 7), Item(2, 1, 11, 7)});
        CacheInventory(8, {Item(3, 1, 11, 8)});
        // Drops the two inventory events that CacheInventory just delivered, leaving only what the
        // update causes.
        events.heard.clear();

        // The cached lists change within this call; the event is only delivered by the Run further
        // down.
        EXPECT_EQ(Items().ApplyItemUpdate(update), c.applied);
        EXPECT_EQ(HeldIds(7), ids(c.held7));
        EXPECT_EQ(HeldIds(8), ids(c.held8));
        EXPECT_EQ(HeldVersion(7, id(0)), c.version7);
        Items().Run();
        if (c.applied) {
            EXPECT_EQ(events.heard, (std::vector<HeardItem>{{1, update.firstValue64, update.secondValue64}}));
            // The event carries the copy that was replaced, at version 5. For an item nobody held,
            // the old item is a default one with version -1.
            EXPECT_EQ(events.lastUpdate.oldItem.secondValue64, update.firstValue64 == id(0) ? 5 : -1);
        } else {
            EXPECT_TRUE(events.heard.empty());
        }
    }
}

TEST_F(ItemServiceTest, ALateOlderCopyCannotBringBackAnItemThatMovedOn)
{
    SignIn();
    CacheInventory(7, {Item(kBigId, 1, 11, 7)});
    EXPECT_TRUE(Items().ApplyItemUpdate(Item(kBigId, 3, 11, 7, -1))); // taken out of every location
    EXPECT_FALSE(Items().ApplyItemUpdate(Item(kBigId, 2, 11, 7)));
    EXPECT_TRUE(HeldIds(7).empty());
    // Version 4 is accepted although no cached profile takes the item, and it becomes the version
    // to beat: the copy at version 3 is then refused.
    EXPECT_TRUE(Items().ApplyItemUpdate(Item(kBigId, 4, 11, 9))); // to a profile not cached here
    EXPECT_FALSE(Items().ApplyItemUpdate(Item(kBigId, 3, 11, 7)));
    EXPECT_TRUE(HeldIds(7).empty());

    // A refresh read before those updates still lists the item.
    Items().RequestInventory(7);
    Pump();
    Pump();
    Answer("/game/item/getInventoryByProfileIDs", "profileIDs",
           "[0,[[7,[" + Json(Item(kBigId, 1, 11, 7)) + "," + Json(Item(5, 1, 11, 7)) + "]]],[]]");
    // The reply's version 1 is older than the remembered version 4, so that item is left out. Item
    // 5 comes from the same reply and is accepted, so the check is made per item and not per
    // reply.
    EXPECT_EQ(HeldIds(7), (std::vector<int64_t>{5}));
}

TEST_F(ItemServiceTest, AStaleInventoryReplyDoesNotUndoANewerNotifiedItem)
{
    SignIn();
    CacheInventory(7, {Item(kBigId, 1, 11, 7)});
    Items().RequestInventory(7); // a refresh goes out...
    Pump();
    Pump();
    // Makes sure the refresh is already out before the notification arrives; otherwise the test
    // would not cover the overlap.
    ASSERT_NE(PendingCall(), nullptr);
    // ...the server grants a new version meanwhile...
    ASSERT_TRUE(Items().OnNotification("ItemInstanceMessage", 7, NarrowString(Json(Item(kBigId, 3, 11, 7)).c_str())));
    // ...and the refresh's reply, read before the grant, arrives after it.
    Answer("/game/item/getInventoryByProfileIDs", "profileIDs",
           "[0,[[7,[" + Json(Item(kBigId, 2, 11, 7)) + "," + Json(Item(5, 1, 11, 7)) + "]]],[]]");
    // The list follows the reply, but the entry for kBigId keeps the notified version 3 over the
    // reply's version 2.
    EXPECT_EQ(HeldIds(7), (std::vector<int64_t>{kBigId, 5}));
    EXPECT_EQ(HeldVersion(7, kBigId), 3);
}

TEST_F(ItemServiceTest, TradesTakeTheirItemsToTheOwningParty)
{
    SignIn();
    Corvex::ItemTrade trade;
    trade.tradeID = 40;
    trade.firstProfileID = 7;
    trade.secondProfileID = 8;
    // The trade field matches the trade's ID, and the owner, profile 7, is its first party. These
    // two values decide which of the trade's lists an item belongs in.
    trade.firstItems.PushBack(Item(kBigId, 1, 11, 7, 1, 40));
    Items().GetPendingTrades().PushBack(trade);
    Definitions({11});

    ItemInstance out;
    // No inventory is cached in this test, so the item can only be found through the pending
    // trade.
    ASSERT_TRUE(Items().GetItemInstance(kBigId, out));
    EXPECT_EQ(out.secondValue64, 1);
    // Now owned by the second party, still in the trade.
    EXPECT_TRUE(Items().ApplyItemUpdate(Item(kBigId, 2, 11, 8, 1, 40)));
    const Corvex::ItemTrade& held = Items().GetPendingTrades()[0];
    EXPECT_EQ(held.firstItems.Count(), 0u);
    ASSERT_EQ(held.secondItems.Count(), 1u);
    EXPECT_EQ(held.secondItems[0].secondValue64, 2);
    // Out of the trade: gone from both parties.
    EXPECT_TRUE(Items().ApplyItemUpdate(Item(kBigId, 3, 11, 8, 1, -1)));
    EXPECT_EQ(Items().GetPendingTrades()[0].secondItems.Count(), 0u);
    // With the item out of the trade and its owner's inventory not cached, there is no place left
    // to find it.
    EXPECT_FALSE(Items().GetItemInstance(kBigId, out));
}

TEST_F(ItemServiceTest, WaitingEventsLeaveInOrderOnceTheirDefinitionsAreCached)
{
    ItemEvents events;
    SignIn();
    NetworkArray<Corvex::ItemLocation> locations;
    NetworkArray<ItemInstance> first, second;
    first.PushBack(Item(1, 1, 11, 7));
    second.PushBack(Item(1, 1, 11, 7));
    second.PushBack(Item(2, 1, 12, 7));
    Items().GetInstanceCache().RequestEntry(7);
    Items().QueueInventoryEvent(7, first, locations);
    // Queuing again for a profile that already waits replaces the items and adds no second event.
    // That is why the delivered event counts two items.
    Items().QueueInventoryEvent(7, second, locations); // the same event, the second items
    ASSERT_EQ(Items().GetWaitingEvents().size(), 1u);
    Definitions({13});
    // This event overtakes the inventory queued earlier: its definition 13 is cached and no
    // owner's inventory holds it back.
    EXPECT_TRUE(Items().ApplyItemUpdate(Item(9, 1, 13, -1))); // no owner: delivered once defined
    Items().Run();
    EXPECT_EQ(events.heard, (std::vector<HeardItem>{{1, 9, 1}})); // the inventory waits for 11 and 12
    Definitions({11, 12});
    Items().Run();
    EXPECT_EQ(events.heard, (std::vector<HeardItem>{{1, 9, 1}, {0, 7, 2}}));
    EXPECT_TRUE(Items().GetWaitingEvents().empty());
}

TEST_F(ItemServiceTest, AnInventoryIsReadOnlyOnceItsEventWasDelivered)
{
    ItemEvents events;
    SignIn();
    auto* entry = static_cast<ItemInstanceCache::Entry*>(Items().GetInstanceCache().RequestEntry(7));
    entry->items.PushBack(Item(kBigId, 1, 11, 7));
    entry->items.PushBack(Item(2, 1, 12, 7));
    Items().GetInstanceCache().OnEntryUpdated(entry);
    ItemInstance out;
    // A valid cache entry is not enough. Until the inventory event is delivered the item reads as
    // absent, so the game does not see items it has not been told about.
    EXPECT_FALSE(Items().GetInventoryItem(kBigId, out)); // fetched, event not delivered
    // An update for the owner before its inventory reaches the game is
    // applied but not heard.
    Definitions({11});
    EXPECT_TRUE(Items().ApplyItemUpdate(Item(kBigId, 2, 11, 7)));
    Items().Run();
    EXPECT_TRUE(events.heard.empty());

    Items().GetDefinitionCache().RequestEntry(12);
    // A failed definition counts as settled. Otherwise one bad definition would hold back the
    // whole inventory event.
    Items().GetDefinitionCache().OnEntryFailed(Items().GetDefinitionCache().FindEntry(12));
    Items().Run();
    // The event still counts both items, including the one whose definition failed, though that
    // one cannot be read below.
    EXPECT_EQ(events.heard, (std::vector<HeardItem>{{0, 7, 2}}));
    ASSERT_TRUE(Items().GetInventoryItem(kBigId, out));
    EXPECT_EQ(out.secondValue64, 2);
    // The item was made with a definition ID only; its text was filled in from the definition
    // cache.
    EXPECT_EQ(AccountTest::Text(out.definition.wideText), u"def");
    EXPECT_FALSE(Items().GetInventoryItem(2, out)); // its definition failed: left out
    // `out` held the other item from the read above, so a failed read resets it and leaves no old
    // values behind.
    EXPECT_EQ(out.firstValue64, -1);
}

TEST_F(ItemServiceTest, ItemNotificationsReachTheItemService)
{
    ItemEvents events;
    SignIn();
    CacheInventory(7, {Item(2, 1, 11, 7)});
    events.heard.clear();
    const std::string granted = Json(Item(kBigId, 1, 11, 7));
    EXPECT_TRUE(manager->RouteNotification("ItemInstanceMessage", 7, NarrowString(granted.c_str())));
    // Text that does not parse and a message name nobody handles both give false, and neither adds
    // an event to the one expected below.
    EXPECT_FALSE(manager->RouteNotification("ItemInstanceMessage", 7, "[1,2"));
    EXPECT_FALSE(manager->RouteNotification("SomeoneElsesMessage", 7, NarrowString(granted.c_str())));
    Items().Run();
    EXPECT_EQ(events.heard, (std::vector<HeardItem>{{1, kBigId, 1}}));
    ItemInstance out;
    ASSERT_TRUE(Items().GetInventoryItem(kBigId, out));
    EXPECT_EQ(out.firstValue64, kBigId);

    // A trade's items wait for their definitions, then go to their party.
    const std::string trade = "[[41,7,8,0,0,0],[[8,[" + Json(Item(kBigId + 4, 1, 14, 8, 1, 41)) + "]]]]";
    // Accepted at once, although definition 14 is not cached. The tuple names trade 41 between
    // profiles 7 and 8, followed by the items of profile 8, the second party.
    EXPECT_TRUE(manager->RouteNotification("ItemTradeMessage", 7, NarrowString(trade.c_str())));
    Items().Run();
    // Run leaves the trade queued as an internal event until definition 14 is valid; only then
    // does it show up among the pending trades.
    EXPECT_EQ(Items().GetInternalEventCount(), 1u);
    Definitions({14});
    Items().Run();
    EXPECT_EQ(Items().GetInternalEventCount(), 0u);
    ASSERT_EQ(Items().GetPendingTrades().Count(), 1u);
    ASSERT_EQ(Items().GetPendingTrades()[0].secondItems.Count(), 1u);
    EXPECT_EQ(Items().GetPendingTrades()[0].secondItems[0].firstValue64, kBigId + 4);
}

TEST_F(ItemServiceTest, BalancesChangeOnlyForTheSignedInAccountsStoredKinds)
{
    ItemEvents events;
    NetworkArray<Corvex::AccountBalance> balances;
    EXPECT_FALSE(Items().GetAccountBalances(balances)); // signed out
    SignIn();
    EXPECT_FALSE(Items().GetAccountBalances(balances)); // nothing stored
    // The message is recognised, so routing returns true, but with no balances stored it changes
    // nothing and sends no event.
    EXPECT_TRUE(manager->RouteNotification("AccountBalanceMessage", 7, "[5,1,0,0,1.5,0]"));
    EXPECT_TRUE(events.heard.empty());

    Corvex::AccountBalance gold;
    gold.kind = 1;
    gold.value = 2;
    balances.PushBack(gold);
    Items().SetAccountBalances(u"ann", balances);
    // The tuple gives value 5 for kind 1, with 1.5 as the first amount, and overwrites the stored
    // value of 2.
    EXPECT_TRUE(manager->RouteNotification("AccountBalanceMessage", 7, "[5,1,0,0,1.5,0]"));
    EXPECT_TRUE(manager->RouteNotification("AccountBalanceMessage", 7, "[6,2,0,0,0,0]")); // no such kind held
    // Both events are heard without a call to Run, unlike item events. The message for kind 2 is
    // announced too, although that kind is not stored.
    EXPECT_EQ(events.heard, (std::vector<HeardItem>{{10, 7, 5}, {10, 7, 6}}));
    ASSERT_TRUE(Items().GetAccountBalances(balances));
    // The array still held the entry pushed earlier, so a count of 1 shows that the call replaces
    // its content, and that kind 2 was not added to the store.
    ASSERT_EQ(balances.Count(), 1u);
    EXPECT_EQ(balances[0].value, 5);
    EXPECT_FLOAT_EQ(balances[0].firstAmount, 1.5f);
}

} // namespace
