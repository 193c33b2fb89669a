#include "corvex/internal/session/DirectSyncBundles.h"

#include <algorithm>

namespace Corvex {

void DirectSyncBundles::Add(int64_t sessionId, uint64_t sender, std::vector<uint8_t> bytes)
{
    if (sessionId != m_sessionId) {
        m_pending.clear();
        m_sessionId = sessionId;
    }
    m_pending[sender].push_back(std::move(bytes));
}

bool DirectSyncBundles::TakeBundle(const std::vector<uint64_t>& members, std::vector<Entry>& out)
{
    out.clear();
    // A sender that left takes part while what it sent before it left is
    // still to be bundled (it had been sent before the departure, so every
    // machine bundles it); once that is used up it is waited for no more.
    std::vector<uint64_t> senders = members;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const bool member = std::find(members.begin(), members.end(), it->first) != members.end();
        if (!member && it->second.empty()) {
            it = m_pending.erase(it);
            continue;
        }
        if (!member) senders.push_back(it->first);
        ++it;
    }
    if (members.empty()) return false;
    for (const uint64_t sender : senders) {
        const auto found = m_pending.find(sender);
        if (found == m_pending.end() || found->second.empty()) return false;
    }
    for (const uint64_t sender : senders) {
        std::deque<std::vector<uint8_t>>& queue = m_pending[sender];
        out.emplace_back(sender, std::move(queue.front()));
        queue.pop_front();
    }
    return true;
}

void DirectSyncBundles::Clear()
{
    m_pending.clear();
    m_sessionId = -1;
}

size_t DirectSyncBundles::GetPendingCount(uint64_t sender) const
{
    const auto found = m_pending.find(sender);
    return found != m_pending.end() ? found->second.size() : 0;
}

} // namespace Corvex
