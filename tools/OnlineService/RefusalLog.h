#pragma once
// OnlineService::RefusalLog: keeps a flood of like refusals (a client
// hammering the login, a session over its call rate) from flooding the log.
// Each kind of refusal, named by its key, is written at most once a second;
// the next line that is written says how many went unwritten in between.
// The keys are bounded: beyond kMaxKeys every new kind shares one key.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace OnlineService {

class RefusalLog {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr size_t kMaxKeys = 4096;
    static constexpr std::chrono::milliseconds kInterval{1000};
    // The key every kind beyond kMaxKeys shares.
    static constexpr const char* kSharedKey = "calls of further kinds over their limits";

    // True when a refusal of this kind should be written now, with
    // `unwritten` the refusals of the kind not written since its last line;
    // false (counted) while its last line is less than a second old.
    bool Admit(const std::string& key, TimePoint now, uint64_t& unwritten);
    // Drops the kinds whose last line is over a second old; those of them
    // with refusals unwritten are returned with their counts, for one last
    // line each (a flood that stopped is still told in full).
    std::vector<std::pair<std::string, uint64_t>> Forget(TimePoint now);
    size_t KindCount() const { return m_kinds.size(); }

private:
    struct Kind {
        TimePoint written{};
        uint64_t unwritten = 0;
    };
    std::map<std::string, Kind> m_kinds;
};

} // namespace OnlineService
