/*
 * Runs the login service against a local HTTPS server and checks what goes over the wire and what
 * comes back to the caller. A test starts a call through MakeCall, pumps the manager's
 * DispatchEvents until the call or the request is over, then looks at the call's result, the
 * requests the server recorded and the captured log. Two clocks are at work: the TestClock moves
 * only when a test advances it and governs the spacing and age of calls, while pumping and server
 * replies take real time. Jobs have to go before the manager, and the manager before the server.
 */
#include "corvex/internal/core/WorldwideLoginService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceAddress.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/tests/LocalHttpServer.h"

namespace {

using Corvex::CallManager;
using Corvex::WorldwideAsyncJob;
using Corvex::WorldwideCallContext;
using CorvexTest::LocalHttpServer;
using CorvexTest::RecordedHttpRequest;
using CorvexTest::TestCertificateAuthority;
using CorvexTest::TestHttpReply;

std::string LoginText(const Corvex::NarrowString& text)
{
    return std::string(text.c_str(), text.Length());
}

// Matches a part of a line, so a prefix or suffix added by the logger does not matter.
bool LoginLogged(const db::CaptureSink& sink, const std::string& part)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// A manager whose web service is the local HTTPS server, trusted through
// the test authority given in the settings block, like the real service's.
class LoginServiceTest : public ::testing::Test {
protected:
    void SetUp() override { Start(authority.IssueForLocalHost()); }
    // Runs after the test body, whose local jobs are gone by then. The server is a member and
    // outlives the manager destroyed here. The address override is global state and is cleared so
    // that it does not reach the next test.
    void TearDown() override
    {
        Corvex::NetworkManager::Destroy();
        Corvex::SetServiceAddressOverride(nullptr);
    }

    // Returns void because ASSERT_NE can be used only in such functions. The server comes first,
    // since its address is needed for the override.
    void Start(const CorvexTest::TestIdentity& identity)
    {
        server = std::make_unique<LocalHttpServer>(identity);
        Corvex::SetServiceAddressOverride(server->Address().c_str());
        // Kept in a member because the settings block takes a bare pointer to this text, which a
        // local string would leave dangling after Start.
        authorityPem = authority.CertificatePem();
        Corvex::NetworkSettings settings;
        settings.certificates[0] = authorityPem.c_str();
        settings.certificateCount = 1;
        std::strcpy(settings.title, "gravetide");
        std::memcpy(settings.language, "en", 3);
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    }

    Corvex::WorldwideLoginService& Login() { return manager->GetWorldwideService().GetLoginService(); }

    // A started call to `path` with access level `level`.
    std::unique_ptr<WorldwideAsyncJob> MakeCall(const char* name, const char* path, int32_t level)
    {
        // The 5 is the job id that a result later reports as jobId.
        auto job = std::make_unique<WorldwideAsyncJob>(name, level, 5);
        job->GetCallContext().GetBuilder().SetPath(path);
        // Starting only queues the call: nothing is sent until frames are pumped, so a test can
        // still add parameters to the builder afterwards.
        job->GetCallContext().Start();
        return job;
    }

    // Pumps frames until `done` or ten seconds of real time.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // Real time on purpose: the TestClock stands still while pumping, so a deadline measured
        // on it would never come.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first pump, so a call that is already over costs no
        // frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            manager->DispatchEvents();
            // Gives the server and the connection time to get on between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Stops on success, failure and cancellation alike, so the caller still has to check state or
    // result code.
    bool PumpUntilDone(WorldwideCallContext& call)
    {
        return PumpUntil([&call] { return !call.IsWaiting(); });
    }
    // Fulfils what access levels 1 to 3 ask for: the session id makes the service connected, the
    // two flags stand for login and profile. Without it just level 0 calls are sent.
    void SignIn()
    {
        Login().SetSession("s-123");
        Login().SetLoggedIn(true);
        Login().SetProfileSelected(true);
    }

