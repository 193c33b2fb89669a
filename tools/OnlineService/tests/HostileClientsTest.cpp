// Clients that mean harm, on the call handler itself (no sockets, so the
// clock is the test's): login floods for one account or from one address,
// session IDs that were never given or have ended, calls that name another
// player's profile, item or match, and SQL's metacharacters in the texts
// the service keeps; and, over loopback, connections that trickle a
// request in or never finish it. Each is refused, or kept as the text it is, with a
// line in the log that says so.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/ItemCatalog.h"
#include "tools/OnlineService/RequestReading.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"

namespace hostileclients_test {
namespace {

using namespace std::chrono_literals;
using OnlineService::WebReply;
using onlinetest::Params;

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class HostileClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.passwordIterations = 1000;
        settings.createAccountsOnLogin = true;
        settings.loginsPerSecond = 1;
        settings.loginBurst = 10;
        settings.callBurst = 0;
        settings.stats.achievements = {{1, "First Blood", "Win a match.", 10}};
        std::string reason;
        ASSERT_TRUE(OnlineService::ParseItemsFile("category\t1\tWar Gear\t0\tArms.\nlocation\t1\t0\t5\n"
                                                  "location\t2\t0\t5\nitem\t101\t1\t1\tBlade\tSharp.\tblade\t5\n",
                                                  settings.items.catalog, reason))
            << reason;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
        alice = onlinetest::AddTestAccount(store, "alice");
        bob = onlinetest::AddTestAccount(store, "bob");
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
    }
    WebReply Call(const std::string& path, const Params& params, const std::string& peer = "127.0.0.1")
    {
        WebReply answer;
        int answers = 0;
        handler->Handle({"POST", path, onlinetest::FormEncode(params), peer}, now, [&](WebReply reply) {
            answer = std::move(reply);
            ++answers;
        });
        EXPECT_EQ(answers, 1) << path;
        return answer;
    }
    // Signs in and selects the account's profile; the session ID.
    std::string SignIn(const std::string& name)
    {
        const WebReply login = Call("/game/login/login", {{"accountName", name}, {"password", name + " pw"}});
        const std::string session = login.body.substr(login.body.find('"') + 1, 32);
        EXPECT_EQ(Call("/game/login/selectProfile", {{"sessionID", session}, {"profilename", name}}).status, 200u);
        return session;
    }

    TempFolder folder{"hostile"};
    std::string log; // before the handler, which logs as it goes
    OnlineService::ServiceSettings settings;
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    OnlineService::TimePoint now = OnlineService::Clock::now();
    int64_t alice = -1, bob = -1;
};

