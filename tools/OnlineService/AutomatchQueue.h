#pragma once
// OnlineService::AutomatchQueue: the automatch searches waiting for a
// match, in memory (they live only while their players poll), and the
// pairing that forms matches out of them.
//
// A match type t of 1 to 4 is t players against t. A search is one player
// alone or a party of up to t, which is paired as one unit: all of it on
// one side. Searches of one match type are paired by rating: the searches
// of a match lie within a window of each other that starts at `baseWindow`
// and widens by `widenBy` for every `widenEvery` a search has waited, up
// to `maxWindow`; a match also needs a map that none of its searches
// vetoes, no profile twice, and sides of t players each. The searches are
// sorted by match type and rating, then from each search the next ones
// that fit are taken (at most kLookahead looked at), and the scan goes on
// after it, so a pass costs about one sort.
//
// Thread: the caller's (the call handler's).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace OnlineService {

struct AutomatchSearch {
    int64_t pollId = -1;
    int64_t profileId = -1;
    int64_t searchId = -1;
    int32_t matchType = -1;
    int32_t factionId = -1;
    int32_t raceId = -1;
    int32_t rating = 1500;
    std::vector<std::string> vetoMaps; // sorted
    std::string options;
    std::chrono::steady_clock::time_point queued{};
    // A party's search: the members besides `profileId` (its leader) with
    // their races, in the order the request named them; empty for one
    // player alone.
    std::vector<int64_t> partyProfiles;
    std::vector<int32_t> partyRaces;

    size_t PlayerCount() const { return 1 + partyProfiles.size(); }
    bool HasProfile(int64_t profile) const;
};

// One formed match: its searches in rating order with their teams.
struct AutomatchPairing {
    int32_t matchType = -1;
    std::string map;
    std::vector<AutomatchSearch> players;
    std::vector<int32_t> teams; // one per search, 0 or 1
};

class AutomatchQueue {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Settings {
        int32_t baseWindow = 100;
        int32_t widenBy = 50;
        std::chrono::seconds widenEvery{10};
        int32_t maxWindow = 1000;
        std::chrono::seconds searchTimeout{300};
        size_t maxSearches = 20000;
        std::vector<std::string> maps{"Crater", "Dunes", "Ridge"};
    };

    AutomatchQueue() = default;
    explicit AutomatchQueue(Settings settings) : m_settings(std::move(settings)) {}
    // A copy holds the same searches; its index is built when first needed.
    AutomatchQueue(const AutomatchQueue& other)
        : m_settings(other.m_settings), m_searches(other.m_searches), m_indexStale(true)
    {}
    AutomatchQueue& operator=(const AutomatchQueue&) = delete;

    // Players a match of the type needs; 0 for a type the queue does not know.
    static int32_t PlayersFor(int32_t matchType);
    // The rating distance a search accepts at `now`.
    int32_t WindowOf(const AutomatchSearch& search, TimePoint now) const;

    // Searches looked at from each first one of a match.
    static constexpr size_t kLookahead = 32;

    // False when the queue is full, the match type unknown, the party too
    // big for one side of it or the search ID already queued.
    bool Add(AutomatchSearch search);
    // Takes out every search of the poll; how many there were.
    size_t RemovePoll(int64_t pollId);
    const AutomatchSearch* Find(int64_t searchId) const;
    // The poll's searches, in the order they were queued.
    std::vector<const AutomatchSearch*> SearchesOf(int64_t pollId) const;
    size_t Count() const { return m_searches.size(); }

    // Forms every match the queued searches allow now; their searches
    // leave the queue.
    std::vector<AutomatchPairing> Pair(TimePoint now);
    // Takes out the searches that waited longer than the time-out; their
    // poll IDs (one per search).
    std::vector<int64_t> Expire(TimePoint now);

private:
    bool CommonMap(const AutomatchSearch* const* group, size_t count, std::string& map) const;
    // Teams 0 and 1 for the group, `side` players each, a party on one
    // side; the split with the closest rating sums. False when there is
    // none.
    static bool SplitSides(const AutomatchSearch* const* group, size_t count, size_t side, int32_t* teams);
    void Reindex() const;

    Settings m_settings;
    std::vector<AutomatchSearch> m_searches;
    mutable std::unordered_map<int64_t, size_t> m_index; // search ID -> position, rebuilt when stale
    mutable bool m_indexStale = false;
};

} // namespace OnlineService
