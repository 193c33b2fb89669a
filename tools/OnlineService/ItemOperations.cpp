// ItemCalls' item operations: moves between a profile's locations and the
// definition search by category. Every item named must be the caller's
// selected profile's and every target location that profile's; a location
// that holds its capacity takes no more. What changes raises the item's
// version, comes back in the reply and reaches the owner's session as an
// "ItemInstanceMessage", as a grant does.
#include <algorithm>
#include <charconv>
#include <climits>
#include <ctime>
#include <set>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/RecordForms.h"
#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/ItemCalls.h"
#include "tools/OnlineService/ItemCallsInternal.h"
#include "tools/OnlineService/KeyLists.h"

namespace OnlineService {

namespace itemops {

constexpr int32_t kAnswered = 0;
constexpr int32_t kNotAnswered = 1;
// Most category IDs one search may name.
constexpr size_t kMaxSearchCategories = kMaxItemCategories;

// A form value that is a decimal 32-bit integer: an optional "-" and digits
// without a leading zero, nothing else.
bool ParseInt32(const std::string* text, int32_t& value)
{
    if (text == nullptr || text->empty()) return false;
    const char* first = text->data();
    const char* last = first + text->size();
    const char* digits = *first == '-' ? first + 1 : first;
    if (digits == last || (*digits == '0' && last - digits > 1) || (*digits == '0' && digits != first)) return false;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// [result, [per-request result...], [item...]]
std::string MoveReply(int32_t result, const std::vector<int32_t>& outcomes, const std::vector<ItemRow>& items)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        if (!stream.WriteInt32(result)) return false;
        bool nested = true;
        if (!stream.BeginArray(nested)) return false;
        for (const int32_t outcome : outcomes) {
            if (!stream.WriteInt32(outcome)) return false;
        }
        if (!stream.EndArray(nested)) return false;
        NetworkArray<Corvex::ItemInstance> instances;
        for (const ItemRow& item : items) instances.PushBack(itemcalls::InstanceOf(item));
        return Corvex::RecordForms::WriteListJson(true, stream, instances);
    });
    return itemcalls::JsonText(stream);
}

// A form value that is a decimal 64-bit integer, read as the lists are.
bool ParseInt64(const std::string* text, int64_t& value)
{
    std::vector<int64_t> one;
    std::string reason;
    if (text == nullptr || text->empty() || text->find_first_of("[],") != std::string::npos ||
        !ParseIdList("[" + *text + "]", 1, one, reason) || one.size() != 1) {
        return false;
    }
    value = one[0];
    return true;
}

// The per-request outcomes of charges and detaching.
enum Outcome : int32_t {
    kDone = 0,
    kNotOwned = 2,   // no such item, or not the caller's selected profile's
    kNoLocation = 3, // detach: the profile has no such location
    kOtherKind = 4,  // charges: items of different definitions
    kSameItem = 5,   // charges: an item given to itself
    kFull = 6,       // detach: the location holds its capacity
    kLocked = 7,     // the item's location or the target is locked
    kBadCharges = 8, // charges not within what the item holds
};

// The statuses of one sale (the client keeps 0 and 2 to 6).
enum SaleStatus : int32_t {
    kSold = 0,
    kSaleNotOwned = 2, // no such item, or not the caller's
    kSaleTwice = 3,    // the receiving item itself, or an item named twice
    kSaleNowhere = 4,  // the receiving item is not the caller's: nothing is sold
    kSaleLocked = 5,   // in a locked location
};
// A recharge's one result (the client reads -1 to 7).
enum RechargeResult : int32_t {
    kRecharged = 0,
    kRechargeNotOwned = 2,  // the target or a source not the caller's, or no source
    kRechargeSameItem = 3,  // the target among the sources, or a source twice
    kRechargeOtherKind = 4, // a source of another definition than the target
    kRechargeLocked = 5,
    kRechargeTooMany = 6, // more charges than an item may hold
};

// The most charges an item may hold: well inside 64 bits, so that sums
// cannot overflow.
constexpr int64_t kMaxCharges = int64_t(1) << 40;