    Corvex::TestClock clock;
    TestCertificateAuthority authority;
    std::string authorityPem;
    std::unique_ptr<LocalHttpServer> server;
    Corvex::NetworkManagerInternal* manager = nullptr;
};

TEST_F(LoginServiceTest, CallWithoutConnectionGoesAsGetWithTheCommonParameters)
{
    server->SetReply("/game/news/getNews", TestHttpReply{200, {}, "[0,\"news\"]"});
    auto job = MakeCall("GetNewsAsync", "/game/news/getNews", 0);
    WorldwideCallContext& call = job->GetCallContext();
    ASSERT_TRUE(PumpUntilDone(call));

    EXPECT_EQ(call.GetState(), CallManager::Call::kCompleted);
    EXPECT_EQ(LoginText(call.GetResponse()), "[0,\"news\"]");
    EXPECT_EQ(call.GetHttpStatus(), 200);
    const std::vector<RecordedHttpRequest> requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // No session has been set, so no sessionID is added and the short request stays a GET with the
    // query in its target.
    EXPECT_EQ(requests[0].target, "/game/news/getNews?title=gravetide&language=en&clientLibVersion=18");
    EXPECT_FALSE(Login().IsCallInFlight());
}

TEST_F(LoginServiceTest, CallsWithTheSessionIdGoAsPostWithAFormBody)
{
    SignIn();
    server->SetReply("/game/stats/get", TestHttpReply{200, {}, "[0]"});
    auto job = MakeCall("GetStatsAsync", "/game/stats/get", 3);
    // Set after the call was started and still sent. The common parameters are appended when the
    // call goes out, which is why sessionID follows profileID in the body.
    job->GetCallContext().GetBuilder().SetParamInt64("profileID", 42);
    ASSERT_TRUE(PumpUntilDone(job->GetCallContext()));

    EXPECT_EQ(job->GetCallContext().GetState(), CallManager::Call::kCompleted);
    const std::vector<RecordedHttpRequest> requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/game/stats/get"); // nothing in the URL
    EXPECT_EQ(requests[0].body, "profileID=42&sessionID=s-123");
}

TEST_F(LoginServiceTest, ReplyStatusesBecomeResultCodes)
{
    struct Case {
        const char* what;
        TestHttpReply reply;
        int32_t resultCode;
        bool disconnects;
    };
    // 401 and 503 have result codes of their own, other statuses are passed on as they are. A
    // Failure-Code header fails a call even with status 200, and the result code is then 200, not
    // the header's 7. In each row the reply body becomes the failure text and the session stays
    // connected.
    const Case cases[] = {
        {"not authorised", TestHttpReply{401, {}, "who are you"}, Corvex::kResultNotAuthorised, false},
        {"unavailable", TestHttpReply{503, {}, "down"}, Corvex::kResultUnavailable, false},
        {"other status", TestHttpReply{500, {}, "oops"}, 500, false},
        {"unknown path", TestHttpReply{404, {}, ""}, 404, false},
        {"failure code on 200", TestHttpReply{200, {{"Failure-Code", "7"}}, "[1]"}, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignIn();
        server->SetReply("/game/x", c.reply);
        auto job = MakeCall("XAsync", "/game/x", 3);
        WorldwideCallContext& call = job->GetCallContext();
        ASSERT_TRUE(PumpUntilDone(call));
        EXPECT_EQ(call.GetState(), CallManager::Call::kFailed);
        EXPECT_EQ(call.GetResult().resultCode, c.resultCode);
        EXPECT_EQ(call.GetResult().jobId, 5);
        EXPECT_EQ(LoginText(call.GetFailureText()), c.reply.body);
        EXPECT_EQ(Login().IsConnected(), !c.disconnects);
        // Moves past the half-second gap between calls. Without it the next row's call would wait
        // until PumpUntil gives up.
        clock.Advance(501);
    }
}

TEST_F(LoginServiceTest, AccessLevelsAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        const char* what;
        int32_t level;
        bool connected, loggedIn, profile;
        int32_t resultCode;
        const char* text;
    };
    // The checks go from connection to login to profile and the first one missing decides: the
    // last row has login and profile but still reports the missing connection.
    const Case cases[] = {
        {"connection needed", 1, false, false, false, Corvex::kResultNotConnected, "We are not connected"},
        {"login needed", 2, true, false, false, Corvex::kResultNotLoggedIn, "We are not logged in"},
        {"profile needed", 3, true, true, false, Corvex::kResultNoProfile, "No profile selected"},
        {"profile level without connection", 3, false, true, true, Corvex::kResultNotConnected, "We are not connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty session id means not connected, so this line also undoes the previous row.
        Login().SetSession(c.connected ? "s-1" : "");
        Login().SetLoggedIn(c.loggedIn);
        Login().SetProfileSelected(c.profile);
        auto job = MakeCall("GuardedAsync", "/game/guarded", c.level);
        // The clock is not advanced between rows: a refused call does not have to wait out the gap
        // after the one before.
        ASSERT_TRUE(PumpUntilDone(job->GetCallContext()));
        EXPECT_EQ(job->GetCallContext().GetResult().resultCode, c.resultCode);
        EXPECT_EQ(LoginText(job->GetCallContext().GetFailureText()), c.text);
    }
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(LoginServiceTest, CallsGoOneAtATimeMoreThanHalfASecondApart)
{
    server->SetReply("/game/a", TestHttpReply{200, {}, "a"});
    server->SetReply("/game/b", TestHttpReply{200, {}, "b"});
    auto first = MakeCall("AAsync", "/game/a", 0);
    auto second = MakeCall("BAsync", "/game/b", 0);
    ASSERT_TRUE(PumpUntilDone(first->GetCallContext()));
    // Both calls were queued together; the second must not go out with the first or right behind
    // it.
    EXPECT_TRUE(second->GetCallContext().IsWaiting());

    // The clock stands still: the second call waits however often we pump.
    for (int i = 0; i < 50; ++i) {
        manager->DispatchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server->Requests().size(), 1u);
    EXPECT_FALSE(Login().IsCallInFlight());
    // The gap must be exceeded, not just reached: at 500 ms the call still waits, at 501 ms it
    // goes.
    clock.Advance(500); // exactly 500 ms: not yet
    manager->DispatchEvents();
    EXPECT_FALSE(Login().IsCallInFlight());
    clock.Advance(1);
    ASSERT_TRUE(PumpUntilDone(second->GetCallContext()));
    EXPECT_EQ(LoginText(second->GetCallContext().GetResponse()), "b");
    EXPECT_EQ(server->Requests().size(), 2u);
}

TEST_F(LoginServiceTest, CookiesOfOneReplyGoWithTheNextCall)
{
    server->SetReply("/game/a", TestHttpReply{200, {{"Set-Cookie", "node=7; Path=/"}}, "a"});
    server->SetReply("/game/b", TestHttpReply{200, {}, "b"});
    auto first = MakeCall("AAsync", "/game/a", 0);
    ASSERT_TRUE(PumpUntilDone(first->GetCallContext()));
    clock.Advance(501);
    auto second = MakeCall("BAsync", "/game/b", 0);
    ASSERT_TRUE(PumpUntilDone(second->GetCallContext()));
    const std::vector<RecordedHttpRequest> requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    // rfind with position 0 tests for a prefix, so only the start of the header is pinned down and
    // not what may follow the cookie.
    EXPECT_EQ(requests[1].Header("Cookie").rfind("node=7", 0), 0u) << requests[1].Header("Cookie");
}

TEST_F(LoginServiceTest, CallGoneWhileOnTheWireIsLogged)
{
    server->SetReply("/game/slow", TestHttpReply{200, {}, "late", false, 300});
    auto job = MakeCall("SlowAsync", "/game/slow", 0);
    // The request has to be on its way before the job is dropped. A call dropped while still
    // queued would not test the late reply.
    ASSERT_TRUE(PumpUntil([this] { return Login().IsCallInFlight(); }));
    job.reset();
    // Capturing starts here, since the message is logged during the pumping below, when the
    // request ends and finds no call to give its result to.
    db::CaptureSink sink;
    ASSERT_TRUE(PumpUntil([this] { return !Login().IsCallInFlight(); }));
    EXPECT_TRUE(LoginLogged(sink, "ProcessServerCommandResult - Our call context is gone. Perhaps all the calls have "
                                  "been cancelled"));
}

TEST_F(LoginServiceTest, CancelledCallKeepsItsCancellation)
{
    server->SetReply("/game/slow", TestHttpReply{200, {}, "late", false, 300});
    auto job = MakeCall("SlowAsync", "/game/slow", 0);
    ASSERT_TRUE(PumpUntil([this] { return Login().IsCallInFlight(); }));
    // Advances the service's time alone, so the reported age is exactly 1234 ms however long the
    // test really takes.
    clock.Advance(1234);
    Corvex::NarrowString name;
    uint32_t age = 0;
    manager->GetServiceResponseTimeMS(name, age);
    EXPECT_EQ(LoginText(name), "SlowAsync");
    EXPECT_EQ(age, 1234u);
    manager->GetWorldwideService().GetCallManager().CancelAllCalls();
    // Waits for the request and not for the call, so the checks run after the service is done with
    // it. The late body must not replace the cancellation.
    ASSERT_TRUE(PumpUntil([this] { return !Login().IsCallInFlight(); }));
    EXPECT_EQ(job->GetCallContext().GetResult().resultCode, Corvex::kResultCancelled);
    EXPECT_TRUE(job->GetCallContext().GetResponse().IsEmpty());
}

TEST_F(LoginServiceTest, TimedOutCallDisconnects)
{
    SignIn();
    // The clock is not advanced in this test, so these 200 ms run in real time.
    Login().SetCallTimeoutMs(200);
    server->SetReply("/game/slow", TestHttpReply{200, {}, "late", false, 3000});
    auto job = MakeCall("SlowAsync", "/game/slow", 3);
    db::CaptureSink sink;
    ASSERT_TRUE(PumpUntilDone(job->GetCallContext()));
    EXPECT_EQ(job->GetCallContext().GetResult().resultCode, Corvex::kResultTimedOut);
    EXPECT_TRUE(LoginLogged(sink, "ProcessServerCommandResult - call timed out. Disconnecting [SlowAsync]"));
    // A time-out ends the session, unlike the error statuses and the refused certificates in the
    // other tests.
    EXPECT_FALSE(Login().IsConnected());
}

class LoginServiceTlsTest : public LoginServiceTest {
protected:
    // Left empty so that each test can start a server of its own kind. TearDown is still inherited
    // and cleans up after them.
    void SetUp() override {}
};

TEST_F(LoginServiceTlsTest, RefusedCertificatesAreReportedAsSuch)
{
    struct Case {
        const char* what;
        CorvexTest::TestIdentity identity;
    };
    // Its certificate names the right host and differs only in the issuer, which is not in the
    // settings block.
    TestCertificateAuthority stranger;
    const Case cases[] = {
        {"expired", authority.IssueExpired()},
        {"another host", authority.IssueForOtherHost()},
        {"unknown authority", stranger.IssueForLocalHost()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.identity);
        SignIn();
        server->SetReply("/game/x", TestHttpReply{200, {}, "never"});
        auto job = MakeCall("XAsync", "/game/x", 3);
        db::CaptureSink sink;
        ASSERT_TRUE(PumpUntilDone(job->GetCallContext()));
        EXPECT_EQ(job->GetCallContext().GetResult().resultCode, Corvex::kResultSecureConnectionFailed);
        EXPECT_TRUE(LoginLogged(sink, "ProcessServerCommandResult - secure connection refused [XAsync]"));
        EXPECT_TRUE(Login().IsConnected()); // a refused certificate is not a time-out
        // Each row needs a fresh manager and server, so this takes them down in the order a test's
        // end would: job, manager, server. TearDown calls Destroy once more after the last row.
        job.reset();
        Corvex::NetworkManager::Destroy();
        server.reset();
    }
}

TEST_F(LoginServiceTlsTest, AnAddressWithoutTlsIsRefused)
{
    server = std::make_unique<LocalHttpServer>(); // plain http
    Corvex::SetServiceAddressOverride(server->Address().c_str());
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    // A reply is ready, so the empty request list below shows that the client refused the address
    // and not that the server had nothing to offer.
    server->SetReply("/game/x", TestHttpReply{200, {}, "plain"});
    auto job = MakeCall("XAsync", "/game/x", 0);
    ASSERT_TRUE(PumpUntilDone(job->GetCallContext()));
    EXPECT_EQ(job->GetCallContext().GetResult().resultCode, Corvex::kResultSecureConnectionFailed);
    EXPECT_TRUE(server->Requests().empty());
}

} // namespace
