// The online client's login service (libcurl, as the game makes it)
// against the online service started in this process on 127.0.0.1, port 0:
// a login with an account name, a notification the service queues reaching
// the client's notifier through the held long poll, and the logout, over
// plain HTTP and over HTTPS with a certificate authority made at test time;
// a platform login with the platform stand-in's signed ticket; the news,
// tips and service statistics the client's caches fetch without a login; a
// telemetry report kept in the service's store; an account made, its
// profile renamed and its password changed, with the service's refusals;
// a finished game's reports counted into both players' statistics and the
// leaderboard; a party match reported by its three players counted for
// each of them; chat between the client and a second player (a channel's
// lines, whispers, an offline message read at the client's next login);
// two players found by automatch, one named host and the other joining it;
// two players befriending each other, one seeing the other's presence
// change, and a clan founded by one that the other joins;
// certificates the client must refuse, and plain HTTP to an address that is
// not the loopback one the client allows it for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"
#include "Engine/Steam/tests/TicketKeys.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchReport.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/NotificationEvents.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/WorldwideAccountService.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/WorldwideClanService.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/WorldwideStatsPostingService.h"
#include "corvex/internal/core/tests/LocalHttpServer.h"
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/PlatformTicket.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace {

using namespace std::chrono_literals;
using CorvexTest::TestCertificateAuthority;
using CorvexTest::TestIdentity;

constexpr char16_t kAccount[] = u"walker";
constexpr char16_t kPassword[] = u"walker's own pass phrase";
constexpr const char* kPasswordUtf8 = "walker's own pass phrase";

bool Logged(const db::CaptureSink& sink, const std::string& part)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

class ClientLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.createAccountsOnLogin = true;
        service.passwordIterations = 1000; // the logins need no real cost here
        service.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            serviceLog.push_back(line);
        };
        std::string reason;
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
    }
    // The client's shutdown logs out; the service's thread must be done
    // with the log before the fixture's members go.
    void TearDown() override
    {
        StopClient();
        if (server) server->Stop();
    }

    // The service, over HTTPS with `identity` when it has a certificate.
    void StartService(const TestIdentity& identity = TestIdentity())
    {
        if (server) server->Stop();
        OnlineService::ServerSettings settings;
        if (!identity.certificatePem.empty()) {
            folder.Write("server.pem", identity.certificatePem);
            folder.Write("server.key", identity.keyPem);
            settings.certificateFile = folder.File("server.pem");
            settings.keyFile = folder.File("server.key");
        }
        server = std::make_unique<OnlineService::HttpServer>(store, service, settings);
        std::string reason;
        ASSERT_TRUE(server->Start(reason)) << reason;
    }
    std::string Address(const char* scheme, const char* host = "127.0.0.1") const
    {
        return std::string(scheme) + "://" + host + ":" + std::to_string(server->GetPort());
    }

    // The game's online client, its service at `address`, trusting `authorityPem`.
    void StartClient(const std::string& address, const std::string& authorityPem = std::string())
    {
        StopClient();
        Corvex::WorldwideLoginService::InstallInNetworkManager();
        trusted = authorityPem;
        Corvex::NetworkSettings settings;
        if (!trusted.empty()) {
            settings.certificates[0] = trusted.c_str();
            settings.certificateCount = 1;
        }
        std::strcpy(settings.title, "gravetide");
        std::memcpy(settings.language, "en", 3);
        serviceOption = address;
        const char* argv[] = {"gravetide", "-onlineService", serviceOption.c_str()};
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 3, argv), nullptr);
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
        login = dynamic_cast<Corvex::WorldwideLoginService*>(manager->GetWorldwideService().GetLoginService());
        ASSERT_NE(login, nullptr);
    }
    void StopClient()
    {
        Corvex::NetworkManager::Destroy();
        Corvex::SetLoginServiceMaker(nullptr);
        manager = nullptr;
        login = nullptr;
    }

    Corvex::AccountInterface& Account() { return manager->GetAccountInterface(); }

    // Runs the client's frames (real time: the service is real) until `done`.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            manager->DispatchEvents();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // Logs in with the account name; whether the account is signed in.
    bool LogIn(const char16_t* account = kAccount, const char16_t* password = kPassword)
    {
        if (Account().Login(account, password) < 0) return false;
        return PumpUntil([this] { return !Account().IsLoggingIn(); }) && Account().IsLoggedIn();
    }
    // Logs in and selects the profile named as the account.
    bool LogInAndSelect(const char16_t* account, const char16_t* password)
    {
        if (!LogIn(account, password) || Account().SelectProfile(account) < 0) return false;
        return PumpUntil([this] { return Account().HasSelectedProfile(); });
    }
    std::string ServiceLog()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        std::string text;
        for (const std::string& line : serviceLog) text += line + "\n";
        return text;
    }

    TempFolder folder{"loopback"};
    OnlineService::SqliteStore store;
    OnlineService::ServiceSettings service;
    std::unique_ptr<OnlineService::HttpServer> server;
    std::mutex logMutex;
    std::vector<std::string> serviceLog;
    std::string trusted;
    std::string serviceOption;
    Corvex::NetworkManagerInternal* manager = nullptr;
    Corvex::WorldwideLoginService* login = nullptr;
};

// What the game's extension listeners hear.
class ExtensionMessages final : public Corvex::Listener {
public:
    ExtensionMessages() { BindCategory(Corvex::EC_Extension, &Heard); }
    static void Heard(void* self, const Corvex::Event& event)
    {
        if (const auto* message = dynamic_cast<const Corvex::ExtensionMessageEvent*>(&event)) {
            static_cast<ExtensionMessages*>(self)->heard.push_back(std::to_string(message->code) + " " +
                                                                   message->data.c_str());
        }
    }
    std::vector<std::string> heard;
};

