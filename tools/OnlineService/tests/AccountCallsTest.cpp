// The account calls on the call handler itself (no sockets): the platform
// login with tickets signed here, the profile lookups, account and profile
// metadata with their bounds, and the store's version 2 (a version-1 file
// migrated, metadata kept across a reopen). Replies are read back with the
// online client's own readers, so a reply the client cannot read fails here.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"
#include "tools/OnlineService/tests/TicketSigner.h"

// Named, so that its helpers stay apart from the other test files' in a
// unity build.
namespace accountcalls {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;
using onlinetest::TicketFields;
using onlinetest::TicketSigner;

constexpr const char* kAlicePassword = "alice's pass word";
constexpr uint64_t kSteamId = 76561198000000042ull;

std::string Utf8(const Corvex::WideString& wide)
{
    Corvex::NarrowString narrow;
    wide.ToUtf8(narrow);
    return std::string(narrow.Data(), narrow.Length());
}

std::string Text(const Corvex::NarrowString& text)
{
    return std::string(text.Data(), text.Length());
}

// A profile as the tests compare it.
struct Profile {
    int64_t id = -1;
    std::string alias;
    std::string metadata;    // narrowText
    std::string displayName; // wideText
    int64_t version = -1;
};

Profile Shown(const Corvex::ProfileInfo& info)
{
    return {info.profileId, Utf8(info.alias), Text(info.narrowText), Utf8(info.wideText), info.version};
}

bool ReadSelectRecord(Corvex::JsonStream::ReadStream& stream, int32_t& result, Corvex::ProfileInfo& profile)
{
    namespace forms = Corvex::ReplyForms;
    Corvex::RelationshipLists relationships;
    NetworkArray<Corvex::MatchStats> stats;
    Corvex::ClanInfoFull clan;
    NetworkArray<Corvex::ClanOfferInfo> offers;
    Corvex::NarrowString text;
    return forms::ReadReply(stream, [&] {
        return forms::ReadInt32(stream, result) && forms::ReadRecord(stream, profile) &&
               forms::ReadRecord(stream, relationships) &&
               stream.ReadField([&] { return stream.ReadMatchStatsArray(stats, true); }) &&
               forms::ReadRecord(stream, clan) && forms::ReadList(stream, offers) && forms::ReadString(stream, text);
    });
}

struct LoginReply {
    bool read = false;
    int32_t result = -1;
    std::string sessionId;
    int64_t accountId = -1;
    std::string accountName;
    std::string accountMetadata; // the AccountInfo's narrowText
    std::vector<Profile> profiles;
    int32_t selectResult = 0;
    Profile selected;
};

LoginReply ReadLoginReply(const std::string& body)
{
    namespace forms = Corvex::ReplyForms;
    LoginReply reply;
    Corvex::JsonStream::ReadStream stream(body.data(), uint32_t(body.size()), true);
    Corvex::NarrowString session;
    Corvex::AccountInfo account;
    NetworkArray<Corvex::ProfileInfo> profiles;
    int32_t value = 0;
    Corvex::WideString text;
    NetworkArray<Corvex::AvatarCategory> categories;
    NetworkArray<Corvex::ClientSettingItem> settings;
    Corvex::ProfileInfo selected;
    reply.read = forms::ReadReply(stream, [&] {
        return forms::ReadInt32(stream, reply.result) && forms::ReadString(stream, session) &&
               forms::ReadRecord(stream, account) &&
               stream.ReadField([&] { return stream.ReadProfileInfoArray(profiles, true); }) &&
               forms::ReadInt32(stream, value) && forms::ReadWString(stream, text) &&
               forms::ReadList(stream, categories) && forms::ReadList(stream, settings) &&
               ReadSelectRecord(stream, reply.selectResult, selected);
    });
    reply.read = reply.read && stream.GetPosition() == stream.GetSize();
    reply.sessionId = Text(session);
    reply.accountId = account.accountID;
    reply.accountName = Utf8(account.accountName);
    reply.accountMetadata = Text(account.narrowText);
    for (const Corvex::ProfileInfo& profile : profiles) reply.profiles.push_back(Shown(profile));
    reply.selected = Shown(selected);
    return reply;
}

// The lookup reply through the client's reader.
struct Lookup {
    bool read = false;
    int32_t result = -1;
    std::vector<Profile> profiles;
};

Lookup ReadLookup(const std::string& body)
{
    Lookup lookup;
    Corvex::JsonStream::ReadStream stream(body.data(), uint32_t(body.size()), true);
    NetworkArray<Corvex::ProfileInfo> profiles;
    lookup.read =
        Corvex::ReadProfileLookupReply(stream, lookup.result, profiles) && stream.GetPosition() == stream.GetSize();
    for (const Corvex::ProfileInfo& profile : profiles) lookup.profiles.push_back(Shown(profile));
    return lookup;
}

class AccountCallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.passwordIterations = 1000; // the tests' logins need no real cost
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        auto tickets = std::make_shared<OnlineService::TicketVerifier>();
        std::string reason;
        ASSERT_TRUE(tickets->SetPublicKeyPem(signer.PublicKeyPem(), reason)) << reason;
        tickets->SetAppId(480);
        verifier = tickets;
        settings.platformTickets = tickets;
        OpenStore();
        alice = AddAccount("alice", kAlicePassword);
        bob = AddAccount("bob", "bob pw");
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
    int64_t AddAccount(const std::string& name, const std::string& password)
    {
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        std::string reason;
        EXPECT_TRUE(OnlineService::HashPassword(password, 1000, record));
        EXPECT_TRUE(store->AddAccount(name, record, account, reason)) << reason;
        OnlineService::ProfileRow profile;
        EXPECT_TRUE(store->FindProfile(name, profile, reason)) << reason;
        return profile.id;
    }