void WriteInts(Corvex::JsonStream::WriteStream& stream, const std::vector<int64_t>& values, bool& written)
{
    bool nested = true;
    written = written && stream.BeginArray(nested);
    for (const int64_t value : values) written = written && stream.WriteInt64(value);
    written = written && stream.EndArray(nested);
}

bool WriteItems(Corvex::JsonStream::WriteStream& stream, const std::vector<ItemRow>& items)
{
    NetworkArray<Corvex::ItemInstance> instances;
    for (const ItemRow& item : items) instances.PushBack(itemcalls::InstanceOf(item));
    return Corvex::RecordForms::WriteListJson(true, stream, instances);
}

// Keeps each changed item once, as it ends; a removed one leaves the list.
void Keep(std::vector<ItemRow>& changed, const ItemRow& item)
{
    for (ItemRow& kept : changed) {
        if (kept.id == item.id) {
            kept = item;
            return;
        }
    }
    changed.push_back(item);
}
void Drop(std::vector<ItemRow>& changed, int64_t id)
{
    changed.erase(std::remove_if(changed.begin(), changed.end(), [&](const ItemRow& item) { return item.id == id; }),
                  changed.end());
}

} // namespace itemops

void ItemCalls::TellOwner(int64_t accountId, const std::vector<ItemRow>& changed, TimePoint now)
{
    for (const ItemRow& item : changed) {
        // The message's one field is the item: the body is [item].
        Corvex::JsonStream::WriteStream stream;
        if (stream.WriteRecord(true, [&] { return itemcalls::InstanceOf(item).WriteJson(true, stream); })) {
            m_handler.QueueToAccount(accountId, "ItemInstanceMessage", itemcalls::JsonText(stream), now);
        }
    }
}

void ItemCalls::MoveItems(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "moveItem (session " + std::to_string(caller.serial) + ")";
    const size_t bound = m_handler.Settings().items.maxOperationRequests;
    std::vector<int64_t> ids, locations;
    std::string reason;
    const std::pair<const char*, std::vector<int64_t>*> lists[] = {{"itemIDs", &ids}, {"itemLocationIDs", &locations}};
    for (const auto& [name, values] : lists) {
        const std::string* text = form.Find(name);
        if (text == nullptr || !ParseIdList(*text, bound, *values, reason)) {
            m_handler.Refuse(respond, FailureCode::BadRequest,
                             who + ": " + name + ": " + (text == nullptr ? "missing" : reason));
            return;
        }
    }
    if (ids.empty() || ids.size() != locations.size()) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": not one location per item");
        return;
    }
    // Location IDs travel as unsigned 32-bit numbers (-1 as 4294967295).
    std::vector<ItemMove> moves;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (locations[i] < 0 || locations[i] > int64_t(UINT32_MAX)) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": itemLocationIDs: beyond 32 bits");
            return;
        }
        moves.push_back({ids[i], static_cast<int32_t>(static_cast<uint32_t>(locations[i]))});
    }
    std::vector<ItemMoveOutcome> outcomes;
    std::vector<ItemRow> changed;
    if (caller.selectedProfile < 0) {
        // No profile: none of the items is the caller's.
        outcomes.assign(moves.size(), ItemMoveOutcome::NotOwned);
    } else if (!m_handler.m_store.MoveItems(caller.selectedProfile, moves, outcomes, changed, reason)) {
        m_handler.Log(who + ": the store failed: " + reason);
        itemcalls::Answer(respond, itemops::MoveReply(itemops::kNotAnswered,
                                                      std::vector<int32_t>(moves.size(), itemops::kNotAnswered), {}));
        return;
    }
    std::vector<int32_t> results;
    for (const ItemMoveOutcome outcome : outcomes) results.push_back(static_cast<int32_t>(outcome));
    m_handler.Log(who + ": moved " + std::to_string(changed.size()) + " of " + std::to_string(moves.size()) +
                  " items of profile " + std::to_string(caller.selectedProfile));
    TellOwner(caller.accountId, changed, caller.now);
    itemcalls::Answer(respond, itemops::MoveReply(itemops::kAnswered, results, changed));
}

