/*
 * Builds telemetry records as named lists of key and value texts and hands them to the online
 * client's telemetry interface. A report takes a Services bundle and an input struct, so the
 * report functions do not reach for the application themselves. Match reports first pass their own
 * preconditions, then fetch the match info, then ask the stats level through CheckSample, and only
 * then build and send. The computer report skips that decision. The sampling generator is the
 * state kept here between calls, and each draw advances it.
 */
#include "Src/App/AppTelemetry.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/System.h"
#include "Engine/Plat/Time.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/Random.h"
#include "Src/GameSetup/GameInfo.h"
#include "corvex/internal/core/NetworkManager.h"

#include <climits>

namespace AppTelemetry {

namespace {

// The default level 0xff01 has the low byte 1, so no game is sampled out, and bit 8 set, so
// "MatchStart" carries its pairs. Bits 16 to 18 are clear, so no filter applies.
constexpr int32_t kLevelSampleMask = 0xFF;
constexpr int32_t kLevelMatchStartPairs = 1 << 8;
constexpr int32_t kLevelSkipGameTypeBit0 = 1 << 16;
constexpr int32_t kLevelRankedOnly = 1 << 17;
constexpr int32_t kLevelSkipGameTypeBit1 = 1 << 18;

constexpr int64_t kNoMatch = -1;

// The process's sampling generator. Seeded from the clock once, so that
// players' first games are not all sampled alike.
CRandom& SamplingRandom()
{
    // The shift folds the clock's high half into the low 32 bits, which are what the cast keeps as
    // the seed.
    static CRandom random(static_cast<uint32_t>(Plat::Time::GetNanoseconds() ^ (Plat::Time::GetNanoseconds() >> 32)));
    return random;
}

int64_t LocalProfileId(const Services& services)
{
    Corvex::LocalProfileInfo profile;
    if (services.account) services.account->GetLocalProfile(profile);
    return profile.profile.profileId; // -1 when no profile is signed in
}

// What the reports call the match's ranked value (an arbitrated match is
// ranked) and its online type (online, LAN or local).
int32_t MatchRankedValue(const Corvex::MatchInfo& match)
{
    return match.arbitrated ? 1 : 0;
}

int32_t MatchOnlineType(const Corvex::MatchInfo& match)
{
    return match.advertisement.kind;
}

// Without a match interface the result is a default-constructed MatchInfo, so callers can read its
// fields without a null test.
Corvex::MatchInfo FetchMatchInfo(const Services& services)
{
    Corvex::MatchInfo info;
    if (services.match) services.match->GetMatchInfo(info);
    return info;
}

// A missing game description gives type 0, which has neither skip bit set and so passes both game
// type filters.
int32_t GameTypeOf(const GameInfo* info)
{
    return info ? static_cast<int32_t>(info->GetGameType()) : 0;
}

std::string ScenarioPath(const GameInfo* info)
{
    return info ? info->GetScenarioInfo().GetPath() : "";
}

bool CheckSample(const Services& services, int32_t ranked, int32_t gameType, int32_t onlineType)
{
    // A caller that supplies its own generator controls the draws; otherwise the process's
    // generator is used.
    CRandom& random = services.random ? *services.random : SamplingRandom();
    return ShouldReportTelemetry(services.statsLevel, ranked, gameType, onlineType, random);
}

} // namespace

Services ServicesOfOnlineClient()
{
    Services services;
    if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) {
        services.account = &manager->GetAccountInterface();
        services.match = &manager->GetMatchInterface();
        services.telemetry = &manager->GetTelemetryInterface();
    }
    // The level is read even without a manager, since the setting lookup has its own fallback
    // value.
    services.statsLevel = AccountHelper::GetClientSettingInt(kStatsLevelSetting, kDefaultStatsLevel);
    services.random = &SamplingRandom();
    return services;
}

bool ShouldReportTelemetry(int32_t statsLevel, int32_t ranked, int32_t gameType, int32_t onlineType, CRandom& random)
{
    (void)onlineType;
    const int32_t n = statsLevel & kLevelSampleMask;
    if (n == 0) return false;
    // With N at 1 the draw is skipped, which also leaves the generator's sequence untouched.
    if (n > 1) {
        const int r = random.Next();
        // A game passes when the draw falls in the first of N equal parts. For N = 4 and a kMax of
        // 32767 a part is 8191 wide, so draws 0 to 8190 pass and 8191 gives quotient 1 and is
        // declined. N is at most 255, so the divisor cannot reach zero.
        if (r / (CRandom::kMax / n) != 0) return false;
    }
    // The filters run after the draw, so a game they decline has still used up a number. Type 3
    // has both low bits set, so either skip bit is enough to decline it.
    if ((statsLevel & kLevelRankedOnly) && ranked == 0) return false;
    if ((statsLevel & kLevelSkipGameTypeBit0) && (gameType & 1)) return false;
    if ((statsLevel & kLevelSkipGameTypeBit1) && (gameType & 2)) return false;
    return true;
}

