/*
 * Describes a finished match step by step through a StatsInterface, and can also turn that
 * description into its two serialised blocks. The block writer runs the same builder against a
 * service of its own, stores the result there instead of posting it, and serialises the stored
 * report. Both uses thus share one layout, so a change to the builder changes both.
 */
#include "corvex/internal/core/MatchReport.h"

#include "corvex/internal/core/StatsReport.h"
#include "corvex/internal/core/WorldwideStatsService.h"

namespace Corvex {

bool BuildMatchReport(StatsInterface& stats, uint64_t matchId, const MatchReportValues& values)
{
    if (!stats.BeginReport(matchId)) return false;
    bool built = stats.SetReportHeader(kMatchReportName, kMatchReportVersion);
    // A refused id is -1 and is not tested here; the record call that uses it fails instead. Call
    // order fixes the field ids: map 0, matchType 2, profileID 3, score 7.
    const int32_t match = stats.AddTable(StatsReport::kTopLevel, "match");
    const int32_t map = stats.AddField(match, "map", StatsReport::kString);
    const int32_t seconds = stats.AddField(match, "seconds", StatsReport::kUnsignedInt);
    const int32_t matchType = stats.AddField(match, "matchType", StatsReport::kInt);
    const int32_t player = stats.AddTable(match, "player");
    const int32_t profileId = stats.AddField(player, "profileID", StatsReport::kInt64);
    const int32_t race = stats.AddField(player, "race", StatsReport::kInt);
    const int32_t team = stats.AddField(player, "team", StatsReport::kInt);
    const int32_t outcome = stats.AddField(player, "outcome", StatsReport::kInt);
    const int32_t score = stats.AddField(player, "score", StatsReport::kInt);
    built = built && stats.EndDefinitions() && stats.BeginRecord(match) && stats.SetField(map, values.map.c_str()) &&
            stats.SetField(seconds, values.seconds) && stats.SetField(matchType, values.matchType);
    for (const MatchReportValues::Player& entry : values.players) {
        // Closing each player record before the next opens makes them siblings inside the still
        // open match record.
        built = built && stats.BeginRecord(player) && stats.SetField(profileId, entry.profileId) &&
                stats.SetField(race, entry.race) && stats.SetField(team, entry.team) &&
                stats.SetField(outcome, entry.outcome) && stats.SetField(score, entry.score) && stats.EndRecord();
    }
    return built && stats.EndRecord();
}

bool WriteMatchReportBlocks(const MatchReportValues& values, std::string& definitions, std::string& records)
{
    WorldwideStatsService stats;
    int32_t requestId = -1;
    if (!BuildMatchReport(stats, 0, values) || !stats.EndReport(true, &requestId)) return false;
    // The service is new and local, so index 0 is the report just stored.
    const StatsReport& report = *stats.GetStoredReports()[0].report.Get();
    BinaryStream::WriteStream definitionsOut;
    BinaryStream::WriteStream recordsOut;
    if (!report.WriteDefinitions(definitionsOut) || !report.WriteRecords(recordsOut)) return false;
    // Assigned only after both writes succeeded, so a false return leaves the caller's strings
    // unchanged.
    definitions.assign(definitionsOut.GetData(), definitionsOut.GetSize());
    records.assign(recordsOut.GetData(), recordsOut.GetSize());
    return true;
}

} // namespace Corvex
