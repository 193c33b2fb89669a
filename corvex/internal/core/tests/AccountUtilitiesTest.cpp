#include "corvex/internal/core/AccountUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Steam/SteamStandIn.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceAddress.h"
#include "corvex/internal/core/SteamUtilities.h"

namespace {

using Corvex::AccountHelper;
using Corvex::NarrowString;

std::string AccountText(const NarrowString& text)
{
    // Copies exactly Length() characters instead of stopping at the first zero byte, so a
    // comparison sees the full text.
    return std::string(text.c_str(), text.Length());
}

// Gives each test a fresh manager for title "gravetide", language "en" and service "emberfall";
// the expected web addresses below are built from these three names.
class AccountHelperTest : public RegistryFileTest {
protected:
    void SetUp() override
    {
        Corvex::NetworkSettings settings;
        std::strcpy(settings.title, "gravetide");
        // Three bytes: the two letters and the terminating zero.
        std::memcpy(settings.language, "en", 3);
        std::strcpy(settings.serviceName, "emberfall");
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        // Borrowed, not owned: the pointer is good only until TearDown destroys the singleton. The
        // cast reaches the internal interface with SetClientSetting and GetAccountService.
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    }
    void TearDown() override
    {
        // Undoes the process-wide state. A manager left alive would break the test that asserts
        // Instance() is null, and a Steam identity left running would put its country and app id
        // into addresses that expect them empty and 0.
        Corvex::NetworkManager::Destroy();
        SteamAPI_Shutdown();
        SteamStandIn::SetNotRunning();
    }
    // Signs in without a server by calling the account service's own callbacks in order: login
    // result 0 first, then the selection of a profile with the given id and the alias "Hale".
    void SignIn(int64_t profileId)
    {
        Corvex::WorldwideAccountService& account = manager->GetAccountService();
        account.OnLoginResult(0);
        Corvex::LocalProfileInfo profile;
        profile.profile.profileId = profileId;
        profile.profile.alias = u"Hale";
        account.OnSelectProfile(0, profile);
    }

