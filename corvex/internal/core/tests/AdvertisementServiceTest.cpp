// The advertisement service against the manager's call list: the caches'
// keys and filters, the find and observable jobs' paths and parameters over
// scripted replies, what the replies leave in the entries, and the find
// job's wait for its players' profiles on a stepped clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvex/internal/core/AdvertisementSearchJobs.h"
#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

using Corvex::AdvertisementCache;
using Corvex::AdvertisementPlayer;
using Corvex::CacheEntry;
using Corvex::MatchAdvertisementInfo;
using Corvex::ObservableAdvertisementCache;
using Corvex::PlayerRatingInfo;
using Corvex::WorldwideCallContext;

// A slot text naming these players.
std::string AdSlotText(const std::vector<int64_t>& players)
{
    // Uses the slot manager's own writer, so the tests depend on its format without spelling it
    // out. The result is copied into a std::string because the narrow string ends with this
    // function.
    NetworkArray<Corvex::SlotInfo> slots;
    for (int64_t id : players) {
        Corvex::SlotInfo slot;
        slot.occupant.profileId = id;
        slots.PushBack(slot);
    }
    Corvex::NarrowString text;
    EXPECT_TRUE(Corvex::SlotManager::GetStringFromSlots(slots, text));
    return text.c_str();
}

// One server record: match `id` hosted by `host`.
std::string AdRecord(int64_t id, int64_t host, bool listed, const std::string& slotText = "")
{
    // Lays out the eighteen elements that the record reader expects. AdRecord(11, 1, true) gives
    // [11,0,-1,1,"",0,"Match 11",1,"Map","",0,8,0,"",0,0,0,[]]. The slot text goes in without
    // escaping, so it must not contain quotes or backslashes.
    return "[" + std::to_string(id) + ",0,-1," + std::to_string(host) + ",\"\",0,\"Match " + std::to_string(id) +
           "\"," + (listed ? "1" : "0") + ",\"Map\",\"\",0,8,0,\"" + slotText + "\",0,0,0,[]]";
}

// Adds helpers that look up a cache's fetch job and answer its call by hand, so a test decides
// when each reply arrives. Many of them pump frames, so the order of helper calls within a test is
// part of what it checks.
class AdvertisementServiceTest : public AccountTest::AccountServiceTest {
protected:
    Corvex::WorldwideAdvertisementService& Ads() { return manager->GetAdvertisementService(); }

    // The call of the cache's running fetch job, or null.
    static WorldwideCallContext* FetchCall(Corvex::Cache& cache)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        cache.GetJobs(jobs, cache.GetFetchJobName(), false);
        if (jobs.IsEmpty()) return nullptr;
        // The cache hands out plain AsyncJob pointers, so a job of another kind gives null here
        // instead of a bad cast. Only the first job is looked at.
        auto* job = dynamic_cast<Corvex::WorldwideAsyncJob*>(jobs[0]);
        return job != nullptr ? &job->GetCallContext() : nullptr;
    }
    // Counts the fetch jobs the cache still lists; the tests read 0 as the sign that the job has
    // ended.
    static uint32_t FetchJobs(Corvex::Cache& cache)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        cache.GetJobs(jobs, cache.GetFetchJobName(), false);
        return jobs.Count();
    }
    // Pumps until the cache's fetch job has a call out (a few frames at
    // most); null when none went out.
    WorldwideCallContext* NextCall(Corvex::Cache& cache)
    {
        // Looks before it pumps, so a call that is already out is returned without moving a frame.
        // The IsPending check passes over a context whose call has not gone out or has already
        // been answered.
        for (int frame = 0; frame < 6; ++frame) {
            WorldwideCallContext* call = FetchCall(cache);
            if (call != nullptr && call->IsPending()) return call;
            Pump();
        }
        return nullptr;
    }
    // Gives the running call this text as its reply and pumps once so that the job can take it in.
    // A failed ASSERT leaves just this helper, so the test that called it carries on.
    void Answer(Corvex::Cache& cache, const std::string& reply)
    {
        WorldwideCallContext* call = NextCall(cache);
        ASSERT_NE(call, nullptr);
        call->SetResponse(Corvex::NarrowString(reply.c_str(), uint32_t(reply.size())));
        Pump();
    }
    // The parameter names of a call, in order.
    static std::vector<std::string> Names(const WorldwideCallContext& call)
    {
        std::vector<std::string> names;
        for (const auto& param : call.GetRequest().GetParams()) names.emplace_back(param.name.c_str());
        return names;
    }
    // Asks source 0 for a key and reduces the answer to match IDs. The count comes from the
    // service and is not the length of ids: it includes unlisted advertisements, which the list
    // leaves out.
    bool List(int32_t key, std::vector<int64_t>& ids, uint32_t& count,
              const NetworkArray<AdvertisementPlayer>& players = {})
    {
        NetworkArray<MatchAdvertisementInfo> out;
        NetworkArray<PlayerRatingInfo> ratings;
        const bool ok = Ads().GetAdvertisements(key, 0, players, out, ratings, count);
        ids.clear();
        for (const MatchAdvertisementInfo& ad : out) ids.push_back(ad.matchId);
        return ok;
    }
    // Lets the caches' five seconds between fetches pass.
    void NextInterval() { clock.Advance(5000); }
};

