/*
 * Converts the online service's statistics, news and report-acceptance events into output events
 * of the lobby. Each listener tests the event's code or class first, finds the current lobby, has
 * the record turned into plain totals or text, and posts the result. The leaderboard listener also
 * keeps two flags between events, because a game's report may be accepted before or after its
 * summary opens; OnGameStarting must clear them before the next game.
 */
#include "Src/Lobby/CorvexListeners.h"

#include <algorithm>
#include <ctime>

#include "Engine/Loc/Localizer.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/GameSpyPlayerStats.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/WorldwideStatsPostingService.h"

namespace {

// Where the service's per-match-type record keeps what the statistics
// record reads (MatchStats::values).
constexpr size_t kStatsTypeValue = 0;
constexpr size_t kStatsRatingValue = 1;
constexpr size_t kStatsWinsValue = 2;
constexpr size_t kStatsLossesValue = 3;
constexpr size_t kStatsDrawsValue = 4;
// Index 5, the record's own games count, is skipped: the games are added up from wins, losses and
// draws, so the total rests on the same numbers as the other three.
constexpr size_t kStatsPlaceValue = 6;
constexpr int32_t kStatsRaceCounters = 9;
// Types 1 to 36 share the nine counters, four types to each: 1, 10, 19 and 28 all land on counter
// 0.
constexpr int32_t kStatsLastRaceNumber = 36;
constexpr size_t kNewsTitleLength = 199;
constexpr size_t kNewsCountdownLength = 127;

Lobby* GameSpyListenerLobby()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetLobby() : nullptr;
}

// Sums that cannot overflow whatever the service sends.
int32_t StatsSaturatingAdd(int32_t a, int64_t b)
{
    // The sum is formed in 64 bits and then clamped, so INT32_MAX plus 10 stays INT32_MAX instead
    // of wrapping to a negative total.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

std::u16string NewsLocalNumber(const char* format, int32_t number)
{
    char16_t buffer[32] = {};
    if (!Localizer::ConvertNumber2Localized(format, number, buffer)) return {};
    return buffer;
}

std::u16string NewsCountdownTitle(const std::u16string& title, int64_t now, int64_t target)
{
    static const std::u16string kMarker = u"%1TIME%";
    const size_t at = title.find(kMarker);
    if (at == std::u16string::npos) return {};
    // A target already reached counts as zero left, so no negative parts appear. With 90061
    // seconds left the parts are 1 day, 1 hour, 01 minute and 01 second.
    int64_t left = target > now ? target - now : 0;
    const auto days = static_cast<int32_t>(std::min<int64_t>(left / 86400, INT32_MAX));
    left %= 86400;
    const std::u16string d = NewsLocalNumber("%d", days);
    const std::u16string h = NewsLocalNumber("%d", static_cast<int32_t>(left / 3600));
    const std::u16string m = NewsLocalNumber("%02d", static_cast<int32_t>(left % 3600 / 60));
    const std::u16string s = NewsLocalNumber("%02d", static_cast<int32_t>(left % 60));
    if (d.empty() || h.empty() || m.empty() || s.empty()) return {};
    std::u16string time = Localizer::FormatText(std::u16string_view(u"%1%d %2%h %3%m %4%s"), d, h, m, s).text;
    if (time.size() > kNewsCountdownLength) time.resize(kNewsCountdownLength);
    // Replaces the first marker only. The time was cut on its own before; the whole title is
    // limited again because the text around the marker adds to it.
    std::u16string out = title.substr(0, at) + time + title.substr(at + kMarker.size());
    if (out.size() > kNewsTitleLength) out.resize(kNewsTitleLength);
    return out;
}

std::u16string NewsDate(int64_t seconds)
{
    // An item the service gives no date (the operator's news file has none)
    // shows none, rather than the clock's first day.
    if (seconds == 0) return {};
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return {};
    const std::u16string y = NewsLocalNumber("%d", local.tm_year + 1900);
    const std::u16string m = NewsLocalNumber("%02d", local.tm_mon + 1);
    const std::u16string d = NewsLocalNumber("%02d", local.tm_mday);
    if (y.empty() || m.empty() || d.empty()) return {};
    return Localizer::FormatText(std::u16string_view(u"%1%-%2%-%3%"), y, m, d).text;
}

} // namespace

// Example: 20 wins in 30 games give a ratio of about 0.67, which reaches three thresholds, but 30
// games are fewer than 40, so the cap of 2 decides. Without games the ratio is 0 and so is the
// level.
int32_t GameSpyPlayerLevel(int32_t games, int32_t wins)
{
    const float ratio = games > 0 ? static_cast<float>(wins) / static_cast<float>(games) : 0.0f;
    int32_t count = 0;
    for (float threshold : {0.2f, 0.4f, 0.6f, 0.8f}) {
        if (threshold <= ratio) ++count;
    }
    const int32_t cap = games < 5 ? 0 : games < 20 ? 1 : games < 40 ? 2 : games < 80 ? 3 : games < 200 ? 4 : 5;
    return std::min(count, cap);
}