TEST_F(HostileClientsTest, LoginFloodsAreHeldBackPerAccountAndPerAddressAndLoggedOnceASecond)
{
    struct Case {
        const char* name;
        bool manyAddresses; // else all from one address
        bool oneAccount;    // else a new account name each time
        const char* line;   // the refusal's line
    };
    const Case cases[] = {
        // The right password, in either case of the name, from a new
        // address each time: a guesser spread over many addresses.
        {"one account from many addresses", true, true, "refused /game/login/login: too many logins for account"},
        {"many accounts from one address", false, false, "refused /game/login/login from 10.9.9.9: too many logins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        log.clear();
        int signedIn = 0, limited = 0;
        for (int i = 0; i < 40; ++i) {
            const std::string account = c.oneAccount ? (i % 2 == 0 ? "alice" : "ALICE") : "flood" + std::to_string(i);
            const std::string peer = c.manyAddresses ? "10.0.0." + std::to_string(i) : "10.9.9.9";
            const WebReply reply =
                Call("/game/login/login", {{"accountName", account}, {"password", "alice pw"}}, peer);
            signedIn += reply.status == 200u ? 1 : 0;
            limited += reply.status == 429u && reply.failureCode == 5 ? 1 : 0;
        }
        EXPECT_EQ(signedIn, 10);
        EXPECT_EQ(limited, 30);
        // One line for the 30 refusals within the second...
        EXPECT_EQ(CountOf(log, c.line), 1u) << log;
        // ...and, once the flood has stopped, one that counts the rest.
        now += 1500ms;
        handler->Tick(now);
        EXPECT_EQ(CountOf(log, c.line), 2u) << log;
        EXPECT_NE(log.find("(29 more since)"), std::string::npos) << log;
        // Refilled at its rate, the account signs in again.
        now += 2s;
        EXPECT_EQ(Call("/game/login/login", {{"accountName", "alice"}, {"password", "alice pw"}}, "10.1.1.1").status,
                  200u);
    }
}

TEST_F(HostileClientsTest, RefusalLinesOfAFloodStayBoundedInKindsAndCountWhatTheyHid)
{
    OnlineService::RefusalLog refusals;
    uint64_t unwritten = 0;
    EXPECT_TRUE(refusals.Admit("a", now, unwritten));
    EXPECT_EQ(unwritten, 0u);
    EXPECT_FALSE(refusals.Admit("a", now + 999ms, unwritten));
    EXPECT_FALSE(refusals.Admit("a", now + 999ms, unwritten));
    EXPECT_TRUE(refusals.Admit("b", now, unwritten)); // another kind has its own second
    EXPECT_TRUE(refusals.Admit("a", now + 1s, unwritten));
    EXPECT_EQ(unwritten, 2u);
    // Past the bound of kinds, the newcomers share one.
    for (size_t i = 0; i < OnlineService::RefusalLog::kMaxKeys * 2; ++i) {
        refusals.Admit("kind " + std::to_string(i), now, unwritten);
    }
    EXPECT_EQ(refusals.KindCount(), OnlineService::RefusalLog::kMaxKeys + 1);
    const auto rest = refusals.Forget(now + 5s);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].first, OnlineService::RefusalLog::kSharedKey);
    EXPECT_EQ(rest[0].second, OnlineService::RefusalLog::kMaxKeys + 1);
    EXPECT_EQ(refusals.KindCount(), 0u);
}

