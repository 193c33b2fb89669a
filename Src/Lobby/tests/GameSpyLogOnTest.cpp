// The internet lobby's log-on: what each outcome of the client's login and
// account creation reports to the forms, a log-on without a client, the
// passwordless naming of the set-up forms left alone, and "Remember me"'s token, asked for before the
// log-on is reported and handed out once, for the nickname that signed in.
#include "Src/Lobby/GameSpyLogOn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"
#include "Src/Lobby/LobbyEvents.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/LoginTokenJobs.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace {

class LogOnResults final : public Lobby::LobbyListener {
public:
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        if (event.GetCode() == LOE_LogInResult)
            codes.push_back(static_cast<const LobbyOutputEvent_LogInResult&>(event).value);
        if (event.GetCode() == LOE_LobbySystemConnectionResult)
            connections.push_back(static_cast<const LobbyOutputEvent_LobbySystemConnectionResult&>(event).result);
        if (event.GetCode() == LOE_SuggestNicknames) {
            const auto* names = static_cast<const LobbyOutputEvent_SuggestNicknames&>(event).names;
            suggestions.push_back(names != nullptr ? *names : std::vector<std::u16string>());
            suggestedAfter.push_back(codes.size()); // how many results came before
        }
    }
    std::vector<int32_t> codes;
    std::vector<int32_t> connections;
    std::vector<std::vector<std::u16string>> suggestions;
    std::vector<size_t> suggestedAfter;
};

Corvex::AccountLoginEvent LogOnLoginEvent(int32_t resultCode, int32_t result)
{
    Corvex::AccountLoginEvent event;
    event.info.resultCode = resultCode;
    event.info.result = result;
    return event;
}

class GameSpyLogOnTest : public ::testing::Test {
protected:
    void SetUp() override { lobby.AddListener(&results); }
    void TearDown() override
    {
        lobby.RemoveListener(&results);
        if (Corvex::NetworkManager::Instance() != nullptr) {
            DropJobs();
            Corvex::NetworkManager::Destroy();
        }
    }
    static void StartManager()
    {
        Corvex::NetworkSettings settings;
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    }
    // No service answers here: calls left go, so that the shutdown has none to wait for.
    static void DropJobs()
    {
        Corvex::NetworkManagerInternal* manager = Corvex::NetworkManagerInternal::InternalInstance();
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, nullptr, false);
        for (Corvex::AsyncJob* job : jobs) manager->GetCallDriver().RemoveJob(job);
    }
    static size_t Jobs(const char* name)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        Corvex::NetworkManagerInternal::InternalInstance()->GetCallDriver().GetJobs(jobs, name, false);
        return jobs.Count();
    }
    void LogOn(const char16_t* nick, const char16_t* password, int32_t create)
    {
        handler.HandleInputEvent(LobbyInputEvent_Initialise(nick, u"", password, create));
    }
    GameInfoApplication app;
    LobbyGameSpy lobby;
    LogOnResults results;
    // A handler of its own, driven directly (the lobby's own hears nothing
    // of these tests).
    GameSpyLogOnHandler handler{lobby};
};

TEST_F(GameSpyLogOnTest, WithoutAClientOrAPasswordNothingIsSent)
{
    struct Case {
        const char16_t* nick;
        const char16_t* password;
        int32_t code; // -1: nothing posted
    };
    const std::u16string longName(65, u'n');
    const Case cases[] = {
        {u"ann", u"", -1}, // the set-up forms naming the local player
        {u"ann", nullptr, -1}, {u"", u"pw", 2}, {longName.c_str(), u"pw", 2}, {u"ann", u"pw", 3}, // no online client
    };
    for (const Case& c : cases) {
        results.codes.clear();
        LogOn(c.nick, c.password, 0);
        EXPECT_EQ(results.codes, c.code < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.code});
        EXPECT_FALSE(handler.IsLoggingOn());
    }
}