// The version parameters that end the parameter list of both the find and the observable calls.
// The order matters, because the tests compare the names as a sequence.
const std::vector<std::string> kVersionNames = {"modName",      "modVersion",        "modDLLFile",   "modDLLChecksum",
                                                "dataChecksum", "appBinaryChecksum", "cheatsEnabled"};

// Takes the first list by value so that it can be extended and returned without touching the
// caller's list.
std::vector<std::string> WithVersion(std::vector<std::string> first, const std::vector<std::string>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST_F(AdvertisementServiceTest, ListsNeedASelectedProfileAndKeysAreSignExtended)
{
    NetworkArray<MatchAdvertisementInfo> out;
    NetworkArray<PlayerRatingInfo> ratings;
    // Starts at 9 so that the 0 expected from the LAN source further down shows that the call
    // really wrote it.
    uint32_t count = 9;
    // One element is put in beforehand to tell a refused call, which leaves the output alone, from
    // a call that clears it.
    out.PushBack(MatchAdvertisementInfo());
    EXPECT_FALSE(Ads().GetAdvertisements(0, 0, {}, out, ratings, count));
    EXPECT_FALSE(Ads().GetObservableAdvertisements(out));
    EXPECT_EQ(out.Count(), 1u); // untouched
    // A refused request must not leave an entry behind either, as that would queue a fetch without
    // a selected profile.
    EXPECT_EQ(Ads().GetAdvertisementCache().GetEntryCount(), 0u);
    EXPECT_EQ(Ads().GetObservableAdvertisementCache().GetEntryCount(), 0u);
    // The LAN source needs no profile; an unknown source changes nothing.
    EXPECT_TRUE(Ads().GetAdvertisements(0, 1, {}, out, ratings, count));
    EXPECT_EQ(count, 0u);
    // Source 7 is accepted like the LAN source and returns true, so the return value does not tell
    // a caller that a source is unknown.
    EXPECT_TRUE(Ads().GetAdvertisements(0, 7, {}, out, ratings, count));

    SignIn();
    struct Case {
        const char* what;
        std::function<bool()> call;
        bool observable;
        int64_t key;
        bool result;
    };
    NetworkArray<int64_t> ids;
    ids.PushBack(30);
    ids.PushBack(10);
    NetworkArray<Corvex::WideString> aliases;
    aliases.PushBack(u"Zed");
    aliases.PushBack(u"Amy");
    // The caches have 64-bit keys while the service takes 32-bit ones. Key -1 must therefore be
    // found as -1 and not as 4294967295. Among the observable lists, -1 stands for all, -2 for the
    // profile filter and -3 for the alias filter, and a caller's own negative key such as -7
    // passes through unchanged. The two filter calls return false because their filters are new.
    const Case cases[] = {
        {"match type", [&] { return Ads().GetAdvertisements(3, 0, {}, out, ratings, count); }, false, 3, true},
        {"by ID", [&] { return Ads().GetAdvertisements(-1, 0, {}, out, ratings, count); }, false, -1, true},
        {"all observable", [&] { return Ads().GetObservableAdvertisements(out); }, true, -1, true},
        {"observable by profile", [&] { return Ads().GetObservableAdvertisementsByProfileIDs(ids, out); }, true, -2,
         false},
        {"observable by alias", [&] { return Ads().GetObservableAdvertisementsByAliases(aliases, out); }, true, -3,
         false},
        {"observable match type", [&] { return Ads().GetObservableAdvertisementsByKey(4, out); }, true, 4, true},
        {"negative game key", [&] { return Ads().GetObservableAdvertisementsByKey(-7, out); }, true, -7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes sure that the list is not empty before the call, so the check below proves that
        // the call emptied it.
        out.PushBack(MatchAdvertisementInfo());
        EXPECT_EQ(c.call(), c.result);
        EXPECT_TRUE(out.IsEmpty());
        // Both branches are cast to the common base because the conditional operator needs one
        // type for its two results.
        Corvex::Cache& cache = c.observable ? static_cast<Corvex::Cache&>(Ads().GetObservableAdvertisementCache())
                                            : static_cast<Corvex::Cache&>(Ads().GetAdvertisementCache());
        // FindEntry does not create entries, so a non-null result shows that the call itself made
        // the entry under this key.
        const CacheEntry* entry = cache.FindEntry(c.key);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->pending);
    }
    // The filters are kept sorted.
    const ObservableAdvertisementCache& observable = Ads().GetObservableAdvertisementCache();
    // The IDs went in as 30, 10 and the aliases as Zed, Amy, so the first elements checked here
    // can come only from sorting.
    ASSERT_EQ(observable.GetProfileIdFilter().Count(), 2u);
    EXPECT_EQ(observable.GetProfileIdFilter()[0], 10);
    ASSERT_EQ(observable.GetAliasFilter().Count(), 2u);
    EXPECT_TRUE(observable.GetAliasFilter()[0] == u"Amy");
}

TEST_F(AdvertisementServiceTest, AFilterGivenAgainInAnotherOrderAnswersWithoutQueuingAgain)
{
    SignIn();
    ObservableAdvertisementCache& cache = Ads().GetObservableAdvertisementCache();
    NetworkArray<MatchAdvertisementInfo> out;
    NetworkArray<int64_t> ids;
    for (int64_t id : {8, 3, 5}) ids.PushBack(id);
    // Answers false because the filter is new, so the entry has nothing that belongs to it yet.
    EXPECT_FALSE(Ads().GetObservableAdvertisementsByProfileIDs(ids, out));
    WorldwideCallContext* call = NextCall(cache);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Names(*call), WithVersion({"profile_ids"}, kVersionNames));
    // Given as 8, 3, 5 and sent in sorted order. The sorted form is also what lets the second
    // request below be recognized as the same filter.
    EXPECT_EQ(Param(*call, "profile_ids"), "[3,5,8]");
    call->SetResponse(("[0,[" + AdRecord(41, 8, true) + "]]").c_str());
    Pump();
    EXPECT_EQ(FetchJobs(cache), 0u);

    NetworkArray<int64_t> reordered;
    for (int64_t id : {5, 8, 3}) reordered.PushBack(id);
    // 5, 8, 3 sorts to the stored 3, 5, 8, so the fetched match is returned at once and nothing
    // becomes pending.
    ASSERT_TRUE(Ads().GetObservableAdvertisementsByProfileIDs(reordered, out));
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out[0].matchId, 41);
    EXPECT_EQ(cache.GetPendingCount(), 0u);

    // Another set replaces the filter, empties the entry and answers false.
    reordered.PushBack(9);
    // With 9 added, the set is 3, 5, 8, 9. Match 41 was fetched for the old set and must not be
    // returned for the new one.
    EXPECT_FALSE(Ads().GetObservableAdvertisementsByProfileIDs(reordered, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(cache.GetPendingCount(), 1u);
}

TEST_F(AdvertisementServiceTest, ObservableCallsCarryTheirKeysParameter)
{
    SignIn();
    ObservableAdvertisementCache& cache = Ads().GetObservableAdvertisementCache();
    NetworkArray<MatchAdvertisementInfo> out;
    NetworkArray<Corvex::WideString> aliases;
    aliases.PushBack(u"Z\u00e9d");
    aliases.PushBack(u"Amy");
    // The three requests are made before any frame is pumped, so a single job picks up all three
    // keys. Their results do not matter here.
    Ads().GetObservableAdvertisementsByAliases(aliases, out);
    Ads().GetObservableAdvertisements(out);
    Ads().GetObservableAdvertisementsByKey(6, out);
    // One job, keys in ascending order: -3, -1, 6.
    struct Expected {
        std::vector<std::string> names;
        const char* parameter;
        const char* value;
    };
    // Listed in the order in which the job works through its keys, not the order of the requests.
    // Key -1 has no parameter of its own and sends just the version names, where modName is
    // INVALID because no version was set. The alias literal is split after \xa9 because the
    // following d would otherwise be taken as part of the hex escape.
    const Expected expected[] = {
        {WithVersion({"avatarAliases"}, kVersionNames), "avatarAliases",
         "[\"Amy\",\"Z\xc3\xa9"
         "d\"]"},
        {kVersionNames, "modName", "INVALID"},
        {WithVersion({"matchType_id"}, kVersionNames), "matchType_id", "6"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.parameter);
        WorldwideCallContext* call = NextCall(cache);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()),
                  "/game/advertisement/findObservableAdvertisements");
        EXPECT_EQ(call->GetGuardLevel(), WorldwideCallContext::kGuardProfile);
        EXPECT_EQ(Names(*call), e.names);
        EXPECT_EQ(Param(*call, e.parameter), e.value);
        // An observable reply has two elements, without the ratings list that a find reply needs.
        // An empty list is a successful answer, so the entry becomes valid.
        call->SetResponse("[0,[]]");
        Pump();
    }
    EXPECT_EQ(FetchJobs(cache), 0u);
    EXPECT_EQ(cache.FindEntry(-3)->state, CacheEntry::kValid);
}

