// The service over loopback: logins, the long poll, logout, the refusals,
// the store across a restart, HTTPS with a CA made at test time, and the
// program itself. Replies are read back with the online client's own
// readers, so a reply the client cannot read fails here.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/tests/LocalHttpServer.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/NewsContent.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"
#include "tools/OnlineService/tests/TicketSigner.h"

namespace {

using namespace std::chrono_literals;
using onlinetest::Client;
using onlinetest::Params;
using onlinetest::Reply;

// Copies by length from the converted buffer, so the result can be compared with plain literals
// without relying on a terminator.
std::string Utf8(const Corvex::WideString& wide)
{
    Corvex::NarrowString narrow;
    wide.ToUtf8(narrow);
    return std::string(narrow.Data(), narrow.Length());
}

// A login reply as the client reads it.
struct LoginReply {
    // True only when the whole body parsed with nothing left over. The other fields are filled in
    // either way, so a test checks this one before it trusts them.
    bool read = false;
    // Starts at -1, so a body that breaks before its result is not taken for 0, a successful
    // login.
    int32_t result = -1;
    std::string sessionId;
    std::string accountName;
    std::vector<std::string> profiles;
    // A map, so comparisons do not depend on the order in which the service sends its settings.
    std::map<std::string, std::string> settings;
    // Taken from the selection record at the end of the login reply. A password login is expected
    // to give -1 here, a platform login a positive ID.
    int64_t selectedProfile = 0;
};

// Reads the record that stands alone as the selectProfile reply and nested as the last element of
// a login reply. Because it can be nested, it does not check that the stream is at its end; that
// is left to the caller.
bool ReadSelectRecord(Corvex::JsonStream::ReadStream& stream, int32_t& result, Corvex::ProfileInfo& profile)
{
    namespace forms = Corvex::ReplyForms;
    // These locals are read and then dropped. They must still be parsed, in this order, for the
    // reader to get past them, and a malformed one makes the whole record fail.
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

// Reports a bad body through the read field instead of failing the test itself, so each caller
// decides what an unreadable login means and can print the body it got.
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
    int32_t selectResult = 0;
    Corvex::ProfileInfo selected;
    // The chain follows the reply's order and stops at the first element that does not parse. The
    // plain number, the text and the avatar categories are read just to get past them; account,
    // profiles, settings and the selected profile are kept for the tests.
    reply.read = forms::ReadReply(stream, [&] {
        return forms::ReadInt32(stream, reply.result) && forms::ReadString(stream, session) &&
               forms::ReadRecord(stream, account) &&
               stream.ReadField([&] { return stream.ReadProfileInfoArray(profiles, true); }) &&
               forms::ReadInt32(stream, value) && forms::ReadWString(stream, text) &&
               forms::ReadList(stream, categories) && forms::ReadList(stream, settings) &&
               ReadSelectRecord(stream, selectResult, selected);
    });
    // A good prefix is not enough: extra bytes after the closing bracket count as an unreadable
    // reply too.
    reply.read = reply.read && stream.GetPosition() == stream.GetSize();
    reply.sessionId.assign(session.Data(), session.Length());
    reply.accountName = Utf8(account.accountName);
    // Kept in the order sent. Tests compare the whole vector, so a missing, added or moved profile
    // shows up.
    for (const Corvex::ProfileInfo& profile : profiles) reply.profiles.push_back(Utf8(profile.alias));
    for (const Corvex::ClientSettingItem& item : settings) {
        reply.settings[std::string(item.key.Data(), item.key.Length())] =
            std::string(item.value.Data(), item.value.Length());
    }
    reply.selectedProfile = selected.profileId;
    return reply;
}

// Thirteen parameters, well under the 32 that the service accepts in one form. There is no
// sessionID among them, since the login is what hands one out.
Params LoginParams(const std::string& name, const std::string& password)
{
    // As the client sends them: the path's own, then the client fields,
    // then the common ones.
    return {{"accountName", name},
            {"password", password},
            {"country", ""},
            {"alias", ""},
            {"appID", ""},
            {"platformUserID", ""},
            {"majorVersion", "1.0"},
            {"minorVersion", "0"},
            {"installationType", "client"},
            {"macAddress", ""},
            {"title", "gravetide"},
            {"language", "en"},
            {"clientLibVersion", "18"}};
}

// Each test gets its own folder and store with the accounts alice and bob, but no running server.
// A test first changes the service and server settings it needs and then calls Start, because the
// server is handed those settings when it is built. Tests of the program leave the fixture's
// server unstarted and run a child process instead.
class OnlineServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.passwordIterations = 1000; // the tests' logins need no real cost
        // Short, so that a poll with nothing to deliver ends quickly.
        // LongPollCarriesAQueuedNotification measures against this value, so the two change
        // together.
        service.pollHold = 400ms;
        // Tests log in many times in quick succession from one address;
        // RefusalsAreFailuresWithALogLine alone does it twelve times against one server. The wide
        // burst keeps the login limit out of their way.
        service.loginBurst = 100;
        // The server can write a line while the test thread is reading the log, so this and Log
        // both take logMutex. The callback holds a pointer to the fixture, which therefore has to
        // outlive the running server.
        service.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            logLines.push_back(line);
        };
        OpenStore();
        AddAccount("alice", "alice's pass word");
        AddAccount("bob", "bob pw");
    }
    // The log members are declared after the server and so are destroyed before it. Stopping here
    // ends the server's work while the callback still has somewhere to write.
    void TearDown() override
    {
        if (server) server->Stop();
    }

    // Uses the same path every time, so a second call in one test reopens what the first store
    // left on disk. AccountsOutliveARestart depends on that, and resets the old store before
    // calling this.
    void OpenStore()
    {
        store = std::make_unique<OnlineService::SqliteStore>();
        std::string reason;
        ASSERT_TRUE(store->Open(folder.File("online.sqlite"), reason)) << reason;
    }
    // Writes straight to the store, so it works before any server exists. The iteration count
    // matches service.passwordIterations. The account comes with a profile of the same name, which
    // the login tests expect to see.
    void AddAccount(const std::string& name, const std::string& password)
    {
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        std::string reason;
        ASSERT_TRUE(OnlineService::HashPassword(password, 1000, record));
        ASSERT_TRUE(store->AddAccount(name, record, account, reason)) << reason;
    }
    // May be called again within a test to apply changed settings. The old server is stopped
    // explicitly because make_unique builds the new one before the assignment destroys the old.
    // Clients take the port from GetPort after this call, not before.
    void Start()
    {
        if (server) server->Stop();
        server = std::make_unique<OnlineService::HttpServer>(*store, service, serverSettings);
        std::string reason;
        ASSERT_TRUE(server->Start(reason)) << reason;
    }
    // Returns everything logged since SetUp, across restarts of the server, one newline after each
    // line. Callers that care about a single call note the size beforehand and look at the text
    // from there on.
    std::string Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        std::string text;
        for (const std::string& line : logLines) text += line + "\n";
        return text;
    }
    // Logs in and returns the session ID ("" when the login failed).
    std::string Login(Client& client, const std::string& name, const std::string& password)
    {
        const Reply reply = client.Post("/game/login/login", LoginParams(name, password));
        const LoginReply login = ReadLoginReply(reply.body);
        // A wrong HTTP status, an unreadable body and a refused login all come back as the same
        // empty string. Tests that must tell them apart post the login themselves.
        return reply.status == 200 && login.read && login.result == 0 ? login.sessionId : std::string();
    }
    // Gives the server at least two seconds (400 tries, 5 ms apart) to reach exactly this number
    // of held polls. Without the wait, a notification could be queued before the poll arrives, and
    // the test would no longer exercise waking a held one.
    bool WaitForHeldPolls(size_t count)
    {
        for (int i = 0; i < 400; ++i) {
            if (server->HeldPollCount() == count) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Declared first and so destroyed last, after the server and the store that keeps its database
    // file in here.
    TempFolder folder{"online"};
    OnlineService::ServiceSettings service;
    OnlineService::ServerSettings serverSettings;
    std::unique_ptr<OnlineService::SqliteStore> store;
    // Built on *store, so it is declared after the store and destroyed before it.
    std::unique_ptr<OnlineService::HttpServer> server;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

// The rows share one store and must stay in this order. The fifth needs carol to be unknown, the
// sixth creates her, and the seventh checks that the password from that first login was kept and
// not replaced.
TEST_F(OnlineServiceTest, LoginAnswersByAccountAndPassword)
{
    struct Case {
        const char* name;
        bool createOnLogin;
        std::string account;
        std::string password;
        int32_t result;
        std::vector<std::string> profiles;
    };
    const Case cases[] = {
        {"right password", false, "alice", "alice's pass word", 0, {"alice"}},
        {"names are case-blind", false, "ALICE", "alice's pass word", 0, {"alice"}},
        {"wrong password", false, "alice", "alice's pass wore", 1, {}},
        {"another account's password", false, "alice", "bob pw", 1, {}},
        {"unknown account", false, "carol", "carol pw", 1, {}},
        {"unknown account made at its first login", true, "carol", "carol pw", 0, {"carol"}},
        {"the made account keeps its password", false, "carol", "not carol's", 1, {}},
        {"wrong password with creation on", true, "alice", "guess", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.createAccountsOnLogin = c.createOnLogin;
        // Restarted for each row because createOnLogin is a service setting. The accounts stay,
        // since the store is not reopened.
        Start();
        Client client(server->GetPort());
        const Reply reply = client.Post("/game/login/login", LoginParams(c.account, c.password));
        ASSERT_EQ(reply.status, 200);
        const LoginReply login = ReadLoginReply(reply.body);
        ASSERT_TRUE(login.read) << reply.body;
        EXPECT_EQ(login.result, c.result);
        EXPECT_EQ(login.profiles, c.profiles);
        // Holds for successful logins as well: signing in by password selects no profile, and the
        // client has to call selectProfile afterwards.
        EXPECT_EQ(login.selectedProfile, -1);
        // A refused login is still HTTP 200 with a readable reply. The refusal is in the result,
        // and no session ID comes with it.
        if (c.result != 0) {
            EXPECT_TRUE(login.sessionId.empty());
            continue;
        }
        // 128 random bits as hexadecimal text, and the client settings.
        EXPECT_EQ(login.sessionId.size(), 32u);
        EXPECT_EQ(login.sessionId.find_first_not_of("0123456789abcdef"), std::string::npos);
        // The reply gives the stored spelling: logging in as "ALICE" answers "alice".
        EXPECT_EQ(login.accountName, c.profiles.front());
        // The maps are compared whole, so an added setting fails as surely as a missing one. That
        // includes the automatch password, which is not configured in this test.
        const std::map<std::string, std::string> settings{
            {"CX_KEEPALIVE", "30"}, {"CX_DISCONNECT", "20"}, {"CX_MISSPOLL", "1"}};
        EXPECT_EQ(login.settings, settings);
        EXPECT_EQ(Log().find(login.sessionId), std::string::npos);
    }
    // The log has gathered the lines of all eight rows by now, so one search covers successful and
    // refused logins alike.
    const std::string log = Log();
    for (const char* secret : {"alice's pass word", "alice's pass wore", "bob pw", "carol pw"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // The operator learns the reason from the log. The client does not: a wrong password and an
    // unknown account both give it result 1.
    EXPECT_NE(log.find("login refused for account 'alice' from 127.0.0.1: wrong password"), std::string::npos);
}

// The automatch password is the service's configuration: sent with the
// other client settings when given, never logged.
TEST_F(OnlineServiceTest, TheAutomatchPasswordGoesOutWithTheClientSettingsOnlyWhenGiven)
{
    for (const std::string& password : {std::string(), std::string("match-room secret")}) {
        SCOPED_TRACE(password);
        service.automatchPassword = password;
        Start();
        Client client(server->GetPort());
        const LoginReply login =
            ReadLoginReply(client.Post("/game/login/login", LoginParams("alice", "alice's pass word")).body);
        ASSERT_TRUE(login.read);
        // Looked up by key, because the other client settings are in the map as well.
        const auto found = login.settings.find("CX_AutomatchPassword");
        if (password.empty()) {
            EXPECT_EQ(found, login.settings.end());
        } else {
            ASSERT_NE(found, login.settings.end());
            EXPECT_EQ(found->second, password);
            EXPECT_EQ(Log().find(password), std::string::npos);
        }
    }
}

// An account has one live session at a time. Two separate connections are used, so the old session
// is seen to end through the second login and not through its own connection closing.
TEST_F(OnlineServiceTest, SessionsAreDistinctAndANewLoginEndsTheOld)
{
    Start();
    Client first(server->GetPort()), second(server->GetPort());
    const std::string old = Login(first, "alice", "alice's pass word");
    const std::string fresh = Login(second, "alice", "alice's pass word");
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(fresh.empty());
    EXPECT_NE(old, fresh);
    EXPECT_EQ(first.Post("/game/login/deselectProfile", {{"sessionID", old}}).status, 401);
    EXPECT_EQ(second.Post("/game/login/deselectProfile", {{"sessionID", fresh}}).body, "[0]");
    // One and not two: the replaced session is gone from the server, not merely refused.
    EXPECT_EQ(server->SessionCount(), 1u);
}

// Asks for "Alice" and gets "alice", so profile names match without regard to case and the reply
// carries the stored spelling.
TEST_F(OnlineServiceTest, SelectProfileRepliesWithTheClientsRecord)
{
    Start();
    Client client(server->GetPort());
    const std::string session = Login(client, "alice", "alice's pass word");
    const Reply reply = client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", "Alice"}});
    ASSERT_EQ(reply.status, 200);
    Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
    int32_t result = -1;
    Corvex::ProfileInfo profile;
    ASSERT_TRUE(ReadSelectRecord(stream, result, profile)) << reply.body;
    // ReadSelectRecord leaves this check to its caller; here the record is the whole body, so the
    // stream must be at its end.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Utf8(profile.alias), "alice");
    EXPECT_GT(profile.profileId, 0);
    // Deselecting works with the same session, so neither selecting nor deselecting replaces the
    // session ID.
    EXPECT_EQ(client.Post("/game/login/deselectProfile", {{"sessionID", session}}).body, "[0]");
}

TEST_F(OnlineServiceTest, LongPollCarriesAQueuedNotification)
{
    Start();
    Client client(server->GetPort());
    const std::string session = Login(client, "alice", "alice's pass word");
    ASSERT_FALSE(session.empty());
    const Reply selected = client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", "alice"}});
    ASSERT_EQ(selected.status, 200);
    OnlineService::ProfileRow alice;
    std::string reason;
    ASSERT_TRUE(store->FindProfile("alice", alice, reason));
    // The third element is the ID of the profile this session selected above. Sessions that have
    // selected none get -1 there, as the HTTPS test shows. The quotes inside the message must
    // arrive escaped.
    const std::string envelope =
        "[1,\"ExtensionMessage\"," + std::to_string(alice.id) + ",[7,\"hello \\\"there\\\"\"]]";

    // Held until the notification is queued.
    Client poller(server->GetPort());
    // Written by the poll thread and read after join, which orders the two, so it needs no lock.
    Reply polled;
    std::thread poll([&] { polled = poller.Post("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}}); });
    // The notifications below must find a poll already waiting, otherwise this would test plain
    // delivery from the queue.
    ASSERT_TRUE(WaitForHeldPolls(1));
    // bob has an account but no session, so there is nobody to queue for and the call says so.
    EXPECT_FALSE(server->QueueNotification("bob", "ExtensionMessage", OnlineService::ExtensionMessageBody(1, "x")));
    EXPECT_TRUE(server->QueueNotification("alice", "ExtensionMessage",
                                          OnlineService::ExtensionMessageBody(7, "hello \"there\"")));
    poll.join();
    EXPECT_EQ(polled.status, 200);
    // The body is a sequence number, a comma and the list of messages. The client sends that
    // number back as ack on its next poll.
    EXPECT_EQ(polled.body, "1,[[" + envelope + "]]");

    // Not acknowledged: sent again at once. Acknowledged: the poll is held
    // for its whole wait and ends with the sequence and the comma alone.
    EXPECT_EQ(poller.Post("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}}).body,
              "1,[[" + envelope + "]]");
    // Acknowledging 1 drops the first batch and leaves nothing to send. The poll should then last
    // the full 400 ms hold; checking for 350 ms leaves some room for timer differences.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(poller.Post("/game/login/readSession", {{"sessionID", session}, {"ack", "1"}}).body, "1,");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 350ms);
}

TEST_F(OnlineServiceTest, LogoutEndsTheSessionAndAnswersItsHeldPoll)
{
    // Far longer than the five seconds allowed below, so a quick answer to the poll can only come
    // from the logout and not from the hold running out.
    service.pollHold = 30s;
    Start();
    Client client(server->GetPort()), poller(server->GetPort());
    const std::string session = Login(client, "alice", "alice's pass word");
    Reply polled;
    std::thread poll([&] { polled = poller.Post("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}}); });
    ASSERT_TRUE(WaitForHeldPolls(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Post("/game/login/logout", {{"sessionID", session}}).body, "[0]");
    poll.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Nothing was sent in this session, so the sequence is still 0 and no list follows the comma.
    EXPECT_EQ(polled.body, "0,");
    const Reply after = client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", "alice"}});
    EXPECT_EQ(after.status, 401);
    // A session that was logged out gets the same status and code as one that never existed.
    EXPECT_EQ(after.failureCode, "1");
    EXPECT_EQ(server->SessionCount(), 0u);
}

TEST_F(OnlineServiceTest, IdleSessionsEnd)
{
    service.sessionIdle = 200ms;
    Start();
    Client client(server->GetPort());
    const std::string session = Login(client, "alice", "alice's pass word");
    ASSERT_EQ(server->SessionCount(), 1u);
    // More than twice the idle limit. The count is then read before another call is made, so the
    // session has to be gone without its client coming back.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(server->SessionCount(), 0u);
    EXPECT_EQ(client.Post("/game/login/deselectProfile", {{"sessionID", session}}).status, 401);
}

// Every row logs in afresh on a new connection, and that login ends the previous row's session.
// All rows use one server, so its limits are set once, before the table.
TEST_F(OnlineServiceTest, RefusalsAreFailuresWithALogLine)
{
    // With five calls in the burst and one more per 100 seconds (0.01 a second), the refill is of
    // no use within a row. The row for too many calls sends up to eight and has to run into the
    // limit.
    service.callBurst = 5;
    service.callsPerSecond = 0.01;
    // Long enough that a loaded machine sends the slow row's first bytes
    // in time (the timer starts when the server waits for the next request).
    serverSettings.requestTimeout = 2000ms;
    Start();
    struct Case {
        const char* name;
        // Gets the logged-in client and its live session. Rows about a missing or wrong session
        // ignore the second argument.
        std::function<Reply(Client&, const std::string& session)> call;
        int status; // 0: the connection is closed without a reply
        const char* failureCode;
        // A fragment of the expected line, searched for in what was logged during the row's call.
        const char* logLine;
    };
    // Status and failure code go in fixed pairs: 400 with 2, 401 with 1, 403 with 3, 404 with 4,
    // 405 with 7, 413 with 6 and 429 with 5. Another player's profile and one that nobody has get
    // the same pair, so the reply does not reveal which names exist.
    const Case cases[] = {
        {"no session",
         [](Client& c, const std::string&) {
             return c.Post("/game/login/selectProfile", {{"profilename", "alice"}});
         },
         401, "1", "/game/login/selectProfile from 127.0.0.1: no live session"},
        {"a session ID never given",
         [](Client& c, const std::string&) {
             return c.Post("/game/login/logout", {{"sessionID", std::string(32, '0')}});
         },
         401, "1", "/game/login/logout from 127.0.0.1: no live session"},
        {"another player's profile",
         [](Client& c, const std::string& s) {
             return c.Post("/game/login/selectProfile", {{"sessionID", s}, {"profilename", "bob"}});
         },
         403, "3", "profile 'bob' is not one of account 'alice'"},
        {"a profile nobody has",
         [](Client& c, const std::string& s) {
             return c.Post("/game/login/selectProfile", {{"sessionID", s}, {"profilename", "nobody"}});
         },
         403, "3", "profile 'nobody' is not one of account 'alice'"},
        {"oversized body",
         [](Client& c, const std::string& s) {
             // The padding alone is over the limit for this call, although a telemetry batch may
             // be far larger.
             return c.Post("/game/login/logout", {{"sessionID", s}, {"pad", std::string(20000, 'x')}});
         },
         413, "6", "refused a request from 127.0.0.1: body over the limit"},
        {"too many parameters",
         [](Client& c, const std::string& s) {
             Params params{{"sessionID", s}};
             // Forty more besides the session ID makes 41 parameters, over the limit of 32.
             for (int i = 0; i < 40; ++i) params.emplace_back("p" + std::to_string(i), "1");
             return c.Post("/game/login/logout", params);
         },
         400, "2", "more than 32 parameters"},
        {"a malformed escape",
         [](Client& c, const std::string&) {
             // Sent as a ready-made body, because encoding it as parameters would turn the percent
             // sign into a valid escape.
             return c.Send("POST", "/game/login/login", "accountName=%zz&password=x");
         },
         400, "2", "badly escaped"},
        {"parameters in the URL",
         [](Client& c, const std::string& s) { return c.Send("POST", "/game/login/logout?sessionID=" + s, ""); }, 400,
         "2", "/game/login/logout from 127.0.0.1: parameters in the URL"},
        {"a GET", [](Client& c, const std::string&) { return c.Send("GET", "/game/login/readSession", ""); }, 405, "7",
         "only POST is answered"},
        {"an unknown call",
         [](Client& c, const std::string& s) {
             return c.Post("/game/login/other", {{"sessionID", s}});
         },
         404, "4", "/game/login/other from 127.0.0.1: no such call"},
        {"too many calls",
         [](Client& c, const std::string& s) {
             Reply last;
             // Stops at the first 429, so the reply returned is the refusal itself. Eight tries
             // are three more than the burst.
             for (int i = 0; i < 8 && last.status != 429; ++i) {
                 last = c.Post("/game/login/deselectProfile", {{"sessionID", s}});
             }
             return last;
         },
         429, "5", "too many calls"},
        {"a slow client",
         [](Client& c, const std::string&) {
             // Announces 40 bytes, sends three and falls silent. The server is left waiting for
             // the rest until its 2000 ms are over.
             return c.SendRaw("POST /game/login/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\nacc");
         },
         0, "", "refused a request from 127.0.0.1: not complete within 2000 ms (slow client)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client waits longer than the server's request limit, so in the slow row it is the
        // server that gives up first. The TimedOut check below confirms that.
        Client client(server->GetPort(), std::string(), 5s);
        const std::string session = Login(client, "alice", "alice's pass word");
        ASSERT_FALSE(session.empty());
        // A length in characters, not a number of lines. It is taken after the login, so the
        // searches below see just what the row's own call logged.
        const size_t linesBefore = Log().size();
        const Reply reply = c.call(client, session);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.failureCode, c.failureCode);
        if (c.status == 0) {
            EXPECT_FALSE(client.TimedOut());
        }
        // A closed connection is closed before the server writes why.
        std::string log = Log().substr(linesBefore);
        // Runs only for rows that expect no reply and waits up to two seconds (100 times 20 ms).
        // For the others the line is expected to be there once the reply has arrived.
        for (int wait = 0; c.status == 0 && log.find(c.logLine) == std::string::npos && wait < 100; ++wait) {
            std::this_thread::sleep_for(20ms);
            log = Log().substr(linesBefore);
        }
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        // A refusal names the call, the address or the account, but must not put the live session
        // ID in the log.
        EXPECT_EQ(log.find(session), std::string::npos) << log;
    }
}

TEST_F(OnlineServiceTest, TelemetryBodiesMayCarryTheClientsLargestBatch)
{
    Start();
    Client client(server->GetPort(), std::string(), 5s);
    const std::string session = Login(client, "alice", "alice's pass word");
    ASSERT_FALSE(session.empty());
    // 200 reports whose data (199,996 characters of Base64, each "/" sent
    // as a three-byte escape) stays just below the client's bound.
    std::string tables = "[", numbers = "[", data = "[";
    // 199 strings of 1000 characters and a last one of 996 make 199,996. At three bytes for each
    // escaped slash that is 599,988 bytes, and the tables and numbers take the form past 600,000.
    for (int i = 0; i < 200; ++i) {
        const char* comma = i == 0 ? "" : ",";
        tables += comma + std::string("\"") + std::string(64, 't') + "\"";
        numbers += comma + std::to_string(i + 1);
        data += comma + std::string("\"") + std::string(i == 199 ? 996 : 1000, '/') + "\"";
    }
    tables += "]", numbers += "]", data += "]";
    const Params batch = {{"tables", tables},  {"versions", numbers}, {"timeOffsets", numbers},
                          {"seqIDs", numbers}, {"data", data},        {"sessionID", session}};
    // Checks the test's own input: a smaller form would pass without proving anything about the
    // large bound.
    ASSERT_GT(onlinetest::FormEncode(batch).size(), 600000u);
    Reply reply = client.Post("/game/telemetry/setData", batch);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "[0]");
    int64_t kept = 0;
    std::string reason;
    // Past the call's body bound, and another call with the body of a batch.
    Client other(server->GetPort(), std::string(), 5s);
    // One byte over the bound. The body is not a valid form either, but the size has to be what
    // refuses it. Both oversized requests use a new connection, so they do not depend on what the
    // server does with one after a 413.
    reply = other.Send("POST", "/game/telemetry/setData", std::string(serverSettings.maxTelemetryBodyBytes + 1, 'x'));
    EXPECT_EQ(reply.status, 413);
    Client third(server->GetPort(), std::string(), 5s);
    // The very batch accepted above is refused here: the larger bound belongs to the telemetry
    // call and not to the session or the server as a whole.
    reply = third.Post("/game/login/logout", batch);
    EXPECT_EQ(reply.status, 413);
    // Counted after the server has stopped, so no call still at work can change the number.
    server->Stop();
    ASSERT_TRUE(store->CountTelemetry(kept, reason)) << reason;
    // One for each report of the first batch. The two refused requests left nothing behind.
    EXPECT_EQ(kept, 200);
}

// Carol is created through a login, not through AddAccount, so this shows that accounts made by
// the running service reach the disk.
TEST_F(OnlineServiceTest, AccountsOutliveARestart)
{
    service.createAccountsOnLogin = true;
    Start();
    {
        Client client(server->GetPort());
        ASSERT_FALSE(Login(client, "carol", "carol pw").empty());
    }
    // The server goes before the store it works on. Both are destroyed before OpenStore, so what
    // is read back comes from the file and not from memory.
    server->Stop();
    server.reset();
    store.reset();
    OpenStore();
    EXPECT_EQ(store->SchemaVersion(), OnlineService::SqliteStore::kSchemaVersion);
    // With creation still on, the login below would succeed even if carol had been lost, because
    // she would simply be made again.
    service.createAccountsOnLogin = false;
    Start();
    Client client(server->GetPort());
    EXPECT_TRUE(Login(client, "carol", "not carol's").empty());
    const std::string session = Login(client, "carol", "carol pw");
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", "carol"}}).status, 200);
}

TEST_F(OnlineServiceTest, StoreRefusesAFileFromANewerService)
{
    // Closes the fixture's own store before the file is changed through a separate connection.
    store.reset();
    const std::string path = folder.File("online.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    OnlineService::SqliteStore newer;
    std::string reason;
    EXPECT_FALSE(newer.Open(path, reason));
    // The message has to name both numbers, the file's and the service's, so an operator can see
    // which of the two is behind.
    EXPECT_NE(reason.find("schema version 99, newer than this service's " +
                          std::to_string(OnlineService::SqliteStore::kSchemaVersion)),
              std::string::npos)
        << reason;
}

// Goes through login, held poll, notification and logout over TLS, since a poll answered from
// another thread is the part most likely to differ from plain HTTP.
TEST_F(OnlineServiceTest, ServesHttpsWithTheCertificateItIsGiven)
{
    // Made for this run, so no certificate has to be installed. The client is given this
    // authority's certificate as the one it trusts.
    const CorvexTest::TestCertificateAuthority authority;
    const CorvexTest::TestIdentity identity = authority.IssueForLocalHost();
    folder.Write("server.pem", identity.certificatePem);
    folder.Write("server.key", identity.keyPem);
    serverSettings.certificateFile = folder.File("server.pem");
    serverSettings.keyFile = folder.File("server.key");
    Start();
    ASSERT_TRUE(server->IsTls());

    Client client(server->GetPort(), authority.CertificatePem());
    ASSERT_TRUE(client.Connected());
    const std::string session = Login(client, "alice", "alice's pass word");
    ASSERT_FALSE(session.empty());
    Client poller(server->GetPort(), authority.CertificatePem());
    Reply polled;
    std::thread poll([&] { polled = poller.Post("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}}); });
    ASSERT_TRUE(WaitForHeldPolls(1));
    EXPECT_TRUE(server->QueueNotification("alice", "ExtensionMessage", OnlineService::ExtensionMessageBody(3, "tls")));
    poll.join();
    // No profile was selected in this session, so the message carries -1 in place of a profile ID.
    EXPECT_EQ(polled.body, "1,[[[1,\"ExtensionMessage\",-1,[3,\"tls\"]]]]");
    EXPECT_EQ(client.Post("/game/login/logout", {{"sessionID", session}}).body, "[0]");

    // A client that trusts another authority does not get through, nor does
    // plain HTTP.
    const CorvexTest::TestCertificateAuthority stranger;
    // Connected is false because the server's certificate was issued by an authority this client
    // does not know, although the server itself is unchanged.
    EXPECT_FALSE(Client(server->GetPort(), stranger.CertificatePem()).Connected());
    Client plain(server->GetPort(), std::string(), 2s);
    // Status 0 means that no HTTP reply came back. The client's two-second limit keeps the test
    // short should the server just stay silent.
    EXPECT_EQ(plain.Post("/game/login/login", LoginParams("alice", "alice's pass word")).status, 0);
}

// Building the server succeeds for every row; it is Start that refuses. The reason must name the
// cause, and the port stays 0, so nothing is listening afterwards.
TEST_F(OnlineServiceTest, StartRefusesWhatItCannotServeSafely)
{
    struct Case {
        const char* name;
        std::string address;
        std::string certificate;
        const char* reason;
    };
    folder.Write("broken.pem", "not a certificate");
    const Case cases[] = {
        {"plain HTTP off loopback", "0.0.0.0", "", "plain HTTP is offered on a loopback address only"},
        {"not an address", "localhost:80", "", "not an IP address"},
        {"a certificate that does not load", "127.0.0.1", folder.File("broken.pem"), "cannot load the certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serverSettings.address = c.address;
        // The same path serves as certificate and key. For the first two rows this also clears
        // what an earlier row may have set.
        serverSettings.certificateFile = serverSettings.keyFile = c.certificate;
        OnlineService::HttpServer refused(*store, service, serverSettings);
        std::string reason;
        EXPECT_FALSE(refused.Start(reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(refused.GetPort(), 0);
    }
}

// Runs the real program twice on one data folder: once to add an account and exit, then as a
// service whose console is driven through pipes. The console answers every command with one line,
// so the test reads one line after each write to stay in step.
TEST_F(OnlineServiceTest, ProgramAddsAnAccountAndServesOnAFreePort)
{
    store.reset();
    // The login below uses the password without a newline, so the line end in the file must not
    // become part of it.
    folder.Write("password.txt", "dave's pw\n");
    const std::string data = folder.File("data");
    const std::string add = std::string(GRAVETIDE_ONLINE_PROGRAM) + " --data '" + data +
                            "' --add-account dave --password-file '" + folder.File("password.txt") +
                            "' --pbkdf2-iterations 1000 > /dev/null";
    ASSERT_EQ(std::system(add.c_str()), 0);

    // out carries the child's standard output to the test, in carries console commands to the
    // child. In both, index 0 is the reading end and index 1 the writing end.
    int out[2];
    int in[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(in), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child only rearranges descriptors and replaces itself with the program. If that fails it
    // leaves through _exit, so it never runs the rest of the test or the fixture's cleanup.
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(in[0], 0);
        ::close(out[0]);
        ::close(in[1]);
        ::execl(GRAVETIDE_ONLINE_PROGRAM, GRAVETIDE_ONLINE_PROGRAM, "--data", data.c_str(), "--port", "0",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[128] = {};
    unsigned port = 0;
    // Doubles as the wait for the service to be ready. The parent has closed its copy of the
    // writing end, so a child that dies early gives end of file here, not a read that never
    // returns.
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    // Port 0 lets the system pick a free port, and this line is how the test learns which one it
    // was.
    ASSERT_EQ(std::sscanf(line, "gravetide_online listening on 127.0.0.1:%u", &port), 1) << line;

    Client client(static_cast<uint16_t>(port));
    const std::string session = Login(client, "dave", "dave's pw");
    ASSERT_FALSE(session.empty());
    Client poller(static_cast<uint16_t>(port));
    Reply polled;
    std::thread poll([&] { polled = poller.Post("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}}); });
    // The test cannot ask the child how many polls are held, so the poll may arrive before or
    // after this command. Either order gives the same body, because a queued message stays until
    // it is acknowledged. Everything after the 5 is the message, spaces included.
    const std::string command = "notify dave 5 from the console\n";
    ASSERT_EQ(::write(in[1], command.data(), command.size()), ssize_t(command.size()));
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    EXPECT_STREQ(line, "notified dave\n");
    poll.join();
    EXPECT_EQ(polled.body, "1,[[[1,\"ExtensionMessage\",-1,[5,\"from the console\"]]]]");

    // Any kind, for a profile, its body checked before it is queued.
    const std::pair<const char*, const char*> raws[] = {
        {"notifyraw dave FriendRequestMessage [null]\n", "notified dave\n"},
        {"notifyraw dave FriendRequestMessage [1,\n", "not notified dave: the body is not one JSON value: cut off"},
        {"notifyraw dave Friend-Request [null]\n", "not notified dave: a message name is"},
        {"notifyraw nobody FriendRequestMessage null\n", "not notified nobody: no such profile\n"},
        {"notifyraw dave\n", "not notified dave: usage: notifyraw <profile> <message name> <JSON body>\n"},
    };
    for (const auto& [raw, answer] : raws) {
        SCOPED_TRACE(raw);
        ASSERT_EQ(::write(in[1], raw, std::strlen(raw)), ssize_t(std::strlen(raw)));
        ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
        // Matches the start of the line, so rows that end without a newline leave the rest of the
        // message open.
        EXPECT_EQ(std::string(line).rfind(answer, 0), 0u) << line;
    }
    OnlineService::ProfileRow dave;
    {
        // The program does not print dave's profile ID, so it is read from its database while it
        // is still running. The inner scope closes this second store before the test goes on.
        OnlineService::SqliteStore reader;
        std::string reason;
        ASSERT_TRUE(reader.Open(data + "/online.sqlite", reason)) << reason;
        ASSERT_TRUE(reader.FindProfile("dave", dave, reason)) << reason;
    }
    // Acknowledging 1 drops the first message, and sequence 2 holds just one: of the five commands
    // above, the four refused ones queued nothing. notifyraw addresses a profile, so dave's ID is
    // here although his session has selected none.
    EXPECT_EQ(poller.Post("/game/login/readSession", {{"sessionID", session}, {"ack", "1"}}).body,
              "2,[[[2,\"FriendRequestMessage\"," + std::to_string(dave.id) + ",[null]]]]");

    // The operator records a match: its players must be profiles, its ID new.
    const std::pair<const char*, const char*> matches[] = {
        {"match 12 1 999\n", "not matched 12: no profile 999\n"},
        {"match 12 x\n", "not matched 12: usage: match <id> <profile id>...\n"},
        {"match 12 1\n", "matched 12\n"},
        {"match 12 1\n", "not matched 12: cannot add the match"},
    };
    // The order matters: the first two rows must leave ID 12 unused for the third, and the fourth
    // fails because the third has taken it. Profile 1 is dave's, the one account in this data
    // folder.
    for (const auto& [match, answer] : matches) {
        SCOPED_TRACE(match);
        ASSERT_EQ(::write(in[1], match, std::strlen(match)), ssize_t(std::strlen(match)));
        ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
        EXPECT_EQ(std::string(line).rfind(answer, 0), 0u) << line;
    }

    ::kill(child, SIGTERM);
    // SIGTERM has to lead to an orderly exit with code 0. A process killed by the signal itself
    // would fail the WIFEXITED check.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(lines);
    ::close(in[1]);
}

// First checks that bad options stop the program, then starts it with good ones and signs in with
// tickets made by the test.
TEST_F(OnlineServiceTest, ProgramChecksPlatformTicketsWithTheKeyItIsGiven)
{
    store.reset();
    // Holds the signing key for the whole test. The program is given just the public half, which
    // is enough to check a ticket.
    const onlinetest::TicketSigner signer;
    folder.Write("ticket.pem", signer.PublicKeyPem());
    folder.Write("broken.pem", "not a key");
    const std::string data = folder.File("data");
    const std::string program = std::string(GRAVETIDE_ONLINE_PROGRAM) + " --data '" + data + "'";
    // A key that does not load, or a service block that is not 5 bytes, stops it at once.
    struct Refused {
        const char* name;
        std::string options;
        // The exit codes differ by cause: 1 for a key file that cannot be loaded, 2 for an option
        // whose value is not allowed.
        int status;
    };
    const Refused refused[] = {
        {"a broken key", " --platform-ticket-key '" + folder.File("broken.pem") + "'", 1},
        {"a missing key", " --platform-ticket-key '" + folder.File("none.pem") + "'", 1},
        {"a service block of 4 bytes", " --platform-service-block GTSV", 2},
        {"an application ID of 0", " --platform-app-id 0", 2},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const int status = std::system((program + r.options + " --port 0 < /dev/null 2> /dev/null").c_str());
        // system returns a wait status and not the exit code itself, so it has to be taken apart
        // before it is compared.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == r.status) << status;
    }

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // Built before the fork, so the child merely passes a pointer to it.
    const std::string key = folder.File("ticket.pem");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(GRAVETIDE_ONLINE_PROGRAM, GRAVETIDE_ONLINE_PROGRAM, "--data", data.c_str(), "--port", "0",
                "--platform-ticket-key", key.c_str(), "--platform-service-block", "GTSV7", "--platform-app-id", "480",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[128] = {};
    unsigned port = 0;
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    ASSERT_EQ(std::sscanf(line, "gravetide_online listening on 127.0.0.1:%u", &port), 1) << line;

    struct Case {
        const char* name;
        std::string block;
        uint32_t appId;
        int32_t result;
    };
    // Each refused row differs from the first in one value, block or application ID, and its
    // ticket is signed with the right key. The refusal must therefore come from that value.
    const Case cases[] = {
        {"the service's block and application", "GTSV7", 480, 0},
        {"the default block", "GTSV1", 480, 1},
        {"another application", "GTSV7", 481, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onlinetest::TicketFields fields;
        fields.data = c.block;
        fields.appId = c.appId;
        Client client(static_cast<uint16_t>(port));
        const Reply reply =
            client.Post("/game/login/platformlogin", {{"auth", signer.Ticket(fields)},
                                                      {"accountType", "STEAM"},
                                                      {"alias", "Walker"},
                                                      {"platformUserID", std::to_string(fields.userId)}});
        ASSERT_EQ(reply.status, 200);
        const LoginReply login = ReadLoginReply(reply.body);
        ASSERT_TRUE(login.read) << reply.body;
        // As with a wrong password, a refused ticket is a readable reply with HTTP 200 and result
        // 1.
        EXPECT_EQ(login.result, c.result);
        if (c.result != 0) continue;
        // The profile name is made from the platform user ID; the alias "Walker" sent with the
        // login is not used for it. The data folder had no accounts, so this first good ticket has
        // also created one.
        const std::string alias = "/steam/" + std::to_string(fields.userId);
        EXPECT_EQ(login.profiles, std::vector<std::string>{alias});
        // Unlike a password login, a platform login comes back with its profile already selected.
        EXPECT_GT(login.selectedProfile, 0);
        // Signed in, it finds its own profile by name.
        const Reply found = client.Post("/game/account/getProfileID",
                                        {{"sessionID", login.sessionId}, {"profile_names", "[\"" + alias + "\"]"}});
        Corvex::JsonStream::ReadStream stream(found.body.data(), uint32_t(found.body.size()), true);
        int32_t result = -1;
        NetworkArray<Corvex::ProfileInfo> profiles;
        ASSERT_TRUE(Corvex::ReadProfileLookupReply(stream, result, profiles)) << found.body;
        ASSERT_EQ(profiles.Count(), 1u);
        EXPECT_EQ(profiles[0].profileId, login.selectedProfile);
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(lines);
}

TEST_F(OnlineServiceTest, ProgramServesTheNewsTipsAndTermsFilesItIsGiven)
{
    store.reset();
    // Two lines but one news item: the line starting with # is a comment. An item has up to four
    // fields separated by tabs, so the five in bad-news.txt are one too many.
    folder.Write("news.txt", "# the season\nNew season\tTwo new maps\tRead more\thttps://example.invalid/s\n");
    folder.Write("terms.txt", "Terms\r\n\tPlay fair.\r\n");
    folder.Write("bad-terms.txt", "Terms\x1b[0m\n");
    folder.Write("tips.txt", "Scout early.\r\nWalls first.\r\n");
    folder.Write("bad-news.txt", "a\tb\tc\td\te\n");
    // One byte over the bound, so the limit is tested right at its edge.
    folder.Write("big-tips.txt", std::string(OnlineService::kMaxContentFileBytes + 1, '#'));
    const std::string data = folder.File("data");
    const std::string program = std::string(GRAVETIDE_ONLINE_PROGRAM) + " --data '" + data + "'";
    // A file that cannot be read or breaks the bounds stops it at once.
    struct Refused {
        const char* name;
        std::string options;
    };
    const Refused refused[] = {
        {"a missing news file", " --news-file '" + folder.File("none.txt") + "'"},
        {"a news line of five fields", " --news-file '" + folder.File("bad-news.txt") + "'"},
        {"a tips file over 64 KiB", " --tips-file '" + folder.File("big-tips.txt") + "'"},
        {"a terms file with a control character", " --terms-file '" + folder.File("bad-terms.txt") + "'"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const int status = std::system((program + r.options + " --port 0 < /dev/null 2> /dev/null").c_str());
        // Content that cannot be read or used gives exit code 1, the same as a ticket key that
        // does not load.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string news = folder.File("news.txt");
    const std::string tips = folder.File("tips.txt");
    const std::string terms = folder.File("terms.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(GRAVETIDE_ONLINE_PROGRAM, GRAVETIDE_ONLINE_PROGRAM, "--data", data.c_str(), "--port", "0",
                "--news-file", news.c_str(), "--tips-file", tips.c_str(), "--terms-file", terms.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[128] = {};
    unsigned port = 0;
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    ASSERT_EQ(std::sscanf(line, "gravetide_online listening on 127.0.0.1:%u", &port), 1) << line;
    Client client(static_cast<uint16_t>(port));
    // Sent without a session ID: news, tips and terms are answered before anyone has logged in.
    const Reply newsReply = client.Post("/game/news/getNews", {{"title", "gravetide"}});
    const Reply tipsReply = client.Post("/game/news/getTips", {{"title", "gravetide"}});
    Corvex::NewsGetNewsEvent::Info newsInfo;
    Corvex::NewsGetTipsEvent::Info tipsInfo;
    Corvex::JsonStream::ReadStream newsStream(newsReply.body.data(), uint32_t(newsReply.body.size()), true);
    Corvex::JsonStream::ReadStream tipsStream(tipsReply.body.data(), uint32_t(tipsReply.body.size()), true);
    ASSERT_TRUE(newsInfo.ReadJson(newsStream)) << newsReply.body;
    ASSERT_TRUE(tipsInfo.ReadJson(tipsStream)) << tipsReply.body;
    ASSERT_EQ(newsInfo.news.Count(), 1u);
    Corvex::NarrowString headline;
    newsInfo.news[0].firstText.ToUtf8(headline);
    EXPECT_EQ(std::string(headline.Data(), headline.Length()), "New season");
    // One tip for each line of the file; the last line end does not add an empty third.
    EXPECT_EQ(tipsInfo.tips.Count(), 2u);
    const Reply termsReply = client.Post("/game/accountmanagement/getTermsAndConditions", {{"title", "gravetide"}});
    Corvex::AccountManagementGetTermsAndConditionsEvent::Info termsInfo;
    Corvex::JsonStream::ReadStream termsStream(termsReply.body.data(), uint32_t(termsReply.body.size()), true);
    ASSERT_TRUE(termsInfo.ReadJson(termsStream)) << termsReply.body;
    EXPECT_EQ(termsInfo.result, 0);
    Corvex::NarrowString termsText;
    termsInfo.terms.ToUtf8(termsText);
    // The file's CRLF line ends arrive as plain newlines, while the tab before "Play fair." is
    // kept.
    EXPECT_EQ(std::string(termsText.Data(), termsText.Length()), "Terms\n\tPlay fair.\n");

    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(lines);
}

TEST_F(OnlineServiceTest, ProgramNamesTheRelayItIsGivenInTheHostReply)
{
    store.reset();
    const std::string data = folder.File("data");
    const std::string program = std::string(GRAVETIDE_ONLINE_PROGRAM) + " --data '" + data + "' --port 0";
    // A missing port, port 0, a port above 65535, a missing host, either half of the pair without
    // the other, and a space in the host name. The last is quoted so that the shell passes it on
    // as one argument.
    const char* const refused[] = {
        "--relay relay.example",      "--relay relay.example:0", "--relay relay.example:65536", "--relay :7001",
        "--relay-host relay.example", "--relay-port 7001",       "--relay 'relay example:7001'"};
    for (const char* options : refused) {
        SCOPED_TRACE(options);
        const int status = std::system((program + " " + options + " < /dev/null > /dev/null 2>&1").c_str());
        // All of these are faulty options and not unreadable files, hence 2.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    }

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Gives the relay as separate host and port options, the pair that was refused above when
    // either stood alone.
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(GRAVETIDE_ONLINE_PROGRAM, GRAVETIDE_ONLINE_PROGRAM, "--data", data.c_str(), "--port", "0",
                "--create-accounts-on-login", "--pbkdf2-iterations", "1000", "--relay-host", "relay.example",
                "--relay-port", "7001", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[128] = {};
    unsigned port = 0;
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    ASSERT_EQ(std::sscanf(line, "gravetide_online listening on 127.0.0.1:%u", &port), 1) << line;
    Client client(static_cast<uint16_t>(port));
    // Nobody added erin beforehand; --create-accounts-on-login makes the account here.
    const std::string session = Login(client, "erin", "erin's pw");
    ASSERT_FALSE(session.empty());
    const Reply select = client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", "erin"}});
    ASSERT_EQ(select.status, 200u);
    const Reply found =
        client.Post("/game/account/getProfileID", {{"sessionID", session}, {"profile_names", "[\"erin\"]"}});
    Corvex::JsonStream::ReadStream lookup(found.body.data(), uint32_t(found.body.size()), true);
    int32_t result = -1;
    NetworkArray<Corvex::ProfileInfo> profiles;
    ASSERT_TRUE(Corvex::ReadProfileLookupReply(lookup, result, profiles)) << found.body;
    ASSERT_EQ(profiles.Count(), 1u);
    // The host call names its host by profile ID, so the ID is looked up by name first. This takes
    // the place of opening the program's database.
    const std::string host = std::to_string(profiles[0].profileId);
    onlinetest::Params hostParams =
        onlinetest::HostParams({.host = host,
                                .map = "m",
                                .description = "d",
                                .visible = true,
                                .version = onlinetest::ModVersionParams("g", "1", "r", "0", "0", "0")});
    // HostParams describes just the match, so the session is added here, in front of the rest.
    hostParams.insert(hostParams.begin(), {"sessionID", session});
    const Reply hosted = client.Post("/game/advertisement/host", hostParams);
    Corvex::HostAdvertisementReply read;
    Corvex::JsonStream::ReadStream stream(hosted.body.data(), uint32_t(hosted.body.size()), true);
    // Read with the client's own reader, so the relay fields checked below must also stand where
    // the client expects them.
    ASSERT_TRUE(read.ReadJson(stream)) << hosted.status << " " << hosted.body;
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(std::string(read.relayHost.Data(), read.relayHost.Length()), "relay.example");
    EXPECT_EQ(read.relayPort, 7001);

    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(lines);
}

} // namespace
