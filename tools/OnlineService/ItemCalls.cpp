/*
 * Answers the inventory, definition and category lookups, grants items for the operator, and
 * builds the records that the item calls share. Store rows and catalog entries are converted to
 * client records, which are then written into one JSON record whose first field is the result. A
 * malformed ID list is refused outright, while a store failure is an ordinary reply with result 1.
 * The class holds nothing but a reference to the handler, through which it reaches the store, the
 * settings and the sessions.
 */
#include "tools/OnlineService/ItemCalls.h"

#include <climits>
#include <ctime>
#include <set>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/RecordForms.h"
#include "corvex/internal/core/TradeRecords.h"
#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/ItemCallsInternal.h"
#include "tools/OnlineService/KeyLists.h"

namespace OnlineService {

namespace itemcalls {

constexpr int32_t kAnswered = 0;
constexpr int32_t kNotAnswered = 1;

std::string JsonText(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// The length goes along with the pointer, so the conversion does not depend on a terminator.
Corvex::WideString WideOf(const std::string& utf8)
{
    Corvex::WideString wide;
    Corvex::NarrowString(utf8.data(), static_cast<uint32_t>(utf8.size())).ToWide(wide);
    return wide;
}

void Answer(const Responder& respond, std::string body)
{
    WebReply reply;
    reply.body = std::move(body);
    respond(std::move(reply));
}

// Writes a result followed by empty lists, so that a failure has the same shape as a success:
// result 1 with two lists gives [1,[],[]]. The element type is there only to name an array type;
// the arrays are empty, so the lambda has no element to write.
std::string ResultOnly(int32_t result, size_t lists)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        bool written = stream.WriteInt32(result);
        for (size_t i = 0; written && i < lists; ++i) {
            written = stream.WriteRecordArray(NetworkArray<Corvex::ItemCategory>(),
                                              [](const Corvex::ItemCategory&) { return true; });
        }
        return written;
    });
    return JsonText(stream);
}

// What the client knows of an item: its IDs, version, owner, charges (the
// fourth 64-bit member) and location;
// the values the service does not use keep the record's defaults (in no
// trade). The durability type is 0, not the record's -1: an enumeration
// travels as one unsigned byte, so -1 would reach the client as 255 (an
// unknown value it logs) and could not go into its binary offline copy.
Corvex::ItemInstance InstanceOf(const ItemRow& row)
{
    Corvex::ItemInstance item;
    item.firstValue64 = row.id;
    item.secondValue64 = row.version;
    item.definition.definitionId = row.definitionId;
    item.thirdValue64 = row.ownerId;
    item.zeroValue64 = row.charges;
    item.durabilityType = 0;
    item.value32 = row.locationId;
    item.fifthValue64 = -1;
    return item;
}

// A definition: name, description, key, not tradable, its category, its
// value, and the location its granted items go to.
Corvex::ItemDefinition DefinitionOf(const ItemDefinitionEntry& entry)
{
    Corvex::ItemDefinition definition;
    definition.definitionId = entry.id;
    definition.wideText = WideOf(entry.name);
    definition.secondWideText = WideOf(entry.description);
    definition.narrowText = Corvex::NarrowString(entry.key.data(), static_cast<uint32_t>(entry.key.size()));
    definition.boolFlag = false;
    definition.value32 = entry.categoryId;
    definition.secondValue32 = entry.value;
    definition.values.PushBack(entry.locationId);
    return definition;
}

// A location: any item may go there (restriction -1), up to its capacity
// (the limit says the same).
Corvex::ItemLocation LocationOf(const ItemLocationRow& row)
{
    Corvex::ItemLocation location;
    location.kind = row.kind;
    location.version = row.version;
    location.locationID = row.locationId;
    location.restrictionValue = -1;
    location.capacity = row.capacity;
    location.limit = row.capacity;
    location.locked = row.locked;
    return location;
}

// The locations a profile gets with its first item.
std::vector<ItemLocationRow> DefaultLocations(const ItemCatalog& catalog)
{
    // GetInventory shows these same rows for a profile with no stored locations, so the client
    // sees the places its first item can go to before the store has any.
    std::vector<ItemLocationRow> rows;
    for (const ItemLocationEntry& entry : catalog.locations) {
        ItemLocationRow row;
        row.locationId = entry.id;
        row.kind = entry.kind;
        row.version = 1;
        row.capacity = entry.capacity;
        rows.push_back(row);
    }
    return rows;
}

Corvex::ItemCategory CategoryOf(const ItemCategoryEntry& entry)
{
    Corvex::ItemCategory category;
    category.categoryID = entry.id;
    category.firstText = WideOf(entry.name);
    category.value32 = entry.value;
    category.secondText = WideOf(entry.description);
    return category;
}

} // namespace itemcalls

ItemCalls::ItemCalls(CallHandler& handler) : m_handler(handler) {}

