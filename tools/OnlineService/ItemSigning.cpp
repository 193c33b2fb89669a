// ItemCalls::SignItems: the service's signature over a player's offline
// item record, so that the client may trust the copy it reads back from
// disk while the service cannot be reached.
//
// The client sends the record's JSON text ("items": [version, owner,
// definitions, locations, instances, categories, moved item IDs], as its
// own writer writes it). The service reads it, writes it again with the
// same writer and takes it only when the two texts are the same bytes:
// what it checks is then exactly what the client will check the signature
// against. It signs only a record that is the caller's own as the store and
// the catalog have it (the owner its platform user, every item its selected
// profile's, in the location the store has, with the catalog's definition;
// the locations and categories as the service answers them; each moved item
// among the items). What it signs is the client's signed text of the
// record: the hex SHA-512 of the text, "//steam/" and the platform user's
// ID in decimal (Corvex::OfflineItemsSignedText).
#include <set>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OfflineItemFile.h"
#include "corvex/internal/core/RecordForms.h"
#include "corvex/internal/core/TradeRecords.h"
#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/ItemCalls.h"
#include "tools/OnlineService/ItemCallsInternal.h"

namespace OnlineService {

namespace itemsigning {

constexpr int32_t kSigned = 0;
constexpr int32_t kNotSigned = 1;
// A full inventory (8 locations of at most 100 items) with a definition for
// each item fits; a general form value does not.
constexpr size_t kMaxRecordText = 256 * 1024;
// Form-encoded, a record's brackets and commas take three bytes each.
constexpr size_t kMaxSignBody = 3 * kMaxRecordText + 8 * 1024;

template <typename T>
std::string JsonOf(const T& record)
{
    Corvex::JsonStream::WriteStream stream;
    return record.WriteJson(true, stream) ? itemcalls::JsonText(stream) : std::string();
}

// The record from its text, when the text is exactly what the client's
// writer makes of it.
bool ReadRecord(const std::string& text, Corvex::OfflineItems& record)
{
    Corvex::JsonStream::ReadStream stream(text.data(), static_cast<uint32_t>(text.size()), true);
    const bool read = stream.ReadRecord([&] {
        using Corvex::RecordForms::ReadListJson;
        return stream.ReadInt32(record.version) && stream.ReadUInt64(record.owner) &&
               ReadListJson(stream, record.definitions, true) && ReadListJson(stream, record.locations, true) &&
               ReadListJson(stream, record.instances, true) && ReadListJson(stream, record.categories, true) &&
               (stream.AtOptionalEnd() || stream.ReadInt64Array(record.movedItemIDs));
    });
    if (!read) return false;
    Corvex::JsonStream::WriteStream again;
    return record.WriteSignedJson(again) && itemcalls::JsonText(again) == text;
}

std::string Reply(int32_t result, const std::string& signature)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) &&
               stream.WriteString(signature.data(), static_cast<uint32_t>(signature.size()));
    });
    return itemcalls::JsonText(stream);
}

} // namespace itemsigning

FormLimits ItemCalls::FormLimitsFor(std::string_view path, const FormLimits& general)
{
    FormLimits limits = general;
    if (path == kSignItemsPath) limits.maxValueBytes = std::max(limits.maxValueBytes, itemsigning::kMaxRecordText);
    return limits;
}

size_t ItemCalls::BodyLimitFor(std::string_view target, size_t general)
{
    return target == kSignItemsPath ? std::max(general, itemsigning::kMaxSignBody) : general;
}

