#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"
#include "Engine/Steam/tests/TicketKeys.h"

#include "Engine/TestSupport/TempFolder.h"
#include "Engine/TestSupport/TempRegistryFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

const uint8_t kBlock[5] = {'G', 'T', 'S', 'V', '1'};

// A client with a user, running, and a key made for the test.
class SteamTicketTest : public RegistryFileTest {
protected:
    void SetUp() override
    {
        SteamStandIn::SetNotRunning();
        keys = SteamTickets::MakeTicketKeyPair();
        ASSERT_FALSE(keys.privatePem.empty());
        ASSERT_TRUE(SteamStandIn::SetTicketSigningKey(keys.privatePem));
        identity.steamId = CSteamID(777, 1, 1, 1).ConvertToUint64();
        identity.appId = 4570;
        SteamStandIn::SetRunning(identity);
        ASSERT_TRUE(SteamAPI_Init());
    }
    void TearDown() override
    {
        SteamStandIn::SetNotRunning();
        SteamStandIn::SetTicketSigningKey("");
    }

    SteamTickets::TicketKeyPair keys;
    SteamIdentity identity;
};

// Keeps what its call results said.
struct Requester {
    void OnTicket(EncryptedAppTicketResponse_t* response, bool ioFailure)
    {
        results.push_back(response != nullptr ? static_cast<int32_t>(response->m_eResult) : -1);
        failures.push_back(ioFailure);
    }
    void Request()
    {
        binding.Set(SteamUser()->RequestEncryptedAppTicket(const_cast<uint8_t*>(kBlock), 5), this,
                    &Requester::OnTicket);
    }
    std::vector<uint8_t> Ticket()
    {
        std::vector<uint8_t> ticket(2048);
        uint32_t length = 0;
        if (!SteamUser()->GetEncryptedAppTicket(ticket.data(), 2048, &length)) return {};
        ticket.resize(length);
        return ticket;
    }
    std::vector<int32_t> results;
    std::vector<bool> failures;
    CCallResult<Requester, EncryptedAppTicketResponse_t> binding;
};

TEST_F(SteamTicketTest, ATicketHasTheSharedLayoutAndVerifiesWithThePublicKey)
{
    Requester requester;
    requester.Request();
    EXPECT_TRUE(requester.binding.IsActive());
    EXPECT_TRUE(requester.results.empty()); // only the pump delivers
    EXPECT_TRUE(requester.Ticket().empty());
    const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
    SteamAPI_RunCallbacks();
    ASSERT_EQ(requester.results, std::vector<int32_t>{1});
    EXPECT_FALSE(requester.failures[0]);
    EXPECT_FALSE(requester.binding.IsActive());

    const std::vector<uint8_t> ticket = requester.Ticket();
    ASSERT_EQ(ticket.size(), 26u + 5u + 64u);
    SteamTickets::TicketFields fields;
    ASSERT_TRUE(SteamTickets::ReadTicket(ticket, keys.publicPem, fields));
    EXPECT_EQ(fields.version, 1);
    EXPECT_EQ(fields.steamId, identity.steamId);
    EXPECT_EQ(fields.appId, 4570u);
    EXPECT_GE(fields.issueTime + 5, before);
    EXPECT_LE(fields.issueTime, static_cast<uint64_t>(std::time(nullptr)) + 5);
    EXPECT_EQ(fields.data, std::vector<uint8_t>(kBlock, kBlock + 5));

    // Another key does not vouch for it, and a changed byte breaks it.
    EXPECT_FALSE(SteamTickets::ReadTicket(ticket, SteamTickets::MakeTicketKeyPair().publicPem, fields));
    std::vector<uint8_t> changed = ticket;
    changed[13] ^= 1; // the application ID
    EXPECT_FALSE(SteamTickets::ReadTicket(changed, keys.publicPem, fields));

    // Too small a buffer gets nothing.
    uint8_t small[64];
    uint32_t length = 99;
    EXPECT_FALSE(SteamUser()->GetEncryptedAppTicket(small, sizeof small, &length));
    EXPECT_EQ(length, 0u);
}

