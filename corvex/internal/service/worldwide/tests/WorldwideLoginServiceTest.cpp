/*
 * Runs the worldwide login service, its long poll, the queue of pending calls and the notification
 * parsing against a scripted transport and a clock moved by hand. The fixture hands a new
 * transport to a maker function, creates the network manager through it, and then plays frames:
 * advance the clock, dispatch events, look at the requests sent and the state of the calls. Long
 * poll tests step the poller on the test's thread, except for one fixture that starts the real
 * thread and waits for results. The transport must be in place before the manager is created, and
 * the test clock must go before the manager is destroyed. The later plain tests check event
 * posting, array and batch splitting and the default transport without the fixture.
 */
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/ServiceAddress.h"
#include "corvex/internal/service/worldwide/tests/ScriptedTransport.h"

namespace {

using Corvex::CallManager;
using Corvex::WorldwideCallContext;
using WorldwideTest::Reply;
using WorldwideTest::ScriptedReply;
using WorldwideTest::ScriptedTransport;

// The transport and thread choice of the next manager the maker builds.
ScriptedTransport* g_transport = nullptr;
bool g_startThread = false;

// Takes ownership of the transport in g_transport, so that pointer must be a new object for every
// manager created; building two services from the same one would give it two owners. Start sets
// both globals just before Create.
Corvex::LoginServiceInterface* MakeScripted(Corvex::NetworkManager& manager, const Corvex::NetworkSettings& settings,
                                            Corvex::WorldwideCallManager& calls)
{
    return new Corvex::WorldwideLoginService(static_cast<Corvex::NetworkManagerInternal&>(manager), settings, calls,
                                             OwningPtr<Corvex::WorldwideHttpTransport>(g_transport), g_startThread);
}

// The machine's adapter, as the tests have it.
bool TestAdapter(uint8_t (&address)[6])
{
    // These bytes reappear in the login body as macAddress=00-1A-2B-3C-4D-E5, which lets the test
    // compare the whole body on any machine.
    const uint8_t fixed[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xE5};
    std::memcpy(address, fixed, sizeof fixed);
    return true;
}

// Matches a part of a line, not the whole line. The sink has to exist before the step that logs,
// so the tests construct it first.
bool Logged(const db::CaptureSink& sink, const std::string& part)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// Records the account events it hears.
struct AccountEvents final : Corvex::AccountListener {
    // Tries the four event types in turn and keeps copies of the numbers, so nothing refers to the
    // event once it has been delivered. Other events are ignored.
    void OnEvent(const Corvex::Event& e) override
    {
        if (auto* login = dynamic_cast<const Corvex::AccountLoginEvent*>(&e)) {
            logins.push_back({login->info.resultCode, login->info.result, login->info.jobId});
        } else if (auto* logout = dynamic_cast<const Corvex::AccountLogoutEvent*>(&e)) {
            logouts.push_back({logout->info.resultCode, logout->info.result, logout->info.jobId});
        } else if (auto* select = dynamic_cast<const Corvex::AccountSelectProfileEvent*>(&e)) {
            selections.push_back({select->info.resultCode, select->info.result, select->info.jobId});
        } else if (auto* deselect = dynamic_cast<const Corvex::AccountDeselectProfileEvent*>(&e)) {
            deselections.push_back({deselect->info.resultCode, deselect->info.result, deselect->info.jobId});
        }
    }
    // resultCode tells how the call itself went and is -1 for a login that worked; result is the
    // value the service put first in its reply, 0 for a login that worked and 3 for the refused
    // one. jobId equals the number the request method returned.
    struct Seen {
        int32_t resultCode, result, jobId;
    };
    std::vector<Seen> logins, logouts, selections, deselections;
};

// The first value is the result and the second the session id that later requests carry. The one
// entry in the fourth value becomes the account's single profile. The three named settings give a
// 6 s call time-out, a 13 s poll and three tolerated poll failures; no other setting pair is sent.
const char* kLoginReply = "[0,\"sess-1\",[7,\"ann\",0,0,0,0,\"\"],[[1,42,\"Ann\",\"\",\"\",\"\",-1,0,-1]],0,\"\",[],[["
                          "\"CX_KEEPALIVE\",\"10\"],"
                          "[\"CX_DISCONNECT\",\"6\"],[\"CX_MISSPOLL\",\"3\"]],[-1,null,null,[],null,[],\"\"]]";

class LoginServiceTest : public ::testing::Test {
protected:
    void SetUp() override { Start(false); }
    void TearDown() override
    {
        // The shutdown's wait runs on the real clocks.
        clockHolder.reset();
        // Destroying the manager also frees the login service and the transport it owns, so the
        // fixture's raw pointers are dead from here on. The maker is cleared afterwards, or a
        // later test that creates its own manager would be given the spent transport.
        Corvex::NetworkManager::Destroy();
        Corvex::SetLoginServiceMaker(nullptr);
    }
    // Sets up transport, thread choice and maker before Create, since the service is built from
    // them. If Create fails, the assertion leaves this function early with manager still null, and
    // a fatal failure in SetUp keeps the test body from running.
    void Start(bool thread)
    {
        transport = new ScriptedTransport; // owned by the login service
        g_transport = transport;
        g_startThread = thread;
        Corvex::SetLoginServiceMaker(&MakeScripted);
        // Title, language and version come back in the request bodies, as title, language and
        // majorVersion, so changing them here changes the bodies the tests expect.
        Corvex::NetworkSettings settings;
        std::strcpy(settings.title, "gravetide");
        // Three bytes, so that the terminating zero is copied along with the two letters.
        std::memcpy(settings.language, "en", 3);
        std::strcpy(settings.version, "1.2");
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
        Login().SetAdapterAddressReader(&TestAdapter);
    }
    // The cast holds because MakeScripted, the maker installed by Start, builds exactly this type.
    // It needs a manager, so it can't be used before Create has succeeded.
    Corvex::WorldwideLoginService& Login()
    {
        return *static_cast<Corvex::WorldwideLoginService*>(manager->GetWorldwideService().GetLoginService());
    }
    // A pending call to `path` with guard `level`.
    std::unique_ptr<Corvex::WorldwideAsyncJob> MakeCall(const char* name, const char* path, int32_t level)
    {
        // Levels 1, 2 and 3 ask for a connection, a login and a selected profile; 0 asks for
        // nothing. The caller owns the job, and letting it go while its request is out makes the
        // service drop the call.
        auto job = std::make_unique<Corvex::WorldwideAsyncJob>(name, level, 5);
        job->GetCallContext().GetRequest().SetPath(path);
        // Marked last, when the path is already set, because a pending call is what the service
        // picks up and sends on a later frame.
        job->GetCallContext().MarkPending();
        return job;
    }
    // One frame `ms` after the last.
    void Frame(uint64_t ms = 600)
    {
        // The clock moves before the dispatch, so the dispatch sees the new time. The default of
        // 600 ms is more than the 500 ms spacing between requests, so spacing never holds a call
        // back over a default frame.
        clock().Advance(ms);
        manager->DispatchEvents();
    }
    void Frames(int count, uint64_t ms = 600)
    {
        for (int i = 0; i < count; ++i) Frame(ms);
    }
    // Signs in through the login job with kLoginReply.
    void SignIn()
    {
        // The reply is scripted before the login is asked for, and four frames give the job time
        // to send, receive and take over the session. The assertion at the end only leaves this
        // helper; a calling test would still go on after a failure.
        transport->Script("/game/login/login", {Reply(200, kLoginReply)});
        manager->GetAccountService().Login(u"ann", u"pw");
        Frames(4);
        ASSERT_TRUE(Login().IsConnected());
    }

