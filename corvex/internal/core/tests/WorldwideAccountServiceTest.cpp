#include "corvex/internal/core/WorldwideAccountService.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/WorldwideInvitationJobs.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

using AccountTest::AccountEvents;
using AccountTest::Heard;
using Corvex::WorldwideAccountService;

class AccountSessionTest : public AccountTest::AccountServiceTest {};

// The states a guard is asked in, each made the way the game gets there.
enum class State { SignedOut, LoggingIn, LoggingOut, Selecting, Deselecting, SignedInNoProfile, SignedInWithProfile };

const char* StateName(State state)
{
    switch (state) {
    case State::SignedOut: return "signed out";
    case State::LoggingIn: return "logging in";
    case State::LoggingOut: return "logging out";
    case State::Selecting: return "selecting";
    case State::Deselecting: return "deselecting";
    case State::SignedInNoProfile: return "signed in, no profile";
    case State::SignedInWithProfile: return "signed in with a profile";
    }
    return "?";
}

TEST_F(AccountSessionTest, GuardsStartAJobOrPostTheirRefusalOnALaterDispatch)
{
    enum Op { kLogin, kLoginOtherCase, kLoginOther, kSelect, kDeselect, kLogout };
    struct Case {
        State state;
        Op op;
        const char* job;   // the job the call starts, or null when it posts
        int32_t eventCode; // the posted event's code
        int32_t result;    // the posted record's result
    };
    const Case cases[] = {
        {State::SignedOut, kLogin, "LoginAsync", 0, 0},
        {State::LoggingIn, kLogin, nullptr, 2, 5},
        {State::LoggingOut, kLogin, nullptr, 2, 5},
        {State::Deselecting, kLogin, nullptr, 2, 5},
        {State::SignedInWithProfile, kLogin, nullptr, 2, 0},          // the held login again
        {State::SignedInWithProfile, kLoginOtherCase, nullptr, 2, 5}, // case counts
        {State::SignedInWithProfile, kLoginOther, nullptr, 2, 5},
        {State::SignedOut, kSelect, nullptr, 3, 2},
        {State::LoggingOut, kSelect, nullptr, 3, 2},
        {State::Selecting, kSelect, nullptr, 3, 4},
        {State::SignedInNoProfile, kSelect, "SelectProfileAsync", 0, 0},
        {State::Selecting, kDeselect, nullptr, 4, 5},
        {State::SignedOut, kDeselect, nullptr, 4, 2},
        {State::SignedInNoProfile, kDeselect, nullptr, 4, 5},
        {State::SignedInWithProfile, kDeselect, "DeselectProfileAsync", 0, 0},
        {State::SignedOut, kLogout, "LogoutAsync", 0, 0},
        {State::SignedInWithProfile, kLogout, "LogoutAsync", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(StateName(c.state)) + ", operation " + std::to_string(c.op));
        TearDown();
        SetUp();
        WorldwideAccountService& account = Account();
        switch (c.state) {
        case State::SignedOut: break;
        case State::LoggingIn: account.PlatformLogin(0); break;
        case State::LoggingOut:
            SignIn();
            account.Logout();
            break;
        case State::Selecting:
            SignIn(false);
            account.SelectProfile(u"Hale");
            break;
        case State::Deselecting:
            SignIn();
            account.DeselectProfile();
            break;
        case State::SignedInNoProfile: SignIn(false); break;
        case State::SignedInWithProfile: SignIn(); break;
        }
        const uint32_t jobsBefore = manager->GetCallDriver().GetJobCount();
        AccountEvents events;
        int32_t request = -1;
        switch (c.op) {
        case kLogin: request = account.Login(u"ann", u"secret"); break;
        case kLoginOtherCase: request = account.Login(u"Ann", u"secret"); break;
        case kLoginOther: request = account.Login(u"bob", u"secret"); break;
        case kSelect: request = account.SelectProfile(u"Hale"); break;
        case kDeselect: request = account.DeselectProfile(); break;
        case kLogout: request = account.Logout(); break;
        }
        ASSERT_GE(request, 0);
        EXPECT_TRUE(events.heard_.empty()); // never from inside the call
        EXPECT_EQ(manager->GetCallDriver().GetJobCount(), jobsBefore + 1);
        if (c.job != nullptr) {
            AccountTest::HeldJob* job = Running(c.job);
            ASSERT_NE(job, nullptr);
            EXPECT_EQ(job->GetJobID(), request);
            Pump();
            EXPECT_TRUE(events.heard_.empty()); // the job is still waiting
            continue;
        }
        Pump();
        ASSERT_EQ(events.heard_.size(), 1u);
        const Heard& heard = events.heard_[0];
        EXPECT_EQ(heard.code, c.eventCode);
        EXPECT_EQ(heard.jobId, request);
        EXPECT_EQ(heard.result, c.result);
        EXPECT_EQ(heard.resultCode, -1);
        EXPECT_FALSE(heard.carriesPassword);
        if (c.op == kSelect) { // the requested name comes back
            EXPECT_EQ(heard.alias, u"Hale");
        }
        if (c.op == kDeselect) {
            EXPECT_EQ(heard.alias, u"");
        }
    }
}

