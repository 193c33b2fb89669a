// The login, profile-selection and logout jobs over the scripted transport:
// what each sends, in order, and what its reply does to the records, the
// other services and the listeners.
#include "corvex/internal/service/worldwide/WorldwideLoginJobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"
#include "Engine/Steam/tests/TicketKeys.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/StringFunctions.h"
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"
#include "corvex/internal/service/worldwide/tests/ScriptedTransport.h"

namespace LoginJobsTests {

using WorldwideTest::Reply;
using WorldwideTest::ScriptedTransport;

ScriptedTransport* g_transport = nullptr;

Corvex::LoginServiceInterface* MakeScripted(Corvex::NetworkManager& manager, const Corvex::NetworkSettings& settings,
                                            Corvex::WorldwideCallManager& calls)
{
    return new Corvex::WorldwideLoginService(static_cast<Corvex::NetworkManagerInternal&>(manager), settings, calls,
                                             OwningPtr<Corvex::WorldwideHttpTransport>(g_transport), false);
}

bool FixedAdapter(uint8_t (&address)[6])
{
    const uint8_t fixed[6] = {0xA0, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F};
    std::memcpy(address, fixed, sizeof fixed);
    return true;
}

bool NoAdapter(uint8_t (&)[6])
{
    return false;
}

// The form body as (name, decoded value) pairs, in order.
std::vector<std::pair<std::string, std::string>> Form(const std::string& body)
{
    auto decode = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out.push_back(' ');
            } else if (text[i] == '%' && i + 2 < text.size() + 1) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        fields.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return fields;
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& form)
{
    std::vector<std::string> names;
    for (const auto& field : form) names.push_back(field.first);
    return names;
}

std::string Value(const std::vector<std::pair<std::string, std::string>>& form, const std::string& name)
{
    for (const auto& field : form) {
        if (field.first == name) return field.second;
    }
    return "<absent>";
}

template <typename Record>
std::string Json(const Record& record)
{
    Corvex::JsonStream::WriteStream stream;
    EXPECT_TRUE(record.WriteJson(true, stream));
    return std::string(stream.GetData(), stream.GetSize());
}

// A profile in full form: version, ID, alias, three texts, stat group,
// statistics field, status.
std::string Profile(int64_t id, const std::string& alias, int64_t statGroup = -1, int32_t stat32 = 0)
{
    return "[1," + std::to_string(id) + ",\"" + alias + "\",\"\",\"\",\"\"," + std::to_string(statGroup) + "," +
           std::to_string(stat32) + ",-1]";
}

std::string Stats(int64_t statGroup, int32_t first)
{
    return "[" + std::to_string(statGroup) + "," + std::to_string(first) + ",0,0,0,0,0,0,0,0,\"s\"]";
}

Corvex::ProfileInfo MakeProfile(int64_t id, const char16_t* alias)
{
    Corvex::ProfileInfo profile;
    profile.profileId = id;
    profile.alias = alias;
    profile.version = 1;
    return profile;
}

// Profile 42 "Ann" (stat group 900) selected with its relationships, its
// clan 77 (members 42 and 50) and two offers.
std::string SelectRecord(int32_t result = 0)
{
    Corvex::ClanInfoFull clan;
    clan.clanID = 77;
    clan.name = u"Wolves";
    Corvex::ClanMemberInfo owner, other;
    owner.profile = MakeProfile(42, u"Ann");
    other.profile = MakeProfile(50, u"Bo");
    clan.members.PushBack(owner);
    clan.members.PushBack(other);
    Corvex::ClanOfferInfo first, second;
    first.recipientID = 1;
    first.sender = MakeProfile(60, u"Cy");
    first.clan.clanID = 88;
    second.recipientID = 2;
    second.sender = MakeProfile(61, u"Di");
    second.clan.clanID = 89;
    return "[" + std::to_string(result) + "," + Profile(42, "Ann", 900, 3) + ",[9,[" + Profile(43, "Friend", -1, 11) +
           "],[" + Profile(44, "Ignored") + "],[" + Profile(45, "Asker") + "],[" + Profile(46, "Asked") + "],[" +
           Profile(47, "Recent") + "]],[" + Stats(900, 5) + "," + Stats(901, 6) + "]," + Json(clan) + ",[" +
           Json(first) + "," + Json(second) + "],\"note\"]";
}

