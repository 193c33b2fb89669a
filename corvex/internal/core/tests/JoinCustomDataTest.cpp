/*
 * Exercises the record a joining player sends to a match, from its byte layout to the host's
 * verdict and what ends up in the caches. JcdBytes and JcdArray carry records through ToBytes and
 * FromBytes, so the wire tests compare plain byte vectors. FillJoinCustomData builds a record from
 * local inputs, DecideJoin judges one against match facts and a scripted JoinCheck, and
 * StoreJoinCustomData moves parts of one into caches. ValidateJoin is tested last for verdict and
 * storing together. Profile 1001 stands for the joiner in nearly all tests, and 500 for a profile
 * local to the host. Each test builds its own records and caches, so none depends on another
 * having run.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/PartyStatsCaches.h"
#include "corvex/internal/core/ServiceCaches.h"

namespace {

using Corvex::DecideJoin;
using Corvex::JoinBuildInput;
using Corvex::JoinCheck;
using Corvex::JoinCustomData;
using Corvex::JoinMatchFacts;
using Corvex::JoinProfileValues;
using Corvex::MatchStats;
using Corvex::PartyStats;
using Corvex::PlayerInfo;
using Corvex::ProfileInfo;
using Corvex::SlotReservationInfo;
using Corvex::UserStats;
using Corvex::WideString;

// Builds a player whose version is 7. The storing test gives the same profile version 4 in its
// statistics, so the cached version tells which of the two was kept.
PlayerInfo JcdPlayer(int64_t profileId)
{
    PlayerInfo player;
    player.profile.profileId = profileId;
    player.profile.alias = WideString(u"joiner");
    player.profile.version = 7;
    player.stationId = 3;
    return player;
}

// Every field set to something other than its reset value.
JoinCustomData JcdFullRecord()
{
    // Profile 1001 appears in the player, the statistics and the reservation, and group 77 in both
    // the reservation and the group statistics, so the record is consistent with itself. Each list
    // holds one element, which makes the round trip and the cut test go through element encoding
    // and not just through zero counts.
    JoinCustomData data;
    data.station.stationId = 3;
    data.station.wideText = WideString(u"box");
    data.station.value16 = 41;
    data.station.players.PushBack(JcdPlayer(1001));
    data.password = WideString(u"secret");
    UserStats stats;
    stats.profile.profileId = 1001;
    stats.profile.alias = WideString(u"joiner");
    stats.stats.PushBack(MatchStats());
    data.statistics.PushBack(stats);
    PartyStats party;
    party.statGroupID = 77;
    data.groupStatistics.PushBack(party);
    JoinProfileValues ping;
    ping.profileId = 2002;
    // Slot 3 is the one PingMilliseconds reads, so the round trip expects 55 from that method.
    ping.values[3] = 55;
    data.pings.PushBack(ping);
    data.statisticsMatchPermission = true;
    SlotReservationInfo reservation;
    reservation.profileID = 1001;
    reservation.team = 2;
    reservation.statGroupID = 77;
    reservation.customBytes.PushBack(9);
    data.reservations.PushBack(reservation);
    return data;
}

std::vector<uint8_t> JcdBytes(const JoinCustomData& data)
{
    NetworkArray<uint8_t> bytes;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so can't
    // be used in a function that returns one. After a failed write the bytes gathered so far are
    // still returned.
    EXPECT_TRUE(data.ToBytes(bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

NetworkArray<uint8_t> JcdArray(const std::vector<uint8_t>& bytes)
{
    // Copies byte by byte into the array type FromBytes takes. An empty vector gives an empty
    // array, which is the first case of the cut test.
    NetworkArray<uint8_t> out;
    for (uint8_t byte : bytes) out.PushBack(byte);
    return out;
}

TEST(JoinCustomDataTest, EmptyRecordWritesItsFieldsInOrder)
{
    // The layout is fixed at 29 bytes: 8 + 4 + 2 + 2 + 4 + 2 + 2 + 2 + 1 + 2. Strings take a
    // four-byte length and lists a two-byte count, so an empty one is all zeros. Adding, widening
    // or moving a field changes this vector, and with it what other stations must be able to read.
    const std::vector<uint8_t> expected = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // station ID -1
        0,    0,    0,    0,                            // station name
        0,    0,                                        // players
        0,    0,                                        // ping to host
        0,    0,    0,    0,                            // password
        0,    0,                                        // statistics
        0,    0,                                        // group statistics
        0,    0,                                        // ping entries
        0,                                              // statistics-match permission
        0,    0,                                        // reservations
    };
    EXPECT_EQ(JcdBytes(JoinCustomData()), expected);
}

TEST(JoinCustomDataTest, FullRecordReadsBackAsWritten)
{
    const std::vector<uint8_t> bytes = JcdBytes(JcdFullRecord());
    JoinCustomData read;
    // ASSERT stops the test here and at the counts below, since the indexing that follows needs a
    // successful read and a non-empty list.
    ASSERT_TRUE(read.FromBytes(JcdArray(bytes)));
    EXPECT_EQ(read.station.stationId, 3);
    EXPECT_TRUE(read.station.wideText == WideString(u"box"));
    EXPECT_EQ(read.station.value16, 41);
    ASSERT_EQ(read.station.players.Count(), 1u);
    EXPECT_EQ(read.station.players[0].profile.profileId, 1001);
    EXPECT_EQ(read.station.players[0].profile.version, 7);
    EXPECT_TRUE(read.password == WideString(u"secret"));
    ASSERT_EQ(read.statistics.Count(), 1u);
    EXPECT_EQ(read.statistics[0].profile.profileId, 1001);
    EXPECT_EQ(read.statistics[0].stats.Count(), 1u);
    ASSERT_EQ(read.groupStatistics.Count(), 1u);
    EXPECT_EQ(read.groupStatistics[0].statGroupID, 77);
    ASSERT_EQ(read.pings.Count(), 1u);
    EXPECT_EQ(read.pings[0].profileId, 2002);
    EXPECT_EQ(read.pings[0].PingMilliseconds(), 55);
    EXPECT_TRUE(read.statisticsMatchPermission);
    ASSERT_EQ(read.reservations.Count(), 1u);
    EXPECT_EQ(read.reservations[0].team, 2);
    EXPECT_EQ(read.reservations[0].customBytes.Count(), 1u);
    // Written again it is the same bytes.
    EXPECT_EQ(JcdBytes(read), bytes);
}

TEST(JoinCustomDataTest, EveryCutOfTheRecordFailsToRead)
{
    const std::vector<uint8_t> bytes = JcdBytes(JcdFullRecord());
    // Cuts run from 0 to size - 1, so the complete record is left out and each prefix lacks at
    // least its last byte. A prefix that ends exactly between two fields must fail as well: the
    // reader may not treat absent trailing fields as defaults.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        JoinCustomData read;
        EXPECT_FALSE(read.FromBytes(JcdArray(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut))));
    }
}

TEST(JoinCustomDataTest, AHostileCountGrowsNothing)
{
    // An empty station and password, then 65,535 statistics in two bytes.
    std::vector<uint8_t> bytes(8 + 4 + 2 + 2 + 4, 0);
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    // Forty bytes remain after the count, far too few for 65,535 entries. The reader therefore
    // gets past the count itself and has to fail on the entries, with the statistics list still
    // empty afterwards.
    bytes.resize(bytes.size() + 40, 0);
    JoinCustomData read;
    EXPECT_FALSE(read.FromBytes(JcdArray(bytes)));
    EXPECT_TRUE(read.statistics.IsEmpty());
}

// A scripted host: each question answers as set, and records that it was
// asked.
class JcdCheck final : public JoinCheck {
public:
    // Left alone, the script lets a join through: reservations fit, and nobody is seated or
    // ignored.
    bool canPlace = true;
    std::set<int64_t> seated;
    std::set<int64_t> ignored;
    // Holds one word per question in call order. An empty list proves that the host's state was
    // not consulted, which the last test relies on.
    std::vector<std::string> asked;

    bool CanPlaceReservations(const NetworkArray<SlotReservationInfo>&) override
    {
        asked.push_back("place");
        return canPlace;
    }
    bool HoldsSlot(int64_t profileId) override
    {
        asked.push_back("seated");
        return seated.count(profileId) != 0;
    }
    bool IsIgnored(int64_t profileId) override
    {
        asked.push_back("ignored");
        return ignored.count(profileId) != 0;
    }
};

TEST(JoinCustomDataTest, HostChecksRefuseInTheirFixedOrder)
{
    // An admitted row expects code -1 and empty text. The codes don't rise with the order of the
    // checks: password 100, statistics match 114, joinable 112, player count 108, reservations
    // 109, seated 110, ignored 111. Moving a check changes which reason a joiner with several
    // problems is given.
    struct Case {
        const char* name;
        bool wrongPassword, statsMatch, permission, joinable, automatch, canPlace, seated, ignored;
        int players;
        bool admitted;
        int32_t code;
        const char* text;
    };
    // Each row also breaks every later check, so only the order decides.
    const Case cases[] = {
        {"password first", true, true, false, false, false, false, true, true, 2, false, 100, "password mismatch"},
        {"statistics match", false, true, false, false, false, false, true, true, 2, false, 114,
         "not joinable, can't join stats reporting match"},
        {"permission lets a stats match in", false, true, true, true, false, true, false, false, 1, true, -1, ""},
        {"joinable", false, false, false, false, false, false, true, true, 2, false, 112, "match is not joinable"},
        {"two players", false, false, false, true, false, false, true, true, 2, false, 108,
         "unable to handle multiple players per station!"},
        {"no players", false, false, false, true, false, true, false, false, 0, false, 108,
         "unable to handle multiple players per station!"},
        {"reservations", false, false, false, true, false, false, true, true, 1, false, 109,
         "no slot available for this user and slot reservations"},
        {"already seated", false, false, false, true, false, true, true, true, 1, false, 110,
         "same player already exists in game"},
        {"ignored", false, false, false, true, false, true, false, true, 1, false, 111,
         "same player already exists in game"},
        {"ignored in an automatch", false, false, false, true, true, true, false, true, 1, true, -1, ""},
        {"all pass", false, false, false, true, false, true, false, false, 1, true, -1, ""},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows share the same expectations below.
        SCOPED_TRACE(c.name);
        JoinCustomData data;
        data.password = WideString(c.wrongPassword ? u"guess" : u"pass");
        data.statisticsMatchPermission = c.permission;
        // Players get IDs from 1001 upwards, so the first is the one marked seated or ignored
        // below. Counts of 0 and 2 are both refused with 108: a station must bring exactly one
        // player.
        for (int i = 0; i < c.players; ++i) data.station.players.PushBack(JcdPlayer(1001 + i));
        const WideString password(u"pass");
        JoinMatchFacts match;
        match.password = &password;
        // Report type 0 makes the joiner's permission matter and 1 does not. With type 1 the rows
        // reach the later checks although their permission is false.
        match.statsReportType = c.statsMatch ? 0 : 1;
        match.joinable = c.joinable;
        // An automatch admits an ignored player: the same row without this flag is refused with
        // 111.
        match.automatch = c.automatch;
        JcdCheck check;
        check.canPlace = c.canPlace;
        if (c.seated) check.seated.insert(1001);
        if (c.ignored) check.ignored.insert(1001);
        Corvex::PartySessionReason refusal;
        refusal.code = 1; // emptied first
        // Take the "two players" row: the password matches, the report type is 1 and the match is
        // joinable, so the player count decides and gives 108. The full slots, the seated player
        // and the ignored player would have given 109, 110 and 111, but come later.
        EXPECT_EQ(DecideJoin(data, match, check, refusal), c.admitted);
        EXPECT_EQ(refusal.code, c.code);
        // EXPECT_STREQ treats a null pointer and "" as different, so a null c_str() is turned into
        // "" before comparing.
        EXPECT_STREQ(refusal.text.c_str() != nullptr ? refusal.text.c_str() : "", c.text);
    }
}

TEST(JoinCustomDataTest, PasswordsCompareEveryUnit)
{
    // A null session means the match facts carry no password pointer at all. That must behave like
    // an empty password for a joiner who offers none, while an empty session password still
    // refuses "a". The other rows cover case, a shorter guess and a character outside ASCII.
    struct Case {
        const char16_t* offered;
        const char16_t* session;
        bool admitted;
    };
    const Case cases[] = {
        {u"", nullptr, true},     {u"", u"", true},          {u"a", u"", false},
        {u"", u"a", false},       {u"Pass", u"pass", false}, {u"pass\u00e9", u"pass\u00e9", true},
        {u"pas", u"pass", false},
    };
    for (const Case& c : cases) {
        // Narrows each UTF-16 unit to a char. That can garble the accented row, but the string is
        // only a trace label.
        SCOPED_TRACE(std::string(c.offered, c.offered + std::char_traits<char16_t>::length(c.offered)));
        JoinCustomData data;
        data.password = WideString(c.offered);
        data.station.players.PushBack(JcdPlayer(1001));
        // Lives in the loop body because the match facts keep just a pointer to it, which must
        // stay valid through DecideJoin.
        const WideString session(c.session != nullptr ? c.session : u"");
        JoinMatchFacts match;
        match.password = c.session != nullptr ? &session : nullptr;
        JcdCheck check;
        Corvex::PartySessionReason refusal;
        EXPECT_EQ(DecideJoin(data, match, check, refusal), c.admitted);
    }
}

TEST(JoinCustomDataTest, FillTakesTheJoinersRankingAndReservation)
{
    NetworkArray<SlotReservationInfo> reservations;
    // Someone else's reservation comes first, so taking the first entry instead of matching on
    // profile ID would yield team 8 rather than 1.
    SlotReservationInfo other;
    other.profileID = 5;
    other.team = 8;
    reservations.PushBack(other);
    SlotReservationInfo own;
    own.profileID = 1001;
    own.team = 1;
    own.setting = 2;
    own.race = 3;
    own.customBytes.PushBack(4);
    reservations.PushBack(own);
    NetworkArray<JoinProfileValues> rankings;
    JoinProfileValues ranking;
    ranking.profileId = 1001;
    // The first two values are the low and high halves of one 64-bit number: 0x55 shifted up by 32
    // bits, plus 0x11223344, gives the 0x5511223344 expected below.
    ranking.values[0] = 0x11223344;
    ranking.values[1] = 0x55;
    ranking.values[2] = 99;
    ranking.values[3] = 1500;
    rankings.PushBack(ranking);
    NetworkArray<JoinProfileValues> pings;
    pings.PushBack(ranking);
    UserStats stats;
    stats.profile.profileId = 1001;

    JoinBuildInput input;
    input.localPeerId = 200;
    input.stationName = WideString(u"box");
    input.password = WideString(u"pw");
    input.profile.profileId = 1001;
    input.statisticsMatchPermission = true;
    input.reservations = &reservations;
    input.rankings = &rankings;
    input.pings = &pings;
    input.statistics = &stats;
    JoinCustomData data;
    // Filling must overwrite what the record already held, so this password may not survive.
    data.password = WideString(u"stale");
    Corvex::FillJoinCustomData(input, data);

    EXPECT_EQ(data.station.stationId, 200); // the peer ID, high half 0
    EXPECT_TRUE(data.station.wideText == WideString(u"box"));
    EXPECT_TRUE(data.password == WideString(u"pw"));
    EXPECT_TRUE(data.statisticsMatchPermission);
    // Both reservations travel in the record, although only the joiner's own one shapes the player
    // entry.
    EXPECT_EQ(data.reservations.Count(), 2u);
    EXPECT_EQ(data.pings.Count(), 1u);
    EXPECT_EQ(data.statistics.Count(), 1u);
    // No group statistics were set on the input, and the list simply stays empty.
    EXPECT_TRUE(data.groupStatistics.IsEmpty());
    ASSERT_EQ(data.station.players.Count(), 1u);
    const PlayerInfo& player = data.station.players[0];
    EXPECT_EQ(player.stationId, 200);
    EXPECT_EQ(player.value64, 0x5511223344);
    EXPECT_EQ(player.value32, 1500);
    EXPECT_EQ(player.unsignedValue, 0xFFFFFFFFu);
    // Team, setting and race of the joiner's reservation, in that order. Its custom bytes become
    // the player's bytes.
    EXPECT_EQ(player.nestedValues[0], 1);
    EXPECT_EQ(player.nestedValues[1], 2);
    EXPECT_EQ(player.nestedValues[2], 3);
    EXPECT_EQ(player.bytes.Count(), 1u);

    // Without entries for the joiner: ranking -1, settings unset.
    input.profile.profileId = 42;
    Corvex::FillJoinCustomData(input, data);
    // The same record is filled a second time, and index 0 must now be the new player, so the
    // player list is replaced and not appended to. The reference is taken afresh because refilling
    // may invalidate the earlier one.
    const PlayerInfo& bare = data.station.players[0];
    EXPECT_EQ(bare.value64, -1);
    EXPECT_EQ(bare.value32, -1);
    EXPECT_EQ(bare.nestedValues[0], -1);
    EXPECT_EQ(bare.nestedValues[2], -1);
    EXPECT_TRUE(bare.bytes.IsEmpty());
}

ProfileInfo JcdProfile(int64_t id, const char16_t* alias, int64_t version)
{
    ProfileInfo profile;
    profile.profileId = id;
    profile.alias = WideString(alias);
    profile.version = version;
    return profile;
}

// A joiner's record may speak of anyone; the host keeps only what speaks of
// the joining station itself.
TEST(JoinCustomDataTest, StoringKeepsOnlyWhatSpeaksOfTheJoiner)
{
    // Declared ahead of the caches, so it is destroyed after them.
    Corvex::TestClock clock;
    Corvex::ProfileInfoByIDCache byId;
    Corvex::ProfileInfoByNameCache byName;
    byId.SetNameCache(&byName);
    Corvex::PartyStatsCache groups;
    Corvex::PingCache pings;
    Corvex::UpdateProfileCaches(byId, JcdProfile(2002, u"victim", 3));
    PartyStats hostParty;
    hostParty.statGroupID = 555;
    // One member gives the host's party something to lose: the joiner's version of group 555 has
    // none, so a member count of 1 afterwards shows it was not overwritten.
    hostParty.members.PushBack(JcdProfile(500, u"host", 1));
    groups.StoreParty(hostParty);

    JoinCustomData data;
    data.station.players.PushBack(JcdPlayer(1001));
    UserStats own;
    own.profile = JcdProfile(1001, u"joiner", 4);
    data.statistics.PushBack(own);
    UserStats forged; // another player's profile, renamed and "newer"
    // Version 99 is higher than the cached 3, so a plain "newer wins" rule would accept it. The
    // entry has to be dropped because 2002 is not a player of the joining station.
    forged.profile = JcdProfile(2002, u"renamed", 99);
    data.statistics.PushBack(forged);
    SlotReservationInfo reservation;
    reservation.profileID = 1001;
    // This ties group 77 to the joiner. Group 555 is named by no reservation in the record, which
    // is what separates the two parties added below.
    reservation.statGroupID = 77;
    data.reservations.PushBack(reservation);
    PartyStats ownParty;
    ownParty.statGroupID = 77;
    data.groupStatistics.PushBack(ownParty);
    PartyStats forgedParty; // the host's own party, emptied
    forgedParty.statGroupID = 555;
    data.groupStatistics.PushBack(forgedParty);
    JoinProfileValues toHost;
    toHost.profileId = 500; // a local profile of the host
    toHost.values[3] = 40;
    data.pings.PushBack(toHost);
    JoinProfileValues toOther;
    toOther.profileId = 600;
    toOther.values[3] = 900;
    data.pings.PushBack(toOther);

    // Profiles local to the host. The ping entry for 500 is therefore the joiner's ping to this
    // host, while the one for 600 concerns somebody else.
    NetworkArray<int64_t> local;
    local.PushBack(500);
    Corvex::JoinCacheTargets targets;
    targets.profiles = &byId;
    targets.groupStatistics = &groups;
    targets.pings = &pings;
    Corvex::StoreJoinCustomData(data, local, targets);

    ProfileInfo seen;
    EXPECT_EQ(Corvex::PeekProfileByID(byId, 1001, seen), Corvex::CacheEntry::kValid);
    // Version 4 comes from the statistics entry, not the 7 that JcdPlayer put on the station's
    // player.
    EXPECT_EQ(seen.version, 4);
    ASSERT_EQ(Corvex::PeekProfileByID(byId, 2002, seen), Corvex::CacheEntry::kValid);
    EXPECT_TRUE(seen.alias == WideString(u"victim"));
    EXPECT_EQ(seen.version, 3);

    ASSERT_NE(groups.FindEntry(77), nullptr);
    auto* hostEntry = static_cast<Corvex::PartyStatsCache::Entry*>(groups.FindEntry(555));
    ASSERT_NE(hostEntry, nullptr);
    EXPECT_EQ(hostEntry->party.members.Count(), 1u);

    // The ping is filed under the joiner's ID, not under the 500 it was sent with: the record says
    // "1001 measured 40 to 500", and the host looks it up by the other end.
    auto* ping = static_cast<Corvex::PingCache::Entry*>(pings.FindEntry(1001));
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->state, Corvex::CacheEntry::kValid);
    EXPECT_EQ(ping->ping, 40);
    EXPECT_EQ(pings.GetPendingCount(), 0u); // stored, not queued for a fetch
    // A single entry also rules out one for 600.
    EXPECT_EQ(pings.GetEntryCount(), 1u);
}

// The joiner's claims reach a station's caches only at the host, and only
// once every check passed; the refused, and every station that only
// watches the join, keep nothing.
TEST(JoinCustomDataTest, OnlyAnAdmittingHostKeepsWhatTheJoinerBrings)
{
    // Admitted and stored are separate columns because they can differ: a station that isn't the
    // host, or an offline match, admits without storing. Stored is true in just the first row.
    struct Case {
        const char* name;
        bool offline, host, rightPassword, joinable, seated;
        bool admitted, stored;
    };
    const Case cases[] = {
        {"host admits", false, true, true, true, false, true, true},
        {"host refuses the password", false, true, false, true, false, false, false},
        {"host refuses: not joinable", false, true, true, false, false, false, false},
        {"host refuses: already seated", false, true, true, true, true, false, false},
        {"another station", false, false, true, true, false, true, false},
        {"another station, wrong password", false, false, false, true, false, true, false},
        {"offline match admits unchecked", true, true, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corvex::TestClock clock;
        Corvex::ProfileInfoByIDCache byId;
        Corvex::ProfileInfoByNameCache byName;
        byId.SetNameCache(&byName);
        Corvex::PingCache pings;
        JoinCustomData data;
        data.password = WideString(c.rightPassword ? u"pw" : u"nope");
        data.station.players.PushBack(JcdPlayer(1001));
        UserStats own;
        own.profile = JcdProfile(1001, u"joiner", 4);
        data.statistics.PushBack(own);
        JoinProfileValues toHost;
        toHost.profileId = 500;
        toHost.values[3] = 40;
        data.pings.PushBack(toHost);

        const WideString password(u"pw");
        JoinMatchFacts match;
        match.password = &password;
        match.joinable = c.joinable;
        JcdCheck check;
        if (c.seated) check.seated.insert(1001);
        NetworkArray<int64_t> local;
        local.PushBack(500);
        // No group cache is set here, so the target stays at its default and the test covers
        // profiles and pings alone.
        Corvex::JoinCacheTargets targets;
        targets.profiles = &byId;
        targets.pings = &pings;
        Corvex::PartySessionReason refusal;
        // The offline row fails the password and the joinable check and has the player seated, yet
        // must be admitted. The same holds for a wrong password at a station that isn't the host,
        // since the verdict belongs to the host.
        EXPECT_EQ(Corvex::ValidateJoin(data, c.offline, c.host, match, check, local, targets, refusal), c.admitted);
        // An entry that merely exists counts as stored here. A refused join must not leave even an
        // empty placeholder for 1001 in either cache.
        EXPECT_EQ(byId.FindEntry(1001) != nullptr, c.stored);
        EXPECT_EQ(pings.FindEntry(1001) != nullptr, c.stored);
        if (!c.host || c.offline) {
            EXPECT_TRUE(check.asked.empty()); // nothing of the host's state was consulted
        }
    }
}

} // namespace
