// The scripted front end's party functions (OnlineHostParty,
// OnlineJoinParty, OnlinePartySlots): see ScriptedFrontEnd2.h. A match
// hosted or joined here is a party session of the online client's party
// service: the service hosts and admits, the party session carries the
// join data and the match info, and the host's slot manager seats the
// joiner. Like the other online functions they block, pumping the online
// client every 100 ms.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace {

// Divides a wait in milliseconds into pump passes: a wait of 3 s is 3 * 1000 / 100 = 30 passes.
constexpr uint32_t kPartyPassMs = ScriptedOnline::kPassMs;
// Hosting and searching both pass this type, so change it for both at once.
constexpr int32_t kPartyMatchType = 0;
// Upper bound for the slots a match is hosted with and for the players waited for; slot indices
// run from 0 to one less.
constexpr int kPartyMaxSlots = 16;
// Counted on the script's std::string, so in bytes: a name of 64 passes and one of 65 is refused.
// The same number bounds the text traced from other stations.
constexpr size_t kPartyMaxText = 64;

// The cast is unchecked, and a null instance comes back as null, so callers test the result before
// using a service.
Corvex::NetworkManagerInternal* PartyManager()
{
    return static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
}

Corvex::WideString PartyWideText(const std::string& text)
{
    // The localizer's text is kept in a named local because the WideString below is built from its
    // raw pointer.
    const std::u16string wide = Localizer::String2LocString(text.c_str()).text;
    return Corvex::WideString(wide.c_str());
}

// Text from the service or another station as a trace shows it: bounded,
// control characters left out.
std::string PartyTraceable(const Corvex::WideString& text)
{
    return ScriptedOnline::TraceableText(text, kPartyMaxText);
}

// The host and join outcomes of the advertisement service's jobs, and the
// newest list of open matches.
class PartyHeard final : public Corvex::AdvertisementListener {
public:
    // Runs while the online client is pumped and leaves its findings in the fields, which the
    // waiting lambdas of OnlineHostParty and OnlineJoinParty read. One object follows one job at a
    // time, the one in awaitedJob.
    void OnEvent(const Corvex::Event& event) override
    {
        if (auto* host = dynamic_cast<const Corvex::AdvertisementHostEvent*>(&event)) {
            if (host->info.jobId == awaitedJob) {
                // Set for a failed job too, so that a refusal ends the wait at once; the caller
                // then has to look at result.
                hostDone = true;
                result = host->info.result;
                matchId = host->info.matchId;
            }
        } else if (auto* join = dynamic_cast<const Corvex::AdvertisementJoinEvent*>(&event)) {
            if (join->info.jobId == awaitedJob) {
                joinDone = true;
                result = join->info.result;
                matchId = join->info.matchId;
            }
        } else if (auto* found = dynamic_cast<const Corvex::AdvertisementGetAdvertisementsEvent*>(&event)) {
            // Lists from other sources are ignored. A search list replaces the previous one whole,
            // so matches that are gone do not linger.
            if (found->info.source == Corvex::AdvertisementGetAdvertisementsEvent::kSourceSearch)
                open = found->info.advertisements;
        }
    }
    // -1 is also what the callers take as no job started.
    int32_t awaitedJob = -1;
    bool hostDone = false;
    bool joinDone = false;
    // Zero is success. It stays -1 until the awaited job's event arrives, so a wait that ran out
    // is traced with -1.
    int32_t result = -1;
    int64_t matchId = -1;
    NetworkArray<Corvex::MatchAdvertisementInfo> open;
};

// The slots of the party session as this station holds them, a line each.
std::string PartySlotLines(Corvex::WorldwidePartyService& party, int64_t sessionId, int& occupied)
{
    // Reset before the lookup, so that a match this station does not hold gives empty text and a
    // count of 0 rather than the caller's old count.
    occupied = 0;
    const Corvex::MatchInfo* match = party.GetMatchInfo(sessionId);
    if (match == nullptr) return {};
    std::string text;
    const NetworkArray<Corvex::SlotInfo>& slots = match->advertisement.slots;
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        const Corvex::SlotInfo& slot = slots[i];
        text += "SFE -- Online: party slot " + std::to_string(i) + ": ";
        if (!slot.IsOccupied()) {
            text += "open\n";
            continue;
        }
        ++occupied;
        Corvex::StationInfo station;
        // A seated player may have no station here; station is read below only when this is true.
        const bool known = party.GetStationOfPlayer(sessionId, slot.occupant.profileId, station);
        // The line ends in a newline, as the open one does, because PartyTraceLines splits on it.
        // Example: party slot 1: 'P1' (42) on station 7.
        text += "'" + PartyTraceable(slot.occupant.alias) + "' (" + std::to_string(slot.occupant.profileId) + ")" +
                (known ? " on station " + std::to_string(station.stationId) : std::string(" on no station")) + "\n";
    }
    return text;
}