// Handle must have a branch for each path listed here, apart from the definitions lookup, which is
// its fallback.
bool ItemCalls::IsItemCall(std::string_view path)
{
    return path == "/game/item/getInventoryByProfileIDs" || path == "/game/item/getItemDefinitionByIDs" ||
           path == kSignItemsPath || path == kMoveItemPath || path == kDefinitionsByCategoryPath ||
           path == kMoveChargesPath || path == kDetachItemsPath || path == kItemSellPath || path == kRechargeItemPath;
}

void ItemCalls::Handle(const std::string& path, const ItemCaller& caller, const FormParameters& form,
                       const Responder& respond)
{
    if (path == "/game/item/getInventoryByProfileIDs") {
        GetInventory(caller, form, respond);
    } else if (path == kSignItemsPath) {
        SignItems(caller, form, respond);
    } else if (path == kMoveItemPath) {
        MoveItems(caller, form, respond);
    } else if (path == kDefinitionsByCategoryPath) {
        DefinitionsByCategory(caller, form, respond);
    } else if (path == kMoveChargesPath) {
        MoveCharges(caller, form, respond);
    } else if (path == kDetachItemsPath) {
        DetachItems(caller, form, respond);
    } else if (path == kItemSellPath) {
        SellItems(caller, form, respond);
    } else if (path == kRechargeItemPath) {
        RechargeItem(caller, form, respond);
    } else {
        // Whatever matched no branch above is read as a definitions lookup. A path added to
        // IsItemCall without a branch here would be refused for lacking itemdefIDs, or answered
        // with definitions.
        GetDefinitions(caller, form, respond);
    }
}

// Collects two lists in one pass over the IDs, items for each known profile and locations for the
// caller's own, and writes the reply only once the store has answered for them all.
void ItemCalls::GetInventory(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "getInventoryByProfileIDs (session " + std::to_string(caller.serial) + ")";
    const std::string* list = form.Find("profileIDs");
    std::vector<int64_t> ids;
    std::string reason;
    // The bound on the number of IDs comes from the settings and limits how many store lookups one
    // call can cause.
    if (list == nullptr || !ParseIdList(*list, m_handler.Settings().items.maxInventoryProfiles, ids, reason)) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": profileIDs: " + (list == nullptr ? "missing" : reason));
        return;
    }
    OnlineStore& store = m_handler.m_store;
    const std::vector<ItemLocationRow> defaults = itemcalls::DefaultLocations(m_handler.Settings().items.catalog);
    NetworkArray<Corvex::ItemsByProfileIDPair> pairs;
    // The locations of the caller's own profiles: [profile ID, [location...]].
    std::vector<std::pair<int32_t, NetworkArray<Corvex::ItemLocation>>> tuples;
    // The set removes repeats and sorts: "9,4,9" is answered as 4, then 9.
    for (const int64_t id : std::set<int64_t>(ids.begin(), ids.end())) {
        // The reply names profiles in 32 bits: a larger ID is no profile.
        if (id < 0 || id > INT32_MAX) continue;
        ProfileRow profile;
        std::vector<ItemRow> items;
        std::vector<ItemLocationRow> locations;
        // A false return with an empty reason means there is no such profile, which is skipped.
        // Text in the reason means the store failed, which ends the call.
        if (!store.FindProfileById(id, profile, reason) && reason.empty()) continue;
        if (!reason.empty() || !store.ListItems(id, items, locations, reason)) {
            m_handler.Log(who + ": the store failed: " + reason);
            // What was gathered for earlier profiles is dropped, so the client gets either the
            // full answer or two empty lists, not a part that looks complete.
            itemcalls::Answer(respond, itemcalls::ResultOnly(itemcalls::kNotAnswered, 2));
            return;
        }
        Corvex::ItemsByProfileIDPair pair;
        pair.profileId = id;
        for (const ItemRow& item : items) pair.items.PushBack(itemcalls::InstanceOf(item));
        pairs.PushBack(pair);
        // The items of another account's profile are already in pairs at this point; only its
        // locations are held back.
        if (profile.accountId != caller.accountId) continue;
        NetworkArray<Corvex::ItemLocation> held;
        for (const ItemLocationRow& location : locations.empty() ? defaults : locations) {
            held.PushBack(itemcalls::LocationOf(location));
        }
        // The cast loses nothing, since IDs outside 0 to INT32_MAX were skipped at the top of the
        // loop.
        tuples.emplace_back(static_cast<int32_t>(id), std::move(held));
    }
    // If the caller owns profile 4 but not 9, asking for both gives [0, [[4,[items]],[9,[items]]],
    // [[4,[locations]]]]. The two lists can differ in length, so a reader must match them by
    // profile ID and not by position.
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        if (!stream.WriteInt32(itemcalls::kAnswered) || !Corvex::WriteItemsByProfileIDPairArray(true, stream, pairs)) {
            return false;
        }
        // BeginArray and EndArray are given the same flag, so it has to outlive the loop between
        // them.
        bool nested = true;
        if (!stream.BeginArray(nested)) return false;
        for (const auto& tuple : tuples) {
            const bool written = stream.WriteRecord(true, [&] {
                return stream.WriteInt32(tuple.first) && Corvex::RecordForms::WriteListJson(true, stream, tuple.second);
            });
            if (!written) return false;
        }
        return stream.EndArray(nested);
    });
    itemcalls::Answer(respond, itemcalls::JsonText(stream));
}

