// The scripted front end's match advertisement functions (OnlineAdvertise,
// OnlineUpdateAdvertisement, OnlineSetAdvertisementState,
// OnlineLeaveAdvertisement, OnlineListAdvertisements,
// OnlineListObservableAdvertisements): see ScriptedFrontEnd2.h. Like the
// account functions they block, pumping the online client every 100 ms, so
// that a script can advertise a match, or follow another machine's, inside
// SCRIPT_Before.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

#include <cstdlib>
#include <functional>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Window.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementWire.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAdvertisementUpdateJobs.h"
#include "corvex/internal/core/WorldwideMatchJobs.h"
#include "corvex/internal/core/MatchRelayLink.h"

namespace {

// A wait in seconds becomes a number of passes of this length: 3 s give 3 * 1000 / 100 = 30
// passes. The LAN wait also sleeps this long in each of its passes.
constexpr uint32_t kAdsPassMs = ScriptedOnline::kPassMs;
// The walk's matches are of one type; its searches ask for that type.
constexpr int32_t kScriptMatchType = 0;
// The upper bound for the slots a script may ask for; both PublishAdvertisement and OnlineHostGame
// check it before a match is built.
constexpr int kAdsMaxSlots = 16;
// Counted in bytes, not characters, as std::string::size() does, so a name with multibyte
// characters reaches the bound sooner. It limits what a script may pass in and also what a trace
// shows of another station's text.
constexpr size_t kAdsMaxText = 64;
// A slot that takes nobody.
constexpr int32_t kSlotClosed = 1;

// The cast is unchecked, so the instance has to be a NetworkManagerInternal. A null instance stays
// null, and the callers test for that before they use it.
Corvex::NetworkManagerInternal* AdsManager()
{
    return static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
}

Corvex::WideString AdsWideText(const std::string& text)
{
    const std::u16string wide = Localizer::String2LocString(text.c_str()).text;
    return Corvex::WideString(wide.c_str());
}

// Text from the service (another player's match) as a trace shows it: at
// most kAdsMaxText bytes, control characters left out.
std::string AdsTraceable(const Corvex::WideString& text)
{
    return ScriptedOnline::TraceableText(text, kAdsMaxText);
}

// A match ID as the script passes it: positive decimal text; -1 otherwise.
int64_t AdsMatchIdOf(const char* text)
{
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    const long long id = std::strtoll(text, &end, 10);
    // The whole text has to be the number: "42" gives 42, while "42x" stops at the x, and "0" and
    // "-5" fail the test for a positive ID, so those three give -1. That leaves -1 free to mean
    // "no valid ID" for the callers.
    return end != nullptr && *end == '\0' && id > 0 ? id : -1;
}

// Runs a web job that the driver must not delete, so that its outcome can
// be read once it is done; false when it did not end in time.
bool AdsRunJob(OwningPtr<Corvex::AsyncJob>& job)
{
    Corvex::NetworkManagerInternal* manager = AdsManager();
    if (manager == nullptr || job.Get() == nullptr) return false;
    Corvex::AsyncJobDriver& driver = manager->GetCallDriver();
    // With false the driver drops the job from its list when it is done but leaves the object
    // alone, so the caller's OwningPtr stays the one owner and the result can be read after the
    // wait.
    const int32_t id = driver.AddJob(job.Get(), false);
    const bool ended = ScriptedOnline::PumpOnlineUntil(ScriptedFrontEnd2::kOnlineWaitPasses,
                                                       [&driver, id] { return !driver.JobExists(id); });
    // A job that ran out of time is still in the driver's list, and the caller destroys it on
    // returning. It has to come out here, or the driver would go on with a deleted object. True
    // from this function only means that the job ended; whether the service agreed is for the
    // caller to read from the job.
    if (!ended) driver.RemoveJob(job.Get());
    return ended;
}

// The match a script advertises: the host in the first of `slots` slots,
// the others open, the last `closed` of them closed.
Corvex::MatchInfo ScriptMatch(int64_t matchId, int64_t host, const std::string& name, const std::string& map, int slots,
                              int closed, int32_t changeNumber, const std::u16string& password = {})
{
    Corvex::MatchInfo match;
    Corvex::MatchAdvertisementInfo& ad = match.advertisement;
    ad.matchId = matchId;
    ad.hostProfileId = host;
    ad.name = AdsWideText(name);
    ad.mapName = AdsWideText(map);
    ad.maxPlayers = slots;
    ad.kind = 0;
    ad.state = 0;
    ad.sessionType = 0;
    for (int i = 0; i < slots; ++i) {
        // When no further slot can be added the match keeps the slots it has so far, while
        // maxPlayers still holds the number asked for.
        Corvex::SlotInfo* slot = ad.slots.EmplaceBack();
        if (slot == nullptr) break;
        slot->slotIndex = i;
        if (i == 0) slot->occupant.profileId = host;
        // Slots close from the end: with 4 slots and 1 closed, 4 - 1 = 3, so only index 3 closes
        // and 1 and 2 stay open. The test for i > 0 keeps the host's own slot out of this whatever
        // the counts are.
        if (i >= slots - closed && i > 0) slot->state = kSlotClosed;
    }
    // Whoever lists the match sees the options and win conditions the
    // script gave the game so far; beyond the bound the match has none.
    if (ApplicationServices* app = ApplicationServices::Instance();
        app != nullptr && app->GetAppGameInfo() != nullptr) {
        // The options come from the running application's game info, so a script has to set them
        // before it advertises. Without application services or game info the field is left as it
        // was constructed. A text over the limit is dropped whole rather than cut, since part of a
        // list would describe a different game.
        const std::string options = LobbyGameSpyGameDescription::AdvertisedOptions(*app->GetAppGameInfo());
        if (options.size() <= Corvex::MatchInterface::HostRequest::kMaxOptionsBytes) ad.options = options.c_str();
    }
    // The flag follows from the password, so the two agree: an empty password makes an open match,
    // anything else a passworded one.
    ad.passworded = !password.empty();
    match.password = Corvex::WideString(password.c_str());
    match.matchType = kScriptMatchType;
    match.visible = true;
    match.changeNumber = changeNumber;
    return match;
}

// The list events of the advertisement caches: the newest list of each.
class ListHeard final : public Corvex::AdvertisementListener {
public:
    // Each event carries a whole list, which replaces the one before it. Open matches are taken
    // from search results alone; events from another source are ignored and do not count. The
    // counters tell "no list has come yet" from "a list came and it was empty", which the arrays
    // alone cannot show.
    void OnEvent(const Corvex::Event& event) override
    {
        if (auto* found = dynamic_cast<const Corvex::AdvertisementGetAdvertisementsEvent*>(&event)) {
            if (found->info.source != Corvex::AdvertisementGetAdvertisementsEvent::kSourceSearch) return;
            open = found->info.advertisements;
            ++openLists;
        } else if (auto* observable = dynamic_cast<const Corvex::GetObservableAdvertisementsEvent*>(&event)) {
            watchable = observable->info.advertisements;
            ++watchableLists;
        }
    }
    NetworkArray<Corvex::MatchAdvertisementInfo> open;
    NetworkArray<Corvex::MatchAdvertisementInfo> watchable;
    uint32_t openLists = 0;
    uint32_t watchableLists = 0;
};

// The trace lines of a list, one a match and one a slot; the ping is the
// ping cache's (-1 while nothing was measured).
std::string ListText(const char* what, const NetworkArray<Corvex::MatchAdvertisementInfo>& list)
{
    Corvex::NetworkManagerInternal* manager = AdsManager();
    // This text is also what WaitForAdvertisementList compares to decide whether a list changed.
    // Whatever is written into it therefore counts as a change, a ping that turns from -1 into a
    // measured value included. Each line has to end in a newline, because AdsTraceLines splits on
    // it.
    std::string text = "SFE -- Online: " + std::string(what) + ": " + std::to_string(list.Count()) + "\n";
    for (const Corvex::MatchAdvertisementInfo& ad : list) {
        text += "SFE -- Online: match " + std::to_string(ad.matchId) + " '" + AdsTraceable(ad.name) + "' on '" +
                AdsTraceable(ad.mapName) + "' hosted by " + std::to_string(ad.hostProfileId) + ", state " +
                std::to_string(ad.state) + ", " + std::to_string(ad.maxPlayers) + " players in " +
                std::to_string(ad.slots.Count()) + " slots\n";
        for (uint32_t i = 0; i < ad.slots.Count(); ++i) {
            const Corvex::SlotInfo& slot = ad.slots[i];
            text += "SFE -- Online: slot " + std::to_string(i) + ": ";
            if (slot.IsOccupied()) {
                int32_t ping = -1;
                if (manager != nullptr) {
                    auto* entry = static_cast<const Corvex::PingCache::Entry*>(
                        manager->GetAdvertisementService().GetPingCache().FindEntry(slot.occupant.profileId));
                    // An entry can exist before its measurement does, so its ping is used only
                    // once the entry is valid; until then the trace shows -1.
                    if (entry != nullptr && entry->state == Corvex::CacheEntry::kValid) ping = entry->ping;
                }
                text += "'" + std::string(Corvex::LoggableProfileName(slot.occupant.alias).c_str()) + "' (" +
                        std::to_string(slot.occupant.profileId) + ") ping " + std::to_string(ping) + "\n";
            } else {
                // The state is looked at only for a slot without an occupant. A slot that someone
                // holds is shown with its player, even if its state says closed.
                text += slot.state == kSlotClosed ? "closed\n" : "open\n";
            }
        }
    }
    return text;
}

void AdsTraceLines(const std::string& text)
{
    // Each line goes out as its own trace, without its newline. The text has to end in a newline,
    // as those of ListText and LanListText do: the loop ends when start steps past the last one.
    // Passing the line as an argument to "%s" keeps a percent sign in a match name from being read
    // as a format.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        dbTracef("%s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void AdsHandToLobby(const LobbyInputEvent& event)
{
    ApplicationServices* app = ApplicationServices::Instance();
    // With no application services or no lobby the event is dropped without a word, so callers
    // cannot tell from here whether it was handled.
    if (Lobby* lobby = app != nullptr ? app->GetLobby() : nullptr) lobby->HandleInputEvent(event);
}

// The trace lines of the LAN games heard, in the order they were first heard.
std::string LanListText(const std::vector<std::unique_ptr<LobbyGameDescription>>& games)
{
    std::string text = "SFE -- LAN: games: " + std::to_string(games.size()) + "\n";
    for (const auto& game : games) {
        // The name was typed on another station, so it is cut to the byte limit and its control
        // characters become spaces. A newline left in it would split the game's line in
        // AdsTraceLines.
        std::string name = Localizer::LocString2String(LocString(game->GetGameName()));
        if (name.size() > kAdsMaxText) name.resize(kAdsMaxText);
        for (char& c : name) {
            // The cast matters where char is signed: the byte 0xC3 of a UTF-8 letter would be -61,
            // count as below 0x20 and be blanked. As an unsigned char it is 195 and stays.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        }
        text += "SFE -- LAN: game '" + name + "', " + std::to_string(game->GetPlacesTaken()) + " of " +
                std::to_string(game->GetMaxPlaces()) + " places taken\n";
    }
    return text;
}

} // namespace

// Waits until the text of the LAN games differs from the last one told, then traces it and returns
// the number of games. That number can be 0 when the games heard earlier are gone. A lobby that
// does not open, a quit request and a wait without change all return -1.
int ScriptedFrontEnd2::LanListGames(int seconds)
{
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    // The count is remembered rather than tested for zero, so only a quit asked for during this
    // call ends the wait.
    const uint32_t quits = m_quitRequests;
    // The lobby is set up by the first call only. Later calls go on with the same lobby, the same
    // found games and the same last list, so each reports what changed since the one before.
    if (!m_lanListing) {
        if (!OpenLobby(Lobby::kLAN)) return -1;
        AdsHandToLobby(LobbyInputEvent_Initialise(u"lister", u"", u"", 0));
        AdsHandToLobby(LobbyInputEvent_ListGames(false));
        m_foundGames.clear();
        m_lanListing = true;
        // The first list worth telling is one with a game in it.
        m_lastLanList = LanListText(m_foundGames);
    }
    std::string text;
    // The product is taken in 64 bits, so a large number of seconds cannot overflow an int; 5 s
    // give 50 passes.
    const int64_t passes = static_cast<int64_t>(seconds) * 1000 / kAdsPassMs;
    for (int64_t pass = 0; pass < passes; ++pass) {
        if (m_quitRequests != quits) return -1;
        Plat::Window::Sleep(kAdsPassMs);
        // Network events are dispatched before the lobby thinks, and the list is read after both,
        // so what arrived during the sleep can show in the same pass.
        if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) manager->DispatchEvents();
        AdsHandToLobby(LobbyInputEvent_Think());
        text = LanListText(m_foundGames);
        if (text != m_lastLanList) {
            m_lastLanList = text;
            AdsTraceLines(text);
            return static_cast<int>(m_foundGames.size());
        }
    }
    dbTracef("SFE -- LAN: the games did not change within %d s", seconds);
    return -1;
}

// Builds the complete match anew from the arguments and sends it as an update. A first
// advertisement, a later change and the listing of a hosted match all come through here, and the
// match ID says which one is meant. It blocks until the job ends or the wait runs out, and returns
// true only for a result of 0.
bool ScriptedFrontEnd2::PublishAdvertisement(int64_t matchId, const char* name, const char* map, int slots, int closed,
                                             const std::u16string& password)
{
    const std::string matchName = name != nullptr ? name : "";
    const std::string mapName = map != nullptr ? map : "";
    if (matchName.empty() || matchName.size() > kAdsMaxText) ScriptError("invalid match name (%s)", matchName.c_str());
    if (mapName.empty() || mapName.size() > kAdsMaxText) ScriptError("invalid map name (%s)", mapName.c_str());
    // The host needs a slot that is not closed, hence closed < slots: 4 slots with 3 closed pass,
    // 4 with 4 closed do not.
    if (slots < 1 || slots > kAdsMaxSlots || closed < 0 || closed >= slots)
        ScriptError("invalid slots (%d, %d closed)", slots, closed);
    const int64_t host = ScriptedOnline::SelectedProfileId("no match to advertise");
    Corvex::NetworkManagerInternal* manager = AdsManager();
    if (host < 0 || manager == nullptr) return false;
    // The counter goes up before each use, so every match this object sends carries a higher
    // change number than the one before, whichever match ID it is for. OnlineHostGame draws from
    // the same counter.
    const Corvex::MatchInfo match =
        ScriptMatch(matchId, host, matchName, mapName, slots, closed, ++m_onlineAdvertisementChanges, password);
    // The party decides whether a hosted match is listed; the script's
    // matches have no party session, so the walk lists them itself.
    Corvex::VersionAndDataChecksums version;
    // The version and checksums have to be filled in before WriteAdvertisementParams copies them
    // into the request's parameters.
    manager->GetAdvertisementService().GetOwnVersionAndDataChecksums(version);
    Corvex::HttpURLBuilder parameters;
    Corvex::WriteAdvertisementParams(match, true, version, parameters);
    OwningPtr<Corvex::AsyncJob> job = Corvex::CreateUpdateAdvertisementAsync(match, parameters);
    if (!AdsRunJob(job)) {
        dbTracef("SFE -- Online: the update of match %lld did not end", static_cast<long long>(matchId));
        return false;
    }
    // The job can be read here because AdsRunJob left it with this function. The cast relies on
    // CreateUpdateAdvertisementAsync making exactly this type of job.
    const int32_t result = static_cast<Corvex::WorldwideUpdateAdvertisementAsync*>(job.Get())->GetEvent().info.result;
    if (result != 0) {
        dbTracef("SFE -- Online: the update of match %lld failed (%d)", static_cast<long long>(matchId), result);
        return false;
    }
    dbTracef("SFE -- Online: advertised match %lld '%s' on '%s', %d slots, %d closed", static_cast<long long>(matchId),
             matchName.c_str(), mapName.c_str(), slots, closed);
    return true;
}

const char* ScriptedFrontEnd2::OnlineAdvertise(const char* name, const char* map, int slots)
{
    // Clearing first makes a failure return an empty string instead of an earlier match's ID. The
    // returned pointer is into m_onlineAnswer, so it holds only until the next function that
    // changes that member; a script has to copy what it wants to keep.
    m_onlineAnswer.clear();
    // Until hosting gives the server's ID, the host picks one at random.
    std::random_device device;
    // Two 32-bit draws make 64 random bits. The shift clears the sign bit and the | 1 rules out
    // zero, so the ID is odd and lies between 1 (all bits drawn 0) and 2^63 - 1 (all drawn 1).
    // AdsMatchIdOf accepts only positive IDs, so the script can hand this one back as text.
    const int64_t id = static_cast<int64_t>(((uint64_t(device()) << 32) | device()) >> 1) | 1;
    if (PublishAdvertisement(id, name, map, slots, 0)) m_onlineAnswer = std::to_string(id);
    return m_onlineAnswer.c_str();
}

bool ScriptedFrontEnd2::OnlineUpdateAdvertisement(const char* matchId, const char* name, const char* map, int slots,
                                                  int closed)
{
    const int64_t id = AdsMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    // An update replaces the whole advertisement, so the script has to give the name, map and
    // slots again even if only one of them changed. The slots are rebuilt as well, with the host
    // alone in the first.
    return PublishAdvertisement(id, name, map, slots, closed);
}

bool ScriptedFrontEnd2::OnlineSetAdvertisementState(const char* matchId, int state)
{
    const int64_t id = AdsMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    if (state != 0 && state != 1) ScriptError("invalid match state (%d)", state);
    if (ScriptedOnline::SelectedProfileId("no match state to change") < 0) return false;
    // A state change names the match by its ID and sends the new state; the other fields keep
    // their constructed values. The name, map and slots are not needed as they are in
    // PublishAdvertisement.
    Corvex::MatchAdvertisementInfo ad;
    ad.matchId = id;
    ad.state = state;
    OwningPtr<Corvex::AsyncJob> job = Corvex::CreateUpdateStateAsync(ad);
    if (!AdsRunJob(job)) {
        dbTracef("SFE -- Online: the state change of match %lld did not end", static_cast<long long>(id));
        return false;
    }
    const int32_t result = static_cast<Corvex::WorldwideUpdateStateAsync*>(job.Get())->GetEvent().info.result;
    if (result != 0) {
        dbTracef("SFE -- Online: the state change of match %lld failed (%d)", static_cast<long long>(id), result);
        return false;
    }
    dbTracef("SFE -- Online: match %lld now in state %d", static_cast<long long>(id), state);
    return true;
}

bool ScriptedFrontEnd2::OnlineLeaveAdvertisement(const char* matchId)
{
    const int64_t id = AdsMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    if (ScriptedOnline::SelectedProfileId("no match to leave") < 0) return false;
    Corvex::MatchAdvertisementInfo ad;
    ad.matchId = id;
    ad.kind = 0;
    ad.state = 0;
    OwningPtr<Corvex::AsyncJob> job = Corvex::CreateLeaveAsync(ad);
    if (!AdsRunJob(job)) {
        dbTracef("SFE -- Online: leaving match %lld did not end", static_cast<long long>(id));
        return false;
    }
    // This job reports through GetServerResult() instead of an event's info as the update jobs do;
    // 0 is success here too.
    const int32_t result = static_cast<Corvex::WorldwideLeaveAdvertisementAsync*>(job.Get())->GetServerResult();
    if (result != 0) {
        dbTracef("SFE -- Online: leaving match %lld failed (%d)", static_cast<long long>(id), result);
        return false;
    }
    dbTracef("SFE -- Online: left match %lld", static_cast<long long>(id));
    return true;
}

// Does the work for both list functions. It keeps asking the service, while the answers arrive as
// events in a ListHeard, until a list's text differs from the last one traced for that kind. The
// return value is the number of matches, 0 for an empty list, and -1 without a profile or when
// nothing changed in time.
int ScriptedFrontEnd2::WaitForAdvertisementList(bool observable, int seconds)
{
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const char* what = observable ? "observable matches" : "open matches";
    Corvex::NetworkManagerInternal* manager = AdsManager();
    if (ScriptedOnline::SelectedProfileId("no matches to list") < 0 || manager == nullptr) return -1;
    Corvex::WorldwideAdvertisementService& ads = manager->GetAdvertisementService();
    ListHeard heard;
    NetworkArray<Corvex::MatchAdvertisementInfo> scratch;
    NetworkArray<Corvex::PlayerRatingInfo> ratings;
    NetworkArray<Corvex::AdvertisementPlayer> players;
    Corvex::AdvertisementPlayer me;
    me.profileId = ScriptedOnline::SelectedProfileId(what);
    me.statGroupId = me.profileId;
    me.raceId = 0;
    players.PushBack(me);
    // Each kind of list has its own last text, and it outlives the call. A second call therefore
    // does not report the same list again but waits for a different one. Being a reference, it
    // updates the member when the new text is stored.
    std::string& last = observable ? m_lastObservableList : m_lastOpenList;
    std::string text;
    auto ask = [&] {
        // Asking makes the entry (its first fetch) or queues a new fetch;
        // the cache sends at most one every few seconds.
        uint32_t count = 0;
        if (observable) {
            ads.GetObservableAdvertisements(scratch);
            ads.RefreshAllObservableAdvertisements();
        } else {
            ads.GetAdvertisements(kScriptMatchType, Corvex::WorldwideAdvertisementService::kSourceOnline, players,
                                  scratch, ratings, count);
            ads.RefreshAdvertisements(kScriptMatchType);
        }
        // Until the first event the array is merely empty. Without this test it would be traced as
        // a list of 0 matches that the service never sent.
        const uint32_t lists = observable ? heard.watchableLists : heard.openLists;
        if (lists == 0) return false;
        text = ListText(what, observable ? heard.watchable : heard.open);
        return text != last;
    };
    if (!ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kAdsPassMs, ask)) {
        dbTracef("SFE -- Online: the %s did not change within %d s", what, seconds);
        return -1;
    }
    // Stored only after a change was seen; a wait that ran out leaves the last text alone, so the
    // next call still compares with what was really traced.
    last = text;
    AdsTraceLines(text);
    return static_cast<int>((observable ? heard.watchable : heard.open).Count());
}