    // Valid until TearDown resets the holder.
    Corvex::TestClock& clock() { return *clockHolder; }

    // Created with the fixture object, before SetUp runs, so the manager already starts under the
    // test clock.
    std::unique_ptr<Corvex::TestClock> clockHolder = std::make_unique<Corvex::TestClock>();
    // Not owned: the login service deletes it when the manager is destroyed.
    ScriptedTransport* transport = nullptr;
    Corvex::NetworkManagerInternal* manager = nullptr;
};

// The rows share one manager, so the order matters: the row that signs in comes last, because the
// session stays and the two rows before it need there to be none.
TEST_F(LoginServiceTest, GuardsRefuseWithoutSending)
{
    struct Case {
        const char* what;
        int32_t level;
        bool signIn;
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"connection needed", 1, false, Corvex::kResultNotConnected, "We are not connected"},
        {"login needed", 2, false, Corvex::kResultNotConnected, "We are not connected"},
        {"profile needed while signed in", 3, true, Corvex::kResultNoProfile, "No profile selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.signIn && !Login().IsConnected()) SignIn();
        // Counted after the sign-in, so the login request itself is not taken for one sent by the
        // guarded call.
        const size_t before = transport->Requests().size();
        auto job = MakeCall("GuardedAsync", "/game/guarded", c.level);
        Frames(2);
        EXPECT_EQ(job->GetCallContext().GetState(), CallManager::Call::kFinished);
        EXPECT_EQ(job->GetCallContext().GetResult().resultCode, c.code);
        EXPECT_EQ(job->GetCallContext().GetFailureText(), c.text);
        // For a call refused by its guard the failure status repeats the result code, whereas a
        // call that failed on a reply holds an HTTP status there.
        EXPECT_EQ(job->GetCallContext().GetFailureStatus(), c.code);
        EXPECT_EQ(transport->Requests().size(), before);
    }
}

TEST_F(LoginServiceTest, ALoginLevelCallDuringALogoutIsNotLoggedIn)
{
    SignIn();
    transport->Script("/game/login/logout", {Reply(200, "[0]")});
    // The call waits before the logout's in the list; its turn comes while
    // the logout job runs.
    auto job = MakeCall("GuardedAsync", "/game/guarded", 2);
    manager->GetAccountService().Logout();
    Frame();
    // A different code from the kResultNotConnected that the same level gets with no session at
    // all: here the refusal comes from the logout under way.
    EXPECT_EQ(job->GetCallContext().GetResult().resultCode, Corvex::kResultNotLoggedIn);
    EXPECT_EQ(job->GetCallContext().GetFailureText(), "We are not logged in");
}

TEST_F(LoginServiceTest, CallsGoOneAtATimeAsPostsMoreThanHalfASecondApart)
{
    // The 3 delays the reply: sent on the first frame, it is still out on the next two and
    // complete on the third after the send.
    transport->Script("/game/a", {Reply(200, "[0]", {}, 3)});
    transport->Script("/game/b", {Reply(200, "[0]")});
    auto first = MakeCall("AAsync", "/game/a", 0);
    auto second = MakeCall("BAsync", "/game/b", 0);
    Frame(600);
    ASSERT_EQ(transport->Requests().size(), 1u);
    Frame(600);
    Frame(600); // still in flight: nothing else goes
    EXPECT_EQ(transport->Requests().size(), 1u);
    Frame(600); // completed; the next goes on a later frame
    EXPECT_EQ(first->GetCallContext().GetState(), CallManager::Call::kReplied);
    // 100 ms is enough here, because the first request went out 1800 ms earlier and the spacing
    // counts from that send, not from the reply.
    Frame(100);
    ASSERT_EQ(transport->Requests().size(), 2u);
    const auto requests = transport->Requests();
    EXPECT_EQ(requests[0].path, "/game/a");
    EXPECT_TRUE(requests[0].post);
    // The test gave the call no parameters of its own; the service adds title, language and
    // library version before sending.
    EXPECT_EQ(requests[0].body, "title=gravetide&language=en&clientLibVersion=18");
    EXPECT_EQ(requests[0].handle, Corvex::WorldwideHttpTransport::kCallHandle);
    // The default time-out, in force until a login reply brings its own setting.
    EXPECT_EQ(requests[0].timeoutMs, 20000u);
    EXPECT_EQ(requests[1].path, "/game/b");

    // Spacing: a call ready 400 ms after a send waits for the next frame
    // past 500 ms.
    auto third = MakeCall("CAsync", "/game/b", 0);
    Frame(400);
    Frame(50);
    EXPECT_EQ(transport->Requests().size(), 2u);
    // Frames at 400 and 450 ms after the second request are too early; this one makes it 550 ms
    // and the third call goes out.
    Frame(100);
    EXPECT_EQ(transport->Requests().size(), 3u);
}

// The spacing is between requests that go out. Nothing went before the
// first call: it goes on the first frame, even in the clock's first half
// second (a process that quits then is not held by it). A call its guard
// refuses sends nothing: it ends at once, and the next request still waits
// for the spacing from the first.
TEST_F(LoginServiceTest, TheSpacingRunsFromTheLastRequestThatWentOut)
{
    // The process's clock counts from 0 at its first reading.
    clock().SetMilliseconds(0);
    transport->Script("/game/a", {Reply(200, "[0]")});
    transport->Script("/game/b", {Reply(200, "[0]")});
    auto first = MakeCall("AAsync", "/game/a", 0);
    // The clock reads 1 ms here. If the time of the last send were simply taken as 0, this call
    // would be held until the clock had passed 500 ms.
    Frame(1);
    ASSERT_EQ(transport->Requests().size(), 1u);
    Frame(100);
    EXPECT_EQ(first->GetCallContext().GetState(), CallManager::Call::kReplied);
    auto guarded = MakeCall("GuardedAsync", "/game/guarded", 1);
    auto second = MakeCall("BAsync", "/game/b", 0);
    Frame(100); // 200 ms after the send
    EXPECT_EQ(guarded->GetCallContext().GetState(), CallManager::Call::kFinished);
    EXPECT_EQ(guarded->GetCallContext().GetResult().resultCode, Corvex::kResultNotConnected);
    Frame(299); // 499 ms after it
    EXPECT_EQ(transport->Requests().size(), 1u);
    // 501 ms after the first send: 100 + 100 + 299 + 2. The refused call 301 ms earlier did not
    // restart the count.
    Frame(2);
    ASSERT_EQ(transport->Requests().size(), 2u);
    EXPECT_EQ(transport->Requests()[1].path, "/game/b");
}

TEST_F(LoginServiceTest, RepliesBecomeResultCodes)
{
    struct Case {
        const char* what;
        ScriptedReply reply;
        int32_t state;
        // The value -1 stands both for success and for a failure without a code of its own, as
        // with status 500, so state and failureStatus are needed to tell the two apart.
        int32_t code;
        int32_t failureStatus;
    };
    const Case cases[] = {
        {"success", Reply(200, "[0]"), CallManager::Call::kReplied, -1, 0},
        {"failure code on 200", Reply(200, "[0]", {{"Failure-Code", "5"}}), CallManager::Call::kFinished, -1, 200},
        {"not authorised", Reply(401, "who"), CallManager::Call::kFinished, Corvex::kResultNotAuthorised, 401},
        {"unavailable", Reply(503, "down"), CallManager::Call::kFinished, Corvex::kResultUnavailable, 503},
        {"refused certificate", Reply(-48, ""), CallManager::Call::kFinished, Corvex::kResultUnavailable, 503},
        {"other status", Reply(500, "oops"), CallManager::Call::kFinished, -1, 500},
    };
    // The same path is scripted anew for each row, and the job ends with the row, so nothing is
    // left pending when the next one starts. Three default frames cover the send and the reply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transport->Script("/game/x", {c.reply});
        auto job = MakeCall("XAsync", "/game/x", 0);
        Frames(3);
        EXPECT_EQ(job->GetCallContext().GetState(), c.state);
        EXPECT_EQ(job->GetCallContext().GetResult().resultCode, c.code);
        EXPECT_EQ(job->GetCallContext().GetFailureStatus(), c.failureStatus);
    }
}