TEST_F(HostileClientsTest, SessionIdsNeverGivenOrEndedAreRefused)
{
    struct Case {
        const char* name;
        // Makes the ID to call with (and ends what it must).
        std::function<std::string()> id;
    };
    const Case cases[] = {
        {"after its logout",
         [&] {
             const std::string id = SignIn("alice");
             EXPECT_EQ(Call("/game/login/logout", {{"sessionID", id}}).status, 200u);
             return id;
         }},
        {"after a new login of its account",
         [&] {
             const std::string id = SignIn("alice");
             SignIn("alice");
             return id;
         }},
        {"after it idled out",
         [&] {
             const std::string id = SignIn("alice");
             now += settings.sessionIdle + 1s;
             handler->Tick(now);
             return id;
         }},
        {"a guess of the right form", [&] { return std::string("0123456789abcdef0123456789abcdef"); }},
        {"a live one in upper case",
         [&] {
             std::string id = SignIn("alice");
             for (char& ch : id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             return id;
         }},
        {"a live one cut short", [&] { return SignIn("alice").substr(0, 31); }},
        {"a live one and more", [&] { return SignIn("alice") + "0"; }},
        {"a live one with a SQL tail", [&] { return SignIn("alice") + "' OR '1'='1"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = c.id();
        log.clear();
        const WebReply reply = Call("/game/login/deselectProfile", {{"sessionID", id}});
        EXPECT_EQ(reply.status, 401u);
        EXPECT_EQ(reply.failureCode, 1);
        EXPECT_NE(log.find("refused /game/login/deselectProfile from 127.0.0.1: no live session"), std::string::npos)
            << log;
    }
    // Logging in again gives a session that works.
    const std::string live = SignIn("alice");
    EXPECT_EQ(Call("/game/login/deselectProfile", {{"sessionID", live}}).status, 200u);
}

TEST_F(HostileClientsTest, CallsNamingAnotherPlayersThingsAreRefused)
{
    std::string reason;
    OnlineService::ItemRow bobsItem;
    ASSERT_TRUE(handler->GrantItem("bob", 101, now, bobsItem, reason)) << reason;
    OnlineService::ItemRow aliceItem; // where a sale's supply would go
    ASSERT_TRUE(handler->GrantItem("alice", 101, now, aliceItem, reason)) << reason;
    const std::string bobSession = SignIn("bob");
    const std::string aliceSession = SignIn("alice");
    const auto update = [](const std::string& session, int64_t host) {
        return Params{{"sessionID", session},
                      {"advertisementid", "7"},
                      {"flags", ""},
                      {"description", "Ridge"},
                      {"state", "0"},
                      {"ownerid", std::to_string(host)},
                      {"hostid", std::to_string(host)},
                      {"visible", "1"},
                      {"mapname", "Ash"},
                      {"options", "o"},
                      {"passworded", "0"},
                      {"password", ""},
                      {"maxplayers", "4"},
                      {"currentPlayers", "1"},
                      {"slotinfo", "s"},
                      {"automatchPoll_id", "-1"},
                      {"matchtype", "2"},
                      {"modname", "Gravetide"},
                      {"modversion", "1"},
                      {"moddllfile", "rules"},
                      {"moddllchecksum", "1"},
                      {"datachecksum", "-1"},
                      {"appbinarychecksum", "2"},
                      {"cheatsenabled", "0"},
                      {"arbitrated", "0"}};
    };
    ASSERT_EQ(Call("/game/advertisement/update", update(bobSession, bob)).status, 200u);
    const std::string bobId = std::to_string(bob), itemId = std::to_string(bobsItem.id);
    struct Case {
        const char* name;
        std::string path;
        Params params;
        unsigned status;
        std::string line;
    };
    const Case cases[] = {
        {"select another's profile",
         "/game/login/selectProfile",
         {{"sessionID", aliceSession}, {"profilename", "bob"}},
         403u,
         "profile 'bob' is not one of account 'alice'"},
        {"grant an achievement to another's profile",
         "/game/achievement/grantAchievement",
         {{"sessionID", aliceSession}, {"achievementID", "1"}, {"profileID", bobId}},
         403u,
         "profile " + bobId + " is not the selected profile of account 'alice'"},
        {"a relationship call for another's profile",
         "/game/relationship/getRelationships",
         {{"sessionID", aliceSession}, {"profileID", bobId}},
         403u,
         "names a profile other than the caller's"},
        {"update another's match", "/game/advertisement/update", update(aliceSession, bob), 403u,
         "refused /game/advertisement/update"},
        {"move another's item",
         "/game/item/moveItem",
         {{"sessionID", aliceSession}, {"itemIDs", "[" + itemId + "]"}, {"itemLocationIDs", "[2]"}},
         200u,
         "moved 0 of 1"},
        {"sell another's item",
         "/game/item/itemSell",
         {{"sessionID", aliceSession},
          {"itemInstIDs", "[" + itemId + "]"},
          {"receiveSupplyInstance", std::to_string(aliceItem.id)}},
         200u,
         "refused to sell 1 of 1 items: not the caller's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const WebReply reply = Call(c.path, c.params);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    // Bob's item is where it was, and still his.
    std::vector<OnlineService::ItemRow> items;
    std::vector<OnlineService::ItemLocationRow> locations;
    ASSERT_TRUE(store.ListItems(bob, items, locations, reason)) << reason;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].locationId, bobsItem.locationId);
    EXPECT_EQ(items[0].version, bobsItem.version);
}

// The result of a reply: its first number, or minus the status when it is
// not 200.
int32_t ResultOf(const WebReply& reply)
{
    if (reply.status != 200u) return -static_cast<int32_t>(reply.status);
    return static_cast<int32_t>(std::strtol(reply.body.c_str() + 1, nullptr, 10));
}

TEST_F(HostileClientsTest, CallsNamingAnotherPlayersClanChannelMailSearchOrInvitationAreRefused)
{
    const int64_t carol = onlinetest::AddTestAccount(store, "carol");
    const std::string aliceSession = SignIn("alice"), bobSession = SignIn("bob"), carolSession = SignIn("carol");
    const auto as = [&](const std::string& session, const std::string& path, Params params) {
        params.insert(params.begin(), {"sessionID", session});
        return Call(path, params);
    };
    // Bob's things: a clan, a channel seat, a letter in his mailbox, a
    // search and an invitation to carol.
    ASSERT_EQ(ResultOf(as(bobSession, "/game/clan/create", {{"name", "Reef"}})), 0);
    int64_t reef = -1;
    int32_t rank = -1;
    std::string reason;
    ASSERT_TRUE(store.FindClanOfProfile(bob, reef, rank, reason)) << reason;
    ASSERT_EQ(ResultOf(as(bobSession, "/game/chat/joinChannel", {{"chatroomID", "1"}})), 0);
    ASSERT_EQ(
        ResultOf(
            as(carolSession, "/game/chat/sendOfflineMessage",
               {{"recipientName", "bob"}, {"subject", "s"}, {"body", "b"}, {"itemIDs", "[]"}, {"itemCharges", "[]"}})),
        0);
    std::vector<OnlineService::OfflineMessageRow> letters;
    ASSERT_TRUE(store.ListOfflineMessages(bob, letters, reason)) << reason;
    ASSERT_EQ(letters.size(), 1u);
    const WebReply search = as(bobSession, "/game/automatch/startpolling",
                               {{"matchTypes", "[1]"},
                                {"factionIDs", "[4]"},
                                {"raceInfoKey", "[0]"},
                                {"raceInfoProfileID", "[" + std::to_string(bob) + "]"},
                                {"raceInfoRaceID", "[2]"},
                                {"options", "[\"o\"]"},
                                {"partySessionID", "300"}});
    ASSERT_EQ(ResultOf(search), 0) << search.body;
    const std::string bobsPoll = search.body.substr(3, search.body.find(',', 3) - 3);
    const Params invitation = {{"inviteeid", std::to_string(carol)},
                               {"invitationtype", "2"},
                               {"gatheringid", "7000000001"},
                               {"gatheringpassword", "gate"}};
    ASSERT_EQ(ResultOf(as(bobSession, "/game/invitation/extendInvitation", invitation)), 0);
    const std::string reefId = std::to_string(reef), bobId = std::to_string(bob);
    struct Case {
        const char* name;
        std::string path;
        Params params;
        int32_t result;
    };
    const Case cases[] = {
        {"disband another's clan", "/game/clan/disband", {{"listid", reefId}}, 3},
        {"leave another's clan", "/game/clan/leave", {{"listid", reefId}}, 4},
        {"speak in another's clan", "/game/clan/sendText", {{"message", "x"}, {"listid", reefId}}, 1},
        {"a clan call as another's profile", "/game/clan/leave", {{"listid", reefId}, {"profileID", bobId}}, -403},
        // Leaving is the caller's own: done, and the members stay.
        {"leave a channel one never joined", "/game/chat/leaveChannel", {{"chatroomID", "1"}}, 0},
        {"speak in a channel one never joined", "/game/chat/sendText", {{"chatroomID", "1"}, {"message", "x"}}, 1},
        {"delete another's letter",
         "/game/chat/deleteOfflineMessage",
         {{"messageID", std::to_string(letters[0].id)}},
         1},
        {"read another's mailbox", "/game/chat/getOfflineMessages", {{"profileID", bobId}}, -403},
        {"poll another's search", "/game/automatch/polling", {{"pollID", bobsPoll}}, 1},
        {"report on another's search",
         "/game/automatch/updateStatus",
         {{"myPollID", bobsPoll}, {"matchID", "5"}, {"result", "1"}},
         1},
        {"withdraw another's invitation",
         "/game/invitation/cancelInvitation",
         {{"inviteeid", std::to_string(carol)}, {"invitationtype", "2"}, {"gatheringid", "7000000001"}},
         1},
        {"answer an invitation given to another",
         "/game/invitation/replyToInvitation",
         {{"inviterid", bobId}, {"invitationtype", "2"}, {"gatheringid", "7000000001"}, {"invitationreply", "1"}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultOf(as(aliceSession, c.path, c.params)), c.result);
    }
    // Everything of bob's is as it was: his clan, his seat, his letter, his
    // search and his invitation, which carol can still answer.
    {
        OnlineService::ClanRow row;
        EXPECT_TRUE(store.FindClan(reef, row, reason)) << reason;
        EXPECT_EQ(row.name, "Reef");
    }
    EXPECT_EQ(ResultOf(as(bobSession, "/game/chat/sendText", {{"chatroomID", "1"}, {"message", "still here"}})), 0);
    ASSERT_TRUE(store.ListOfflineMessages(bob, letters, reason)) << reason;
    EXPECT_EQ(letters.size(), 1u);
    EXPECT_EQ(ResultOf(as(bobSession, "/game/automatch/polling", {{"pollID", bobsPoll}})), 0);
    EXPECT_EQ(
        ResultOf(as(
            carolSession, "/game/invitation/replyToInvitation",
            {{"inviterid", bobId}, {"invitationtype", "2"}, {"gatheringid", "7000000001"}, {"invitationreply", "1"}})),
        0);
}

TEST_F(HostileClientsTest, SqlMetacharactersInTextParametersAreStoredAsText)
{
    const std::string texts[] = {"Rob'); DROP TABLE accounts;--", "x\" OR \"1\"=\"1", "50%_off\\';--"};
    struct Case {
        const char* name;
        // Sends `text` in the call's text parameter; what the store then
        // holds there.
        std::function<std::string(const std::string& text)> storeAndRead;
    };
    std::string reason;
    const Case cases[] = {
        {"an account made at its first login",
         [&](const std::string& text) {
             Call("/game/login/login", {{"accountName", text}, {"password", "pw"}});
             OnlineService::AccountRow row;
             return store.FindAccount(text, row, reason) ? row.name : std::string();
         }},
        {"createAccount's name and real name",
         [&](const std::string& text) {
             const std::string name = "c" + text.substr(0, 20);
             Call("/game/accountmanagement/createAccount",
                  {{"accountName", name}, {"password", "pw"}, {"realName", text}, {"country", ""}});
             OnlineService::AccountRow row;
             OnlineService::AccountDetailsRow details;
             return store.FindAccount(name, row, reason) && store.GetAccountDetails(row.id, details, reason)
                        ? details.realName
                        : std::string();
         }},
        {"createProfile",
         [&](const std::string& text) {
             const std::string session = SignIn("bob");
             Call("/game/accountmanagement/createProfile", {{"sessionID", session}, {"profileName", "p" + text}});
             OnlineService::ProfileRow row;
             return store.FindProfile("p" + text, row, reason) ? row.alias.substr(1) : std::string();
         }},
        {"renameProfile",
         [&](const std::string& text) {
             // Not the account's own profile (named as the account), which
             // keeps its name.
             const std::string session = SignIn("alice"), old = "old" + std::to_string(text.size());
             Call("/game/accountmanagement/createProfile", {{"sessionID", session}, {"profileName", old}});
             Call("/game/accountmanagement/renameProfile",
                  {{"sessionID", session}, {"profileName", old}, {"newName", "r" + text}});
             OnlineService::ProfileRow row;
             return store.FindProfile("r" + text, row, reason) ? row.alias.substr(1) : std::string();
         }},
        {"setAvatarMetadata",
         [&](const std::string& text) {
             Call("/game/account/setAvatarMetadata", {{"sessionID", SignIn("alice")}, {"metaData", text}});
             OnlineService::ProfileRow row;
             return store.FindProfileById(alice, row, reason) ? row.metadata : std::string();
         }},
        {"a clan's name and description",
         [&](const std::string& text) {
             const std::string session = SignIn("alice");
             Call("/game/clan/create", {{"sessionID", session}, {"name", text}, {"description", text}});
             int64_t clan = -1;
             int32_t rank = -1;
             OnlineService::ClanRow row;
             if (!store.FindClanOfProfile(alice, clan, rank, reason) || !store.FindClan(clan, row, reason))
                 return std::string();
             Call("/game/clan/disband", {{"sessionID", session}, {"listid", std::to_string(clan)}});
             return row.description == text ? row.name : std::string();
         }},
        {"an offline message's subject and body",
         [&](const std::string& text) {
             Call("/game/chat/sendOfflineMessage", {{"sessionID", SignIn("bob")},
                                                    {"recipientName", "alice"},
                                                    {"subject", text},
                                                    {"body", text},
                                                    {"itemIDs", "[]"},
                                                    {"itemCharges", "[]"}});
             std::vector<OnlineService::OfflineMessageRow> rows;
             if (!store.ListOfflineMessages(alice, rows, reason) || rows.empty()) return std::string();
             const OnlineService::OfflineMessageRow& last = rows.back();
             return last.body == text ? last.subject : std::string();
         }},
    };
    for (const Case& c : cases) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(c.name) + ": " + text);
            EXPECT_EQ(c.storeAndRead(text), text) << log;
            now += 20s; // past the login limits
        }
    }
    // Every table is still there, every account still found.
    OnlineService::AccountRow row;
    EXPECT_TRUE(store.FindAccount("alice", row, reason)) << reason;
    EXPECT_TRUE(store.FindAccount("bob", row, reason)) << reason;
}

TEST(HostileConnectionsTest, RequestsAreReadUnderTheBoundsOfTheCallTheyName)
{
    using OnlineService::RequestRead;
    const OnlineService::ServerSettings bounds;
    const auto post = [](const std::string& target, const std::string& headers, const std::string& body) {
        return "POST " + target + " HTTP/1.1\r\nHost: h\r\n" + headers + "\r\n" + body;
    };
    const auto sized = [](size_t bytes) { return "Content-Length: " + std::to_string(bytes) + "\r\n"; };
    const std::string big(20000, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        RequestRead read;
    };
    const Case cases[] = {
        {"a login", post("/game/login/login", sized(5), "a=b&c"), RequestRead::Complete},
        {"headers past their bound", post("/game/login/login", "X-Pad: " + std::string(9000, 'p') + "\r\n", ""),
         RequestRead::HeadersOverLimit},
        {"a length past the call's bound", post("/game/login/logout", sized(big.size()), big),
         RequestRead::BodyOverLimit},
        // Refused at once, before the bytes come.
        {"a length past every bound", post("/game/login/logout", sized(size_t(1) << 40), ""),
         RequestRead::BodyOverLimit},
        {"chunks past the call's bound",
         post("/game/login/logout", "Transfer-Encoding: chunked\r\n", "4e20\r\n" + big + "\r\n0\r\n\r\n"),
         RequestRead::BodyOverLimit},
        {"the same body to the telemetry call", post(OnlineService::kTelemetryPath, sized(big.size()), big),
         RequestRead::Complete},
        {"a body still coming", post("/game/login/login", sized(50), "a=b"), RequestRead::Incomplete},
        {"headers still coming", "POST /game/login/login HTTP/1.1\r\nHost: h", RequestRead::Incomplete},
        {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\r\n\r\n", RequestRead::Malformed},
        {"two lengths", post("/game/login/login", sized(3) + sized(4), "abcd"), RequestRead::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineService::WebRequest request;
        size_t used = 0;
        EXPECT_EQ(OnlineService::ReadRequest(c.bytes, bounds, request, used), c.read);
        if (c.read == RequestRead::Complete) {
            EXPECT_EQ(used, c.bytes.size());
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(c.bytes.substr(c.bytes.size() - request.body.size()), request.body);
        }
    }
}

TEST(HostileConnectionsTest, SlowRequestsAreCutInTimeAndHoldUpNoOne)
{
    TempFolder folder{"slowloris"};
    std::mutex logMutex;
    std::string log;
    OnlineService::ServiceSettings service;
    service.passwordIterations = 1000;
    service.log = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        log += line + "\n";
    };
    OnlineService::ServerSettings bounds;
    bounds.requestTimeout = 1500ms;
    OnlineService::SqliteStore store;
    std::string reason;
    ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
    onlinetest::AddTestAccount(store, "alice");
    OnlineService::HttpServer server(store, service, bounds);
    ASSERT_TRUE(server.Start(reason)) << reason;
    const std::string request = "POST /game/login/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\n";
    // Idle ones that sent a part and stopped, and one that keeps sending a
    // byte each 50 ms, which would take four times the time-out.
    std::vector<std::unique_ptr<onlinetest::Client>> stalled;
    for (int i = 0; i < 20; ++i) {
        stalled.push_back(std::make_unique<onlinetest::Client>(server.GetPort(), std::string(), 10s));
        stalled.back()->WriteOnly(request.substr(0, 10 + size_t(i)));
    }
    // A plain socket: each byte is its own write, and a write the server
    // no longer takes ends the trickle.
    bool trickleCut = false;
    std::thread trickler([&] {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.GetPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const auto until = std::chrono::steady_clock::now() + 4 * bounds.requestTimeout;
        for (size_t at = 0; at < request.size() && std::chrono::steady_clock::now() < until; ++at) {
            if (::send(socket, request.data() + at, 1, MSG_NOSIGNAL) != 1) break;
            std::this_thread::sleep_for(50ms);
            pollfd closed{socket, POLLIN, 0};
            char byte = 0;
            if (::poll(&closed, 1, 0) == 1 && ::recv(socket, &byte, 1, 0) <= 0) {
                trickleCut = true; // closed by the server, with no reply
                break;
            }
        }
        ::close(socket);
    });
    // Meanwhile another player is answered.
    onlinetest::Client other(server.GetPort(), std::string(), 10s);
    const onlinetest::Reply login =
        other.Post("/game/login/login", {{"accountName", "alice"}, {"password", "alice pw"}});
    EXPECT_EQ(login.status, 200);
    trickler.join();
    EXPECT_TRUE(trickleCut);
    // Headers past their bound: refused with the reason, and a line.
    onlinetest::Client padded(server.GetPort(), std::string(), 10s);
    const onlinetest::Reply refused =
        padded.SendRaw("POST /game/login/login HTTP/1.1\r\nHost: h\r\nX-Pad: " + std::string(9000, 'p') + "\r\n\r\n");
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.failureCode, "6");
    for (auto& client : stalled) {
        EXPECT_EQ(client->Read().status, 0);
        EXPECT_FALSE(client->TimedOut());
    }
    server.Stop();
    std::lock_guard<std::mutex> lock(logMutex);
    EXPECT_EQ(CountOf(log, "not complete within 1500 ms (slow client)"), 21u) << log;
    EXPECT_EQ(CountOf(log, "refused a request from 127.0.0.1: headers over the limit"), 1u) << log;
}

TEST(HostileConnectionsTest, AClientThatSendsAllOfAnOversizedBodyReadsTheRefusal)
{
    TempFolder folder{"oversized"};
    OnlineService::ServiceSettings service;
    service.passwordIterations = 1000;
    service.log = [](const std::string&) {};
    const OnlineService::ServerSettings bounds;
    OnlineService::SqliteStore store;
    std::string reason;
    ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
    OnlineService::HttpServer server(store, service, bounds);
    ASSERT_TRUE(server.Start(reason)) << reason;
    // Bodies past socket buffers' worth, so the refusal goes out while most
    // of the body is still on its way: the server must read the rest rather
    // than close under it (which resets the connection, the answer unread).
    const std::string big(bounds.maxTelemetryBodyBytes + 1, 'x');
    const std::string headers = "POST /game/login/logout HTTP/1.1\r\nHost: h\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a length past the bound", headers + "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big},
        {"chunks past the bound",
         headers + "Transfer-Encoding: chunked\r\n\r\n" + "100001\r\n" + big + "\r\n0\r\n\r\n"},
        {"the telemetry call's own bound passed",
         "POST " + std::string(OnlineService::kTelemetryPath) +
             " HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 8; ++round) {
            onlinetest::Client client(server.GetPort(), std::string(), 10s);
            const onlinetest::Reply reply = client.SendRaw(c.bytes);
            EXPECT_EQ(reply.status, 413) << "round " << round;
            EXPECT_EQ(reply.failureCode, "6");
        }
    }
    // A client that keeps sending past what any call takes is cut off.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.GetPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const timeval sendLimit{10, 0}; // a server that stops reading ends the loop too
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    const std::string endless = headers + "Content-Length: 1099511627776\r\n\r\n";
    ASSERT_EQ(::send(socket, endless.data(), endless.size(), MSG_NOSIGNAL), static_cast<ssize_t>(endless.size()));
    size_t sent = 0;
    while (sent < size_t(64) << 20) {
        const ssize_t wrote = ::send(socket, big.data(), big.size(), MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<size_t>(wrote);
    }
    ::close(socket);
    EXPECT_LT(sent, size_t(64) << 20);
    server.Stop();
}

} // namespace
} // namespace hostileclients_test