TEST_F(ClientLoopbackTest, LogsInGetsANotificationThroughItsHeldPollAndLogsOut)
{
    const TestCertificateAuthority authority;
    struct Case {
        const char* what;
        bool tls;
    };
    const Case cases[] = {{"plain http on loopback", false}, {"https", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartService(c.tls ? authority.IssueForLocalHost() : TestIdentity());
        ASSERT_EQ(server->IsTls(), c.tls);
        StartClient(Address(c.tls ? "https" : "http"), c.tls ? authority.CertificatePem() : std::string());
        db::CaptureSink sink;
        ExtensionMessages listener;

        ASSERT_TRUE(LogIn()) << ServiceLog();
        EXPECT_TRUE(login->IsConnected());
        EXPECT_EQ(server->SessionCount(), 1u);
        // The service sent its client settings: the poll's time-out follows.
        EXPECT_EQ(login->GetLongPoller().GetSettings().pollTimeoutMs, 40000u);

        // The client's poll waits at the service until something is queued.
        ASSERT_TRUE(PumpUntil([this] { return server->HeldPollCount() == 1; })) << ServiceLog();
        ASSERT_TRUE(server->QueueNotification("walker", "ExtensionMessage",
                                              OnlineService::ExtensionMessageBody(7, "hello walker")));
        ASSERT_TRUE(PumpUntil([this] { return login->GetNotifier().GetProcessedCount() == 1; })) << ServiceLog();
        EXPECT_EQ(std::string(login->GetNotifier().GetLastMessage().c_str()),
                  "[1,\"ExtensionMessage\",-1,[7,\"hello walker\"]]");
        EXPECT_EQ(listener.heard, std::vector<std::string>{"7 hello walker"});
        // The next poll acknowledges it and is held again.
        ASSERT_TRUE(PumpUntil([this] { return login->GetLongPoller().GetAcknowledgedSequence() == 1; }));
        ASSERT_TRUE(PumpUntil([this] { return server->HeldPollCount() == 1; })) << ServiceLog();
        EXPECT_EQ(login->GetNotifier().GetProcessedCount(), 1u);

        Account().Logout();
        ASSERT_TRUE(PumpUntil([this] { return !Account().IsLoggingOut(); }));
        EXPECT_FALSE(Account().IsLoggedIn());
        EXPECT_FALSE(login->IsConnected());
        EXPECT_EQ(server->SessionCount(), 0u);
        EXPECT_FALSE(Logged(sink, kPasswordUtf8));
        EXPECT_EQ(ServiceLog().find(kPasswordUtf8), std::string::npos);
        StopClient();
        server->Stop();
    }
}

// What the service queued for walker's profile while walker was away comes
// with the first poll of the next login, naming the profile.
TEST_F(ClientLoopbackTest, ANotificationQueuedWhileAwayReachesTheClientAtItsNextLogin)
{
    StartService();
    StartClient(Address("http"));
    ASSERT_TRUE(LogIn()) << ServiceLog(); // the account is made at its first login
    Account().Logout();
    ASSERT_TRUE(PumpUntil([this] { return !Account().IsLoggingOut(); }));
    ASSERT_EQ(server->SessionCount(), 0u);
    const size_t before = login->GetNotifier().GetProcessedCount();
    std::string reason;
    ASSERT_EQ(server->QueueForProfile("walker", "ExtensionMessage", "[7,\"while away\"]", reason),
              OnlineService::CallHandler::Queued::Waiting)
        << reason;
    ASSERT_TRUE(LogIn()) << ServiceLog();
    ASSERT_TRUE(PumpUntil([&] { return login->GetNotifier().GetProcessedCount() == before + 1; })) << ServiceLog();
    OnlineService::ProfileRow walker;
    ASSERT_TRUE(store.FindProfile("walker", walker, reason)) << reason;
    EXPECT_EQ(std::string(login->GetNotifier().GetLastMessage().c_str()),
              "[1,\"ExtensionMessage\"," + std::to_string(walker.id) + ",[7,\"while away\"]]");
    StopClient();
    server->Stop();
}

// The platform stand-in's ticket, signed with the private half of the key
// the service checks with, signs the platform user in with its profile
// "/steam/<id>" selected, which the client then holds as its local profile;
// a ticket signed with another key is refused. Both sides of the ticket's
// bytes meet here.
TEST_F(ClientLoopbackTest, APlatformLoginWithTheStandInsTicketSignsInThePlatformUser)
{
    const SteamTickets::TicketKeyPair keys = SteamTickets::MakeTicketKeyPair();
    const SteamTickets::TicketKeyPair stranger = SteamTickets::MakeTicketKeyPair();
    ASSERT_FALSE(keys.publicPem.empty());
    ASSERT_FALSE(stranger.privatePem.empty());
    auto verifier = std::make_shared<OnlineService::TicketVerifier>();
    std::string reason;
    ASSERT_TRUE(verifier->SetPublicKeyPem(keys.publicPem, reason)) << reason;
    service.platformTickets = verifier;
    SteamIdentity identity;
    identity.steamId = 76561197960287930ull; // an individual account
    identity.personaName = "Ember Walker";
    identity.appId = 480;
    identity.country = "DE";
    SteamStandIn::SetRunning(identity);
    ASSERT_TRUE(SteamAPI_Init());

    struct Case {
        const char* what;
        const std::string* signingKey;
        bool signedIn;
    };
    const Case cases[] = {{"the service's key", &keys.privatePem, true}, {"another key", &stranger.privatePem, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SteamStandIn::SetTicketSigningKey(*c.signingKey));
        StartService();
        StartClient(Address("http"));
        ASSERT_GE(Account().PlatformLogin(0), 0);
        // The ticket's call result comes through the platform's pump.
        ASSERT_TRUE(PumpUntil([this] {
            SteamAPI_RunCallbacks();
            return !Account().IsLoggingIn();
        })) << ServiceLog();
        EXPECT_EQ(Account().IsLoggedIn(), c.signedIn) << ServiceLog();
        if (c.signedIn) {
            Corvex::LocalProfileInfo local;
            EXPECT_TRUE(Account().HasSelectedProfile());
            ASSERT_TRUE(PumpUntil([&] { return Account().GetLocalProfile(local) && local.profile.profileId != -1; }))
                << ServiceLog();
            EXPECT_EQ(local.profile.alias, u"/steam/76561197960287930");
            EXPECT_EQ(local.profile.wideText, u"Ember Walker");
            EXPECT_TRUE(manager->GetAccountService().IsPlatformUserProfileSelected());
            Account().Logout();
            ASSERT_TRUE(PumpUntil([this] { return !Account().IsLoggingOut(); }));
        } else {
            EXPECT_NE(ServiceLog().find("the ticket's signature does not verify"), std::string::npos) << ServiceLog();
        }
        StopClient();
        server->Stop();
    }
    SteamStandIn::SetTicketSigningKey("");
    SteamStandIn::SetNotRunning(); // ends the session SteamAPI_Init began
}

// The main menu's news and tips come from the operator's files through the
// client's caches, before any login; the statistics count the accounts.
TEST_F(ClientLoopbackTest, TheNewsCachesFetchTheOperatorsNewsAndTipsWithoutALogin)
{
    OnlineService::NewsItem item;
    item.headline = "Ember tide";
    item.text = "The second season starts.";
    item.caption = "Season";
    item.link = "https://example.org/season";
    service.news = {item};
    service.tips = {"Scouts see far.", "Totems heal."};
    StartService();
    StartClient(Address("http"));
    Corvex::NewsInterface& news = manager->GetNewsInterface();
    NetworkArray<Corvex::WideString> tips;
    NetworkArray<Corvex::News> items;
    NetworkArray<Corvex::CommunityEvent> events;
    NetworkArray<Corvex::StatPeriodic> stats;
    ASSERT_TRUE(PumpUntil([&] {
        news.GetTips(tips);
        news.GetNews(items, events);
        news.GetOnlineStats(stats);
        return tips.Count() == 2 && items.Count() == 1 && stats.Count() > 0;
    })) << ServiceLog();
    EXPECT_EQ(tips[0], u"Scouts see far.");
    EXPECT_EQ(tips[1], u"Totems heal.");
    EXPECT_EQ(items[0].firstText, u"Ember tide");
    EXPECT_EQ(items[0].secondText, u"The second season starts.");
    EXPECT_EQ(std::string(items[0].narrowText.c_str()), "https://example.org/season");
    EXPECT_EQ(events.Count(), 0u);
    EXPECT_FALSE(Account().IsLoggedIn());
}

// A forced telemetry report of a signed-in player reaches the store.
TEST_F(ClientLoopbackTest, ATelemetryReportIsKeptByTheService)
{
    StartService();
    StartClient(Address("http"));
    ASSERT_TRUE(LogIn()) << ServiceLog();
    const Corvex::TelemetryInterface::Pairs pairs = {{"map", "ember_hills"}, {"units", "12"}};
    ASSERT_GE(manager->GetTelemetryInterface().SetData("match_end", 3, pairs, true), 0);
    int64_t kept = 0;
    std::string reason;
    ASSERT_TRUE(PumpUntil([&] { return store.CountTelemetry(kept, reason) && kept == 1; })) << ServiceLog();
    // The report's values stay out of the service's log.
    EXPECT_EQ(ServiceLog().find("ember_hills"), std::string::npos) << ServiceLog();
}

// Every account-management event the client delivers, in order.
class ManagementEvents final : public Corvex::EventListener {
public:
    void OnEvent(const Corvex::Event& event) override
    {
        if (dynamic_cast<const Corvex::AccountManagementEvent*>(&event) != nullptr) codes.push_back(event.GetCode());
        if (const auto* e = dynamic_cast<const Corvex::AccountManagementCreateAccountEvent*>(&event)) {
            created.push_back(e->info);
        } else if (const auto* r = dynamic_cast<const Corvex::AccountManagementRenameProfileEvent*>(&event)) {
            renamed.push_back(r->info);
        } else if (const auto* p = dynamic_cast<const Corvex::AccountManagementChangePasswordEvent*>(&event)) {
            passwords.push_back(p->info);
        } else if (const auto* c = dynamic_cast<const Corvex::AccountManagementCreateProfileEvent*>(&event)) {
            profiles.push_back(c->info);
        }
    }
    std::vector<int32_t> codes;
    std::vector<Corvex::AccountManagementCreateAccountEvent::Info> created;
    std::vector<Corvex::AccountManagementCreateProfileEvent::Info> profiles;
    std::vector<Corvex::AccountManagementRenameProfileEvent::Info> renamed;
    std::vector<Corvex::AccountManagementChangePasswordEvent::Info> passwords;
};

// The client's account management against the service: an account made
// (and a second one of the same name refused), a profile made and renamed,
// a password change refused for the wrong old password and then done, the
// new password signing in. No event carries a password.
TEST_F(ClientLoopbackTest, AnAccountIsMadeItsProfileRenamedAndItsPasswordChanged)
{
    service.createAccountsOnLogin = false;
    StartService();
    StartClient(Address("http"));
    ManagementEvents events;
    Corvex::AccountManagementInterface& management = manager->GetAccountManagementInterface();
    Corvex::CreateAccountInfo info;
    info.accountName = kAccount;
    info.password = kPassword;
    management.CreateAccount(info, false);
    ASSERT_TRUE(PumpUntil([&] { return events.created.size() == 1; })) << ServiceLog();
    EXPECT_EQ(events.created[0].result, 0);
    EXPECT_EQ(events.created[0].account.accountName, kAccount);
    management.CreateAccount(info, false);
    ASSERT_TRUE(PumpUntil([&] { return events.created.size() == 2; })) << ServiceLog();
    EXPECT_EQ(events.created[1].result, 1); // the name is taken

    ASSERT_TRUE(LogIn()) << ServiceLog();
    ASSERT_GE(management.CreateProfile(u"walker_alt"), 0);
    ASSERT_TRUE(PumpUntil([&] { return events.profiles.size() == 1; })) << ServiceLog();
    EXPECT_EQ(events.profiles[0].result, 0);
    management.RenameProfile(u"walker_alt", u"walker_scout");
    ASSERT_TRUE(PumpUntil([&] { return events.renamed.size() == 1; })) << ServiceLog();
    EXPECT_EQ(events.renamed[0].result, 0);
    EXPECT_EQ(events.renamed[0].profile.alias, u"walker_scout");
    management.ChangePassword(u"not the password", u"a better pass phrase");
    ASSERT_TRUE(PumpUntil([&] { return events.passwords.size() == 1; })) << ServiceLog();
    EXPECT_EQ(events.passwords[0].result, 1); // the old password is wrong
    management.ChangePassword(kPassword, u"a better pass phrase");
    ASSERT_TRUE(PumpUntil([&] { return events.passwords.size() == 2; })) << ServiceLog();
    EXPECT_EQ(events.passwords[1].result, 0);
    for (const auto& changed : events.passwords) {
        EXPECT_EQ(changed.password.Length(), 0u);
        EXPECT_EQ(changed.newPassword.Length(), 0u);
    }
    Account().Logout();
    ASSERT_TRUE(PumpUntil([this] { return !Account().IsLoggingOut(); }));
    EXPECT_FALSE(LogIn()); // the old password no longer signs in
    ASSERT_GE(Account().Login(kAccount, u"a better pass phrase"), 0);
    ASSERT_TRUE(PumpUntil([this] { return !Account().IsLoggingIn(); }));
    EXPECT_TRUE(Account().IsLoggedIn()) << ServiceLog();
    // The account's profiles as the service now keeps them.
    Corvex::AccountInfo account;
    ASSERT_TRUE(Account().GetAccountInfo(account));
    std::vector<std::u16string> aliases;
    for (const Corvex::LocalProfileInfo& local : account.profiles) aliases.push_back(local.profile.alias.c_str());
    EXPECT_EQ(aliases, (std::vector<std::u16string>{u"walker", u"walker_scout"}));
    EXPECT_EQ(ServiceLog().find("better pass phrase"), std::string::npos);
    EXPECT_EQ(ServiceLog().find(kPasswordUtf8), std::string::npos);
}

// The leaderboard events the client delivers: the reports' outcomes and
// the leaderboard pages.
class LeaderboardEvents final : public Corvex::LeaderboardListener {
public:
    void OnEvent(const Corvex::Event& event) override
    {
        if (const auto* posted = dynamic_cast<const Corvex::StatsPostReportEvent*>(&event)) {
            reports.push_back(posted->info.result);
        } else if (const auto* page = dynamic_cast<const Corvex::LeaderboardGetLeaderboardEvent*>(&event)) {
            pages.push_back(page->info);
        }
    }
    std::vector<int32_t> reports;
    std::vector<Corvex::LeaderboardGetLeaderboardEvent::Info> pages;
};

// A one-against-one game between walker (profile 1) and rook (profile 2):
// each posts the report its game end makes; once both have, the service
// counts the match, and the leaderboard and each player's own statistics
// show it. A report for a match the player was not in is refused.
TEST_F(ClientLoopbackTest, AFinishedGamesReportsReachBothPlayersStatisticsAndTheLeaderboard)
{
    constexpr char16_t kRook[] = u"rook";
    constexpr char16_t kRookPassword[] = u"rook's own pass phrase";
    StartService();
    struct Player {
        const char16_t* account;
        const char16_t* password;
        int32_t outcome;
    };
    const Player players[] = {{kAccount, kPassword, Corvex::MatchReportValues::kWon},
                              {kRook, kRookPassword, Corvex::MatchReportValues::kLost}};
    for (const Player& player : players) { // the accounts are made at their first login
        StartClient(Address("http"));
        ASSERT_TRUE(LogIn(player.account, player.password)) << ServiceLog();
        StopClient();
    }
    std::string reason;
    ASSERT_TRUE(server->RecordMatch(77, {1, 2}, std::time(nullptr), reason)) << reason;
    ASSERT_TRUE(server->RecordMatch(78, {1}, std::time(nullptr), reason)) << reason;

    Corvex::MatchReportValues game;
    game.map = "ember_hills";
    game.seconds = 640;
    game.matchType = Corvex::MatchReportValues::kOneVsOne;
    game.players.resize(2);
    for (int i = 0; i < 2; ++i) {
        game.players[i].profileId = i + 1;
        game.players[i].race = i;
        game.players[i].team = i;
    }
    struct Post {
        const Player& player;
        uint64_t match;
        int32_t result;
    };
    const Post posts[] = {{players[1], 78, Corvex::StatsPostReportEvent::kRefused}, // rook was not in it
                          {players[0], 77, Corvex::StatsPostReportEvent::kKept},
                          {players[1], 77, Corvex::StatsPostReportEvent::kKept}};
    for (const Post& post : posts) {
        SCOPED_TRACE(post.match);
        StartClient(Address("http"));
        ASSERT_TRUE(LogInAndSelect(post.player.account, post.player.password)) << ServiceLog();
        LeaderboardEvents events;
        Corvex::MatchReportValues mine = game;
        // Each side knows its own outcome for certain and the other's by the teams.
        mine.players[0].outcome = players[0].outcome;
        mine.players[1].outcome = players[1].outcome;
        Corvex::StatsInterface& stats = manager->GetStatsInterface();
        ASSERT_TRUE(Corvex::BuildMatchReport(stats, post.match, mine));
        int32_t request = -1;
        ASSERT_TRUE(stats.EndReport(false, &request));
        ASSERT_GE(request, 0);
        ASSERT_TRUE(PumpUntil([&] { return !events.reports.empty(); })) << ServiceLog();
        EXPECT_EQ(events.reports[0], post.result) << ServiceLog();
        StopClient();
    }

    // Rook looks at the one-against-one leaderboard and at both players.
    StartClient(Address("http"));
    ASSERT_TRUE(LogInAndSelect(kRook, kRookPassword)) << ServiceLog();
    LeaderboardEvents events;
    Corvex::LeaderboardGetLeaderboardEvent::Info page;
    ASSERT_GE(manager->GetLeaderboardInterface().GetLeaderboard(Corvex::MatchReportValues::kOneVsOne, 0, page), 0);
    ASSERT_TRUE(PumpUntil([&] { return !events.pages.empty(); })) << ServiceLog();
    ASSERT_EQ(events.pages[0].result, 0);
    ASSERT_EQ(events.pages[0].stats.Count(), 2u);
    // Walker first: 1500 + 32 * (1 - 0.5) against 1500 - 16.
    struct Row {
        int64_t group;
        int32_t rating, wins, losses, games, place;
    };
    const Row rows[] = {{1, 1516, 1, 0, 1, 1}, {2, 1484, 0, 1, 1, 2}};
    for (uint32_t i = 0; i < 2; ++i) {
        const Corvex::MatchStats& row = events.pages[0].stats[i];
        EXPECT_EQ(row.firstValue, rows[i].group);
        EXPECT_EQ(row.values[1], rows[i].rating);
        EXPECT_EQ(row.values[2], rows[i].wins);
        EXPECT_EQ(row.values[3], rows[i].losses);
        EXPECT_EQ(row.values[5], rows[i].games);
        EXPECT_EQ(row.values[6], rows[i].place);
    }
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.group);
        Corvex::UserStats own;
        ASSERT_TRUE(PumpUntil([&] { return manager->GetLeaderboardInterface().GetUserStats(expected.group, own); }))
            << ServiceLog();
        bool ranked = false;
        for (const Corvex::MatchStats& row : own.stats) {
            if (row.values[0] != Corvex::MatchReportValues::kOneVsOne) continue;
            ranked = true;
            EXPECT_EQ(row.values[1], expected.rating);
            EXPECT_EQ(row.values[5], 1);
        }
        EXPECT_TRUE(ranked);
    }
}

