/*
 * Exercises what a game sees of the network manager: login, match state, telemetry, the warning
 * about slow pumping, command-line options, pluggable layers and advertisement look-up. The
 * Manager fixture builds an instance from default settings and optional arguments, then destroys
 * it and restores the clock. Some tests cast the instance to its internal type and feed results
 * straight into a service, so they need no server. A login result or a logout takes effect in the
 * next DispatchEvents, so those tests act, pump and then look. Layer makers have to be set before
 * Create, which is why ManagerWithLayers installs them in SetUp.
 */
#include "corvex/internal/core/NetworkManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace {

// The messages of the captured lines that carry the online client's time
// stamp ("hh:mm:ss.<hundredths as %f>   message") and contain `text`.
std::vector<std::string> StampedMessagesWith(const db::CaptureSink& capture, const std::string& text)
{
    // Built once, as compiling a regex is costly. A line such as \"09:05:07.42.000000   hello\"
    // yields \"hello\". The whole line has to match, and since the dot does not match a line
    // break, a line that still ended in one would be left out.
    static const std::regex stamped(R"(^\d{2}:\d{2}:\d{2}\.\d+\.\d{6}   (.*)$)");
    std::vector<std::string> messages;
    for (const std::string& line : capture.Texts()) {
        std::smatch match;
        // The plain search comes first, so the slower regex runs only on lines that contain the
        // text.
        if (line.find(text) != std::string::npos && std::regex_match(line, match, stamped)) {
            messages.push_back(match[1].str());
        }
    }
    return messages;
}

// Base of the tests here. Create is a helper and not part of SetUp, so that a test can look at the
// state before a manager exists, pass its own arguments or install a clock first.
class Manager : public ::testing::Test {
protected:
    // The order matters: Destroy still reads the clock, so a test's replacement has to stay in
    // place until the manager is gone.
    void TearDown() override
    {
        Corvex::NetworkManager::Destroy();
        Plat::Time::SetClock(nullptr);
    }
    // The settings and the argument array last only until this returns, yet FindOption is asked
    // later, so the manager must not depend on the array itself. Without arguments it gets a count
    // of 0 and a pointer that may be null.
    Corvex::NetworkManager* Create(std::vector<const char*> args = {})
    {
        Corvex::NetworkSettings settings;
        return Corvex::NetworkManager::Create(settings, static_cast<int>(args.size()), args.data());
    }
};

TEST_F(Manager, OneManagerAtATime)
{
    // Would fail if an earlier test had left its manager behind.
    EXPECT_EQ(Corvex::NetworkManager::Instance(), nullptr);
    Corvex::NetworkManager* first = Create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Create(), nullptr); // a second Create leaves the first alone
    EXPECT_EQ(Corvex::NetworkManager::Instance(), first);
    Corvex::NetworkManager::Destroy();
    EXPECT_EQ(Corvex::NetworkManager::Instance(), nullptr);
    Corvex::NetworkManager::Destroy(); // nothing to destroy: no effect
}

TEST_F(Manager, LoginRunsUntilTheNextDispatchAndReportsItsResult)
{
    Create();
    struct Logins final : Corvex::AccountListener {
        void OnEvent(const Corvex::Event& e) override
        {
            if (auto* login = dynamic_cast<const Corvex::AccountLoginEvent*>(&e)) {
                results.push_back(login->info.resultCode);
                jobs.push_back(login->info.jobId);
            }
        }
        std::vector<int32_t> results;
        std::vector<int32_t> jobs;
    } listener;
    Corvex::AccountInterface& account = Corvex::NetworkManager::Instance()->GetAccountInterface();
    // The returned id is how a caller matches the later login event to this request; the event
    // must carry the same one.
    const int32_t job = account.PlatformLogin(2);
    EXPECT_TRUE(account.IsLoggingIn());
    EXPECT_TRUE(listener.results.empty()); // nothing is delivered outside DispatchEvents
    // A single pump both ends the attempt and delivers the event, so the state and the listener
    // can be checked right after it.
    Corvex::NetworkManager::Instance()->DispatchEvents();
    EXPECT_FALSE(account.IsLoggingIn());
    EXPECT_FALSE(account.IsLoggedIn());
    ASSERT_EQ(listener.results.size(), 1u);
    EXPECT_EQ(listener.results[0], Corvex::kResultUnavailable); // no web service reachable
    EXPECT_EQ(listener.jobs[0], job);
    Corvex::LocalProfileInfo profile;
    // A failed login leaves no local profile to hand out.
    EXPECT_FALSE(account.GetLocalProfile(profile));
}

