// The account-management calls on the call handler itself (no sockets):
// each call's results and refusals as a table, read back with the online
// client's own readers (a result outside the client's range would read as
// its fallback and fail here), with what the logs must never hold.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/NewsContent.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"
#include "tools/OnlineService/tests/TicketSigner.h"

// Named, so that its helpers stay apart from the other test files' in a
// unity build.
namespace accountmanagement {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;
using onlinetest::TicketFields;
using onlinetest::TicketSigner;

constexpr const char* kPath = "/game/accountmanagement/";
constexpr const char* kAlicePassword = "alice's pass word";
constexpr uint64_t kSteamId = 76561198000000042ull;
constexpr const char* kSteamName = "/steam/76561198000000042";

std::string Utf8(const Corvex::WideString& wide)
{
    Corvex::NarrowString narrow;
    wide.ToUtf8(narrow);
    return std::string(narrow.Data(), narrow.Length());
}

template <typename Info>
Info Read(const WebReply& reply)
{
    Info info;
    Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
    EXPECT_EQ(reply.status, 200u) << reply.body;
    EXPECT_TRUE(info.ReadJson(stream)) << reply.body;
    EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << reply.body;
    return info;
}

struct Login {
    int32_t result = -1;
    std::string sessionId;
    int64_t accountId = -1;
    std::string accountName;
    std::vector<std::string> profiles;
    int64_t selected = -1;
};

// The login reply through the client's readers, as far as these tests
// look: result, session, account, profiles and the selected profile's ID.
Login ReadLogin(const std::string& body)
{
    namespace forms = Corvex::ReplyForms;
    Login login;
    Corvex::JsonStream::ReadStream stream(body.data(), uint32_t(body.size()), true);
    Corvex::NarrowString session;
    Corvex::AccountInfo account;
    NetworkArray<Corvex::ProfileInfo> profiles;
    int32_t value = 0;
    Corvex::WideString text;
    NetworkArray<Corvex::AvatarCategory> categories;
    NetworkArray<Corvex::ClientSettingItem> settings;
    int32_t selectResult = 0;
    Corvex::ProfileInfo selected;
    Corvex::RelationshipLists relationships;
    NetworkArray<Corvex::MatchStats> stats;
    Corvex::ClanInfoFull clan;
    NetworkArray<Corvex::ClanOfferInfo> offers;
    Corvex::NarrowString narrow;
    const bool read = forms::ReadReply(stream, [&] {
        return forms::ReadInt32(stream, login.result) && forms::ReadString(stream, session) &&
               forms::ReadRecord(stream, account) &&
               stream.ReadField([&] { return stream.ReadProfileInfoArray(profiles, true); }) &&
               forms::ReadInt32(stream, value) && forms::ReadWString(stream, text) &&
               forms::ReadList(stream, categories) && forms::ReadList(stream, settings) &&
               forms::ReadReply(stream, [&] {
                   return forms::ReadInt32(stream, selectResult) && forms::ReadRecord(stream, selected) &&
                          forms::ReadRecord(stream, relationships) &&
                          stream.ReadField([&] { return stream.ReadMatchStatsArray(stats, true); }) &&
                          forms::ReadRecord(stream, clan) && forms::ReadList(stream, offers) &&
                          forms::ReadString(stream, narrow);
               });
    });
    EXPECT_TRUE(read) << body;
    login.sessionId.assign(session.Data(), session.Length());
    login.accountId = account.accountID;
    login.accountName = Utf8(account.accountName);
    for (const Corvex::ProfileInfo& profile : profiles) login.profiles.push_back(Utf8(profile.alias));
    login.selected = selected.profileId;
    return login;
}

class AccountManagementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.passwordIterations = 1000; // the tests' hashes need no real cost
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.newsCallBurst = 0;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        auto tickets = std::make_shared<OnlineService::TicketVerifier>();
        std::string reason;
        ASSERT_TRUE(tickets->SetPublicKeyPem(signer.PublicKeyPem(), reason)) << reason;
        tickets->SetAppId(480);
        settings.platformTickets = tickets;
        OpenStore();
        AddAccount("alice", kAlicePassword);
        AddAccount("bob", "bob pw");
        MakeHandler();
    }

    void OpenStore()
    {
        handler.reset();
        store = std::make_unique<OnlineService::SqliteStore>();
        std::string reason;
        ASSERT_TRUE(store->Open(folder.File("online.sqlite"), reason)) << reason;
    }
    void MakeHandler() { handler = std::make_unique<OnlineService::CallHandler>(*store, settings); }
    void AddAccount(const std::string& name, const std::string& password)
    {
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        std::string reason;
        ASSERT_TRUE(OnlineService::HashPassword(password, 1000, record));
        ASSERT_TRUE(store->AddAccount(name, record, account, reason)) << reason;
    }

    WebReply Call(const std::string& path, const Params& params, const std::string& peer = "127.0.0.1")
    {
        WebReply answer;
        int answers = 0;
        handler->Handle({"POST", path, onlinetest::FormEncode(params), peer}, OnlineService::Clock::now(),
                        [&](WebReply reply) {
                            answer = std::move(reply);
                            ++answers;
                        });
        EXPECT_EQ(answers, 1) << path;
        return answer;
    }
    WebReply Manage(const std::string& call, const Params& params) { return Call(kPath + call, params); }
    Login LogIn(const std::string& name, const std::string& password)
    {
        return ReadLogin(Call("/game/login/login", {{"accountName", name}, {"password", password}}).body);
    }
    std::string SignIn(const std::string& name, const std::string& password)
    {
        const Login login = LogIn(name, password);
        EXPECT_EQ(login.result, 0) << name;
        return login.sessionId;
    }
    Login PlatformLogin(const TicketFields& fields = TicketFields{}, const std::string& alias = "Persona")
    {
        return ReadLogin(
            Call("/game/login/platformlogin",
                 {{"auth", signer.Ticket(fields)}, {"alias", alias}, {"platformUserID", std::to_string(fields.userId)}})
                .body);
    }
    void Select(const std::string& session, const std::string& profile)
    {
        ASSERT_EQ(Call("/game/login/selectProfile", {{"sessionID", session}, {"profilename", profile}}).status, 200u);
    }
    // The profiles of the account, as a new login lists them.
    std::vector<std::string> ProfilesOf(const std::string& name, const std::string& password)
    {
        return LogIn(name, password).profiles;
    }
    // Nothing in the log that a client gave as a secret or a person's data.
    void ExpectNotLogged(const std::vector<std::string>& values)
    {
        for (const std::string& value : values) {
            if (value.empty()) continue;
            EXPECT_EQ(log.find(value), std::string::npos) << value << " in\n" << log;
        }
    }

    TempFolder folder{"accountmanagement"};
    TicketSigner signer;
    std::string log;
    OnlineService::ServiceSettings settings;
    std::unique_ptr<OnlineService::SqliteStore> store;
    std::unique_ptr<OnlineService::CallHandler> handler;
};