TEST_F(SteamTicketTest, AnswersFollowTheKeyTheUserAndTheScript)
{
    struct Case {
        const char* what;
        bool script;
        SteamStandIn::TicketAnswer answer;
        bool withKey;
        bool loggedOn;
        int32_t result;
        bool ioFailure;
        size_t ticketSize; // 0: no ticket handed out
    };
    SteamStandIn::TicketAnswer big;
    big.ticket.assign(1024, 0xAB);
    const Case cases[] = {
        {"no key: no connection", false, {}, false, true, 3, false, 0},
        {"logged off", false, {}, true, false, 3, false, 0},
        {"access denied", true, {15, false, {}}, true, true, 15, false, 0},
        {"limit exceeded", true, {25, false, {}}, true, true, 25, false, 0},
        {"duplicate request", true, {29, false, {}}, true, true, 29, false, 0},
        {"I/O failure", true, {1, true, {}}, true, true, 1, true, 0},
        {"a ticket of the test's own", true, big, true, true, 1, false, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteamStandIn::SetNotRunning();
        SteamStandIn::SetTicketSigningKey(c.withKey ? keys.privatePem : "");
        identity.loggedOn = c.loggedOn;
        SteamStandIn::SetRunning(identity);
        ASSERT_TRUE(SteamAPI_Init());
        if (c.script) SteamStandIn::ScriptTicketAnswer(c.answer);
        Requester requester;
        requester.Request();
        SteamAPI_RunCallbacks();
        ASSERT_EQ(requester.results.size(), 1u);
        EXPECT_EQ(requester.results[0], c.result);
        EXPECT_EQ(requester.failures[0], c.ioFailure);
        EXPECT_EQ(requester.Ticket().size(), c.ticketSize);
        EXPECT_EQ(SteamStandIn::GetTicketRequestCount(), 1u);
    }
}

TEST_F(SteamTicketTest, ACallResultReachesOnlyItsPendingReceiverOnce)
{
    Requester first, second;
    first.Request();
    second.Request();
    EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 2u);
    // The second gives up before the pump: its result goes nowhere.
    second.binding.Cancel();
    EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 1u);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(first.results.size(), 1u);
    EXPECT_TRUE(second.results.empty());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(first.results.size(), 1u);
    EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 0u);

    // A binding destroyed while its call is out unregisters it.
    {
        Requester gone;
        gone.Request();
        EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 1u);
    }
    EXPECT_EQ(SteamStandIn::GetRegisteredCallResultCount(), 0u);
    SteamAPI_RunCallbacks(); // nobody to reach, nothing freed is touched
    EXPECT_EQ(SteamStandIn::GetPendingCallResultCount(), 0u);

    // A result for another handle than the pending one is not the binding's.
    Requester third;
    third.Request();
    EncryptedAppTicketResponse_t response{static_cast<EResult>(1)};
    third.binding.Run(&response, false, third.binding.GetAPICall() + 100);
    EXPECT_TRUE(third.results.empty());

    // More than 32 bytes of data is no request.
    std::vector<uint8_t> tooLong(33, 1);
    EXPECT_EQ(SteamUser()->RequestEncryptedAppTicket(tooLong.data(), 33), k_uAPICallInvalid);
}

TEST_F(SteamTicketTest, TheKeyComesFromTheEnvironmentsFileWhenNoneIsSet)
{
    TempFolder folder("steamkey");
    folder.Write("ticket.pem", keys.privatePem);
    folder.Write("broken.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    EXPECT_FALSE(SteamStandIn::SetTicketSigningKey("not a key"));
    EXPECT_FALSE(SteamStandIn::HasTicketSigningKey()); // a refused text is no key

    struct Case {
        const char* file;
        bool hasKey;
    };
    const Case cases[] = {{"ticket.pem", true}, {"broken.pem", false}, {"missing.pem", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(setenv(SteamStandIn::kTicketKeyVariable, folder.File(c.file).c_str(), 1), 0);
        SteamStandIn::SetTicketSigningKey(""); // forget: the environment is read again
        EXPECT_EQ(SteamStandIn::HasTicketSigningKey(), c.hasKey);
        const std::vector<uint8_t> ticket = SteamStandIn::MakeTicket(identity.steamId, 1, 2, kBlock, 5);
        SteamTickets::TicketFields fields;
        EXPECT_EQ(SteamTickets::ReadTicket(ticket, keys.publicPem, fields), c.hasKey);
    }
    unsetenv(SteamStandIn::kTicketKeyVariable);
}

} // namespace
