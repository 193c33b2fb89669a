// The item calls on the call handler itself (no sockets): inventories,
// definitions and categories answered from the items file and the store,
// each reply read back with the online client's own readers; the
// operator's grant, seen in the next inventory and as the owner's
// notification; the items across a reopen of the store; and the items
// file's checks.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/RecordForms.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/TradeRecords.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/ItemCatalog.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace itemcalls_test {
namespace {

using OnlineService::ItemRow;
using OnlineService::WebReply;
using onlinetest::Params;

// This is 4294967296, the first value past 32 bits. Item IDs in these tests lie above it, so an ID
// cut to 32 bits on its way through the store, the handler or the reply would come back as another
// number: 4294967297 would turn into 1.
constexpr int64_t kAbove32Bits = int64_t(1) << 32;

// The length goes along with the pointer, so the copy does not depend on a closing zero byte and a
// zero byte inside the text would be kept.
std::string Utf8(const Corvex::WideString& wide)
{
    Corvex::NarrowString narrow;
    wide.ToUtf8(narrow);
    return std::string(narrow.Data(), narrow.Length());
}

// Same copy by length as Utf8, for text that is already narrow.
std::string Text(const Corvex::NarrowString& narrow)
{
    return std::string(narrow.Data(), narrow.Length());
}

// ------------------------------------------------------------- the file

TEST(ItemsFileTest, TheSampleReadsWithTwelveItemsInThreeCategories)
{
    // The service's folder: the tests' data folder is its "tests/data".
    std::string folder = GRAVETIDE_TEST_DATA;
    // Cuts ten characters off the end without looking at them, so GRAVETIDE_TEST_DATA has to end
    // in exactly "tests/data" with no slash after it. The slash before it stays, which is why
    // "data/items.txt" can be appended directly.
    folder.resize(folder.size() - std::string("tests/data").size());
    std::ifstream file(folder + "data/items.txt", std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable; without them C++ would
    // read the line as the declaration of a function. Binary mode hands the parser the file's
    // bytes as they are, line endings included.
    const std::string sample((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    OnlineService::ItemCatalog catalog;
    std::string reason;
    ASSERT_TRUE(OnlineService::ParseItemsFile(sample, catalog, reason)) << reason;
    EXPECT_EQ(catalog.categories.size(), 3u);
    EXPECT_EQ(catalog.definitions.size(), 12u);
    // ASSERT stops the test here when the lookup finds nothing, since the next two lines follow
    // the pointer.
    ASSERT_NE(catalog.FindDefinition(204), nullptr);
    EXPECT_EQ(catalog.FindDefinition(204)->name, "Veteran's Colours");
    EXPECT_EQ(catalog.FindDefinition(204)->categoryId, 2);
    // A grant puts an item into its definition's location, so a definition that points at a
    // missing one could never be granted. The trace names the item's key when a check in the loop
    // fails.
    for (const OnlineService::ItemDefinitionEntry& item : catalog.definitions) {
        SCOPED_TRACE(item.key);
        EXPECT_NE(catalog.FindLocation(item.locationId), nullptr);
    }
}

TEST(ItemsFileTest, AFileOutsideTheRulesIsRefusedWholeWithItsLineNamed)
{
    const std::string good = "category\t1\tWar Gear\t0\tArms.\n"
                             "location\t1\t0\t10\n"
                             "item\t7\t1\t1\tBlade\tSharp.\tblade\t5\n";
    OnlineService::ItemCatalog catalog;
    std::string reason;
    // The comment and the blank line end in CRLF while the rest ends in LF, so this also shows
    // that both endings may occur in one file and that neither of these lines adds an entry.
    ASSERT_TRUE(OnlineService::ParseItemsFile("# comment\r\n\r\n" + good, catalog, reason)) << reason;
    ASSERT_EQ(catalog.definitions.size(), 1u);
    EXPECT_EQ(catalog.definitions[0].key, "blade");

    std::string nineLocations;
    for (int i = 1; i <= 9; ++i) nineLocations += "location\t" + std::to_string(i) + "\t0\t10\n";
    struct Case {
        const char* name;
        std::string text;
        const char* line; // what the reason begins with
    };
    // Each text breaks one rule. 2147483648 is one more than a signed 32-bit number can hold, and
    // the byte C3 opens a two-byte UTF-8 character that never gets its second byte. In "A\x01xe"
    // the escape ends before the x, which is no hex digit. The oversized file is one long comment
    // before good lines, so its size alone is at fault and the reason names no line.
    const Case cases[] = {
        {"an unknown kind", good + "weapon\t1\n", "line 4:"},
        {"a field too few", good + "item\t8\t1\t1\tAxe\tHeavy.\taxe\n", "line 4:"},
        {"a field too many", good + "location\t2\t0\t10\t1\n", "line 4:"},
        {"an ID with a leading zero", good + "item\t08\t1\t1\tAxe\tHeavy.\taxe\t5\n", "line 4:"},
        {"a negative ID", good + "category\t-2\tX\t0\tY\n", "line 4:"},
        {"an ID beyond 32 bits", good + "item\t2147483648\t1\t1\tAxe\tHeavy.\taxe\t5\n", "line 4:"},
        {"an item ID twice", good + "item\t7\t1\t1\tAxe\tHeavy.\taxe\t5\n", "line 4:"},
        {"a capacity of 0", good + "location\t2\t0\t0\n", "line 4:"},
        {"a capacity beyond the bound", good + "location\t2\t0\t101\n", "line 4:"},
        {"a key with capitals", good + "item\t8\t1\t1\tAxe\tHeavy.\tAxe\t5\n", "line 4:"},
        {"a control character in a name", good + "item\t8\t1\t1\tA\x01xe\tHeavy.\taxe\t5\n", "line 4:"},
        {"a name that is not UTF-8", good + "category\t2\t\xC3\tX\t0\n", "line 4:"},
        {"an item of a category not in the file", "item\t8\t9\t1\tAxe\tHeavy.\taxe\t5\n" + good, "line 1:"},
        {"an item of a location not in the file", good + "item\t8\t1\t2\tAxe\tHeavy.\taxe\t5\n", "line 4:"},
        {"more locations than the bound", nineLocations, "line 9:"},
        {"a file over 64 KiB", "#" + std::string(64 * 1024, 'x') + "\n" + good, "the file is over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the good catalog, with its one definition, goes into each call. A parser
        // that emptied its output before it failed would leave 0 definitions, and one that had
        // already added the axe would leave 2.
        OnlineService::ItemCatalog kept = catalog;
        reason.clear();
        EXPECT_FALSE(OnlineService::ParseItemsFile(c.text, kept, reason));
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the reason begins with the expected text, not that it merely contains it.
        EXPECT_EQ(reason.rfind(c.line, 0), 0u) << reason;
        EXPECT_EQ(reason.find("Axe"), std::string::npos) << reason; // never the file's text
        EXPECT_EQ(kept.definitions.size(), 1u);                     // nothing of the bad file taken
    }
}

// ------------------------------------------------------------- the calls

// One entry of the inventory reply's locations: [profile ID, [location...]].
struct LocationTuple {
    // No profile the tests expect has ID -1, so a tuple whose first field was never read cannot
    // pass for a real one.
    int32_t profileId = -1;
    NetworkArray<Corvex::ItemLocation> locations;

    // The two fields are read in the order they stand in the reply, and the && stops at the first
    // that fails. With `full` false the callback reads no field and reports success.
    bool ReadJson(Corvex::JsonStream::ReadStream& stream, bool full)
    {
        return stream.ReadRecord([&] {
            return !full || (stream.ReadField([&] { return stream.ReadInt32(profileId); }) && stream.ReadField([&] {
                return Corvex::RecordForms::ReadListJson(stream, locations, true);
            }));
        });
    }
};

// What InventoryOf reads from one reply, in the reply's order. `result` starts at -9 so that a
// reply which never set it cannot be taken for the 0 of success.
struct Inventory {
    int32_t result = -9;
    NetworkArray<Corvex::ItemsByProfileIDPair> pairs;
    NetworkArray<LocationTuple> tuples;
};

// Runs a handler over a real SQLite file in a temporary folder, with alice (two profiles) and bob
// (one) as accounts. No one is signed in and no item exists when a test starts; each test signs in
// and grants for itself. A test can replace the store or the handler halfway to play a restart.
class ItemCallsTest : public ::testing::Test {
protected:
    // Order matters: the settings are filled before MakeHandler hands them over, and the store is
    // open before accounts go into it.
    void SetUp() override
    {
        // The same low count AddAccount hashes with, which keeps the many logins quick. With both
        // bursts at 0, tests may call and log in as often as they need without being answered 429.
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        std::string reason;
        // Location 1 has room for two items and location 2 for one, so a test fills either with
        // one or two grants. Item 101 goes to location 1 with the value 10, item 201 to location 2
        // with the value 20, and the two belong to different categories.
        ASSERT_TRUE(OnlineService::ParseItemsFile("category\t1\tWar Gear\t0\tArms and armour.\n"
                                                  "category\t2\tBanners\t1\tStandards.\n"
                                                  "location\t1\t0\t2\n"
                                                  "location\t2\t1\t1\n"
                                                  "item\t101\t1\t1\tIron Warblade\tA blade.\tiron_warblade\t10\n"
                                                  "item\t201\t2\t2\tEmber Standard\tA standard.\tbanner_ember\t20\n",
                                                  settings.items.catalog, reason))
            << reason;
        // Bounds low enough to cross with a short list: five profile IDs or four definition IDs
        // are already too many.
        settings.items.maxInventoryProfiles = 4;
        settings.items.maxDefinitionKeys = 3;
        OpenStore();
        alice = AddAccount("alice");
        bob = AddAccount("bob");
        OnlineService::ProfileRow second;
        // Needs aliceAccount, which AddAccount sets while it adds alice, so the second profile can
        // only come after her account.
        ASSERT_TRUE(store->AddProfile(aliceAccount, "alice2", second, reason)) << reason;
        alice2 = second.id;
        MakeHandler();
    }

    // Opens the database file anew, as a restart of the service would. The handler was built on
    // the old store and has to go before that store does. The assignment destroys the old store
    // before Open runs, so the two never have the file open together. No handler exists
    // afterwards: a test that goes on calling must use MakeHandler.
    void OpenStore()
    {
        handler.reset();
        store = std::make_unique<OnlineService::SqliteStore>();
        std::string reason;
        ASSERT_TRUE(store->Open(folder.File("online.sqlite"), reason)) << reason;
    }
    // The store must be open. Any earlier handler is replaced, so a test that changes `settings`
    // calls this again to have the change in force.
    void MakeHandler() { handler = std::make_unique<OnlineService::CallHandler>(*store, settings); }
    // SignIn builds the same "<name> pw" password. An account comes with a profile of its own
    // name, which is looked up here for its ID; the account's ID is kept for alice alone, because
    // only she is given a second profile. The checks are EXPECTs since gtest's ASSERT cannot be
    // used in a function that returns a value.
    int64_t AddAccount(const std::string& name)
    {
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        std::string reason;
        EXPECT_TRUE(OnlineService::HashPassword(name + " pw", 1000, record));
        EXPECT_TRUE(store->AddAccount(name, record, account, reason)) << reason;
        if (name == "alice") aliceAccount = account.id;
        OnlineService::ProfileRow profile;
        EXPECT_TRUE(store->FindProfile(name, profile, reason)) << reason;
        return profile.id;
    }
    // The callback writes to this function's locals, so the answer has to come before Handle
    // returns; the count shows one that was held back (0) or given twice (2). This fixture leaves
    // the poll hold at its default, and a poll is held while nothing waits, so tests call
    // readSession only after a grant to that session.
    WebReply Call(const std::string& path, const Params& params)
    {
        WebReply answer;
        int answers = 0;
        handler->Handle({"POST", path, onlinetest::FormEncode(params), "127.0.0.1"}, OnlineService::Clock::now(),
                        [&](WebReply reply) {
                            answer = std::move(reply);
                            ++answers;
                        });
        EXPECT_EQ(answers, 1) << path;
        return answer;
    }
    // Signs in and selects the profile; the session ID.
    std::string SignIn(const std::string& name, const std::string& profile)
    {
        const WebReply login = Call("/game/login/login", {{"accountName", name}, {"password", name + " pw"}});
        // The session ID is the 32 characters after the first quote in the login reply. Without a
        // quote, find gives npos, adding 1 wraps to 0, and the start of the body is taken instead;
        // the selectProfile check below then has to catch it.
        const size_t quote = login.body.find('"');
        const std::string session = login.body.substr(quote + 1, 32);
        EXPECT_EQ(Call("/game/login/selectProfile", {{"sessionID", session}, {"profilename", profile}}).status, 200u);
        return session;
    }
    // Goes through the handler and not straight to the store, so that an owner who is signed in is
    // also notified. It is for grants that must succeed; tests of refusals call GrantItem
    // themselves to see the reason.
    ItemRow Grant(const std::string& account, int32_t definition)
    {
        ItemRow item;
        std::string reason;
        EXPECT_TRUE(handler->GrantItem(account, definition, OnlineService::Clock::now(), item, reason)) << reason;
        return item;
    }
    // `ids` is the list as sent, such as "[1,2]". The reply is read as three fields in order: the
    // result, the pairs of profile and items, and the location tuples.
    Inventory InventoryOf(const std::string& session, const std::string& ids)
    {
        const WebReply reply =
            Call("/game/item/getInventoryByProfileIDs", {{"sessionID", session}, {"profileIDs", ids}});
        Inventory inventory;
        EXPECT_EQ(reply.status, 200u) << reply.body;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        EXPECT_TRUE(Corvex::ReplyForms::ReadReply(stream, [&] {
            return Corvex::ReplyForms::ReadInt32(stream, inventory.result) && stream.ReadField([&] {
                return Corvex::ReadItemsByProfileIDPairArray(stream, inventory.pairs, true);
            }) && Corvex::ReplyForms::ReadList(stream, inventory.tuples);
        })) << reply.body;
        // Reading the fields does not prove the reply ended there; the position shows that no byte
        // was left over.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << reply.body;
        return inventory;
    }

    // Members are destroyed in reverse order: the handler before the store it works on, both
    // before the log its callback writes to, and the folder last, once the database in it is
    // closed. Keep that order when adding members.
    TempFolder folder{"itemcalls"};
    std::string log;
    OnlineService::ServiceSettings settings;
    std::unique_ptr<OnlineService::SqliteStore> store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    // Set by SetUp; until then -1, which stands for no profile or account.
    int64_t alice = -1, alice2 = -1, bob = -1, aliceAccount = -1;
};

// Follows one item from the grant through the poll to the inventory. The sign-in comes first,
// because only a session that is there at the time of the grant has a notification waiting.
TEST_F(ItemCallsTest, AGrantReachesTheOwnersSessionAndItsNextInventory)
{
    const std::string session = SignIn("alice", "alice");
    const ItemRow item = Grant("alice", 101);
    EXPECT_GT(item.id, kAbove32Bits); // 64 bits all the way
    EXPECT_EQ(item.ownerId, alice);
    EXPECT_EQ(item.version, 1);
    // By now a login has been handled, so the log had its chance to show the password.
    EXPECT_EQ(log.find("alice pw"), std::string::npos);

    // The notification, read as the client's long poll reads it.
    const WebReply poll = Call("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}});
    ASSERT_EQ(poll.status, 200u);
    int32_t sequence = 0;
    Corvex::NarrowString batch, envelopes;
    // Two steps: first the poll's sequence number is split from the batch, then the batch into
    // envelopes. The spans are offsets into `envelopes`, not into `batch` or the body, so readers
    // below start from envelopes.Data().
    Corvex::SplitLongPollReply(Corvex::NarrowString(poll.body.data(), uint32_t(poll.body.size())), sequence, batch);
    std::vector<Corvex::JsonElementSpan> spans;
    ASSERT_TRUE(Corvex::SplitNotificationBatch(batch, envelopes, spans)) << poll.body;
    ASSERT_EQ(spans.size(), 1u) << poll.body;
    Corvex::JsonStream::ReadStream stream(envelopes.Data() + spans[0].start, spans[0].length, true);
    int32_t tag = -1;
    int64_t profile = -1;
    Corvex::NarrowString name;
    Corvex::ItemInstance sent;
    // The body is itself a record with the item as its one field, hence a ReadRecord inside the
    // last ReadField. The && keeps the order and stops at the first field that cannot be read.
    ASSERT_TRUE(stream.ReadRecord([&] {
        return stream.ReadField([&] { return stream.ReadInt32(tag); }) &&
               stream.ReadField([&] { return stream.ReadString(name); }) &&
               stream.ReadField([&] { return stream.ReadInt64(profile); }) &&
               stream.ReadField([&] { return stream.ReadRecord([&] { return sent.ReadJson(stream, true); }); });
    })) << poll.body;
    EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << poll.body; // the body is [item], nothing after it
    EXPECT_EQ(Text(name), "ItemInstanceMessage");
    EXPECT_EQ(profile, alice);
    // The item's fields as the service fills them: firstValue64 is its ID, secondValue64 its
    // version, thirdValue64 the profile that owns it and value32 the location it lies in. Later
    // tests rely on the same places, with zeroValue64 for the charges.
    EXPECT_EQ(sent.firstValue64, item.id);
    EXPECT_EQ(sent.secondValue64, 1);
    EXPECT_EQ(sent.definition.definitionId, 101);
    EXPECT_EQ(sent.thirdValue64, alice);
    EXPECT_EQ(sent.value32, 1);
    EXPECT_EQ(sent.fifthValue64, -1); // in no trade
    // A durability type the client knows, which its binary offline copy can hold.
    EXPECT_EQ(sent.durabilityType, 0);
    // The same item is also written in the binary form, which can fail on a value that JSON would
    // carry without complaint.
    Corvex::BinaryStream::WriteStream binary;
    EXPECT_TRUE(sent.WriteBinary(true, binary));

    const Inventory inventory = InventoryOf(session, "[" + std::to_string(alice) + "]");
    EXPECT_EQ(inventory.result, 0);
    ASSERT_EQ(inventory.pairs.Count(), 1u);
    ASSERT_EQ(inventory.pairs[0].items.Count(), 1u);
    const Corvex::ItemInstance& listed = inventory.pairs[0].items[0];
    EXPECT_EQ(listed.firstValue64, item.id);
    EXPECT_EQ(listed.definition.definitionId, 101);
    EXPECT_EQ(listed.thirdValue64, alice);
    // The profile now has the file's locations, as stored.
    ASSERT_EQ(inventory.tuples.Count(), 1u);
    // Both locations come back although the grant used only location 1, in the order of their IDs.
    ASSERT_EQ(inventory.tuples[0].locations.Count(), 2u);
    EXPECT_EQ(inventory.tuples[0].locations[0].locationID, 1);
    EXPECT_EQ(inventory.tuples[0].locations[0].capacity, 2);
    EXPECT_EQ(inventory.tuples[0].locations[1].kind, 1);
}

// Each profile has locations of its own. Two grants of 201 to one account therefore both fit, as
// long as they reach different profiles: each fills the single place in that profile's location 2.
TEST_F(ItemCallsTest, AGrantGoesToTheSelectedProfileElseTheFirstAndStopsAtCapacity)
{
    // Alice is offline: her first profile gets it, and no one is told.
    EXPECT_EQ(Grant("alice", 201).ownerId, alice);
    // Signed in with her second profile selected: that one gets it.
    const std::string session = SignIn("alice", "alice2");
    EXPECT_EQ(Grant("alice", 201).ownerId, alice2);
    EXPECT_NE(log.find("granted item"), std::string::npos) << log;

    struct Case {
        const char* name;
        std::string account;
        int32_t definition;
        const char* reason;
    };
    // The order of the grants above matters for the last case: alice2 is still selected and her
    // location 2 already holds its one item, so another 201 has nowhere to go.
    const Case cases[] = {
        {"an unknown account", "nobody", 101, "no such account"},
        {"an unknown definition", "alice", 999, "no such item definition"},
        {"a full location", "alice", 201, "the item's location is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemRow item;
        std::string reason;
        EXPECT_FALSE(handler->GrantItem(c.account, c.definition, OnlineService::Clock::now(), item, reason));
        EXPECT_EQ(reason, c.reason);
    }
    // The refused grant made nothing: one item per profile.
    const Inventory inventory = InventoryOf(session, "[" + std::to_string(alice) + "," + std::to_string(alice2) + "]");
    // Had the refused grant made an item or fallen back to the other profile, one of these counts
    // would be 2.
    ASSERT_EQ(inventory.pairs.Count(), 2u);
    EXPECT_EQ(inventory.pairs[0].items.Count(), 1u);
    EXPECT_EQ(inventory.pairs[1].items.Count(), 1u);
}

TEST_F(ItemCallsTest, InventoriesAnswerKnownProfilesOnceWithLocationsOnlyForTheCallersOwn)
{
    // Alice's first profile gets two items and bob's gets one, while alice2 gets none, so each
    // profile can be told from the others by its count.
    Grant("alice", 101);
    Grant("alice", 101);
    Grant("bob", 201);
    const std::string session = SignIn("alice", "alice");
    const std::string a = std::to_string(alice), a2 = std::to_string(alice2), b = std::to_string(bob);
    struct Case {
        const char* name;
        std::string ids;
        std::vector<int32_t> pairs;     // the profiles answered, in order
        std::vector<size_t> itemCounts; // their items
        std::vector<int32_t> tuples;    // the profiles whose locations came
    };
    // The pairs do not follow the order asked: alice2 before alice still answers alice first. Each
    // list stays within the bound of four IDs. An ID of 4294967296 plus alice's would become her
    // own if it were cut to 32 bits, so it has to match no one.
    const Case cases[] = {
        {"her own two profiles",
         "[" + a2 + "," + a + "]",
         {int32_t(alice), int32_t(alice2)},
         {2, 0},
         {int32_t(alice), int32_t(alice2)}},
        {"another player's: items, no locations", "[" + b + "]", {int32_t(bob)}, {1}, {}},
        {"a profile twice", "[" + a + "," + a + "]", {int32_t(alice)}, {2}, {int32_t(alice)}},
        {"unknown and negative profiles are left out", "[999,-1," + b + "]", {int32_t(bob)}, {1}, {}},
        {"her ID beyond 32 bits is not her", "[" + std::to_string(kAbove32Bits + alice) + "]", {}, {}, {}},
        {"an empty list", "[]", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Inventory inventory = InventoryOf(session, c.ids);
        EXPECT_EQ(inventory.result, 0);
        // The counts are asserted before the loops, since those index the reply by the expected
        // size.
        ASSERT_EQ(inventory.pairs.Count(), c.pairs.size());
        for (size_t i = 0; i < c.pairs.size(); ++i) {
            EXPECT_EQ(inventory.pairs[i].profileId, c.pairs[i]);
            EXPECT_EQ(inventory.pairs[i].items.Count(), c.itemCounts[i]);
        }
        ASSERT_EQ(inventory.tuples.Count(), c.tuples.size());
        for (size_t i = 0; i < c.tuples.size(); ++i) {
            EXPECT_EQ(inventory.tuples[i].profileId, c.tuples[i]);
            // A profile never given an item still has the file's locations.
            EXPECT_EQ(inventory.tuples[i].locations.Count(), 2u);
        }
    }
    // Each item its own 64-bit ID and version 1.
    const Inventory own = InventoryOf(session, "[" + a + "]");
    // The two grants to alice came one after the other and bob's after both, so her IDs are
    // neighbours.
    ASSERT_EQ(own.pairs[0].items.Count(), 2u);
    EXPECT_GT(own.pairs[0].items[0].firstValue64, kAbove32Bits);
    EXPECT_EQ(own.pairs[0].items[1].firstValue64, own.pairs[0].items[0].firstValue64 + 1);
    EXPECT_EQ(own.pairs[0].items[1].secondValue64, 1);
}

TEST_F(ItemCallsTest, DefinitionsAnswerTheFilesOwnOnceEach)
{
    const std::string session = SignIn("alice", "alice");
    struct Case {
        const char* name;
        std::string ids;
        std::vector<int32_t> answered;
    };
    // Answers come in the order of the IDs, not in the order asked. 4294967397 is 4294967296 + 101
    // and would find item 101 if it were cut to 32 bits. That case holds exactly three IDs, the
    // most the fixture allows, so it is answered with an empty list and not refused.
    const Case cases[] = {
        {"two known", "[201,101]", {101, 201}},
        {"one twice", "[101,101]", {101}},
        {"unknown, negative and beyond 32 bits", "[999,-101,4294967397]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebReply reply =
            Call("/game/item/getItemDefinitionByIDs", {{"sessionID", session}, {"itemdefIDs", c.ids}});
        ASSERT_EQ(reply.status, 200u) << reply.body;
        Corvex::WWCallOutput_GetItemDefinitions output;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        ASSERT_TRUE(output.ReadJson(stream)) << reply.body;
        EXPECT_EQ(output.result, 0);
        ASSERT_EQ(output.definitions.Count(), c.answered.size());
        for (size_t i = 0; i < c.answered.size(); ++i) {
            EXPECT_EQ(output.definitions[i].definitionId, c.answered[i]);
        }
    }
    // One definition is read field by field, to pin down which of the client's fields carries
    // which column of the items file.
    const WebReply reply = Call("/game/item/getItemDefinitionByIDs", {{"sessionID", session}, {"itemdefIDs", "[201]"}});
    Corvex::WWCallOutput_GetItemDefinitions output;
    Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
    ASSERT_TRUE(output.ReadJson(stream)) << reply.body;
    ASSERT_EQ(output.definitions.Count(), 1u);
    const Corvex::ItemDefinition& banner = output.definitions[0];
    EXPECT_EQ(Utf8(banner.wideText), "Ember Standard");
    EXPECT_EQ(Utf8(banner.secondWideText), "A standard.");
    EXPECT_EQ(Text(banner.narrowText), "banner_ember");
    EXPECT_EQ(banner.value32, 2);        // its category
    EXPECT_EQ(banner.secondValue32, 20); // its value
    ASSERT_EQ(banner.values.Count(), 1u);
    EXPECT_EQ(banner.values[0], 2); // where its items go
}

TEST_F(ItemCallsTest, CategoriesNeedNoSessionButThePeersRate)
{
    // The setting is changed after SetUp has already made a handler, so a new one is made to start
    // with it. Two calls from the one peer address pass and the third is answered 429; the loop
    // has to run exactly as often as the burst allows.
    settings.newsCallBurst = 2;
    MakeHandler();
    for (int call = 0; call < 2; ++call) {
        const WebReply reply = Call("/game/item/getItemCategories", {});
        ASSERT_EQ(reply.status, 200u) << reply.body;
        Corvex::GetItemCategoriesEvent::Info info;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        ASSERT_TRUE(info.ReadJson(stream)) << reply.body;
        EXPECT_EQ(info.result, 0);
        // No session was sent in these calls, and still the full list comes back, both categories
        // of the fixture's file.
        ASSERT_EQ(info.categories.Count(), 2u);
        EXPECT_EQ(info.categories[1].categoryID, 2);
        EXPECT_EQ(Utf8(info.categories[1].firstText), "Banners");
        EXPECT_EQ(info.categories[1].value32, 1);
        EXPECT_EQ(Utf8(info.categories[1].secondText), "Standards.");
    }
    EXPECT_EQ(Call("/game/item/getItemCategories", {}).status, 429u);
}

// A missing or dead session gives 401 and a bad list 400. Both 401 cases send a well-formed list,
// so only the session can be the cause.
TEST_F(ItemCallsTest, TheSessionCallsRefuseWhatTheRulesRefuse)
{
    const std::string session = SignIn("alice", "alice");
    struct Case {
        const char* name;
        std::string path;
        Params params;
        unsigned status;
    };
    const std::string inventory = "/game/item/getInventoryByProfileIDs";
    const std::string definitions = "/game/item/getItemDefinitionByIDs";
    // The bounds are the fixture's: four profiles and three definitions. 18446744073709551717 is 2
    // to the 64th plus 101, so an ID read with silent overflow would come out as 101, a definition
    // that exists, and be answered with 200.
    const Case cases[] = {
        {"no session", inventory, {{"profileIDs", "[1]"}}, 401},
        {"a session not live", definitions, {{"sessionID", std::string(32, '0')}, {"itemdefIDs", "[101]"}}, 401},
        {"no list", inventory, {{"sessionID", session}}, 400},
        {"more profiles than the bound", inventory, {{"sessionID", session}, {"profileIDs", "[1,2,3,4,5]"}}, 400},
        {"more definitions than the bound", definitions, {{"sessionID", session}, {"itemdefIDs", "[1,2,3,4]"}}, 400},
        {"a list that is no list", inventory, {{"sessionID", session}, {"profileIDs", "[1,,2]"}}, 400},
        {"names for IDs", definitions, {{"sessionID", session}, {"itemdefIDs", "[\"101\"]"}}, 400},
        {"an ID beyond 64 bits", definitions, {{"sessionID", session}, {"itemdefIDs", "[18446744073709551717]"}}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.path, c.params).status, c.status);
    }
    // The ID went through both accepted and refused calls by now, and neither may write it to the
    // log.
    EXPECT_EQ(log.find(session), std::string::npos);
}

TEST_F(ItemCallsTest, ItemsLastAcrossAReopenAndGoWithTheirProfile)
{
    const ItemRow first = Grant("alice", 101);
    // Bob's item takes the ID after alice's, first.id + 1. That is why her next grant, after the
    // reopen, is expected at first.id + 2 and not one lower.
    Grant("bob", 101);
    OpenStore();
    EXPECT_EQ(store->SchemaVersion(), OnlineService::SqliteStore::kSchemaVersion);
    MakeHandler();
    std::vector<ItemRow> items;
    std::vector<OnlineService::ItemLocationRow> locations;
    std::string reason;
    // Asks the store itself, without a session or a reply in between, so what is compared here was
    // read back from the reopened file.
    ASSERT_TRUE(store->ListItems(alice, items, locations, reason)) << reason;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, first.id);
    EXPECT_EQ(items[0].definitionId, 101);
    EXPECT_EQ(items[0].version, 1);
    EXPECT_EQ(items[0].locationId, 1);
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[1].capacity, 1);
    // IDs go on from the last one after the reopen.
    EXPECT_EQ(Grant("alice", 101).id, first.id + 2);
    // Alice's location 1 holds 2: full now, and still after a reopen.
    OpenStore();
    MakeHandler();
    ItemRow refused;
    // The second item was made before this reopen, so the new handler can know that the location
    // is full only from the stored items.
    EXPECT_FALSE(handler->GrantItem("alice", 101, OnlineService::Clock::now(), refused, reason));

    // The vectors still hold the rows of the earlier call. Empty ones afterwards show that the
    // deletion took the profile's items and locations along, and that ListItems clears what it is
    // given; a profile that is gone is an empty answer and not an error.
    ASSERT_TRUE(store->DeleteProfile(alice, reason)) << reason;
    ASSERT_TRUE(store->ListItems(alice, items, locations, reason)) << reason;
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(locations.empty());
    // Bob's item has to survive the deletion, which must touch the rows of one profile only.
    ASSERT_TRUE(store->ListItems(bob, items, locations, reason)) << reason;
    EXPECT_EQ(items.size(), 1u);
}

TEST_F(ItemCallsTest, AnItemOfTheFileBeforeChargesHoldsOneAfterTheMigration)
{
    const ItemRow first = Grant("alice", 101);
    // The handler goes first because it works on the store, and the store closes the file before
    // another connection changes its tables.
    handler.reset();
    store.reset();
    // The file as the service before charges left it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.File("online.sqlite").c_str(), &db), SQLITE_OK);
    // Dropping the column alone would not be enough: Open decides by the stored version what is
    // still to be done, so that number is set back together with the column.
    EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE item_instances DROP COLUMN charges; UPDATE schema_version SET version = 6",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the store opens the file, so the migration runs on the only connection.
    sqlite3_close(db);
    OpenStore();
    EXPECT_EQ(store->SchemaVersion(), OnlineService::SqliteStore::kSchemaVersion);
    std::vector<ItemRow> items;
    std::vector<OnlineService::ItemLocationRow> locations;
    std::string reason;
    ASSERT_TRUE(store->ListItems(alice, items, locations, reason)) << reason;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, first.id);
    // The dropped column took the old count with it, so this 1 comes from the migration. ID and
    // version have to come through unchanged, as a migration is no change to the item itself.
    EXPECT_EQ(items[0].charges, 1);
    EXPECT_EQ(items[0].version, 1);
}

// The program: a bad items file stops its start with the line named; the
// sample is served, and "grant" on standard input makes items.
TEST(ItemsProgramTest, ProgramServesTheItemsFileAndGrantsFromStandardInput)
{
    // Runs the real program three times over one data folder: once with a bad items file, once to
    // add an account, and once as the server.
    TempFolder folder{"itemsprogram"};
    std::string sample = GRAVETIDE_TEST_DATA;
    sample.resize(sample.size() - std::string("tests/data").size());
    sample += "data/items.txt";
    folder.Write("bad-items.txt", "category\t1\tWar Gear\t0\tArms.\nlocation\t1\t0\t0\n");
    // The apostrophe in the password would end a quoted word in the shell. In a file it never
    // meets the shell: the command carries only the file's path.
    folder.Write("password.txt", "dave's pw\n");
    const std::string data = folder.File("data");
    // Paths stand between single quotes for the shell, which works as long as the temporary
    // folder's own path contains none.
    const std::string program = std::string(GRAVETIDE_ONLINE_PROGRAM) + " --data '" + data + "'";
    const std::string errors = folder.File("errors.txt");
    const int refused = std::system(
        (program + " --items-file '" + folder.File("bad-items.txt") + "' --port 0 < /dev/null 2> '" + errors + "'")
            .c_str());
    // std::system returns a wait status and not the exit code, so the macros are needed to tell an
    // exit with 1 from a shell that was killed or an exit with another code.
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 1) << refused;
    std::ifstream errorFile(errors);
    const std::string said((std::istreambuf_iterator<char>(errorFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("bad-items.txt: line 2: "), std::string::npos) << said;
    // The account must be in the data folder before the server starts on it, for the grants below
    // to find it. A status of 0 already means a normal exit with code 0, so no macros are needed
    // here.
    ASSERT_EQ(std::system((program + " --add-account dave --password-file '" + folder.File("password.txt") +
                           "' --pbkdf2-iterations 1000 > /dev/null")
                              .c_str()),
              0);

    // Two pipes, each with its read end at 0 and its write end at 1: `out` brings the program's
    // standard output to the test and `in` takes the test's lines to the program's standard input.
    int out[2];
    int in[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(in), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child puts its pipe ends in place of standard input and output and becomes the program.
    // If that fails it leaves with _exit, which skips the exit handlers and buffered output it
    // inherited from the test process.
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(in[0], 0);
        ::close(out[0]);
        ::close(in[1]);
        ::execl(GRAVETIDE_ONLINE_PROGRAM, GRAVETIDE_ONLINE_PROGRAM, "--data", data.c_str(), "--port", "0",
                "--items-file", sample.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    // The parent has closed its copies of the child's ends by now. Without that, a child that died
    // would leave the pipe open and the reads below would wait forever where they now get an end
    // of file.
    FILE* lines = ::fdopen(out[0], "r");
    char line[160] = {};
    unsigned port = 0;
    // Port 0 lets the system choose a free port, and this line is how the test learns which.
    // Waiting for it also keeps the client from connecting before the server listens.
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    ASSERT_EQ(std::sscanf(line, "gravetide_online listening on 127.0.0.1:%u", &port), 1) << line;
    onlinetest::Client client(static_cast<uint16_t>(port));
    const onlinetest::Reply categories = client.Post("/game/item/getItemCategories", {});
    Corvex::GetItemCategoriesEvent::Info info;
    Corvex::JsonStream::ReadStream stream(categories.body.data(), uint32_t(categories.body.size()), true);
    ASSERT_TRUE(info.ReadJson(stream)) << categories.body;
    // Three is the count in the sample file, so the program is serving the file it was given.
    EXPECT_EQ(info.categories.Count(), 3u);

    // 4294967297 is 4294967296 + 1, the first item ID of a new store. The refusals after it show
    // that a bad line gets an answer and the program goes on to read the next one.
    const std::pair<const char*, const char*> grants[] = {
        {"grant dave 101\n", "granted 4294967297 to dave\n"},
        {"grant dave 999\n", "not granted dave: no such item definition\n"},
        {"grant nobody 101\n", "not granted nobody: no such account\n"},
        {"grant dave x\n", "not granted dave: usage: grant <account> <definition id>\n"},
    };
    for (const auto& [grant, answer] : grants) {
        SCOPED_TRACE(grant);
        // Sends the line with its newline but without the closing zero byte, and checks that the
        // pipe took all of it.
        ASSERT_EQ(::write(in[1], grant, std::strlen(grant)), ssize_t(std::strlen(grant)));
        // Blocks until a whole line has arrived, so the program has to send each answer at once;
        // one kept back in a buffer would hang the test here. Reading before the next write also
        // ties each answer to its own command.
        ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
        EXPECT_STREQ(line, answer);
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // SIGTERM has to lead to an orderly end: a program simply killed by the signal would fail
    // WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // fdopen took over out[0], so this closes that descriptor too and it must not be closed a
    // second time.
    std::fclose(lines);
    ::close(in[1]);
}

// ------------------------------------------------------------- operations

// The move-items reply, read as the client's move job reads it.
Corvex::WWCallOutput_MoveItems MoveReplyOf(const WebReply& reply)
{
    Corvex::WWCallOutput_MoveItems output;
    Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
    EXPECT_TRUE(output.ReadJson(stream)) << reply.body;
    // Bytes after the last field would go unnoticed by ReadJson, so the end is checked apart from
    // it.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << reply.body;
    return output;
}

TEST_F(ItemCallsTest, MovesApplyInOrderWhereTheCallerOwnsTheItemAndTheLocationHasRoom)
{
    const std::string session = SignIn("alice", "alice");
    // The grants set the scene for the moves: location 1 holds one item of two, location 2 is full
    // with the banner.
    const ItemRow blade = Grant("alice", 101);  // location 1, room for 2
    const ItemRow banner = Grant("alice", 201); // location 2, room for 1: full
    SignIn("bob", "bob");
    const ItemRow bobs = Grant("bob", 101);
    const std::string a = std::to_string(blade.id), b = std::to_string(banner.id);
    struct Move {
        const char* name;
        std::string item;
        const char* location;
        int32_t result;
    };
    // All nine go in one call and each sees what the earlier ones did: the blade is refused by
    // location 2 with 6, and fits after the banner has left. Result 2 covers both another player's
    // item and an unknown one, and 3 a location that does not exist. 4294967295 is -1 written as
    // an unsigned 32-bit number, so it is a valid number for no location.
    const Move moves[] = {
        {"into a full location", a, "2", 6},
        {"the banner out of it", b, "1", 0},
        {"the blade into the room it left", a, "2", 0},
        {"the banner back, full again", b, "2", 6},
        {"into its own location", b, "1", 0},
        {"someone else's item", std::to_string(bobs.id), "1", 2},
        {"an unknown item", std::to_string(kAbove32Bits + 999), "1", 2},
        {"an unknown location", a, "7", 3},
        {"location -1 as the client sends it", a, "4294967295", 3},
    };
    std::string ids = "[", locations = "[";
    for (const Move& move : moves) {
        // The text starts as "[", so a length above 1 means that an entry is already there and a
        // comma is due.
        ids += (ids.size() > 1 ? "," : "") + move.item;
        // Both parts are C strings here, which + cannot join; the std::string around the first
        // makes it work.
        locations += std::string(locations.size() > 1 ? "," : "") + move.location;
    }
    const WebReply reply = Call("/game/item/moveItem",
                                {{"sessionID", session}, {"itemIDs", ids + "]"}, {"itemLocationIDs", locations + "]"}});
    ASSERT_EQ(reply.status, 200u) << log;
    const Corvex::WWCallOutput_MoveItems output = MoveReplyOf(reply);
    EXPECT_EQ(output.result, 0);
    ASSERT_EQ(output.requestResults.Count(), std::size(moves));
    for (size_t i = 0; i < std::size(moves); ++i) {
        SCOPED_TRACE(moves[i].name);
        EXPECT_EQ(output.requestResults[uint32_t(i)], moves[i].result);
    }
    // Each moved item once, as it ends, its version raised with each move.
    ASSERT_EQ(output.items.Count(), 2u);
    // Items are listed in the order of their first change and not by ID: the banner was granted
    // after the blade but moved before it. Its version is 2, one for the grant and one for the
    // move; the later move into its own location counted as done yet raised nothing.
    EXPECT_EQ(output.items[0].firstValue64, banner.id);
    EXPECT_EQ(output.items[0].value32, 1);
    EXPECT_EQ(output.items[0].secondValue64, 2);
    EXPECT_EQ(output.items[1].firstValue64, blade.id);
    EXPECT_EQ(output.items[1].value32, 2);
    EXPECT_EQ(output.items[1].secondValue64, 2);
    // The store has it so, and bob's item stayed where it was.
    const Inventory inventory = InventoryOf(session, "[" + std::to_string(alice) + "," + std::to_string(bob) + "]");
    ASSERT_EQ(inventory.pairs.Count(), 2u);
    // Here the order is by ID again, so the blade comes first, now in location 2, and the banner
    // second, in location 1.
    ASSERT_EQ(inventory.pairs[0].items.Count(), 2u);
    EXPECT_EQ(inventory.pairs[0].items[0].value32, 2);
    EXPECT_EQ(inventory.pairs[0].items[1].value32, 1);
    EXPECT_EQ(inventory.pairs[1].items[0].value32, 1);

    // The owner is told of each moved item after the two grants.
    const WebReply poll = Call("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}});
    int32_t sequence = 0;
    Corvex::NarrowString batch, envelopes;
    Corvex::SplitLongPollReply(Corvex::NarrowString(poll.body.data(), uint32_t(poll.body.size())), sequence, batch);
    std::vector<Corvex::JsonElementSpan> spans;
    ASSERT_TRUE(Corvex::SplitNotificationBatch(batch, envelopes, spans)) << poll.body;
    // Two grants and two moved items make four. The refused moves, and the one into the banner's
    // own location, add no notification.
    EXPECT_EQ(spans.size(), 4u) << poll.body;
    EXPECT_NE(Text(envelopes).find("ItemInstanceMessage"), std::string::npos);
}

TEST_F(ItemCallsTest, MovesOutsideTheBoundsAreRefusedAndWithoutAProfileNothingIsTheCallers)
{
    const std::string session = SignIn("alice", "alice");
    const std::string a = std::to_string(Grant("alice", 101).id);
    // One ID and a hundred more give 101 in all; the closing bracket is added where the list is
    // used.
    std::string many = "[" + a;
    for (int i = 0; i < 100; ++i) many += "," + a;
    struct Case {
        const char* name;
        Params params;
    };
    // Location numbers are read as unsigned 32-bit values: "-1" and 4294967296 refuse the whole
    // call with 400, while 4294967295 in the test before is accepted as a number and fails only
    // its own request, with 3.
    const Case cases[] = {
        {"no item IDs", {{"itemLocationIDs", "[1]"}}},
        {"no location IDs", {{"itemIDs", "[" + a + "]"}}},
        {"one location too few", {{"itemIDs", "[" + a + "," + a + "]"}, {"itemLocationIDs", "[1]"}}},
        {"no requests", {{"itemIDs", "[]"}, {"itemLocationIDs", "[]"}}},
        {"a negative location", {{"itemIDs", "[" + a + "]"}, {"itemLocationIDs", "[-1]"}}},
        {"a location beyond 32 bits", {{"itemIDs", "[" + a + "]"}, {"itemLocationIDs", "[4294967296]"}}},
        {"more requests than the bound", {{"itemIDs", many + "]"}, {"itemLocationIDs", "[1]"}}},
        {"not a list", {{"itemIDs", a}, {"itemLocationIDs", "[1]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params params = c.params;
        // Added here so that the cases list only what they are about, and so that no 400 can come
        // from a missing session.
        params.insert(params.begin(), {"sessionID", session});
        EXPECT_EQ(Call("/game/item/moveItem", params).status, 400u);
    }
    EXPECT_EQ(Call("/game/item/moveItem", {{"itemIDs", "[" + a + "]"}, {"itemLocationIDs", "[1]"}}).status, 401u);

    // The session stays live without a profile, so the call is answered and not refused with 401;
    // but no item belongs to it, and even alice's own gets result 2.
    ASSERT_EQ(Call("/game/login/deselectProfile", {{"sessionID", session}}).status, 200u);
    const Corvex::WWCallOutput_MoveItems output = MoveReplyOf(
        Call("/game/item/moveItem", {{"sessionID", session}, {"itemIDs", "[" + a + "]"}, {"itemLocationIDs", "[2]"}}));
    ASSERT_EQ(output.requestResults.Count(), 1u);
    EXPECT_EQ(output.requestResults[0], 2);
    EXPECT_EQ(output.items.Count(), 0u);
}

TEST_F(ItemCallsTest, TheDefinitionSearchFiltersByCategoryAndLevelInTheOrderAsked)
{
    const std::string session = SignIn("alice", "alice");
    struct Case {
        const char* name;
        const char* categories;
        const char* minLevel;
        const char* maxLevel;
        const char* sortBy;
        const char* descent;
        std::vector<int32_t> found;
    };
    // An empty category list means no filter, and an unknown category finds nothing. The level
    // compared is the last field of the item line, 10 for item 101 and 20 for item 201, and the
    // upper bound is inclusive: up to 10 still finds 101. An empty sort field is allowed, and a
    // range turned around is an empty answer, not an error.
    const Case cases[] = {
        {"every category", "[]", "0", "100", "id", "0", {101, 201}},
        {"one category", "[2]", "0", "100", "", "0", {201}},
        {"a category not offered", "[9]", "0", "100", "id", "0", {}},
        {"levels from 11", "[1,2]", "11", "100", "level", "0", {201}},
        {"levels up to 10", "[]", "-5", "10", "level", "0", {101}},
        {"by level, descending", "[]", "0", "100", "level", "1", {201, 101}},
        {"a field not known sorts by ID", "[]", "0", "100", "cost_id", "1", {201, 101}},
        {"an empty range", "[]", "30", "10", "id", "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebReply reply = Call("/game/item/getItemDefinitionByCategory", {{"sessionID", session},
                                                                               {"minLevel", c.minLevel},
                                                                               {"maxLevel", c.maxLevel},
                                                                               {"categoryIDs", c.categories},
                                                                               {"sortBy", c.sortBy},
                                                                               {"descent", c.descent}});
        ASSERT_EQ(reply.status, 200u) << log;
        Corvex::WWCallOutput_GetItemDefinitions output;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        ASSERT_TRUE(output.ReadJson(stream)) << reply.body;
        EXPECT_EQ(output.result, 0);
        std::vector<int32_t> found;
        for (const Corvex::ItemDefinition& definition : output.definitions) found.push_back(definition.definitionId);
        // Compares the whole vector, so the order counts as well as the items found.
        EXPECT_EQ(found, c.found);
    }
    const Params good = {{"sessionID", session}, {"minLevel", "0"}, {"maxLevel", "9"},
                         {"categoryIDs", "[]"},  {"sortBy", "id"},  {"descent", "0"}};
    // Numbers have one accepted spelling: a leading zero or a minus before zero is refused, and so
    // is 2147483648, one past the 32-bit maximum. The null pointer means that the parameter is
    // left out, which is refused although an empty sortBy is not.
    const std::pair<const char*, const char*> bad[] = {
        {"minLevel", "01"}, {"minLevel", "-0"},   {"maxLevel", "x"},   {"maxLevel", "2147483648"},
        {"descent", ""},    {"categoryIDs", "1"}, {"sortBy", nullptr},
    };
    for (const auto& [name, value] : bad) {
        SCOPED_TRACE(std::string(name) + " " + (value ? value : "missing"));
        Params params;
        // Builds the good parameters again with the one named here replaced or skipped, so nothing
        // else can be the cause of the 400.
        for (const auto& pair : good) {
            if (pair.first != name) {
                params.push_back(pair);
            } else if (value != nullptr) {
                params.push_back({name, value});
            }
        }
        EXPECT_EQ(Call("/game/item/getItemDefinitionByCategory", params).status, 400u);
    }
}

// A reply read with the client's reader of that call.
template <typename Output>
Output ReadOutput(const WebReply& reply)
{
    // `Output` can be any of the client's types with a ReadJson. The checks are EXPECTs because
    // the function returns a value, so after a failure the caller still gets whatever was read up
    // to then.
    Output output;
    EXPECT_EQ(reply.status, 200u) << reply.body;
    Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
    EXPECT_TRUE(output.ReadJson(stream)) << reply.body;
    EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << reply.body;
    return output;
}

// Gives the form the calls expect: {10, 20} becomes "[10,20]" and no values become "[]".
std::string ListOf(const std::vector<int64_t>& values)
{
    std::string text = "[";
    for (const int64_t value : values) text += (text.size() > 1 ? "," : "") + std::to_string(value);
    return text + "]";
}

TEST_F(ItemCallsTest, ChargesMoveBetweenTheCallersItemsOfOneDefinitionInOrder)
{
    const std::string session = SignIn("alice", "alice");
    const int64_t x = Grant("alice", 101).id, y = Grant("alice", 101).id, z = Grant("alice", 201).id;
    SignIn("bob", "bob");
    const int64_t bobs = Grant("bob", 101).id;
    // `toValue` and `fromValue` are the charges both items should hold after the request; a
    // refused request reports -1 for both.
    struct Request {
        const char* name;
        int64_t profile, to, from, charges, deletes;
        int32_t result;
        int64_t toValue, fromValue;
    };
    // Each item starts with 1 charge. The first request leaves x with 2 and y with 0, and y stays
    // because `deletes` is 0. The fourth moves both charges back and deletes x, so the later
    // request that names x gets 2. The last one names y twice and still gets 2, not the 5 of "to
    // itself": the profile is checked first.
    const Request requests[] = {
        {"one charge kept at zero", alice, x, y, 1, 0, 0, 2, 0},
        {"no charges", alice, y, x, 0, 0, 8, -1, -1},
        {"more than it holds", alice, y, x, 3, 0, 8, -1, -1},
        {"all of it, deleted", alice, y, x, 2, 1, 0, 2, 0},
        {"another definition", alice, z, y, 1, 0, 4, -1, -1},
        {"to itself", alice, y, y, 1, 0, 5, -1, -1},
        {"into someone else's item", alice, bobs, y, 1, 0, 2, -1, -1},
        {"the deleted item", alice, y, x, 1, 0, 2, -1, -1},
        {"for someone else's profile", bob, y, y, 1, 0, 2, -1, -1},
    };
    // The call takes parallel lists, one for each parameter, in which the entries at the same
    // position make up one request.
    std::vector<int64_t> profiles, to, from, charges, deletes;
    for (const Request& r : requests) {
        profiles.push_back(r.profile);
        to.push_back(r.to);
        from.push_back(r.from);
        charges.push_back(r.charges);
        deletes.push_back(r.deletes);
    }
    const auto output =
        ReadOutput<Corvex::WWCallOutput_MoveCharges>(Call("/game/item/moveCharges", {{"sessionID", session},
                                                                                     {"profileIDs", ListOf(profiles)},
                                                                                     {"toItemIDs", ListOf(to)},
                                                                                     {"fromItemIDs", ListOf(from)},
                                                                                     {"charges", ListOf(charges)},
                                                                                     {"deletes", ListOf(deletes)}}));
    EXPECT_EQ(output.result, 0);
    ASSERT_EQ(output.requestResults.Count(), std::size(requests));
    ASSERT_EQ(output.firstValues.Count(), std::size(requests));
    ASSERT_EQ(output.secondValues.Count(), std::size(requests));
    for (uint32_t i = 0; i < std::size(requests); ++i) {
        SCOPED_TRACE(requests[i].name);
        EXPECT_EQ(output.requestResults[i], requests[i].result);
        EXPECT_EQ(output.firstValues[i], requests[i].toValue);
        EXPECT_EQ(output.secondValues[i], requests[i].fromValue);
    }
    // The two items as they end (x gone), each once; the store agrees.
    ASSERT_EQ(output.items.Count(), 1u);
    EXPECT_EQ(output.items[0].firstValue64, y);
    EXPECT_EQ(output.items[0].zeroValue64, 2); // its charges
    // Granted as version 1, raised once when y gave its charge and once when it received two.
    EXPECT_EQ(output.items[0].secondValue64, 3);
    const Inventory inventory = InventoryOf(session, "[" + std::to_string(alice) + "]");
    ASSERT_EQ(inventory.pairs[0].items.Count(), 2u);
    EXPECT_EQ(inventory.pairs[0].items[0].firstValue64, y);
    EXPECT_EQ(inventory.pairs[0].items[1].firstValue64, z);

    // Three ways to refuse the whole call: a `deletes` value other than 0 or 1, lists of different
    // lengths, and a list left out.
    const Params bad[] = {
        {{"profileIDs", "[1]"}, {"toItemIDs", "[1]"}, {"fromItemIDs", "[2]"}, {"charges", "[1]"}, {"deletes", "[2]"}},
        {{"profileIDs", "[1]"}, {"toItemIDs", "[1,2]"}, {"fromItemIDs", "[2]"}, {"charges", "[1]"}, {"deletes", "[0]"}},
        {{"profileIDs", "[1]"}, {"toItemIDs", "[1]"}, {"fromItemIDs", "[2]"}, {"charges", "[1]"}},
    };
    // Taken by value, so that the session goes into a copy and the constant cases stay as they
    // are.
    for (Params params : bad) {
        params.insert(params.begin(), {"sessionID", session});
        EXPECT_EQ(Call("/game/item/moveCharges", params).status, 400u);
    }
}

TEST_F(ItemCallsTest, DetachingMakesAnItemOfSomeChargesWhereThereIsRoom)
{
    const std::string session = SignIn("alice", "alice");
    const int64_t x = Grant("alice", 101).id, y = Grant("alice", 101).id;
    Grant("alice", 201); // location 2 is full
    SignIn("bob", "bob");
    const int64_t bobs = Grant("bob", 101).id;
    // Pours y into x, since a granted item has a single charge and nothing could be detached from
    // it. Afterwards x holds 2, y is gone, and location 1 has one free place for the new item.
    const auto recharged = ReadOutput<Corvex::RechargeItemEvent::Info>(
        Call("/game/item/rechargeItem",
             {{"sessionID", session}, {"sourceIDs", ListOf({y})}, {"targetID", std::to_string(x)}}));
    ASSERT_EQ(recharged.result, 0);
    struct Request {
        const char* name;
        int64_t item, charges, location;
        int32_t result;
    };
    // Refused requests change nothing, so x still has 2 charges when the fourth comes, which
    // leaves 1 in x and 1 in the new item. Detaching must leave the source at least one charge,
    // hence 8 for the last. Location 1 is full by then, yet the answer is 8 and not 6: charges are
    // checked before room.
    const Request requests[] = {
        {"into a full location", x, 1, 2, 6}, {"into no location", x, 1, 7, 3}, {"someone else's item", bobs, 1, 1, 2},
        {"one of two charges", x, 1, 1, 0},   {"its last charge", x, 1, 1, 8},  {"no charges", x, 0, 1, 8},
    };
    std::vector<int64_t> ids, charges, locations;
    for (const Request& r : requests) {
        ids.push_back(r.item);
        charges.push_back(r.charges);
        locations.push_back(r.location);
    }
    const auto output = ReadOutput<Corvex::WWCallOutput_MoveItems>(
        Call("/game/item/detachItems", {{"sessionID", session},
                                        {"itemIDs", ListOf(ids)},
                                        {"itemCharges", ListOf(charges)},
                                        {"itemLocations", ListOf(locations)}}));
    ASSERT_EQ(output.requestResults.Count(), std::size(requests));
    for (uint32_t i = 0; i < std::size(requests); ++i) {
        SCOPED_TRACE(requests[i].name);
        EXPECT_EQ(output.requestResults[i], requests[i].result);
    }
    // The source and the new item, each as it ends. The new one is an item in its own right, with
    // its own ID, version 1 and the source's definition.
    ASSERT_EQ(output.items.Count(), 2u);
    EXPECT_EQ(output.items[0].firstValue64, x);
    EXPECT_EQ(output.items[0].zeroValue64, 1);
    EXPECT_GT(output.items[1].firstValue64, bobs); // a new item
    EXPECT_EQ(output.items[1].definition.definitionId, 101);
    EXPECT_EQ(output.items[1].zeroValue64, 1);
    EXPECT_EQ(output.items[1].value32, 1);
    EXPECT_EQ(output.items[1].secondValue64, 1);
    EXPECT_EQ(output.items[1].thirdValue64, alice);
}

TEST_F(ItemCallsTest, ASaleRemovesTheCallersItemsAndPutsTheirValueIntoTheReceivingItem)
{
    const std::string session = SignIn("alice", "alice");
    // The wallet is an ordinary item of definition 201 with one charge; the supply from a sale is
    // added to its charges.
    const int64_t x = Grant("alice", 101).id, y = Grant("alice", 101).id, wallet = Grant("alice", 201).id;
    SignIn("bob", "bob");
    const int64_t bobs = Grant("bob", 101).id;
    const auto output = ReadOutput<Corvex::WWCallOutput_SellItems>(
        Call("/game/item/itemSell", {{"sessionID", session},
                                     {"receiveSupplyInstance", std::to_string(wallet)},
                                     {"itemInstIDs", ListOf({x, x, wallet, bobs, y})}}));
    EXPECT_EQ(output.result, 0);
    struct Sale {
        int32_t status, value;
        int64_t id;
    };
    // Each ID gets its own status. The second x and the wallet itself get 3, bob's item gets 2,
    // and neither stops the y after them from being sold. Values are 10 for a sold blade and 0 for
    // whatever was refused.
    const Sale expected[] = {{0, 10, x}, {3, 0, x}, {3, 0, wallet}, {2, 0, bobs}, {0, 10, y}};
    ASSERT_EQ(output.sales.Count(), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(output.sales[i].status, expected[i].status);
        EXPECT_EQ(output.sales[i].value, expected[i].value);
        EXPECT_EQ(output.sales[i].itemID, uint64_t(expected[i].id));
    }
    Inventory inventory = InventoryOf(session, "[" + std::to_string(alice) + "]");
    ASSERT_EQ(inventory.pairs[0].items.Count(), 1u);
    EXPECT_EQ(inventory.pairs[0].items[0].firstValue64, wallet);
    // The wallet's own charge plus two sales of 10: 1 + 10 + 10 = 21. The repeated x added
    // nothing.
    EXPECT_EQ(inventory.pairs[0].items[0].zeroValue64, 21);

    // Supply that has nowhere to go sells nothing.
    const int64_t z = Grant("alice", 101).id;
    const auto nowhere = ReadOutput<Corvex::WWCallOutput_SellItems>(
        Call("/game/item/itemSell",
             {{"sessionID", session}, {"receiveSupplyInstance", std::to_string(bobs)}, {"itemInstIDs", ListOf({z})}}));
    ASSERT_EQ(nowhere.sales.Count(), 1u);
    EXPECT_EQ(nowhere.sales[0].status, 4);
    // The wallet and z: the refused sale left z where it was.
    EXPECT_EQ(InventoryOf(session, "[" + std::to_string(alice) + "]").pairs[0].items.Count(), 2u);
    // None of these is a plain number, so the call itself is refused. Bob's ID above was well
    // formed and led to a status inside a 200 reply instead.
    for (const char* receiver : {"", "x", "01", "[1]"}) {
        SCOPED_TRACE(receiver);
        EXPECT_EQ(Call("/game/item/itemSell",
                       {{"sessionID", session}, {"receiveSupplyInstance", receiver}, {"itemInstIDs", ListOf({z})}})
                      .status,
                  400u);
    }
}

TEST_F(ItemCallsTest, ARechargeTakesAllItsSourcesOrNone)
{
    const std::string session = SignIn("alice", "alice");
    const int64_t x = Grant("alice", 101).id, y = Grant("alice", 101).id, z = Grant("alice", 201).id;
    SignIn("bob", "bob");
    const int64_t bobs = Grant("bob", 101).id;
    struct Case {
        const char* name;
        std::vector<int64_t> sources;
        int64_t target;
        int32_t result;
    };
    // The accepted case has to stay last, because it uses up y and every other case counts on all
    // three items. In {y, bobs} the first source would be fine on its own; the checks below show
    // that it is not taken when the second one is refused.
    const Case cases[] = {
        {"no source", {}, x, 2},
        {"someone else's target", {y}, bobs, 2},
        {"someone else's source", {y, bobs}, x, 2},
        {"an unknown source", {kAbove32Bits + 999}, x, 2},
        {"the target as a source", {x}, x, 3},
        {"a source twice", {y, y}, x, 3},
        {"another definition", {z}, x, 4},
        {"accepted", {y}, x, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto output = ReadOutput<Corvex::RechargeItemEvent::Info>(
            Call("/game/item/rechargeItem",
                 {{"sessionID", session}, {"sourceIDs", ListOf(c.sources)}, {"targetID", std::to_string(c.target)}}));
        EXPECT_EQ(output.result, c.result);
        EXPECT_EQ(output.items.Count(), c.result == 0 ? 1u : 0u);
        const Inventory inventory = InventoryOf(session, "[" + std::to_string(alice) + "]");
        // After a refusal all of x, y and z remain, and x, first by its ID, still has 1 charge.
        // Once y is accepted, two items remain and x has 2.
        EXPECT_EQ(inventory.pairs[0].items.Count(), c.result == 0 ? 2u : 3u);
        EXPECT_EQ(inventory.pairs[0].items[0].zeroValue64, c.result == 0 ? 2 : 1);
    }
    EXPECT_EQ(Call("/game/item/rechargeItem", {{"sessionID", session}, {"sourceIDs", "[1]"}}).status, 400u);
}

TEST_F(ItemCallsTest, ALockedLocationGivesAndTakesNothing)
{
    const std::string session = SignIn("alice", "alice");
    const int64_t x = Grant("alice", 101).id, y = Grant("alice", 101).id;
    const int64_t banner = Grant("alice", 201).id;
    // An item of her other profile, in that profile's own location 2.
    ItemRow otherItem;
    std::string reason;
    OnlineService::ItemLocationRow place;
    place.locationId = 2;
    place.capacity = 1;
    // Goes to the store directly, because a grant would choose the selected profile, which is
    // alice's first. The location is passed along with the item.
    ASSERT_TRUE(store->AddItem(alice2, 201, 2, {place}, 0, otherItem, reason)) << reason;
    const int64_t other = otherItem.id;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.File("online.sqlite").c_str(), &db), SQLITE_OK);
    // Nothing in the handler sets a lock here, so a second connection writes it. The grants had to
    // come first: they gave the profile its location rows, and an UPDATE that matches no row still
    // returns SQLITE_OK. The profile in the condition leaves alice2's location 2 open.
    EXPECT_EQ(sqlite3_exec(db,
                           ("UPDATE item_locations SET locked = 1 WHERE location_id = 2 AND profile_id = " +
                            std::to_string(alice))
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string a = std::to_string(x), b = std::to_string(banner);
    struct Case {
        const char* name;
        const char* path;
        Params params;
        int32_t result;
    };
    // Location 2 is also full and the blade has only one charge, which on their own would give 6
    // for the move and 8 for the detaching. The 7 in both shows that the lock is checked before
    // either.
    const Case cases[] = {
        {"a move into it", "/game/item/moveItem", {{"itemIDs", "[" + a + "]"}, {"itemLocationIDs", "[2]"}}, 7},
        {"a move out of it", "/game/item/moveItem", {{"itemIDs", "[" + b + "]"}, {"itemLocationIDs", "[1]"}}, 7},
        {"detaching into it",
         "/game/item/detachItems",
         {{"itemIDs", "[" + a + "]"}, {"itemCharges", "[1]"}, {"itemLocations", "[2]"}},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params params = c.params;
        params.insert(params.begin(), {"sessionID", session});
        const auto output = ReadOutput<Corvex::WWCallOutput_MoveItems>(Call(c.path, params));
        ASSERT_EQ(output.requestResults.Count(), 1u);
        EXPECT_EQ(output.requestResults[0], c.result);
        EXPECT_EQ(output.items.Count(), 0u);
    }
    // Selling from it, or receiving into it, sells nothing.
    const auto sold = ReadOutput<Corvex::WWCallOutput_SellItems>(
        Call("/game/item/itemSell",
             {{"sessionID", session}, {"receiveSupplyInstance", a}, {"itemInstIDs", ListOf({banner})}}));
    ASSERT_EQ(sold.sales.Count(), 1u);
    // Status 5 is for an item that may not leave its place, against 4 below, where the supply may
    // not enter the receiving item.
    EXPECT_EQ(sold.sales[0].status, 5);
    const auto nowhere = ReadOutput<Corvex::WWCallOutput_SellItems>(Call(
        "/game/item/itemSell", {{"sessionID", session}, {"receiveSupplyInstance", b}, {"itemInstIDs", ListOf({y})}}));
    ASSERT_EQ(nowhere.sales.Count(), 1u);
    EXPECT_EQ(nowhere.sales[0].status, 4);
    // The blades x and y and the banner: none was sold.
    EXPECT_EQ(InventoryOf(session, "[" + std::to_string(alice) + "]").pairs[0].items.Count(), 3u);
    // Her other profile's location 2 is not locked, and not hers to use here.
    const auto foreign = ReadOutput<Corvex::WWCallOutput_MoveItems>(Call(
        "/game/item/moveItem", {{"sessionID", session}, {"itemIDs", ListOf({other})}, {"itemLocationIDs", "[1]"}}));
    ASSERT_EQ(foreign.requestResults.Count(), 1u);
    // Ownership goes by the selected profile and not by the account, so an item of alice's other
    // profile is answered like a stranger's.
    EXPECT_EQ(foreign.requestResults[0], 2);
}

} // namespace
} // namespace itemcalls_test