Params CreateParams(const std::string& name, const std::string& password, const std::string& country = "DE",
                    const std::string& realName = "Carol Example", const std::string& spam = "1")
{
    return {{"accountName", name}, {"password", password}, {"country", country}, {"realName", realName},
            {"spamAllowed", spam}, {"title", "gravetide"}, {"language", "en"},   {"clientLibVersion", "18"}};
}

TEST_F(AccountManagementTest, CreateAccountMakesAPasswordAccountUnderTheLoginsRules)
{
    // A profile of Alice's holds a name no new account may take either.
    const std::string alice = SignIn("alice", kAlicePassword);
    ASSERT_EQ(Read<Corvex::AccountManagementCreateProfileEvent::Info>(
                  Manage("createProfile", {{"sessionID", alice}, {"profileName", "Ally"}}))
                  .result,
              0);
    struct Case {
        const char* name;
        Params params;
        int32_t result;
    };
    const std::string longest(64, 'n');
    const Case cases[] = {
        {"a new name", CreateParams("carol", "carol's secret"), 0},
        {"64 bytes and the longest password", CreateParams(longest, std::string(256, 'p')), 0},
        {"UTF-8, no details", CreateParams("d\xc3\xa9sir\xc3\xa9", "pw", "", "", "0"), 0},
        {"an account's name in other case", CreateParams("ALICE", "pw"), 1},
        {"a profile's alias", CreateParams("ally", "pw"), 1},
        {"empty", CreateParams("", "pw"), 2},
        {"65 bytes", CreateParams(std::string(65, 'n'), "pw"), 2},
        {"a control character", CreateParams("car\tol", "pw"), 2},
        {"not UTF-8", CreateParams("car\xffol", "pw"), 2},
        {"a platform name", CreateParams("/steam/1", "pw"), 3},
        {"an empty password", CreateParams("erin", ""), 4},
        {"a password over 256 bytes", CreateParams("erin", std::string(257, 'p')), 4},
        {"a three-letter country", CreateParams("erin", "pw", "DEU"), 5},
        {"a real name over 128 bytes", CreateParams("erin", "pw", "DE", std::string(129, 'r')), 5},
        {"a spam flag that is not 0 or 1", CreateParams("erin", "pw", "DE", "Erin", "2"), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const auto info = Read<Corvex::AccountManagementCreateAccountEvent::Info>(Manage("createAccount", c.params));
        EXPECT_EQ(info.result, c.result);
        const std::string& name = c.params[0].second;
        const std::string& password = c.params[1].second;
        if (c.result == 0) {
            // The new account signs in with its password and has one profile of its name.
            EXPECT_GT(info.account.accountID, 0);
            EXPECT_EQ(Utf8(info.account.accountName), name);
            const Login login = LogIn(name, password);
            EXPECT_EQ(login.result, 0);
            EXPECT_EQ(login.accountId, info.account.accountID);
            EXPECT_EQ(login.profiles, std::vector<std::string>{name});
            EXPECT_NE(log.find("' made"), std::string::npos) << log;
        } else {
            EXPECT_EQ(info.account.accountID, -1);
        }
        ExpectNotLogged({password, "Carol Example"});
    }
    // Alice is as she was.
    EXPECT_EQ(LogIn("alice", kAlicePassword).profiles, (std::vector<std::string>{"alice", "Ally"}));
    EXPECT_EQ(Manage("createAccount", {{"accountName", "frank"}}).status, 400u);
}

// A taken name is answered with up to three free names of it and a
// number, each looked up among the accounts and the profiles (in any case)
// and short enough for the nickname edit (20 UTF-16 units); every other
// answer carries none, as before.
TEST_F(AccountManagementTest, ATakenNameIsAnsweredWithFreeNamesMadeOfIt)
{
    AddAccount("alice1", "pw");
    AddAccount("ALICE3", "pw");
    const std::string alice = SignIn("alice", kAlicePassword);
    ASSERT_EQ(Read<Corvex::AccountManagementCreateProfileEvent::Info>(
                  Manage("createProfile", {{"sessionID", alice}, {"profileName", "Alice4"}}))
                  .result,
              0);
    const std::string twenty(20, 'n');
    std::string wide; // twenty two-byte characters
    for (int i = 0; i < 20; ++i) wide += "\xc3\xa9";
    AddAccount(twenty, "pw");
    AddAccount(wide, "pw");
    AddAccount("x1", "pw");
    for (int n = 2; n <= 11; ++n) AddAccount("x" + std::to_string(n), "pw");
    AddAccount("x", "pw");
    struct Case {
        const char* what;
        std::string name;
        int32_t result;
        std::vector<std::string> suggested;
    };
    const std::string cut(19, 'n');
    const std::string wideCut = wide.substr(0, wide.size() - 2);
    const Case cases[] = {
        {"the taken ones skipped, accounts and profiles alike", "alice", 1, {"alice2", "alice5", "alice6"}},
        {"the same in other case", "Alice", 1, {"Alice2", "Alice5", "Alice6"}},
        {"a long name cut to leave room", twenty, 1, {cut + "1", cut + "2", cut + "3"}},
        {"cut by characters, not bytes", wide, 1, {wideCut + "1", wideCut + "2", wideCut + "3"}},
        {"only what the tries find free", "x", 1, {"x12"}},
        {"a free name: made, nothing suggested", "carol", 0, {}},
        {"an invalid name: nothing suggested", "", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WebReply reply = Manage("createAccount", CreateParams(c.name, "a secret"));
        const auto info = Read<Corvex::AccountManagementCreateAccountEvent::Info>(reply);
        EXPECT_EQ(info.result, c.result);
        std::vector<std::string> suggested;
        for (const Corvex::WideString& name : info.suggestedNames) {
            suggested.push_back(Utf8(name));
            EXPECT_LE(name.Length(), 20u);
        }
        EXPECT_EQ(suggested, c.suggested) << reply.body;
        ExpectNotLogged({"a secret"});
    }
    // A suggestion is free indeed: an account is made with it.
    EXPECT_EQ(Read<Corvex::AccountManagementCreateAccountEvent::Info>(
                  Manage("createAccount", CreateParams("alice2", "another secret")))
                  .result,
              0);
}

TEST_F(AccountManagementTest, CreateAccountCountsWithThePeersLogins)
{
    settings.loginBurst = 2;
    settings.loginsPerSecond = 0.001;
    MakeHandler();
    const std::string path = std::string(kPath) + "createAccount";
    EXPECT_EQ(
        Read<Corvex::AccountManagementCreateAccountEvent::Info>(Call(path, CreateParams("carol", "pw"), "10.0.0.7"))
            .result,
        0);
    EXPECT_EQ(
        ReadLogin(Call("/game/login/login", {{"accountName", "carol"}, {"password", "pw"}}, "10.0.0.7").body).result,
        0);
    const WebReply over = Call(path, CreateParams("dave", "pw"), "10.0.0.7");
    EXPECT_EQ(over.status, 429u);
    EXPECT_EQ(over.failureCode, 5);
    // Another address has its own.
    EXPECT_EQ(
        Read<Corvex::AccountManagementCreateAccountEvent::Info>(Call(path, CreateParams("dave", "pw"), "10.0.0.8"))
            .result,
        0);
}

TEST_F(AccountManagementTest, PlatformUserNamesItsAccountOrLinksItToANamedOne)
{
    // createSSOAccount: the platform account itself gets the name and the
    // password (so the client's record of it is replaced: same ID).
    const Login platform = PlatformLogin();
    ASSERT_EQ(platform.result, 0);
    ASSERT_EQ(Read<Corvex::AccountManagementSetAccountDetailsEvent::Info>(
                  Manage("setAccountDetails", {{"email", "one@example.org"}, {"sessionID", platform.sessionId}}))
                  .result,
              0);
    auto made = Read<Corvex::AccountManagementCreateAccountEvent::Info>(Manage("createSSOAccount", [&] {
        Params params = CreateParams("Player One", "one's secret");
        params.emplace_back("sessionID", platform.sessionId);
        return params;
    }()));
    EXPECT_EQ(made.result, 0);
    EXPECT_EQ(made.account.accountID, platform.accountId);
    EXPECT_EQ(Utf8(made.account.accountName), "Player One");
    const Login byPassword = LogIn("player one", "one's secret");
    EXPECT_EQ(byPassword.result, 0);
    EXPECT_EQ(byPassword.accountId, platform.accountId);
    EXPECT_EQ(byPassword.profiles, std::vector<std::string>{kSteamName});
    const Login again = PlatformLogin();
    EXPECT_EQ(again.accountId, platform.accountId);
    EXPECT_EQ(again.selected, platform.selected);
    // Its e-mail address stays.
    EXPECT_EQ(Utf8(Read<Corvex::AccountManagementGetAccountDetailsEvent::Info>(
                       Manage("getAccountDetails", {{"sessionID", again.sessionId}}))
                       .details.email),
              "one@example.org");

    // Refusals: named already, a password account, no session.
    struct Refusal {
        const char* name;
        std::string session;
        int32_t result;
        unsigned status = 200;
    };
    const Refusal refusals[] = {
        {"named already", again.sessionId, 6},
        {"a password account", SignIn("bob", "bob pw"), 6},
        {"no session", "", -1, 401},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        Params params = CreateParams("Other", "pw");
        params.emplace_back("sessionID", r.session);
        const WebReply reply = Manage("createSSOAccount", params);
        EXPECT_EQ(reply.status, r.status);
        if (r.status == 200) {
            EXPECT_EQ(Read<Corvex::AccountManagementCreateAccountEvent::Info>(reply).result, r.result);
        }
    }

    // linkSSOAccount: a second platform user binds itself to Alice.
    TicketFields second;
    second.userId = 1234;
    const Login other = PlatformLogin(second, "Second");
    ASSERT_EQ(other.result, 0);
    struct Case {
        const char* name;
        std::string session;
        std::string account;
        std::string password;
        int32_t result;
    };
    const std::string bob = SignIn("bob", "bob pw");
    const Case cases[] = {
        {"a wrong password", other.sessionId, "alice", "not her secret", 1},
        {"no such account", other.sessionId, "nobody", "pw", 1},
        {"a platform account", other.sessionId, kSteamName, "", 1},
        {"an account bound already", other.sessionId, "Player One", "one's secret", 3},
        {"from a password account", bob, "alice", kAlicePassword, 2},
        {"Alice with her password", other.sessionId, "ALICE", kAlicePassword, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const auto info = Read<Corvex::AccountManagementLinkAccountEvent::Info>(Manage(
            "linkSSOAccount",
            {{"accountName", c.account}, {"password", c.password}, {"country", "DE"}, {"sessionID", c.session}}));
        EXPECT_EQ(info.result, c.result);
        ExpectNotLogged({c.password});
    }
    // Alice now has the platform user's profile, and the platform login signs in to her account with it selected.
    const Login linked = PlatformLogin(second, "Second");
    EXPECT_EQ(linked.accountName, "alice");
    EXPECT_EQ(linked.profiles, (std::vector<std::string>{"alice", "/steam/1234"}));
    EXPECT_EQ(linked.selected, other.selected);
    EXPECT_EQ(LogIn("alice", kAlicePassword).profiles, (std::vector<std::string>{"alice", "/steam/1234"}));
}

TEST_F(AccountManagementTest, LinkingRefusesMoreThanEightProfilesTogether)
{
    const std::string alice = SignIn("alice", kAlicePassword);
    for (int i = 1; i < 8; ++i) {
        ASSERT_EQ(Read<Corvex::AccountManagementCreateProfileEvent::Info>(
                      Manage("createProfile", {{"sessionID", alice}, {"profileName", "a" + std::to_string(i)}}))
                      .result,
                  0);
    }
    const Login platform = PlatformLogin();
    EXPECT_EQ(Read<Corvex::AccountManagementLinkAccountEvent::Info>(
                  Manage("linkSSOAccount",
                         {{"accountName", "alice"}, {"password", kAlicePassword}, {"sessionID", platform.sessionId}}))
                  .result,
              4);
    EXPECT_EQ(PlatformLogin().accountId, platform.accountId);
}

TEST_F(AccountManagementTest, SyncAppIdsChecksTheTicketOfTheAccountsPlatformUser)
{
    const Login platform = PlatformLogin();
    const std::string bob = SignIn("bob", "bob pw");
    TicketFields otherUser;
    otherUser.userId = 99;
    TicketFields otherApp;
    otherApp.appId = 481;
    const TicketSigner stranger;
    struct Case {
        const char* name;
        std::string session;
        std::string auth;
        int32_t result;
        const char* logLine;
    };
    const Case cases[] = {
        {"the user's own ticket", platform.sessionId, signer.Ticket(TicketFields{}), 0, "synced its application IDs"},
        {"no ticket", platform.sessionId, "", 1, "no ticket"},
        {"another user's ticket", platform.sessionId, signer.Ticket(otherUser), 1, "not the account's platform user"},
        {"another application's", platform.sessionId, signer.Ticket(otherApp), 1, "could not sync"},
        {"a stranger's signature", platform.sessionId, stranger.Ticket(TicketFields{}), 1, "could not sync"},
        {"a password account", bob, signer.Ticket(TicketFields{}), 1, "not the account's platform user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(Read<Corvex::AccountManagementSyncAppIDsEvent::Info>(
                      Manage("syncAppIds", {{"accountType", "STEAM"}, {"auth", c.auth}, {"sessionID", c.session}}))
                      .result,
                  c.result);
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        ExpectNotLogged({c.auth.substr(0, 16)});
    }
    // Without a ticket key the check is not offered.
    settings.platformTickets.reset();
    MakeHandler();
    const std::string again = SignIn("bob", "bob pw");
    EXPECT_EQ(Read<Corvex::AccountManagementSyncAppIDsEvent::Info>(
                  Manage("syncAppIds", {{"auth", signer.Ticket(TicketFields{})}, {"sessionID", again}}))
                  .result,
              1);
}

TEST_F(AccountManagementTest, TermsAreTheOperatorsTextWithoutASession)
{
    auto terms = Read<Corvex::AccountManagementGetTermsAndConditionsEvent::Info>(Manage("getTermsAndConditions", {}));
    EXPECT_EQ(terms.result, 1);
    EXPECT_EQ(Utf8(terms.terms), "");
    std::string reason;
    ASSERT_TRUE(OnlineService::ParseTermsFile("Terms\r\n\n\tPlay fair \xc3\xa9.\n", settings.terms, reason)) << reason;
    MakeHandler();
    terms = Read<Corvex::AccountManagementGetTermsAndConditionsEvent::Info>(Manage("getTermsAndConditions", {}));
    EXPECT_EQ(terms.result, 0);
    EXPECT_EQ(Utf8(terms.terms), "Terms\n\n\tPlay fair \xc3\xa9.\n");
}

TEST(TermsFileTest, ReadsTheTextOrRefusesItWhole)
{
    struct Case {
        const char* name;
        std::string text;
        bool read;
        std::string terms;
    };
    const Case cases[] = {
        {"empty", "", true, ""},
        {"lines, tabs and a last line without an end", "a\r\nb\tc", true, "a\nb\tc"},
        {"64 KiB", std::string(64 * 1024, 't'), true, std::string(64 * 1024, 't')},
        {"over 64 KiB", std::string(64 * 1024 + 1, 't'), false, ""},
        {"a control character", "a\n\x07", false, ""},
        {"a lone carriage return", "a\rb", false, ""},
        {"not UTF-8", "\xc3(", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string terms = "before", reason;
        EXPECT_EQ(OnlineService::ParseTermsFile(c.text, terms, reason), c.read);
        EXPECT_EQ(terms, c.read ? c.terms : "before");
        if (!c.read) {
            EXPECT_FALSE(reason.empty());
        }
    }
}

TEST_F(AccountManagementTest, ProfilesAreMadeCheckedAndBoundedPerAccount)
{
    const std::string alice = SignIn("alice", kAlicePassword);
    struct Case {
        const char* name;
        std::string profile;
        int32_t available;
        int32_t created;
    };
    const std::vector<Case> cases = {
        {"a free name", "Archer", 0, 0},          {"the name just made, in other case", "ARCHER", 1, 3},
        {"someone else's", "bob", 1, 3},          {"empty", "", 2, 2},
        {"65 bytes", std::string(65, 'p'), 2, 2}, {"a platform name", "/steam/5", 2, 5},
        {"64 bytes", std::string(64, 'p'), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(Read<Corvex::AccountManagementIsProfileAvailableEvent::Info>(
                      Manage("isProfileAvailable", {{"profileName", c.profile}, {"sessionID", alice}}))
                      .result,
                  c.available);
        const auto made = Read<Corvex::AccountManagementCreateProfileEvent::Info>(
            Manage("createProfile", {{"profileName", c.profile}, {"sessionID", alice}}));
        EXPECT_EQ(made.result, c.created);
        if (c.created == 0) {
            EXPECT_GT(made.profile.profileId, 0);
            EXPECT_EQ(Utf8(made.profile.alias), c.profile);
            EXPECT_EQ(made.profile.version, 1);
        } else {
            EXPECT_EQ(made.profile.profileId, -1);
        }
    }
    // Eight at most: alice, Archer, the 64-byte one and five more.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Read<Corvex::AccountManagementCreateProfileEvent::Info>(
                      Manage("createProfile", {{"profileName", "p" + std::to_string(i)}, {"sessionID", alice}}))
                      .result,
                  i < 5 ? 0 : 4);
    }
    EXPECT_EQ(Manage("createProfile", {{"profileName", "x"}}).status, 401u);
    EXPECT_EQ(Manage("createProfile", {{"sessionID", alice}}).status, 400u);
    EXPECT_EQ(Manage("noSuchCall", {{"sessionID", alice}}).status, 404u);
    EXPECT_EQ(ProfilesOf("alice", kAlicePassword).size(), 8u);
}

TEST_F(AccountManagementTest, DeleteAndRenameTouchOnlyTheCallersOtherProfiles)
{
    const std::string alice = SignIn("alice", kAlicePassword);
    for (const char* profile : {"Archer", "Bard", "Cleric"}) {
        ASSERT_EQ(Read<Corvex::AccountManagementCreateProfileEvent::Info>(
                      Manage("createProfile", {{"profileName", profile}, {"sessionID", alice}}))
                      .result,
                  0);
    }
    Select(alice, "Cleric");
    struct Case {
        const char* name;
        std::string profile;
        int32_t deleted;
        int32_t renamed; // to "Druid"
    };
    const Case cases[] = {
        {"someone else's", "bob", 1, 1},
        {"nobody's", "nobody", 1, 1},
        {"the one named as the account", "alice", 5, 8},
        {"the selected one", "cleric", 4, 7},
        {"another of the caller's", "bard", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto renamed = Read<Corvex::AccountManagementRenameProfileEvent::Info>(
            Manage("renameProfile", {{"profileName", c.profile}, {"newName", "Druid"}, {"sessionID", alice}}));
        EXPECT_EQ(renamed.result, c.renamed);
        if (c.renamed != 0) {
            EXPECT_EQ(renamed.profile.profileId, -1);
        }
        const std::string now = c.renamed == 0 ? "Druid" : c.profile;
        EXPECT_EQ(Read<Corvex::AccountManagementDeleteProfileEvent::Info>(
                      Manage("deleteProfile", {{"profileName", now}, {"sessionID", alice}}))
                      .result,
                  c.deleted);
    }
    EXPECT_EQ(ProfilesOf("bob", "bob pw"), std::vector<std::string>{"bob"});
    EXPECT_EQ(ProfilesOf("alice", kAlicePassword), (std::vector<std::string>{"alice", "Archer", "Cleric"}));

    // The new name: free, valid, not a platform name; its own case may change.
    const std::string session = SignIn("alice", kAlicePassword);
    struct Rename {
        const char* name;
        std::string newName;
        int32_t result;
    };
    const Rename renames[] = {
        {"taken by another account", "BOB", 3},
        {"taken by one of the caller's", "cleric", 3},
        {"empty", "", 2},
        {"a platform name", "/steam/1", 5},
        {"its own name in other case", "ARCHER", 0},
        {"a free name", "Ranger", 0},
    };
    std::string current = "Archer";
    int64_t version = 1;
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.name);
        const auto info = Read<Corvex::AccountManagementRenameProfileEvent::Info>(
            Manage("renameProfile", {{"profileName", current}, {"newName", r.newName}, {"sessionID", session}}));
        EXPECT_EQ(info.result, r.result);
        if (r.result == 0) {
            current = r.newName;
            EXPECT_EQ(Utf8(info.profile.alias), current);
            EXPECT_EQ(info.profile.version, ++version);
            // Anyone's lookup by ID sees the new name and version.
            const std::string bob = SignIn("bob", "bob pw");
            const WebReply lookup =
                Call("/game/account/getProfileName",
                     {{"sessionID", bob}, {"profile_ids", "[" + std::to_string(info.profile.profileId) + "]"}});
            Corvex::JsonStream::ReadStream stream(lookup.body.data(), uint32_t(lookup.body.size()), true);
            int32_t result = -1;
            NetworkArray<Corvex::ProfileInfo> found;
            ASSERT_TRUE(Corvex::ReadProfileLookupReply(stream, result, found)) << lookup.body;
            ASSERT_EQ(found.Count(), 1u);
            EXPECT_EQ(Utf8(found[0].alias), current);
            EXPECT_EQ(found[0].version, version);
        }
    }
    // The last profile never goes (an account whose one profile is not
    // named as the account is left by older stores); deleting needs a session.
    EXPECT_EQ(Manage("deleteProfile", {{"profileName", "cleric"}}).status, 401u);
    OnlineService::AccountRow bob;
    OnlineService::ProfileRow only, named;
    std::string reason;
    ASSERT_TRUE(store->FindAccount("bob", bob, reason));
    ASSERT_TRUE(store->AddProfile(bob.id, "Only", only, reason)) << reason;
    ASSERT_TRUE(store->FindProfile("bob", named, reason));
    ASSERT_TRUE(store->DeleteProfile(named.id, reason)) << reason;
    EXPECT_EQ(Read<Corvex::AccountManagementDeleteProfileEvent::Info>(
                  Manage("deleteProfile", {{"profileName", "only"}, {"sessionID", SignIn("bob", "bob pw")}}))
                  .result,
              2);
}

