// The platform ticket manager over the Steam stand-in, with a stepped
// clock: its states, the 180 s reuse, the handler's answers and the token.
#include "corvex/internal/service/worldwide/SteamAuthManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/tests/TicketKeys.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/NetworkClock.h"

namespace SteamAuthTests {

using Corvex::SteamAuthManager;

bool Logged(const db::CaptureSink& sink, const std::string& part)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

class SteamAuthManagerTest : public RegistryFileTest {
protected:
    void SetUp() override
    {
        SteamStandIn::SetNotRunning();
        keys = SteamTickets::MakeTicketKeyPair();
        ASSERT_TRUE(SteamStandIn::SetTicketSigningKey(keys.privatePem));
    }
    void TearDown() override
    {
        SteamAPI_Shutdown();
        SteamStandIn::SetNotRunning();
        SteamStandIn::SetTicketSigningKey("");
    }
    void RunSteam(bool loggedOn = true)
    {
        SteamIdentity identity;
        identity.steamId = CSteamID(99, 1, 1, 1).ConvertToUint64();
        identity.appId = 4570;
        identity.loggedOn = loggedOn;
        SteamStandIn::SetRunning(identity);
        ASSERT_TRUE(SteamAPI_Init());
    }
    std::vector<uint8_t> Decode(const Corvex::NarrowString& token)
    {
        std::vector<uint8_t> bytes(token.Length() + 1);
        uint32_t length = static_cast<uint32_t>(bytes.size());
        EXPECT_TRUE(Base64Decode(token.c_str(), token.Length(), bytes.data(), length));
        bytes.resize(length);
        return bytes;
    }

    Corvex::TestClock clock;
    SteamTickets::TicketKeyPair keys;
};

TEST_F(SteamAuthManagerTest, AReceivedTicketIsReusedFor180Seconds)
{
    RunSteam();
    db::CaptureSink sink;
    SteamAuthManager steam("GTSV1");
    Corvex::NarrowString token("stale");
    EXPECT_EQ(steam.GenerateToken(), SteamAuthManager::kUnderWay);
    EXPECT_EQ(steam.GetState(), SteamAuthManager::kRequested);
    EXPECT_TRUE(Logged(sink, "Requesting ticket"));
    EXPECT_EQ(steam.GenerateToken(), SteamAuthManager::kDidNothing); // not idle
    EXPECT_EQ(steam.GetAuthToken(token), SteamAuthManager::kWaiting);
    EXPECT_TRUE(token.IsEmpty());
    EXPECT_TRUE(Logged(sink, "SteamAuthManager::GetAuthToken state ID : 1"));

    clock.Advance(250);
    const uint32_t received = static_cast<uint32_t>(GetTimeMS());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(steam.GetState(), SteamAuthManager::kReceived);
    EXPECT_EQ(steam.GetTicketTime(), received);
    EXPECT_TRUE(Logged(sink, "OnRequest app ticket returned N"));
    EXPECT_TRUE(Logged(sink, "SteamAuth received ticket at t=" + std::to_string(received)));
    ASSERT_EQ(steam.GetAuthToken(token), SteamAuthManager::kToken);
    SteamTickets::TicketFields fields;
    ASSERT_TRUE(SteamTickets::ReadTicket(Decode(token), keys.publicPem, fields));
    EXPECT_EQ(std::string(fields.data.begin(), fields.data.end()), "GTSV1");
    const Corvex::NarrowString first = token;

    // Within the lifetime: the same ticket, no request.
    steam.ResetState();
    clock.Advance(SteamAuthManager::kTicketLifetimeMs);
    EXPECT_EQ(steam.GenerateToken(), SteamAuthManager::kUnderWay);
    EXPECT_EQ(steam.GetState(), SteamAuthManager::kReused);
    EXPECT_EQ(SteamStandIn::GetTicketRequestCount(), 1u);
    ASSERT_EQ(steam.GetAuthToken(token), SteamAuthManager::kToken);
    EXPECT_EQ(token, first);

    // A millisecond past it: a new request.
    steam.ResetState();
    clock.Advance(1);
    EXPECT_EQ(steam.GenerateToken(), SteamAuthManager::kUnderWay);
    EXPECT_EQ(steam.GetState(), SteamAuthManager::kRequested);
    EXPECT_EQ(SteamStandIn::GetTicketRequestCount(), 2u);
}

TEST_F(SteamAuthManagerTest, EveryAnswerButATicketFails)
{
    struct Case {
        const char* what;
        int32_t result;
        bool ioFailure;
        const char* line; // null: none beyond the handler's first
    };
    const Case cases[] = {
        {"no connection", 3, false, "No connection to steam while getting the app ticket"},
        {"access denied", 15, false, "Access Denied for this App ID. Please log in to the account which has access"},
        {"limit exceeded", 25, false, "Get App token called too often"},
        {"duplicate request", 29, false, "There is already a pending request for this ticket"},
        {"another result", 2, false, nullptr},
        {"I/O failure", 1, true, nullptr},
    };
    RunSteam();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::CaptureSink sink;
        SteamStandIn::TicketAnswer answer;
        answer.result = c.result;
        answer.ioFailure = c.ioFailure;
        SteamStandIn::ScriptTicketAnswer(answer);
        SteamAuthManager steam("GTSV1");
        steam.GenerateToken();
        SteamAPI_RunCallbacks();
        EXPECT_EQ(steam.GetState(), SteamAuthManager::kFailed);
        EXPECT_TRUE(Logged(sink, c.ioFailure ? "OnRequest app ticket returned Y" : "OnRequest app ticket returned N"));
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(sink, c.line));
        }
        Corvex::NarrowString token("stale");
        EXPECT_EQ(steam.GetAuthToken(token), SteamAuthManager::kNoToken);
        EXPECT_TRUE(token.IsEmpty());
        EXPECT_EQ(steam.GetTicketTime(), 0u); // nothing to reuse
    }
}

