// The online client against the service started in this process on
// 127.0.0.1 for the account forms' "Remember me" and the update check:
// a token the signed-in client asks for signs the account in again in
// place of the password until it is revoked, and never shows in either
// side's log; the operator's offer reaches a game of another version only,
// and the offered file comes down from a web server into the local path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/LoginTokenJobs.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PatchFetchJob.h"
#include "corvex/internal/core/tests/LocalHttpServer.h"
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/SqliteStore.h"

namespace rememberloopback {
namespace {

using namespace std::chrono_literals;

// Runs the real online client against a service listening on a local port, so requests pass
// through HTTP and come back as client callbacks. A test first adjusts the service settings, then
// starts both sides, and from there waits by dispatching the client's events until a condition
// holds. The client is one process-wide manager, which each test creates and tears down again.
// Service log lines are collected under a lock, so they can be searched and printed when a step
// fails.
constexpr char16_t kRememberAccount[] = u"rememberer";
constexpr char16_t kRememberPassword[] = u"a pass phrase to forget";

// Owns the service and its store for one test. SetUp prepares only settings and store; nothing
// listens and manager stays null until the test calls Start.
class RememberAndPatchLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lets the first login create the account, so the tests need no registration step.
        service.createAccountsOnLogin = true;
        service.passwordIterations = 1000;
        service.patchVersion = "2.0";
        // The lines can come from the server while the test is reading, so writing here and
        // copying in ServiceLog take the same mutex.
        service.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            serviceLog += line + "\n";
        };
        std::string reason;
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
    }
    void TearDown() override
    {
        // The client goes first, while the service can still answer it. The login service maker is
        // process-wide and is cleared so that it does not carry over into another test.
        Corvex::NetworkManager::Destroy();
        Corvex::SetLoginServiceMaker(nullptr);
        // The server is null if SetUp failed or the test never came to Start.
        if (server) server->Stop();
    }
    // The order matters: the port is only known once the server has started, and the login service
    // has to be installed before the manager is created. Settings such as patchLocation must be
    // filled in before this call.
    void Start()
    {
        server = std::make_unique<OnlineService::HttpServer>(store, service, OnlineService::ServerSettings());
        std::string reason;
        ASSERT_TRUE(server->Start(reason)) << reason;
        Corvex::WorldwideLoginService::InstallInNetworkManager();
        Corvex::NetworkSettings settings;
        std::strcpy(settings.title, "gravetide");
        // Three bytes, so that the terminating zero is copied along with the two letters.
        std::memcpy(settings.language, "en", 3);
        address = "http://127.0.0.1:" + std::to_string(server->GetPort());
        const char* argv[] = {"gravetide", "-onlineService", address.c_str()};
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 3, argv), nullptr);
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    }
    // Drives the client from the test's own thread. The condition is tested before the first
    // dispatch, so one that already holds returns at once, and after 15 seconds the answer is
    // false instead of a hang.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            manager->DispatchEvents();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    Corvex::AccountInterface& Account() { return manager->GetAccountInterface(); }
    // Takes the password or a token, as both go through the same login call. False covers a login
    // that could not be started, one that timed out and one that was refused.
    bool LogIn(const std::u16string& password)
    {
        if (Account().Login(kRememberAccount, Corvex::WideString(password.c_str())) < 0) return false;
        return PumpUntil([this] { return !Account().IsLoggingIn(); }) && Account().IsLoggedIn();
    }
    // Waits for the logout to finish, since a login started earlier would overlap with it.
    bool LogOut()
    {
        Account().Logout();
        return PumpUntil([this] { return !Account().IsLoggingOut(); });
    }
    std::string ServiceLog()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return serviceLog;
    }

    TempFolder folder{"remember"};
    OnlineService::SqliteStore store;
    OnlineService::ServiceSettings service;
    std::unique_ptr<OnlineService::HttpServer> server;
    std::mutex logMutex;
    std::string serviceLog;
    std::string address;
    Corvex::NetworkManagerInternal* manager = nullptr;
};

