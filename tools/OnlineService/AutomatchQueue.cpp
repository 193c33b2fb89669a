/*
 * Holds the waiting searches in one vector and turns them into matches of two equal sides. A
 * search enters through Add, then leaves by being paired, removed with its poll or timed out. Pair
 * sorts the vector by match type and rating, gathers neighbours into a group, and forms the match
 * only if the group splits evenly and shares a map. Lookup by search ID goes through an index of
 * vector positions, so whatever moves searches marks it stale and the next lookup rebuilds it.
 * Pointers handed out point into the vector and hold only until the queue next changes.
 */
#include "tools/OnlineService/AutomatchQueue.h"

#include <algorithm>
#include <utility>

namespace OnlineService {

// The match type is the size of one side: type 3 gives 6 players. Zero marks an unknown type,
// which Add refuses. The 8-slot arrays in Pair rely on the upper bound of 4.
int32_t AutomatchQueue::PlayersFor(int32_t matchType)
{
    return matchType >= 1 && matchType <= 4 ? matchType * 2 : 0;
}

// The window widens in whole steps. With a base of 100, 50 more every 10 s and a maximum of 300, a
// wait of 25 s gives 2 steps and 200. A queue time ahead of `now` counts as no wait, and a zero
// `widenEvery` turns widening off. The maximum is applied in 64 bits, before the narrowing.
int32_t AutomatchQueue::WindowOf(const AutomatchSearch& search, TimePoint now) const
{
    const auto waited = now > search.queued ? now - search.queued : TimePoint::duration::zero();
    const int64_t steps = m_settings.widenEvery.count() > 0 ? waited / m_settings.widenEvery : 0;
    const int64_t window = m_settings.baseWindow + steps * m_settings.widenBy;
    return static_cast<int32_t>(std::min<int64_t>(window, m_settings.maxWindow));
}

void AutomatchQueue::Reindex() const
{
    if (!m_indexStale) return;
    m_index.clear();
    m_index.reserve(m_searches.size());
    for (size_t i = 0; i < m_searches.size(); ++i) m_index.emplace(m_searches[i].searchId, i);
    m_indexStale = false;
}

bool AutomatchSearch::HasProfile(int64_t profile) const
{
    return profile == profileId ||
           std::find(partyProfiles.begin(), partyProfiles.end(), profile) != partyProfiles.end();
}

bool AutomatchQueue::Add(AutomatchSearch search)
{
    // A party must fit on one side, so three players are refused for type 2 although that match
    // holds four.
    if (m_searches.size() >= m_settings.maxSearches || PlayersFor(search.matchType) == 0 ||
        static_cast<int32_t>(search.PlayerCount()) > search.matchType ||
        search.partyRaces.size() != search.partyProfiles.size())
        return false;
    // The duplicate check needs a current index; a stale one could miss an ID or hold a removed
    // one.
    Reindex();
    if (m_index.count(search.searchId) != 0) return false;
    // CommonMap looks the vetoes up by binary search, which needs them sorted.
    std::sort(search.vetoMaps.begin(), search.vetoMaps.end());
    // The size before the push is the position the new search gets, so the index stays current
    // without a rebuild.
    m_index.emplace(search.searchId, m_searches.size());
    m_searches.push_back(std::move(search));
    return true;
}

size_t AutomatchQueue::RemovePoll(int64_t pollId)
{
    const size_t before = m_searches.size();
    m_searches.erase(std::remove_if(m_searches.begin(), m_searches.end(),
                                    [&](const AutomatchSearch& search) { return search.pollId == pollId; }),
                     m_searches.end());
    if (m_searches.size() != before) m_indexStale = true;
    return before - m_searches.size();
}

const AutomatchSearch* AutomatchQueue::Find(int64_t searchId) const
{
    Reindex();
    const auto found = m_index.find(searchId);
    return found != m_index.end() ? &m_searches[found->second] : nullptr;
}

std::vector<const AutomatchSearch*> AutomatchQueue::SearchesOf(int64_t pollId) const
{
    std::vector<const AutomatchSearch*> out;
    for (const AutomatchSearch& search : m_searches) {
        if (search.pollId == pollId) out.push_back(&search);
    }
    // Pair reorders the vector, so sorting by ID gives callers the same order each time.
    std::sort(out.begin(), out.end(),
              [](const AutomatchSearch* a, const AutomatchSearch* b) { return a->searchId < b->searchId; });
    return out;
}

// Takes the first map in settings order that nobody in the group vetoed. With no map left, or none
// configured, it returns false and no match forms.
bool AutomatchQueue::CommonMap(const AutomatchSearch* const* group, size_t count, std::string& map) const
{
    for (const std::string& candidate : m_settings.maps) {
        bool vetoed = false;
        for (size_t i = 0; i < count && !vetoed; ++i) {
            const std::vector<std::string>& vetoes = group[i]->vetoMaps;
            vetoed = !vetoes.empty() && std::binary_search(vetoes.begin(), vetoes.end(), candidate);
        }
        if (!vetoed) {
            map = candidate;
            return true;
        }
    }
    return false;
}

bool AutomatchQueue::SplitSides(const AutomatchSearch* const* group, size_t count, size_t side, int32_t* teams)
{
    bool alone = true;
    for (size_t k = 0; k < count; ++k) alone = alone && group[k]->PlayerCount() == 1;
    if (alone) {
        // In rating order the teams go 0 1 1 0 0 1 1 0: both sides get
        // alike strength.
        for (size_t k = 0; k < count; ++k) teams[k] = ((k + 1) / 2) % 2 == 0 ? 0 : 1;
        return true;
    }
    // With a party among them: every way of putting the first search on
    // side 0 (at most 2^7 of them), the closest rating sums kept.
    int64_t best = -1;
    uint32_t bestMask = 0;
    // Bit k puts search k on side 0. Stepping by 2 keeps bit 0 set, which skips the mirrored
    // splits. For type 2 with a single at 1000, a pair at 1010 and a single at 1050, only mask 5
    // puts two players on side 0; the difference is 1000 - 2020 + 1050 = 30 and the teams are 0 1
    // 0.
    for (uint32_t mask = 1; mask < (1u << count); mask += 2) {
        size_t players = 0;
        int64_t difference = 0;
        for (size_t k = 0; k < count; ++k) {
            const int64_t strength = int64_t{group[k]->rating} * static_cast<int64_t>(group[k]->PlayerCount());
            if ((mask >> k) & 1u) {
                players += group[k]->PlayerCount();
                difference += strength;
            } else {
                difference -= strength;
            }
        }
        if (players != side) continue;
        if (difference < 0) difference = -difference;
        if (best < 0 || difference < best) {
            best = difference;
            bestMask = mask;
        }
    }
    // The right total does not ensure a split: three pairs make 6 players, but no choice of them
    // makes a side of 3.
    if (best < 0) return false;
    for (size_t k = 0; k < count; ++k) teams[k] = ((bestMask >> k) & 1u) != 0 ? 0 : 1;
    return true;
}

// Only the paired searches leave the queue. Other searches of the same poll stay and can even be
// paired in the same pass.
std::vector<AutomatchPairing> AutomatchQueue::Pair(TimePoint now)
{
    std::vector<AutomatchPairing> formed;
    if (m_searches.empty()) return formed;
    std::sort(m_searches.begin(), m_searches.end(), [](const AutomatchSearch& a, const AutomatchSearch& b) {
        if (a.matchType != b.matchType) return a.matchType < b.matchType;
        if (a.rating != b.rating) return a.rating < b.rating;
        return a.pollId < b.pollId;
    });
    const size_t size = m_searches.size();
    std::vector<bool> taken(size, false);
    const AutomatchSearch* group[8];
    size_t picked[8];
    int32_t teams[8];
    size_t typeEnd = 0;
    size_t typeLeft = 0; // players of the type not yet taken from i on
    for (size_t i = 0; i < size; ++i) {
        const int32_t type = m_searches[i].matchType;
        const size_t players = static_cast<size_t>(PlayersFor(type));
        if (i >= typeEnd) {
            typeEnd = i;
            typeLeft = 0;
            while (typeEnd < size && m_searches[typeEnd].matchType == type)
                typeLeft += m_searches[typeEnd++].PlayerCount();
        }
        if (taken[i]) continue;
        // Setting `i` to the last search of the type lets the loop's increment land on the next
        // type.
        if (typeLeft < players) {
            // Too few of this type left: on to the next type.
            i = typeEnd - 1;
            continue;
        }
        // From this search on, the next ones that fit: within everyone's
        // window of the first, no profile twice, no more players than the
        // match holds.
        size_t count = 0;
        size_t total = 0;
        int32_t window = m_settings.maxWindow;
        for (size_t j = i; j < typeEnd && j < i + kLookahead && total < players; ++j) {
            if (taken[j]) continue;
            const AutomatchSearch& candidate = m_searches[j];
            // The narrowest window in the group counts, so a long wait does not pull in someone
            // who has just joined. Ratings ascend, so the difference to the first search is the
            // group's whole spread.
            const int32_t reach = std::min(window, WindowOf(candidate, now));
            if (candidate.rating - m_searches[i].rating > reach) break;
            // A party too large for the places left is passed over, as a smaller search further on
            // may still fit.
            if (total + candidate.PlayerCount() > players) continue;
            bool twice = false;
            for (size_t k = 0; k < count && !twice; ++k) {
                twice = candidate.HasProfile(group[k]->profileId);
                for (size_t m = 0; m < group[k]->partyProfiles.size() && !twice; ++m)
                    twice = candidate.HasProfile(group[k]->partyProfiles[m]);
            }
            if (twice) continue;
            // Narrowed only once the candidate is accepted; those passed over leave the window as
            // it was.
            window = reach;
            group[count] = &candidate;
            picked[count++] = j;
            total += candidate.PlayerCount();
        }
        std::string map;
        // On failure only the first search is given up for this pass; the others gathered are not
        // marked taken and can join a later group.
        if (total != players || !SplitSides(group, count, players / 2, teams) || !CommonMap(group, count, map)) {
            typeLeft -= m_searches[i].PlayerCount();
            continue;
        }
        AutomatchPairing pairing;
        pairing.matchType = type;
        pairing.map = std::move(map);
        pairing.players.reserve(count);
        pairing.teams.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            // The group's pointers refer to these elements, so sides and map must be settled
            // before the move. The player count below is read from the moved copy for the same
            // reason.
            pairing.players.push_back(std::move(m_searches[picked[k]]));
            pairing.teams.push_back(teams[k]);
            taken[picked[k]] = true;
            typeLeft -= pairing.players.back().PlayerCount();
        }
        formed.push_back(std::move(pairing));
    }
    if (!formed.empty()) {
        size_t out = 0;
        for (size_t k = 0; k < size; ++k) {
            if (taken[k]) continue;
            // Closes the gaps in place and keeps the order; the check avoids moving a search onto
            // itself.
            if (out != k) m_searches[out] = std::move(m_searches[k]);
            ++out;
        }
        m_searches.resize(out);
    }
    // Needed even when nothing formed, since the sort alone changes positions.
    m_indexStale = true;
    return formed;
}

// Returns one poll ID per timed-out search, so a poll with several can appear more than once. The
// IDs are gathered before the erase, which overwrites the stale entries.
std::vector<int64_t> AutomatchQueue::Expire(TimePoint now)
{
    std::vector<int64_t> expired;
    const auto stale = [&](const AutomatchSearch& search) { return now - search.queued > m_settings.searchTimeout; };
    for (const AutomatchSearch& search : m_searches) {
        if (stale(search)) expired.push_back(search.pollId);
    }
    if (!expired.empty()) {
        m_searches.erase(std::remove_if(m_searches.begin(), m_searches.end(), stale), m_searches.end());
        m_indexStale = true;
    }
    return expired;
}

} // namespace OnlineService
