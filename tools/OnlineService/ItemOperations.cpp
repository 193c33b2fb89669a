// ItemCalls' item operations: moves between a profile's locations and the
// definition search by category. Every item named must be the caller's
// selected profile's and every target location that profile's; a location
// that holds its capacity takes no more. What changes raises the item's
// version, comes back in the reply and reaches the owner's session as an
// "ItemInstanceMessage", as a grant does.
#include <algorithm>
#include <charconv>
#include <climits>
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

} // namespace itemops

void ItemCalls::TellOwner(int64_t accountId, const std::vector<ItemRow>& changed, TimePoint now)
{
    for (const ItemRow& item : changed) {
        Corvex::JsonStream::WriteStream stream;
        if (itemcalls::InstanceOf(item).WriteJson(true, stream)) {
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

} // namespace OnlineService
