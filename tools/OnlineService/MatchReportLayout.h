#pragma once
// The report of a finished game as the client sends it in its two blocks
// (definitions and records): header "gravetide.match", version 1; table 0
// "match" (top level) with "map" (string), "seconds" (uint32) and
// "matchType" (int32, 0 to 4), table 1 "player" (inside "match") with
// "profileID" (int64), "race", "team", "outcome" (0 lost, 1 won, 2 drawn or
// unknown) and "score" (int32); one "match" record holding one "player"
// record per player, each profile once. The blocks are read with the
// online client's own readers; anything else refuses the report.
#include <cstddef>
#include <string>
#include <string_view>

#include "tools/OnlineService/StatsRows.h"

namespace OnlineService {

inline constexpr const char* kMatchReportName = "gravetide.match";
inline constexpr int32_t kMatchReportVersion = 1;
// Each block's bound, before Base64.
inline constexpr size_t kMaxReportBlockBytes = 32 * 1024;

// Fills the report's map, length, match type and lines; false, with a
// reason fit for a log line (no values), when the blocks do not read, break
// a bound or hold another layout. `maxPlayers` bounds the player records.
bool ReadMatchReport(std::string_view definitions, std::string_view records, size_t maxPlayers, MatchReportRow& report,
                     std::string& reason);

} // namespace OnlineService