TEST_F(AccountSessionTest, TheSelectionAndTheLoginAreGoneAtTheCall)
{
    SignIn();
    WorldwideAccountService& account = Account();
    ASSERT_TRUE(account.HasSelectedProfile());

    account.DeselectProfile();
    EXPECT_FALSE(account.HasSelectedProfile());
    EXPECT_TRUE(account.IsDeselectingProfile());
    ASSERT_EQ(Login()->deselected.size(), 1u);
    // The deselection carries the profile as the by-ID cache holds it.
    EXPECT_EQ(Login()->deselected[0].profile.profileId, 7);
    EXPECT_EQ(AccountTest::Text(Login()->deselected[0].profile.alias), u"Hale");

    account.Logout();
    EXPECT_FALSE(account.IsLoggedIn());
    EXPECT_TRUE(account.IsLoggingOut());
    ASSERT_EQ(Login()->logouts.size(), 1u);
    EXPECT_EQ(AccountTest::Text(Login()->logouts[0].login.account.accountName), u"ann");
    EXPECT_EQ(Login()->logouts[0].selection.profile.profileId, -1); // already deselected
}

TEST_F(AccountSessionTest, PlatformLoginHasNoGuard)
{
    Account().PlatformLogin(0);
    Account().PlatformLogin(0);
    EXPECT_EQ(Login()->platformFlags, (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(Account().IsLoggingIn());
}

TEST_F(AccountSessionTest, ALoginHoldsTheAccountAndItsProfileAndPrimesTheServices)
{
    WorldwideAccountService& account = Account();
    AccountEvents events;
    SignIn();
    ASSERT_EQ(events.heard_.size(), 1u); // dispatched by OnLogin itself
    EXPECT_EQ(events.heard_[0].code, 2);
    EXPECT_TRUE(account.IsLoggedIn());
    EXPECT_TRUE(account.HasSelectedProfile());
    EXPECT_TRUE(account.IsSelectedProfile(7));
    EXPECT_FALSE(account.IsSelectedProfile(8));
    Corvex::ProfileInfo cached;
    EXPECT_EQ(Corvex::PeekProfileByID(account.GetProfileInfoByIDCache(), 7, cached), Corvex::CacheEntry::kValid);
    EXPECT_EQ(manager->GetItemService().GetRefreshRequests(), (std::vector<int64_t>{7}));
    EXPECT_EQ(manager->GetChatService().GetChannelListRequests(), 1);
    EXPECT_EQ(manager->GetChatService().GetOfflineMessageRequests(), (std::vector<int64_t>{7}));
    EXPECT_EQ(manager->GetRelationshipService().GetLocalPresence(7), 1);
}

// A login whose reply names no profile selects nothing: profile -1 is never
// "selected", and nothing is primed for it.
TEST_F(AccountSessionTest, ALoginWithoutAProfileIsNoSelection)
{
    WorldwideAccountService& account = Account();
    SignIn(false);
    EXPECT_TRUE(account.IsLoggedIn());
    EXPECT_FALSE(account.HasSelectedProfile());
    EXPECT_FALSE(account.IsSelectedProfile(-1));
    Corvex::LocalProfileInfo local;
    EXPECT_FALSE(account.GetLocalProfile(local));
    EXPECT_TRUE(manager->GetChatService().GetOfflineMessageRequests().empty());
    EXPECT_EQ(manager->GetRelationshipService().GetLocalPresence(-1), -1);
    // A selection reply of the empty profile is none either.
    Corvex::AccountSelectProfileEvent empty;
    empty.info.result = 0;
    account.OnSelectProfile(empty);
    EXPECT_FALSE(account.HasSelectedProfile());
}

TEST_F(AccountSessionTest, LoginAndSelectionOutcomes)
{
    struct Case {
        const char* what;
        std::function<void(WorldwideAccountService&)> act;
        bool loggedIn;
        bool selected;
    };
    const Case cases[] = {
        {"a failed login deletes the login, a held selection stays",
         [this](WorldwideAccountService& a) {
             SignIn();
             a.OnLogin(LoginReply(u"ann", {}, Profile(-1, u"", -1), 1));
         },
         false, true},
        {"result 0 without a session is no login",
         [](WorldwideAccountService& a) {
             auto event = LoginReply(u"ann", {}, Profile(7, u"Hale"));
             event.info.sessionId.clear();
             a.OnLogin(event);
         },
         false, false},
        {"a failed selection leaves none",
         [this](WorldwideAccountService& a) {
             SignIn();
             Corvex::AccountSelectProfileEvent failed;
             failed.info.result = 3;
             failed.info.profile = Profile(8, u"Mira");
             a.OnSelectProfile(failed);
         },
         true, false},
        {"a selection replaces the login's",
         [this](WorldwideAccountService& a) {
             SignIn();
             Corvex::AccountSelectProfileEvent chosen;
             chosen.info.result = 0;
             chosen.info.profile = Profile(8, u"Mira");
             a.OnSelectProfile(chosen);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        AccountEvents events;
        c.act(Account());
        EXPECT_EQ(Account().IsLoggedIn(), c.loggedIn);
        EXPECT_EQ(Account().HasSelectedProfile(), c.selected);
        EXPECT_FALSE(events.heard_.empty()); // dispatched whatever the result
    }
}

TEST_F(AccountSessionTest, ADeselectionTearsDownTheProfilesSessions)
{
    SignIn();
    PartyTest::FakeParty fake(manager->GetPartyService());
    fake.AddSession(55);
    manager->GetMatchService().SetSessionID(55);
    // An outstanding match invitation and an automatch one: only the
    // match's is withdrawn.
    Corvex::WorldwideInvitationService& invitations = manager->GetInvitationService();
    invitations.SetInvitationCheck([](int64_t, int64_t, int64_t, const Corvex::WideString&) { return true; });
    for (const int32_t type : {1, 2}) {
        Corvex::ExtendInvitationInfo invitation;
        invitation.invitation.invitationType = type;
        invitation.invitation.gatheringID = type == 1 ? 55 : 56; // the match, an automatch party
        invitation.invitation.invitee.profileId = 9;
        invitations.ValidateExtendInvitation(invitation);
    }
    AccountEvents events;
    Corvex::AccountDeselectProfileEvent event;
    event.info.result = 0;
    event.info.profile = Profile(7, u"Hale");
    Account().OnDeselectProfile(event);

    EXPECT_EQ(Account().GetAccount().profiles[0].clanID, -1); // was 40
    EXPECT_EQ(Account().GetAccount().profiles[1].clanID, 40);
    NetworkArray<Corvex::AsyncJob*> cancels;
    manager->GetCallDriver().GetJobs(cancels, "WorldwideCancelInvitationAsync", false);
    ASSERT_EQ(cancels.Count(), 1u);
    EXPECT_EQ(static_cast<Corvex::WorldwideCancelInvitationAsync*>(cancels[0])->GetEvent().GetInvitationType(), 1);
    EXPECT_EQ(manager->GetAutomatchService().GetResetCount(), 1);
    EXPECT_EQ(manager->GetChatService().GetLeaveAllRequests(), 1);
    EXPECT_EQ(manager->GetRelationshipService().GetLocalPresence(7), 0);
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].code, 4);
    // Nothing answers calls here: end the invitations' calls so that the
    // shutdown finds the driver empty under the stopped test clock.
    for (int frame = 0; frame < 4; ++frame) {
        Pump();
        while (Corvex::WorldwideCallContext* call = PendingCall())
            call->SetFailure(Corvex::CallManager::Call::kResultKindCode, "ended", Corvex::kResultCancelled);
    }
    // The session's disconnect dropped its peer session over those frames.
    ASSERT_FALSE(fake.Script(55).disconnects.empty());
    for (int32_t code : fake.Script(55).disconnects) {
        EXPECT_EQ(code, 117);
    }
}

TEST_F(AccountSessionTest, UsedRemotelyTellsTheListenersAndLogsOutOnlyWhenSignedIn)
{
    AccountEvents events;
    Account().OnUsedRemotely(1, u"elsewhere", 0);
    EXPECT_TRUE(events.heard_.empty());
    EXPECT_FALSE(Account().IsLoggingOut());

    SignIn();
    events.heard_.clear();
    Account().OnUsedRemotely(2, u"elsewhere", 9);
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].code, 1);
    EXPECT_EQ(events.heard_[0].result, 0);
    EXPECT_EQ(events.heard_[0].kind, 2);
    EXPECT_EQ(events.heard_[0].text, u"elsewhere");
    EXPECT_FALSE(Account().IsLoggedIn());
    EXPECT_TRUE(Account().IsLoggingOut());
}