int ScriptedFrontEnd2::OnlineListAdvertisements(int seconds)
{
    return WaitForAdvertisementList(false, seconds);
}

int ScriptedFrontEnd2::OnlineListObservableAdvertisements(int seconds)
{
    return WaitForAdvertisementList(true, seconds);
}

// ---- an online game: the service hosts and admits, the relay carries it

const char* ScriptedFrontEnd2::OnlineHostGame(const char* name, const char* map, int slots)
{
    m_onlineAnswer.clear();
    const std::string matchName = name != nullptr ? name : "";
    const std::string mapName = map != nullptr ? map : "";
    if (matchName.empty() || matchName.size() > kAdsMaxText) ScriptError("invalid match name (%s)", matchName.c_str());
    if (mapName.empty() || mapName.size() > kAdsMaxText) ScriptError("invalid map name (%s)", mapName.c_str());
    // Hosting needs room for the host and at least one joiner, so the minimum is 2 here, while a
    // bare advertisement may have a single slot.
    if (slots < 2 || slots > kAdsMaxSlots) ScriptError("invalid slots (%d)", slots);
    const int64_t host = ScriptedOnline::SelectedProfileId("no match to host");
    Corvex::NetworkManagerInternal* manager = AdsManager();
    if (host < 0 || manager == nullptr) return m_onlineAnswer.c_str();
    // The game's password (-matchpassword) is the match's: the service
    // admits only a joiner who gives it.
    const std::u16string password = MatchPassword();
    // The match starts with ID -1, and the host job fills in the ID the service gives. The job is
    // declared after match and relay, which it was handed, so it is destroyed before them on every
    // return.
    Corvex::MatchInfo match =
        ScriptMatch(-1, host, matchName, mapName, slots, 0, ++m_onlineAdvertisementChanges, password);
    NetworkArray<Corvex::AdvertisementPlayer> players;
    Corvex::AdvertisementPlayer self;
    self.profileId = host;
    players.PushBack(self);
    Corvex::SlotReservationInfo local;
    local.profileID = host;
    OwningPtr<Corvex::MatchRelayLink> relay;
    OwningPtr<Corvex::AsyncJob> job =
        manager->GetAdvertisementService().CreateHostAsync(match, players, local, relay, -1);
    // Three things have to hold: the job ended, the ID is no longer -1 and a relay came with it. A
    // job that merely ended proves neither of the other two.
    if (!AdsRunJob(job) || match.advertisement.matchId == -1 || !relay) {
        dbTracef("SFE -- Online: the service did not host '%s'", matchName.c_str());
        return m_onlineAnswer.c_str();
    }
    const int64_t id = match.advertisement.matchId;
    // Until the party service keeps the match's session, nothing marks the
    // hosted match listed: the walk lists it itself, as OnlineAdvertise.
    if (!PublishAdvertisement(id, name, map, slots, 0, password)) return m_onlineAnswer.c_str();
    // The game's match session takes the relay the service named: the
    // joiners the service admits reach this machine through it.
    if (!manager->GetMatchInterface().UseRelayForNextMatch(relay, id)) {
        dbTracef("SFE -- Online: the match session cannot take the relay of match %lld", static_cast<long long>(id));
        return m_onlineAnswer.c_str();
    }
    dbTracef("SFE -- Online: the service hosts match %lld '%s' on '%s'", static_cast<long long>(id), matchName.c_str(),
             mapName.c_str());
    // The trace is read back from the advertisement rather than from the game's own settings, so
    // it shows what the advertisement really carries.
    const GSLobbySessionDesc advertised = LobbyGameSpyGameDescription::SessionFromAdvertisement(match.advertisement);
    dbTracef("SFE -- Online: match %lld advertises %s", static_cast<long long>(id),
             ScriptedOnline::GameOptionsTrace(LobbyGameSpyGameDescription(advertised)).c_str());
    // The answer is set last. An ID in the script's hands thus means that the match was hosted and
    // listed and that its relay was taken; a failure at any step leaves the answer empty.
    m_onlineAnswer = std::to_string(id);
    return m_onlineAnswer.c_str();
}

