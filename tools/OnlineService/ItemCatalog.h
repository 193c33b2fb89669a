#pragma once
// The items the service offers, read once at start from the operator's file
// (--items-file; data/items.txt is a sample): the item categories, the
// locations every profile has for its items, and the item definitions.
//
// UTF-8, one entry a line ("\n" or "\r\n"), fields separated by tabs; blank
// lines and lines starting with "#" are skipped. The first field names the
// kind of entry:
//   category <ID> <name> <value> <description>
//   location <ID> <kind> <capacity>
//   item     <ID> <category ID> <location ID> <name> <description> <key> <value>
// IDs are decimals from 0 to 2^31 - 1, each once within its kind; values
// and kinds are signed 32-bit decimals; a capacity is 1 to
// kMaxLocationCapacity; an item names a category and a location of the
// file (given before or after it). Names and descriptions are at most
// 1,024 bytes of well-formed UTF-8 without control characters, a key 1 to
// 64 of the characters a-z, 0-9, "_", "-" and ".".
//
// Bounded, since the lists go to every client and the locations bound every
// inventory: a file of at most 64 KiB, at most kMaxItemCategories
// categories, kMaxItemLocations locations and kMaxItemDefinitions items. A
// file outside the bounds is refused whole, with the line that broke them
// in `reason` (never its text).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/OnlineService/ItemSigningKey.h"

namespace OnlineService {

struct ItemCategoryEntry {
    int32_t id = -1;
    std::string name;
    int32_t value = 0;
    std::string description;
};

struct ItemLocationEntry {
    int32_t id = -1;
    int32_t kind = 0;
    int32_t capacity = 0; // items a profile keeps there at most
};

struct ItemDefinitionEntry {
    int32_t id = -1;
    int32_t categoryId = -1;
    int32_t locationId = -1; // where a granted item of this definition goes
    std::string name;
    std::string description;
    std::string key;
    int32_t value = 0;
};

inline constexpr size_t kMaxItemCategories = 32;
inline constexpr size_t kMaxItemLocations = 8;
inline constexpr size_t kMaxItemDefinitions = 500;
inline constexpr int32_t kMaxLocationCapacity = 100;

struct ItemCatalog {
    std::vector<ItemCategoryEntry> categories;
    std::vector<ItemLocationEntry> locations;
    std::vector<ItemDefinitionEntry> definitions;

    const ItemDefinitionEntry* FindDefinition(int32_t id) const;
    const ItemLocationEntry* FindLocation(int32_t id) const;
};

bool ParseItemsFile(std::string_view text, ItemCatalog& catalog, std::string& reason);

// The settings of the item calls (ItemCalls.h), a part of the service's
// settings.
struct ItemSettings {
    // What the service offers (the operator's file; nothing by default).
    ItemCatalog catalog;
    // Keys a lookup list may hold: profiles of an inventory call (each
    // inventory holds as many items as its locations take at most), and
    // definitions of a definition call.
    size_t maxInventoryProfiles = 16;
    size_t maxDefinitionKeys = kMaxItemDefinitions;
    // Requests one item operation call may carry.
    size_t maxOperationRequests = 100;
    // Signs players' offline item records; none: signItems answers 1.
    std::shared_ptr<const ItemSigningKey> signingKey;
};

} // namespace OnlineService