TEST_F(AccountSessionTest, TheHeldLoginNeverKeepsAPassword)
{
    auto event = LoginReply(u"ann", {}, Profile(7, u"Hale"));
    event.info.account.password = u"secret";
    Account().OnLogin(event);
    ASSERT_NE(Account().GetLoginRecord(), nullptr);
    EXPECT_TRUE(Account().GetLoginRecord()->info.account.password.IsEmpty());
}

TEST_F(AccountSessionTest, ClientSettingsAreOneCopyReadByKeyExactly)
{
    NetworkArray<Corvex::ClientSettingItem> settings;
    Corvex::ClientSettingItem item;
    item.key = "CX_KEEPALIVE";
    item.value = "10";
    settings.PushBack(item);
    manager->ReplaceClientSettings(settings);
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {{"CX_KEEPALIVE", "10"}, {"cx_keepalive", ""}, {"CX_KEEPALIV", ""}, {"CX_KEEPALIVEX", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Corvex::NarrowString& value = Account().GetClientSetting(c.key);
        EXPECT_EQ(std::string(value.c_str(), value.Length()), c.value);
    }
    std::string value;
    ASSERT_TRUE(manager->GetClientSetting("CX_KEEPALIVE", value));
    EXPECT_EQ(value, "10");
    manager->SetClientSetting("CX_KEEPALIVE", "12");
    EXPECT_EQ(std::string(Account().GetClientSetting("CX_KEEPALIVE").c_str()), "12");
}

} // namespace
