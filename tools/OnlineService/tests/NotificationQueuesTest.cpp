// The notifications the service holds for profiles, on the call handler
// itself (no sockets): sent at once to a session that is online, waiting
// (bounded, the oldest dropped and counted) for one that is not, handed to
// its next login's poll; and the checks a hand-written one passes first.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/NotificationQueues.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace notificationqueues_test {
namespace {

using OnlineService::CallHandler;
using OnlineService::WebReply;
using onlinetest::Params;

// Public: the table's cases act on the fixture from outside.
class NotificationQueuesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // AddAccount hashes with the same count.
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        // The row about being away too long relies on this bound: of five notifications queued,
        // three are kept and two dropped. Its expected log text names both numbers.
        settings.maxWaitingNotifications = 3;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        Fresh("online.sqlite");
    }
    // A new store (in that file) and handler: alice with two profiles, bob.
    void Fresh(const std::string& file)
    {
        // The old handler has to go first, because it works on the store that is replaced below.
        handler.reset();
        // This comes after the handler is gone, so that nothing the old one logged can satisfy a
        // search in the next case.
        log.clear();
        store = std::make_unique<OnlineService::SqliteStore>();
        std::string reason;
        // Each call needs a file name not used before in this test, since the accounts are added
        // again under the same names.
        ASSERT_TRUE(store->Open(folder.File(file), reason)) << reason;
        // AddAccount also fills aliceAccount, which the AddProfile call below needs, so alice
        // comes before her second profile.
        alice = AddAccount("alice");
        OnlineService::ProfileRow second;
        ASSERT_TRUE(store->AddProfile(aliceAccount, "alice2", second, reason)) << reason;
        alice2 = second.id;
        bob = AddAccount("bob");
        handler = std::make_unique<CallHandler>(*store, settings);
    }

    int64_t AddAccount(const std::string& name)
    {
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        std::string reason;
        // SignIn builds the password by the same rule, the name followed by " pw", so the two have
        // to change together.
        EXPECT_TRUE(OnlineService::HashPassword(name + " pw", 1000, record));
        EXPECT_TRUE(store->AddAccount(name, record, account, reason)) << reason;
        if (name == "alice") aliceAccount = account.id;
        OnlineService::ProfileRow profile;
        // Adding the account also made a profile of the same name. Its ID is what notifications
        // are addressed to; the account's ID is a different number, kept only for alice.
        EXPECT_TRUE(store->FindProfile(name, profile, reason)) << reason;
        return profile.id;
    }
    // A call answered at once (a poll with something to carry is).
    WebReply Call(const std::string& path, const Params& params, OnlineService::TimePoint at)
    {
        WebReply answer;
        // The callback writes to locals of this function, so the answer has to come before Handle
        // returns. A poll with nothing to carry would be held open, and must not be made through
        // here.
        int answers = 0;
        handler->Handle({"POST", path, onlinetest::FormEncode(params), "127.0.0.1"}, at, [&](WebReply reply) {
            answer = std::move(reply);
            ++answers;
        });
        // This catches both a call left unanswered (0) and one answered twice (2).
        EXPECT_EQ(answers, 1) << path;
        return answer;
    }
    std::string SignIn(const std::string& name)
    {
        const WebReply login = Call("/game/login/login", {{"accountName", name}, {"password", name + " pw"}}, now);
        // The session ID is the 32 characters after the first quote of the reply.
        const size_t quote = login.body.find('"');
        return login.body.substr(quote + 1, 32);
    }
    // The ack is the last sequence number the client has received; 0 means none yet.
    std::string Poll(const std::string& session, int64_t ack)
    {
        return Call("/game/login/readSession", {{"sessionID", session}, {"ack", std::to_string(ack)}}, now).body;
    }
    // The code ends up in the body, so a test can recognise each notification in the poll reply
    // whatever sequence number it was given. Callers choose whether to check for Sent or Waiting.
    CallHandler::Queued Queue(const std::string& profile, int32_t code)
    {
        std::string reason;
        const CallHandler::Queued queued =
            handler->QueueForProfile(profile, "ExtensionMessage", "[" + std::to_string(code) + ",\"x\"]", now, reason);
        EXPECT_NE(queued, CallHandler::Queued::Refused) << reason;
        return queued;
    }
    // One envelope as the service writes it.
    static std::string Envelope(int64_t sequence, int64_t profile, int32_t code)
    {
        // Envelope(1, 7, 3) gives [1,"ExtensionMessage",7,[3,"x"]]: the sequence number in the
        // session, then the profile addressed, then the body.
        return "[" + std::to_string(sequence) + ",\"ExtensionMessage\"," + std::to_string(profile) + ",[" +
               std::to_string(code) + ",\"x\"]]";
    }
    static std::string Batch(int64_t sequence, const std::vector<std::string>& envelopes)
    {
        // The number in front is the sequence of the last envelope in the batch. With two
        // envelopes A and B, Batch(2, {A, B}) gives 2,[[A,B]].
        std::string text = std::to_string(sequence) + ",[[";
        for (size_t i = 0; i < envelopes.size(); ++i) text += (i == 0 ? "" : ",") + envelopes[i];
        return text + "]]";
    }

    TempFolder folder;
    std::string log; // before the handler, which logs as it goes
    OnlineService::ServiceSettings settings;
    std::unique_ptr<OnlineService::SqliteStore> store;
    std::unique_ptr<CallHandler> handler;
    // The calls made through the fixture use this time, not the real clock, so a test moves time
    // by adding to it. Fresh does not set it back, so a row that moves it also moves it for the
    // rows after.
    OnlineService::TimePoint now = OnlineService::Clock::now();
    // Fresh sets these anew for each case, so they must be read when a case runs and not when the
    // table is built.
    int64_t alice = -1, alice2 = -1, bob = -1, aliceAccount = -1;
};

