#include "tools/OnlineService/MatchReportLayout.h"

#include <cstring>
#include <set>

#include "corvex/internal/core/StatsReport.h"

namespace OnlineService {

namespace reportlayout {

using Corvex::StatsReport;

struct Field {
    const char* name;
    int32_t type;
};

// The layout's tables in order, each with its parent and its fields in order.
constexpr Field kMatchFields[] = {
    {"map", StatsReport::kString}, {"seconds", StatsReport::kUnsignedInt}, {"matchType", StatsReport::kInt}};
constexpr Field kPlayerFields[] = {{"profileID", StatsReport::kInt64},
                                   {"race", StatsReport::kInt},
                                   {"team", StatsReport::kInt},
                                   {"outcome", StatsReport::kInt},
                                   {"score", StatsReport::kInt}};
constexpr int32_t kMatchTable = 0;
constexpr int32_t kPlayerTable = 1;
constexpr int32_t kMaxMatchType = 4;

bool Is(const Corvex::NarrowString& text, const char* expected)
{
    return text.Length() == std::strlen(expected) && std::memcmp(text.Data(), expected, text.Length()) == 0;
}

// The table's fields are exactly these, in this order; `ids` gets their IDs.
template <size_t N>
bool HasFields(const StatsReport& report, int32_t table, const Field (&expected)[N], int32_t (&ids)[N])
{
    const StatsReport::TableDef& def = report.tables[uint32_t(table)];
    if (def.fieldIds.Count() != N) return false;
    for (size_t i = 0; i < N; ++i) {
        const uint32_t id = def.fieldIds[uint32_t(i)];
        if (id >= report.fields.Count()) return false;
        const StatsReport::FieldDef& field = report.fields[id];
        if (!Is(field.name, expected[i].name) || field.type != expected[i].type) return false;
        ids[i] = int32_t(id);
    }
    return true;
}

template <typename Value>
const Value* Get(const StatsReport::Record& record, int32_t field)
{
    // The reader typed every value by its field's definition.
    return static_cast<const Value*>(record.FindValue(field));
}

} // namespace reportlayout

bool ReadMatchReport(std::string_view definitions, std::string_view records, size_t maxPlayers, MatchReportRow& report,
                     std::string& reason)
{
    using namespace reportlayout;
    if (definitions.size() > kMaxReportBlockBytes || records.size() > kMaxReportBlockBytes) {
        reason = "a block over " + std::to_string(kMaxReportBlockBytes) + " bytes";
        return false;
    }
    StatsReport read;
    if (!Corvex::ReadStatsReport(definitions.empty() ? nullptr : definitions.data(), uint32_t(definitions.size()),
                                 records.empty() ? nullptr : records.data(), uint32_t(records.size()), read)) {
        reason = "blocks that do not read";
        return false;
    }
    int32_t matchIds[3] = {};
    int32_t playerIds[5] = {};
    if (!Is(read.name, kMatchReportName) || read.value != kMatchReportVersion || read.tables.Count() != 2 ||
        !Is(read.tables[0].name, "match") || read.tables[0].parent != StatsReport::kTopLevel ||
        !Is(read.tables[1].name, "player") || read.tables[1].parent != kMatchTable || read.fields.Count() != 8 ||
        !HasFields(read, kMatchTable, kMatchFields, matchIds) ||
        !HasFields(read, kPlayerTable, kPlayerFields, playerIds)) {
        reason = "definitions of another layout";
        return false;
    }
    if (read.records.Count() != 1 || read.records[0]->table != kMatchTable) {
        reason = "not one match record";
        return false;
    }
    const StatsReport::Record& match = *read.records[0];
    const auto* map = Get<StatsReport::FieldValueString>(match, matchIds[0]);
    const auto* seconds = Get<StatsReport::FieldValueUnsignedInt>(match, matchIds[1]);
    const auto* matchType = Get<StatsReport::FieldValueInt>(match, matchIds[2]);
    if (map == nullptr || seconds == nullptr || matchType == nullptr || matchType->value < 0 ||
        matchType->value > kMaxMatchType) {
        reason = "a match record without its map, length or a match type of 0 to 4";
        return false;
    }
    if (match.children.Count() == 0 || match.children.Count() > maxPlayers) {
        reason = "not 1 to " + std::to_string(maxPlayers) + " player records";
        return false;
    }
    std::vector<ReportLine> lines;
    std::set<int64_t> seen;
    for (const StatsReport::Record* child : match.children) {
        const auto* profile = Get<StatsReport::FieldValueInt64>(*child, playerIds[0]);
        const StatsReport::FieldValueInt* ints[4];
        bool complete = child->table == kPlayerTable && profile != nullptr;
        for (int i = 0; i < 4; ++i) {
            ints[i] = Get<StatsReport::FieldValueInt>(*child, playerIds[i + 1]);
            complete = complete && ints[i] != nullptr;
        }
        if (!complete || child->children.Count() != 0) {
            reason = "a player record without all its fields";
            return false;
        }
        if (!seen.insert(profile->value).second || ints[2]->value < 0 || ints[2]->value > 2) {
            reason = "a player twice, or an outcome not 0 to 2";
            return false;
        }
        ReportLine line;
        line.profileId = profile->value;
        line.race = ints[0]->value;
        line.team = ints[1]->value;
        line.outcome = ints[2]->value;
        line.score = ints[3]->value;
        lines.push_back(line);
    }
    report.map.assign(map->value.Data(), map->value.Length());
    report.seconds = seconds->value;
    report.matchType = matchType->value;
    report.lines = std::move(lines);
    return true;
}

} // namespace OnlineService