    Corvex::NetworkManagerInternal* manager = nullptr;
};

TEST_F(AccountHelperTest, ClientSettingsFallBackToTheirDefaults)
{
    // The number is read from the leading digits, so "12abc" gives 12 and not the default 7. An
    // empty value counts like a missing one, for numbers and text alike.
    manager->SetClientSetting("CX_Number", "12abc");
    manager->SetClientSetting("CX_Float", "2.5");
    manager->SetClientSetting("CX_Empty", "");
    manager->SetClientSetting("CX_Text", "value");
    EXPECT_EQ(AccountHelper::GetClientSettingInt("CX_Number", 7), 12);
    EXPECT_EQ(AccountHelper::GetClientSettingInt("CX_Missing", 7), 7);
    EXPECT_EQ(AccountHelper::GetClientSettingInt("CX_Empty", 7), 7);
    EXPECT_FLOAT_EQ(AccountHelper::GetClientSettingFloat("CX_Float", 1.0f), 2.5f);
    EXPECT_FLOAT_EQ(AccountHelper::GetClientSettingFloat("CX_Missing", 1.0f), 1.0f);
    EXPECT_EQ(AccountText(AccountHelper::GetClientSetting("CX_Text", "d")), "value");
    EXPECT_EQ(AccountText(AccountHelper::GetClientSetting("CX_Empty", "d")), "d");
}

TEST_F(AccountHelperTest, LocalProfileOnlyWhenSignedInAndEqual)
{
    Corvex::LocalProfileInfo out;
    // -1 is also the id of a reset profile, so comparing ids alone could report a match here. The
    // signed-in state has to be checked as well.
    EXPECT_FALSE(AccountHelper::IsLocalProfileID(-1)); // nobody signed in
    EXPECT_FALSE(AccountHelper::IsLocalProfile(-1, out));

    SignIn(42);
    EXPECT_TRUE(AccountHelper::IsLocalProfileID(42));
    EXPECT_FALSE(AccountHelper::IsLocalProfileID(43));
    // A value that is neither the default nor the signed-in id, so the check after the failed call
    // can tell a reset from an output left untouched.
    out.profile.profileId = 99;
    EXPECT_FALSE(AccountHelper::IsLocalProfile(43, out));
    EXPECT_EQ(out.profile.profileId, -1); // reset
    EXPECT_TRUE(AccountHelper::IsLocalProfile(42, out));
    EXPECT_EQ(out.profile.profileId, 42);
    EXPECT_EQ(out.profile.alias, u"Hale");
}

TEST_F(AccountHelperTest, SingleSignOnAddressEscapesEveryValue)
{
    SteamIdentity identity;
    identity.steamId = CSteamID(1, 1, 1, 1).ConvertToUint64();
    identity.appId = 4570;
    identity.country = "NZ";
    SteamStandIn::SetRunning(identity);
    ASSERT_TRUE(Corvex::InitSteam(true));

    NarrowString url;
    // The inputs hold characters with a meaning in a query. "a&b=c d" must become "a%26b%3dc+d",
    // since a raw ampersand would end the auth value and start another parameter, and a raw "#" in
    // the account type would cut off the rest as a fragment.
    ASSERT_TRUE(AccountHelper::BuildSsoUrl("a&b=c d", "steam#1", url));
    EXPECT_EQ(AccountText(url), "https://emberfall-web." + std::string(Corvex::kDefaultServiceDomain) +
                                    "/html/gravetide/en/sso.html?auth=a%26b%3dc+d&country=NZ&accountType=steam%231"
                                    "&appID=4570&title=gravetide&language=en");
}

// The setting CX_SSO_URL replaces the built-in base address. The token is appended to that base,
// so it is accepted only with https and a host equal to the service host or its web host.
TEST_F(AccountHelperTest, SingleSignOnBaseFromTheServerMustBeOnTheServiceHost)
{
    const std::string webHost = "emberfall-web." + std::string(Corvex::kDefaultServiceDomain);
    const std::string serviceHost = "emberfall." + std::string(Corvex::kDefaultServiceDomain);
    struct Case {
        std::string base;
        bool accepted;
    };
    // Scheme and host compare without regard to case, and a port is allowed. The refused bases
    // include near misses: the web host as a mere prefix of a longer name, and the web host before
    // "@", where it is user information and the real host follows. An empty host is refused too.
    const Case cases[] = {
        {"https://" + webHost + "/sso/login?", true},
        {"HTTPS://" + serviceHost + ":8443/page?x=1&", true},
        {"https://EMBERFALL-WEB." + std::string(Corvex::kDefaultServiceDomain) + "/p?", true},
        {"https://elsewhere.example/sso?", false},
        {"https://" + webHost + ".elsewhere.example/sso?", false},
        {"https://" + webHost + "@elsewhere.example/sso?", false},
        {"http://" + webHost + "/sso?", false},
        {"javascript:alert(1)//", false},
        {"https:///sso?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        manager->SetClientSetting("CX_SSO_URL", c.base);
        // Created anew for each case, so a refusal logged for an earlier base cannot satisfy a
        // later one.
        db::CaptureSink sink;
        // Starts filled so that the refused cases prove the output is emptied, not just left
        // alone.
        NarrowString url("stale");
        EXPECT_EQ(AccountHelper::BuildSsoUrl("tok", "steam", url), c.accepted);
        if (c.accepted) {
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // base is used as given and must already end in "?" or "&". Steam is not running here,
            // which leaves the country empty and the app id 0.
            EXPECT_EQ(AccountText(url).rfind(c.base + "auth=tok&country=&accountType=steam&appID=0", 0), 0u)
                << AccountText(url);
        } else {
            EXPECT_TRUE(url.IsEmpty());
            bool logged = false;
            for (const std::string& line : sink.Texts()) {
                logged = logged || line.find("AccountHelper::BuildSsoUrl - refusing single-sign-on address on "
                                             "another host") != std::string::npos;
            }
            EXPECT_TRUE(logged);
        }
    }
}

TEST_F(AccountHelperTest, LongValuesAreNotCut)
{
    // Long enough to overrun a small fixed buffer. Finding "&country=" right behind the token
    // shows that neither the token nor what follows it was cut.
    const std::string token(6000, 't');
    NarrowString url;
    ASSERT_TRUE(AccountHelper::BuildSsoUrl(token.c_str(), "steam", url));
    EXPECT_NE(AccountText(url).find("auth=" + token + "&country="), std::string::npos);
}

TEST(SlotBehaviorTest, DefaultsTakeEveryRequestAndClearRanksOnlyOfRankedOccupiedSlots)
{
    Corvex::DefaultSlotBehavior slots;
    NetworkArray<Corvex::SlotInfo> list;
    EXPECT_TRUE(slots.CanTakeSlot(list, 3, Corvex::SlotSettings()));

    struct Case {
        const char* what;
        int32_t rankCondition;
        int64_t occupant;
        int32_t state;
        bool cleared;
    };
    const Case cases[] = {
        {"ranked and occupied", 4, 10, 0, true},
        {"no rank condition", -1, 10, 0, false},
        {"empty slot", 4, -1, 0, false},
        {"state 2", 4, 10, 2, false},
    };
    Corvex::DefaultUpdateSlotRankBehavior ranks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Corvex::SlotInfo slot;
        slot.rankCondition = c.rankCondition;
        slot.occupant.profileId = c.occupant;
        slot.state = c.state;
        uint8_t rankByte = 7;
        int32_t rank = 5;
        ranks.UpdateSlotRank(slot, Corvex::UserStats(), rankByte, rank);
        EXPECT_EQ(rankByte, c.cleared ? 0 : 7);
        EXPECT_EQ(rank, c.cleared ? -1 : 5);
    }
}

// A match of stations and players, answered from its lists.
class LobbyMatch final : public Corvex::MatchInterface {
public:
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out = info;
        return true;
    }
    // The fixed answers from here to CanReportMatchResults only satisfy the interface; the station
    // tests depend on the info, players and stations lists.
    int64_t GetSessionID() const override { return -1; }
    uint64_t GetLocalPeerId() const override { return ~uint64_t{0}; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return true; }
    bool IsSessionActive() const override { return true; }
    bool CanReportMatchResults() const override { return false; }
    bool GetMatchPlayers(std::vector<Corvex::PlayerInfo>& out) const override
    {
        out = players;
        return !players.empty();
    }
    bool GetStationInfo(int64_t stationId, Corvex::StationInfo& out) const override
    {
        // Cleared before the search, so an unknown id returns false with an empty record and not
        // the station of an earlier call.
        out.Clear();
        for (const Corvex::StationInfo& station : stations) {
            if (station.stationId != stationId) continue;
            out = station;
            return true;
        }
        return false;
    }