const char* kNoSelection = "[-1,null,null,[],null,[],\"\"]";

std::string LoginReply(const std::string& profiles, const std::string& selection, int32_t result = 0,
                       const std::string& session = "sess-1")
{
    return "[" + std::to_string(result) + ",\"" + session + "\",[7,\"ann\",0,0,0,0,\"\"],[" + profiles +
           "],5,\"wide\",[[3,\"cat\",4,\"txt\"]],[]," + selection + "]";
}

// Every event the listeners hear, copied.
struct Heard final : Corvex::EventListener {
    void OnEvent(const Corvex::Event& e) override
    {
        if (auto* login = dynamic_cast<const Corvex::AccountLoginEvent*>(&e)) logins.push_back(login->info);
        if (auto* select = dynamic_cast<const Corvex::AccountSelectProfileEvent*>(&e))
            selections.push_back(select->info);
        if (auto* deselect = dynamic_cast<const Corvex::AccountDeselectProfileEvent*>(&e))
            deselections.push_back(deselect->info);
        if (auto* logout = dynamic_cast<const Corvex::AccountLogoutEvent*>(&e)) logouts.push_back(logout->info.result);
        if (auto* s = dynamic_cast<const Corvex::LeaderboardGetUserStatsEvent*>(&e)) stats.push_back(s->info);
        if (auto* offer = dynamic_cast<const Corvex::ClanOfferMembershipUpdateReceivedEvent*>(&e))
            offers.push_back(offer->info.offer.recipientID);
        order.push_back(e.GetCategory() * 100 + e.GetCode());
    }
    std::vector<Corvex::AccountLoginEvent::Info> logins;
    std::vector<Corvex::AccountSelectProfileEvent::Info> selections, deselections;
    std::vector<int32_t> logouts;
    std::vector<Corvex::LeaderboardGetUserStatsEvent::Info> stats;
    std::vector<int64_t> offers;
    std::vector<int32_t> order;
};

class LoginJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SteamStandIn::SetNotRunning();
        transport = new ScriptedTransport;
        g_transport = transport;
        Corvex::SetLoginServiceMaker(&MakeScripted);
        Corvex::NetworkSettings settings;
        std::strcpy(settings.title, "gravetide");
        std::memcpy(settings.language, "en", 3);
        std::strcpy(settings.version, "1.2");
        settings.minorVersion = 3;
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
        Login().SetAdapterAddressReader(&FixedAdapter);
    }
    void TearDown() override
    {
        clock.reset();
        Corvex::NetworkManager::Destroy();
        Corvex::SetLoginServiceMaker(nullptr);
        SteamAPI_Shutdown();
        SteamStandIn::SetNotRunning();
        SteamStandIn::SetTicketSigningKey("");
    }
    Corvex::WorldwideLoginService& Login()
    {
        return *static_cast<Corvex::WorldwideLoginService*>(manager->GetWorldwideService().GetLoginService());
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            clock->Advance(600);
            manager->DispatchEvents();
        }
    }
    // A running Steam client with a user and a key for its tickets.
    void RunSteam(const std::string& persona = "Gr\xc3\xa9ta")
    {
        keys = SteamTickets::MakeTicketKeyPair();
        ASSERT_TRUE(SteamStandIn::SetTicketSigningKey(keys.privatePem));
        SteamIdentity identity;
        identity.steamId = steamId;
        identity.personaName = persona;
        identity.appId = 4570;
        identity.country = "NZ";
        SteamStandIn::SetRunning(identity);
        ASSERT_TRUE(SteamAPI_Init());
    }
    void SignIn(const std::string& reply)
    {
        transport->Script("/game/login/login", {Reply(200, reply)});
        manager->GetAccountService().Login(u"ann", u"pw");
        Frames(4);
        ASSERT_TRUE(Login().IsConnected());
    }
    std::vector<std::string> LogLines(const db::CaptureSink& sink, const std::string& part)
    {
        std::vector<std::string> found;
        for (const std::string& line : sink.Texts()) {
            const size_t at = line.find(part);
            if (at != std::string::npos) found.push_back(line.substr(at));
        }
        return found;
    }

    TempRegistryFile registry;
    std::unique_ptr<Corvex::TestClock> clock = std::make_unique<Corvex::TestClock>();
    ScriptedTransport* transport = nullptr;
    Corvex::NetworkManagerInternal* manager = nullptr;
    SteamTickets::TicketKeyPair keys;
    const uint64_t steamId = CSteamID(4242, 1, 1, 1).ConvertToUint64();
};