// For example, prefix "A" and counter 4 give "A-4" for a skirmish, while a type 3 match with
// online id 77 gives "77".
std::string MatchIdText(int32_t gameType, const std::string& matchIdPrefix, int32_t gamesStarted, int64_t matchId)
{
    if (gameType == static_cast<int32_t>(GameType::SinglePlayer) ||
        gameType == static_cast<int32_t>(GameType::Skirmish))
        return matchIdPrefix + "-" + std::to_string(gamesStarted);
    return std::to_string(matchId);
}

int32_t Send(const Services& services, const Record& record)
{
    if (!services.telemetry) return -1;
    return services.telemetry->SetData(record.name.c_str(), kRecordVersion, record.pairs, false);
}

Record BuildComputerConfig(int64_t localProfileId, const DisplayFacts& display)
{
    Record record;
    record.name = "ComputerConfig";
    record.Add("playerid", localProfileId);
    record.Add("localprofileid", localProfileId);
    // The variable is shared by the queries below, but a pair is added only after its own query
    // succeeds, so an earlier query's value is never reported under a later key.
    uint32_t value = 0;
    if (Plat::GetProcessorArchitecture(value)) record.Add("processorarchitecture", int64_t{value});
    if (Plat::GetProcessorLevel(value)) record.Add("processorlevel", int64_t{value});
    if (Plat::GetProcessorRevision(value)) record.Add("processorrevision", int64_t{value});
    if (Plat::GetLogicalProcessorCount(value)) record.Add("logicalprocessorcount", int64_t{value});
    uint64_t bytes = 0;
    // Byte counts are turned to text as unsigned 64-bit values; the integer overload of Add would
    // take them as signed.
    if (Plat::System::GetPhysicalMemoryTotal(bytes)) record.Add("physicalmemory", std::to_string(bytes));
    if (Plat::System::GetPhysicalMemoryAvailable(bytes)) record.Add("availablememory", std::to_string(bytes));
    if (Plat::System::GetVirtualAddressSpaceAvailable(bytes)) record.Add("virtualmemory", std::to_string(bytes));
    record.Add("d3ddevicedescription", display.deviceDescription);
    record.Add("videohres", int64_t{display.width});
    record.Add("videovres", int64_t{display.height});
    Plat::System::OSVersion os;
    if (Plat::System::GetOSVersion(os)) {
        record.Add("osmajorver", int64_t{os.major});
        record.Add("osminorver", int64_t{os.minor});
    }
    std::string text;
    if (Plat::Network::GetMacAddress(text)) record.Add("mac", text);
    if (Plat::System::GetUsersLocale(text)) record.Add("oslanguage", text);
    if (Plat::System::GetFreeBytesAvailibleToUser(bytes)) record.Add("freehdspace", std::to_string(bytes));
    return record;
}

void ReportComputerConfig(const Services& services)
{
    // Display facts have no success test: without a driver or mode the record still carries an
    // empty description and zero sizes.
    DisplayFacts display;
    if (const vx::DriverDesc* driver = vxGetDriverInfo()) display.deviceDescription = driver->description;
    if (const vx::DisplayMode* mode = vxGetMode()) {
        display.width = mode->width;
        display.height = mode->height;
    }
    Send(services, BuildComputerConfig(LocalProfileId(services), display));
}