TEST_F(AdvertisementServiceTest, FindCallsCarryPlayersKeyAndVersion)
{
    SignIn();
    // Two of the checksums have their top bit set to show how they are sent: as signed 32-bit
    // numbers. 0xFFFFFFFF goes out as -1 and 0x80000000 as -2147483648, while 17 stays 17.
    Corvex::VersionAndDataChecksums version;
    version.modName = "Tellan";
    version.modVersion = "1.2";
    version.modDLLFile = "rules.dll";
    version.dataChecksum = 0xFFFFFFFFu;
    version.appBinaryChecksum = 0x80000000u;
    version.modDLLChecksum = 17;
    version.cheatsEnabled = true;
    // Has to be set before the job builds its call, since the parameters are read from this
    // record.
    Ads().SetOwnVersionAndDataChecksums(version);

    NetworkArray<AdvertisementPlayer> players;
    // The first three numbers are sent as the profile, stat group and race. They go out as three
    // parallel lists, so one player's values share an index: 8, 80 and -1 are all second.
    players.PushBack({7, 70, 3, 0});
    players.PushBack({8, 80, -1, 0});
    AdvertisementCache& cache = Ads().GetAdvertisementCache();
    std::vector<int64_t> ids;
    uint32_t count = 0;
    // Keys {-1, 0} with no requested match IDs: -1 ends without a call.
    List(-1, ids, count, players);
    List(0, ids, count, players);
    // The first call to appear is already that of key 0. Key -1 comes earlier in the job but has
    // no match IDs to ask for, so it fails without sending anything.
    WorldwideCallContext* call = NextCall(cache);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(cache.FindEntry(-1)->state, CacheEntry::kFailed);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/advertisement/findAdvertisements");
    EXPECT_EQ(call->GetGuardLevel(), WorldwideCallContext::kGuardProfile);
    // There is no match_ids parameter here; it is sent for key -1, as the next test shows.
    EXPECT_EQ(Names(*call), WithVersion({"profile_ids", "statGroup_ids", "race_ids", "matchType_id"}, kVersionNames));
    const std::pair<const char*, const char*> values[] = {
        {"profile_ids", "[7,8]"},    {"statGroup_ids", "[70,80]"},
        {"race_ids", "[3,-1]"},      {"matchType_id", "0"},
        {"modName", "Tellan"},       {"modVersion", "1.2"},
        {"modDLLFile", "rules.dll"}, {"modDLLChecksum", "17"},
        {"dataChecksum", "-1"},      {"appBinaryChecksum", "-2147483648"},
        {"cheatsEnabled", "1"},
    };
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Param(*call, name), value);
    }
    call->SetResponse("[0,[],[]]");
    Pump();
    EXPECT_EQ(FetchJobs(cache), 0u);
}