TEST_F(AccountManagementTest, ChangePasswordNeedsTheOldOneAndIsLimitedLikeTheLogin)
{
    std::string session = SignIn("alice", kAlicePassword);
    struct Case {
        const char* name;
        std::string password;
        std::string newPassword;
        int32_t result;
    };
    const Case cases[] = {
        {"a wrong password", "not hers", "new secret", 1},
        {"an empty new password", kAlicePassword, "", 2},
        {"a new password over 256 bytes", kAlicePassword, std::string(257, 'n'), 2},
        {"her password", kAlicePassword, "new secret", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(Read<Corvex::AccountManagementChangePasswordEvent::Info>(
                      Manage("changePassword",
                             {{"password", c.password}, {"newPassword", c.newPassword}, {"sessionID", session}}))
                      .result,
                  c.result);
        ExpectNotLogged({c.password, c.newPassword});
    }
    EXPECT_EQ(LogIn("alice", kAlicePassword).result, 1);
    session = SignIn("alice", "new secret");
    // A platform account has no password to give.
    const Login platform = PlatformLogin();
    EXPECT_EQ(Read<Corvex::AccountManagementChangePasswordEvent::Info>(
                  Manage("changePassword", {{"password", ""}, {"newPassword", "x"}, {"sessionID", platform.sessionId}}))
                  .result,
              1);

    // Wrong passwords count against the account at the login's rate; a
    // right one does not, and another account has its own count.
    settings.loginBurst = 3;
    settings.loginsPerSecond = 0.001;
    MakeHandler();
    session = SignIn("alice", "new secret");
    const std::string bob = SignIn("bob", "bob pw");
    const auto change = [&](const std::string& who, const std::string& password) {
        return Manage("changePassword", {{"password", password}, {"newPassword", "new secret"}, {"sessionID", who}});
    };
    EXPECT_EQ(Read<Corvex::AccountManagementChangePasswordEvent::Info>(change(session, "new secret")).result, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Read<Corvex::AccountManagementChangePasswordEvent::Info>(change(session, "guess")).result, 1);
    }
    const WebReply over = change(session, "new secret");
    EXPECT_EQ(over.status, 429u);
    EXPECT_EQ(over.failureCode, 5);
    EXPECT_EQ(Read<Corvex::AccountManagementChangePasswordEvent::Info>(change(bob, "guess")).result, 1);
    // Linking to the account draws on the same count.
    const Login platform2 = PlatformLogin();
    EXPECT_EQ(Manage("linkSSOAccount",
                     {{"accountName", "alice"}, {"password", "new secret"}, {"sessionID", platform2.sessionId}})
                  .status,
              429u);
}

