// Group commit: the service answers a call only once the commits made
// before its answer are on disk, one flush serving every call that came
// while the one before it ran; a call whose own write fails inside such a
// group leaves its neighbours' writes kept; a flush that fails refuses the
// calls it held. And the long poll's accounting: a poll that takes the
// place of one the service answered is not counted against the session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"

namespace groupcommit_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;

// The store's own flusher, with a hand that can hold each flush until let
// go, or make it fail.
class HeldFlusher final : public OnlineService::CommitFlusher {
public:
    explicit HeldFlusher(OnlineService::CommitFlusher& real) : m_real(real) {}
    uint64_t CommitsMade() const override { return m_real.CommitsMade(); }
    bool FlushCommits(std::string& reason) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_flushes;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_hold; });
        if (m_fail) {
            reason = "the disk refused the flush";
            return false;
        }
        lock.unlock();
        return m_real.FlushCommits(reason);
    }
    void RefuseWritesAfterFailedFlush() override { m_real.RefuseWritesAfterFailedFlush(); }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = hold;
        m_changed.notify_all();
    }
    void Fail()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fail = true;
    }
    int Flushes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_flushes;
    }

private:
    OnlineService::CommitFlusher& m_real;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_fail = false;
    int m_flushes = 0;
};

// A store on disk with group commit, its accounts, and the service over it
// with the held flusher.
class GroupCommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
        ASSERT_TRUE(store.StartGroupCommit(reason)) << reason;
        ASSERT_NE(store.GroupCommit(), nullptr);
        for (const char* name : {"alice", "bob", "carol"}) onlinetest::AddTestAccount(store, name);
        flusher = std::make_unique<HeldFlusher>(*store.GroupCommit());
        service.passwordIterations = 1000;
        service.callBurst = 0;
        service.loginBurst = 0;
        service.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log += line + "\n";
        };
    }
    void Start()
    {
        OnlineService::ServerSettings settings;
        settings.commitFlusher = flusher.get();
        server = std::make_unique<OnlineService::HttpServer>(store, service, settings);
        std::string reason;
        ASSERT_TRUE(server->Start(reason)) << reason;
    }
    void TearDown() override
    {
        if (flusher) flusher->Hold(false);
        if (server) server->Stop();
    }
    std::string SignIn(const std::string& name)
    {
        onlinetest::Client client(server->GetPort());
        const onlinetest::Reply login =
            client.Post("/game/login/login", {{"accountName", name}, {"password", name + " pw"}});
        const std::string session = login.body.substr(login.body.find('"') + 1, 32);
        EXPECT_EQ(client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", name}}).status,
                  200);
        return session;
    }
    // Waits (a bounded while) until `ready` holds.
    static bool Eventually(const std::function<bool()>& ready)
    {
        for (int wait = 0; wait < 1000; ++wait) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ready();
    }
    std::string Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    TempFolder folder{"groupcommit"};
    OnlineService::SqliteStore store;
    std::unique_ptr<HeldFlusher> flusher;
    OnlineService::ServiceSettings service;
    std::unique_ptr<OnlineService::HttpServer> server;
    std::mutex logMutex;
    std::string log;
};

// A call on its own connection and thread; its reply once it came.
struct PendingCall {
    std::atomic<bool> answered{false};
    onlinetest::Reply reply;
    std::thread thread;

    PendingCall(uint16_t port, std::string path, Params params)
        : thread([this, port, path = std::move(path), params = std::move(params)] {
              onlinetest::Client client(port, std::string(), std::chrono::seconds(30));
              reply = client.Post(path, params);
              answered = true;
          })
    {}
    ~PendingCall()
    {
        if (thread.joinable()) thread.join();
    }
    const onlinetest::Reply& Wait()
    {
        thread.join();
        return reply;
    }
};

TEST_F(GroupCommitTest, NoAnswerLeavesBeforeTheCommitsMadeBeforeItAreOnDisk)
{
    Start();
    const std::string alice = SignIn("alice");
    const std::string bob = SignIn("bob");
    flusher->Hold(true);
    const int before = flusher->Flushes();
    // A write: committed, its flush held.
    PendingCall write(server->GetPort(), "/game/account/setAvatarMetadata", {{"sessionID", alice}, {"metaData", "m1"}});
    ASSERT_TRUE(Eventually([&] { return flusher->Flushes() == before + 1; }));
    // A read that may see that write waits for the same flush.
    PendingCall read(server->GetPort(), "/game/account/getProfileID",
                     {{"sessionID", bob}, {"profile_names", "[\"alice\"]"}});
    ASSERT_TRUE(Eventually([&] { return server->AnswersWaiting() == 2; }));
    EXPECT_FALSE(write.answered);
    EXPECT_FALSE(read.answered);

    flusher->Hold(false);
    EXPECT_EQ(write.Wait().status, 200);
    EXPECT_EQ(write.reply.body.rfind("[0,", 0), 0u) << write.reply.body;
    EXPECT_EQ(read.Wait().status, 200);
    // One flush served both.
    EXPECT_EQ(flusher->Flushes(), before + 1);
    // With nothing new committed, a read goes at once.
    onlinetest::Client client(server->GetPort());
    flusher->Hold(true);
    EXPECT_EQ(client.Post("/game/account/getProfileID", {{"sessionID", bob}, {"profile_names", "[\"bob\"]"}}).status,
              200);
    EXPECT_EQ(flusher->Flushes(), before + 1);
}