TEST_F(LoginServiceTest, ATimedOutCallEndsTheSessionAndTheLogoutReportsNotConnected)
{
    SignIn();
    AccountEvents events;
    db::CaptureSink sink;
    // The scripted status -49 is reported as a time-out. The call has level 1 and passes its guard
    // only because SignIn came first.
    transport->Script("/game/slow", {Reply(-49, "")});
    auto job = MakeCall("SlowAsync", "/game/slow", 1);
    Frames(3);
    EXPECT_EQ(job->GetCallContext().GetResult().resultCode, Corvex::kResultTimedOut);
    EXPECT_TRUE(Logged(sink, "ProcessServerCommandResult - call timed out. Disconnecting [SlowAsync]"));
    EXPECT_FALSE(Login().IsConnected());
    // The session ends at once, but the account's logout is a job of its own and needs more frames
    // before its event arrives. No logout reply is scripted: with the session gone, the job ends
    // with the not connected code.
    Frames(3);
    ASSERT_EQ(events.logouts.size(), 1u);
    EXPECT_EQ(events.logouts[0].resultCode, Corvex::kResultNotConnected);
    EXPECT_FALSE(manager->GetAccountService().IsLoggedIn());
}

TEST_F(LoginServiceTest, ACallWhoseJobGoesWhileInFlightIsDropped)
{
    // The last argument holds the reply back until it is released, which never happens here, so
    // the request can end only by being cancelled.
    transport->Script("/game/gone", {Reply(200, "[0]", {}, 1, true)});
    transport->Script("/game/next", {Reply(200, "[0]")});
    auto gone = MakeCall("GoneAsync", "/game/gone", 0);
    Frame();
    ASSERT_EQ(transport->LiveRequests(), 1u);
    db::CaptureSink sink;
    // Destroys the job and its call context while the request is out. On the next frame the
    // service has to notice this, cancel the request and free the single sending slot, or the
    // following call would wait forever.
    gone.reset();
    auto next = MakeCall("NextAsync", "/game/next", 0);
    Frame();
    EXPECT_TRUE(Logged(sink, "Our call context is gone"));
    EXPECT_EQ(transport->LiveRequests(), 0u);
    Frames(3);
    EXPECT_EQ(next->GetCallContext().GetState(), CallManager::Call::kReplied);
}

