#pragma once
// The settings of the statistics calls (StatsCalls.h), a part of the
// service's settings.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/OnlineService/Achievements.h"

namespace OnlineService {

struct StatsSettings {
    // What getAchievements lists (the operator's file; none by default).
    std::vector<AchievementDefinition> achievements;
    // Rows a leaderboard answers at most (the best ones), and keys a
    // lookup list may hold.
    size_t maxLeaderboardRows = 100;
    size_t maxKeys = 100;
    // A match takes reports until this long after it started.
    int64_t reportWindowSeconds = 24 * 3600;
    // A match is counted once all its players reported, or this long after
    // its first report.
    int64_t countAfterSeconds = 600;
    // Players a recorded match holds at most.
    size_t maxMatchPlayers = 16;
    // Unix seconds (the system's clock when empty; tests step their own).
    std::function<int64_t()> clock;
};

} // namespace OnlineService
