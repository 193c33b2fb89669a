/*
 * Answers name lookups for events from two constant tables, one expanded from the event catalogue
 * and one indexed by category.
 */
#include "corvex/internal/core/Event.h"

#include <iterator>

namespace Corvex {

namespace {

constexpr EventCodeEntry kEventCodes[] = {
#define CORVEX_EVENT_CODE_ENTRY(category, code, Name) {category, code, #Name},
    CORVEX_EVENT_CODES(CORVEX_EVENT_CODE_ENTRY)
#undef CORVEX_EVENT_CODE_ENTRY
};

// The position is the category, so the nulls hold places: without the four for 12 to 15,
// ExtensionEvent would leave index 16.
constexpr const char* kFamilyNames[EC_Count] = {
    "AccountEvent",
    "ChatEvent",
    "NewsEvent",
    "RelationshipEvent",
    "AdvertisementEvent",
    "PartyEvent",
    "MessageEvent",
    "AchievementEvent",
    "LeaderboardEvent",
    "AutomatchEvent",
    "AccountManagementEvent",
    "InvitationEvent",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "ExtensionEvent",
    nullptr,
    "ItemEvent",
    "ClanEvent",
    "TelemetryEvent",
};

} // namespace

const EventCodeEntry* GetEventCodeTable(size_t& count)
{
    count = std::size(kEventCodes);
    return kEventCodes;
}

const char* FindEventName(int32_t category, int32_t code)
{
    for (const EventCodeEntry& entry : kEventCodes) {
        // Codes repeat across categories: 2 is AccountLoginEvent in category 0 but ClanCreateEvent
        // in 19.
        if (entry.category == category && entry.code == code) {
            return entry.name;
        }
    }
    return nullptr;
}

const char* GetEventFamilyName(int32_t category)
{
    // EC_All (22) is outside the table and gives null too.
    if (category < 0 || category >= EC_Count) {
        return nullptr;
    }
    return kFamilyNames[category];
}

} // namespace Corvex