void ItemCalls::DefinitionsByCategory(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "getItemDefinitionByCategory (session " + std::to_string(caller.serial) + ")";
    int32_t minLevel = 0, maxLevel = 0, descent = 0;
    std::vector<int64_t> categories;
    std::string reason;
    const std::string* categoryText = form.Find("categoryIDs");
    const std::string* sortBy = form.Find("sortBy");
    const char* bad =
        !itemops::ParseInt32(form.Find("minLevel"), minLevel)   ? "minLevel"
        : !itemops::ParseInt32(form.Find("maxLevel"), maxLevel) ? "maxLevel"
        : !itemops::ParseInt32(form.Find("descent"), descent)   ? "descent"
        : sortBy == nullptr                                     ? "sortBy"
        : categoryText == nullptr || !ParseIdList(*categoryText, itemops::kMaxSearchCategories, categories, reason)
            ? "categoryIDs"
            : nullptr;
    if (bad != nullptr) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": " + bad + ": missing or malformed");
        return;
    }
    // The level of a definition is its value; the definitions have no cost
    // or durability of their own, so those orders fall back to the ID, as
    // does a field the service does not know.
    const std::set<int64_t> wanted(categories.begin(), categories.end());
    std::vector<const ItemDefinitionEntry*> found;
    for (const ItemDefinitionEntry& entry : m_handler.Settings().items.catalog.definitions) {
        if ((wanted.empty() || wanted.count(entry.categoryId) != 0) && entry.value >= minLevel &&
            entry.value <= maxLevel) {
            found.push_back(&entry);
        }
    }
    const bool byLevel = *sortBy == "level";
    std::sort(found.begin(), found.end(), [&](const ItemDefinitionEntry* a, const ItemDefinitionEntry* b) {
        if (byLevel && a->value != b->value) return a->value < b->value;
        return a->id < b->id;
    });
    if (descent != 0) std::reverse(found.begin(), found.end());
    NetworkArray<Corvex::ItemDefinition> definitions;
    for (const ItemDefinitionEntry* entry : found) definitions.PushBack(itemcalls::DefinitionOf(*entry));
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(itemops::kAnswered) && Corvex::RecordForms::WriteListJson(true, stream, definitions);
    });
    itemcalls::Answer(respond, itemcalls::JsonText(stream));
}

bool ItemCalls::ParseBatch(const std::string& who, const FormParameters& form,
                           std::initializer_list<std::pair<const char*, std::vector<int64_t>*>> lists,
                           const Responder& respond)
{
    const size_t bound = m_handler.Settings().items.maxOperationRequests;
    std::string reason;
    size_t count = 0;
    for (const auto& [name, values] : lists) {
        const std::string* text = form.Find(name);
        if (text == nullptr || !ParseIdList(*text, bound, *values, reason)) {
            m_handler.Refuse(respond, FailureCode::BadRequest,
                             who + ": " + name + ": " + (text == nullptr ? "missing" : reason));
            return false;
        }
        if (count == 0) count = values->size();
        if (values->empty() || values->size() != count) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": not one value per request in " + name);
            return false;
        }
    }
    return true;
}