// Pumps until `done` holds for the party match as this machine holds it;
// the host also waits until every station acknowledged the change at which
// it first held (`heldChange`, -1 on a joiner). False when `seconds` ran out.
bool PartyWaitHeld(Corvex::WorldwidePartyService& party, int64_t id, int seconds,
                   const std::function<bool(const Corvex::MatchInfo&)>& done, int32_t& heldChange)
{
    heldChange = -1;
    // Evaluated once per pass. The match info is fetched anew each time, and a pass without one
    // simply fails, so the wait goes on until it appears or the time is up.
    const auto held = [&] {
        const Corvex::MatchInfo* match = party.GetMatchInfo(id);
        // On the host the condition is tested only until it first holds; from then on only the
        // acknowledgements count. On a joiner heldChange stays -1, so the condition is tested on
        // every pass and ends the wait the first time it holds.
        if (match == nullptr || (heldChange == -1 && !done(*match))) return false;
        if (!party.IsHost(id)) return true;
        // Latched once, so that later changes to the match do not move the goal the stations have
        // to reach.
        if (heldChange == -1) heldChange = match->changeNumber;
        for (const Corvex::StationInfo& station : match->stations) {
            // matchValue is compared as the newest change a station acknowledged. With heldChange
            // 12, stations at 12 and 13 pass, while one at 11 keeps the host waiting.
            if (station.matchValue < heldChange) return false;
        }
        return true;
    };
    // Widened before the multiplication, since a large number of seconds times 1000 would overflow
    // an int.
    return ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kPartyPassMs, held);
}

// The party match ID a script passes (decimal text); -1 when it is none.
int64_t PartyMatchIdOf(const char* text)
{
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    const long long id = std::strtoll(text, &end, 10);
    // The whole text has to be the number and the number positive: "42" gives 42, while "42x", "0"
    // and "-5" give -1.
    return end != nullptr && *end == '\0' && id > 0 ? id : -1;
}