    // One call, answered at once.
    WebReply Call(const std::string& path, const Params& params)
    {
        WebReply answer;
        int answers = 0;
        handler->Handle({"POST", path, onlinetest::FormEncode(params), "127.0.0.1"}, OnlineService::Clock::now(),
                        [&](WebReply reply) {
                            answer = std::move(reply);
                            ++answers;
                        });
        EXPECT_EQ(answers, 1) << path;
        return answer;
    }
    LoginReply Login(const std::string& name, const std::string& password)
    {
        return ReadLoginReply(Call("/game/login/login", {{"accountName", name}, {"password", password}}).body);
    }
    std::string SignIn(const std::string& name, const std::string& password)
    {
        const LoginReply reply = Login(name, password);
        EXPECT_EQ(reply.result, 0);
        return reply.sessionId;
    }
    // The platform login's parameters as the client sends them.
    static Params PlatformParams(const std::string& ticket, const std::string& alias,
                                 const std::string& userId = std::to_string(kSteamId))
    {
        return {{"auth", ticket},
                {"accountType", "STEAM"},
                {"flags", "0"},
                {"country", "DE"},
                {"alias", alias},
                {"appID", "480"},
                {"platformUserID", userId},
                {"majorVersion", "1.0"},
                {"minorVersion", "0"},
                {"installationType", "client"},
                {"macAddress", ""},
                {"title", "gravetide"},
                {"language", "en"},
                {"clientLibVersion", "18"}};
    }
    LoginReply PlatformLogin(const TicketFields& fields, const std::string& alias)
    {
        return ReadLoginReply(Call("/game/login/platformlogin",
                                   PlatformParams(signer.Ticket(fields), alias, std::to_string(fields.userId)))
                                  .body);
    }
    int32_t SetAccountMetadata(const std::string& session, const std::string& metadata)
    {
        const WebReply reply =
            Call("/game/account/setAccountMetadata", {{"sessionID", session}, {"metaData", metadata}});
        Corvex::AccountSetAccountMetadataEvent::Info info;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        EXPECT_TRUE(info.ReadJson(stream)) << reply.body;
        return info.result;
    }
    int32_t SetAvatarMetadata(const std::string& session, const std::string& metadata, Profile* profile = nullptr)
    {
        const WebReply reply =
            Call("/game/account/setAvatarMetadata", {{"sessionID", session}, {"metaData", metadata}});
        Corvex::AccountSetProfileMetadataEvent::Info info;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        EXPECT_TRUE(info.ReadJson(stream)) << reply.body;
        EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << reply.body;
        if (profile != nullptr) *profile = Shown(info.profile);
        return info.result;
    }
    Profile Select(const std::string& session, const std::string& name)
    {
        const WebReply reply = Call("/game/login/selectProfile", {{"sessionID", session}, {"profilename", name}});
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        int32_t result = -1;
        Corvex::ProfileInfo profile;
        EXPECT_TRUE(ReadSelectRecord(stream, result, profile)) << reply.body;
        EXPECT_EQ(result, 0);
        return Shown(profile);
    }