    Corvex::MatchInfo info;
    std::vector<Corvex::PlayerInfo> players;
    NetworkArray<Corvex::StationInfo> stations;
};

TEST(LobbyUtilitiesTest, AllStationsAtMatchValueComparesEveryPlayersStation)
{
    struct Case {
        const char* what;
        int32_t matchValue;
        std::vector<int64_t> stationValues; // station i has id 100 + i
        std::vector<int64_t> playerStations;
        bool expected;
    };
    // No players gives false, although "every station matches" would hold for an empty list. The
    // 32-bit match value is widened with its sign: -1 equals a station value of -1, but not
    // 0xFFFFFFFF, which is 4294967295 in 64 bits.
    const Case cases[] = {
        {"no players", 3, {3}, {}, false},
        {"every station at the value", 3, {3, 3}, {100, 101, 100}, true},
        {"one station differs", 3, {3, 4}, {100, 101}, false},
        {"negative value widened with its sign", -1, {-1}, {100}, true},
        {"not widened without sign", -1, {0xFFFFFFFFll}, {100}, false},
        {"a player's station is missing", 3, {3}, {100, 105}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyMatch match;
        // The value the stations are compared with travels in the match info's changeNumber.
        match.info.changeNumber = c.matchValue;
        for (size_t i = 0; i < c.stationValues.size(); ++i) {
            Corvex::StationInfo station;
            // Ids run from 100, so two values give stations 100 and 101, and a player at 105 has
            // no station to find.
            station.stationId = 100 + int64_t(i);
            station.matchValue = c.stationValues[i];
            match.stations.PushBack(station);
        }
        for (int64_t stationId : c.playerStations) {
            Corvex::PlayerInfo player;
            player.stationId = stationId;
            match.players.push_back(player);
        }
        EXPECT_EQ(Corvex::AllStationsAtMatchValue(match), c.expected);
    }
}

class LobbyChat final : public Corvex::ChatInterface {
public:
    bool GetChatChannels(NetworkArray<Corvex::ChatChannel>& out) const override
    {
        out = channels;
        return true;
    }
    NetworkArray<Corvex::ChatChannel> channels;
};

TEST(LobbyUtilitiesTest, JoinedChatChannelsInListOrderReplaceTheOutput)
{
    LobbyChat chat;
    // Any nonzero joined value counts, 2 as well as 1. Ids 4, 9 and 1 are therefore expected in
    // list order, not sorted, and 2 is left out.
    const struct {
        int32_t id;
        uint8_t joined;
    } channels[] = {{4, 1}, {2, 0}, {9, 1}, {1, 2}};
    for (const auto& c : channels) {
        Corvex::ChatChannel channel;
        channel.channelId = c.id;
        channel.joined = c.joined;
        channel.name = Corvex::WideString(u"room");
        chat.channels.PushBack(channel);
    }
    NetworkArray<Corvex::ChatChannel> joined;
    joined.PushBack(Corvex::ChatChannel()); // replaced, not appended to
    Corvex::GetJoinedChatChannels(chat, joined);
    ASSERT_EQ(joined.Count(), 3u);
    EXPECT_EQ(joined[0].channelId, 4);
    EXPECT_EQ(joined[1].channelId, 9);
    EXPECT_EQ(joined[2].channelId, 1);
    EXPECT_EQ(joined[1].name, Corvex::WideString(u"room"));
}

// The overloads without a service argument take the match and chat from the manager. With a
// manager but no match or channels, the answer is false and the filled output list is emptied.
TEST_F(AccountHelperTest, LobbyUtilitiesOverTheManagersServicesWithoutAMatchOrChannels)
{
    EXPECT_FALSE(Corvex::AllStationsAtMatchValue());
    NetworkArray<Corvex::ChatChannel> joined;
    joined.PushBack(Corvex::ChatChannel());
    Corvex::GetJoinedChatChannels(joined);
    EXPECT_TRUE(joined.IsEmpty());
}

TEST(LobbyUtilitiesTest, WithoutAManagerNothingIsAnswered)
{
    // A precondition, not a result: this test has no fixture, and a manager left by another test
    // would make the checks below meaningless.
    ASSERT_EQ(Corvex::NetworkManager::Instance(), nullptr);
    EXPECT_FALSE(Corvex::AllStationsAtMatchValue());
    NetworkArray<Corvex::ChatChannel> joined;
    joined.PushBack(Corvex::ChatChannel());
    Corvex::GetJoinedChatChannels(joined);
    EXPECT_TRUE(joined.IsEmpty());
}

TEST(ServiceAddressTest, HostsFollowTheServiceNameDomainAndOverride)
{
    Corvex::NetworkSettings settings;
    std::strcpy(settings.serviceName, "emberfall");
    Corvex::SetServiceDomain("online.test");
    // The full address carries scheme and port, while the two host names carry neither. The web
    // host only adds "-web" to the service name.
    EXPECT_EQ(AccountText(Corvex::GetServiceAddress(settings)), "https://emberfall.online.test:443");
    EXPECT_EQ(AccountText(Corvex::GetServiceHostName(settings)), "emberfall.online.test");
    EXPECT_EQ(AccountText(Corvex::GetServiceWebHostName(settings)), "emberfall-web.online.test");
    // The override replaces the whole address, service name and domain included; the host name is
    // then cut out of it, without scheme and port.
    Corvex::SetServiceAddressOverride("https://127.0.0.1:4433");
    EXPECT_EQ(AccountText(Corvex::GetServiceAddress(settings)), "https://127.0.0.1:4433");
    EXPECT_EQ(AccountText(Corvex::GetServiceHostName(settings)), "127.0.0.1");
    // Null removes the override and restores the default domain. Both settings outlive the test,
    // and other tests build their expected hosts from the default domain.
    Corvex::SetServiceAddressOverride(nullptr);
    Corvex::SetServiceDomain(nullptr);
    EXPECT_EQ(AccountText(Corvex::GetServiceDomain()), Corvex::kDefaultServiceDomain);
}

// The lobby address a client compares presence broadcasts with comes from
// the service's address: its host and port, the scheme's port by default.
TEST(ServiceAddressTest, HostAndPortOfAnAddress)
{
    struct Case {
        const char* address;
        bool read;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"https://Lobby.Example:8443/path", true, "lobby.example", 8443},
        {"https://lobby.example", true, "lobby.example", 443},
        {"http://127.0.0.1:5000", true, "127.0.0.1", 5000},
        {"http://127.0.0.1", true, "127.0.0.1", 80},
        {"ftp://lobby.example:21", false, "", 0},
        {"https://user@lobby.example:443", false, "", 0},
        {"https://:443", false, "", 0},
        {"https://lobby.example:0", false, "", 0},
        {"https://lobby.example:65536", false, "", 0},
        {"https://lobby.example:44x", false, "", 0},
        {"https://lobby.example:", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Corvex::NarrowString host = "left";
        uint16_t port = 1;
        EXPECT_EQ(Corvex::GetAddressHostAndPort(Corvex::NarrowString(c.address), host, port), c.read);
        EXPECT_EQ(AccountText(host), c.host);
        EXPECT_EQ(port, c.port);
    }
}

} // namespace