// A certificate the client cannot trust ends the call at the handshake, with
// its own line, as a transport failure and not as a time-out; nothing
// reaches the service.
TEST_F(ClientLoopbackTest, RefusedCertificatesFailTheLoginAsSuch)
{
    const TestCertificateAuthority authority;
    const TestCertificateAuthority stranger;
    struct Case {
        const char* what;
        TestIdentity identity;
    };
    const Case cases[] = {
        {"expired", authority.IssueExpired()},
        {"not yet valid", authority.IssueNotYetValid()},
        {"another host", authority.IssueForOtherHost()},
        {"unknown authority", stranger.IssueForLocalHost()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartService(c.identity);
        StartClient(Address("https"), authority.CertificatePem());
        db::CaptureSink sink;
        EXPECT_FALSE(LogIn());
        EXPECT_TRUE(Logged(sink, "ProcessServerCommandResult - secure connection refused [LoginAsync]"));
        EXPECT_FALSE(Logged(sink, "call timed out"));
        EXPECT_FALSE(login->IsConnected());
        EXPECT_EQ(server->SessionCount(), 0u);
        EXPECT_EQ(ServiceLog().find("login of account"), std::string::npos) << ServiceLog();
        StopClient();
        server->Stop();
    }
}

// Plain http is for a service on this machine named as such: "127.1" reaches
// the same service but is not a loopback address the client allows it for,
// so the login never leaves the client.
TEST_F(ClientLoopbackTest, PlainHttpElsewhereIsRefusedBeforeAnythingIsSent)
{
    StartService();
    StartClient(Address("http", "127.1"));
    db::CaptureSink sink;
    EXPECT_FALSE(LogIn());
    EXPECT_TRUE(Logged(sink, "ProcessServerCommandResult - secure connection refused [LoginAsync]"));
    EXPECT_EQ(server->SessionCount(), 0u);
    EXPECT_EQ(ServiceLog().find("login"), std::string::npos) << ServiceLog();
}

// What the party's report call answered.
class PartyReports final : public Corvex::PartyListener {
public:
    void OnEvent(const Corvex::Event& event) override
    {
        if (const auto* report = dynamic_cast<const Corvex::MatchReportResultsEvent*>(&event))
            results.push_back(report->info.result);
    }
    std::vector<int32_t> results;
};

// A party match of walker (profile 1) against rook (2) and wren (3): each
// files the party's report of it; once all three have, the match counts
// once for each of them (a second report is refused as such).
TEST_F(ClientLoopbackTest, APartyMatchReportedByItsPlayersCountsForEachOfThem)
{
    struct Player {
        const char16_t* account;
        const char16_t* password;
    };
    const Player players[] = {
        {kAccount, kPassword}, {u"rook", u"rook's own pass phrase"}, {u"wren", u"wren's own pass phrase"}};
    StartService();
    for (const Player& player : players) { // the accounts are made at their first login
        StartClient(Address("http"));
        ASSERT_TRUE(LogIn(player.account, player.password)) << ServiceLog();
        StopClient();
    }
    std::string reason;
    ASSERT_TRUE(server->RecordMatch(90, {1, 2, 3}, std::time(nullptr), reason)) << reason;
    NetworkArray<Corvex::PlayerResult> results;
    for (int64_t profile = 1; profile <= 3; ++profile) {
        Corvex::PlayerResult line;
        line.profileID = profile;
        line.result = profile == 1 ? 1 : 0; // walker won
        line.team = profile == 1 ? 0 : 1;
        line.race = 2;
        line.simPlayerID = static_cast<int32_t>(profile - 1);
        line.counters.PushBack(40 * profile);
        results.PushBack(line);
    }
    const struct {
        size_t player;
        int32_t result;
    } posts[] = {{0, 0}, {1, 0}, {1, 3}, {2, 0}};
    for (const auto& post : posts) {
        SCOPED_TRACE(post.player);
        StartClient(Address("http"));
        ASSERT_TRUE(LogInAndSelect(players[post.player].account, players[post.player].password)) << ServiceLog();
        PartyReports heard;
        ASSERT_TRUE(manager->GetPartyService().ReportMatchResults(90, results));
        ASSERT_TRUE(PumpUntil([&] { return !heard.results.empty(); })) << ServiceLog();
        EXPECT_EQ(heard.results[0], post.result) << ServiceLog();
        StopClient();
    }

    // A fourth player looks them up (the signed-in profile's own statistics
    // come with its login instead).
    StartClient(Address("http"));
    ASSERT_TRUE(LogInAndSelect(u"lark", u"lark's own pass phrase")) << ServiceLog();
    for (int64_t profile = 1; profile <= 3; ++profile) {
        SCOPED_TRACE(profile);
        Corvex::UserStats own;
        ASSERT_TRUE(PumpUntil([&] { return manager->GetLeaderboardInterface().GetUserStats(profile, own); }))
            << ServiceLog();
        ASSERT_EQ(own.stats.Count(), 1u);
        EXPECT_EQ(own.stats[0].values[0], Corvex::MatchReportValues::kUnranked);
        EXPECT_EQ(own.stats[0].values[2], profile == 1 ? 1 : 0); // wins
        EXPECT_EQ(own.stats[0].values[3], profile == 1 ? 0 : 1); // losses
        EXPECT_EQ(own.stats[0].values[5], 1);                    // games
    }
}

std::string LoopbackChatUtf8(const Corvex::WideString& text)
{
    Corvex::NarrowString narrow;
    text.ToUtf8(narrow);
    return std::string(narrow.c_str(), narrow.Length());
}

// What the game's chat listeners hear, by event code, with the text of
// the lines and whispers.
class ChatHeard final : public Corvex::ChatListener {
public:
    void OnEvent(const Corvex::Event& event) override
    {
        std::string text;
        int32_t result = -99;
        if (const auto* line = dynamic_cast<const Corvex::ChatReceiveChatEvent*>(&event)) {
            text = LoopbackChatUtf8(line->message.text);
        }
        if (const auto* whisper = dynamic_cast<const Corvex::ChatReceiveWhisperNotifyEvent*>(&event)) {
            text = LoopbackChatUtf8(whisper->message.text);
        }
        if (const auto* sent = dynamic_cast<const Corvex::ChatSendTextEvent*>(&event)) result = sent->info.result;
        if (const auto* sent = dynamic_cast<const Corvex::ChatSendWhisperEvent*>(&event)) result = sent->info.result;
        if (const auto* join = dynamic_cast<const Corvex::ChatJoinChannelEvent*>(&event)) result = join->info.result;
        if (const auto* gone = dynamic_cast<const Corvex::ChatDeleteOfflineMessageEvent*>(&event)) {
            result = gone->info.result;
        }
        heard.push_back({event.GetCode(), result, text});
    }
    struct Item {
        int32_t code;
        int32_t result;
        std::string text;
    };
    const Item* Find(int32_t code) const
    {
        for (const Item& item : heard) {
            if (item.code == code) return &item;
        }
        return nullptr;
    }
    std::vector<Item> heard;
};

TEST_F(ClientLoopbackTest, TwoPlayersTalkInAChannelWhisperAndLeaveAnOfflineMessageReadAtTheNextLogin)
{
    StartService();
    // Rook plays through plain calls; walker is the game's client.
    StartClient(Address("http"));
    ASSERT_TRUE(LogInAndSelect(kAccount, kPassword)) << ServiceLog();
    onlinetest::Client rook(server->GetPort());
    ASSERT_TRUE(rook.Connected());
    const onlinetest::Reply rookLogin =
        rook.Post("/game/login/login", {{"accountName", "rook"}, {"password", "rook pw"}});
    ASSERT_EQ(rookLogin.status, 200) << ServiceLog();
    const std::string rookSession = rookLogin.body.substr(rookLogin.body.find('"') + 1, 32);
    ASSERT_EQ(rook.Post("/game/login/selectProfile", {{"sessionID", rookSession}, {"profilename", "rook"}}).status,
              200);
    auto rookCall = [&](const std::string& call, onlinetest::Params params) {
        params.push_back({"sessionID", rookSession});
        return rook.Post("/game/chat/" + call, params);
    };

    Corvex::ChatInterface& chat = manager->GetChatInterface();
    ChatHeard heard;
    NetworkArray<Corvex::ChatChannel> channels;
    ASSERT_TRUE(PumpUntil([&] {
        channels.Clear();
        chat.GetChannels(channels);
        return !channels.IsEmpty();
    })) << ServiceLog();
    const int32_t general = channels[0].channelId;
    ASSERT_GE(chat.JoinChannel(general, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return heard.Find(Corvex::EventCodes::ChatJoinChannelEvent) != nullptr; }));
    EXPECT_EQ(heard.Find(Corvex::EventCodes::ChatJoinChannelEvent)->result, 0);

    // Rook joins and talks; walker hears both, then answers in the channel.
    ASSERT_EQ(rookCall("joinChannel", {{"chatroomID", std::to_string(general)}}).status, 200);
    ASSERT_TRUE(PumpUntil([&] { return heard.Find(Corvex::EventCodes::ChatUserJoinedChannelNotifyEvent); }));
    ASSERT_EQ(rookCall("sendText", {{"chatroomID", std::to_string(general)}, {"message", "hello walker"}}).body, "[0]");
    ASSERT_TRUE(PumpUntil([&] { return heard.Find(Corvex::EventCodes::ChatReceiveChatEvent); })) << ServiceLog();
    EXPECT_EQ(heard.Find(Corvex::EventCodes::ChatReceiveChatEvent)->text, "hello walker");
    chat.SendText(general, u"  hi rook ");
    ASSERT_TRUE(PumpUntil([&] { return heard.Find(Corvex::EventCodes::ChatSendTextEvent); }));
    EXPECT_EQ(heard.Find(Corvex::EventCodes::ChatSendTextEvent)->result, 0);

    // Whispers both ways.
    ASSERT_EQ(rookCall("sendWhisper", {{"recipientName", "walker"}, {"message", "psst"}}).body, "[0]");
    ASSERT_TRUE(PumpUntil([&] { return heard.Find(Corvex::EventCodes::ChatReceiveWhisperNotifyEvent); }));
    EXPECT_EQ(heard.Find(Corvex::EventCodes::ChatReceiveWhisperNotifyEvent)->text, "psst");
    chat.SendWhisperByName(u"rook", u"back at you");
    ASSERT_TRUE(PumpUntil([&] { return heard.Find(Corvex::EventCodes::ChatSendWhisperEvent); }));
    EXPECT_EQ(heard.Find(Corvex::EventCodes::ChatSendWhisperEvent)->result, 0);

    // Walker goes away; rook leaves a message; walker reads it at its next login.
    StopClient();
    ASSERT_EQ(rookCall("sendOfflineMessage", {{"recipientName", "walker"},
                                              {"subject", "later"},
                                              {"body", "see you"},
                                              {"itemIDs", "[]"},
                                              {"itemCharges", "[]"}})
                  .body.substr(0, 3),
              "[0,");
    StartClient(Address("http"));
    ASSERT_TRUE(LogInAndSelect(kAccount, kPassword)) << ServiceLog();
    Corvex::ChatInterface& again = manager->GetChatInterface();
    NetworkArray<Corvex::OfflineMessage> mail;
    ASSERT_TRUE(PumpUntil([&] { return again.GetOfflineMessages(mail) && !mail.IsEmpty(); })) << ServiceLog();
    ASSERT_EQ(mail.Count(), 1u);
    EXPECT_EQ(LoopbackChatUtf8(mail[0].body), "see you");
    ChatHeard after;
    ASSERT_GE(again.DeleteOfflineMessage(mail[0].offlineMessageID), 0);
    ASSERT_TRUE(PumpUntil([&] { return after.Find(Corvex::EventCodes::ChatDeleteOfflineMessageEvent); }));
    EXPECT_EQ(after.Find(Corvex::EventCodes::ChatDeleteOfflineMessageEvent)->result, 0);
    EXPECT_TRUE(again.GetOfflineMessages(mail));
    EXPECT_TRUE(mail.IsEmpty());
}