TEST_F(GroupCommitTest, AFailingCallInAGroupLeavesItsNeighboursWritesKept)
{
    // Room for small changes, not for a large telemetry batch: its write
    // fails part of the way through.
    std::string reason;
    ASSERT_TRUE(store.LimitFileBytes(1, reason)) << reason;
    Start();
    const std::string alice = SignIn("alice");
    const std::string bob = SignIn("bob");
    const std::string carol = SignIn("carol");
    flusher->Hold(true);
    const int before = flusher->Flushes();
    PendingCall first(server->GetPort(), "/game/account/setAvatarMetadata",
                      {{"sessionID", alice}, {"metaData", "kept by alice"}});
    ASSERT_TRUE(Eventually([&] { return flusher->Flushes() == before + 1; }));
    // While that flush runs: bob's write and carol's, which fails.
    std::string tables = "[", versions = "[", offsets = "[", sequences = "[", data = "[";
    for (int i = 0; i < 150; ++i) {
        const char* comma = i == 0 ? "" : ",";
        tables += comma + std::string("\"t\"");
        versions += comma + std::string("1");
        offsets += comma + std::string("0");
        sequences += comma + std::to_string(i);
        data += comma + ("\"" + std::string(1300, 'A') + "\"");
    }
    PendingCall neighbour(server->GetPort(), "/game/account/setAvatarMetadata",
                          {{"sessionID", bob}, {"metaData", "kept by bob"}});
    PendingCall failing(server->GetPort(), OnlineService::kTelemetryPath,
                        {{"sessionID", carol},
                         {"tables", tables + "]"},
                         {"versions", versions + "]"},
                         {"timeOffsets", offsets + "]"},
                         {"seqIDs", sequences + "]"},
                         {"data", data + "]"}});
    ASSERT_TRUE(Eventually([&] { return server->AnswersWaiting() == 3; }));
    flusher->Hold(false);
    EXPECT_EQ(first.Wait().body.rfind("[0,", 0), 0u) << first.reply.body;
    EXPECT_EQ(neighbour.Wait().body.rfind("[0,", 0), 0u) << neighbour.reply.body;
    EXPECT_EQ(failing.Wait().status, 200);
    EXPECT_NE(failing.reply.body, "[0]");
    // The two that came during the first flush went with the second.
    EXPECT_EQ(flusher->Flushes(), before + 2);
    server->Stop();

    OnlineService::ProfileRow profile;
    ASSERT_TRUE(store.FindProfile("alice", profile, reason)) << reason;
    EXPECT_EQ(profile.metadata, "kept by alice");
    ASSERT_TRUE(store.FindProfile("bob", profile, reason)) << reason;
    EXPECT_EQ(profile.metadata, "kept by bob");
    int64_t reports = -1;
    ASSERT_TRUE(store.CountTelemetry(reports, reason)) << reason;
    EXPECT_EQ(reports, 0) << "none of the failed batch is kept";
}

TEST_F(GroupCommitTest, AFailedFlushRefusesTheCallsItHeldAndTheWritesAfterIt)
{
    Start();
    const std::string alice = SignIn("alice");
    const std::string bob = SignIn("bob");
    flusher->Hold(true);
    flusher->Fail();
    const int before = flusher->Flushes();
    PendingCall write(server->GetPort(), "/game/account/setAvatarMetadata", {{"sessionID", alice}, {"metaData", "m1"}});
    ASSERT_TRUE(Eventually([&] { return flusher->Flushes() == before + 1; }));
    PendingCall read(server->GetPort(), "/game/account/getProfileID",
                     {{"sessionID", bob}, {"profile_names", "[\"alice\"]"}});
    ASSERT_TRUE(Eventually([&] { return server->AnswersWaiting() == 2; }));
    flusher->Hold(false);
    for (PendingCall* call : {&write, &read}) {
        const onlinetest::Reply& reply = call->Wait();
        EXPECT_EQ(reply.status, 503);
        EXPECT_EQ(reply.failureCode, "8");
    }
    EXPECT_NE(Log().find("the disk refused the flush: the calls it held are refused, and writes from now on"),
              std::string::npos)
        << Log();
    // Writes are refused from then on; reads are still served.
    onlinetest::Client client(server->GetPort());
    const onlinetest::Reply again =
        client.Post("/game/account/setAvatarMetadata", {{"sessionID", bob}, {"metaData", "m2"}});
    EXPECT_TRUE(again.status != 200 || again.body.rfind("[0,", 0) != 0) << again.body;
    EXPECT_EQ(client.Post("/game/account/getProfileID", {{"sessionID", bob}, {"profile_names", "[\"bob\"]"}}).status,
              200);
}