TEST_F(AccountManagementTest, EmailAddressIsTheCallersAndNeverLogged)
{
    const std::string alice = SignIn("alice", kAlicePassword);
    auto details = Read<Corvex::AccountManagementGetAccountDetailsEvent::Info>(
        Manage("getAccountDetails", {{"sessionID", alice}}));
    EXPECT_EQ(details.result, 0);
    EXPECT_EQ(Utf8(details.details.email), "");
    EXPECT_EQ(Read<Corvex::AccountManagementResendEmailValidationEvent::Info>(
                  Manage("resendSSOEmailValidation", {{"email", "a@b"}, {"sessionID", alice}}))
                  .result,
              2);
    struct Case {
        const char* name;
        std::string email;
        int32_t result;
    };
    const std::string longest = std::string(250, 'm') + "@x.y";
    const Case cases[] = {
        {"three bytes", "a@b", 0},
        {"254 bytes", longest, 0},
        {"UTF-8", "j\xc3\xb6rg@example.org", 0},
        {"two bytes", "@b", 1},
        {"255 bytes", "m" + longest, 1},
        {"no @", "alice.example.org", 1},
        {"two @", "alice@home@example.org", 1},
        {"a blank", "alice @example.org", 1},
        {"a control character", "alice@exa\nmple.org", 1},
        {"not UTF-8", "alice@\xff.org", 1},
        {"empty", "", 1},
        {"the address to keep", "alice@example.org", 0},
    };
    std::string stored;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(Read<Corvex::AccountManagementSetAccountDetailsEvent::Info>(
                      Manage("setAccountDetails", {{"email", c.email}, {"sessionID", alice}}))
                      .result,
                  c.result);
        if (c.result == 0) stored = c.email;
        details = Read<Corvex::AccountManagementGetAccountDetailsEvent::Info>(
            Manage("getAccountDetails", {{"sessionID", alice}}));
        EXPECT_EQ(Utf8(details.details.email), stored);
        ExpectNotLogged({c.email, stored});
    }
    // Only Alice's account has it.
    const std::string bob = SignIn("bob", "bob pw");
    EXPECT_EQ(Utf8(Read<Corvex::AccountManagementGetAccountDetailsEvent::Info>(
                       Manage("getAccountDetails", {{"sessionID", bob}}))
                       .details.email),
              "");
    // No mail transport: the validation is never sent, for the account's own address or another.
    log.clear();
    EXPECT_EQ(Read<Corvex::AccountManagementResendEmailValidationEvent::Info>(
                  Manage("resendSSOEmailValidation", {{"email", "alice@example.org"}, {"sessionID", alice}}))
                  .result,
              1);
    EXPECT_EQ(Read<Corvex::AccountManagementResendEmailValidationEvent::Info>(
                  Manage("resendSSOEmailValidation", {{"email", "alice@example.org"}, {"sessionID", bob}}))
                  .result,
              2);
    EXPECT_NE(log.find("no mail is sent"), std::string::npos) << log;
    ExpectNotLogged({"alice@example.org"});
    EXPECT_EQ(Manage("getAccountDetails", {}).status, 401u);
    EXPECT_EQ(Manage("setAccountDetails", {{"sessionID", alice}}).status, 400u);
}

