#include "corvex/internal/core/NetworkManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkInterfaces.h"

namespace {

class Manager : public ::testing::Test {
protected:
    void TearDown() override
    {
        Corvex::NetworkManager::Destroy();
        Plat::Time::SetClock(nullptr);
    }
    Corvex::NetworkManager* Create(std::vector<const char*> args = {})
    {
        Corvex::NetworkSettings settings;
        return Corvex::NetworkManager::Create(settings, static_cast<int>(args.size()), args.data());
    }
};

TEST_F(Manager, OneManagerAtATime)
{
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
    const int32_t job = account.PlatformLogin(2);
    EXPECT_TRUE(account.IsLoggingIn());
    EXPECT_TRUE(listener.results.empty()); // nothing is delivered outside DispatchEvents
    Corvex::NetworkManager::Instance()->DispatchEvents();
    EXPECT_FALSE(account.IsLoggingIn());
    EXPECT_FALSE(account.IsLoggedIn());
    ASSERT_EQ(listener.results.size(), 1u);
    EXPECT_EQ(listener.results[0], Corvex::kResultUnavailable); // no web service reachable
    EXPECT_EQ(listener.jobs[0], job);
    Corvex::LocalProfileInfo profile;
    EXPECT_FALSE(account.GetLocalProfile(profile));
}

TEST_F(Manager, NoMatchMeansNoSessionAndNoPeer)
{
    Create();
    Corvex::MatchInterface& match = Corvex::NetworkManager::Instance()->GetMatchInterface();
    Corvex::MatchInfo info;
    info.matchId = 12;
    EXPECT_FALSE(match.GetMatchInfo(info));
    EXPECT_EQ(info.matchId, -1); // reset even when there is no match
    EXPECT_EQ(match.GetLocalPeerId(), ~uint64_t{0});
    EXPECT_FALSE(match.IsSessionActive());
    EXPECT_FALSE(match.IsConnected());
}

TEST_F(Manager, TelemetryRefusesUpperCaseKeysAndSendsNothingUnsampled)
{
    Create();
    Corvex::TelemetryInterface& telemetry = Corvex::NetworkManager::Instance()->GetTelemetryInterface();
    EXPECT_EQ(telemetry.SetData("Match", 3, {{"Map", "x"}}, false), -1);
    EXPECT_EQ(telemetry.SetData("Match", 3, {{"map", "x"}}, false), -1);
}

TEST_F(Manager, WarnsOnlyAboutGapsLongerThan2500ms)
{
    uint64_t nowNs = 1'000'000'000ull;
    Plat::Time::SetClock([&nowNs] { return nowNs; });
    Create();
    db::CaptureSink capture;
    auto* manager = Corvex::NetworkManager::Instance();
    nowNs += 10'000ull * 1'000'000ull; // the running time restarted at 0
    manager->DispatchEvents(); // the first call never warns
    nowNs += 2500ull * 1'000'000ull;
    manager->DispatchEvents();
    nowNs += 2501ull * 1'000'000ull;
    manager->DispatchEvents();
    int warnings = 0;
    for (const std::string& line : capture.Texts()) {
        if (line.find("Time between calls was") != std::string::npos) {
            ++warnings;
            EXPECT_NE(line.find("2501 ms"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(warnings, 1);
}

TEST_F(Manager, CommandLineOptions)
{
    const char* dash = "\x96" "dashed";
    Create({"game.exe", "-port", "1234", "-a", "-b", "plain", "-port", "99", dash, "v"});
    auto* manager = Corvex::NetworkManager::Instance();
    struct Case {
        const char* option;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"-port", true, "99"},   // the later occurrence wins
        {"-a", true, ""},        // followed by another option
        {"-b", true, "plain"},
        {"-dashed", true, "v"},  // typed with an en dash
        {"-missing", false, ""},
        {"plain", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const char* value = nullptr;
        ASSERT_EQ(manager->FindOption(c.option, &value), c.found);
        if (c.found) {
            EXPECT_STREQ(value, c.value);
        }
    }
    EXPECT_TRUE(Corvex::UseSessionThread());
}

TEST_F(Manager, NoSessionThreadOption)
{
    Create({"game.exe", "-nosessionthread"});
    EXPECT_FALSE(Corvex::UseSessionThread());
}

} // namespace