TEST_F(LoginJobsTest, APlatformLoginSendsTheSignedTicketAndItsParametersInOrder)
{
    RunSteam();
    Heard heard;
    transport->Script("/game/login/platformlogin", {Reply(200, LoginReply(Profile(42, "Ann"), kNoSelection))});
    const int32_t request = manager->GetAccountService().PlatformLogin(6);
    Frames(2);
    // The ticket waits for the Steam pump: nothing is sent meanwhile.
    EXPECT_EQ(Login().GetSteamAuthManager().GetState(), Corvex::SteamAuthManager::kRequested);
    EXPECT_TRUE(transport->Requests().empty());
    SteamAPI_RunCallbacks();
    Frames(4);
    ASSERT_EQ(transport->Requests().size(), 1u);
    const auto form = Form(transport->Requests()[0].body);
    EXPECT_EQ(transport->Requests()[0].path, "/game/login/platformlogin");
    EXPECT_EQ(Names(form),
              (std::vector<std::string>{"auth", "accountType", "flags", "country", "alias", "appID", "platformUserID",
                                        "majorVersion", "minorVersion", "installationType", "macAddress", "title",
                                        "language", "clientLibVersion"}));
    EXPECT_EQ(Value(form, "accountType"), "STEAM");
    EXPECT_EQ(Value(form, "flags"), "6");
    EXPECT_EQ(Value(form, "country"), "NZ");
    EXPECT_EQ(Value(form, "alias"), "Gr\xc3\xa9ta");
    EXPECT_EQ(Value(form, "appID"), "4570");
    EXPECT_EQ(Value(form, "platformUserID"), std::to_string(steamId));
    EXPECT_EQ(Value(form, "majorVersion"), "1.2");
    EXPECT_EQ(Value(form, "minorVersion"), "3");
    EXPECT_EQ(Value(form, "installationType"), "client");
    EXPECT_EQ(Value(form, "macAddress"), "A0-0B-1C-2D-3E-4F");

    // "auth" is the Base64 of a ticket the service can check.
    const std::string auth = Value(form, "auth");
    std::vector<uint8_t> ticket(auth.size());
    uint32_t length = static_cast<uint32_t>(ticket.size());
    ASSERT_TRUE(Base64Decode(auth.c_str(), static_cast<uint32_t>(auth.size()), ticket.data(), length));
    ticket.resize(length);
    SteamTickets::TicketFields fields;
    ASSERT_TRUE(SteamTickets::ReadTicket(ticket, keys.publicPem, fields));
    EXPECT_EQ(fields.steamId, steamId);
    EXPECT_EQ(fields.appId, 4570u);
    EXPECT_EQ(std::string(fields.data.begin(), fields.data.end()), "GTSV1");

    ASSERT_EQ(heard.logins.size(), 1u);
    EXPECT_EQ(heard.logins[0].jobId, request);
    EXPECT_EQ(heard.logins[0].result, 0);
    EXPECT_EQ(heard.logins[0].accountType, "STEAM");
    // The record keeps the token URL-encoded.
    EXPECT_EQ(heard.logins[0].authToken, Corvex::UrlEncode(Corvex::NarrowString(auth.c_str())).c_str());
    // Used, the ticket manager is idle for the next login; the offline
    // items of the platform user are loaded.
    EXPECT_EQ(Login().GetSteamAuthManager().GetState(), Corvex::SteamAuthManager::kIdle);
    EXPECT_EQ(manager->GetItemService().GetOfflineItemLoadCount(), 1u);
}

