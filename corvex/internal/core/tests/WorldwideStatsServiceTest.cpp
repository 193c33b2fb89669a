/*
 * Pins down how WorldwideStatsService builds and stores reports: which calls it takes in which
 * order, the ids it hands out, the typing of fields and the order of stored reports. The
 * StatsReportBuilder tests lead one report from BeginReport through header, definitions and
 * records, and read the outcome from GetContext().report. The StatsReportStore test ends reports
 * with storing asked for, then posts or drops them by match id. Each test makes its own service,
 * so nothing carries over from one to the next.
 */
#include "corvex/internal/core/WorldwideStatsService.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"

namespace StatsBuilderTest {

using Corvex::StatsReport;
using Corvex::WorldwideStatsService;

// The states a report goes through, each reached on a fresh service with a
// top-level table 0 and its int32 field 0 once definitions are open.
enum class State { None, Begun, Defining, Recording, RecordOpen };

// The calls stand in the order the service demands, and each state adds steps to the one before
// it. A failed ASSERT leaves only this helper, not the test that called it: the test is marked
// failed but runs on with the service as it then stands.
void Reach(WorldwideStatsService& stats, State state)
{
    if (state == State::None) return;
    ASSERT_TRUE(stats.BeginReport(1));
    if (state == State::Begun) return;
    ASSERT_TRUE(stats.SetReportHeader("r", 0));
    ASSERT_EQ(stats.AddTable(StatsReport::kTopLevel, "t"), 0);
    ASSERT_EQ(stats.AddField(0, "f", StatsReport::kInt), 0);
    if (state == State::Defining) return;
    ASSERT_TRUE(stats.EndDefinitions());
    if (state == State::Recording) return;
    ASSERT_TRUE(stats.BeginRecord(0));
}

TEST(StatsReportBuilder, EachOperationInEachState)
{
    using Op = std::function<int32_t(WorldwideStatsService&)>;
    // The order here is the order of the columns in the results below, so an operation added or
    // moved here needs the same change in every row.
    const std::vector<std::pair<const char*, Op>> ops = {
        {"BeginReport", [](WorldwideStatsService& s) { return int32_t(s.BeginReport(2)); }},
        {"SetReportHeader", [](WorldwideStatsService& s) { return int32_t(s.SetReportHeader("h", 3)); }},
        {"AddTable", [](WorldwideStatsService& s) { return s.AddTable(StatsReport::kTopLevel, "u"); }},
        {"AddField", [](WorldwideStatsService& s) { return s.AddField(0, "g", StatsReport::kInt); }},
        {"EndDefinitions", [](WorldwideStatsService& s) { return int32_t(s.EndDefinitions()); }},
        {"BeginRecord", [](WorldwideStatsService& s) { return int32_t(s.BeginRecord(0)); }},
        {"SetField", [](WorldwideStatsService& s) { return int32_t(s.SetField(0, int32_t(5))); }},
        {"EndRecord", [](WorldwideStatsService& s) { return int32_t(s.EndRecord()); }},
        {"EndReport", [](WorldwideStatsService& s) { return int32_t(s.EndReport(false, nullptr)); }},
    };
    // Ids for AddTable and AddField, 1 or 0 for the rest.
    const struct {
        const char* name;
        State state;
        // One result per operation, by index. In the "begun" row only SetReportHeader and
        // EndReport succeed. In the "defining" row AddTable and AddField give 1 because Reach has
        // already used up id 0 for each.
        std::vector<int32_t> results;
    } states[] = {
        {"no report", State::None, {1, 0, -1, -1, 0, 0, 0, 0, 0}},
        {"begun", State::Begun, {0, 1, -1, -1, 0, 0, 0, 0, 1}},
        {"defining", State::Defining, {0, 0, 1, 1, 1, 0, 0, 0, 1}},
        {"recording", State::Recording, {0, 0, -1, -1, 0, 1, 0, 0, 1}},
        {"record open", State::RecordOpen, {0, 0, -1, -1, 0, 0, 1, 1, 1}},
    };
    for (const auto& state : states) {
        for (size_t i = 0; i < ops.size(); ++i) {
            SCOPED_TRACE(std::string(state.name) + ": " + ops[i].first);
            // Each of the 45 pairs gets a fresh service, since an operation that succeeds moves
            // the report into another state and would spoil the next check.
            WorldwideStatsService stats;
            Reach(stats, state.state);
            EXPECT_EQ(ops[i].second(stats), state.results[i]);
        }
    }
}

TEST(StatsReportBuilder, BeginReportKeepsTheReportInProgress)
{
    WorldwideStatsService stats;
    ASSERT_TRUE(stats.BeginReport(1));
    // The address is kept to show that the refused second call neither replaces the report nor
    // changes its match id.
    const StatsReport* report = stats.GetContext().report.Get();
    EXPECT_FALSE(stats.BeginReport(2));
    EXPECT_EQ(stats.GetContext().report.Get(), report);
    EXPECT_EQ(stats.GetContext().matchId, 1u);
}

TEST(StatsReportBuilder, TablesNeedAKnownParentAndFieldsAKnownTable)
{
    WorldwideStatsService stats;
    ASSERT_TRUE(stats.BeginReport(1));
    ASSERT_TRUE(stats.SetReportHeader("r", 0));
    EXPECT_EQ(stats.AddTable(-1, "a"), -1);
    // Table 0 does not exist yet at this point; the same parent is accepted further down, once "a"
    // has become table 0.
    EXPECT_EQ(stats.AddTable(0, "a"), -1);
    EXPECT_EQ(stats.AddField(0, "f", StatsReport::kInt), -1);
    EXPECT_EQ(stats.AddTable(StatsReport::kTopLevel, "a"), 0);
    EXPECT_EQ(stats.AddTable(0, "b"), 1);
    EXPECT_EQ(stats.AddTable(1, "c"), 2);
    EXPECT_EQ(stats.AddTable(3, "d"), -1);
    EXPECT_EQ(stats.AddField(2, "x", StatsReport::kString), 0);
    EXPECT_EQ(stats.AddField(0, "y", 9), 1); // the type is not checked here
    EXPECT_EQ(stats.AddField(-1, "z", StatsReport::kInt), -1);
    // Field ids run through the whole report, not per table: x took 0 in table 2 and y took 1 in
    // table 0, so w is 2. The refused z used up no id.
    EXPECT_EQ(stats.AddField(2, "w", StatsReport::kInt), 2);
    const StatsReport& report = *stats.GetContext().report.Get();
    ASSERT_EQ(report.tables.Count(), 3u);
    EXPECT_EQ(report.tables[2].parent, 1);
    ASSERT_EQ(report.tables[2].fieldIds.Count(), 2u);
    // Table 2 holds x and w, so its second entry is field id 2 and not 1.
    EXPECT_EQ(report.tables[2].fieldIds[1], 2u);
    EXPECT_EQ(report.fields[1].table, 0);
    EXPECT_EQ(report.fields[1].type, 9);
}

TEST(StatsReportBuilder, RecordsFollowTheTablesAndFieldsTheirTypes)
{
    WorldwideStatsService stats;
    ASSERT_TRUE(stats.BeginReport(1));
    ASSERT_TRUE(stats.SetReportHeader("r", 0));
    const int32_t top = stats.AddTable(StatsReport::kTopLevel, "top");
    const int32_t child = stats.AddTable(top, "child");
    // One field of each type tag, then one of no known type.
    for (int32_t type = 0; type <= 6; ++type) ASSERT_EQ(stats.AddField(top, "f", type), type);
    // The loop made each field's id equal to its type tag, 0 to 6, which the setter check below
    // relies on. This field gets id 7.
    const int32_t childField = stats.AddField(child, "c", StatsReport::kInt);
    ASSERT_TRUE(stats.EndDefinitions());

    EXPECT_FALSE(stats.BeginRecord(child)); // a child table at the top level
    ASSERT_TRUE(stats.BeginRecord(top));
    EXPECT_FALSE(stats.BeginRecord(top)); // a top-level table nested
    EXPECT_FALSE(stats.SetField(childField, int32_t(1)));

    // Overloads in the order of the type tags: int32, uint32, float, text,
    // int64, uint64; each field takes only its own.
    const std::function<bool(int32_t)> setters[] = {
        [&](int32_t f) { return stats.SetField(f, int32_t(-1)); },
        [&](int32_t f) { return stats.SetField(f, uint32_t(1)); },
        [&](int32_t f) { return stats.SetField(f, 1.5f); },
        [&](int32_t f) { return stats.SetField(f, "text"); },
        [&](int32_t f) { return stats.SetField(f, int64_t(-2)); },
        [&](int32_t f) { return stats.SetField(f, uint64_t(2)); },
    };
    // Because id and tag agree, a setter must succeed exactly where field equals type. Field 3
    // refuses overloads 0 to 2, takes the text, then refuses 4 and 5. Field 6 has no known type
    // and refuses all six.
    for (int32_t field = 0; field <= 6; ++field) {
        for (int32_t type = 0; type < 6; ++type) {
            SCOPED_TRACE(testing::Message() << "field " << field << ", overload " << type);
            EXPECT_EQ(setters[type](field), field == type);
        }
    }
    EXPECT_FALSE(stats.SetField(0, int32_t(7))); // already set
    EXPECT_FALSE(stats.SetField(99, int32_t(7)));

    ASSERT_TRUE(stats.BeginRecord(child));
    EXPECT_TRUE(stats.SetField(childField, int32_t(3)));
    EXPECT_FALSE(stats.SetField(0, int32_t(3))); // the parent record's field
    EXPECT_TRUE(stats.EndRecord());
    // A second record of the same child table is allowed and may stay without values.
    EXPECT_TRUE(stats.BeginRecord(child));
    EXPECT_TRUE(stats.EndRecord());
    EXPECT_TRUE(stats.EndRecord());
    // Two EndRecord calls closed the second child and then the top record, so nothing is open for
    // a third.
    EXPECT_FALSE(stats.EndRecord());

    const StatsReport& report = *stats.GetContext().report.Get();
    ASSERT_EQ(report.records.Count(), 1u);
    const StatsReport::Record& record = *report.records[0];
    // Fields 0 to 5 took one value each, in that order, so values[2] is the float and values[3]
    // the text.
    ASSERT_EQ(record.values.Count(), 6u);
    EXPECT_EQ(record.values[2]->ToString(), "1.5");
    EXPECT_EQ(record.values[3]->ToString(), "text");
    ASSERT_EQ(record.children.Count(), 2u);
    EXPECT_EQ(record.children[0]->parent, &record);
    EXPECT_EQ(record.children[0]->table, child);
    EXPECT_EQ(record.children[0]->values[0]->ToString(), "3");
}

// Ends a one-table report under `matchId` named `name`.
void StoreReport(WorldwideStatsService& stats, uint64_t matchId, const char* name)
{
    ASSERT_TRUE(stats.BeginReport(matchId));
    ASSERT_TRUE(stats.SetReportHeader(name, 0));
    // Starts at 0 so that the -1 checked below must have been written by EndReport.
    int32_t requestId = 0;
    ASSERT_TRUE(stats.EndReport(true, &requestId));
    EXPECT_EQ(requestId, -1);
}

std::vector<std::string> StoredNames(const WorldwideStatsService& stats)
{
    std::vector<std::string> names;
    for (const Corvex::StatsReportInfo& info : stats.GetStoredReports()) {
        names.emplace_back(info.report->name.c_str());
        EXPECT_TRUE(info.stored);
        // A count of 1 shows that the stored entry is the report's only holder and that the
        // service's context has let go of it.
        EXPECT_EQ(info.report.UseCount(), 1);
    }
    return names;
}

TEST(StatsReportStore, StoredReportsGoByMatchFirstStoredFirst)
{
    // Both 32-bit halves are nonzero, so the log check below can tell them apart: high half 1, low
    // half 5.
    const uint64_t match = 0x0000000100000005;
    WorldwideStatsService stats;
    int32_t requestId = 0;
    // Without a report the call fails, yet it still writes -1 over the 0.
    EXPECT_FALSE(stats.EndReport(true, &requestId));
    EXPECT_EQ(requestId, -1);

    StoreReport(stats, match, "first");
    StoreReport(stats, 6, "other");
    StoreReport(stats, match, "second");
    EXPECT_FALSE(stats.GetContext().report);
    EXPECT_EQ(StoredNames(stats), (std::vector<std::string>{"first", "other", "second"}));

    // This service makes no job: the post fails, the entry goes anyway.
    EXPECT_FALSE(stats.PostStoredStats(match));
    // Of the two entries under this match the one stored first is gone; "second" keeps its place
    // behind "other".
    EXPECT_EQ(StoredNames(stats), (std::vector<std::string>{"other", "second"}));
    stats.DropStoredStats(match);
    EXPECT_EQ(StoredNames(stats), (std::vector<std::string>{"other"}));
    // Dropping a match that has no entry left changes nothing.
    stats.DropStoredStats(match);
    EXPECT_EQ(StoredNames(stats), (std::vector<std::string>{"other"}));

    db::CaptureSink capture;
    EXPECT_FALSE(stats.PostStoredStats(match));
    bool logged = false;
    for (const std::string& line : LinesStarting(capture, "")) {
        logged = logged || line.find("PostStoredStats: matchID = [00000001:00000005] is unknown") != std::string::npos;
    }
    EXPECT_TRUE(logged);

    // Posting at once without a job still ends the report.
    ASSERT_TRUE(stats.BeginReport(7));
    requestId = 0;
    EXPECT_TRUE(stats.EndReport(false, &requestId));
    EXPECT_EQ(requestId, -1);
    EXPECT_FALSE(stats.GetContext().report);
    EXPECT_EQ(stats.GetContext().matchId, Corvex::StatsReportInfo::kNoMatch);
}

} // namespace StatsBuilderTest