bool ReportMatchStart(const Services& services, const MatchStartInput& input)
{
    if (input.playingBack) return false;
    // Playback and logged-out games leave before the counter below, so they do not change
    // "total_matches".
    if (!services.account || !services.account->IsLoggedIn()) return false;

    int totalMatches = 0;
    int isFirst = 1;
    if (input.localIni) {
        // The counter is raised before the sampling decision, so a game that is not reported still
        // counts. The record carries the value from before the increment: a stored 4 is sent as 4
        // and saved as 5.
        if (input.localIni->GetInt("total_matches", totalMatches)) {
            isFirst = totalMatches == 0 ? 1 : 0;
        } else {
            // With no counter stored yet, "show_pvp_demo" supplies the first-game value if it is
            // present; otherwise isFirst stays 1. The counter is then saved as 1.
            totalMatches = 0;
            int shown = 0;
            if (input.localIni->GetInt("show_pvp_demo", shown)) isFirst = shown;
        }
        // A counter at its limit stays there rather than wrapping negative.
        input.localIni->SetInt("total_matches", totalMatches < INT_MAX ? totalMatches + 1 : INT_MAX);
    }

    const Corvex::MatchInfo match = FetchMatchInfo(services);
    const int32_t gameType = GameTypeOf(input.gameInfo);
    if (!CheckSample(services, MatchRankedValue(match), gameType, MatchOnlineType(match))) return false;

    Record record;
    record.name = "MatchStart";
    if (services.statsLevel & kLevelMatchStartPairs) {
        const int64_t profileId = LocalProfileId(services);
        const int64_t humans = input.gameInfo ? int64_t{input.gameInfo->CountPlayersOfType(PlayerType::Remote)} +
                                                    int64_t{input.gameInfo->CountPlayersOfType(PlayerType::Human)}
                                              : 0;
        record.Add("matchid",
                   MatchIdText(gameType, input.matchIdPrefix, input.gamesStarted, match.advertisement.matchId));
        record.Add("scenarioname", ScenarioPath(input.gameInfo));
        record.Add("matchtype_id", int64_t{gameType});
        record.Add("playercounthuman", humans);
        record.Add("playerid", profileId);
        record.Add("localprofileid", profileId);
        record.Add("statslevelint", int64_t{services.statsLevel});
        record.Add("isfirst", int64_t{isFirst});
        record.Add("totalmatches", int64_t{totalMatches});
    }
    // The outcome of Send is not looked at, so true means that the checks above let the report
    // through.
    Send(services, record);
    return true;
}

bool ReportSimStats(const Services& services, const MatchEndInput& input)
{
    if (!input.hasGameObj) {
        dbTracef("ReportSimStats - no game obj, nothing to do");
        return false;
    }
    if (!input.worldLoaded) return false;

    const Corvex::MatchInfo match = FetchMatchInfo(services);
    const int32_t gameType = GameTypeOf(input.gameInfo);
    const std::string matchId =
        MatchIdText(gameType, input.matchIdPrefix, input.gamesStarted, match.advertisement.matchId);
    const int64_t profileId = LocalProfileId(services);

    // This tests the online id rather than the text built above, so it applies to every game type.
    // It comes before sampling and therefore draws no number.
    if (match.advertisement.matchId == kNoMatch) {
        dbTracef("ReportSimStats - LAN game, nothing to do");
        return true;
    }
    const uint64_t id = static_cast<uint64_t>(match.advertisement.matchId);
    dbTracef("ReportSimStats - storing simulation results for match %u:%u", static_cast<uint32_t>(id >> 32),
             static_cast<uint32_t>(id));

    // A multiplayer match whose results cannot be reported counts as handled: the answer is true
    // and no number is drawn.
    if (gameType == static_cast<int32_t>(GameType::Multi) &&
        (!services.match || !services.match->CanReportMatchResults()))
        return true;

    // One decision covers both records below, so "MatchCampaign" never goes out for a game whose
    // "Match" was declined.
    if (!CheckSample(services, MatchRankedValue(match), gameType, MatchOnlineType(match))) return false;

    Record record;
    record.name = "Match";
    record.Add("matchid", matchId);
    record.Add("playerid", profileId);
    record.Add("localprofileid", profileId);
    record.Add("scenarioname", ScenarioPath(input.gameInfo));
    record.Add("winningfaction", int64_t{-1});
    record.Add("matchtype", int64_t{gameType});
    record.Add("gameonlinetype_id", int64_t{MatchOnlineType(match)});
    record.Add("ranked", int64_t{MatchRankedValue(match)});
    record.Add("devmode", int64_t{input.devMode ? 1 : 0});
    record.Add("gamebuildnumber", int64_t{kGameBuildNumber});
    record.Add("statslevelint", int64_t{services.statsLevel});

    // The campaign record repeats the match id text and profile id of the main record, so the two
    // can be joined.
    if (input.campaignAvailable && gameType == static_cast<int32_t>(GameType::SinglePlayer)) {
        const bool savedGame = input.gameInfo && input.gameInfo->GetScenarioInfo().GetFileKind() == 1;
        Record campaign;
        campaign.name = "MatchCampaign";
        campaign.Add("matchid", matchId);
        campaign.Add("playerid", profileId);
        campaign.Add("localprofileid", profileId);
        campaign.Add("wasloaded", int64_t{savedGame ? 1 : 0});
        Send(services, campaign);
    }
    // Sent last, after any campaign record, although it was built first.
    Send(services, record);
    return true;
}

} // namespace AppTelemetry
