// The party's web calls against the manager's call list: each call's job,
// path and parameters in order, the host-only calls on a station that is
// not the host, the result enumerations' fallbacks, the single-player
// reply's reading, the new host's lobby, and the pending report that a
// report without a local profile keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/PartyWebJobs.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

using Corvex::NarrowString;

// What one answered call reported. The start value -2 for the result differs from the -1 that a
// failed call reports, so a field that was not filled can be told from a failure. The match key is
// set by the single-player event only.
struct HeardPartyCall {
    int32_t code = -1;
    int32_t resultCode = -1;
    int32_t result = -2;
    int64_t matchId = -1;
    std::string matchKey;
};

// Records the events of the five calls and leaves out the party's other events, so the size of the
// list is the number of calls that were answered. For the single-player call the whole content is
// kept too, as its statistics and items do not fit the common record.
class PartyCallEvents final : public Corvex::PartyListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        HeardPartyCall heard;
        heard.code = e.GetCode();
        // An unchecked cast, made before the type is known. It relies on a PartyListener being
        // given only events derived from PartyEvent.
        heard.matchId = static_cast<const Corvex::PartyEvent&>(e).GetMatchId();
        if (auto* report = dynamic_cast<const Corvex::MatchReportResultsEvent*>(&e)) {
            Fill(heard, report->info);
        } else if (auto* single = dynamic_cast<const Corvex::MatchCreateOrReportSinglePlayerEvent*>(&e)) {
            Fill(heard, single->info);
            heard.matchKey.assign(single->info.matchKey.c_str(), single->info.matchKey.Length());
            lastSinglePlayer = single->info;
        } else if (auto* host = dynamic_cast<const Corvex::PartyUpdateHostEvent*>(&e)) {
            Fill(heard, host->info);
        } else if (auto* update = dynamic_cast<const Corvex::PartyPeerUpdateEvent*>(&e)) {
            Fill(heard, update->info);
        } else if (auto* add = dynamic_cast<const Corvex::PartyPeerAddEvent*>(&e)) {
            Fill(heard, add->info);
        } else {
            // Leaves before the record is stored, so such an event does not add a half-filled
            // entry.
            return; // the party's own events about its sessions
        }
        heard_.push_back(heard);
    }
    std::vector<HeardPartyCall> heard_;
    Corvex::MatchCreateOrReportSinglePlayerEvent::Info lastSinglePlayer;

private:
    // Each event has an Info type of its own; the template needs only that they share the names
    // resultCode and result.
    template <typename Info>
    static void Fill(HeardPartyCall& heard, const Info& info)
    {
        heard.resultCode = info.resultCode;
        heard.result = info.result;
    }
};

Corvex::PlayerResult Player(int64_t profile, int32_t result, int32_t sim, int32_t team, int32_t race,
                            std::vector<int64_t> counters = {})
{
    Corvex::PlayerResult player;
    player.profileID = profile;
    player.result = result;
    // The same negative value for each player, so that the reports show the sign being kept: two
    // players give xpGained=[-3,-3].
    player.experienceGained = -3;
    player.team = team;
    player.race = race;
    player.simPlayerID = sim;
    for (int64_t counter : counters) player.counters.PushBack(counter);
    return player;
}

class PartyWebCallsTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        // The calls tested here carry the profile guard, so a profile has to be signed in before
        // they can go out. The test that needs none signs in again without it.
        SignIn();
        // FakeParty is built on the party service, which is reached through the manager. Holding
        // it in an optional puts that off until the base set-up has run.
        sessions.emplace(Party());
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the fake goes while the party service it was built on is still
        // there.
        sessions.reset();
        AccountServiceTest::TearDown();
    }
    Corvex::WorldwidePartyService& Party() { return manager->GetPartyService(); }
    // A connected session of that match, hosted here.
    void Host(int64_t matchId) { sessions->AddSession(matchId, true); }
    std::optional<PartyTest::FakeParty> sessions;
    // Answers the pending call with `reply`, a time-out when empty.
    void Answer(const std::string& reply)
    {
        Corvex::WorldwideCallContext* call = PendingCall();
        // This leaves only the helper. The calling test goes on and then fails on the event it did
        // not receive.
        ASSERT_NE(call, nullptr);
        if (reply.empty()) {
            // The code -3 reaches the event as its resultCode, which the timed-out case checks.
            call->SetFailure(Corvex::CallManager::Call::kResultKindCode, "timed out", -3);
        } else {
            call->SetResponse(NarrowString(reply.c_str()));
        }
        Pump();
    }
    static std::string Text(const NarrowString& text) { return std::string(text.c_str(), text.Length()); }
    // "name=value" joined by "&", in the order sent.
    static std::string Params(const Corvex::WorldwideCallContext& call)
    {
        std::string out;
        // Pairs are joined as the request holds them, without URL escaping. Expected strings
        // therefore contain raw brackets and quotes, and the two UTF-8 bytes c3 a9 for the
        // accented letter.
        for (const Corvex::HttpURLBuilder::ArgPair& pair : call.GetRequest().GetParams()) {
            if (!out.empty()) out += "&";
            out += Text(pair.name) + "=" + Text(pair.value);
        }
        return out;
    }
    static bool Logged(const db::CaptureSink& capture, const std::string& text)
    {
        for (const std::string& line : capture.Texts()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// Each call is made, checked as a request, answered and checked as an event before the next one
// starts. The data set up first is chosen so that the expected strings show how values are
// filtered, cut and converted on the way out.
TEST_F(PartyWebCallsTest, EachCallSendsItsPathAndParametersInOrder)
{
    // Seventy counters are given and the first 64 are expected, so the rest is cut off. From the
    // second one on, the multiples of 10^12 do not fit 32 bits, so a narrowed value would show.
    std::vector<int64_t> seventy;
    for (int64_t i = 0; i < 70; ++i) seventy.push_back(i * 1000000000000LL);
    std::string first64 = "[";
    for (int64_t i = 0; i < 64; ++i) first64 += (i == 0 ? "" : ",") + std::to_string(i * 1000000000000LL);
    first64 += "]";

    Corvex::SinglePlayerReport single;
    single.matchKey = "key-9";
    single.complete = true;
    single.results.PushBack(Player(7, 1, 0, 2, 5, {4, -1}));
    single.mapName = u"Dunes \u00e9";
    single.matchTypeID = 3;
    Corvex::VersionAndDataChecksums build;
    build.modName = "base";
    build.modVersion = "1.2";
    build.modDLLFile = "rules.so";
    // The checksums are unsigned here but are sent as signed 32-bit numbers: 0xFFFFFFFF goes out
    // as -1 and 0x80000000 as -2147483648, while 17 stays 17.
    build.modDLLChecksum = 0xFFFFFFFFu;
    build.dataChecksum = 17;
    build.appBinaryChecksum = 0x80000000u;
    build.cheatsEnabled = true;
    // The single-player call takes the build's values from the advertisement service and not from
    // the report, so they must be set there before the call.
    manager->GetAdvertisementService().SetOwnVersionAndDataChecksums(build);

    Corvex::MatchInfo lineUp;
    // Only slots with state 0 and a profile other than -1 are sent. Of these five that leaves
    // profiles 7 and 9, giving profile_ids=[7,9], race_ids=[1,4] and teamIDs=[0,1].
    const struct {
        int32_t state;
        int64_t profile;
        int32_t race;
        int32_t team;
    } slots[] = {{0, 7, 1, 0}, {1, 8, 2, 1}, {0, -1, 3, 1}, {0, 9, 4, 1}, {2, 10, 5, 0}};
    for (const auto& s : slots) {
        Corvex::SlotInfo slot;
        slot.state = s.state;
        slot.occupant.profileId = s.profile;
        // The slot field that the update sends as race_ids.
        slot.rankCondition = s.race;
        slot.team = s.team;
        lineUp.advertisement.slots.PushBack(slot);
    }
    // Needed for the three host-only calls, which go by match id. The reports for 60, 62 and 63
    // are sent without any session.
    Host(61);
    Corvex::JoinCustomData joiner;
    // Two joining players, 12 with race 3 and 13 with race -1. Their 64-bit values 1200 and 1300
    // go out as statGroup_ids, and both are on team 1.
    for (const auto& p : {std::pair<int64_t, int32_t>{12, 3}, {13, -1}}) {
        Corvex::PlayerInfo player;
        player.profile.profileId = p.first;
        player.value64 = p.first * 100; // the player's 64-bit ranking
        player.nestedValues[0] = 1;     // team
        player.nestedValues[2] = p.second;
        joiner.station.players.PushBack(player);
    }

    struct Case {
        const char* name;
        std::function<void()> call;
        const char* path;
        std::string params;
        int32_t code; // of the event
        const char* reply = "[0]";
    };
    // The player lists are parallel: position n in each belongs to the same player. A simulation
    // id of -1 is sent as the unsigned 4294967295, while team, race and result keep their -1.
    // Counters are one quoted list per player, "[]" for a player who has none. A report without
    // players still sends every list, empty.
    const Case cases[] = {
        {"WorldwideReportResultsAsync",
         [&] {
             NetworkArray<Corvex::PlayerResult> results;
             results.PushBack(Player(7, -1, -1, 1, 2, seventy));
             results.PushBack(Player(8, 4, 3, -1, -1));
             EXPECT_TRUE(Party().ReportMatchResults(60, results));
         },
         "/game/party/reportMatch",
         "match_id=60&profile_ids=[7,8]&simplayerIDs=[4294967295,3]&teamIDs=[1,-1]&race_ids=[2,-1]&results=[-1,4]&"
         "xpGained=[-3,-3]&counters=[\"" +
             first64 + "\",\"[]\"]",
         8},
        {"WorldwideReportResultsAsync (null report)", [&] { EXPECT_TRUE(Party().ReportMatchResults(62, {})); },
         "/game/party/reportMatch",
         "match_id=62&profile_ids=[]&simplayerIDs=[]&teamIDs=[]&race_ids=[]&results=[]&xpGained=[]&counters=[]", 8},
        {"WorldwideMatchCreateOrReportSinglePlayerAsync", [&] { Party().CreateOrReportSinglePlayer(63, true, single); },
         "/game/party/createOrReportSinglePlayer",
         "createMatchKey=1&matchKey=key-9&isComplete=1&race_ids=[5]&teamIDs=[2]&results=[1]&xpGained=[-3]&"
         "counters=[\"[4,-1]\"]&mapname=Dunes \xc3\xa9&modname=base&modversion=1.2&moddllfile=rules.so&moddllcrc=-1&"
         "datacrc=17&appbincrc=-2147483648&cheatsenabled=1&matchTypeID=3",
         12, "[0,\"k\",null,[]]"},
        {"WorldwideUpdateHostAsync", [&] { Party().UpdateHost(61); }, "/game/party/updateHost", "match_id=61", 9},
        {"WorldwideOnPartyPeerAddAsync", [&] { Party().OnPartyPeerAdd(61, joiner); }, "/game/party/peerAdd",
         "match_id=61&profile_ids=[12,13]&statGroup_ids=[1200,1300]&race_ids=[3,-1]&teamIDs=[1,1]", 10},
        {"WorldwideOnPartyPeerUpdateAsync", [&] { Party().OnPartyPeerUpdate(61, lineUp); }, "/game/party/peerUpdate",
         "match_id=61&profile_ids=[7,9]&race_ids=[1,4]&teamIDs=[0,1]", 11},
    };
    PartyCallEvents heard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listener lives across the loop, so its list is emptied for each case.
        heard.heard_.clear();
        c.call();
        Pump();
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        // Asks whether the case's name begins with the call's name, so a case may add a remark
        // such as "(null report)".
        EXPECT_EQ(std::string(c.name).rfind(Text(call->GetName()), 0), 0u);
        EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
        EXPECT_EQ(Text(call->GetRequest().GetPath()), c.path);
        EXPECT_EQ(Params(*call), c.params);
        Answer(c.reply);
        ASSERT_EQ(heard.heard_.size(), 1u);
        EXPECT_EQ(heard.heard_[0].code, c.code);
        EXPECT_EQ(heard.heard_[0].result, 0);
        // The call is finished and gone, so the next case cannot pick it up as its own pending
        // call.
        EXPECT_EQ(PendingCall(), nullptr);
    }
}

TEST_F(PartyWebCallsTest, HostOnlyCallsSendNothingOnAnotherStation)
{
    // Being host of match 70 counts for nothing in match 71: the check goes by the match each call
    // names. The three calls below therefore return without leaving anything for the frame to
    // send.
    Host(70);
    Party().UpdateHost(71);
    Party().OnPartyPeerUpdate(71, Corvex::MatchInfo());
    Party().OnPartyPeerAdd(71, Corvex::JoinCustomData());
    Pump();
    EXPECT_EQ(PendingCall(), nullptr);
}

// The join record given to the call comes back in its event, where any party listener can read it,
// so the password is blanked while the rest is kept.
TEST_F(PartyWebCallsTest, ThePeerAddEventCarriesTheJoinRecordWithoutItsPassword)
{
    Host(72);
    Corvex::JoinCustomData joiner;
    joiner.station.stationId = 4;
    // Set to a real text, so that an empty password in the event must have been removed on the
    // way.
    joiner.password = Corvex::WideString(u"secret");
    // PartyCallEvents does not keep the join record, so this test listens for itself.
    struct Heard final : Corvex::PartyListener {
        void OnEvent(const Corvex::Event& e) override
        {
            if (auto* add = dynamic_cast<const Corvex::PartyPeerAddEvent*>(&e))
                added.push_back(add->info.joinCustomData);
        }
        std::vector<Corvex::JoinCustomData> added;
    } heard;
    Party().OnPartyPeerAdd(72, joiner);
    Pump();
    ASSERT_NE(PendingCall(), nullptr);
    Answer("[0]");
    ASSERT_EQ(heard.added.size(), 1u);
    EXPECT_EQ(heard.added[0].station.stationId, 4);
    EXPECT_TRUE(heard.added[0].password.IsEmpty());
}

// A result beyond the range a call knows is replaced by that call's fallback and logged. For a
// report "[7]" becomes 6 with a log line, while "[6]" and "[-1]" pass as they are without one. The
// update call shows the same at its edge: 5 is known and 6 becomes 5.
TEST_F(PartyWebCallsTest, ResultsOutsideTheirEnumerationTakeItsFallback)
{
    Host(80);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* reply;
        int32_t result;
        // Stays -1 when the service's reply could be read, even if its result was replaced.
        // Otherwise it tells why there is no result: -8 for an unreadable reply, -3 for the
        // time-out.
        int32_t resultCode;
        const char* logged; // null: no enumeration line
    };
    // A value below the range takes the same fallback as one above it: for the host call both -2
    // and 4 become 3. The last two cases have no result to replace, so they report -1 and log no
    // enumeration line.
    const Case cases[] = {
        {"report known", [&] { Party().ReportMatchResults(80, {}); }, "[6]", 6, -1, nullptr},
        {"report -1", [&] { Party().ReportMatchResults(80, {}); }, "[-1]", -1, -1, nullptr},
        {"report over", [&] { Party().ReportMatchResults(80, {}); }, "[7]", 6, -1,
         "Enum changed on the server MatchReportResultsEvent::Result"},
        {"single over", [&] { Party().CreateOrReportSinglePlayer(80, false, {}); }, "[4,\"\",null,[]]", 3, -1,
         "Enum changed on the server MatchCreateOrReportSinglePlayerEvent::Result"},
        {"host under", [&] { Party().UpdateHost(80); }, "[-2]", 3, -1,
         "Enum changed on the server PartyUpdateHostEvent::Result"},
        {"host over", [&] { Party().UpdateHost(80); }, "[4]", 3, -1,
         "Enum changed on the server PartyUpdateHostEvent::Result"},
        {"update over", [&] { Party().OnPartyPeerUpdate(80, {}); }, "[6]", 5, -1,
         "Enum changed on the server PartyPeerUpdateEvent::Result"},
        {"add over", [&] { Party().OnPartyPeerAdd(80, {}); }, "[5]", 4, -1,
         "Enum changed on the server PartyPeerAddEvent::Result"},
        {"update known", [&] { Party().OnPartyPeerUpdate(80, {}); }, "[5]", 5, -1, nullptr},
        {"not JSON", [&] { Party().UpdateHost(80); }, "[\"x\"]", -1, -8, nullptr},
        {"timed out", [&] { Party().OnPartyPeerUpdate(80, {}); }, "", -1, -3, nullptr},
    };
    PartyCallEvents heard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.heard_.clear();
        // A new sink for each case, so a line logged by an earlier one is not found again.
        db::CaptureSink capture;
        c.call();
        Pump();
        Answer(c.reply);
        ASSERT_EQ(heard.heard_.size(), 1u);
        EXPECT_EQ(heard.heard_[0].result, c.result);
        EXPECT_EQ(heard.heard_[0].resultCode, c.resultCode);
        EXPECT_EQ(heard.heard_[0].matchId, 80);
        // Checks both ways: the line must appear when a fallback is expected and must be absent
        // when it is not.
        EXPECT_EQ(Logged(capture, "Enum changed on the server"), c.logged != nullptr);
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(capture, c.logged));
        }
    }
}