TEST_F(AdvertisementServiceTest, RequestedMatchIdsGoOutOnceAndLeaveWhenTheJobEnds)
{
    SignIn();
    AdvertisementCache& cache = Ads().GetAdvertisementCache();
    Ads().RequestAdvertisement(5);
    Ads().RequestAdvertisement(7);
    // Asking for 5 again adds nothing, so two IDs are held.
    Ads().RequestAdvertisement(5);
    EXPECT_EQ(Ads().GetRequestedMatchIds().Count(), 2u);
    // Goes to the cache directly instead of through GetAdvertisements, so no players are handed
    // over and profile_ids is sent as an empty list.
    cache.GetEntry(-1);
    WorldwideCallContext* call = NextCall(cache);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Names(*call),
              WithVersion({"match_ids", "profile_ids", "statGroup_ids", "race_ids", "matchType_id"}, kVersionNames));
    EXPECT_EQ(Param(*call, "match_ids"), "[5,7]");
    EXPECT_EQ(Param(*call, "matchType_id"), "-1");
    EXPECT_EQ(Param(*call, "profile_ids"), "[]");
    // The job took its IDs when it was made, so 9 is not part of this call and must survive the
    // job's end to be fetched by a later one.
    Ads().RequestAdvertisement(9); // after the job was made
    call->SetResponse(("[0,[" + AdRecord(5, 1, false) + "],[]]").c_str());
    Pump();
    EXPECT_EQ(FetchJobs(cache), 0u);
    // Both IDs that were sent are gone, including 7, for which the reply held no advertisement. A
    // match that is not found is therefore not asked for again on its own.
    ASSERT_EQ(Ads().GetRequestedMatchIds().Count(), 1u);
    EXPECT_EQ(Ads().GetRequestedMatchIds()[0], 9);
    EXPECT_TRUE(Ads().GetFetchedMatchIds().IsEmpty());

    // The unlisted advertisement is not listed but is found.
    std::vector<int64_t> ids;
    uint32_t count = 0;
    EXPECT_TRUE(List(-1, ids, count));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(count, 1u);
    MatchAdvertisementInfo found;
    NetworkArray<PlayerRatingInfo> ratings;
    // The lookup by ID ignores the listed flag, so a match can be found here even though the list
    // above was empty.
    ASSERT_TRUE(Ads().FindAdvertisement(5, {}, found, ratings));
    EXPECT_EQ(found.hostProfileId, 1);
    EXPECT_FALSE(Ads().FindAdvertisement(6, {}, found, ratings));
}

