// The online service pairing 10,000 queued automatch searches (match types
// 1 v 1 to 4 v 4, ratings 800 to 2400, waits of up to five minutes, every
// fifth search of 2 v 2 and up a party of two) beside
// a plain std::sort of the same searches by match type and rating. Both
// start from a copy of the same searches each iteration. Ours is the time;
// vs_sort = sort time / pairing time (the goal: at least 1/3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/PairedBench.h"
#include "tools/OnlineService/AutomatchQueue.h"

namespace {

constexpr int64_t kAutomatchSearches = 10000;

std::vector<OnlineService::AutomatchSearch> MakeAutomatchSearches(std::chrono::steady_clock::time_point now)
{
    std::mt19937 random(118);
    std::uniform_int_distribution<int32_t> type(1, 4);
    std::uniform_int_distribution<int32_t> rating(800, 2400);
    std::uniform_int_distribution<int32_t> waited(0, 300);
    std::vector<OnlineService::AutomatchSearch> searches;
    for (int64_t i = 0; i < kAutomatchSearches; ++i) {
        OnlineService::AutomatchSearch search;
        search.pollId = (int64_t{1} << 32) + i;
        search.searchId = search.pollId;
        search.profileId = 1000 + i;
        search.matchType = type(random);
        search.rating = rating(random);
        if (i % 7 == 0) search.vetoMaps = {"Crater"};
        if (i % 5 == 0 && search.matchType >= 2) {
            search.partyProfiles = {1000000 + i};
            search.partyRaces = {1};
        }
        search.queued = now - std::chrono::seconds(waited(random));
        searches.push_back(std::move(search));
    }
    return searches;
}

void BM_AutomatchPairing_vs_sort(benchmark::State& state)
{
    const auto now = std::chrono::steady_clock::now();
    const std::vector<OnlineService::AutomatchSearch> searches = MakeAutomatchSearches(now);
    OnlineService::AutomatchQueue queued;
    for (const OnlineService::AutomatchSearch& search : searches) {
        if (!queued.Add(search)) {
            state.SkipWithError("the queue refused a search");
            return;
        }
    }
    {
        OnlineService::AutomatchQueue check(queued);
        if (check.Pair(now).empty()) {
            state.SkipWithError("nothing was paired");
            return;
        }
    }
    benchpair::RunPaired(
        state, "vs_sort", 0,
        [&] {
            OnlineService::AutomatchQueue queue(queued);
            benchmark::DoNotOptimize(queue.Pair(now));
        },
        [&] {
            std::vector<OnlineService::AutomatchSearch> copy(searches);
            std::sort(copy.begin(), copy.end(),
                      [](const OnlineService::AutomatchSearch& a, const OnlineService::AutomatchSearch& b) {
                          if (a.matchType != b.matchType) return a.matchType < b.matchType;
                          return a.rating < b.rating;
                      });
            benchmark::DoNotOptimize(copy.data());
        });
}
BENCHMARK(BM_AutomatchPairing_vs_sort)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