// Joins the first open match that someone else hosts and returns the relay's address, not a match
// ID. An empty string means that no match turned up, the service refused or the relay could not be
// used.
const char* ScriptedFrontEnd2::OnlineJoinGame(int seconds)
{
    m_onlineAnswer.clear();
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const int64_t me = ScriptedOnline::SelectedProfileId("no match to join");
    Corvex::NetworkManagerInternal* manager = AdsManager();
    if (me < 0 || manager == nullptr) return m_onlineAnswer.c_str();
    Corvex::WorldwideAdvertisementService& ads = manager->GetAdvertisementService();
    ListHeard heard;
    NetworkArray<Corvex::AdvertisementPlayer> players;
    Corvex::AdvertisementPlayer self;
    self.profileId = me;
    self.statGroupId = me;
    self.raceId = 0;
    players.PushBack(self);
    Corvex::MatchAdvertisementInfo target;
    const auto found = [&] {
        NetworkArray<Corvex::MatchAdvertisementInfo> scratch;
        NetworkArray<Corvex::PlayerRatingInfo> ratings;
        uint32_t count = 0;
        ads.GetAdvertisements(kScriptMatchType, Corvex::WorldwideAdvertisementService::kSourceOnline, players, scratch,
                              ratings, count);
        ads.RefreshAdvertisements(kScriptMatchType);
        for (const Corvex::MatchAdvertisementInfo& ad : heard.open) {
            // A station's own match can be in the list too and must not be joined. The match found
            // is copied to target because the next list event replaces the array it stands in.
            if (ad.hostProfileId == me) continue;
            target = ad;
            return true;
        }
        return false;
    };
    if (!ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kAdsPassMs, found)) {
        dbTracef("SFE -- Online: no match to join within %d s", seconds);
        return m_onlineAnswer.c_str();
    }
    // The join job reports through the variables from here on, so they have to live as long as it
    // does. Starting at -1, webResult counts as a refusal unless the job sets it to 0.
    int32_t webResult = -1;
    Corvex::NarrowString addressText;
    NetworkArray<Corvex::NarrowString> addresses;
    NetworkArray<Corvex::NarrowString> connections;
    OwningPtr<Corvex::MatchRelayLink> relay;
    NetworkArray<Corvex::AdvertisementPlayer> members = players;
    Corvex::SlotReservationInfo local;
    local.profileID = me;
    OwningPtr<Corvex::AsyncJob> job = ads.CreateJoinAsync(target, false, Corvex::WideString(), webResult, addressText,
                                                          addresses, connections, relay, members, local, -1);
    const long long id = static_cast<long long>(target.matchId);
    if (!AdsRunJob(job) || webResult != 0 || !relay) {
        dbTracef("SFE -- Online: the service did not admit this machine to match %lld (%d)", id, webResult);
        return m_onlineAnswer.c_str();
    }
    // The address is read before the relay is handed over, so nothing here touches the relay once
    // the match session has it. An empty address ends the test early, and the relay is then not
    // handed over at all.
    const Corvex::NarrowString address = relay->GetServerAddress();
    if (address.IsEmpty() || !manager->GetMatchInterface().UseRelayForNextMatch(relay, target.matchId)) {
        dbTracef("SFE -- Online: the match session cannot take the relay of match %lld", id);
        return m_onlineAnswer.c_str();
    }
    dbTracef("SFE -- Online: the service admits this machine to match %lld '%s'", id,
             AdsTraceable(target.name).c_str());
    m_onlineAnswer.assign(address.c_str(), address.Length());
    return m_onlineAnswer.c_str();
}