// The reply's key, statistics and items reach the event, and the profile
// the caches.
TEST_F(PartyWebCallsTest, SinglePlayerReplyFillsTheEventAndTheProfileCache)
{
    Corvex::UserStats stats;
    stats.profile = Profile(31, u"Orla", 4);
    Corvex::JsonStream::WriteStream stream;
    // The reply is put together by hand as one array of four: the result, the match key, the
    // statistics record and the list of items.
    bool outer = true;
    stream.BeginArray(outer);
    stream.WriteInt32(2);
    // The 8 is the length of the key in characters.
    stream.WriteString("made-key", 8);
    stats.WriteJson(true, stream);
    NetworkArray<Corvex::ItemInstance> items;
    Corvex::ItemInstance item;
    item.definition.definitionId = 12;
    items.PushBack(item);
    // The items form an array of their own inside the reply, here with a single element that the
    // callback writes.
    stream.WriteRecord(true, [&] { return items[0].WriteJson(true, stream); });
    stream.EndArray(outer);

    PartyCallEvents heard;
    Party().CreateOrReportSinglePlayer(90, false, {});
    Pump();
    Answer(std::string(stream.GetData(), stream.GetSize()));
    ASSERT_EQ(heard.heard_.size(), 1u);
    EXPECT_EQ(heard.heard_[0].result, 2);
    EXPECT_EQ(heard.heard_[0].matchKey, "made-key");
    // The match id comes from the request; the reply does not contain one.
    EXPECT_EQ(heard.heard_[0].matchId, 90);
    EXPECT_EQ(heard.lastSinglePlayer.stats.profile.profileId, 31);
    ASSERT_EQ(heard.lastSinglePlayer.items.Count(), 1u);
    EXPECT_EQ(heard.lastSinglePlayer.items[0].definition.definitionId, 12);
    Corvex::ProfileInfo cached;
    // No account call was made for profile 31. The statistics in the reply carry the profile, and
    // that alone makes it valid in the cache.
    EXPECT_EQ(Corvex::PeekProfileByID(Account().GetProfileInfoByIDCache(), 31, cached), Corvex::CacheEntry::kValid);
    EXPECT_EQ(AccountTest::Text(cached.alias), u"Orla");
}

