// The statistics report a finished online game posts: the game object's
// results turned into the report's players and match type, and the blocks
// the posting carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Src/Lobby/MatchStatistics.h"
#include "corvex/internal/core/StatsReport.h"
#include "corvex/internal/core/WorldwideStatsService.h"

namespace {

using Result = NetworkSessionState::MatchResult;

// Builds one result row. In the tables below a team of -1 means no team, and the result numbers
// are not all the report's outcome numbers: 0 and 1 carry over, while 3 is expected as outcome 2.
Result Line(uint64_t profile, int32_t result, int32_t team)
{
    Result line;
    line.profileId = profile;
    line.result = result;
    line.team = team;
    return line;
}

// The expected match type is the team size when two equal teams of one or two profiled players
// meet. Unequal teams, three teams, no teams, a computer player or five a side give 0.
TEST(MatchStatistics, ResultsBecomeTheReportsPlayersAndMatchType)
{
    constexpr uint64_t kComputer = OnlineMatchSlot::kNoProfile;
    struct Case {
        const char* what;
        std::vector<Result> results;
        int32_t matchType;
        // Can be shorter than results: the row against a computer has two results but expects the
        // single outcome {1}, and its match type is 0 although the sides are one against one.
        std::vector<int32_t> outcomes; // of the players with a profile, in order
    };
    const Case cases[] = {
        {"one against one", {Line(7, 1, 0), Line(9, 0, 1)}, 1, {1, 0}},
        {"two against two", {Line(1, 1, 0), Line(2, 1, 0), Line(3, 0, 1), Line(4, 0, 1)}, 2, {1, 1, 0, 0}},
        {"an abstaining player's outcome is unknown", {Line(7, 3, 0), Line(9, 1, 1)}, 1, {2, 1}},
        {"teams of two sizes", {Line(1, 1, 0), Line(2, 1, 0), Line(3, 0, 1)}, 0, {1, 1, 0}},
        {"three teams", {Line(1, 1, 0), Line(2, 0, 1), Line(3, 0, 2)}, 0, {1, 0, 0}},
        {"no team", {Line(1, 1, -1), Line(2, 0, -1)}, 0, {1, 0}},
        {"against a computer", {Line(7, 1, 0), Line(kComputer, 0, 1)}, 0, {1}},
        {"five against five",
         {Line(1, 1, 0), Line(2, 1, 0), Line(3, 1, 0), Line(4, 1, 0), Line(5, 1, 0), Line(6, 0, 1), Line(8, 0, 1),
          Line(9, 0, 1), Line(10, 0, 1), Line(11, 0, 1)},
         0,
         {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not end the loop, so the trace tells which row a failure belongs
        // to.
        SCOPED_TRACE(c.what);
        const Corvex::MatchReportValues values = MatchReportFromResults(c.results);
        EXPECT_EQ(values.matchType, c.matchType);
        // Comparing whole vectors checks the number and order of the players along with their
        // outcomes.
        std::vector<int32_t> outcomes;
        for (const auto& player : values.players) outcomes.push_back(player.outcome);
        EXPECT_EQ(outcomes, c.outcomes);
    }
}

// The stats service with a factory that keeps the blocks it is handed.
class KeepingStatsService final : public Corvex::WorldwideStatsService {
public:
    OwningPtr<Corvex::PostStatsAsync> CreatePostStatsJob(const char* defs, uint32_t defsLength, const char* recs,
                                                         uint32_t recsLength, const Corvex::StatsReport& report,
                                                         int32_t value) override
    {
        ++posts;
        // The id is not an argument, so it is read from the service during the call; this holds
        // only if the poster sets it before asking for the job.
        matchId = GetPostingMatchId();
        // Copied by length, so zero bytes inside a block are kept and the copy outlives the
        // caller's buffer.
        definitions.assign(defs, defsLength);
        records.assign(recs, recsLength);
        return WorldwideStatsService::CreatePostStatsJob(defs, defsLength, recs, recsLength, report, value);
    }
    // Counts requests for a job, including those for which the base class makes none.
    int posts = 0;
    uint64_t matchId = 0;
    std::string definitions;
    std::string records;
};

TEST(MatchStatistics, TheReportGoesUnderTheMatchIdWithThePlayersProfiles)
{
    KeepingStatsService stats;
    // This service makes no job, so nothing is sent: the blocks are what
    // a post would carry.
    EXPECT_EQ(PostMatchStatistics(stats, 0x1234, {Line(7, 1, 0), Line(9, 0, 1)}), -1);
    ASSERT_EQ(stats.posts, 1);
    EXPECT_EQ(stats.matchId, 0x1234u);
    Corvex::StatsReport report;
    ASSERT_TRUE(Corvex::ReadStatsReport(stats.definitions.data(), static_cast<uint32_t>(stats.definitions.size()),
                                        stats.records.data(), static_cast<uint32_t>(stats.records.size()), report));
    EXPECT_EQ(std::string(report.name.c_str()), Corvex::kMatchReportName);
    ASSERT_EQ(report.records.Count(), 1u);
    ASSERT_EQ(report.records[0]->children.Count(), 2u);
    // The second child is the second player, Line(9, 0, 1), hence the 9 below. The cast also gives
    // null for a field of another type.
    const auto* profile = dynamic_cast<const Corvex::StatsReport::FieldValueInt64*>(
        report.records[0]->children[1]->FindValue(3)); // "profileID"
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->value, 9);

    // No player with a profile: nothing is built.
    EXPECT_EQ(PostMatchStatistics(stats, 0x1235, {Line(OnlineMatchSlot::kNoProfile, 1, 0)}), -1);
    // Both calls return -1, so only the unchanged count shows that the second one stopped before
    // asking for a job.
    EXPECT_EQ(stats.posts, 1);
}

} // namespace