TEST_F(GameSpyLogOnTest, LoginAndCreationOutcomes)
{
    StartManager();
    Corvex::AccountManagementCreateAccountEvent created;
    struct Case {
        int32_t create;
        int32_t createdCode; // -1: the call was answered
        int32_t createdResult;
        int32_t loginCode;
        int32_t loginResult;
        int32_t posted; // -1: still under way (the token is asked for)
    };
    const Case cases[] = {
        {0, 0, 0, -1, 1, 2},                                             // wrong password
        {0, 0, 0, -3, -1, 4},                                            // timed out
        {0, 0, 0, -4, -1, 3},                                            // service away
        {1, -1, 1, 0, 0, 6},                                             // name taken
        {1, -1, 2, 0, 0, 7},  {1, -1, 3, 0, 0, 7},  {1, -1, 4, 0, 0, 8}, // the password refused
        {1, -3, -1, 0, 0, 4}, {1, -1, 0, -1, 1, 2},                      // made, then the login refused
        {0, 0, 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.create << "/" << c.createdResult << "/" << c.loginResult);
        results.codes.clear();
        LogOn(u"ann", u"ann pw", c.create);
        ASSERT_TRUE(handler.IsLoggingOn());
        if (c.create != 0) {
            Corvex::AccountManagementCreateAccountEvent event;
            event.info.resultCode = c.createdCode;
            event.info.result = c.createdResult;
            handler.OnClientEvent(LogOnLoginEvent(-1, 0)); // not yet: the account comes first
            handler.OnClientEvent(event);
        }
        if (handler.IsLoggingOn()) handler.OnClientEvent(LogOnLoginEvent(c.loginCode, c.loginResult));
        const std::vector<int32_t> expected = c.posted < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.posted};
        EXPECT_EQ(results.codes, expected);
        EXPECT_EQ(handler.IsLoggingOn(), c.posted < 0);
    }
    EXPECT_EQ(Jobs("IssueLoginTokenAsync"), 1u);
    EXPECT_EQ(GetOnlineLoginTokens(), &handler);
}