TEST_F(LoginJobsTest, APlatformLoginWithoutATicketGoesWithAnEmptyAuth)
{
    struct Case {
        const char* what;
        bool steam;
        bool loggedOn;
        bool key;
    };
    const Case cases[] = {
        {"Steam not running", false, true, true},
        {"logged off", true, false, true},
        {"no signing key: Steam answers no connection", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteamStandIn::SetNotRunning();
        if (c.steam) {
            RunSteam();
            SteamStandIn::SetLoggedOn(c.loggedOn);
            if (!c.key) SteamStandIn::SetTicketSigningKey("");
        }
        const size_t before = transport->Requests().size();
        transport->Script("/game/login/platformlogin", {Reply(200, "[1,\"\",null,[],0,\"\",[],[],null]")});
        manager->GetAccountService().PlatformLogin(0);
        Frames(1);
        SteamAPI_RunCallbacks();
        Frames(4);
        ASSERT_EQ(transport->Requests().size(), before + 1);
        const auto form = Form(transport->Requests().back().body);
        EXPECT_EQ(Value(form, "auth"), "");
        EXPECT_EQ(Value(form, "platformUserID"), c.steam ? std::to_string(steamId) : "0");
        EXPECT_EQ(Login().GetSteamAuthManager().GetState(), Corvex::SteamAuthManager::kIdle);
    }
}

TEST_F(LoginJobsTest, APlatformLoginWaitsWhileAnAppIdSyncHoldsTheTicketManager)
{
    RunSteam();
    transport->Script("/game/login/platformlogin", {Reply(200, LoginReply(Profile(42, "Ann"), kNoSelection))});
    // The sync comes first and starts a ticket request of its own; a login
    // that took that ticket, or the empty answer the sync leaves behind,
    // would go without a valid "auth".
    manager->GetAccountManagementInterface().SyncAppIds();
    Frames(1);
    EXPECT_TRUE(Login().IsAppTicketClaimed());
    EXPECT_EQ(Login().GetSteamAuthManager().GetState(), Corvex::SteamAuthManager::kRequested);
    manager->GetAccountService().PlatformLogin(6);
    Frames(2);
    SteamAPI_RunCallbacks();
    Frames(2);
    SteamAPI_RunCallbacks(); // a second request, should the login have made one
    Frames(4);
    EXPECT_FALSE(Login().IsAppTicketClaimed());
    std::string auth = "<no login sent>";
    for (const auto& request : transport->Requests()) {
        if (request.path == "/game/login/platformlogin") auth = Value(Form(request.body), "auth");
    }
    EXPECT_NE(auth, "<no login sent>");
    EXPECT_FALSE(auth.empty());
    EXPECT_EQ(Login().GetSteamAuthManager().GetState(), Corvex::SteamAuthManager::kIdle);
}

TEST_F(LoginJobsTest, NoPasswordOutlivesTheLoginCall)
{
    struct Case {
        const char* what;
        WorldwideTest::ScriptedReply reply;
        int32_t resultCode;
        int32_t result;
    };
    const Case cases[] = {
        {"signed in", Reply(200, LoginReply(Profile(42, "Ann"), kNoSelection)), -1, 0},
        {"refused", Reply(200, "[3,\"\",null,[],0,\"\",[],[],null]"), -1, 3},
        {"malformed reply", Reply(200, "[0,\"sess-1\""), Corvex::kResultBadReply, -1},
        {"service unavailable", Reply(503, "down"), Corvex::kResultUnavailable, -1},
    };
    const std::string password = "s3cret-Pa55";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        db::CaptureSink sink;
        transport->Script("/game/login/login", {c.reply});
        manager->GetItemService().GetOfflineItems().owner = steamId;
        manager->GetAccountService().Login(u"ann", u"s3cret-Pa55");
        Frames(4);
        ASSERT_EQ(heard.logins.size(), 1u);
        const Corvex::AccountLoginEvent::Info& info = heard.logins[0];
        EXPECT_EQ(info.resultCode, c.resultCode);
        EXPECT_EQ(info.result, c.result);
        EXPECT_TRUE(info.account.password.IsEmpty());
        EXPECT_TRUE(manager->GetAccountService().GetAccount().password.IsEmpty());
        // It went to the service, and nowhere else.
        EXPECT_EQ(Value(Form(transport->Requests().back().body), "password"), password);
        for (const std::string& line : sink.Texts()) {
            EXPECT_EQ(line.find(password), std::string::npos) << line;
        }
        // An account-name login leaves no platform user's offline items.
        EXPECT_EQ(manager->GetItemService().GetOfflineItems().owner, 0u);
        if (Login().IsConnected()) {
            transport->Script("/game/login/logout", {Reply(200, "[0]")});
            manager->GetAccountService().Logout();
            Frames(4);
        }
    }
}

