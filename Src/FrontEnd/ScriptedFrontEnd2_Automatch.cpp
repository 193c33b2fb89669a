// The scripted front end's automatch functions (OnlineStartAutomatch,
// OnlineAutomatchState, OnlineAutomatchMap, OnlineAutomatchTeam,
// OnlineStopAutomatch): see
// ScriptedFrontEnd2.h. A search runs for a party session this machine
// hosts (a party of its player alone); the online client's automatch
// service polls the service, hosts or joins the match the service names and
// readies the player, and the match it ends in becomes the current match,
// on which the game's lobby is hosted or joined. Like the other online
// functions they block, pumping the online client every 100 ms. No trace
// carries the automatch password.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

#include <cstdint>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "corvex/internal/core/AutomatchEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace {

constexpr uint32_t kAutomatchPassMs = ScriptedOnline::kPassMs;
constexpr int32_t kAutomatchPartySessionType = 1; // a party, not a match of its own
constexpr int32_t kAutomatchMaxMatchType = 4;
constexpr int32_t kAutomatchMaxRace = 16;
constexpr size_t kAutomatchMaxText = 64;

Corvex::NetworkManagerInternal* AutomatchFrontManager()
{
    return static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
}

int64_t AutomatchFrontPasses(int seconds)
{
    return static_cast<int64_t>(seconds) * 1000 / kAutomatchPassMs;
}

// The party session's host outcome, and the automatch's start and end.
class AutomatchFrontHeard final : public Corvex::AdvertisementListener, public Corvex::AutomatchListener {
public:
    void OnEvent(const Corvex::Event& event) override
    {
        if (auto* host = dynamic_cast<const Corvex::AdvertisementHostEvent*>(&event)) {
            if (host->info.jobId == awaitedJob) {
                hostDone = true;
                hostResult = host->info.result;
                partyId = host->info.matchId;
            }
        } else if (auto* complete = dynamic_cast<const Corvex::AutomatchPollCompleteEvent*>(&event)) {
            completed = true;
            completeResult = complete->info.result;
        }
    }
    int32_t awaitedJob = -1;
    bool hostDone = false;
    int32_t hostResult = -1;
    int64_t partyId = -1;
    bool completed = false;
    int32_t completeResult = -1;
};

} // namespace

bool ScriptedFrontEnd2::OnlineStartAutomatch(int matchType, int race, int seconds)
{
    if (matchType < 1 || matchType > kAutomatchMaxMatchType) ScriptError("invalid match type (%d)", matchType);
    if (race < 0 || race > kAutomatchMaxRace) ScriptError("invalid race (%d)", race);
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const int64_t me = ScriptedOnline::SelectedProfileId("no automatch to start");
    Corvex::NetworkManagerInternal* manager = AutomatchFrontManager();
    if (me < 0 || manager == nullptr) return false;
    AutomatchFrontHeard heard;
    // The party the search runs for: this machine's player alone, hosted
    // through the service like any party, and no current match.
    if (m_automatchParty == -1) {
        NetworkArray<Corvex::SlotReservationInfo> seats;
        Corvex::SlotReservationInfo own;
        own.profileID = me;
        seats.PushBack(own);
        NetworkArray<Corvex::SlotInfo> slots;
        Corvex::SlotInfo slot;
        slot.slotIndex = 0;
        slots.PushBack(slot);
        heard.awaitedJob = manager->GetAdvertisementService().Host(
            0, Corvex::WideString(u"Automatch party"), 0, Corvex::WideString(u""), Corvex::NarrowString(""),
            kAutomatchPartySessionType, seats, OwningPtr<Corvex::SlotBehavior>(), slots, -1, false);
        if (heard.awaitedJob == -1 ||
            !ScriptedOnline::PumpOnlineUntil(AutomatchFrontPasses(seconds), [&heard] { return heard.hostDone; }) ||
            heard.hostResult != 0 || heard.partyId <= 0) {
            dbTracef("SFE -- Online: no party to automatch for (%d)", heard.hostResult);
            return false;
        }
        m_automatchParty = heard.partyId;
        dbTracef("SFE -- Online: party %lld hosted for the automatch", static_cast<long long>(m_automatchParty));
    }
    NetworkArray<Corvex::AutomatchRequestInfo> requests;
    Corvex::AutomatchRequestInfo request;
    request.matchType = matchType;
    request.factionId = 0;
    Corvex::AutomatchRaceInfo own;
    own.profileId = me;
    own.raceId = race;
    request.raceInfos.PushBack(own);
    requests.PushBack(request);
    Corvex::WorldwideAutomatchService& automatch = manager->GetAutomatchService();
    if (!automatch.StartPolling(m_automatchParty, requests)) {
        dbTracef("SFE -- Online: the automatch did not start");
        return false;
    }
    if (!ScriptedOnline::PumpOnlineUntil(
            AutomatchFrontPasses(seconds),
            [&] { return automatch.GetAutomatchPollID() != -1 || !automatch.IsPolling(); }) ||
        automatch.GetAutomatchPollID() == -1) {
        dbTracef("SFE -- Online: the service did not take the automatch search");
        return false;
    }
    dbTracef("SFE -- Online: automatch poll %lld searches for match type %d",
             static_cast<long long>(automatch.GetAutomatchPollID()), matchType);
    return true;
}

