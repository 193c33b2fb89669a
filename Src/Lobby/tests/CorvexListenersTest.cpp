/*
 * Posts online events through the process-wide network manager and checks what two listeners make
 * of them: the account listener reports to the application and fills the sign-on record, the
 * invitation listener hands its event to the current lobby. The fixture creates the manager before
 * each test and destroys it afterwards; the listeners are locals of the test body, so they are
 * gone before the manager is.
 */
#include "Src/Lobby/CorvexListeners.h"

#include <gtest/gtest.h>

#include "Src/GameObj/tests/RecordingApplication.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkManager.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/SsoLogin.h"

namespace {

class Listeners : public ::testing::Test {
protected:
    void SetUp() override
    {
        Corvex::NetworkSettings settings;
        Corvex::NetworkManager::Create(settings, 0, nullptr);
        // The mark that the configuration was reported outlives a listener, so it is cleared here;
        // otherwise the count of 1 expected below would depend on which test ran first.
        CorvexAccountListener::ResetReportedComputerConfig();
    }
    void TearDown() override { Corvex::NetworkManager::Destroy(); }
};

// Two codes decide a login: resultCode tells whether the call went through, result what the
// service answered. Only -1 with 0 is a success here; -1 with 1 is an answered but refused login.
Corvex::AccountLoginEvent Login(int32_t resultCode, int32_t result, const char* session)
{
    Corvex::AccountLoginEvent event;
    event.info.resultCode = resultCode;
    event.info.result = result;
    event.info.sessionId = session;
    return event;
}

TEST_F(Listeners, AccountListenerReportsConfigOnceAndPrefixEveryLogin)
{
    RecordingApplication app;
    CorvexAccountListener listener;
    Corvex::PostEvent(Login(Corvex::kResultUnavailable, -1, "x")); // failed call
    Corvex::PostEvent(Login(-1, 1, "y"));                          // refused login
    // Neither failure may use up the single report, or the first good login would go unreported.
    EXPECT_EQ(app.computerConfigReports, 0);
    Corvex::PostEvent(Login(-1, 0, "first"));
    Corvex::PostEvent(Login(-1, 0, "second"));
    EXPECT_EQ(app.computerConfigReports, 1);
    EXPECT_EQ(app.matchIdPrefixes, (std::vector<std::string>{"first", "second"}));
}

TEST_F(Listeners, ASuccessfulLoginLeavesItsSignOnRecordForTheMenu)
{
    RecordingApplication app;
    CorvexAccountListener listener;
    ResetSsoLogin();
    Corvex::AccountLoginEvent refused = Login(-1, 1, "x");
    refused.info.authToken = "refused";
    refused.info.account.ssoStatus = 1;
    Corvex::PostEvent(refused);
    // The refused login carried state 1, which raises both flags on a success, so a wrongly kept
    // record would show here.
    EXPECT_FALSE(GetSsoShowFlag());
    EXPECT_TRUE(GetSsoAuthText().empty());

    struct Case {
        int32_t state;
        bool show;
        bool always;
    };
    // Each login overwrites the record before it, so the order counts: state 3 follows state 1 and
    // has to take both flags down again.
    for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{3, false, false}}) {
        SCOPED_TRACE(c.state);
        Corvex::AccountLoginEvent login = Login(-1, 0, "s");
        // The percent escape must come back byte for byte, neither decoded nor escaped a second
        // time.
        login.info.authToken = "tok%2B1";
        login.info.accountType = "STEAM";
        login.info.account.ssoStatus = c.state;
        Corvex::PostEvent(login);
        EXPECT_EQ(GetSsoShowFlag(), c.show);
        EXPECT_EQ(GetSsoAlwaysFlag(), c.always);
        EXPECT_EQ(GetSsoAuthText(), "tok%2B1");
        EXPECT_EQ(GetSsoAccountType(), "STEAM");
    }
    ResetSsoLogin();
}

TEST_F(Listeners, InvitationsReachTheCurrentLobbyOnly)
{
    struct Count final : Lobby::LobbyHandler {
        using LobbyHandler::LobbyHandler;
        void HandleInputEvent(const LobbyInputEvent&) override {}
        void OnOnlineEvent(const Corvex::Event&) override { ++online; }
        bool IsExclusive() override { return false; }
        bool IsActive() override { return true; }
        int online = 0;
    };
    RecordingApplication app;
    CorvexInvitationListener listener;
    Corvex::PostEvent(Corvex::InvitationEvent(3)); // no lobby: dropped
    std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kLAN);
    auto handler = std::make_unique<Count>(*lobby);
    // The lobby takes the handler over on the next line, so a plain pointer is kept to read the
    // count while the lobby lives.
    Count* counter = handler.get();
    lobby->AddHandler(std::move(handler));
    app.lobby = lobby.get();
    Corvex::PostEvent(Corvex::InvitationEvent(3));
    EXPECT_EQ(counter->online, 1);
}

} // namespace
