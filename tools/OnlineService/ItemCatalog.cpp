/*
 * Reads the tab-separated items file into a catalog and finds its entries by ID. ParseItemsFile
 * passes each content line to ReadEntry, which checks it and appends it to a scratch catalog.
 * Whether an item's category and location exist is checked after the last line, so the file may
 * list its entries in any order. The caller's catalog is replaced only when the whole file has
 * passed; otherwise it stays as it was and the reason names the line at fault.
 */
#include "tools/OnlineService/ItemCatalog.h"

#include <algorithm>
#include <charconv>

#include "tools/OnlineService/NewsContent.h"

namespace OnlineService {

namespace itemfile {

// A key is 1 to 64 characters from a fixed ASCII set. Upper-case letters and spaces fail, so two
// keys cannot differ by case alone.
bool IsValidKey(std::string_view key)
{
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    });
}

// A decimal without sign (unless `negative` may be), leading zeros or
// anything after it, within 32 bits.
bool ReadInt32(std::string_view text, bool negative, int32_t& value)
{
    // These checks refuse spellings that from_chars would accept: "007" and "-05" for their
    // leading zeros, and "-5" where no sign may be. "0" passes, "-" alone has no digits and fails.
    if (text.empty() || (!negative && text.front() == '-')) return false;
    const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    // The conversion reads the full text, sign included; digits served only the checks above.
    // 2147483648 is out of range and fails here, and "5 " fails because the end is not reached.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A template because the entry types need share only an id member.
template <typename Entry>
bool Known(const std::vector<Entry>& entries, int32_t id)
{
    return std::any_of(entries.begin(), entries.end(), [id](const Entry& entry) { return entry.id == id; });
}

// The line's tab-separated fields; more than `most` gives most + 1.
std::vector<std::string_view> Fields(std::string_view line, size_t most)
{
    // An empty field is kept: two tabs in a row give an empty string between them. Even an empty
    // line gives one field, so the caller may read fields[0] unchecked. The fields are views into
    // the line and do not own their text.
    std::vector<std::string_view> fields;
    while (fields.size() <= most) {
        const size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

// One entry line (without its line end) into `read`; false with `reason`.
bool ReadEntry(std::string_view line, ItemCatalog& read, std::string& reason)
{
    // Eight is the field count of an item, the longest entry. A line with more yields nine fields,
    // which fails each of the exact counts below.
    const std::vector<std::string_view> fields = Fields(line, 8);
    const std::string_view kind = fields[0];
    if (kind == "category") {
        ItemCategoryEntry category;
        // The count must be checked before fields[1] to fields[4] are read. The comma expression
        // sets the reason and then returns false; this form is used throughout the function.
        if (fields.size() != 5) return reason = "a category of other than five fields", false;
        if (!ReadInt32(fields[1], false, category.id) || !ReadInt32(fields[3], true, category.value)) {
            return reason = "a category ID or value that is not a 32-bit decimal", false;
        }
        if (!IsValidContentText(fields[2]) || !IsValidContentText(fields[4])) {
            return reason = "a category name or description that is too long, not UTF-8 or with control characters",
                   false;
        }
        if (Known(read.categories, category.id)) return reason = "a category ID given before", false;
        // Comparing for equality is enough, as entries are added one at a time.
        if (read.categories.size() == kMaxItemCategories) {
            return reason = "more than " + std::to_string(kMaxItemCategories) + " categories", false;
        }
        // The text is copied into the entry because the fields only point into the file's text.
        category.name.assign(fields[2]);
        category.description.assign(fields[4]);
        read.categories.push_back(std::move(category));
        return true;
    }
    if (kind == "location") {
        ItemLocationEntry location;
        if (fields.size() != 4) return reason = "a location of other than four fields", false;
        // The capacity is read before its range is tested, and the chain stops at the first
        // failure. A capacity of 0 is refused, so a location can hold at least one item.
        if (!ReadInt32(fields[1], false, location.id) || !ReadInt32(fields[2], true, location.kind) ||
            !ReadInt32(fields[3], false, location.capacity) || location.capacity < 1 ||
            location.capacity > kMaxLocationCapacity) {
            return reason = "a location ID, kind or capacity (1 to " + std::to_string(kMaxLocationCapacity) +
                            ") that does not read",
                   false;
        }
        if (Known(read.locations, location.id)) return reason = "a location ID given before", false;
        if (read.locations.size() == kMaxItemLocations) {
            return reason = "more than " + std::to_string(kMaxItemLocations) + " locations", false;
        }
        read.locations.push_back(location);
        return true;
    }
    if (kind == "item") {
        ItemDefinitionEntry item;
        if (fields.size() != 8) return reason = "an item of other than eight fields", false;
        // The category and location are checked only as numbers here, since their own lines may
        // come later in the file.
        if (!ReadInt32(fields[1], false, item.id) || !ReadInt32(fields[2], false, item.categoryId) ||
            !ReadInt32(fields[3], false, item.locationId) || !ReadInt32(fields[7], true, item.value)) {
            return reason = "an item ID, category, location or value that is not a 32-bit decimal", false;
        }
        if (!IsValidContentText(fields[4]) || !IsValidContentText(fields[5]) || !IsValidKey(fields[6])) {
            return reason = "an item name, description or key that does not read", false;
        }
        if (Known(read.definitions, item.id)) return reason = "an item ID given before", false;
        if (read.definitions.size() == kMaxItemDefinitions) {
            return reason = "more than " + std::to_string(kMaxItemDefinitions) + " items", false;
        }
        item.name.assign(fields[4]);
        item.description.assign(fields[5]);
        item.key.assign(fields[6]);
        read.definitions.push_back(std::move(item));
        return true;
    }
    reason = "neither a category, a location nor an item";
    return false;
}

} // namespace itemfile

// The pointer leads into the definitions vector, so it is good only until the catalog is changed
// or replaced. An unknown ID gives null. The search is linear.
const ItemDefinitionEntry* ItemCatalog::FindDefinition(int32_t id) const
{
    const auto found = std::find_if(definitions.begin(), definitions.end(),
                                    [id](const ItemDefinitionEntry& entry) { return entry.id == id; });
    return found == definitions.end() ? nullptr : &*found;
}

// Gives null for an unknown ID, which ParseItemsFile uses to test an item's location.
const ItemLocationEntry* ItemCatalog::FindLocation(int32_t id) const
{
    const auto found = std::find_if(locations.begin(), locations.end(),
                                    [id](const ItemLocationEntry& entry) { return entry.id == id; });
    return found == locations.end() ? nullptr : &*found;
}

bool ParseItemsFile(std::string_view text, ItemCatalog& catalog, std::string& reason)
{
    ItemCatalog read;
    std::vector<size_t> itemLines; // where each item was, for the checks after the last line
    const bool parsed = ForEachContentLine(text, reason, [&](std::string_view line, size_t number) {
        const size_t items = read.definitions.size();
        std::string why;
        if (!itemfile::ReadEntry(line, read, why)) {
            reason = ContentLineAt(number) + why;
            return false;
        }
        if (read.definitions.size() != items) itemLines.push_back(number);
        return true;
    });
    if (!parsed) return false;
    for (size_t i = 0; i < read.definitions.size(); ++i) {
        const ItemDefinitionEntry& item = read.definitions[i];
        // A missing reference is reported at the item's own line, not at the end of the file.
        if (!itemfile::Known(read.categories, item.categoryId) || read.FindLocation(item.locationId) == nullptr) {
            reason = ContentLineAt(itemLines[i]) + "an item of a category or location not in the file";
            return false;
        }
    }
    // Nothing can fail after this point, so the caller does not see a half-read catalog.
    catalog = std::move(read);
    return true;
}

} // namespace OnlineService