TEST_F(AdvertisementServiceTest, RepliesReplaceTheEntryWhateverTheirResultAndFailuresKeepIt)
{
    SignIn();
    AdvertisementCache& cache = Ads().GetAdvertisementCache();
    std::vector<int64_t> ids;
    uint32_t count = 0;
    // The first request for a key returns true with an empty list and only queues the fetch, so a
    // caller cannot take true to mean that data has arrived.
    EXPECT_TRUE(List(2, ids, count));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(count, 0u);
    // The result of 3 is not 0, yet the matches and ratings are stored and the entry becomes
    // valid.
    Answer(cache, "[3,[" + AdRecord(11, 1, true) + "," + AdRecord(12, 1, false) + "," + AdRecord(13, 1, true) +
                      "],[[1,2,3,4]]]");
    auto* entry = static_cast<AdvertisementCache::Entry*>(cache.FindEntry(2));
    EXPECT_EQ(entry->state, CacheEntry::kValid);
    NetworkArray<MatchAdvertisementInfo> out;
    NetworkArray<PlayerRatingInfo> ratings;
    ASSERT_TRUE(Ads().GetAdvertisements(2, 0, {}, out, ratings, count));
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_EQ(out[0].matchId, 11);
    EXPECT_EQ(out[1].matchId, 13);
    // Three matches are stored, but the unlisted 12 is left out of the output, which holds 11 and
    // 13.
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(ratings.Count(), 1u);
    EXPECT_EQ(ratings[0].value2, 4);

    // The next reply keeps only its own matches, in their stored order.
    NextInterval();
    // The interval has to pass first, because the cache keeps five seconds between its fetches.
    // The refresh then queues the entry again while it keeps its data.
    Ads().RefreshAdvertisements(2);
    Answer(cache, "[0,[" + AdRecord(13, 2, true) + "," + AdRecord(14, 1, true) + "],[]]");
    EXPECT_TRUE(List(2, ids, count));
    // Matches 11 and 12 were not in the second reply and are gone; 13 stays and 14 is new.
    EXPECT_EQ(ids, (std::vector<int64_t>{13, 14}));
    EXPECT_EQ(count, 2u);

    // An unreadable reply keeps the data; an entry that never had any fails.
    NextInterval();
    Ads().RefreshAdvertisements(2);
    Answer(cache, "not json");
    EXPECT_EQ(FetchJobs(cache), 0u);
    // The entry had data from earlier replies, so a reply that cannot be read leaves both its
    // state and its matches as they were.
    EXPECT_EQ(entry->state, CacheEntry::kValid);
    EXPECT_TRUE(List(2, ids, count));
    EXPECT_EQ(ids, (std::vector<int64_t>{13, 14}));
    NextInterval();
    List(5, ids, count);
    Answer(cache, "[0,[");
    // Key 5 gets a reply that breaks off and has no earlier data to fall back on, so its entry is
    // marked as failed.
    EXPECT_EQ(cache.FindEntry(5)->state, CacheEntry::kFailed);

    // A key never asked for is not refreshed.
    Ads().RefreshAdvertisements(77);
    EXPECT_EQ(cache.FindEntry(77), nullptr);
}