TEST_F(NotificationQueuesTest, AProfilesNotificationsReachItsSessionNowOrAtItsNextLogin)
{
    using Queued = CallHandler::Queued;
    struct Case {
        const char* name;
        // Acts on the fixture; returns the poll reply to check.
        std::function<std::string(NotificationQueuesTest&)> run;
        // This is a function because the expected text holds profile IDs, which are known only
        // once Fresh has added the accounts.
        std::function<std::string(NotificationQueuesTest&)> expected;
    };
    const Case cases[] = {
        {"online: sent to the session at once",
         [](NotificationQueuesTest& t) {
             // The sign-in comes before the notification, so there is a session to send it to.
             const std::string session = t.SignIn("alice");
             EXPECT_EQ(t.Queue("alice", 1), Queued::Sent);
             return t.Poll(session, 0);
         },
         [](NotificationQueuesTest& t) { return Batch(1, {Envelope(1, t.alice, 1)}); }},
        {"offline: waits, then comes with the first poll numbered from 1",
         [](NotificationQueuesTest& t) {
             EXPECT_EQ(t.Queue("alice", 1), Queued::Waiting);
             EXPECT_EQ(t.Queue("alice", 2), Queued::Waiting);
             EXPECT_EQ(t.handler->Waiting().CountFor(t.alice), 2u);
             const std::string session = t.SignIn("alice");
             // The login itself moves the waiting ones into the session, before any poll asks for
             // them.
             EXPECT_EQ(t.handler->Waiting().CountFor(t.alice), 0u);
             return t.Poll(session, 0);
         },
         [](NotificationQueuesTest& t) {
             return Batch(2, {Envelope(1, t.alice, 1), Envelope(2, t.alice, 2)});
         }},
        {"away too long: the oldest dropped and counted",
         [](NotificationQueuesTest& t) {
             // With a bound of three, codes 1 and 2 are pushed out when 4 and 5 arrive, leaving 3,
             // 4 and 5.
             for (int32_t code = 1; code <= 5; ++code) t.Queue("alice", code);
             EXPECT_EQ(t.handler->Waiting().CountFor(t.alice), 3u);
             EXPECT_EQ(t.handler->Waiting().DroppedFor(t.alice), 2u);
             const std::string session = t.SignIn("alice");
             EXPECT_NE(t.log.find("takes 3 notifications that waited (2 more were dropped while away)"),
                       std::string::npos)
                 << t.log;
             EXPECT_EQ(t.handler->Waiting().DroppedFor(t.alice), 0u); // counted once
             return t.Poll(session, 0);
         },
         [](NotificationQueuesTest& t) {
             // The sequence numbers run from 1 to 3 although the codes run from 3 to 5: numbers
             // are given by the session, so dropped ones leave no gap.
             return Batch(3, {Envelope(1, t.alice, 3), Envelope(2, t.alice, 4), Envelope(3, t.alice, 5)});
         }},
        {"two profiles of one account: both, in the order queued, each named",
         [](NotificationQueuesTest& t) {
             // The second profile is queued first and bob's comes in between, so the reply shows
             // that the order is that of queueing, not of the profiles, and that bob's is skipped.
             t.Queue("alice2", 1);
             t.Queue("bob", 2);
             t.Queue("alice", 3);
             const std::string session = t.SignIn("alice");
             EXPECT_EQ(t.handler->Waiting().CountFor(t.bob), 1u); // bob's own still waits
             return t.Poll(session, 0);
         },
         [](NotificationQueuesTest& t) {
             return Batch(2, {Envelope(1, t.alice2, 1), Envelope(2, t.alice, 3)});
         }},
        {"a second login: what the first was sent is not sent again, what it was not sent is",
         [](NotificationQueuesTest& t) {
             const std::string first = t.SignIn("alice");
             t.Queue("alice", 1);
             // This poll delivers code 1, which is why the second login must not get it again.
             EXPECT_EQ(t.Poll(first, 0), Batch(1, {Envelope(1, t.alice, 1)}));
             t.Queue("alice", 2); // no poll is held: not sent
             // The new session takes over code 2 and numbers it 1, as each session counts for
             // itself.
             const std::string second = t.SignIn("alice");
             return t.Poll(second, 0);
         },
         [](NotificationQueuesTest& t) { return Batch(1, {Envelope(1, t.alice, 2)}); }},
        {"a session that ends idle leaves its unsent ones waiting",
         [](NotificationQueuesTest& t) {
             t.SignIn("alice");
             t.Queue("alice", 1);
             // One second past the idle limit is enough for Tick to end the session, which never
             // polled.
             t.now += t.settings.sessionIdle + std::chrono::seconds(1);
             t.handler->Tick(t.now);
             EXPECT_EQ(t.handler->SessionCount(), 0u);
             // The notification had been sent to the session but not delivered, so it goes back to
             // waiting instead of being lost with it.
             EXPECT_EQ(t.handler->Waiting().CountFor(t.alice), 1u);
             return t.Poll(t.SignIn("alice"), 0);
         },
         [](NotificationQueuesTest& t) { return Batch(1, {Envelope(1, t.alice, 1)}); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The files are case1.sqlite, case2.sqlite and so on, so no row sees the accounts or IDs
        // of another.
        Fresh("case" + std::to_string(++index) + ".sqlite");
        // A failed ASSERT inside Fresh only leaves Fresh, so without this the row would run on a
        // missing handler.
        if (HasFatalFailure()) return;
        EXPECT_EQ(c.run(*this), c.expected(*this));
    }
}

TEST_F(NotificationQueuesTest, AHandWrittenNotificationIsCheckedBeforeItIsQueued)
{
    struct Case {
        const char* name;
        std::string profile, message, body;
        // A part of the expected message is enough; it tells that the body was refused for the
        // fault in the row and not for some other one.
        const char* reason; // empty: queued
    };
    // Nearly every refused row has a single fault. In [01] the 0 is read as a complete number, so
    // the complaint is about a missing comma before the 1. The last row has as many letters as the
    // bound allows, and its two quotes and two brackets take it four bytes over.
    const Case cases[] = {
        {"an array", "alice", "FriendRequestMessage", "[[1,1,\"A\",\"\",0,\"\"]]", ""},
        {"null, with blanks", "alice", "ExtensionMessage", " null ", ""},
        {"every kind of value", "alice", "Avatar$AvatarCategoryMessage",
         "[0,-12,3.5e-2,true,false,null,\"\\u00e9\\n\\\"\",{\"a\":[]},\"\xc3\xa9\"]", ""},
        {"an unknown profile", "nobody", "ExtensionMessage", "[1,\"x\"]", "no such profile"},
        {"a name with a blank", "alice", "Extension Message", "[1,\"x\"]", "a message name"},
        {"an empty name", "alice", "", "[1,\"x\"]", "a message name"},
        {"a name over 64 bytes", "alice", std::string(65, 'A'), "[1,\"x\"]", "a message name"},
        {"an empty body", "alice", "ExtensionMessage", "", "not one JSON value"},
        {"a cut-off array", "alice", "ExtensionMessage", "[1,\"x\"", "cut off"},
        {"a trailing comma", "alice", "ExtensionMessage", "[1,]", "not one JSON value"},
        {"two values", "alice", "ExtensionMessage", "[1] [2]", "text after the value"},
        {"a leading zero", "alice", "ExtensionMessage", "[01]", "expected a comma"},
        {"a bad escape", "alice", "ExtensionMessage", "[\"\\x\"]", "a bad escape"},
        {"a control character", "alice", "ExtensionMessage", "[\"a\x01\"]", "control character"},
        {"bytes that are not UTF-8", "alice", "ExtensionMessage", "[\"\xff\"]", "not UTF-8"},
        {"a string", "alice", "ExtensionMessage", "\"x\"", "neither null nor an array"},
        {"an object", "alice", "ExtensionMessage", "{}", "neither null nor an array"},
        {"nested too deep", "alice", "ExtensionMessage", std::string(33, '[') + std::string(33, ']'), "too deep"},
        {"over the bound", "alice", "ExtensionMessage",
         "[\"" + std::string(OnlineService::kMaxRawNotificationBodyBytes, 'a') + "\"]", "over 16384 bytes"},
    };
    size_t queued = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        // Nobody signs in during this test, so an accepted notification can only be Waiting, never
        // Sent.
        const CallHandler::Queued result = handler->QueueForProfile(c.profile, c.message, c.body, now, reason);
        if (*c.reason == '\0') {
            EXPECT_EQ(result, CallHandler::Queued::Waiting) << reason;
            ++queued;
        } else {
            EXPECT_EQ(result, CallHandler::Queued::Refused);
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
        // This runs after refused rows too, where the count must not move: a refusal queues
        // nothing. The minimum keeps the check right if more accepted rows are added than the
        // queue holds.
        EXPECT_EQ(handler->Waiting().CountFor(alice), std::min<size_t>(queued, settings.maxWaitingNotifications));
    }
    // The deepest body allowed still passes.
    std::string reason;
    // The table refuses 33 nested arrays, so 32 passing here fixes the limit from both sides.
    EXPECT_TRUE(OnlineService::IsNotificationBody(std::string(32, '[') + std::string(32, ']'), reason)) << reason;
}

} // namespace
} // namespace notificationqueues_test
