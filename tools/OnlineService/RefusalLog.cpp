#include "tools/OnlineService/RefusalLog.h"

namespace OnlineService {

bool RefusalLog::Admit(const std::string& key, TimePoint now, uint64_t& unwritten)
{
    auto found = m_kinds.find(key);
    if (found == m_kinds.end()) {
        // Full: the newcomers share the empty key, so the map stays bounded
        // and a flood of distinct kinds still writes one line a second.
        const std::string shared = m_kinds.size() < kMaxKeys ? key : std::string(kSharedKey);
        found = m_kinds.find(shared);
        if (found == m_kinds.end()) {
            m_kinds[shared].written = now;
            unwritten = 0;
            return true;
        }
    }
    Kind& kind = found->second;
    if (now - kind.written < kInterval) {
        ++kind.unwritten;
        return false;
    }
    unwritten = kind.unwritten;
    kind.unwritten = 0;
    kind.written = now;
    return true;
}

std::vector<std::pair<std::string, uint64_t>> RefusalLog::Forget(TimePoint now)
{
    std::vector<std::pair<std::string, uint64_t>> unwritten;
    for (auto it = m_kinds.begin(); it != m_kinds.end();) {
        if (now - it->second.written >= kInterval) {
            if (it->second.unwritten != 0) unwritten.emplace_back(it->first, it->second.unwritten);
            it = m_kinds.erase(it);
        } else {
            ++it;
        }
    }
    return unwritten;
}

} // namespace OnlineService