TEST_F(SteamAuthManagerTest, TicketsOf1024BytesOrMoreAreRefused)
{
    RunSteam();
    struct Case {
        size_t size;
        int32_t answer;
        uint32_t tokenLength;
    };
    const Case cases[] = {{1023, SteamAuthManager::kToken, 1364}, {1024, SteamAuthManager::kNoToken, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        db::CaptureSink sink;
        SteamStandIn::TicketAnswer answer;
        answer.ticket.assign(c.size, 0x5A);
        SteamStandIn::ScriptTicketAnswer(answer);
        SteamAuthManager steam("GTSV1");
        steam.GenerateToken();
        SteamAPI_RunCallbacks();
        ASSERT_EQ(steam.GetTicketLength(), c.size);
        Corvex::NarrowString token;
        EXPECT_EQ(steam.GetAuthToken(token), c.answer);
        EXPECT_EQ(token.Length(), c.tokenLength);
        EXPECT_EQ(Logged(sink, "Token buffer too small for encoding"), c.answer == SteamAuthManager::kNoToken);
    }
}

TEST_F(SteamAuthManagerTest, WithoutAUserOnSteamNothingIsRequested)
{
    struct Case {
        const char* what;
        bool running;
        const char* line;
    };
    const Case cases[] = {
        {"Steam not running", false, "GenerateToken - failed, unknown steam user"},
        {"logged off", true, "GenerateToken - failed, no connection to steam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteamStandIn::SetNotRunning();
        if (c.running) RunSteam(false);
        db::CaptureSink sink;
        SteamAuthManager steam("GTSV1");
        EXPECT_EQ(steam.GenerateToken(), SteamAuthManager::kFailure);
        EXPECT_EQ(steam.GetState(), SteamAuthManager::kFailed);
        EXPECT_TRUE(Logged(sink, c.line));
        EXPECT_EQ(SteamStandIn::GetTicketRequestCount(), 0u);
        Corvex::NarrowString token("stale");
        EXPECT_EQ(steam.GetAuthToken(token), SteamAuthManager::kNoToken);
        EXPECT_TRUE(token.IsEmpty());
    }
}

TEST_F(SteamAuthManagerTest, DestroyedWhileTheRequestIsOutItUnregisters)
{
    RunSteam();
    {
        SteamAuthManager steam("GTSV1");
        steam.GenerateToken();
        EXPECT_TRUE(steam.IsCallResultRegistered());
        EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 1u);
    }
    EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 0u);
    SteamAPI_RunCallbacks(); // reaches nobody
    EXPECT_EQ(SteamStandIn::GetPendingCallResultCount(), 0u);
}

} // namespace SteamAuthTests