void ItemCalls::SignItems(const ItemCaller& caller, const FormParameters& form, const Responder& respond)
{
    const std::string who = "signItems (session " + std::to_string(caller.serial) + ")";
    const std::string* text = form.Find("items");
    Corvex::OfflineItems record;
    if (text == nullptr || !itemsigning::ReadRecord(*text, record)) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": items: " + (text == nullptr ? "missing" : "not an offline item record"));
        return;
    }
    const auto refuse = [&](const std::string& why) {
        m_handler.Log(who + ": not signed: " + why);
        itemcalls::Answer(respond, itemsigning::Reply(itemsigning::kNotSigned, std::string()));
    };
    const std::shared_ptr<const ItemSigningKey>& key = m_handler.Settings().items.signingKey;
    if (!key) return refuse("the service has no signing key");
    OnlineStore& store = m_handler.m_store;
    std::string reason;
    AccountRow account;
    if (!store.FindAccount(caller.accountName, account, reason)) {
        return refuse(reason.empty() ? "no such account" : "the store failed: " + reason);
    }
    if (!account.platform || account.platformId == 0) return refuse("not a platform account");
    if (record.version != Corvex::OfflineItems::kVersion || record.owner != account.platformId) {
        return refuse("the record is not of the caller's platform user");
    }
    if (caller.selectedProfile < 0) return refuse("no profile selected");

    std::vector<ItemRow> items;
    std::vector<ItemLocationRow> locations;
    if (!store.ListItems(caller.selectedProfile, items, locations, reason)) {
        return refuse("the store failed: " + reason);
    }
    const ItemCatalog& catalog = m_handler.Settings().items.catalog;
    if (locations.empty()) locations = itemcalls::DefaultLocations(catalog);

    // Every item the caller's, each once, as the store has it, with the
    // catalog's definition beside it.
    if (record.definitions.Count() != record.instances.Count()) return refuse("not one definition per item");
    std::set<int64_t> named;
    for (uint32_t i = 0; i < record.instances.Count(); ++i) {
        const Corvex::ItemInstance& instance = record.instances[i];
        const ItemRow* row = nullptr;
        for (const ItemRow& item : items) {
            if (item.id == instance.firstValue64) row = &item;
        }
        if (row == nullptr || !named.insert(row->id).second) return refuse("an item that is not the caller's");
        if (itemsigning::JsonOf(instance) != itemsigning::JsonOf(itemcalls::InstanceOf(*row))) {
            return refuse("an item that is not as the store has it");
        }
        const ItemDefinitionEntry* definition = catalog.FindDefinition(row->definitionId);
        if (definition == nullptr ||
            itemsigning::JsonOf(record.definitions[i]) != itemsigning::JsonOf(itemcalls::DefinitionOf(*definition))) {
            return refuse("a definition that is not the item's");
        }
    }
    std::set<int32_t> placed;
    for (const Corvex::ItemLocation& location : record.locations) {
        bool known = false;
        for (const ItemLocationRow& row : locations) {
            known = known || itemsigning::JsonOf(location) == itemsigning::JsonOf(itemcalls::LocationOf(row));
        }
        if (!known || !placed.insert(location.locationID).second) return refuse("a location that is not the caller's");
    }
    std::set<int32_t> listed;
    for (const Corvex::ItemCategory& category : record.categories) {
        bool known = false;
        for (const ItemCategoryEntry& entry : catalog.categories) {
            known = known || itemsigning::JsonOf(category) == itemsigning::JsonOf(itemcalls::CategoryOf(entry));
        }
        if (!known || !listed.insert(category.categoryID).second)
            return refuse("a category the service does not offer");
    }
    for (const int64_t moved : record.movedItemIDs) {
        if (named.count(moved) == 0) return refuse("a moved item that is not among the items");
    }

    std::string signature;
    const Corvex::NarrowString signedText =
        Corvex::FormatOfflineItemsSignedText(Corvex::ComputeOfflineItemsDigest(record), account.platformId);
    if (!key->Sign(std::string(signedText.c_str(), signedText.Length()), signature)) {
        return refuse("signing failed");
    }
    m_handler.Log(who + ": signed the offline items of profile " + std::to_string(caller.selectedProfile));
    itemcalls::Answer(respond, itemsigning::Reply(itemsigning::kSigned, signature));
}

} // namespace OnlineService