void ItemCalls::MoveCharges(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "moveCharges (session " + std::to_string(caller.serial) + ")";
    std::vector<int64_t> profiles, to, from, charges, deletes;
    if (!ParseBatch(who, form,
                    {{"profileIDs", &profiles},
                     {"toItemIDs", &to},
                     {"fromItemIDs", &from},
                     {"charges", &charges},
                     {"deletes", &deletes}},
                    respond)) {
        return;
    }
    for (const int64_t flag : deletes) {
        if (flag != 0 && flag != 1) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": deletes: not 0 or 1");
            return;
        }
    }
    const size_t count = to.size();
    std::vector<int64_t> results, toValues, fromValues;
    std::vector<ItemRow> changed;
    const auto edit = [&](ItemEdit& items) {
        results.clear();
        toValues.clear();
        fromValues.clear();
        changed.clear();
        for (size_t i = 0; i < count && !items.failed; ++i) {
            ItemRow receiving, giving;
            ItemLocationRow where;
            int32_t outcome = itemops::kDone;
            if (profiles[i] != caller.selectedProfile || !items.FindItem(to[i], receiving) ||
                !items.FindItem(from[i], giving)) {
                outcome = itemops::kNotOwned;
            } else if (receiving.id == giving.id) {
                outcome = itemops::kSameItem;
            } else if (receiving.definitionId != giving.definitionId) {
                outcome = itemops::kOtherKind;
            } else if ((items.FindLocation(receiving.locationId, where) && where.locked) ||
                       (items.FindLocation(giving.locationId, where) && where.locked)) {
                outcome = itemops::kLocked;
            } else if (charges[i] < 1 || charges[i] > giving.charges ||
                       receiving.charges + charges[i] > itemops::kMaxCharges) {
                outcome = itemops::kBadCharges;
            }
            results.push_back(outcome);
            if (outcome != itemops::kDone) {
                toValues.push_back(-1);
                fromValues.push_back(-1);
                continue;
            }
            items.SetCharges(receiving.id, receiving.charges + charges[i]);
            if (giving.charges == charges[i] && deletes[i] == 1) {
                items.Remove(giving.id);
                itemops::Drop(changed, giving.id);
            } else {
                items.SetCharges(giving.id, giving.charges - charges[i]);
                if (items.FindItem(giving.id, giving)) itemops::Keep(changed, giving);
            }
            if (items.FindItem(receiving.id, receiving)) itemops::Keep(changed, receiving);
            toValues.push_back(receiving.charges);
            fromValues.push_back(giving.charges - (giving.charges == charges[i] && deletes[i] == 1 ? charges[i] : 0));
        }
        return true;
    };
    std::string reason;
    const bool edited =
        caller.selectedProfile >= 0 && m_handler.m_store.EditItems(caller.selectedProfile, edit, reason);
    if (!edited) {
        if (caller.selectedProfile >= 0) m_handler.Log(who + ": the store failed: " + reason);
        results.assign(count, caller.selectedProfile >= 0 ? itemops::kNotAnswered : itemops::kNotOwned);
        toValues.assign(count, -1);
        fromValues.assign(count, -1);
        changed.clear();
    }
    TellOwner(caller.accountId, changed, caller.now);
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        bool written = stream.WriteInt32(edited ? itemops::kAnswered : itemops::kNotAnswered);
        itemops::WriteInts(stream, results, written);
        itemops::WriteInts(stream, toValues, written);
        itemops::WriteInts(stream, fromValues, written);
        return written && itemops::WriteItems(stream, changed);
    });
    itemcalls::Answer(respond, itemcalls::JsonText(stream));
}