// What the automatch asks of the game client's match side: the host and
// join it starts, answered at once; the party is the client's own.
class LoopbackAutomatchNeighbours final : public Corvex::AutomatchNeighbours {
public:
    struct Seen {
        std::vector<std::u16string> hostedMaps;
        std::vector<Corvex::MatchAdvertisementInfo> joined;
        int64_t session = -1; // the match the client is in
    };
    explicit LoopbackAutomatchNeighbours(Seen& seen) : m_seen(seen) {}
    bool HasLocalStation(int64_t) override { return true; }
    bool IsPartyHost(int64_t) const override { return true; }
    bool IsPartyJoinable(int64_t) const override { return true; }
    void SetPartyJoinable(int64_t, bool) override {}
    void DisconnectParty(int64_t, int32_t, const char*) override {}
    bool IsConnected() const override { return false; }
    bool IsHostingOrJoining() const override { return false; }
    bool IsDisconnecting() const override { return false; }
    bool IsHost() const override { return false; }
    bool IsIdle() const override { return true; }
    int64_t GetSessionID() const override { return m_seen.session; }
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out.Reset();
        return false;
    }
    bool HasAcknowledged(int64_t, int32_t) const override { return true; }
    void RequestSlotWithData(int64_t, int32_t, int32_t, int32_t, int32_t, const NetworkArray<uint8_t>&) override {}
    void SetReady(int64_t, bool) override {}
    void DisconnectWithReason(int32_t, const char*) override {}
    void CancelInvitationsOfType(int32_t) override {}
    int32_t HostAutomatch(const Corvex::WideString& mapName, int64_t, int32_t, const Corvex::NarrowString&,
                          const NetworkArray<Corvex::SlotReservationInfo>&, const NetworkArray<Corvex::SlotInfo>&,
                          const Corvex::WideString&, int64_t, OwningPtr<Corvex::SlotBehavior>) override
    {
        m_seen.hostedMaps.emplace_back(mapName.c_str(), mapName.Length());
        return 1;
    }
    int32_t JoinAutomatch(const Corvex::MatchAdvertisementInfo& advertisement,
                          const NetworkArray<Corvex::SlotReservationInfo>&, const Corvex::WideString&, int64_t) override
    {
        m_seen.joined.push_back(advertisement);
        return 2;
    }
    void GetModDescription(Corvex::VersionAndDataChecksums& out) const override { out.Reset(); }