TEST_F(AdvertisementServiceTest, TheFindWaitsForItsPlayersProfilesUpToItsLimit)
{
    SignIn();
    AdvertisementCache& cache = Ads().GetAdvertisementCache();
    std::vector<int64_t> ids;
    uint32_t count = 0;
    struct Case {
        const char* what;
        bool profileArrives;
        uint64_t waited; // ms the clock moves before the entry is stored
    };
    // The first case supplies the profile just before the last second of its wait; the second lets
    // the whole limit run out.
    const Case cases[] = {
        {"the profile arrives", true, 3000},
        {"the profile never arrives", false, Corvex::kProfileWaitLimitMs},
    };
    int64_t key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own key and player (key 1 with player 501, then key 2 with player
        // 502), so the second cannot use the profile cached by the first.
        ++key;
        NextInterval();
        const int64_t player = 500 + key;
        List(int32_t(key), ids, count);
        Answer(cache, "[0,[" + AdRecord(20 + key, player, true, AdSlotText({7, player})) + "],[]]");
        // Held at the profiles' step.
        auto* entry = cache.FindEntry(key);
        // Moves the clock in steps of one second and stops while at least one step remains. With
        // 3000, the body runs for 0 and 1000, which makes two seconds, and the step after the loop
        // brings the total to 3000. The entry must still be unfetched in between, although its
        // reply has already arrived.
        for (uint64_t waited = 0; waited + 1000 < c.waited; waited += 1000) {
            clock.Advance(1000);
            Pump();
            EXPECT_EQ(entry->state, CacheEntry::kNotFetched);
            EXPECT_EQ(FetchJobs(cache), 1u);
        }
        if (c.profileArrives) {
            // Puts the profile straight into the account cache, so no profile call has to be
            // answered. The job notices it on the next pump.
            Account().GetProfileInfoByIDCache().Update(Profile(player, u"Guest"));
        }
        clock.Advance(1000);
        Pump();
        EXPECT_EQ(entry->state, CacheEntry::kValid);
        EXPECT_EQ(FetchJobs(cache), 0u);
        NetworkArray<MatchAdvertisementInfo> out;
        NetworkArray<PlayerRatingInfo> ratings;
        ASSERT_TRUE(Ads().GetAdvertisements(int32_t(key), 0, {}, out, ratings, count));
        ASSERT_EQ(out.Count(), 1u);
        ASSERT_EQ(out[0].slots.Count(), 2u);
        EXPECT_EQ(out[0].slots[1].slotIndex, 1);
        EXPECT_EQ(out[0].slots[1].occupant.profileId, player);
        // The alias is filled in only if the profile came in time. When the limit runs out, the
        // entry is stored all the same, with the player's ID but without the name.
        EXPECT_EQ(out[0].slots[1].occupant.alias == u"Guest", c.profileArrives);
        // AdRecord sends a maximum of 8, so the 2 comes from the slot text, which has two slots.
        // The slot index of 1 above was not set by AdSlotText either and follows from the place in
        // the list.
        EXPECT_EQ(out[0].maxPlayers, 2);
    }
}