// A report that cannot go for want of a local profile keeps its match's
// pending report, so the match is still filed as a null report later; the
// null report itself, or a report that went, ends it.
TEST_F(PartyWebCallsTest, PendingReportStaysUntilSentOrNullReported)
{
    NetworkArray<Corvex::PlayerResult> results;
    results.PushBack(Player(7, 1, 0, 0, 0));
    const auto pendingFor = [&](int64_t match) {
        for (const auto& entry : Party().GetPendingReports()) {
            if (entry.matchId == match) return true;
        }
        return false;
    };
    // Each entry is a deadline followed by a match id. Two matches are waiting, so that ending one
    // can be seen to leave the other alone.
    Party().GetPendingReports().push_back({5000, 110});
    Party().GetPendingReports().push_back({0, 111});

    SignIn(false); // no profile selected
    db::CaptureSink capture;
    // The report has a player but there is no local profile to send it under, so it is refused and
    // logged, and match 110 keeps its entry.
    EXPECT_FALSE(Party().ReportMatchResults(110, results));
    EXPECT_TRUE(Logged(capture, "WorldwidePartyService::ReportMatchResults: Call to "
                                "accountInterface.GetLocalProfile returned false. Check value of index given"));
    EXPECT_TRUE(pendingFor(110));
    // The refused report leaves the deadline as it was.
    EXPECT_EQ(Party().GetPendingReports().front().deadline, 5000u);
    // An empty list is the null report. It also returns false for want of a profile, but it is the
    // last thing that can be filed for the match, so the entry is removed all the same.
    EXPECT_FALSE(Party().ReportMatchResults(110, {}));
    EXPECT_FALSE(pendingFor(110));
    EXPECT_TRUE(pendingFor(111));
    Pump();
    // Neither of the two refused reports left a call behind.
    EXPECT_EQ(PendingCall(), nullptr);

    SignIn();
    EXPECT_TRUE(Party().ReportMatchResults(111, results));
    // The entry is gone as soon as the report is accepted, before a frame has run and before the
    // service has answered.
    EXPECT_FALSE(pendingFor(111));
    Pump();
    EXPECT_NE(PendingCall(), nullptr);
    // Answers the report so that the test does not end with a call still open.
    Answer("[0]");
}

} // namespace