// Traces one line per call. Each line of the text must end in a newline, as PartySlotLines writes
// them, because the loop resumes right after the newline it found.
void PartyTraceLines(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Passed as an argument and not as the format, since a player's alias may contain percent
        // signs.
        dbTracef("%s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

} // namespace

// Returns the match ID as decimal text, in the form the functions taking a matchId parse, or empty
// text when nothing was hosted. The pointer is into m_onlineAnswer, so it holds only until that
// string is next changed.
const char* ScriptedFrontEnd2::OnlineHostParty(const char* name, const char* map, int slots)
{
    // Cleared first, so that each early return below hands out empty text and not the answer of an
    // earlier call.
    m_onlineAnswer.clear();
    const std::string matchName = name != nullptr ? name : "";
    const std::string mapName = map != nullptr ? map : "";
    if (matchName.empty() || matchName.size() > kPartyMaxText)
        ScriptError("invalid match name (%s)", matchName.c_str());
    if (mapName.empty() || mapName.size() > kPartyMaxText) ScriptError("invalid map name (%s)", mapName.c_str());
    if (slots < 2 || slots > kPartyMaxSlots) ScriptError("invalid slots (%d)", slots);
    const int64_t host = ScriptedOnline::SelectedProfileId("no party match to host");
    Corvex::NetworkManagerInternal* manager = PartyManager();
    if (host < 0 || manager == nullptr) return m_onlineAnswer.c_str();
    // The host reserves a single seat, its own; the other slots stay open for joiners.
    NetworkArray<Corvex::SlotReservationInfo> seats;
    Corvex::SlotReservationInfo own;
    own.profileID = host;
    seats.PushBack(own);
    NetworkArray<Corvex::SlotInfo> open;
    // Each slot gets a team of its own: with 4 slots the indices and the teams both run from 0 to
    // 3.
    for (int i = 0; i < slots; ++i) {
        Corvex::SlotInfo slot;
        slot.slotIndex = i;
        slot.team = i;
        open.PushBack(slot);
    }
    PartyHeard heard;
    // Host only starts the job and gives its ID; the outcome comes later as an event, which
    // OnEvent matches against this ID.
    heard.awaitedJob = manager->GetAdvertisementService().Host(
        0, PartyWideText(matchName), kPartyMatchType, PartyWideText(mapName), Corvex::NarrowString(""), 0, seats,
        OwningPtr<Corvex::SlotBehavior>(), open, -1, false);
    // The order matters: without a job there is nothing to pump for, and result and matchId mean
    // something only once the event has come. An ID of 0 or less is refused here because
    // PartyMatchIdOf would not accept it later.
    if (heard.awaitedJob == -1 ||
        !ScriptedOnline::PumpOnlineUntil(kOnlineWaitPasses, [&heard] { return heard.hostDone; }) || heard.result != 0 ||
        heard.matchId <= 0) {
        dbTracef("SFE -- Online: the party service did not host '%s' (%d)", matchName.c_str(), heard.result);
        return m_onlineAnswer.c_str();
    }
    // Listed, so that the joiner's search finds it: the party publishes it.
    manager->GetPartyService().SetVisible(heard.matchId, true);
    dbTracef("SFE -- Online: the party service hosts match %lld '%s' on '%s'", static_cast<long long>(heard.matchId),
             matchName.c_str(), mapName.c_str());
    // Set only after every check has passed, so a non-empty answer means a hosted match.
    m_onlineAnswer = std::to_string(heard.matchId);
    return m_onlineAnswer.c_str();
}

// Searches until another player's match is listed, then joins it. Each of the two waits gets the
// full number of seconds, so the call can block for about twice that. The answer is the match ID
// as text, or empty on failure, and follows the same lifetime as that of OnlineHostParty.
const char* ScriptedFrontEnd2::OnlineJoinParty(int seconds)
{
    m_onlineAnswer.clear();
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const int64_t me = ScriptedOnline::SelectedProfileId("no party match to join");
    Corvex::NetworkManagerInternal* manager = PartyManager();
    if (me < 0 || manager == nullptr) return m_onlineAnswer.c_str();
    Corvex::WorldwideAdvertisementService& ads = manager->GetAdvertisementService();
    // Serves both waits: during the search its open list is read, and once awaitedJob is set
    // below, its join outcome.
    PartyHeard heard;
    NetworkArray<Corvex::AdvertisementPlayer> players;
    Corvex::AdvertisementPlayer self;
    self.profileId = me;
    self.statGroupId = me;
    self.raceId = 0;
    players.PushBack(self);
    Corvex::MatchAdvertisementInfo target;
    // Asks again on every pass, then looks through the newest list the listener received. An
    // answer that arrives during a later pump is therefore seen on a later pass.
    const auto found = [&] {
        NetworkArray<Corvex::MatchAdvertisementInfo> scratch;
        NetworkArray<Corvex::PlayerRatingInfo> ratings;
        uint32_t count = 0;
        // The output arguments are required by the call but not read; the matches are taken from
        // heard.open.
        ads.GetAdvertisements(kPartyMatchType, Corvex::WorldwideAdvertisementService::kSourceOnline, players, scratch,
                              ratings, count);
        ads.RefreshAdvertisements(kPartyMatchType);
        for (const Corvex::MatchAdvertisementInfo& ad : heard.open) {
            // Skips a match this same profile hosts, which may be listed as well.
            if (ad.hostProfileId == me) continue;
            // Copied out of the list, because a later search event can replace heard.open while
            // the join is still being pumped. The first match that qualifies is taken, whatever
            // its name or map.
            target = ad;
            return true;
        }
        return false;
    };
    if (!ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kPartyPassMs, found)) {
        dbTracef("SFE -- Online: no party match to join within %d s", seconds);
        return m_onlineAnswer.c_str();
    }
    const long long id = static_cast<long long>(target.matchId);
    dbTracef("SFE -- Online: joining party match %lld '%s'", id, PartyTraceable(target.name).c_str());
    NetworkArray<Corvex::SlotReservationInfo> seats;
    Corvex::SlotReservationInfo own;
    own.profileID = me;
    own.race = 0;
    seats.PushBack(own);
    // The listener is reused; its result is still -1 here unless the join's event has arrived.
    heard.awaitedJob = ads.Join(target, seats, -1);
    // As in hosting, a job that did not start skips the wait, and a wait that ran out skips the
    // look at result.
    if (heard.awaitedJob == -1 ||
        !ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kPartyPassMs,
                                         [&heard] { return heard.joinDone; }) ||
        heard.result != 0) {
        dbTracef("SFE -- Online: the party service did not seat this machine in match %lld (%d)", id, heard.result);
        return m_onlineAnswer.c_str();
    }
    dbTracef("SFE -- Online: the party service seats this machine in match %lld '%s'", id,
             PartyTraceable(target.name).c_str());
    m_onlineAnswer = std::to_string(target.matchId);
    return m_onlineAnswer.c_str();
}