private:
    Seen& m_seen;
};

Corvex::AutomatchPollEvent::Info ReadAutomatchPoll(const onlinetest::Reply& reply)
{
    Corvex::AutomatchPollEvent::Info info;
    Corvex::JsonStream::ReadStream stream(reply.body.data(), static_cast<uint32_t>(reply.body.size()), true);
    EXPECT_TRUE(info.ReadJson(stream)) << reply.body;
    return info;
}

TEST_F(ClientLoopbackTest, TwoPlayersFoundByAutomatchOneHostsAndTheOtherJoins)
{
    service.relayHost = "relay.test"; // so that the other player can advertise its match
    service.relayPort = 7001;
    StartService();
    // The other player, over plain form calls.
    onlinetest::Client rook(server->GetPort());
    ASSERT_TRUE(rook.Connected());
    const onlinetest::Reply rookLogin =
        rook.Post("/game/login/login", {{"accountName", "rook"}, {"password", "rook's own pass phrase"}});
    ASSERT_EQ(rookLogin.status, 200) << ServiceLog();
    const std::string rookSession = rookLogin.body.substr(rookLogin.body.find('"') + 1, 32);
    ASSERT_EQ(rook.Post("/game/login/selectProfile", {{"sessionID", rookSession}, {"profilename", "rook"}}).status,
              200);
    OnlineService::ProfileRow rookRow;
    std::string reason;
    ASSERT_TRUE(store.FindProfile("rook", rookRow, reason)) << reason;
    const int64_t rookId = rookRow.id;

    StartClient(Address("http"));
    ASSERT_TRUE(LogInAndSelect(kAccount, kPassword)) << ServiceLog();
    // From here the clocks step: the client polls more than ten seconds apart.
    Corvex::TestClock clock(GetTimeMS() + 1, static_cast<int64_t>(std::time(nullptr)));
    Corvex::LocalProfileInfo local;
    ASSERT_TRUE(Account().GetLocalProfile(local));
    const int64_t walkerId = local.profile.profileId;
    LoopbackAutomatchNeighbours::Seen seen;
    Corvex::WorldwideAutomatchService& automatch = manager->GetAutomatchService();
    automatch.SetNeighbours(std::make_unique<LoopbackAutomatchNeighbours>(seen));
    manager->SetClientSetting(Corvex::WorldwideAutomatchService::kAutomatchPasswordSetting, "loop-Pw");

    NetworkArray<Corvex::AutomatchRequestInfo> requests;
    Corvex::AutomatchRequestInfo request;
    request.matchType = 1;
    request.factionId = 0;
    Corvex::AutomatchRaceInfo race;
    race.profileId = walkerId;
    race.raceId = 1;
    request.raceInfos.PushBack(race);
    requests.PushBack(request);
    auto rookStart = [&] {
        return ReadAutomatchPoll(
            rook.Post("/game/automatch/startpolling", {{"sessionID", rookSession},
                                                       {"matchTypes", "[1]"},
                                                       {"factionIDs", "[0]"},
                                                       {"raceInfoKey", "[0]"},
                                                       {"raceInfoProfileID", "[" + std::to_string(rookId) + "]"},
                                                       {"raceInfoRaceID", "[2]"},
                                                       {"options", "[\"\"]"},
                                                       {"partySessionID", "1"}}));
    };
    // The stepped clocks follow the frames, so that the calls go on.
    auto pump = [&](const std::function<bool()>& done) {
        return PumpUntil([&] {
            clock.Advance(5);
            return done();
        });
    };
    auto pollAgain = [&](const std::function<bool()>& done) {
        clock.Advance(11'000);
        return pump(done);
    };

    // The client searches first and waits longest: it is named host.
    ASSERT_TRUE(automatch.StartPolling(500, requests));
    ASSERT_TRUE(pump([&] { return automatch.GetAutomatchPollID() != -1; })) << ServiceLog();
    const Corvex::AutomatchPollEvent::Info rookFirst = rookStart();
    EXPECT_EQ(rookFirst.hostProfileId, walkerId);
    EXPECT_EQ(rookFirst.matchId, 0); // the host has not hosted yet
    ASSERT_TRUE(pollAgain([&] { return !seen.hostedMaps.empty(); })) << ServiceLog();
    EXPECT_EQ(seen.hostedMaps[0], u"Crater");
    // A match this client's session does not advertise: the service refuses
    // to send the joiner there, and the client's search ends.
    seen.session = 7'000'000'123;
    automatch.OnHostComplete(true);
    ASSERT_TRUE(pump([&] { return !automatch.IsPolling(); })) << ServiceLog();
    EXPECT_NE(ServiceLog().find("names a match the caller does not advertise"), std::string::npos) << ServiceLog();
    const Corvex::AutomatchPollEvent::Info rookAfter = ReadAutomatchPoll(
        rook.Post("/game/automatch/polling",
                  {{"sessionID", rookSession}, {"pollID", std::to_string(rookFirst.automatchPollId)}}));
    EXPECT_EQ(rookAfter.matchId, 0);
    EXPECT_EQ(rook.Post("/game/automatch/stoppolling", {{"sessionID", rookSession}}).status, 200);

    // Now the other searches first: it hosts, the client joins its match.
    const Corvex::AutomatchPollEvent::Info rookSecond = rookStart();
    seen.session = -1;
    ASSERT_TRUE(automatch.StartPolling(500, requests));
    ASSERT_TRUE(pump([&] { return automatch.GetAutomatchPollID() != -1; })) << ServiceLog();
    EXPECT_TRUE(seen.joined.empty()); // the host has not reported its match yet
    const std::string rookProfile = std::to_string(rookId);
    onlinetest::Params hostParams =
        onlinetest::HostParams({.host = rookProfile,
                                .map = "Crater",
                                .matchType = 1,
                                .race = 2,
                                .version = onlinetest::ModVersionParams("g", "1", "r", "0", "0", "0")});
    hostParams.insert(hostParams.begin(), {"sessionID", rookSession});
    const onlinetest::Reply hosted = rook.Post("/game/advertisement/host", hostParams);
    ASSERT_EQ(hosted.body.rfind("[0,", 0), 0u) << hosted.status << " " << hosted.body;
    const int64_t rookMatch = std::strtoll(hosted.body.c_str() + 3, nullptr, 10);
    EXPECT_EQ(rook.Post("/game/automatch/updateStatus", {{"sessionID", rookSession},
                                                         {"myPollID", std::to_string(rookSecond.automatchPollId)},
                                                         {"matchID", std::to_string(rookMatch)},
                                                         {"result", "1"}})
                  .status,
              200);
    ASSERT_TRUE(pollAgain([&] { return !seen.joined.empty(); })) << ServiceLog();
    EXPECT_EQ(seen.joined[0].matchId, rookMatch);
    EXPECT_EQ(seen.joined[0].hostProfileId, rookId);
    automatch.SetNeighbours(nullptr);
}

// What the relationship and clan listeners hear: "<category>.<code> <result
// or the record's profile ID>" for each event, and the last presence type a
// presence event carried.
class SocialEvents final : public Corvex::EventListener {
public:
    void OnEvent(const Corvex::Event& event) override
    {
        if (event.GetCategory() != 3 && event.GetCategory() != 19) return;
        std::string line = std::to_string(event.GetCategory()) + "." + std::to_string(event.GetCode());
        auto result = [&](const auto* e) {
            if (e != nullptr) line += " " + std::to_string(e->info.result);
        };
        auto record = [&](const auto* e) {
            if (e != nullptr) line += " " + std::to_string(e->relationship.profile.profileId);
        };
        result(dynamic_cast<const Corvex::AddFriendEvent*>(&event));
        result(dynamic_cast<const Corvex::AcceptFriendEvent*>(&event));
        result(dynamic_cast<const Corvex::SetPresenceEvent*>(&event));
        result(dynamic_cast<const Corvex::ClanCreateEvent*>(&event));
        result(dynamic_cast<const Corvex::ClanOfferMembershipEvent*>(&event));
        result(dynamic_cast<const Corvex::ClanAcceptOfferEvent*>(&event));
        record(dynamic_cast<const Corvex::AddFriendReceivedEvent*>(&event));
        record(dynamic_cast<const Corvex::AcceptFriendReceivedEvent*>(&event));
        record(dynamic_cast<const Corvex::FriendOnlineReceivedEvent*>(&event));
        if (const auto* presence = dynamic_cast<const Corvex::SetPresenceReceivedEvent*>(&event)) {
            record(presence);
            lastPresence = presence->relationship.presence.presenceType;
        }
        if (const auto* offer = dynamic_cast<const Corvex::ClanOfferMembershipUpdateReceivedEvent*>(&event)) {
            offeredClan = offer->info.offer.clan.clanID;
        }
        heard.push_back(line);
    }
    bool Heard(const std::string& line) const
    {
        for (const std::string& held : heard) {
            if (held == line) return true;
        }
        return false;
    }
    std::string All() const
    {
        std::string out;
        for (const std::string& line : heard) out += line + "; ";
        return out;
    }
    std::vector<std::string> heard;
    int32_t lastPresence = -1;
    int64_t offeredClan = -1;
};

// Walker asks rook to be friends; rook, at his next login, hears of it,
// accepts, founds a clan and invites walker. Walker, at his next login,
// finds rook among his friends and the offer waiting; rook signs in from
// elsewhere and starts a game, which walker sees as rook's presence; walker
// joins the clan.
TEST_F(ClientLoopbackTest, TwoPlayersBefriendEachOtherSeeTheirPresenceAndShareAClan)
{
    constexpr char16_t kRook[] = u"rook";
    constexpr char16_t kRookPassword[] = u"rook's own pass phrase";
    StartService();
    for (const char16_t* account : {kAccount, kRook}) { // the accounts are made at their first login
        StartClient(Address("http"));
        ASSERT_TRUE(LogIn(account, account == kRook ? kRookPassword : kPassword)) << ServiceLog();
        StopClient();
    }
    std::string reason;
    OnlineService::ProfileRow walker, rook;
    ASSERT_TRUE(store.FindProfile("walker", walker, reason)) << reason;
    ASSERT_TRUE(store.FindProfile("rook", rook, reason)) << reason;
    const std::string walkerId = std::to_string(walker.id);
    const std::string rookId = std::to_string(rook.id);

    StartClient(Address("http"));
    {
        SocialEvents events;
        ASSERT_TRUE(LogInAndSelect(kAccount, kPassword)) << ServiceLog();
        ASSERT_GE(manager->GetRelationshipInterface().AddFriend(kRook), 0);
        ASSERT_TRUE(PumpUntil([&] { return events.Heard("3.1 0"); })) << events.All() << ServiceLog();
    }
    StopClient();

    StartClient(Address("http"));
    {
        SocialEvents events; // the request may come before the profile is selected
        ASSERT_TRUE(LogInAndSelect(kRook, kRookPassword)) << ServiceLog();
        ASSERT_TRUE(PumpUntil([&] { return events.Heard("3.9 " + walkerId); })) << events.All() << ServiceLog();
        ASSERT_GE(manager->GetRelationshipInterface().AcceptFriend(walker.id), 0);
        ASSERT_TRUE(PumpUntil([&] { return events.Heard("3.2 0"); })) << events.All() << ServiceLog();
        Corvex::ClanInterface& clans = manager->GetClanInterface();
        ASSERT_GE(clans.Create(u"Tide", u"the first clan", 1, 0, 0, -1), 0);
        ASSERT_TRUE(PumpUntil([&] { return events.Heard("19.2 0"); })) << events.All() << ServiceLog();
        Corvex::ClanInfo clan;
        ASSERT_TRUE(clans.GetClanInfo(clan));
        EXPECT_EQ(std::u16string(clan.name.c_str(), clan.name.Length()), u"Tide");
        ASSERT_GE(clans.OfferMembership(int64_t{walker.id}), 0);
        ASSERT_TRUE(PumpUntil([&] { return events.Heard("19.6 0"); })) << events.All() << ServiceLog();
    }
    StopClient();

    StartClient(Address("http"));
    {
        SocialEvents events;
        ASSERT_TRUE(LogInAndSelect(kAccount, kPassword)) << ServiceLog();
        ASSERT_TRUE(PumpUntil([&] { return events.offeredClan != -1; })) << events.All() << ServiceLog();
        NetworkArray<Corvex::RelationshipInfo> friends;
        ASSERT_TRUE(manager->GetRelationshipInterface().GetRelationshipsByType(3, friends));
        ASSERT_EQ(friends.Count(), 1u);
        EXPECT_EQ(friends[0].profile.profileId, rook.id);
        EXPECT_EQ(friends[0].presence.presenceType, 0); // away

        // Rook signs in elsewhere and starts a game.
        onlinetest::Client elsewhere(static_cast<uint16_t>(server->GetPort()));
        const onlinetest::Reply signedIn =
            elsewhere.Post("/game/login/login", {{"accountName", "rook"}, {"password", "rook's own pass phrase"}});
        ASSERT_EQ(signedIn.status, 200) << signedIn.body;
        const std::string session = signedIn.body.substr(signedIn.body.find('"') + 1, 32);
        ASSERT_EQ(elsewhere.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", "rook"}}).status,
                  200);
        ASSERT_EQ(elsewhere
                      .Post("/game/relationship/setPresence",
                            {{"sessionID", session}, {"presenceType_id", "3"}, {"discoveredFriend", "0"}})
                      .status,
                  200);
        ASSERT_TRUE(PumpUntil([&] { return events.lastPresence == 3; })) << events.All() << ServiceLog();
        EXPECT_TRUE(events.Heard("3.16 " + rookId)) << events.All(); // came online
        Corvex::PresenceInfo presence;
        ASSERT_TRUE(manager->GetRelationshipInterface().GetProfilePresence(walker.id, rook.id, presence));
        EXPECT_EQ(presence.presenceType, 3);

        Corvex::ClanInterface& clans = manager->GetClanInterface();
        ASSERT_GE(clans.AcceptOffer(events.offeredClan), 0);
        ASSERT_TRUE(PumpUntil([&] { return events.Heard("19.8 0"); })) << events.All() << ServiceLog();
        NetworkArray<Corvex::ClanMemberInfo> members;
        ASSERT_TRUE(clans.GetClanMembers(members));
        ASSERT_EQ(members.Count(), 2u);
        EXPECT_EQ(members[0].profile.profileId, rook.id);
        NetworkArray<Corvex::RelationshipInfo> clanmates;
        ASSERT_TRUE(manager->GetRelationshipInterface().GetRelationshipsByType(2, clanmates));
        ASSERT_EQ(clanmates.Count(), 1u);
        EXPECT_EQ(clanmates[0].profile.profileId, rook.id);
    }
    StopClient();
    int64_t walkerClan = -1;
    int32_t rank = -1;
    ASSERT_TRUE(store.FindClanOfProfile(walker.id, walkerClan, rank, reason)) << reason;
    int64_t rookClan = -1;
    ASSERT_TRUE(store.FindClanOfProfile(rook.id, rookClan, rank, reason)) << reason;
    EXPECT_EQ(walkerClan, rookClan);
    EXPECT_NE(walkerClan, -1);
    server->Stop();
}

} // namespace