// Follows one token through its life: issued while signed in, used in place of the password,
// revoked, then refused. Both logs are searched for it at the end.
TEST_F(RememberAndPatchLoopbackTest, ATokenStandsInForThePasswordUntilRevoked)
{
    Start();
    // Capturing starts before the first login, so the client's lines about issuing, using and
    // revoking the token are all included.
    db::CaptureSink sink;
    ASSERT_TRUE(LogIn(kRememberPassword)) << ServiceLog();
    Corvex::LoginTokenReply issued;
    bool done = false;
    ASSERT_TRUE(Corvex::StartIssueLoginToken([&](const Corvex::LoginTokenReply& reply) {
        issued.result = reply.result;
        issued.token = reply.token;
        done = true;
    }));
    ASSERT_TRUE(PumpUntil([&] { return done; })) << ServiceLog();
    ASSERT_EQ(issued.result, 0) << ServiceLog();
    const std::string token(issued.token.c_str(), issued.token.Length());
    ASSERT_EQ(token.size(), 64u);
    // Widens the token one character at a time so that it fits the login's password parameter.
    const std::u16string wideToken(token.begin(), token.end());
    ASSERT_TRUE(LogOut());

    ASSERT_TRUE(LogIn(wideToken)) << ServiceLog();
    done = false;
    // Starts at a number other than the expected 0, so the check passes only if the callback has
    // written the result.
    int32_t revoked = -2;
    // The session doing the revoking was itself opened with this token, and it can still log out
    // normally afterwards.
    ASSERT_TRUE(Corvex::StartRevokeLoginToken(issued.token, [&](const Corvex::LoginTokenReply& reply) {
        revoked = reply.result;
        done = true;
    }));
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_EQ(revoked, 0);
    ASSERT_TRUE(LogOut());
    EXPECT_FALSE(LogIn(wideToken)); // revoked
    // Shows that the refusal just before concerned the token alone: the account and its password
    // still work.
    EXPECT_TRUE(LogIn(kRememberPassword));
    for (const std::string& line : sink.Texts()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
    EXPECT_EQ(ServiceLog().find(token), std::string::npos);
}

// Checks the offer for two game versions against the operator's 2.0, then fetches the offered file
// from a second local web server and compares its bytes.
TEST_F(RememberAndPatchLoopbackTest, TheOfferReachesAnotherVersionAndItsFileComesDown)
{
    CorvexTest::LocalHttpServer files;
    const std::string bytes = "the update's bytes";
    files.SetReply("/files/update-2.bin", {200, {}, bytes});
    const std::string location = files.Address() + "/files/update-2.bin#sha256=00&sig=00";
    // Set before Start, which hands the settings to the server.
    service.patchLocation = location;
    Start();
    ASSERT_TRUE(LogIn(kRememberPassword)) << ServiceLog();
    struct Case {
        const char* version;
        bool available;
    };
    // The service offers 2.0, so a game at 1.0 is told of it and one already at 2.0 is not.
    // Without an offer the location must be empty too.
    for (const Case& c : {Case{"1.0", true}, Case{"2.0", false}}) {
        SCOPED_TRACE(c.version);
        bool done = false;
        bool available = false;
        std::string where;
        ASSERT_TRUE(Corvex::StartPatchCheck(
            c.version, [&](bool offer, const Corvex::NarrowString&, const Corvex::NarrowString& offered) {
                available = offer;
                where.assign(offered.c_str(), offered.Length());
                done = true;
            }));
        ASSERT_TRUE(PumpUntil([&] { return done; })) << ServiceLog();
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(where, c.available ? location : std::string());
    }
    // The fragment is the game's to check; the web server sees the path.
    int result = -1;
    const std::string local = folder.File("update-2.bin");
    // Everything from the # on is cut off before the fetch. A return of -1 means that the fetch
    // did not start, in which case the callback could not be waited for.
    ASSERT_NE(Corvex::StartPatchFetch(location.substr(0, location.find('#')), local, 0, nullptr,
                                      [&](bool success) { result = success ? 1 : 0; }),
              -1);
    // The result has three states: -1 while the fetch runs, then 0 or 1, so a failed download ends
    // the wait as well.
    ASSERT_TRUE(PumpUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, 1);
    // Binary mode keeps line ends untranslated, so the comparison is of the exact bytes.
    std::ifstream in(local, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
}

} // namespace
} // namespace rememberloopback