// Waits until at least the given number of players is seated and returns the count, which may be
// higher; -1 when the time ran out or there is no manager.
int ScriptedFrontEnd2::OnlinePartySlots(const char* matchId, int players, int seconds)
{
    const int64_t id = PartyMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    if (players < 1 || players > kPartyMaxSlots) ScriptError("invalid players (%d)", players);
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    Corvex::NetworkManagerInternal* manager = PartyManager();
    if (manager == nullptr) return -1;
    Corvex::WorldwidePartyService& party = manager->GetPartyService();
    int occupied = 0;
    // Only the count is wanted here, so the text is dropped. The match passed in is not needed, as
    // PartySlotLines looks it up by ID.
    const auto seated = [&](const Corvex::MatchInfo&) {
        PartySlotLines(party, id, occupied);
        return occupied >= players;
    };
    int32_t heldChange = -1;
    if (!PartyWaitHeld(party, id, seconds, seated, heldChange)) {
        // Counted again for the trace: on a host the condition is no longer tested once it has
        // held, so occupied may be out of date.
        PartySlotLines(party, id, occupied);
        dbTracef("SFE -- Online: party match %lld seats %d players, not %d, after %d s", static_cast<long long>(id),
                 occupied, players, seconds);
        return -1;
    }
    // Only a host has a change number here; a joiner's wait leaves -1.
    if (heldChange != -1) {
        dbTracef("SFE -- Online: every station of party match %lld holds its change #%d", static_cast<long long>(id),
                 heldChange);
    }
    // Counted afresh so that the traced lines and the returned number describe the same moment. On
    // a host that can differ from the count that first met the condition, since slots may change
    // while stations acknowledge.
    const std::string lines = PartySlotLines(party, id, occupied);
    dbTracef("SFE -- Online: party match %lld seats %d players (%s)", static_cast<long long>(id), occupied,
             party.IsHost(id) ? "hosting" : "joined");
    PartyTraceLines(lines);
    return occupied;
}

// Meant to be called with the same name on both sides: the host sets it, a joiner only compares. A
// host whose change is refused returns false at once, without waiting.
bool ScriptedFrontEnd2::OnlinePartyRename(const char* matchId, const char* name, int seconds)
{
    const int64_t id = PartyMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    const std::string matchName = name != nullptr ? name : "";
    if (matchName.empty() || matchName.size() > kPartyMaxText)
        ScriptError("invalid match name (%s)", matchName.c_str());
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    Corvex::NetworkManagerInternal* manager = PartyManager();
    if (manager == nullptr) return false;
    Corvex::WorldwidePartyService& party = manager->GetPartyService();
    const Corvex::WideString wanted = PartyWideText(matchName);
    // The host renames the match; a joiner waits for the host's match info.
    if (party.IsHost(id) && !party.SetDescription(id, wanted)) return false;
    // An exact comparison, so a joiner given a name that differs in a single character waits until
    // its time is up.
    const auto renamed = [&wanted](const Corvex::MatchInfo& match) { return match.advertisement.name == wanted; };
    int32_t heldChange = -1;
    if (!PartyWaitHeld(party, id, seconds, renamed, heldChange)) {
        dbTracef("SFE -- Online: party match %lld was not renamed within %d s", static_cast<long long>(id), seconds);
        return false;
    }
    dbTracef("SFE -- Online: party match %lld is now named '%s' (%s)", static_cast<long long>(id), matchName.c_str(),
             party.IsHost(id) ? "hosting" : "joined");
    return true;
}