TEST_F(AdvertisementServiceTest, PingFetchesMakeNoCallAndFinishTheirEntries)
{
    SignIn();
    Corvex::PingCache& pings = Ads().GetPingCache();
    pings.GetEntry(7);
    pings.GetEntry(8);
    // Two frames are enough for both entries to finish, without any reply being given.
    Pump();
    Pump();
    EXPECT_EQ(PendingCall(), nullptr);
    EXPECT_EQ(pings.GetPendingCount(), 0u);
    // Finished here means failed: the fetch brings no data, but the entries must not stay pending.
    EXPECT_EQ(pings.FindEntry(7)->state, CacheEntry::kFailed);
    EXPECT_EQ(pings.FindEntry(8)->state, CacheEntry::kFailed);
}

TEST_F(AdvertisementServiceTest, VersionRecordStartsInvalidAndFollowsTheApplication)
{
    Corvex::VersionAndDataChecksums version;
    Ads().GetOwnVersionAndDataChecksums(version);
    // Before the application reports a version, the names are the word INVALID and not empty
    // strings, and this is also what goes out in the calls.
    EXPECT_EQ(std::string(version.modName.c_str()), "INVALID");
    EXPECT_EQ(std::string(version.modDLLFile.c_str()), "INVALID");
    EXPECT_EQ(version.dataChecksum, 0u);
    Corvex::AppVersionInfo app;
    app.modName = "Tellan";
    app.modDllFile = "rules.dll";
    app.modVersion = "2";
    // The three checksums differ so that a mix-up would show: exeCrc becomes appBinaryChecksum,
    // dataCrc becomes dataChecksum and modDllCrc becomes modDLLChecksum. The devMode flag is
    // carried over as cheatsEnabled.
    app.exeCrc = 1;
    app.dataCrc = 2;
    app.modDllCrc = 3;
    app.devMode = true;
    Ads().SetOwnVersion(app);
    // Fetched again because the earlier call filled a separate record, which SetOwnVersion does
    // not update.
    Ads().GetOwnVersionAndDataChecksums(version);
    EXPECT_EQ(std::string(version.modName.c_str()), "Tellan");
    EXPECT_EQ(std::string(version.modVersion.c_str()), "2");
    EXPECT_EQ(std::string(version.modDLLFile.c_str()), "rules.dll");
    EXPECT_EQ(version.appBinaryChecksum, 1u);
    EXPECT_EQ(version.dataChecksum, 2u);
    EXPECT_EQ(version.modDLLChecksum, 3u);
    EXPECT_TRUE(version.cheatsEnabled);
}

} // namespace