    TempFolder folder{"accountcalls"};
    TicketSigner signer;
    std::string log; // before the handler, which logs as it goes
    std::shared_ptr<OnlineService::TicketVerifier> verifier;
    OnlineService::ServiceSettings settings;
    std::unique_ptr<OnlineService::SqliteStore> store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    int64_t alice = -1, bob = -1;
};

TEST_F(AccountCallsTest, PlatformLoginSignsInTheTicketsUserWithItsProfileSelected)
{
    struct Case {
        const char* name;
        std::function<std::string(const TicketSigner& signer)> ticket;
        std::string userId = std::to_string(kSteamId);
        std::string alias = "Persona Name";
        int status = 200;
        int32_t result = 0;
        const char* logLine = "platform login of account '/steam/76561198000000042' from 127.0.0.1";
    };
    const TicketSigner stranger;
    const auto good = [](const TicketSigner& s) { return s.Ticket(TicketFields{}); };
    const auto with = [](std::function<void(TicketFields&)> change) {
        return [change](const TicketSigner& s) {
            TicketFields fields;
            change(fields);
            return s.Ticket(fields);
        };
    };
    const Case cases[] = {
        {"a good ticket", good},
        {"bad signature",
         [](const TicketSigner& s) {
             std::string bytes = s.Sign(TicketFields{});
             bytes.back() ^= 0x40;
             return TicketSigner::Base64(bytes);
         },
         std::to_string(kSteamId), "Persona Name", 200, 1,
         "platform login refused from 127.0.0.1: the ticket's signature"},
        {"wrong key", [&](const TicketSigner&) { return stranger.Ticket(TicketFields{}); }, std::to_string(kSteamId),
         "Persona Name", 200, 1, "signature does not verify"},
        {"wrong block", with([](TicketFields& f) { f.data = "GTSV9"; }), std::to_string(kSteamId), "Persona Name", 200,
         1, "service block is not this service's"},
        {"too old", with([](TicketFields& f) { f.issued -= 400; }), std::to_string(kSteamId), "Persona Name", 200, 1,
         "more than 300 s old"},
        {"from the future", with([](TicketFields& f) { f.issued += 120; }), std::to_string(kSteamId), "Persona Name",
         200, 1, "in the future"},
        {"wrong app", with([](TicketFields& f) { f.appId = 481; }), std::to_string(kSteamId), "Persona Name", 200, 1,
         "another application"},
        {"truncated",
         [](const TicketSigner& s) {
             const std::string bytes = s.Sign(TicketFields{});
             return TicketSigner::Base64(bytes.substr(0, bytes.size() - 3));
         },
         std::to_string(kSteamId), "Persona Name", 200, 1, "truncated"},
        {"bad Base64", [](const TicketSigner& s) { return s.Ticket(TicketFields{}) + "!"; }, std::to_string(kSteamId),
         "Persona Name", 200, 1, "not Base64"},
        {"no ticket (the client had none)", [](const TicketSigner&) { return std::string(); }, std::to_string(kSteamId),
         "Persona Name", 200, 1, "no ticket"},
        {"platformUserID mismatch", good, std::to_string(kSteamId + 1), "Persona Name", 200, 1,
         "platformUserID is not the ticket's user"},
        {"platformUserID with a leading zero", good, "0" + std::to_string(kSteamId), "Persona Name", 200, 1,
         "platformUserID is not the ticket's user"},
        {"alias over 64 bytes", good, std::to_string(kSteamId), std::string(65, 'a'), 400, 0, "an alias over 64 bytes"},
        {"alias with a control character", good, std::to_string(kSteamId), "Persona\x01", 400, 0,
         "an alias over 64 bytes, not UTF-8 or with control characters"},
        {"alias not UTF-8", good, std::to_string(kSteamId), "Persona \xff", 400, 0, "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string ticket = c.ticket(signer);
        const WebReply reply = Call("/game/login/platformlogin", PlatformParams(ticket, c.alias, c.userId));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        if (ticket.size() > 8) {
            EXPECT_EQ(log.find(ticket.substr(0, 8)), std::string::npos) << "the log quotes the ticket";
        }
        EXPECT_EQ(log.find(std::to_string(kSteamId + 1)), std::string::npos) << "the log quotes a parameter";
        if (c.status != 200) continue;
        const LoginReply login = ReadLoginReply(reply.body);
        ASSERT_TRUE(login.read) << reply.body;
        EXPECT_EQ(login.result, c.result);
        if (c.result != 0) {
            EXPECT_TRUE(login.sessionId.empty());
            EXPECT_EQ(login.selected.id, -1);
            continue;
        }
        // Signed in with the platform profile selected at once, its display
        // name the persona name.
        EXPECT_EQ(login.accountName, "/steam/76561198000000042");
        ASSERT_EQ(login.profiles.size(), 1u);
        EXPECT_EQ(login.profiles[0].alias, "/steam/76561198000000042");
        EXPECT_EQ(login.profiles[0].displayName, "Persona Name");
        EXPECT_EQ(login.selectResult, 0);
        EXPECT_EQ(login.selected.id, login.profiles[0].id);
        EXPECT_EQ(login.selected.displayName, "Persona Name");
        EXPECT_EQ(login.sessionId.size(), 32u);
        EXPECT_EQ(log.find(login.sessionId), std::string::npos);
        // The session remembers the selection: profile calls work without a selectProfile.
        EXPECT_EQ(SetAvatarMetadata(login.sessionId, "ready"), 0);
    }
}

TEST_F(AccountCallsTest, APlatformLoginsSelectedProfileCarriesItsListsAndClan)
{
    const LoginReply first = PlatformLogin(TicketFields{}, "Persona");
    ASSERT_EQ(first.result, 0);
    EXPECT_EQ(first.selectResult, 0);
    EXPECT_EQ(Call("/game/relationship/addfriend", {{"sessionID", first.sessionId}, {"targetProfileName", "alice"}})
                  .body.rfind("[0,", 0),
              0u);
    EXPECT_EQ(Call("/game/clan/create", {{"sessionID", first.sessionId}, {"name", "Tidewardens"}}).body.rfind("[0,", 0),
              0u);
    // The next platform login selects the profile again, and its record
    // brings the request sent to alice and the clan, as selectProfile would.
    const WebReply again = Call("/game/login/platformlogin", PlatformParams(signer.Ticket(TicketFields{}), "Persona"));
    const LoginReply second = ReadLoginReply(again.body);
    ASSERT_TRUE(second.read) << again.body;
    EXPECT_EQ(second.selected.id, first.selected.id);
    EXPECT_NE(again.body.find("\"alice\""), std::string::npos) << again.body;
    EXPECT_NE(again.body.find("Tidewardens"), std::string::npos) << again.body;
}

TEST_F(AccountCallsTest, PlatformAccountIsMadeOnceAndFollowsThePersonaName)
{
    const LoginReply first = PlatformLogin(TicketFields{}, "First Name");
    ASSERT_EQ(first.result, 0);
    const LoginReply again = PlatformLogin(TicketFields{}, "First Name");
    ASSERT_EQ(again.result, 0);
    EXPECT_EQ(again.accountId, first.accountId);
    EXPECT_EQ(again.selected.id, first.selected.id);
    EXPECT_EQ(again.selected.version, first.selected.version);
    const LoginReply renamed = PlatformLogin(TicketFields{}, "New Name");
    ASSERT_EQ(renamed.result, 0);
    EXPECT_EQ(renamed.selected.id, first.selected.id);
    EXPECT_EQ(renamed.selected.displayName, "New Name");
    EXPECT_EQ(renamed.selected.version, first.selected.version + 1);
    // Another platform user gets an account of its own.
    TicketFields other;
    other.userId = 5;
    const LoginReply second = PlatformLogin(other, "Other");
    ASSERT_EQ(second.result, 0);
    EXPECT_NE(second.accountId, first.accountId);
    EXPECT_EQ(second.selected.alias, "/steam/5");

    // Only a ticket signs in to a platform account, and no password login
    // can make an account of such a name first.
    settings.createAccountsOnLogin = true;
    MakeHandler();
    struct Case {
        const char* name;
        const char* account;
        const char* logLine;
    };
    const Case cases[] = {
        {"a password for a platform account", "/steam/76561198000000042", "a platform account (no password login)"},
        {"a new account named like a platform one", "/steam/6", "kept for platform accounts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(Login(c.account, "any password").result, 1);
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    }
    TicketFields six;
    six.userId = 6;
    EXPECT_EQ(PlatformLogin(six, "Six").result, 0);
}

TEST_F(AccountCallsTest, PlatformLoginWithoutAKeyIsNotOfferedAndCountsAsALogin)
{
    settings.platformTickets.reset();
    settings.loginBurst = 2;
    settings.loginsPerSecond = 0.001;
    MakeHandler();
    const LoginReply reply = PlatformLogin(TicketFields{}, "Persona");
    ASSERT_TRUE(reply.read);
    EXPECT_EQ(reply.result, 2);
    EXPECT_TRUE(reply.sessionId.empty());
    EXPECT_EQ(Login("alice", kAlicePassword).result, 0);
    // The address's login rate covers both kinds of login.
    const WebReply limited =
        Call("/game/login/platformlogin", PlatformParams(signer.Ticket(TicketFields{}), "Persona"));
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(Call("/game/login/login", {{"accountName", "alice"}, {"password", kAlicePassword}}).status, 429);
}

TEST_F(AccountCallsTest, LookupsAnswerInTheOrderAskedWithUnknownsInPlace)
{
    const std::string session = SignIn("alice", kAlicePassword);
    const std::string hundredNames = [] {
        std::string text = "[";
        for (int i = 0; i < 100; ++i) text += std::string(i > 0 ? "," : "") + "\"BOB\"";
        return text + "]";
    }();
    struct Case {
        const char* name;
        const char* path;
        Params params; // the sessionID goes first
        int status;
        std::vector<int64_t> ids; // the reply's profile IDs in order (-1 unknown)
    };
    const std::string bobId = std::to_string(bob), aliceId = std::to_string(alice);
    const Case cases[] = {
        {"names in the order asked",
         "/game/account/getProfileID",
         {{"profile_names", "[\"bob\",\"alice\",\"nobody\"]"}},
         200,
         {bob, alice, -1}},
        {"names without regard to case",
         "/game/account/getProfileID",
         {{"profile_names", "[\"ALICE\",\"Bob\"]"}},
         200,
         {alice, bob}},
        {"names that cannot be names",
         "/game/account/getProfileID",
         {{"profile_names", "[\"\",\"" + std::string(65, 'a') + "\",\"a\\\\b\"]"}},
         200,
         {-1, -1, -1}},
        {"no names", "/game/account/getProfileID", {{"profile_names", "[]"}}, 200, {}},
        {"100 names",
         "/game/account/getProfileID",
         {{"profile_names", hundredNames}},
         200,
         std::vector<int64_t>(100, bob)},
        {"101 names",
         "/game/account/getProfileID",
         {{"profile_names", hundredNames.substr(0, hundredNames.size() - 1) + ",\"bob\"]"}},
         400,
         {}},
        {"IDs in the order asked",
         "/game/account/getProfileName",
         {{"profile_ids", "[" + bobId + ",999999," + aliceId + ",-1,0]"}},
         200,
         {bob, -1, alice, -1, -1}},
        {"101 IDs",
         "/game/account/getProfileName",
         {{"profile_ids", "[" +
                              [&] {
                                  std::string ids = aliceId;
                                  for (int i = 0; i < 100; ++i) ids += "," + bobId;
                                  return ids;
                              }() +
                              "]"}},
         400,
         {}},
        {"names for IDs", "/game/account/getProfileName", {{"profile_ids", "[\"bob\"]"}}, 400, {}},
        {"IDs for names", "/game/account/getProfileID", {{"profile_names", "[" + bobId + "]"}}, 400, {}},
        {"a nested array", "/game/account/getProfileID", {{"profile_names", "[[\"bob\"]]"}}, 400, {}},
        {"not an array", "/game/account/getProfileName", {{"profile_ids", bobId}}, 400, {}},
        {"a trailing comma", "/game/account/getProfileName", {{"profile_ids", "[" + bobId + ",]"}}, 400, {}},
        {"no list", "/game/account/getProfileID", {}, 400, {}},
        {"the other call's parameter", "/game/account/getProfileName", {{"profile_names", "[\"bob\"]"}}, 400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Params params{{"sessionID", session}};
        params.insert(params.end(), c.params.begin(), c.params.end());
        const WebReply reply = Call(c.path, params);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(log.find("nobody"), std::string::npos) << log;
        if (c.status != 200) {
            EXPECT_EQ(reply.failureCode, 2);
            continue;
        }
        const Lookup lookup = ReadLookup(reply.body);
        ASSERT_TRUE(lookup.read) << reply.body;
        EXPECT_EQ(lookup.result, 0);
        std::vector<int64_t> ids;
        for (const Profile& profile : lookup.profiles) {
            ids.push_back(profile.id);
            EXPECT_EQ(profile.alias.empty(), profile.id == -1);
        }
        EXPECT_EQ(ids, c.ids);
    }
    // A signed-in caller is needed.
    const WebReply anonymous = Call("/game/account/getProfileID", {{"profile_names", "[\"bob\"]"}});
    EXPECT_EQ(anonymous.status, 401);
}

TEST_F(AccountCallsTest, LookupsCarryTheProfilesMetadataAndDisplayName)
{
    const LoginReply platform = PlatformLogin(TicketFields{}, "Persona");
    ASSERT_EQ(platform.result, 0);
    Profile set;
    ASSERT_EQ(SetAvatarMetadata(platform.sessionId, "avatar=3", &set), 0);
    const std::string session = SignIn("bob", "bob pw");
    const Lookup byName = ReadLookup(Call("/game/account/getProfileID",
                                          {{"sessionID", session}, {"profile_names", "[\"/STEAM/76561198000000042\"]"}})
                                         .body);
    const Lookup byId = ReadLookup(Call("/game/account/getProfileName",
                                        {{"sessionID", session}, {"profile_ids", "[" + std::to_string(set.id) + "]"}})
                                       .body);
    for (const Lookup* lookup : {&byName, &byId}) {
        ASSERT_EQ(lookup->profiles.size(), 1u);
        const Profile& found = lookup->profiles[0];
        EXPECT_EQ(found.id, set.id);
        EXPECT_EQ(found.alias, "/steam/76561198000000042");
        EXPECT_EQ(found.metadata, "avatar=3");
        EXPECT_EQ(found.displayName, "Persona");
        EXPECT_EQ(found.version, set.version);
    }
}

TEST_F(AccountCallsTest, AccountMetadataIsBoundedBase64)
{
    std::string session = SignIn("alice", kAlicePassword);
    struct Case {
        const char* name;
        std::string metadata;
        int32_t result;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"Base64", "eNpLy0nMBQAEgQF4", 0},
        {"2,800 characters", std::string(2800, 'A'), 0},
        {"2,801 characters", std::string(2801, 'A'), 2},
        {"2,804 characters of Base64", std::string(2804, 'A'), 2},
        {"not a multiple of four", "abc", 1},
        {"outside the alphabet", "Zm9v!A==", 1},
        {"a line break", "Zm9v\nZm9v", 1},
    };
    std::string stored;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(SetAccountMetadata(session, c.metadata), c.result);
        if (c.result == 0) stored = c.metadata;
        // The login reply's account carries what was stored last, and only
        // the caller's account has it.
        const LoginReply again = Login("alice", kAlicePassword);
        EXPECT_EQ(again.accountMetadata, stored);
        EXPECT_EQ(Login("bob", "bob pw").accountMetadata, "");
        session = again.sessionId;
        if (c.metadata.size() >= 8) {
            EXPECT_EQ(log.find(c.metadata.substr(0, 8)), std::string::npos) << log;
        }
    }
    EXPECT_EQ(Call("/game/account/setAccountMetadata", {{"sessionID", session}}).status, 400);
    EXPECT_EQ(Call("/game/account/setAccountMetadata", {{"metaData", ""}}).status, 401);
}

TEST_F(AccountCallsTest, AvatarMetadataNeedsASelectedProfileAndRaisesItsVersion)
{
    const std::string session = SignIn("alice", kAlicePassword);
    Profile profile;
    EXPECT_EQ(SetAvatarMetadata(session, "x", &profile), 1);
    EXPECT_EQ(profile.id, -1);
    const Profile selected = Select(session, "alice");
    struct Case {
        const char* name;
        std::string metadata;
        int32_t result;
    };
    const Case cases[] = {
        {"255 bytes", std::string(255, 'm'), 0},
        {"256 bytes", std::string(256, 'm'), 3},
        {"a zero byte", std::string("a\0b", 3), 2},
        {"empty", "", 0},
        {"text with quotes and UTF-8", "say \"\xc3\xa9\"", 0},
    };
    int64_t version = selected.version;
    std::string stored = selected.metadata;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(SetAvatarMetadata(session, c.metadata, &profile), c.result);
        if (c.result == 0) {
            stored = c.metadata;
            ++version;
            EXPECT_EQ(profile.id, selected.id);
            EXPECT_EQ(profile.alias, "alice");
        } else {
            EXPECT_EQ(profile.id, -1);
        }
        // Every reply that carries the profile carries its metadata.
        const Profile reselected = Select(session, "alice");
        EXPECT_EQ(reselected.metadata, stored);
        EXPECT_EQ(reselected.version, version);
        if (c.metadata.size() >= 8) {
            EXPECT_EQ(log.find(c.metadata.substr(0, 8)), std::string::npos) << log;
        }
    }
    // Deselecting (or a new login, which selects nothing) leaves no profile.
    EXPECT_EQ(Call("/game/login/deselectProfile", {{"sessionID", session}}).body, "[0]");
    EXPECT_EQ(SetAvatarMetadata(session, "after", &profile), 1);
    Select(session, "alice");
    const LoginReply again = Login("alice", kAlicePassword);
    ASSERT_EQ(again.profiles.size(), 1u);
    EXPECT_EQ(again.profiles[0].metadata, stored);
    EXPECT_EQ(SetAvatarMetadata(again.sessionId, "after", &profile), 1);
    EXPECT_EQ(Call("/game/login/logout", {{"sessionID", again.sessionId}}).body, "[0]");
    EXPECT_EQ(Call("/game/account/setAvatarMetadata", {{"sessionID", again.sessionId}, {"metaData", "x"}}).status, 401);
}

