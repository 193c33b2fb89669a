#include "tools/OnlineService/AutomatchQueue.h"

#include <algorithm>
#include <utility>

namespace OnlineService {

int32_t AutomatchQueue::PlayersFor(int32_t matchType)
{
    return matchType >= 1 && matchType <= 4 ? matchType * 2 : 0;
}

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

bool AutomatchQueue::Add(AutomatchSearch search)
{
    if (m_searches.size() >= m_settings.maxSearches || PlayersFor(search.matchType) == 0) return false;
    Reindex();
    if (m_index.count(search.searchId) != 0) return false;
    std::sort(search.vetoMaps.begin(), search.vetoMaps.end());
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
    std::sort(out.begin(), out.end(),
              [](const AutomatchSearch* a, const AutomatchSearch* b) { return a->searchId < b->searchId; });
    return out;
}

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

std::vector<AutomatchPairing> AutomatchQueue::Pair(TimePoint now)
{
    std::vector<AutomatchPairing> formed;
    if (m_searches.empty()) return formed;
    std::sort(m_searches.begin(), m_searches.end(), [](const AutomatchSearch& a, const AutomatchSearch& b) {
        if (a.matchType != b.matchType) return a.matchType < b.matchType;
        if (a.rating != b.rating) return a.rating < b.rating;
        return a.pollId < b.pollId;
    });
    std::vector<bool> taken(m_searches.size(), false);
    const AutomatchSearch* group[8];
    size_t i = 0;
    while (i < m_searches.size()) {
        const int32_t type = m_searches[i].matchType;
        const size_t players = static_cast<size_t>(PlayersFor(type));
        const size_t last = i + players - 1;
        if (last >= m_searches.size() || m_searches[last].matchType != type) {
            // Too few of this type left: on to the next type.
            while (i < m_searches.size() && m_searches[i].matchType == type) ++i;
            continue;
        }
        int32_t window = m_settings.maxWindow;
        for (size_t k = 0; k < players; ++k) {
            group[k] = &m_searches[i + k];
            window = std::min(window, WindowOf(*group[k], now));
        }
        bool twice = false;
        for (size_t a = 0; a < players && !twice; ++a) {
            for (size_t b = a + 1; b < players && !twice; ++b) twice = group[a]->profileId == group[b]->profileId;
        }
        std::string map;
        if (twice || m_searches[last].rating - m_searches[i].rating > window || !CommonMap(group, players, map)) {
            ++i;
            continue;
        }
        AutomatchPairing pairing;
        pairing.matchType = type;
        pairing.map = std::move(map);
        pairing.players.reserve(players);
        pairing.teams.reserve(players);
        // In rating order the teams go 0 1 1 0 0 1 1 0: both sides get
        // alike strength.
        for (size_t k = 0; k < players; ++k) {
            pairing.players.push_back(std::move(m_searches[i + k]));
            pairing.teams.push_back(((k + 1) / 2) % 2 == 0 ? 0 : 1);
            taken[i + k] = true;
        }
        formed.push_back(std::move(pairing));
        i += players;
    }
    if (!formed.empty()) {
        size_t out = 0;
        for (size_t k = 0; k < m_searches.size(); ++k) {
            if (taken[k]) continue;
            if (out != k) m_searches[out] = std::move(m_searches[k]);
            ++out;
        }
        m_searches.resize(out);
    }
    m_indexStale = true;
    return formed;
}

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