TEST_F(LoginJobsTest, TheLoginReplyFillsTheRecordAndLogsItsProfiles)
{
    struct Case {
        const char* what;
        std::string profiles;
        std::vector<std::string> lines;
        std::vector<int64_t> clans; // of the account's profiles, in order
    };
    const std::string longAlias(100, 'x');
    const Case cases[] = {
        {"no profiles", "", {"Found 0 profiles for account ann"}, {}},
        {"the selected profile and another",
         Profile(42, "Ann") + "," + Profile(43, "Alt"),
         {"Found 2 profiles for account ann", "Found profile: Ann", "Found profile: Alt"},
         {77, -1}},
        {"names from the service are bounded and control-free",
         Profile(44, "Bad\\nName\\u0007") + "," + Profile(45, longAlias),
         {"Found 2 profiles for account ann", "Found profile: BadName",
          "Found profile: " + std::string(64, 'x') + "..."},
         {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        db::CaptureSink sink;
        transport->Script("/game/login/login", {Reply(200, LoginReply(c.profiles, SelectRecord()))});
        manager->GetAccountService().Login(u"ann", u"pw");
        Frames(4);
        EXPECT_EQ(LogLines(sink, "Found "), c.lines);
        ASSERT_EQ(heard.logins.size(), 1u);
        const Corvex::AccountLoginEvent::Info& info = heard.logins[0];
        EXPECT_EQ(info.sessionId, "sess-1");
        EXPECT_EQ(info.value32, 5);
        EXPECT_EQ(info.wideText, u"wide");
        EXPECT_EQ(info.narrowText, "note");
        EXPECT_EQ(info.selectedProfile.profileId, 42);
        EXPECT_EQ(info.account.accountID, 7);
        ASSERT_EQ(info.account.avatarCategories.Count(), 1u);
        EXPECT_EQ(info.account.avatarCategories[0].categoryID, 3);
        ASSERT_EQ(info.account.profiles.Count(), c.clans.size());
        for (uint32_t i = 0; i < info.account.profiles.Count(); ++i) {
            const Corvex::LocalProfileInfo& local = info.account.profiles[i];
            EXPECT_EQ(local.clanID, c.clans[i]);
            EXPECT_EQ(local.stats.profile.profileId, local.profile.profileId);
            ASSERT_EQ(local.stats.stats.Count(), 1u); // one default entry
            EXPECT_EQ(local.stats.stats[0].firstValue, -1);
            // Every profile of the account is in the profile caches.
            EXPECT_NE(manager->GetAccountService().GetProfileInfoByIDCache().FindEntry(local.profile.profileId),
                      nullptr);
        }
        transport->Script("/game/login/logout", {Reply(200, "[0]")});
        manager->GetAccountService().Logout();
        Frames(4);
    }
}

TEST_F(LoginJobsTest, ASelectedProfilePrimesTheOtherServices)
{
    Heard heard;
    SignIn(LoginReply(Profile(42, "Ann"), SelectRecord()));
    auto& profiles = manager->GetAccountService().GetProfileInfoByIDCache();

    // Statistics: only those of the profile's own stat group.
    auto* entry =
        static_cast<Corvex::StatsCache::Entry*>(manager->GetLeaderboardService().GetUserStatsCache().FindEntry(42));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state, Corvex::CacheEntry::kValid);
    ASSERT_EQ(entry->stats.Count(), 1u);
    EXPECT_EQ(entry->stats[0].firstValue, 900);

    // The relationship lists by kind; the clan's members but the owner.
    const auto* lists = manager->GetRelationshipService().FindRelationshipLists(42);
    ASSERT_NE(lists, nullptr);
    const std::vector<int64_t> expected[8] = {{}, {44}, {50}, {43}, {45}, {46}, {47}, {}};
    for (int32_t kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        std::vector<int64_t> ids;
        for (const Corvex::RelationshipInfo& r : (*lists)[kind]) {
            ids.push_back(r.profile.profileId);
            EXPECT_EQ(r.ownerProfileID, 42);
            EXPECT_EQ(r.type, kind);
        }
        EXPECT_EQ(ids, expected[kind]);
        for (int64_t id : ids) {
            EXPECT_NE(profiles.FindEntry(id), nullptr);
        }
    }
    EXPECT_EQ((*lists)[3][0].profile.value32, 11); // the profile's statistics field rides along

    // The clan and its offers, each offer with its event.
    EXPECT_EQ(manager->GetClanService().GetLocalClan().clanID, 77);
    EXPECT_EQ(manager->GetClanService().GetPendingOffers().Count(), 2u);
    EXPECT_EQ(heard.offers, (std::vector<int64_t>{1, 2}));
    EXPECT_NE(profiles.FindEntry(50), nullptr);

    // One statistics event, without a request, before the login's.
    ASSERT_EQ(heard.stats.size(), 1u);
    EXPECT_EQ(heard.stats[0].result, 0);
    EXPECT_EQ(heard.stats[0].resultCode, -1);
    EXPECT_EQ(heard.stats[0].jobId, -1);
    EXPECT_EQ(heard.stats[0].profile.profileId, 42);
    ASSERT_EQ(heard.stats[0].stats.Count(), 1u);
    EXPECT_EQ(heard.stats[0].stats[0].firstValue, 900);
    ASSERT_EQ(heard.logins.size(), 1u);
}

TEST_F(LoginJobsTest, NoSelectionOrARefusedLoginPrimesNothing)
{
    struct Case {
        const char* what;
        std::string reply;
    };
    const Case cases[] = {
        {"profile -1", LoginReply(Profile(42, "Ann"), kNoSelection)},
        {"refused", LoginReply(Profile(42, "Ann"), SelectRecord(), 3, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        transport->Script("/game/login/login", {Reply(200, c.reply)});
        manager->GetAccountService().Login(u"ann", u"pw");
        Frames(4);
        ASSERT_EQ(heard.logins.size(), 1u);
        EXPECT_TRUE(heard.stats.empty());
        EXPECT_TRUE(heard.offers.empty());
        EXPECT_EQ(manager->GetRelationshipService().FindRelationshipLists(42), nullptr);
        EXPECT_EQ(manager->GetLeaderboardService().GetUserStatsCache().GetEntryCount(), 0u);
        EXPECT_EQ(manager->GetClanService().GetLocalClan().clanID, -1);
        if (Login().IsConnected()) {
            transport->Script("/game/login/logout", {Reply(200, "[0]")});
            manager->GetAccountService().Logout();
            Frames(4);
        }
    }
}

TEST_F(LoginJobsTest, SelectingAProfileSendsItsNameAsUtf8AndPrimesOnSuccess)
{
    SignIn(LoginReply(Profile(42, "Ann"), kNoSelection));
    struct Case {
        const char* what;
        std::string reply;
        int32_t resultCode;
        int32_t result;
        bool primed;
    };
    const Case cases[] = {
        {"refused", "[3,null,null,[],null,[],\"\"]", -1, 3, false},
        {"malformed", "[0,", Corvex::kResultBadReply, -1, false},
        {"selected", SelectRecord(), -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        transport->Script("/game/login/selectProfile", {Reply(200, c.reply)});
        const int32_t request = manager->GetAccountService().SelectProfile(u"Zo\u00eb");
        Frames(4);
        const auto sent = transport->Requests().back();
        EXPECT_EQ(sent.path, "/game/login/selectProfile");
        EXPECT_EQ(sent.body, "profilename=Zo%c3%ab&sessionID=sess-1");
        ASSERT_EQ(heard.selections.size(), 1u);
        EXPECT_EQ(heard.selections[0].jobId, request);
        EXPECT_EQ(heard.selections[0].resultCode, c.resultCode);
        EXPECT_EQ(heard.selections[0].result, c.result);
        EXPECT_EQ(heard.selections[0].profile.profileId, c.primed ? 42 : -1);
        EXPECT_EQ(heard.stats.size(), c.primed ? 1u : 0u);
        EXPECT_EQ(manager->GetRelationshipService().FindRelationshipLists(42) != nullptr, c.primed);
    }
}

TEST_F(LoginJobsTest, DeselectAndLogoutSendOnlyTheSessionAndEndLocally)
{
    struct Case {
        const char* what;
        bool select;
        bool deselectFirst;
        std::vector<std::string> paths; // after the login
        size_t deselections;
    };
    const Case cases[] = {
        {"logout with a selection", true, false, {"/game/login/selectProfile", "/game/login/logout"}, 1},
        {"logout without a selection", false, false, {"/game/login/logout"}, 0},
        {"deselect, then logout",
         true,
         true,
         {"/game/login/selectProfile", "/game/login/deselectProfile", "/game/login/logout"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignIn(LoginReply(Profile(42, "Ann"), kNoSelection));
        const size_t before = transport->Requests().size();
        Heard heard;
        if (c.select) {
            transport->Script("/game/login/selectProfile", {Reply(200, SelectRecord())});
            manager->GetAccountService().SelectProfile(u"Ann");
            Frames(4);
            ASSERT_TRUE(manager->GetAccountService().HasSelectedProfile());
        }
        if (c.deselectFirst) {
            transport->Script("/game/login/deselectProfile", {Reply(200, "[0]")});
            manager->GetAccountService().DeselectProfile();
            Frames(4);
            ASSERT_EQ(heard.deselections.size(), 1u);
            EXPECT_EQ(heard.deselections[0].result, 0);
            EXPECT_FALSE(manager->GetAccountService().HasSelectedProfile());
        }
        const uint32_t clears = manager->GetItemService().GetAccountBalanceClearCount();
        transport->Script("/game/login/logout", {Reply(200, "[0]")});
        manager->GetAccountService().Logout();
        Frames(4);
        std::vector<std::string> paths;
        const auto requests = transport->Requests();
        for (size_t i = before; i < requests.size(); ++i) {
            paths.push_back(requests[i].path);
            if (requests[i].path != "/game/login/selectProfile") {
                EXPECT_EQ(requests[i].body, "sessionID=sess-1");
            }
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(heard.deselections.size(), c.deselections);
        EXPECT_EQ(heard.logouts, std::vector<int32_t>{0});
        EXPECT_FALSE(Login().IsConnected());
        EXPECT_EQ(manager->GetItemService().GetAccountBalanceClearCount(), clears + 1);
        EXPECT_EQ(manager->GetItemService().GetLastClearedBalanceAccount(), u"ann");
    }
}

TEST_F(LoginJobsTest, TheAdapterAddressIsEmptyWhenItCannotBeRead)
{
    Login().SetAdapterAddressReader(&NoAdapter);
    transport->Script("/game/login/login", {Reply(200, "[3,\"\",null,[],0,\"\",[],[],null]")});
    manager->GetAccountService().Login(u"ann", u"pw");
    Frames(4);
    ASSERT_EQ(transport->Requests().size(), 1u);
    EXPECT_EQ(Value(Form(transport->Requests()[0].body), "macAddress"), "");
    EXPECT_EQ(Corvex::FormatAdapterAddress(&FixedAdapter), "A0-0B-1C-2D-3E-4F");
}

TEST_F(LoginJobsTest, DestroyingTheServiceWhileATicketIsRequestedUnregistersIt)
{
    RunSteam();
    const int32_t login = manager->GetAccountService().PlatformLogin(0);
    Frames(1);
    ASSERT_TRUE(Login().GetSteamAuthManager().IsCallResultRegistered());
    EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 1u);
    // The job goes first (the shutdown would wait for it); the request
    // stays out.
    manager->GetCallDriver().DeleteJob(login);
    clock.reset(); // the shutdown's wait runs on the real clocks
    Corvex::NetworkManager::Destroy();
    EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 0u);
    SteamAPI_RunCallbacks(); // the result finds nobody
    EXPECT_EQ(SteamStandIn::GetPendingCallResultCount(), 0u);
}

} // namespace LoginJobsTests