TEST_F(LoginServiceTest, AccountNameLoginPollsAndLogsOut)
{
    AccountEvents events;
    db::CaptureSink sink;
    transport->Script("/game/login/login", {Reply(200, kLoginReply)});
    const int32_t request = manager->GetAccountService().Login(u"ann", u"p w&");
    // Login only starts a job; its event comes from a later dispatch, never from inside the call.
    EXPECT_TRUE(events.logins.empty());
    Frames(4);
    ASSERT_EQ(events.logins.size(), 1u);
    EXPECT_EQ(events.logins[0].resultCode, -1);
    EXPECT_EQ(events.logins[0].result, 0);
    EXPECT_EQ(events.logins[0].jobId, request);
    EXPECT_TRUE(manager->GetAccountService().IsLoggedIn());
    EXPECT_TRUE(Login().IsConnected());
    EXPECT_EQ(manager->GetAccountService().GetAccount().profiles.Count(), 1u);
    EXPECT_TRUE(Logged(sink, "Found 1 profiles for account ann"));
    // The session id came in with the reply and must not show up in any captured log line.
    for (const std::string& line : sink.Texts()) EXPECT_EQ(line.find("sess-1"), std::string::npos);

    const auto login = transport->Requests().at(0);
    EXPECT_EQ(login.path, "/game/login/login");
    EXPECT_TRUE(login.post);
    // The form encoding turns the space of the password into a plus sign and the ampersand into
    // %26, without which the password would end early. Fields with no value are still sent, and
    // the version setting goes out as majorVersion.
    EXPECT_EQ(login.body,
              "accountName=ann&password=p+w%26&country=&alias=&appID=&platformUserID=&majorVersion=1.2&"
              "minorVersion=0&installationType=client&macAddress=00-1A-2B-3C-4D-E5&title=gravetide&language=en&"
              "clientLibVersion=18");
    // The reply's settings: 6 s calls, a 13 s poll, three failed polls.
    EXPECT_EQ(Login().GetCallTimeoutMs(), 6000u);
    // The poll's time is the keep-alive plus half the disconnect time: 10 s + 3 s.
    EXPECT_EQ(Login().GetLongPoller().GetSettings().pollTimeoutMs, 13000u);
    EXPECT_EQ(Login().GetLongPoller().GetSettings().missedPollAllowance, 3u);

    // The long poll carries the session in its body.
    transport->Script("/game/login/readSession", {Reply(200, "1,[[[1,\"ChatMessage\",-1,\"hi\"]]]")});
    clock().Advance(300);
    Login().GetLongPoller().Step(); // sends
    Login().GetLongPoller().Step(); // pumps: the reply arrives
    Login().GetLongPoller().Step(); // judged and queued
    // Stepping the poller only queues the judged reply. The dispatch hands its messages on and
    // moves the acknowledged sequence, here from 0 to 1.
    Frame();
    const auto poll = transport->Requests().back();
    EXPECT_EQ(poll.path, "/game/login/readSession");
    // The acknowledged sequence as it stood when the poll was sent, hence 0.
    EXPECT_EQ(poll.body, "sessionID=sess-1&ack=0");
    EXPECT_EQ(poll.handle, Corvex::WorldwideHttpTransport::kLongPollHandle);
    EXPECT_EQ(poll.timeoutMs, 13000u);
    EXPECT_EQ(Login().GetNotifier().GetProcessedCount(), 1u);
    EXPECT_EQ(Login().GetNotificationCount(), 1);
    EXPECT_EQ(Login().GetLongPoller().GetAcknowledgedSequence(), 1);

    // Once the logout is out, the poll reads no more (the service ends the
    // session as the logout arrives), even while its reply is awaited.
    transport->Script("/game/login/logout", {Reply(200, "[0]", {}, 1, true)});
    // The scripted reply is held, so the test can step the poller between the sending of the
    // logout and its answer. A poll sent in that gap would become the last request and fail the
    // path check below.
    manager->GetAccountService().Logout();
    Frames(2);
    ASSERT_EQ(transport->Requests().back().path, "/game/login/logout");
    clock().Advance(300);
    Login().GetLongPoller().Step();
    EXPECT_FALSE(Login().GetLongPoller().IsRequestInFlight());
    EXPECT_EQ(transport->Requests().back().path, "/game/login/logout");
    transport->Release("/game/login/logout", Reply(200, "[0]"));
    Frames(4);
    ASSERT_EQ(events.logouts.size(), 1u);
    EXPECT_EQ(events.logouts[0].result, 0);
    EXPECT_FALSE(Login().IsConnected());
    EXPECT_FALSE(manager->GetAccountService().IsLoggedIn());
    EXPECT_TRUE(events.deselections.empty()); // nothing was selected
    const auto logout = transport->Requests().back();
    EXPECT_EQ(logout.path, "/game/login/logout");
    // The logout carries the session alone, without the title, language and library version that a
    // call made before login gets.
    EXPECT_EQ(logout.body, "sessionID=sess-1");
}