void ItemCalls::DetachItems(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "detachItems (session " + std::to_string(caller.serial) + ")";
    std::vector<int64_t> ids, charges, locations;
    if (!ParseBatch(who, form, {{"itemIDs", &ids}, {"itemCharges", &charges}, {"itemLocations", &locations}},
                    respond)) {
        return;
    }
    for (const int64_t location : locations) {
        if (location < INT32_MIN || location > INT32_MAX) {
            m_handler.Refuse(respond, FailureCode::BadRequest, who + ": itemLocations: beyond 32 bits");
            return;
        }
    }
    std::vector<int64_t> results;
    std::vector<ItemRow> changed;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const auto edit = [&](ItemEdit& items) {
        results.clear();
        changed.clear();
        for (size_t i = 0; i < ids.size() && !items.failed; ++i) {
            const int32_t target = static_cast<int32_t>(locations[i]);
            ItemRow item;
            ItemLocationRow source, into;
            int32_t outcome = itemops::kDone;
            if (!items.FindItem(ids[i], item)) {
                outcome = itemops::kNotOwned;
            } else if (!items.FindLocation(target, into)) {
                outcome = itemops::kNoLocation;
            } else if (into.locked || (items.FindLocation(item.locationId, source) && source.locked)) {
                outcome = itemops::kLocked;
            } else if (charges[i] < 1 || charges[i] >= item.charges) {
                // The item keeps at least one charge: detaching all of it is a move.
                outcome = itemops::kBadCharges;
            } else if (items.CountIn(target) >= into.capacity) {
                outcome = itemops::kFull;
            }
            results.push_back(outcome);
            if (outcome != itemops::kDone) continue;
            items.SetCharges(item.id, item.charges - charges[i]);
            if (items.FindItem(item.id, item)) itemops::Keep(changed, item);
            ItemRow made;
            items.Add(item.definitionId, target, charges[i], now, made);
            itemops::Keep(changed, made);
        }
        return true;
    };
    std::string reason;
    const bool edited =
        caller.selectedProfile >= 0 && m_handler.m_store.EditItems(caller.selectedProfile, edit, reason);
    if (!edited) {
        if (caller.selectedProfile >= 0) m_handler.Log(who + ": the store failed: " + reason);
        results.assign(ids.size(), caller.selectedProfile >= 0 ? itemops::kNotAnswered : itemops::kNotOwned);
        changed.clear();
    }
    TellOwner(caller.accountId, changed, caller.now);
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        bool written = stream.WriteInt32(edited ? itemops::kAnswered : itemops::kNotAnswered);
        itemops::WriteInts(stream, results, written);
        return written && itemops::WriteItems(stream, changed);
    });
    itemcalls::Answer(respond, itemcalls::JsonText(stream));
}

void ItemCalls::SellItems(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "itemSell (session " + std::to_string(caller.serial) + ")";
    int64_t receiver = -1;
    std::vector<int64_t> ids;
    if (!itemops::ParseInt64(form.Find("receiveSupplyInstance"), receiver)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": receiveSupplyInstance: missing or malformed");
        return;
    }
    if (!ParseBatch(who, form, {{"itemInstIDs", &ids}}, respond)) return;
    const ItemCatalog& catalog = m_handler.Settings().items.catalog;
    struct Sale {
        int32_t status;
        int32_t value;
        int64_t id;
    };
    std::vector<Sale> sales;
    std::vector<ItemRow> changed;
    const auto edit = [&](ItemEdit& items) {
        sales.clear();
        changed.clear();
        ItemRow receiving;
        ItemLocationRow where;
        const bool canReceive =
            items.FindItem(receiver, receiving) && !(items.FindLocation(receiving.locationId, where) && where.locked);
        std::set<int64_t> named;
        bool anySold = false;
        for (const int64_t id : ids) {
            ItemRow item;
            int32_t status = itemops::kSold;
            int64_t value = 0;
            if (!canReceive) {
                // The supply has nowhere to go: nothing is sold.
                status = itemops::kSaleNowhere;
            } else if (id == receiver || !named.insert(id).second) {
                status = itemops::kSaleTwice;
            } else if (!items.FindItem(id, item)) {
                status = itemops::kSaleNotOwned;
            } else if (items.FindLocation(item.locationId, where) && where.locked) {
                status = itemops::kSaleLocked;
            } else {
                const ItemDefinitionEntry* definition = catalog.FindDefinition(item.definitionId);
                value = std::clamp<int64_t>(int64_t(definition ? definition->value : 0) * item.charges, 0,
                                            std::min<int64_t>(INT32_MAX, itemops::kMaxCharges - receiving.charges));
                receiving.charges += value;
                items.Remove(item.id);
                anySold = true;
            }
            sales.push_back({status, static_cast<int32_t>(value), id});
        }
        if (anySold) {
            items.SetCharges(receiving.id, receiving.charges);
            if (items.FindItem(receiving.id, receiving)) changed.push_back(receiving);
        }
        return true;
    };
    std::string reason;
    const bool edited =
        caller.selectedProfile >= 0 && m_handler.m_store.EditItems(caller.selectedProfile, edit, reason);
    if (!edited) {
        if (caller.selectedProfile >= 0) m_handler.Log(who + ": the store failed: " + reason);
        sales.clear();
        for (const int64_t id : ids) {
            sales.push_back({caller.selectedProfile >= 0 ? itemops::kNotAnswered : itemops::kSaleNotOwned, 0, id});
        }
        changed.clear();
    }
    const size_t notOwned = static_cast<size_t>(std::count_if(
        sales.begin(), sales.end(), [](const Sale& sale) { return sale.status == itemops::kSaleNotOwned; }));
    if (notOwned != 0) {
        m_handler.Log(who + ": refused to sell " + std::to_string(notOwned) + " of " + std::to_string(ids.size()) +
                      " items: not the caller's");
    }
    TellOwner(caller.accountId, changed, caller.now);
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        bool written = stream.WriteInt32(edited ? itemops::kAnswered : itemops::kNotAnswered);
        bool nested = true;
        written = written && stream.BeginArray(nested);
        for (const Sale& sale : sales) {
            written = written && stream.WriteRecord(true, [&] {
                return stream.WriteInt32(sale.status) && stream.WriteInt32(sale.value) &&
                       stream.WriteUInt64(static_cast<uint64_t>(sale.id));
            });
        }
        return written && stream.EndArray(nested);
    });
    itemcalls::Answer(respond, itemcalls::JsonText(stream));
}

