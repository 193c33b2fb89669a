#pragma once
// The achievements the service offers, read once at start from the
// operator's file (--achievements-file; data/achievements.txt is a sample).
// UTF-8, one achievement a line ("\n" or "\r\n"), four fields separated by
// tabs: the ID (a decimal from 0 to 2^31 - 1, each ID once), the name, the
// description and a value (a signed 32-bit decimal the client shows as it
// likes). Blank lines and lines starting with "#" are skipped.
//
// Bounded, since the list goes to every client: a file of at most 64 KiB,
// at most 200 achievements, names and descriptions at most 1,024 bytes of
// well-formed UTF-8 without control characters. A file outside the bounds
// is refused whole, with the line that broke them in `reason` (never its
// text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OnlineService {

struct AchievementDefinition {
    int32_t id = -1;
    std::string name;
    std::string description;
    int32_t value = 0;
};

inline constexpr size_t kMaxAchievements = 200;

bool ParseAchievementsFile(std::string_view text, std::vector<AchievementDefinition>& achievements,
                           std::string& reason);

} // namespace OnlineService