const char* ScriptedFrontEnd2::OnlineAutomatchState(int seconds)
{
    m_onlineAnswer.clear();
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    Corvex::NetworkManagerInternal* manager = AutomatchFrontManager();
    if (manager == nullptr) return m_onlineAnswer.c_str();
    Corvex::WorldwideAutomatchService& automatch = manager->GetAutomatchService();
    AutomatchFrontHeard heard;
    // The end is heard here, or was before this call (the search no longer
    // polls: its outcome is the current match).
    if (!ScriptedOnline::PumpOnlineUntil(AutomatchFrontPasses(seconds),
                                         [&] { return heard.completed || !automatch.IsPolling(); })) {
        dbTracef("SFE -- Online: the automatch found no match within %d s", seconds);
        return m_onlineAnswer.c_str();
    }
    Corvex::WorldwidePartyService& party = manager->GetPartyService();
    const int64_t session = manager->GetMatchService().GetSessionID();
    if ((heard.completed && heard.completeResult != 0) || session == -1 || !party.IsConnected(session)) {
        dbTracef("SFE -- Online: the automatch ended without a match (%d)", heard.completeResult);
        return m_onlineAnswer.c_str();
    }
    const bool host = party.IsHost(session);
    // The host starts the match once every station holds its last change;
    // the others wait for its match info saying so. The game's lobby is
    // then hosted and joined on it.
    int32_t heldChange = -1;
    const auto started = [&] {
        const Corvex::MatchInfo* match = party.GetMatchInfo(session);
        if (match == nullptr) return false;
        if (!host) return match->advertisement.state == Corvex::MS_InGame;
        if (heldChange == -1) {
            party.SetMatchState(session, Corvex::MS_InGame);
            heldChange = match->changeNumber;
        }
        for (const Corvex::StationInfo& station : match->stations) {
            if (station.matchValue < heldChange) return false;
        }
        return true;
    };
    if (!ScriptedOnline::PumpOnlineUntil(AutomatchFrontPasses(seconds), started)) {
        dbTracef("SFE -- Online: automatch match %lld did not start within %d s", static_cast<long long>(session),
                 seconds);
        return m_onlineAnswer.c_str();
    }
    const Corvex::MatchInfo* match = party.GetMatchInfo(session);
    const int64_t me = ScriptedOnline::SelectedProfileId("no automatch seat");
    m_automatchTeam = -1;
    int seated = 0;
    std::string lines;
    for (uint32_t i = 0; match != nullptr && i < match->advertisement.slots.Count(); ++i) {
        const Corvex::SlotInfo& slot = match->advertisement.slots[i];
        if (!slot.IsOccupied()) continue;
        ++seated;
        if (slot.occupant.profileId == me) m_automatchTeam = slot.team;
        dbTracef("SFE -- Online: automatch slot %u: '%s' (%lld) on team %d", i,
                 ScriptedOnline::TraceableText(slot.occupant.alias, kAutomatchMaxText).c_str(),
                 static_cast<long long>(slot.occupant.profileId), slot.team);
    }
    m_automatchMap = match != nullptr ? ScriptedOnline::TraceableText(match->advertisement.mapName, kAutomatchMaxText)
                                      : std::string();
    m_onlineAnswer = host ? "hosting" : "joined";
    dbTracef("SFE -- Online: automatch match %lld on '%s' seats %d players (%s)", static_cast<long long>(session),
             m_automatchMap.c_str(), seated, m_onlineAnswer.c_str());
    return m_onlineAnswer.c_str();
}

const char* ScriptedFrontEnd2::OnlineAutomatchMap()
{
    return m_automatchMap.c_str();
}

int ScriptedFrontEnd2::OnlineAutomatchTeam()
{
    return m_automatchTeam;
}

bool ScriptedFrontEnd2::OnlineStopAutomatch(int seconds)
{
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    Corvex::NetworkManagerInternal* manager = AutomatchFrontManager();
    if (manager == nullptr) return false;
    Corvex::WorldwideAutomatchService& automatch = manager->GetAutomatchService();
    automatch.StopPolling();
    const bool stopped =
        ScriptedOnline::PumpOnlineUntil(AutomatchFrontPasses(seconds), [&automatch] { return !automatch.IsActive(); });
    dbTracef("SFE -- Online: the automatch %s", stopped ? "stopped" : "did not stop");
    return stopped;
}
