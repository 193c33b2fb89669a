// A profile's place on its match type's leaderboard, as the store tells it:
// right after each counted match (a higher rating first, then the lower
// profile ID), after a profile with statistics is deleted, and for a row
// that is not stored (the place it would take).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"

namespace leaderboardplaces_test {
namespace {

OnlineService::StatsRow Row(int64_t profile, int32_t rating, int32_t matchType = 2)
{
    OnlineService::StatsRow row;
    row.profileId = profile;
    row.matchType = matchType;
    row.games = 1;
    row.rating = rating;
    return row;
}

TEST(LeaderboardPlacesTest, APlaceFollowsEveryCountedMatchAndDeletedProfile)
{
    TempFolder folder{"leaderboardplaces"};
    OnlineService::SqliteStore store;
    std::string reason;
    ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
    std::vector<int64_t> p;
    for (const char* name : {"ann", "ben", "cat", "dan"}) p.push_back(onlinetest::AddTestAccount(store, name));
    uint64_t nextMatch = 1;
    const auto count = [&](const std::vector<OnlineService::StatsRow>& rows) {
        OnlineService::MatchRow match;
        match.id = nextMatch++;
        match.started = 1000;
        for (const auto& row : rows) match.players.push_back(row.profileId);
        ASSERT_TRUE(store.AddMatch(match, reason)) << reason;
        ASSERT_TRUE(store.CountMatch(match.id, rows, reason)) << reason;
    };
    const auto place = [&](const OnlineService::StatsRow& row) {
        int64_t rank = -1;
        EXPECT_TRUE(store.RankOf(row, rank, reason)) << reason;
        return rank;
    };
    struct Step {
        const char* name;
        std::vector<OnlineService::StatsRow> counted; // then the places asked
        std::vector<std::pair<OnlineService::StatsRow, int64_t>> places;
    };
    const Step steps[] = {
        {"the first match", {Row(p[0], 1510), Row(p[1], 1490)}, {{Row(p[0], 1510), 1}, {Row(p[1], 1490), 2}}},
        {"a rating equal to another's: the lower profile first",
         {Row(p[2], 1510), Row(p[3], 1400)},
         {{Row(p[0], 1510), 1}, {Row(p[2], 1510), 2}, {Row(p[1], 1490), 3}, {Row(p[3], 1400), 4}}},
        {"a win moves a player up past the others",
         {Row(p[3], 1600), Row(p[0], 1500)},
         {{Row(p[3], 1600), 1}, {Row(p[2], 1510), 2}, {Row(p[0], 1500), 3}, {Row(p[1], 1490), 4}}},
        {"a row not stored takes the place it would have", {}, {{Row(p[1], 1505), 3}, {Row(p[1], 1200), 5}}},
        {"another match type has its own places", {Row(p[1], 1300, 3)}, {{Row(p[1], 1300, 3), 1}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.counted.empty()) count(step.counted);
        for (const auto& [row, expected] : step.places) EXPECT_EQ(place(row), expected) << row.profileId;
    }
    // A deleted profile's row leaves the board.
    ASSERT_TRUE(store.DeleteProfile(p[3], reason)) << reason;
    EXPECT_EQ(place(Row(p[2], 1510)), 1);
    EXPECT_EQ(place(Row(p[1], 1490)), 3);
}

} // namespace
} // namespace leaderboardplaces_test