TEST_F(AccountManagementTest, PasswordResetAnswersAlikeForEveryAddress)
{
    const std::string alice = SignIn("alice", kAlicePassword);
    ASSERT_EQ(Read<Corvex::AccountManagementSetAccountDetailsEvent::Info>(
                  Manage("setAccountDetails", {{"email", "alice@example.org"}, {"sessionID", alice}}))
                  .result,
              0);
    struct Case {
        const char* name;
        std::string email;
        int32_t result;
    };
    const Case cases[] = {
        {"an account's address", "alice@example.org", 0},
        {"nobody's address", "nobody@example.org", 0},
        {"a malformed address", "nobody", 2},
    };
    std::vector<std::string> replies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const WebReply reply = Manage("requestPasswordReset", {{"email", c.email}, {"title", "gravetide"}});
        EXPECT_EQ(Read<Corvex::AccountManagementRequestPasswordResetEvent::Info>(reply).result, c.result);
        replies.push_back(reply.body);
        ExpectNotLogged({c.email, "alice'"});
    }
    EXPECT_EQ(replies[0], replies[1]);
    EXPECT_EQ(Manage("requestPasswordReset", {}).status, 400u);
}

TEST_F(AccountManagementTest, ChangesOutliveAReopen)
{
    std::string alice = SignIn("alice", kAlicePassword);
    ASSERT_EQ(Read<Corvex::AccountManagementCreateProfileEvent::Info>(
                  Manage("createProfile", {{"profileName", "Archer"}, {"sessionID", alice}}))
                  .result,
              0);
    ASSERT_EQ(Read<Corvex::AccountManagementRenameProfileEvent::Info>(
                  Manage("renameProfile", {{"profileName", "Archer"}, {"newName", "Ranger"}, {"sessionID", alice}}))
                  .result,
              0);
    ASSERT_EQ(Read<Corvex::AccountManagementSetAccountDetailsEvent::Info>(
                  Manage("setAccountDetails", {{"email", "alice@example.org"}, {"sessionID", alice}}))
                  .result,
              0);
    ASSERT_EQ(
        Read<Corvex::AccountManagementChangePasswordEvent::Info>(
            Manage("changePassword", {{"password", kAlicePassword}, {"newPassword", "new"}, {"sessionID", alice}}))
            .result,
        0);
    ASSERT_EQ(
        Read<Corvex::AccountManagementCreateAccountEvent::Info>(Manage("createAccount", CreateParams("carol", "c")))
            .result,
        0);
    const Login platform = PlatformLogin();
    ASSERT_EQ(
        Read<Corvex::AccountManagementLinkAccountEvent::Info>(
            Manage("linkSSOAccount", {{"accountName", "carol"}, {"password", "c"}, {"sessionID", platform.sessionId}}))
            .result,
        0);
    OpenStore();
    MakeHandler();
    const Login reopened = LogIn("alice", "new");
    ASSERT_EQ(reopened.result, 0);
    EXPECT_EQ(reopened.profiles, (std::vector<std::string>{"alice", "Ranger"}));
    EXPECT_EQ(Utf8(Read<Corvex::AccountManagementGetAccountDetailsEvent::Info>(
                       Manage("getAccountDetails", {{"sessionID", reopened.sessionId}}))
                       .details.email),
              "alice@example.org");
    EXPECT_EQ(PlatformLogin().accountName, "carol");
    OnlineService::AccountDetailsRow details;
    OnlineService::AccountRow carol;
    std::string reason;
    ASSERT_TRUE(store->FindAccount("carol", carol, reason));
    ASSERT_TRUE(store->GetAccountDetails(carol.id, details, reason)) << reason;
    EXPECT_EQ(details.realName, "Carol Example");
    EXPECT_EQ(details.country, "DE");
    EXPECT_TRUE(details.spamAllowed);
    EXPECT_FALSE(details.emailValidated);
}

} // namespace
} // namespace accountmanagement