// The per-session limit and the long poll: polls that replace the ones the
// service answered are free, other calls and polls are counted.
TEST(LongPollAccountingTest, OnlyAPollThatReplacesOneTheServiceAnsweredIsFree)
{
    struct Case {
        const char* name;
        // Runs `rounds` of polling against the handler for `session`; how
        // many answers were refusals for the rate.
        // (`replies` outlives the handler, which answers a held poll last.)
        std::function<int(OnlineService::CallHandler&, const std::string&, std::vector<WebReply>&)> run;
        bool refused;
    };
    const auto poll = [](OnlineService::CallHandler& handler, const std::string& session, int64_t ack,
                         std::vector<WebReply>& replies) {
        handler.Handle({"POST", "/game/login/readSession",
                        onlinetest::FormEncode({{"sessionID", session}, {"ack", std::to_string(ack)}}), "127.0.0.1"},
                       OnlineService::Clock::now(),
                       [&replies](WebReply reply) { replies.push_back(std::move(reply)); });
    };
    const auto refusals = [](const std::vector<WebReply>& replies) {
        int count = 0;
        for (const WebReply& reply : replies) count += reply.status == 429 ? 1 : 0;
        return count;
    };
    const Case cases[] = {
        {"each poll answered by a notification, then acknowledged",
         [&](OnlineService::CallHandler& handler, const std::string& session, std::vector<WebReply>& replies) {
             for (int64_t round = 0; round < 30; ++round) {
                 poll(handler, session, round, replies);
                 handler.QueueNotification("alice", "ExtensionMessage", OnlineService::ExtensionMessageBody(1, "x"),
                                           OnlineService::Clock::now());
             }
             return refusals(replies) + (replies.size() == 30 ? 0 : 100);
         },
         false},
        {"each poll answered as its hold ends",
         [&](OnlineService::CallHandler& handler, const std::string& session, std::vector<WebReply>& replies) {
             for (int round = 0; round < 30; ++round) {
                 poll(handler, session, 0, replies);
                 handler.Tick(OnlineService::Clock::now() + std::chrono::hours(1));
             }
             return refusals(replies) + (replies.size() == 30 ? 0 : 100);
         },
         false},
        {"polls that never acknowledge what they were sent",
         [&](OnlineService::CallHandler& handler, const std::string& session, std::vector<WebReply>& replies) {
             handler.QueueNotification("alice", "ExtensionMessage", OnlineService::ExtensionMessageBody(1, "x"),
                                       OnlineService::Clock::now());
             for (int round = 0; round < 30; ++round) poll(handler, session, 0, replies);
             return refusals(replies);
         },
         true},
        {"polls beside one held",
         [&](OnlineService::CallHandler& handler, const std::string& session, std::vector<WebReply>& replies) {
             for (int round = 0; round < 30; ++round) poll(handler, session, 0, replies);
             return refusals(replies);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WebReply> replies;
        OnlineService::SqliteStore store;
        std::string reason;
        ASSERT_TRUE(store.Open(":memory:", reason)) << reason;
        onlinetest::AddTestAccount(store, "alice");
        OnlineService::ServiceSettings settings;
        settings.passwordIterations = 1000;
        settings.callBurst = 5;
        settings.callsPerSecond = 0.001;
        settings.log = [](const std::string&) {};
        OnlineService::CallHandler handler(store, settings);
        const std::string session = onlinetest::SignInInProcess(handler, "alice");
        EXPECT_EQ(c.run(handler, session, replies) > 0, c.refused);
        // Other calls are counted still: the burst is spent by these.
        int refused = 0;
        for (int i = 0; i < 6; ++i) {
            refused +=
                onlinetest::CallInProcess(handler, "/game/login/deselectProfile", {{"sessionID", session}}).status ==
                        429
                    ? 1
                    : 0;
        }
        EXPECT_GT(refused, 0);
    }
}

} // namespace
} // namespace groupcommit_test