// Only the host moves its player here. On a joiner the call sends nothing and just waits until the
// match info shows its player in that slot.
bool ScriptedFrontEnd2::OnlinePartyTakeSlot(const char* matchId, int slot, int seconds)
{
    const int64_t id = PartyMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    // Checked against the largest match allowed, not this one: slot 9 passes here even for a match
    // with 4 slots.
    if (slot < 0 || slot >= kPartyMaxSlots) ScriptError("invalid slot (%d)", slot);
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const int64_t me = ScriptedOnline::SelectedProfileId("no player to seat");
    Corvex::NetworkManagerInternal* manager = PartyManager();
    if (me < 0 || manager == nullptr) return false;
    Corvex::WorldwidePartyService& party = manager->GetPartyService();
    // Gives the position in the slot list, not the slotIndex field, or -1 when the player has no
    // seat.
    const auto slotOfMine = [me](const Corvex::MatchInfo& match) {
        for (uint32_t i = 0; i < match.advertisement.slots.Count(); ++i) {
            if (match.advertisement.slots[i].occupant.profileId == me) return static_cast<int>(i);
        }
        return -1;
    };
    if (party.IsHost(id)) {
        const Corvex::MatchInfo* match = party.GetMatchInfo(id);
        const int mine = match != nullptr ? slotOfMine(*match) : -1;
        // A host already in the wanted slot skips the swap: from slot 0 to slot 2 it calls
        // SwapSlots with 0 and 2, but from 2 to 2 it goes straight on to the wait.
        if (mine < 0 || (mine != slot && !party.SwapSlots(id, mine, slot))) {
            dbTracef("SFE -- Online: party match %lld: slot %d cannot be taken", static_cast<long long>(id), slot);
            return false;
        }
    }
    // Since slot is never negative, the -1 of an unseated player cannot match it.
    const auto seated = [&](const Corvex::MatchInfo& match) { return slotOfMine(match) == slot; };
    int32_t heldChange = -1;
    if (!PartyWaitHeld(party, id, seconds, seated, heldChange)) {
        dbTracef("SFE -- Online: party match %lld: this machine's player is not in slot %d after %d s",
                 static_cast<long long>(id), slot, seconds);
        return false;
    }
    dbTracef("SFE -- Online: party match %lld: this machine's player sits in slot %d (%s)", static_cast<long long>(id),
             slot, party.IsHost(id) ? "hosting" : "joined");
    return true;
}

// Marks this machine's player ready and waits until every seated player is. Returns how many that
// is, or -1. A player alone in the match satisfies this with 1, so a script that expects others
// should wait for them with OnlinePartySlots first.
int ScriptedFrontEnd2::OnlinePartyReady(const char* matchId, int seconds)
{
    const int64_t id = PartyMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const int64_t me = ScriptedOnline::SelectedProfileId("no party match to be ready in");
    Corvex::NetworkManagerInternal* manager = PartyManager();
    if (me < 0 || manager == nullptr) return -1;
    Corvex::WorldwidePartyService& party = manager->GetPartyService();
    // A joiner's request goes to the host, which marks the slot and sends
    // the match info again; the host marks its own at once.
    party.SetPlayerReady(id, me, true);
    // Kept outside the lambda so that the traces and the return value can use the count of its
    // last evaluation.
    int ready = 0;
    const auto allReady = [&](const Corvex::MatchInfo& match) {
        int seated = 0;
        // Reset on each evaluation, or the counts of successive passes would add up.
        ready = 0;
        for (const Corvex::SlotInfo& slot : match.advertisement.slots) {
            // Open slots do not hold the others back: with 4 slots, 2 of them occupied and both
            // flagged, the result is 2 of 2.
            if (!slot.IsOccupied()) continue;
            ++seated;
            if (slot.boolFlag) ++ready;
        }
        // Without the first test a match with no seated player would count as ready, since 0
        // equals 0.
        return seated > 0 && ready == seated;
    };
    int32_t heldChange = -1;
    if (!PartyWaitHeld(party, id, seconds, allReady, heldChange)) {
        dbTracef("SFE -- Online: party match %lld has %d players ready, not all, after %d s",
                 static_cast<long long>(id), ready, seconds);
        return -1;
    }
    dbTracef("SFE -- Online: party match %lld: all %d players ready (%s)", static_cast<long long>(id), ready,
             party.IsHost(id) ? "hosting" : "joined");
    return ready;
}

// Success is judged by the match info alone, on the host as well, and the host also waits for its
// stations to acknowledge the change. True therefore means on the host that they all hold the
// started state, on a joiner that it has arrived there.
bool ScriptedFrontEnd2::OnlinePartyStart(const char* matchId, int seconds)
{
    const int64_t id = PartyMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    Corvex::NetworkManagerInternal* manager = PartyManager();
    if (manager == nullptr) return false;
    Corvex::WorldwidePartyService& party = manager->GetPartyService();
    // The host starts the match; a joiner waits for the host's match info.
    if (party.IsHost(id)) party.SetMatchState(id, Corvex::MS_InGame);
    // Tests the state itself and not a transition, so a match that is already in game satisfies it
    // on the first pass that sees it.
    const auto started = [](const Corvex::MatchInfo& match) { return match.advertisement.state == Corvex::MS_InGame; };
    int32_t heldChange = -1;
    if (!PartyWaitHeld(party, id, seconds, started, heldChange)) {
        dbTracef("SFE -- Online: party match %lld did not start within %d s", static_cast<long long>(id), seconds);
        return false;
    }
    dbTracef("SFE -- Online: party match %lld started (%s)", static_cast<long long>(id),
             party.IsHost(id) ? "hosting" : "joined");
    return true;
}