TEST_F(AccountCallsTest, MetadataOutlivesAReopen)
{
    const LoginReply platform = PlatformLogin(TicketFields{}, "Persona");
    ASSERT_EQ(SetAvatarMetadata(platform.sessionId, "kept"), 0);
    ASSERT_EQ(SetAccountMetadata(platform.sessionId, "a2VwdA=="), 0);
    OpenStore();
    MakeHandler();
    const LoginReply reopened = PlatformLogin(TicketFields{}, "Persona");
    ASSERT_EQ(reopened.result, 0);
    EXPECT_EQ(reopened.accountId, platform.accountId);
    EXPECT_EQ(reopened.accountMetadata, "a2VwdA==");
    EXPECT_EQ(reopened.selected.metadata, "kept");
    EXPECT_EQ(reopened.selected.version, platform.selected.version + 1);
}

TEST_F(AccountCallsTest, StoreMigratesAVersionOneFile)
{
    handler.reset();
    store.reset();
    // A file as the service of version 1 left it, with one account.
    const std::string path = folder.File("old.sqlite");
    OnlineService::PasswordRecord record;
    ASSERT_TRUE(OnlineService::HashPassword("carol pw", 1000, record));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE schema_version(version INTEGER NOT NULL);"
                           "INSERT INTO schema_version VALUES(1);"
                           "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                           " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL,"
                           " created INTEGER NOT NULL);"
                           "CREATE TABLE profiles(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES"
                           " accounts(id), alias TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                           " version INTEGER NOT NULL DEFAULT 1);"
                           "CREATE INDEX profiles_by_account ON profiles(account_id);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO accounts VALUES(7, 'carol', ?1, ?2, ?3, 0)", -1, &insert, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(insert, 1, record.salt.data(), int(record.salt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, record.hash.data(), int(record.hash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, record.iterations);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO profiles VALUES(9, 7, 'carol', 4)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    store = std::make_unique<OnlineService::SqliteStore>();
    std::string reason;
    ASSERT_TRUE(store->Open(path, reason)) << reason;
    EXPECT_EQ(store->SchemaVersion(), OnlineService::SqliteStore::kSchemaVersion);
    MakeHandler();
    const LoginReply login = Login("carol", "carol pw");
    ASSERT_EQ(login.result, 0);
    ASSERT_EQ(login.profiles.size(), 1u);
    EXPECT_EQ(login.profiles[0].id, 9);
    EXPECT_EQ(login.profiles[0].version, 4);
    EXPECT_EQ(login.profiles[0].metadata, "");
    EXPECT_EQ(login.profiles[0].displayName, "");
    EXPECT_EQ(login.accountMetadata, "");
    Select(login.sessionId, "carol");
    Profile profile;
    EXPECT_EQ(SetAvatarMetadata(login.sessionId, "migrated", &profile), 0);
    EXPECT_EQ(profile.version, 5);
    EXPECT_EQ(SetAccountMetadata(login.sessionId, "Zm9v"), 0);
    // Opened again, the file is at version 2 already and keeps what was set.
    handler.reset();
    store = std::make_unique<OnlineService::SqliteStore>();
    ASSERT_TRUE(store->Open(path, reason)) << reason;
    MakeHandler();
    EXPECT_EQ(Login("carol", "carol pw").accountMetadata, "Zm9v");
    EXPECT_EQ(PlatformLogin(TicketFields{}, "P").result, 0);
}

} // namespace
} // namespace accountcalls