// A taken name: the result that opens the nickname form comes first, then
// the service's suggestions for its list, as many and as long as the form
// holds; empty ones are dropped.
TEST_F(GameSpyLogOnTest, ATakenNameBringsTheServicesSuggestionsAfterItsResult)
{
    StartManager();
    const std::u16string longest(20, u'n');
    const std::u16string tooLong(21, u'n');
    struct Case {
        const char* what;
        std::vector<std::u16string> offered;
        std::vector<std::u16string> listed;
    };
    const Case cases[] = {
        {"three names", {u"ann1", u"ann2", u"ann3"}, {u"ann1", u"ann2", u"ann3"}},
        {"none (an older service)", {}, {}},
        {"too long or empty ones dropped", {longest, tooLong, u""}, {longest}},
        {"no more than eight",
         {u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7", u"a8", u"a9"},
         {u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7", u"a8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        results.codes.clear();
        results.suggestions.clear();
        results.suggestedAfter.clear();
        LogOn(u"ann", u"ann pw", 1);
        Corvex::AccountManagementCreateAccountEvent taken;
        taken.info.resultCode = -1;
        taken.info.result = 1;
        for (const std::u16string& name : c.offered)
            taken.info.suggestedNames.PushBack(Corvex::WideString(name.c_str()));
        handler.OnClientEvent(taken);
        EXPECT_EQ(results.codes, std::vector<int32_t>{6});
        EXPECT_EQ(results.suggestedAfter, std::vector<size_t>{1});
        ASSERT_EQ(results.suggestions.size(), 1u);
        EXPECT_EQ(results.suggestions[0], c.listed);
        EXPECT_FALSE(handler.IsLoggingOn());
    }
}

// A login that selected no profile selects the account's first one before
// the log-on is done: without it the lobby's rooms and games are refused.
TEST_F(GameSpyLogOnTest, ALoginWithoutAProfileSelectsTheAccountsFirst)
{
    StartManager();
    struct Case {
        int32_t selectedCode; // -1: the call was answered
        int32_t selectedResult;
        int32_t posted; // -1: still under way (the token is asked for)
    };
    const Case cases[] = {{-1, 2, 2}, {-3, -1, 4}, {-4, -1, 3}, {-1, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.selectedCode << "/" << c.selectedResult);
        results.codes.clear();
        DropJobs();
        LogOn(u"ann", u"ann pw", 0);
        Corvex::AccountLoginEvent login = LogOnLoginEvent(-1, 0);
        Corvex::LocalProfileInfo profile;
        profile.profile.profileId = 7;
        profile.profile.alias = Corvex::WideString(u"ann");
        login.info.account.profiles.PushBack(profile);
        handler.OnClientEvent(login);
        EXPECT_TRUE(handler.IsLoggingOn());
        EXPECT_TRUE(results.codes.empty());
        EXPECT_EQ(Jobs("IssueLoginTokenAsync"), 0u);   // the profile first
        handler.OnClientEvent(LogOnLoginEvent(-1, 0)); // no second login
        Corvex::AccountSelectProfileEvent selected;
        selected.info.resultCode = c.selectedCode;
        selected.info.result = c.selectedResult;
        handler.OnClientEvent(selected);
        EXPECT_EQ(results.codes, c.posted < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.posted});
        EXPECT_EQ(handler.IsLoggingOn(), c.posted < 0);
        EXPECT_EQ(Jobs("IssueLoginTokenAsync"), c.posted < 0 ? 1u : 0u);
        if (handler.IsLoggingOn()) handler.OnClientEvent(selected); // a late answer changes nothing
        EXPECT_EQ(Jobs("IssueLoginTokenAsync"), c.posted < 0 ? 1u : 0u);
    }
}

TEST_F(GameSpyLogOnTest, TheTokenIsAskedForFirstAndHandedOutOnce)
{
    StartManager();
    for (const char* reply : {"", "[0,\"0a1b2c\"]"}) { // a failed call, then a token
        SCOPED_TRACE(reply);
        results.codes.clear();
        LogOn(u"ann", u"ann pw", 0);
        handler.OnClientEvent(LogOnLoginEvent(-1, 0));
        EXPECT_TRUE(handler.IsLoggingOn());
        EXPECT_TRUE(results.codes.empty()); // waits for the token
        Corvex::NetworkManager::Instance()->DispatchEvents();
        NetworkArray<Corvex::AsyncJob*> jobs;
        Corvex::NetworkManagerInternal::InternalInstance()->GetCallDriver().GetJobs(jobs, "IssueLoginTokenAsync",
                                                                                    false);
        ASSERT_EQ(jobs.Count(), 1u);
        auto* job = dynamic_cast<Corvex::WorldwideLoginTokenAsync*>(jobs[0]);
        ASSERT_NE(job, nullptr);
        if (*reply == '\0') {
            job->GetCallContext().SetFailure(Corvex::CallManager::Call::kResultKindCode, "refused", -5);
        } else {
            job->GetCallContext().SetResponse(Corvex::NarrowString(reply));
        }
        Corvex::NetworkManager::Instance()->DispatchEvents();
        EXPECT_EQ(results.codes, std::vector<int32_t>{0});
        EXPECT_FALSE(handler.IsLoggingOn());
    }
    EXPECT_EQ(GetOnlineLoginTokens(), &handler);
    EXPECT_EQ(handler.IssueToken(u"bob"), u""); // not who signed in
    EXPECT_EQ(handler.IssueToken(u"ann"), u"0a1b2c");
    EXPECT_EQ(handler.IssueToken(u"ann"), u""); // once
    // Revoking sends only what can be a token of the service.
    handler.RevokeToken(u"\u00e9t\u00e9");
    EXPECT_EQ(Jobs("RevokeLoginTokenAsync"), 0u);
    handler.RevokeToken(u"0a1b2c");
    EXPECT_EQ(Jobs("RevokeLoginTokenAsync"), 1u);
}

// The connecting popup hears once whether there is a service to log on to.
TEST_F(GameSpyLogOnTest, TheFirstThinkTellsWhetherAServiceIsThere)
{
    struct Case {
        bool client;
        const char* service; // null: none named
        int32_t result;
    };
    const Case cases[] = {{false, nullptr, 1}, {true, nullptr, 1}, {true, "http://127.0.0.1:1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        if (c.client) {
            Corvex::NetworkSettings settings;
            const char* argv[] = {"gravetide", "-onlineService", c.service};
            ASSERT_NE(Corvex::NetworkManager::Create(settings, c.service != nullptr ? 3 : 0,
                                                     c.service != nullptr ? argv : nullptr),
                      nullptr);
        }
        results.connections.clear();
        GameSpyLogOnHandler fresh(lobby);
        fresh.HandleInputEvent(LobbyInputEvent_Think());
        fresh.HandleInputEvent(LobbyInputEvent_Think());
        EXPECT_EQ(results.connections, std::vector<int32_t>{c.result});
        if (c.client) {
            DropJobs();
            Corvex::NetworkManager::Destroy();
        }
    }
}

} // namespace