void ItemCalls::RechargeItem(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "rechargeItem (session " + std::to_string(caller.serial) + ")";
    int64_t target = -1;
    std::vector<int64_t> sources;
    std::string reason;
    const std::string* list = form.Find("sourceIDs");
    if (list == nullptr || !ParseIdList(*list, m_handler.Settings().items.maxOperationRequests, sources, reason) ||
        !itemops::ParseInt64(form.Find("targetID"), target)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": sourceIDs or targetID: missing or malformed");
        return;
    }
    int32_t result = itemops::kRecharged;
    std::vector<ItemRow> changed;
    const auto edit = [&](ItemEdit& items) {
        changed.clear();
        ItemRow charged;
        ItemLocationRow where;
        std::vector<ItemRow> given;
        std::set<int64_t> named;
        result = sources.empty() || !items.FindItem(target, charged) ? itemops::kRechargeNotOwned : itemops::kRecharged;
        for (size_t i = 0; i < sources.size() && result == itemops::kRecharged; ++i) {
            ItemRow source;
            if (!items.FindItem(sources[i], source)) {
                result = itemops::kRechargeNotOwned;
            } else if (source.id == target || !named.insert(source.id).second) {
                result = itemops::kRechargeSameItem;
            } else if (source.definitionId != charged.definitionId) {
                result = itemops::kRechargeOtherKind;
            } else if (items.FindLocation(source.locationId, where) && where.locked) {
                result = itemops::kRechargeLocked;
            } else if (charged.charges + source.charges > itemops::kMaxCharges) {
                result = itemops::kRechargeTooMany;
            } else {
                charged.charges += source.charges;
                given.push_back(source);
            }
        }
        if (result == itemops::kRecharged && items.FindLocation(charged.locationId, where) && where.locked) {
            result = itemops::kRechargeLocked;
        }
        // All or nothing: a recharge refused for one source takes none.
        if (result != itemops::kRecharged) return false;
        for (const ItemRow& source : given) items.Remove(source.id);
        items.SetCharges(charged.id, charged.charges);
        if (items.FindItem(charged.id, charged)) changed.push_back(charged);
        return true;
    };
    const bool edited =
        caller.selectedProfile >= 0 && m_handler.m_store.EditItems(caller.selectedProfile, edit, reason);
    if (!edited) {
        if (!reason.empty()) {
            m_handler.Log(who + ": the store failed: " + reason);
            result = itemops::kNotAnswered;
        } else if (caller.selectedProfile < 0) {
            result = itemops::kRechargeNotOwned;
        }
        changed.clear();
    }
    TellOwner(caller.accountId, changed, caller.now);
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result) && itemops::WriteItems(stream, changed); });
    itemcalls::Answer(respond, itemcalls::JsonText(stream));
}

} // namespace OnlineService
