#pragma once
// The application's telemetry records, handed to the online client's
// telemetry interface: "ComputerConfig" once after the first successful
// login, "MatchStart" when a game starts, and "Match" (with
// "MatchCampaign" before it for a campaign mission) when a game ends.
//
// A record is a name and an ordered list of lower-case keys with text
// values; numbers are written in decimal. Whether a game is reported at all
// is decided by the stats level that the server sends as the client setting
// "CX_TELEMREPORTSTATSLEVEL":
//   bits 0-7  N: 0 never, 1 always, N > 1 one game in N at random
//   bit 8     "MatchStart" carries its pairs (else it is sent empty)
//   bit 16    skip game types with bit 0 set (1 single player, 3 multi)
//   bit 17    report ranked matches only
//   bit 18    skip game types with bit 1 set (2 skirmish, 3 multi)
//
// Telemetry never stops the game: a query that fails leaves its pair out,
// and records are handed over without waiting. Main thread only.
#include "corvex/internal/core/NetworkInterfaces.h"

#include <cstdint>
#include <string>

class ConfigFile;
class CRandom;
class GameInfo;

namespace AppTelemetry {

// The value every record hands to the telemetry interface with it.
inline constexpr int32_t kRecordVersion = 3;
// The stats level while the server has not sent one: every game reported,
// "MatchStart" with its pairs.
inline constexpr int32_t kDefaultStatsLevel = 0xff01;
inline constexpr const char* kStatsLevelSetting = "CX_TELEMREPORTSTATSLEVEL";
inline constexpr int32_t kGameBuildNumber = 3107442;

struct Record {
    std::string name;
    Corvex::TelemetryInterface::Pairs pairs;

    void Add(const char* key, const std::string& value) { pairs.emplace_back(key, value); }
    void Add(const char* key, int64_t value) { pairs.emplace_back(key, std::to_string(value)); }
};

// The online client's interfaces a report uses, the stats level and the
// generator of the runtime's rand() range (0 to 32767) that sampling draws
// from. Null interfaces count as "no online client".
struct Services {
    Corvex::AccountInterface* account = nullptr;
    Corvex::MatchInterface* match = nullptr;
    Corvex::TelemetryInterface* telemetry = nullptr;
    int32_t statsLevel = kDefaultStatsLevel;
    CRandom* random = nullptr;
};

// The services of the online client's manager (all null without one), the
// level from its client settings and the process's sampling generator.
Services ServicesOfOnlineClient();

// The stats level's decision for one game; the online type is not used.
// Draws one number only when N > 1.
bool ShouldReportTelemetry(int32_t statsLevel, int32_t ranked, int32_t gameType, int32_t onlineType, CRandom& random);

// For single-player missions and skirmishes (types 1 and 2) the
// application's match-id prefix, "-" and the games-started counter; for
// every other type the online match id in decimal.
std::string MatchIdText(int32_t gameType, const std::string& matchIdPrefix, int32_t gamesStarted, int64_t matchId);

// Hands a record to the telemetry interface; -1 when there is none or it
// refused the record.
int32_t Send(const Services& services, const Record& record);

// --- "ComputerConfig"
struct DisplayFacts {
    std::string deviceDescription; // the render device's description
    int32_t width = 0;             // the current display mode
    int32_t height = 0;
};
Record BuildComputerConfig(int64_t localProfileId, const DisplayFacts& display);
// Builds the record from this machine and the active render device and
// sends it.
void ReportComputerConfig(const Services& services);

// --- "MatchStart"
struct MatchStartInput {
    bool playingBack = false; // the game recorder plays a recorded game back
    const GameInfo* gameInfo = nullptr;
    ConfigFile* localIni = nullptr; // Local.ini, [global] current; null: none loaded
    std::string matchIdPrefix;
    int32_t gamesStarted = 0; // before this game's increment
};
// Counts the game in Local.ini ("total_matches") and sends "MatchStart"
// when the stats level lets it; true when a record was sent.
bool ReportMatchStart(const Services& services, const MatchStartInput& input);

// --- "Match" and "MatchCampaign"
struct MatchEndInput {
    bool hasGameObj = false;
    bool worldLoaded = false;
    const GameInfo* gameInfo = nullptr;
    std::string matchIdPrefix;
    int32_t gamesStarted = 0; // after this game's increment
    bool devMode = false;
    bool campaignAvailable = false; // the campaign list and state exist
};
// The records of a finished game; false when there was nothing to report
// from or the stats level declined, true otherwise (also for a LAN game,
// which is not reported).
bool ReportSimStats(const Services& services, const MatchEndInput& input);

} // namespace AppTelemetry

// The game-end records of the application's current game (defined with the
// shell's other telemetry calls in AppSubsystems_Telemetry.cpp); what the
// application answers when the game object reports a finished game.
bool ReportApplicationSimStats();