// Needs only the catalog in the settings, not the store, so it has no result 1: a well-formed list
// is answered with 0 even if none of its IDs is known.
void ItemCalls::GetDefinitions(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string* list = form.Find("itemdefIDs");
    std::vector<int64_t> ids;
    std::string reason;
    if (list == nullptr || !ParseIdList(*list, m_handler.Settings().items.maxDefinitionKeys, ids, reason)) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         "getItemDefinitionByIDs (session " + std::to_string(caller.serial) +
                             "): itemdefIDs: " + (list == nullptr ? "missing" : reason));
        return;
    }
    NetworkArray<Corvex::ItemDefinition> definitions;
    for (const int64_t id : std::set<int64_t>(ids.begin(), ids.end())) {
        // The range is checked before the ID is narrowed for the lookup. Without this, 4294967301
        // would wrap to 5 and be answered with definition 5.
        if (id < 0 || id > INT32_MAX) continue;
        const ItemDefinitionEntry* entry = m_handler.Settings().items.catalog.FindDefinition(static_cast<int32_t>(id));
        if (entry != nullptr) definitions.PushBack(itemcalls::DefinitionOf(*entry));
    }
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(itemcalls::kAnswered) && Corvex::RecordForms::WriteListJson(true, stream, definitions);
    });
    itemcalls::Answer(respond, itemcalls::JsonText(stream));
}

// Takes neither caller nor form, as this call has no session. Categories keep the order of the
// catalog, and an empty catalog gives an empty list with result 0.
void ItemCalls::AnswerCategories(const Responder& respond)
{
    NetworkArray<Corvex::ItemCategory> categories;
    for (const ItemCategoryEntry& entry : m_handler.Settings().items.catalog.categories) {
        categories.PushBack(itemcalls::CategoryOf(entry));
    }
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(itemcalls::kAnswered) && Corvex::RecordForms::WriteListJson(true, stream, categories);
    });
    itemcalls::Answer(respond, itemcalls::JsonText(stream));
}

// Finds the definition, the account and a profile to own the item, stores the item, and only then
// queues the message, so a client is not told of an item the store turned down. The item parameter
// is written only on success.
bool ItemCalls::GrantItem(const std::string& accountName, int32_t definitionId, TimePoint now, ItemRow& item,
                          std::string& reason)
{
    const ItemCatalog& catalog = m_handler.Settings().items.catalog;
    const ItemDefinitionEntry* definition = catalog.FindDefinition(definitionId);
    if (definition == nullptr) {
        reason = "no such item definition";
        return false;
    }
    OnlineStore& store = m_handler.m_store;
    AccountRow account;
    if (!store.FindAccount(accountName, account, reason)) {
        // An empty reason after a failed lookup means the account was not found; the operator
        // needs a text either way.
        if (reason.empty()) reason = "no such account";
        return false;
    }
    // The profile the player plays now, else the account's first one.
    int64_t profileId = -1;
    const auto online = m_handler.m_sessionOfAccount.find(account.id);
    if (online != m_handler.m_sessionOfAccount.end()) {
        // at() throws if the serial is unknown, so m_sessionOfAccount must name only sessions that
        // are still in m_sessions.
        profileId = m_handler.m_sessions.at(online->second)->selectedProfile;
    }
    // Reached with -1 both when the account is offline and when it is online without a selected
    // profile.
    if (profileId < 0) {
        std::vector<ProfileRow> profiles;
        if (!store.ListProfiles(account.id, profiles, reason)) return false;
        if (profiles.empty()) {
            reason = "the account has no profile";
            return false;
        }
        profileId = profiles.front().id;
    }
    ItemRow made;
    // The default locations go along with each grant, as this method does not check whether the
    // profile already has any. The item's time is wall-clock seconds, while now serves only the
    // message queue.
    if (!store.AddItem(profileId, definitionId, definition->locationId, itemcalls::DefaultLocations(catalog),
                       static_cast<int64_t>(std::time(nullptr)), made, reason)) {
        // AddItem failing without a reason is how the store reports a full location.
        if (reason.empty()) reason = "the item's location is full";
        m_handler.Log("no item of definition " + std::to_string(definitionId) + " for profile " +
                      std::to_string(profileId) + ": " + reason);
        return false;
    }
    m_handler.Log("granted item " + std::to_string(made.id) + " of definition " + std::to_string(definitionId) +
                  " to profile " + std::to_string(profileId));
    // The owner hears of it at once when online, else at its next login.
    // The message's one field is the item: the body is [item].
    Corvex::JsonStream::WriteStream stream;
    // The item is already stored here. If its record cannot be written, the grant still succeeds
    // and only the message is left out.
    if (stream.WriteRecord(true, [&] { return itemcalls::InstanceOf(made).WriteJson(true, stream); })) {
        m_handler.QueueToProfile(profileId, "ItemInstanceMessage", itemcalls::JsonText(stream), now);
    }
    item = made;
    return true;
}

} // namespace OnlineService