TEST_F(Manager, NoMatchMeansNoSessionAndNoPeer)
{
    Create();
    Corvex::MatchInterface& match = Corvex::NetworkManager::Instance()->GetMatchInterface();
    Corvex::MatchInfo info;
    // Any value other than -1 would do; it makes the reset visible although the call answers
    // false.
    info.advertisement.matchId = 12;
    EXPECT_FALSE(match.GetMatchInfo(info));
    EXPECT_EQ(info.advertisement.matchId, -1); // reset even when there is no match
    // All 64 bits set stands for \"no peer\", which leaves 0 distinguishable from it.
    EXPECT_EQ(match.GetLocalPeerId(), ~uint64_t{0});
    EXPECT_FALSE(match.IsSessionActive());
    EXPECT_FALSE(match.IsConnected());
}

TEST_F(Manager, TelemetryRefusesUpperCaseKeysAndSendsNothingUnsampled)
{
    Create();
    Corvex::TelemetryInterface& telemetry = Corvex::NetworkManager::Instance()->GetTelemetryInterface();
    EXPECT_EQ(telemetry.SetData("Match", 3, {{"Map", "x"}}, false), -1);
    // The key is now lower case, yet the answer is still -1, so a caller cannot tell from the
    // value alone why nothing was recorded.
    EXPECT_EQ(telemetry.SetData("Match", 3, {{"map", "x"}}, false), -1);
}