GameSpyPlayerStats GameSpyStatsFromRecords(const Corvex::ProfileInfo& profile,
                                           const NetworkArray<Corvex::MatchStats>& records)
{
    GameSpyPlayerStats out;
    out.firstName = GameSpyProfileSecondName(profile);
    out.secondName = profile.alias.c_str();
    // The record's id holds the low 32 bits of the profile id, so it cannot be turned back into
    // the full 64-bit id.
    out.id = static_cast<int32_t>(static_cast<uint64_t>(profile.profileId) & 0xFFFFFFFFu);
    out.rating = profile.value32;
    int64_t counters[kStatsRaceCounters] = {};
    for (const Corvex::MatchStats& record : records) {
        const int32_t race = record.values[kStatsTypeValue];
        // A negative type leaves the record out of every total. Type 0 and types above 36 still
        // count in the totals, but for no race.
        if (race < 0) continue;
        const int32_t wins = record.values[kStatsWinsValue];
        const int32_t losses = record.values[kStatsLossesValue];
        const int32_t draws = record.values[kStatsDrawsValue];
        // Widening the first operand makes the whole addition 64-bit, so three large values cannot
        // overflow before the saturating sum.
        const int64_t ownGames = static_cast<int64_t>(wins) + losses + draws;
        out.games = StatsSaturatingAdd(out.games, ownGames);
        out.wins = StatsSaturatingAdd(out.wins, wins);
        out.draws = StatsSaturatingAdd(out.draws, draws);
        out.losses = StatsSaturatingAdd(out.losses, losses);
        out.best = std::max(out.best, record.values[kStatsRatingValue]);
        out.bestSecond = std::max(out.bestSecond, record.values[kStatsPlaceValue]);
        // A record counts its own games for its race, not the total so far.
        if (race >= 1 && race <= kStatsLastRaceNumber) counters[(race - 1) % kStatsRaceCounters] += ownGames;
    }
    int32_t favourite = 0;
    for (int32_t i = 1; i < kStatsRaceCounters; ++i) {
        // The strict comparison gives a tie to the lower counter: with 5 games each on counters 2
        // and 6 and fewer elsewhere, counter 2 is the favourite.
        if (counters[i] > counters[favourite]) favourite = i;
    }
    if (counters[favourite] != 0) {
        if (RaceInterface* races = GameInfoServices::Get().GetRaceInterface()) {
            if (favourite < races->GetRaceCount()) {
                const char* name = races->GetRaceName(favourite);
                out.raceName = name != nullptr ? name : "";
                if (out.raceName.size() >= GameSpyPlayerStats::kRaceNameBytes)
                    out.raceName.resize(GameSpyPlayerStats::kRaceNameBytes - 1);
            }
        }
    }
    out.level = GameSpyPlayerLevel(out.games, out.wins);
    return out;
}

std::u16string GameSpyNewsText(const Corvex::News& item, int64_t now)
{
    const std::u16string title = item.firstText.c_str();
    const bool countdown = std::u16string(item.thirdText.c_str()) == u"countdown";
    // The step through uint32_t keeps a time with the top bit set positive: -1 is read as
    // 4294967295 rather than as a moment before 1970.
    const std::u16string shownTitle =
        countdown ? NewsCountdownTitle(title, now, static_cast<int64_t>(static_cast<uint32_t>(item.values[1]))) : title;
    std::u16string text = NewsDate(static_cast<int64_t>(static_cast<uint32_t>(item.values[0]))) + u"\n< " + shownTitle +
                          u" >\n" + std::u16string(item.secondText.c_str());
    if (text.size() > kGameSpyNewsTextLength) text.resize(kGameSpyNewsTextLength);
    return text;
}

void PostCachedGameSpyNews(Lobby& lobby)
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) return;
    NetworkArray<Corvex::News> news;
    NetworkArray<Corvex::CommunityEvent> events;
    manager->GetNewsInterface().GetNews(news, events);
    // One reading of the clock serves the whole list, so countdowns to the same target show the
    // same time.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const Corvex::News& item : news) {
        const std::u16string text = GameSpyNewsText(item, now);
        lobby.PostOutputEvent(LobbyOutputEvent_News(text.c_str()));
    }
}

void CorvexNewsListener::OnEvent(const Corvex::Event& event)
{
    if (event.GetCode() != 2) return;
    if (Lobby* lobby = GameSpyListenerLobby()) PostCachedGameSpyNews(*lobby);
}

void CorvexLeaderboardListener::OnEvent(const Corvex::Event& event)
{
    if (const auto* report = dynamic_cast<const Corvex::StatsPostReportEvent*>(&event)) {
        // Only result 0 together with resultCode -1 counts as acceptance; any other report changes
        // no flag and posts nothing.
        if (report->info.result != 0 || report->info.resultCode != -1) return;
        Lobby* lobby = GameSpyListenerLobby();
        if (m_summaryShown && lobby != nullptr) {
            lobby->PostOutputEvent(LobbyOutputEvent(LOE_GameDataUploaded));
        } else {
            // Also reached while the summary shows but no lobby exists; the acceptance then waits
            // for the next OnSummaryShown.
            m_reportAccepted = true;
        }
        return;
    }
    const auto* stats = dynamic_cast<const Corvex::LeaderboardGetUserStatsEvent*>(&event);
    if (stats == nullptr || event.GetCode() != 2 || stats->info.result != 0) return;
    Lobby* lobby = GameSpyListenerLobby();
    if (lobby == nullptr) return;
    const GameSpyPlayerStats record = GameSpyStatsFromRecords(stats->info.profile, stats->info.stats);
    lobby->PostOutputEvent(LobbyOutputEvent_PlayerCompleteStats(&record));
}

bool CorvexLeaderboardListener::OnSummaryShown()
{
    m_summaryShown = true;
    // Read before it is cleared, so an acceptance is handed over once: a second call without a new
    // report returns false.
    const bool accepted = m_reportAccepted;
    m_reportAccepted = false;
    return accepted;
}

void CorvexLeaderboardListener::OnGameStarting()
{
    m_summaryShown = false;
    m_reportAccepted = false;
}