// ---- observing a started online match (the service's startObserving)

bool ScriptedFrontEnd2::OnlineObserveGame(int seconds)
{
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const int64_t me = ScriptedOnline::SelectedProfileId("no match to observe");
    Corvex::NetworkManagerInternal* manager = AdsManager();
    if (me < 0 || manager == nullptr) return false;
    Corvex::WorldwideAdvertisementService& ads = manager->GetAdvertisementService();
    ListHeard heard;
    Corvex::MatchAdvertisementInfo target;
    const auto found = [&] {
        NetworkArray<Corvex::MatchAdvertisementInfo> scratch;
        // The array filled here is not looked at; the calls serve to start the fetches, and the
        // matches are read from the events that ListHeard collects.
        ads.GetObservableAdvertisements(scratch);
        ads.RefreshAllObservableAdvertisements();
        for (const Corvex::MatchAdvertisementInfo& ad : heard.watchable) {
            if (ad.hostProfileId == me) continue;
            target = ad;
            return true;
        }
        return false;
    };
    if (!ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kAdsPassMs, found)) {
        dbTracef("SFE -- Online: no started match to observe within %d s", seconds);
        return false;
    }
    const long long id = static_cast<long long>(target.matchId);
    dbTracef("SFE -- Online: match %lld '%s' has started: asking the service to observe it", id,
             AdsTraceable(target.name).c_str());
    // The observer session is the party service's to host and to hand the
    // relay (which then asks the server for the match's stream); that
    // session does not exist yet, so the observe stops where it would host
    // it, with the service's answer and the relay up.
    bool reachedSession = false;
    // The job's own type is needed for SetObserverHost and GetResult, so the plain pointer is kept
    // beside the OwningPtr that owns the job. It is valid only as long as job lives.
    auto* observe = new Corvex::WorldwideStartObservingAsync(target, Corvex::WideString());
    // The callback has to be set before the job runs. It writes to reachedSession by reference,
    // which is declared before the job and so outlives it.
    observe->SetObserverHost([&reachedSession](const Corvex::MatchInfo&) {
        reachedSession = true;
        return -1;
    });
    OwningPtr<Corvex::AsyncJob> job(observe);
    if (!AdsRunJob(job)) {
        dbTracef("SFE -- Online: observing match %lld did not end", id);
        return false;
    }
    const Corvex::AdvertisementStartObservingEvent::Info& result = observe->GetResult();
    // What counts is whether the job got as far as asking for an observer session, not its result
    // code, because the callback itself answers -1. The code is traced only when that point was
    // not reached.
    if (!reachedSession) {
        dbTracef("SFE -- Online: the service did not let this machine observe match %lld (%d)", id, result.result);
        return false;
    }
    std::string relayHost;
    // Only printable ASCII without spaces is kept, at most 64 characters: "relay 1" would be
    // traced as "relay1". The limit applies to what is kept, so characters left out do not use it
    // up.
    for (uint32_t i = 0; i < result.relayHost.Length() && relayHost.size() < kAdsMaxText; ++i) {
        const char c = result.relayHost.c_str()[i];
        if (c > 0x20 && c < 0x7f) relayHost.push_back(c);
    }
    dbTracef("SFE -- Online: the service lets this machine observe match %lld through the relay at %s:%u", id,
             relayHost.c_str(), static_cast<unsigned>(result.relayPort));
    dbTracef("SFE -- Online: observing match %lld stops at its observer session: no party session hosts one yet", id);
    return true;
}