TEST_F(LoginServiceTest, AFailedLoginCancelsThePendingCalls)
{
    // The HTTP status is a success; the login is refused by the first value of the body, 3, which
    // becomes the event's result.
    transport->Script("/game/login/login", {Reply(200, "[3,\"\",null,[],0,\"\",[],[],null]")});
    AccountEvents events;
    manager->GetAccountService().Login(u"ann", u"wrong");
    auto waiting = MakeCall("LaterAsync", "/game/later", 0);
    Frames(4);
    ASSERT_EQ(events.logins.size(), 1u);
    EXPECT_EQ(events.logins[0].result, 3);
    EXPECT_FALSE(Login().IsConnected());
    // This call has level 0, so no guard would have refused it. It ends as cancelled because the
    // login ahead of it in the queue failed.
    EXPECT_EQ(waiting->GetCallContext().GetResult().resultCode, Corvex::kResultCancelled);
}

// Each poll time is the keep-alive plus half the disconnect time, and the call time-out equals the
// disconnect time. With nothing sent, 30 s + 10 s gives 40000 ms; at the one-day limit, 86400000 +
// 43200000 gives 129600000 ms. A sent 0 counts as a value for the keep-alive and the allowance and
// does not bring the default back, so 0 and 7 give 3500 ms.
TEST(LongPollSettingsTest, ClientSettingsGiveThePollAndCallTimeOuts)
{
    struct Case {
        const char* what;
        const char *keepAlive, *disconnect, *missPoll;
        uint32_t poll, disconnectMs, allowance, call;
    };
    const Case cases[] = {
        {"none sent", "", "", "", 40000, 20000, 1, 20000},
        {"all three", "10", "6", "3", 13000, 6000, 3, 6000},
        {"odd disconnect halves down", "0", "7", "0", 3500, 7000, 0, 7000},
        {"malformed and negative take defaults", "x", "-4", "2y", 40000, 20000, 1, 20000},
        {"huge values are held to a day", "99999999999", "99999999999", "99999999999", 129600000, 86400000, 1000,
         86400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Corvex::LongPollSettings s = Corvex::ComputeLongPollSettings(c.keepAlive, c.disconnect, c.missPoll);
        EXPECT_EQ(s.pollTimeoutMs, c.poll);
        EXPECT_EQ(s.disconnectMs, c.disconnectMs);
        EXPECT_EQ(s.missedPollAllowance, c.allowance);
        EXPECT_EQ(Corvex::ComputeCallTimeoutMs(c.disconnect), c.call);
    }
}

// The long poll, stepped on the test's thread.
class LongPollTest : public LoginServiceTest {
protected:
    // Takes one poll from sending to judgement but does not dispatch. A reply worth handling is
    // then waiting in the queue, and the caller needs a Frame to see its effect.
    void Poll(const ScriptedReply& reply)
    {
        transport->Script("/game/login/readSession", {reply});
        clock().Advance(300);
        Login().GetLongPoller().Step(); // sends
        Login().GetLongPoller().Step(); // the reply arrives
        Login().GetLongPoller().Step(); // judged
    }
};

TEST_F(LongPollTest, FailedPollsAreRetriedUpToTheAllowanceThenDisconnect)
{
    // Swaps the allowance of 3 in the login reply for 1. The search runs on a second copy of the
    // same text, so the position fits, and the length of 3 covers the digit and its quotes.
    transport->Script(
        "/game/login/login",
        {Reply(200, std::string(kLoginReply).replace(std::string(kLoginReply).find("\"3\""), 3, "\"1\""))});
    manager->GetAccountService().Login(u"ann", u"pw");
    Frames(4);
    ASSERT_TRUE(Login().IsConnected());
    ASSERT_EQ(Login().GetLongPoller().GetSettings().missedPollAllowance, 1u);
    AccountEvents events;
    db::CaptureSink sink;
    // One failure is within the allowance of 1, so it is counted and nothing reaches the main
    // thread.
    Poll(Reply(503, ""));
    EXPECT_EQ(Login().GetLongPoller().GetFailureCount(), 1u);
    EXPECT_EQ(Login().GetLongPoller().GetQueuedCount(), 0u); // retried silently
    Poll(Reply(200, "0,"));
    EXPECT_EQ(Login().GetLongPoller().GetFailureCount(), 0u); // a success clears the count
    Frame();
    EXPECT_TRUE(Logged(sink, "ProcessLongPollResult - response empty"));
    Poll(Reply(-49, ""));
    // The success in between set the count to 0, so the time-out before this is failure one and
    // this is failure two, which exceeds the allowance and ends the session.
    Poll(Reply(503, ""));
    Frame();
    EXPECT_TRUE(Logged(sink, "ProcessLongPollResult - failed with code 503. Disconnected."));
    EXPECT_FALSE(Login().IsConnected());
    Frames(4);
    ASSERT_EQ(events.logouts.size(), 1u);
    EXPECT_EQ(events.logouts[0].resultCode, Corvex::kResultNotConnected);
}

// The number before the comma is the running count of messages for the session. The new ones are
// the difference from the acknowledged count, taken from the end of the batch: at 3 acknowledged,
// sequence 5 with five messages hands on the last two. The rows build on each other and can't be
// reordered.
TEST_F(LongPollTest, SequencesSayWhichMessagesAreNew)
{
    SignIn();
    struct Case {
        const char* what;
        const char* body;
        uint32_t processed; // messages handed on so far
        // Moves on even when a batch is given up or empty, so it can run ahead of processed: after
        // the last row 8 are acknowledged and 6 were handed on.
        int64_t count;
    };
    const Case cases[] = {
        {"three new", "3,[[1,2,3]]", 3, 3},
        {"two of five new", "5,[[1,2,3,4,5]]", 5, 5},
        {"an older sequence", "4,[[1,2,3,4]]", 5, 5},
        // A batch that does not parse is not acknowledged, so it comes again.
        {"a batch cut off on its way", "6,[[1,2", 5, 5},
        {"the same batch whole", "6,[[1,2,3,4,5,6]]", 6, 6},
        {"a batch without its envelope array", "7,[6,7]", 6, 6},
        {"the same again", "7,[6,7]", 6, 6},
        {"given up at the third try", "7,[6,7]", 6, 7},
        {"the null batch", "8,null", 6, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Poll(Reply(200, c.body));
        Frame();
        EXPECT_EQ(Login().GetNotifier().GetProcessedCount(), c.processed);
        EXPECT_EQ(Login().GetNotificationCount(), c.count);
        EXPECT_EQ(Login().GetLongPoller().GetAcknowledgedSequence(), c.count);
    }
    // Neither the batch given up at the third try nor the null batch handed on a message, so the
    // last one is still from sequence 6.
    EXPECT_EQ(Login().GetNotifier().GetLastMessage(), "6");
}

TEST_F(LongPollTest, AReplyForAnEarlierSessionIsDropped)
{
    SignIn();
    transport->Script("/game/login/readSession", {Reply(200, "1,[[\"old\"]]", {}, 1, true)});
    clock().Advance(300);
    Login().GetLongPoller().Step(); // sent for sess-1
    // Changes the session while the poll for the old one is out. Were the late reply accepted, its
    // sequence 1 would be counted against the new session.
    Login().SetSession("sess-2");
    transport->Release("/game/login/readSession", Reply(200, "1,[[\"old\"]]"));
    Login().GetLongPoller().Step();
    Login().GetLongPoller().Step();
    EXPECT_EQ(Login().GetLongPoller().GetQueuedCount(), 0u);
    EXPECT_FALSE(Login().GetLongPoller().IsRequestInFlight());
}

TEST_F(LongPollTest, AHibernatedPollIsCancelledAndCannotWriteIntoTheNextOne)
{
    SignIn(); // 13 s polls, three tolerated failures: lost after 5 x 13 s
    transport->Script("/game/login/readSession", {Reply(200, "9,[[\"late\"]]", {}, 1, true)});
    clock().Advance(300);
    Login().GetLongPoller().Step();
    ASSERT_EQ(transport->LiveRequests(), 1u);
    // 65000 ms is exactly the limit and still tolerated; the single millisecond added further down
    // takes it over.
    clock().Advance(5 * 13000);
    Login().GetLongPoller().Step(); // at the limit: still waiting
    EXPECT_TRUE(Login().GetLongPoller().IsRequestInFlight());
    db::CaptureSink sink;
    clock().Advance(1);
    Login().GetLongPoller().Step();
    EXPECT_TRUE(Logged(sink, "ProcessLongPollResult: Hibernate disconnected with time 65001"));
    // A request left running could still deliver its late reply after the next poll had begun, so
    // giving up on the poll has to cancel it at the transport too.
    EXPECT_EQ(transport->LiveRequests(), 0u); // cancelled, not left running
    EXPECT_FALSE(Login().GetLongPoller().IsRequestInFlight());
    Frame();
    EXPECT_TRUE(Logged(sink, "ProcessLongPollResult - failed with code 503. Disconnected."));
    EXPECT_FALSE(Login().IsConnected());
}

// The real thread: the same rules while the main thread dispatches.
class LongPollThreadTest : public LoginServiceTest {
protected:
    void SetUp() override { Start(true); }
    // Dispatches up to 400 times with 5 ms of real sleep between, about two seconds at most,
    // because what the thread queues is handled on the main thread. The condition is asked once
    // more at the end, so it must stay true once it has been met, and it may have side effects
    // such as moving the clock.
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            manager->DispatchEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

TEST_F(LongPollThreadTest, FailedPollsAndHibernationEndTheSessionFromTheThread)
{
    // A poll that fails once is retried; then one that never returns
    // hibernates once its time is up.
    transport->Script("/game/login/login", {Reply(200, kLoginReply)});
    // Used in order by successive polls: a failure to be retried, a message, and a reply that is
    // held and never released.
    transport->Script("/game/login/readSession",
                      {Reply(503, ""), Reply(200, "1,[[\"hello\"]]"), Reply(200, "", {}, 1, true)});
    manager->GetAccountService().Login(u"ann", u"pw");
    for (int i = 0; i < 4; ++i) {
        clock().Advance(600);
        manager->DispatchEvents();
    }
    ASSERT_TRUE(Login().IsConnected());
    ASSERT_TRUE(WaitFor([&] {
        // The test clock stands still unless a test moves it, so each check advances it to let the
        // thread's next poll come due.
        clock().Advance(100);
        return Login().GetNotifier().GetProcessedCount() == 1;
    }));
    EXPECT_TRUE(Login().IsConnected());
    // The time may be advanced only once the held poll is out. Moved earlier, the jump would not
    // count towards that poll and it would never reach its limit.
    ASSERT_TRUE(WaitFor([&] { return transport->LiveRequests() == 1; })); // the held poll
    clock().Advance(5 * 13000 + 1);
    ASSERT_TRUE(WaitFor([&] { return !Login().IsConnected(); }));
    // Waited for rather than checked at once, because the thread runs at its own pace beside the
    // main thread.
    EXPECT_TRUE(WaitFor([&] { return transport->LiveRequests() == 0; }));
}

TEST(PostEventAsyncTest, EventsArriveOnALaterDispatchInOrder)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    struct Heard final : Corvex::AccountListener {
        void OnEvent(const Corvex::Event& e) override
        {
            if (auto* login = dynamic_cast<const Corvex::AccountLoginEvent*>(&e)) {
                ids.push_back(login->info.jobId);
                if (repost) {
                    // Cleared before posting, so the event posted from in here does not post yet
                    // another when it arrives.
                    repost = false;
                    Corvex::AccountLoginEvent::Info info;
                    later = Corvex::PostResultEvent<Corvex::AccountLoginEvent>(*driver, "Later", info);
                }
            }
        }
        std::vector<int32_t> ids;
        bool repost = true;
        int32_t later = -1;
        Corvex::AsyncJobDriver* driver = nullptr;
    } heard;
    // Set before the first dispatch, because the listener dereferences it on the first login event
    // it hears.
    heard.driver = &manager->GetCallDriver();
    Corvex::AccountLoginEvent::Info a, b;
    const int32_t first = Corvex::PostResultEvent<Corvex::AccountLoginEvent>(manager->GetCallDriver(), "A", a);
    const int32_t second = Corvex::PostResultEvent<Corvex::AccountLoginEvent>(manager->GetCallDriver(), "B", b);
    EXPECT_TRUE(heard.ids.empty()); // never from inside the call
    manager->DispatchEvents();
    // Exactly two entries: the event posted while the first was being delivered must not join the
    // same pass.
    EXPECT_EQ(heard.ids, (std::vector<int32_t>{first, second}));
    manager->DispatchEvents(); // posted by a listener during the pass: one dispatch later
    EXPECT_EQ(heard.ids, (std::vector<int32_t>{first, second, heard.later}));

    // SetEvent on a job that holds one deletes the old one.
    struct Counted final : Corvex::Event {
        explicit Counted(int& deleted) : Event(0, 99), m_deleted(deleted) {}
        ~Counted() override { ++m_deleted; }
        // A reference to the test's counter, which is declared outside the block below so that it
        // outlives the job and both events.
        int& m_deleted;
    };
    int deleted = 0;
    {
        Corvex::PostEventAsync job("X", OwningPtr<Corvex::Event>(new Counted(deleted)));
        job.SetEvent(OwningPtr<Corvex::Event>(new Counted(deleted)));
        EXPECT_EQ(deleted, 1);
    }
    // The first event went when it was replaced, the second with the job that owned it at the end
    // of the block.
    EXPECT_EQ(deleted, 2);
    Corvex::NetworkManager::Destroy();
}

// The commas and brackets inside a string or a nested value don't split, so the second row has
// three elements. Spaces around the array are accepted, but an empty place beside a comma, a
// missing or wrong closing bracket, or text after the end makes the split fail.
TEST(WorldwideNotifierTest, ArraysSplitIntoTheirTopLevelElements)
{
    struct Case {
        const char* text;
        bool ok;
        size_t count;
    };
    const Case cases[] = {
        {"[]", true, 0},
        {" [1, \"a,]\" , {\"k\":[1,2]}] ", true, 3},
        {"[[1],[2,[3]]]", true, 2},
        {"[1,]", false, 0},
        {"[,1]", false, 0},
        {"[1", false, 0},
        {"[1]x", false, 0},
        {"[1}", false, 0},
        {"{}", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Corvex::JsonElementSpan> elements;
        EXPECT_EQ(Corvex::SplitJsonArray(c.text, elements), c.ok);
        // The number of elements is compared only for a successful split; the zeros in the failing
        // rows are placeholders.
        if (c.ok) {
            EXPECT_EQ(elements.size(), c.count);
        }
    }
    int32_t sequence = 0;
    Corvex::NarrowString messages;
    Corvex::SplitLongPollReply("12,[1]", sequence, messages);
    EXPECT_EQ(sequence, 12);
    EXPECT_EQ(messages, "[1]");
    Corvex::SplitLongPollReply("4294967295", sequence, messages); // no comma: the whole body, 32 bits
    // The sequence is kept in 32 signed bits, so 4294967295 comes out as -1. Messages still held
    // the text of the call before and must have been emptied.
    EXPECT_EQ(sequence, -1);
    EXPECT_TRUE(messages.IsEmpty());
}

// A batch as the service sends it: null, or an array whose first value
// holds the envelopes (a second value, should one come, is not one).
TEST(WorldwideNotifierTest, BatchesHoldTheirEnvelopesInTheirFirstValue)
{
    struct Case {
        const char* batch;
        bool ok;
        std::vector<std::string> envelopes;
    };
    // An array with an empty array as its first value is a valid batch without envelopes, while an
    // empty array has no first value and fails, as does one whose first value is a number.
    const Case cases[] = {
        {"null", true, {}},
        {" null\n", true, {}},
        {"[[]]", true, {}},
        {"[[[1,\"A\",-1,[7,\"x\"]],[2,\"B\",5,null]]]", true, {"[1,\"A\",-1,[7,\"x\"]]", "[2,\"B\",5,null]"}},
        {"[[[1,\"A\",-1,0]],[[9,\"Z\",-1,0]]]", true, {"[1,\"A\",-1,0]"}},
        {"[[1,2]", false, {}},
        {"[1,2]", false, {}},
        {"[]", false, {}},
        {"nullx", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        Corvex::NarrowString envelopes;
        std::vector<Corvex::JsonElementSpan> elements;
        ASSERT_EQ(Corvex::SplitNotificationBatch(c.batch, envelopes, elements), c.ok);
        std::vector<std::string> got;
        // The spans are offsets into the envelopes text, not into the batch that was passed in, so
        // that text must be kept as long as they are used. A failed split has to leave no spans
        // behind, since its row expects none.
        for (const Corvex::JsonElementSpan& e : elements) got.emplace_back(envelopes.c_str() + e.start, e.length);
        EXPECT_EQ(got, c.envelopes);
    }
    // Two notifications in one reply are two, and a repeated one is not
    // handled again.
    Corvex::WorldwideNotifier notifier;
    EXPECT_TRUE(notifier.ProcessLongPoll("[[[1,\"A\",-1,0],[2,\"B\",-1,0]]]", 2));
    EXPECT_EQ(notifier.GetProcessedCount(), 2u);
    // The second argument says how many messages at the end of the batch are new. With 1, the
    // repeated second message is skipped and the total goes from 2 to 3.
    EXPECT_TRUE(notifier.ProcessLongPoll("[[[2,\"B\",-1,0],[3,\"C\",-1,0]]]", 1));
    EXPECT_EQ(notifier.GetProcessedCount(), 3u);
    EXPECT_EQ(notifier.GetLastMessage(), "[3,\"C\",-1,0]");
}

// Without a configured service the default transport makes no request (so
// nothing leaves the machine and no web library is loaded) and says so
// once; a configured domain or address turns it on.
TEST(CurlHttpTransportTest, WithoutAConfiguredServiceNoRequestIsMade)
{
    EXPECT_FALSE(Corvex::IsServiceConfigured());
    Corvex::NetworkSettings settings;
    Corvex::CurlHttpTransport transport(settings, false, false);
    db::CaptureSink sink;
    Corvex::HttpResponse response;
    // Two attempts, so the count below can show that the message is logged on the first refusal
    // and not repeated.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(transport.CreateRequest(Corvex::WorldwideHttpTransport::kCallHandle,
                                             "https://emberfall.services.gravetide.example:443",
                                             Corvex::HttpRequestText(), &response, 1000));
    }
    size_t told = 0;
    for (const std::string& line : sink.Texts())
        told += line.find("no online service is configured") != std::string::npos;
    EXPECT_EQ(told, 1u);

    Corvex::SetServiceDomain("games.example.org");
    EXPECT_TRUE(Corvex::IsServiceConfigured());
    // The domain is cleared before the address is set, so the next check depends on the address
    // alone.
    Corvex::SetServiceDomain(nullptr);
    Corvex::SetServiceAddressOverride("https://127.0.0.1:6310");
    EXPECT_TRUE(Corvex::IsServiceConfigured());
    // Both settings are global and outlive this test, so they are put back to nothing before it
    // ends.
    Corvex::SetServiceAddressOverride(nullptr);
    EXPECT_FALSE(Corvex::IsServiceConfigured());
}

} // namespace