TEST_F(Manager, WarnsOnlyAboutGapsLongerThan2500ms)
{
    // Static: the clock is still read by Destroy in TearDown.
    static uint64_t nowNs;
    nowNs = 1'000'000'000ull;
    // A lambda without captures can read the variable because it is static. Installed before
    // Create, so that the manager sees this clock from its first reading on.
    Plat::Time::SetClock([] { return nowNs; });
    Create();
    db::CaptureSink capture;
    auto* manager = Corvex::NetworkManager::Instance();
    // 10,000 ms in nanoseconds, far over the limit, so that silence from the first call is due to
    // its being the first.
    nowNs += 10'000ull * 1'000'000ull; // the running time restarted at 0
    manager->DispatchEvents();         // the first call never warns
    // Exactly 2500 ms: the limit itself does not warn.
    nowNs += 2500ull * 1'000'000ull;
    manager->DispatchEvents();
    // One millisecond more is enough, and the message gives this gap, 2501 ms.
    nowNs += 2501ull * 1'000'000ull;
    manager->DispatchEvents();
    // Counts matching lines with or without a time stamp. Together with the check on stamped
    // lines, this shows that the warning is written once and in the stamped form.
    size_t warnings = 0;
    for (const std::string& line : capture.Texts()) {
        if (line.find("Time between calls was") != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(StampedMessagesWith(capture, "Time between calls was"),
              std::vector<std::string>{"NetworkManager::DispatchEvents() - Warning - Time between calls was 2501 ms"});
}

TEST_F(Manager, LeavingTheCurrentMatchIsLoggedWithTheGameReasonCode)
{
    Create();
    db::CaptureSink capture;
    Corvex::MatchInternal& match =
        static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance())->GetMatchService();
    match.Disconnect(5, "no match yet"); // nothing to leave: no line
    // Setting a session id is enough to make a match current, so no real session is needed.
    match.SetSessionID(42);
    match.Disconnect(5, "quit");
    EXPECT_EQ(match.GetSessionID(), -1);
    match.Disconnect(5, "again"); // already left
    // Three calls give one line. The reason 5 passed in is logged as 1005, that is 1000 added to
    // the caller's code.
    EXPECT_EQ(StampedMessagesWith(capture, "MatchInternal::Disconnect"),
              std::vector<std::string>{"MatchInternal::Disconnect - reason 1005 (quit)"});
}

TEST_F(Manager, CommandLineOptions)
{
    // The literal is split because a hex escape takes in every hex digit that follows: the \"da\"
    // of \"dashed\" would become part of it. Byte 0x96 is the en dash in Windows-1252.
    const char* dash = "\x96"
                       "dashed";
    // \"-a\" is followed by another option and so has an empty value, while \"-b\" takes
    // \"plain\", which is therefore a value and not an option. The second \"-port\" replaces 1234
    // with 99.
    Create({"game.exe", "-port", "1234", "-a", "-b", "plain", "-port", "99", dash, "v"});
    auto* manager = Corvex::NetworkManager::Instance();
    struct Case {
        const char* option;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"-port", true, "99"},                           // the later occurrence wins
        {"-a", true, ""},                                // followed by another option
        {"-b", true, "plain"},   {"-dashed", true, "v"}, // typed with an en dash
        {"-missing", false, ""}, {"plain", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Reset for every case, so a value left from the previous option cannot pass for this
        // one's. It is read only when the option was found.
        const char* value = nullptr;
        ASSERT_EQ(manager->FindOption(c.option, &value), c.found);
        if (c.found) {
            EXPECT_STREQ(value, c.value);
        }
    }
    // None of the arguments above turns the session thread off, so it is on by default.
    EXPECT_TRUE(Corvex::UseSessionThread());
}

TEST_F(Manager, NoSessionThreadOption)
{
    Create({"game.exe", "-nosessionthread"});
    EXPECT_FALSE(Corvex::UseSessionThread());
}

// Layers that note what the manager asks of them, in order.
std::vector<std::string> g_layerCalls;
// The answer the recording session layer gives to a wait. It is a global like the call list
// because the layers are made inside Create, where the test cannot pass them anything.
bool g_waitAnswer = false;

struct RecordingSessionLayer final : Corvex::NetworkManagerPart {
    void OnDispatchEvents() override { g_layerCalls.emplace_back("session layer dispatch"); }
    bool WaitForSessionEvents(uint32_t maxMilliseconds) override
    {
        g_layerCalls.push_back("wait " + std::to_string(maxMilliseconds));
        return g_waitAnswer;
    }
};

// Leaves WaitForSessionEvents as the base class has it, so a test can check the base's own answer
// through this layer.
struct RecordingMatchLayer final : Corvex::NetworkManagerPart {
    void OnDispatchEvents() override { g_layerCalls.emplace_back("match layer dispatch"); }
};

// Adds recording layers to the manager under test. The makers are process-wide, so they are
// installed before a test calls Create and taken out again for the tests that expect no layers.
class ManagerWithLayers : public Manager {
protected:
    void SetUp() override
    {
        // The list is global and would otherwise still hold the calls of the previous test.
        g_layerCalls.clear();
        Corvex::NetworkManager::SetSessionLayerMaker(
            [](Corvex::NetworkManager&, NetworkMutex&) -> Corvex::NetworkManagerPart* {
                return new RecordingSessionLayer;
            });
        Corvex::NetworkManager::SetMatchLayerMaker(
            [](Corvex::NetworkManager&) -> Corvex::NetworkManagerPart* { return new RecordingMatchLayer; });
    }
    void TearDown() override
    {
        // The manager goes first, while the makers that built its layers are still set; then they
        // are cleared, so the next manager is made without these layers.
        Manager::TearDown();
        Corvex::NetworkManager::SetSessionLayerMaker(nullptr);
        Corvex::NetworkManager::SetMatchLayerMaker(nullptr);
    }
};

TEST_F(ManagerWithLayers, TheWaitForSessionEventsIsTheSessionLayersAndDispatchTellsItFirst)
{
    Corvex::NetworkManager* manager = Create();
    ASSERT_NE(manager, nullptr);
    // The session layer notes what it queued before the match layer takes
    // the sessions' events.
    manager->DispatchEvents();
    EXPECT_EQ(g_layerCalls, (std::vector<std::string>{"session layer dispatch", "match layer dispatch"}));
    // Both answers are tried, to show that the manager passes on what its layer says instead of a
    // fixed result.
    for (bool answer : {true, false}) {
        g_waitAnswer = answer;
        EXPECT_EQ(manager->WaitForSessionEvents(25), answer);
    }
    EXPECT_EQ(g_layerCalls.back(), "wait 25");
    // Two entries from the dispatch and two from the waits. The 25 ms limit arrives at the layer
    // unchanged.
    EXPECT_EQ(g_layerCalls.size(), 4u);
    // A part that queues no events never has any to wait for.
    EXPECT_FALSE(manager->GetMatchLayer()->WaitForSessionEvents(60000));
}

TEST_F(Manager, WithoutASessionLayerThereIsNoSessionEventToWaitFor)
{
    Corvex::NetworkManager* manager = Create();
    ASSERT_NE(manager, nullptr);
    // Holds because no maker is set, which is why ManagerWithLayers clears its own afterwards.
    ASSERT_EQ(manager->GetSessionLayer(), nullptr);
    // At once, not after the minute.
    EXPECT_FALSE(manager->WaitForSessionEvents(60000));
}

TEST_F(Manager, LocalProfileOnlyAfterALoginAndASelection)
{
    Create();
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    Corvex::WorldwideAccountService& account = manager->GetAccountService();
    Corvex::LocalProfileInfo profile;
    profile.profile.profileId = 31;
    profile.profile.value64 = 5;
    Corvex::LocalProfileInfo out;

    account.OnSelectProfile(0, profile); // not signed in: ignored
    // A failed login does not sign the client in, so the selection after it has to be ignored like
    // the one before it.
    account.OnLoginResult(Corvex::kResultUnavailable);
    account.OnSelectProfile(0, profile);
    EXPECT_FALSE(account.IsLoggedIn());
    EXPECT_FALSE(account.GetLocalProfile(out));

    account.OnLoginResult(0);
    EXPECT_TRUE(account.IsLoggedIn());
    EXPECT_FALSE(account.GetLocalProfile(out)); // signed in, nothing selected
    // A result other than 0 means the selection failed, so its profile is not taken even though
    // the client is signed in.
    account.OnSelectProfile(3, profile);        // a failed selection
    EXPECT_FALSE(account.GetLocalProfile(out));
    account.OnSelectProfile(0, profile);
    ASSERT_TRUE(account.GetLocalProfile(out));
    EXPECT_EQ(out.profile.profileId, 31);
    EXPECT_EQ(out.profile.value64, 5);

    // A logout drops the profile.
    account.Logout();
    // Logging out takes effect in the pump, so the profile is checked only after this call.
    manager->DispatchEvents();
    EXPECT_FALSE(account.GetLocalProfile(out));
    // The record still held 31 from the successful look-up, so -1 shows that a failed call resets
    // it.
    EXPECT_EQ(out.profile.profileId, -1);
}

TEST_F(Manager, AdvertisementLookUpByHostProfile)
{
    Create();
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    Corvex::WorldwideAdvertisementService& ads = manager->GetAdvertisementService();
    auto ad = [](int64_t match, int64_t host) {
        Corvex::MatchAdvertisementInfo a;
        a.matchId = match;
        a.hostProfileId = host;
        return a;
    };
    // After the five calls below the cache holds, in order, match 1 with host 10, match 2 with
    // host 30, match 3 with host 10 and match 4 with host -1.
    ads.CacheAdvertisement(ad(1, 10));
    ads.CacheAdvertisement(ad(2, 20));
    ads.CacheAdvertisement(ad(3, 10));
    ads.CacheAdvertisement(ad(2, 30)); // same match: replaces, keeps its place
    ads.CacheAdvertisement(ad(4, -1)); // no host known

    struct Case {
        const char* name;
        std::vector<int64_t> profiles;
        std::vector<int64_t> matches;
    };
    // Results follow the order of the hosts asked for and, within a host, the order of the cache:
    // asking for 30 and then 10 gives 2, then 1 and 3. Asking for -1 finds nothing, although match
    // 4 is stored with that host.
    const Case kCases[] = {
        {"one host, two matches", {10}, {1, 3}},
        {"replaced host", {30}, {2}},
        {"former host", {20}, {}},
        {"several, in the order asked", {30, 10}, {2, 1, 3}},
        {"nobody matches no host", {-1}, {}},
        {"none asked", {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<Corvex::ProfileIdentifier> ids;
        for (int64_t p : c.profiles) {
            Corvex::ProfileIdentifier id;
            id.profileId = p;
            // A marker that the cached advertisements do not hold. Finding it in the output shows
            // that the asked identifier is handed back whole.
            id.secondValue = 99;
            ids.push_back(id);
        }
        std::vector<Corvex::MatchAdvertisementInfo> results(2); // stale content is replaced
        std::vector<Corvex::ProfileIdentifier> found(3);
        // Starts wrong on purpose, like the oversized vectors above, so a look-up that finds
        // nothing still has to write 0.
        uint32_t count = 77;
        EXPECT_EQ(ads.LookUpAdvertisements(0, 0, ids, results, found, count), !c.matches.empty());
        ASSERT_EQ(count, c.matches.size());
        ASSERT_EQ(results.size(), c.matches.size());
        ASSERT_EQ(found.size(), c.matches.size());
        for (size_t i = 0; i < c.matches.size(); ++i) {
            EXPECT_EQ(results[i].matchId, c.matches[i]);
            // The two lists run in parallel: entry i names the host whose advertisement is result
            // i, so a host with two matches appears twice.
            EXPECT_EQ(found[i].profileId, results[i].hostProfileId);
            EXPECT_EQ(found[i].secondValue, 99);
        }
    }

    // Host 10 had matches 1 and 3; taking out match 1 must leave the other one findable.
    ads.RemoveAdvertisement(1);
    std::vector<Corvex::MatchAdvertisementInfo> results;
    std::vector<Corvex::ProfileIdentifier> found;
    uint32_t count = 0;
    Corvex::ProfileIdentifier host10;
    host10.profileId = 10;
    ads.LookUpAdvertisements(0, 0, {host10}, results, found, count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(results[0].matchId, 3);
}

TEST_F(Manager, MatchResultsReportableOnlyWithACurrentMatch)
{
    Create();
    // No session id has been set since Create, so there is no current match to report on.
    EXPECT_FALSE(Corvex::NetworkManager::Instance()->GetMatchInterface().CanReportMatchResults());
}

} // namespace
