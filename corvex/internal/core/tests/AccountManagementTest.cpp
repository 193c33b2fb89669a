/*
 * Tests the account-management service with calls that the tests answer by hand. A test starts a
 * request, pumps the manager so that the job puts its call out, inspects or answers the pending
 * call, and pumps again so that the job reads the reply and posts its event. A listener flattens
 * the events of this category into plain records, and the tests compare those records, the account
 * service's state and the captured log. Some answers come without a call, and there the tests
 * check whether the event arrives during the request or only at the next pump.
 */
#include "corvex/internal/core/WorldwideAccountManagementService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/WorldwideAccountManagementJobs.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

using AccountTest::Text;
using Corvex::NarrowString;
using Corvex::WideString;

// What an account-management event carried.
struct ManagementHeard {
    // A -1 left in place mostly means that the event's branch did not fill the field. resultCode
    // and jobId are different: -1 is also a value that the events themselves carry, as the tests
    // below expect.
    int32_t code = -1;
    int32_t resultCode = -1;
    int32_t jobId = -1;
    int32_t result = -1;
    std::u16string name;   // the echoed name, e-mail address or old name
    std::u16string second; // the rename's new name, the terms, the details' e-mail
    int64_t profileId = -1;
    std::u16string password;
    std::u16string newPassword;
    std::u16string alias; // the record's profile
    int64_t accountId = -1;
    std::u16string accountName;
    int32_t detailsValue = 0;
};

// Copies what it needs out of each event, so that a test can look at it long after the dispatch is
// over. The fields of ManagementHeard are shared between event types; which source a field has
// depends on the branch that filled it.
class ManagementEvents final : public Corvex::EventListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        if (e.GetCategory() != Corvex::EC_AccountManagement) return;
        ManagementHeard h;
        h.code = e.GetCode();
        using namespace Corvex;
        if (auto* c = dynamic_cast<const AccountManagementCreateAccountEvent*>(&e)) {
            Fill(h, c->info);
            h.accountId = c->info.account.accountID;
            h.accountName = Text(c->info.account.accountName);
        } else if (auto* l = dynamic_cast<const AccountManagementLinkAccountEvent*>(&e)) {
            Fill(h, l->info);
            h.name = Text(l->info.accountName);
            // The password is recorded so that the tests can assert that it arrives empty.
            h.password = Text(l->info.password);
            h.accountId = l->info.account.accountID;
            h.accountName = Text(l->info.account.accountName);
        } else if (auto* r = dynamic_cast<const AccountManagementResendEmailValidationEvent*>(&e)) {
            Fill(h, r->info);
            h.name = Text(r->info.email);
        } else if (auto* s = dynamic_cast<const AccountManagementSyncAppIDsEvent*>(&e)) {
            Fill(h, s->info);
        } else if (auto* t = dynamic_cast<const AccountManagementGetTermsAndConditionsEvent*>(&e)) {
            Fill(h, t->info);
            h.second = Text(t->info.terms);
        } else if (auto* a = dynamic_cast<const AccountManagementIsProfileAvailableEvent*>(&e)) {
            Fill(h, a->info);
            h.name = Text(a->info.profileName);
        } else if (auto* cp = dynamic_cast<const AccountManagementCreateProfileEvent*>(&e)) {
            Fill(h, cp->info);
            h.alias = Text(cp->info.profile.alias);
        } else if (auto* d = dynamic_cast<const AccountManagementDeleteProfileEvent*>(&e)) {
            Fill(h, d->info);
            h.name = Text(d->info.profileName);
        } else if (auto* rn = dynamic_cast<const AccountManagementRenameProfileEvent*>(&e)) {
            Fill(h, rn->info);
            h.name = Text(rn->info.oldName);
            h.second = Text(rn->info.newName);
            h.profileId = rn->info.profileId;
            h.alias = Text(rn->info.profile.alias);
        } else if (auto* p = dynamic_cast<const AccountManagementChangePasswordEvent*>(&e)) {
            Fill(h, p->info);
            h.password = Text(p->info.password);
            h.newPassword = Text(p->info.newPassword);
        } else if (auto* g = dynamic_cast<const AccountManagementGetAccountDetailsEvent*>(&e)) {
            Fill(h, g->info);
            h.second = Text(g->info.details.email);
            h.detailsValue = g->info.details.value;
        } else if (auto* sd = dynamic_cast<const AccountManagementSetAccountDetailsEvent*>(&e)) {
            Fill(h, sd->info);
            h.second = Text(sd->info.details.email);
            h.detailsValue = sd->info.details.value;
        } else if (auto* pr = dynamic_cast<const AccountManagementRequestPasswordResetEvent*>(&e)) {
            Fill(h, pr->info);
        }
        // Pushed even when no branch matched, so an unexpected event of this category still shows
        // up in the tests' counts.
        heard.push_back(h);
    }
    std::vector<ManagementHeard> heard;

private:
    // Works for any info record with these three members, which spares each branch from copying
    // them itself.
    template <typename Info>
    static void Fill(ManagementHeard& h, const Info& info)
    {
        h.resultCode = info.resultCode;
        h.jobId = info.jobId;
        h.result = info.result;
    }
};

// Adds the event listener, a cached sign-in and helpers for answering calls to the account service
// fixture. The listener lives inside the base fixture's lifetime: it is made after the base set-up
// and dropped before the base tear-down.
class AccountManagementTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        events = std::make_unique<ManagementEvents>();
    }
    void TearDown() override
    {
        // The shutdown waits for the main driver to run empty: nothing
        // answers here, so calls still out fail and tickets stop waiting.
        if (AccountTest::HeldLoginService* login = Login()) {
            // A sync job may still be waiting for a busy ticket manager or for its ticket; freeing
            // both lets it go on, and its call is then failed below.
            login->ticketBusy = false;
            login->ticketAnswer = Corvex::LoginServiceInterface::kAppTicketNone;
        }
        // Failing one call can let a queued job start its own, so one pass is not enough. The
        // fixed number of rounds keeps a job that never ends from hanging the loop here.
        for (int i = 0; i < 20; ++i) {
            while (Corvex::WorldwideCallContext* call = PendingCall()) {
                call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "shutdown", 500);
            }
            Pump();
        }
        events.reset();
        AccountServiceTest::TearDown();
    }
    // Signed in as in the fixture, both profiles in the profile caches so
    // that no fetch of theirs joins the calls.
    void SignInCached(bool selectHale = true)
    {
        // The tests rely on the order this gives: Hale (7) is at index 0 of the account's profiles
        // and Mira (8) at index 1.
        SignIn(selectHale);
        Corvex::UpdateProfileCaches(Account().GetProfileInfoByIDCache(), Profile(7, u"Hale"));
        Corvex::UpdateProfileCaches(Account().GetProfileInfoByIDCache(), Profile(8, u"Mira"));
    }

    Corvex::WorldwideAccountManagementService& Service()
    {
        // The cast is unchecked, so it holds only while the manager's account-management interface
        // is the worldwide service.
        return static_cast<Corvex::WorldwideAccountManagementService&>(manager->GetAccountManagementInterface());
    }
    std::vector<ManagementHeard>& HeardEvents() { return events->heard; }

    // Gives the parameters as "name=value" in request order, so comparing the lists checks the
    // order as well. The values are not yet URL-escaped: the é of a real name appears as its two
    // UTF-8 bytes.
    static std::vector<std::string> Params(const Corvex::WorldwideCallContext& call)
    {
        std::vector<std::string> params;
        for (const auto& pair : call.GetRequest().GetParams()) {
            params.push_back(std::string(pair.name.c_str(), pair.name.Length()) + "=" +
                             std::string(pair.value.c_str(), pair.value.Length()));
        }
        return params;
    }
    // Replies are built with the record's own writer, so they follow its JSON layout without
    // repeating it here. EXPECT is used because ASSERT returns without a value, which a function
    // returning text does not allow.
    template <typename Record>
    static std::string Json(const Record& record)
    {
        Corvex::JsonStream::WriteStream stream;
        EXPECT_TRUE(record.WriteJson(true, stream));
        return std::string(stream.GetData(), stream.GetSize());
    }
    // Sets only the ID and the name. The profile list stays empty, which a later test uses to tell
    // a replaced account from the one held before.
    static std::string AccountJson(int64_t id, const char16_t* name)
    {
        Corvex::AccountInfo account;
        account.accountID = id;
        account.accountName = name;
        return Json(account);
    }
    // Runs the job's start, answers its call with `reply` (an HTTP 500
    // failure when empty) and runs the reply step.
    void Answer(const std::string& reply)
    {
        Pump();
        Corvex::WorldwideCallContext* call = PendingCall();
        // A failed ASSERT leaves only this helper, and the calling test goes on with its next
        // line.
        ASSERT_NE(call, nullptr);
        if (reply.empty()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        } else {
            call->SetResponse(NarrowString(reply.c_str()));
        }
        Pump();
    }

    std::unique_ptr<ManagementEvents> events;
};

// Runs each request of the service through the same steps: job name, guard level, path and
// parameters on the way out, then the event on the way back. Each reply carries the unknown result
// 99, so one pass also covers the mapping of unknown values: 99 must arrive as 1, with a log line
// naming the enum.
TEST_F(AccountManagementTest, EachJobSendsItsCallAndReadsItsReply)
{
    const std::string profileZed = Json(Profile(12, u"Zed"));
    struct Case {
        const char* job;
        // Gives the request ID to compare with the event's job ID. Requests without a return value
        // use -2 as a marker, and the comparison is skipped for them.
        std::function<int32_t(Corvex::WorldwideAccountManagementService&)> start; // -2: returns nothing
        int32_t guard;
        const char* path;
        std::vector<std::string> params;
        std::string reply; // every result 99: out of range
        const char* enumName;
        std::function<void(const ManagementHeard&)> check;
    };
    // The country is left unset on purpose of the check: it must still be sent, as an empty
    // "country=" parameter.
    Corvex::CreateAccountInfo create;
    create.password = u"pw";
    create.accountName = u"neo";
    create.fullName = u"Neo N\u00e9";
    create.spamAllowed = 1;
    Corvex::AccountDetails details;
    details.email = u"x@y.z";
    // The value is not among the expected parameters; it is there to show that the event returns
    // it from the given details.
    details.value = 7;
    details.text = u"kept";
    const Case cases[] = {
        {"WorldwideCreateAccountAsync",
         [&](auto& s) { return s.CreateAccount(create, false), -2; },
         0,
         "/game/accountmanagement/createAccount",
         {"accountName=neo", "password=pw", "country=", "realName=Neo N\xc3\xa9", "spamAllowed=1"},
         "[99," + AccountJson(5, u"neo") + "]",
         "AccountManagementCreateAccountEvent::Result",
         [](const ManagementHeard& h) {
             // Both values come from the second element of the reply array, not from the request.
             EXPECT_EQ(h.accountId, 5);
             EXPECT_EQ(h.accountName, u"neo");
         }},
        {"WorldwideCreateAccountAsync",
         [&](auto& s) { return s.CreateAccount(create, true), -2; },
         2,
         "/game/accountmanagement/createSSOAccount",
         {"accountName=neo", "password=pw", "country=", "realName=Neo N\xc3\xa9", "spamAllowed=1"},
         "[99," + AccountJson(5, u"neo") + "]",
         "AccountManagementCreateAccountEvent::Result",
         [](const ManagementHeard& h) { EXPECT_EQ(h.accountId, 5); }},
        {"WorldwideLinkAccountAsync",
         [](auto& s) { return s.LinkAccount(u"neo", u"secret"); },
         2,
         "/game/accountmanagement/linkSSOAccount",
         {"accountName=neo", "password=secret", "country="},
         "[99," + AccountJson(6, u"neo") + "]",
         "AccountManagementLinkAccountEvent::Result",
         [](const ManagementHeard& h) {
             // The name is echoed from the request, while the account ID is read from the reply.
             EXPECT_EQ(h.name, u"neo");
             EXPECT_EQ(h.password, u""); // never reaches a listener
             EXPECT_EQ(h.accountId, 6);
         }},
        {"WorldwideResendEmailValidationAsync",
         [](auto& s) { return s.ResendEmailValidation(u"a@b.c"); },
         2,
         "/game/accountmanagement/resendSSOEmailValidation",
         {"email=a@b.c"},
         "[99]",
         "AccountManagementResendEmailValidationEvent::Result",
         [](const ManagementHeard& h) { EXPECT_EQ(h.name, u"a@b.c"); }},
        {"WorldwideSyncAppIdsAsync",
         [](auto& s) { return s.SyncAppIds(); },
         3,
         "/game/accountmanagement/syncAppIds",
         {"accountType=STEAM", "auth="}, // no platform: an empty ticket
         "[99]",
         "AccountManagementSyncAppIDsEvent::Result",
         [](const ManagementHeard&) {}},
        {"WorldwideGetTermsAndConditionsAsync",
         [](auto& s) {
             WideString out;
             s.GetTermsAndConditions(out);
             return -2;
         },
         1,
         "/game/accountmanagement/getTermsAndConditions",
         {},
         "[99,\"Be kind\"]",
         "AccountManagementGetTermsAndConditionsEvent::Result",
         [](const ManagementHeard& h) { EXPECT_EQ(h.second, u"Be kind"); }},
        {"WorldwideIsProfileAvailableAsync",
         [](auto& s) { return s.IsProfileAvailable(u"Zed"); },
         2,
         "/game/accountmanagement/isProfileAvailable",
         {"profileName=Zed"},
         "[99]",
         "AccountManagementIsProfileAvailableEvent::Result",
         [](const ManagementHeard& h) { EXPECT_EQ(h.name, u"Zed"); }},
        {"WorldwideCreateProfileAsync",
         [](auto& s) { return s.CreateProfile(u"Zed"); },
         2,
         "/game/accountmanagement/createProfile",
         {"profileName=Zed"},
         "[99," + profileZed + "]",
         "AccountManagementCreateProfileEvent::Result",
         [](const ManagementHeard& h) { EXPECT_EQ(h.alias, u"Zed"); }},
        {"WorldwideDeleteProfileAsync",
         [](auto& s) { return s.DeleteProfile(u"Mira"), -2; },
         2,
         "/game/accountmanagement/deleteProfile",
         {"profileName=Mira"},
         "[99]",
         "AccountManagementDeleteProfileEvent::Result",
         [](const ManagementHeard& h) { EXPECT_EQ(h.name, u"Mira"); }},
        {"WorldwideRenameProfileAsync",
         [](auto& s) { return s.RenameProfile(u"Mira", u"Zed"), -2; },
         2,
         "/game/accountmanagement/renameProfile",
         {"profileName=Mira", "newName=Zed"},
         "[99," + profileZed + "]",
         "AccountManagementRenameProfileEvent::Result",
         [](const ManagementHeard& h) {
             EXPECT_EQ(h.name, u"Mira");
             EXPECT_EQ(h.second, u""); // the new name went into the request only
             EXPECT_EQ(h.profileId, -1);
             EXPECT_EQ(h.alias, u"Zed");
         }},
        {"WorldwideChangePasswordAsync",
         [](auto& s) { return s.ChangePassword(u"old", u"new"), -2; },
         2,
         "/game/accountmanagement/changePassword",
         {"password=old", "newPassword=new"},
         "[99]",
         "AccountManagementChangePasswordEvent::Result",
         [](const ManagementHeard& h) {
             EXPECT_EQ(h.password, u"");
             EXPECT_EQ(h.newPassword, u"");
         }},
        {"WorldwideGetAccountDetailsAsync",
         [&](auto& s) { return s.GetAccountDetails(details), -2; },
         2,
         "/game/accountmanagement/getAccountDetails",
         {},
         "[99,\"e@f.g\"]",
         "AccountManagementGetAccountDetailsEvent::Result",
         [](const ManagementHeard& h) {
             EXPECT_EQ(h.second, u"e@f.g");
             EXPECT_EQ(h.detailsValue, 7);
         }},
        {"WorldwideSetAccountDetailsAsync",
         [&](auto& s) { return s.SetAccountDetails(details), -2; },
         2,
         "/game/accountmanagement/setAccountDetails",
         {"email=x@y.z"},
         "[99]",
         "AccountManagementSetAccountDetailsEvent::Result",
         [](const ManagementHeard& h) {
             // This reply holds only a result, so both values are those of the request.
             EXPECT_EQ(h.second, u"x@y.z");
             EXPECT_EQ(h.detailsValue, 7);
         }},
        {"WorldwideRequestPasswordResetAsync",
         [](auto& s) { return s.RequestPasswordReset(u"r@s.t"); },
         0,
         "/game/accountmanagement/requestPasswordReset",
         {"email=r@s.t"},
         "[99]",
         "AccountManagementRequestPasswordResetEvent::Result",
         [](const ManagementHeard&) {}},
    };
    SignInCached();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HeardEvents().clear();
        const int32_t request = c.start(Service());
        // The job is with the driver as soon as the request returns, but its call appears only
        // after the pump.
        EXPECT_TRUE(manager->GetCallDriver().IsRunning(c.job));
        Pump();
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->GetGuardLevel(), c.guard);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), c.path);
        EXPECT_EQ(Params(*call), c.params);
        // Started after the call went out, so that the lines searched below come from the reply
        // step.
        db::CaptureSink capture;
        call->SetResponse(NarrowString(c.reply.c_str()));
        Pump();
        ASSERT_EQ(HeardEvents().size(), 1u);
        const ManagementHeard& h = HeardEvents()[0];
        EXPECT_EQ(h.result, 1);
        // Even with an unknown result the call itself was answered, and resultCode keeps the -1 of
        // an answered call; -2 is the code for a request refused as already running.
        EXPECT_EQ(h.resultCode, -1);
        EXPECT_NE(h.jobId, -1);
        if (request != -2) {
            EXPECT_EQ(h.jobId, request);
        }
        bool logged = false;
        for (const std::string& line : capture.Texts()) {
            if (line.find(std::string("Enum changed on the server ") + c.enumName) != std::string::npos) logged = true;
        }
        EXPECT_TRUE(logged);
        c.check(h);
        // Checked so that no job is left over to mix its call or event into the next case.
        EXPECT_FALSE(manager->GetCallDriver().IsRunning(c.job));
    }
    // A result other than 0 changed nothing the completion steps keep.
    EXPECT_FALSE(Service().AreTermsCached());
    // ASSERT, because the next line indexes the second profile.
    ASSERT_EQ(Account().GetAccount().profiles.Count(), 2u);
    EXPECT_EQ(Text(Account().GetAccount().profiles[1].profile.alias), u"Mira");
}

// Follows the terms through four states: a first fetch, a second request while it runs, a refusal
// that caches nothing, and a success that later requests are answered from. The output string is
// filled only in the last state and emptied in the others.
TEST_F(AccountManagementTest, TermsAreFetchedUntilOneSucceedsThenAnsweredFromTheCache)
{
    // Starts with text in it to show that a request without cached terms clears the string instead
    // of leaving it alone.
    WideString out(u"stale");
    Service().GetTermsAndConditions(out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(HeardEvents().empty());
    // A second call in the same frame: -2 during the call, no second job.
    Service().GetTermsAndConditions(out);
    ASSERT_EQ(HeardEvents().size(), 1u);
    EXPECT_EQ(HeardEvents()[0].resultCode, -2);
    EXPECT_EQ(HeardEvents()[0].result, -1);
    EXPECT_EQ(HeardEvents()[0].jobId, -1);
    NetworkArray<Corvex::AsyncJob*> jobs;
    manager->GetCallDriver().GetJobs(jobs, "WorldwideGetTermsAndConditionsAsync", false);
    EXPECT_EQ(jobs.Count(), 1u);

    Answer("[1,\"Not now\"]"); // a refusal leaves the cache empty
    EXPECT_FALSE(Service().AreTermsCached());
    HeardEvents().clear();
    // After the refusal the service must ask the server again, so an empty string and a running
    // job are expected rather than an answer.
    Service().GetTermsAndConditions(out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(manager->GetCallDriver().IsRunning("WorldwideGetTermsAndConditionsAsync"));
    Answer("[0,\"Be kind\"]");
    ASSERT_EQ(HeardEvents().size(), 1u);
    EXPECT_EQ(HeardEvents()[0].result, 0);
    EXPECT_EQ(HeardEvents()[0].second, u"Be kind");

    HeardEvents().clear();
    Service().GetTermsAndConditions(out);
    EXPECT_EQ(Text(out), u"Be kind");
    ASSERT_EQ(HeardEvents().size(), 1u); // during the call
    EXPECT_EQ(HeardEvents()[0].result, 0);
    EXPECT_EQ(HeardEvents()[0].second, u"Be kind");
    // An answer from the cache has no job behind it, so its job ID is -1, while the result 0
    // matches that of a real reply.
    EXPECT_EQ(HeardEvents()[0].resultCode, -1);
    EXPECT_EQ(HeardEvents()[0].jobId, -1);
    EXPECT_FALSE(manager->GetCallDriver().IsRunning("WorldwideGetTermsAndConditionsAsync"));
    // One more pump shows that no call comes later either.
    Pump();
    EXPECT_EQ(PendingCall(), nullptr);
}

// A name that the client itself can refuse never reaches the server, yet the caller still gets a
// request ID. The refusal arrives at the next pump with that ID, so the caller can handle it like
// a server's answer.
TEST_F(AccountManagementTest, CreateProfileRefusalsArePostedWithThePostingJobsID)
{
    struct Case {
        const char* what;
        bool signedIn;
        const char16_t* name;
        bool filterChanges;
        int32_t result;
    };
    const Case cases[] = {
        {"signed out", false, u"Zed", false, 1},
        {"a profile of the name in another case", true, u"mIRA", false, 3},
        {"the word filter changes the name", true, u"Zed", true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts signed out, so the sign-in of the case before does not carry over.
        Account().OnLoginResult(1); // signed out
        if (c.signedIn) SignInCached();
        NetworkArray<WideString> words;
        // The filter word differs from the name in case, so this also expects the filter to match
        // without regard to case.
        if (c.filterChanges) words.PushBack(WideString(u"zED"));
        // Set in each case, also with an empty list, so that no word stays from another case.
        manager->GetChatService().SetFilterWords(words);
        HeardEvents().clear();
        const int32_t request = Service().CreateProfile(c.name);
        EXPECT_NE(request, -1);
        EXPECT_TRUE(HeardEvents().empty()); // never from inside the call
        Pump();
        EXPECT_EQ(PendingCall(), nullptr);
        ASSERT_EQ(HeardEvents().size(), 1u);
        EXPECT_EQ(HeardEvents()[0].result, c.result);
        EXPECT_EQ(HeardEvents()[0].jobId, request);
        EXPECT_EQ(HeardEvents()[0].resultCode, -1);
        // The event's profile carries the requested name although no profile was created.
        EXPECT_EQ(HeardEvents()[0].alias, std::u16string(c.name));
    }
    // A filter that leaves the name unchanged lets it through, whether or
    // not it is on.
    NetworkArray<WideString> words;
    // "Ze" is only the beginning of "Zed", and the filter is expected to leave such a name as it
    // is.
    words.PushBack(WideString(u"Ze"));
    manager->GetChatService().SetFilterWords(words);
    manager->GetChatService().SetFilterEnabled(true);
    // Relies on the last case of the loop, which left the account signed in with Hale and Mira.
    Service().CreateProfile(u"Zed");
    Pump();
    EXPECT_NE(PendingCall(), nullptr);
}

// Checks the names that may be neither deleted nor renamed: the account's own name gives 5 or 8,
// the selected profile's name 4 or 7. The match is exact, so "HALE" goes to the server although
// Hale is selected; creating a profile differs there, since "mIRA" is refused when Mira exists.
TEST_F(AccountManagementTest, TheAccountNameAndTheSelectedProfileAreNeitherDeletedNorRenamed)
{
    struct Case {
        const char* what;
        bool rename;
        const char16_t* name;
        int32_t result; // 0: the call goes
    };
    const Case cases[] = {
        {"delete the account's name", false, u"ann", 5},
        {"delete the selected profile", false, u"Hale", 4},
        {"delete the selected profile in another case", false, u"HALE", 0},
        {"rename the account's name", true, u"ann", 8},
        {"rename the selected profile", true, u"Hale", 7},
        {"rename another profile", true, u"Mira", 0},
    };
    SignInCached();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeardEvents().clear();
        // Started before the request, so the log line is caught whether it is written during the
        // call or at the pump.
        db::CaptureSink capture;
        if (c.rename) {
            Service().RenameProfile(c.name, u"Neu");
        } else {
            Service().DeleteProfile(c.name);
        }
        EXPECT_TRUE(HeardEvents().empty());
        Pump();
        if (c.result == 0) {
            Corvex::WorldwideCallContext* call = PendingCall();
            ASSERT_NE(call, nullptr);
            // The call is failed rather than answered with success, so the account's profiles stay
            // unchanged for the cases that follow.
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
            Pump();
            continue;
        }
        EXPECT_EQ(PendingCall(), nullptr);
        ASSERT_EQ(HeardEvents().size(), 1u);
        const ManagementHeard& h = HeardEvents()[0];
        EXPECT_EQ(h.result, c.result);
        // Unlike a refused CreateProfile, this event does not carry the ID of the job that posts
        // it.
        EXPECT_EQ(h.jobId, -1);
        EXPECT_EQ(h.name, std::u16string(c.name));
        if (c.rename) {
            // A refused rename reports the new name, whereas the event of a rename answered by the
            // server leaves it empty.
            EXPECT_EQ(h.second, u"Neu");
            EXPECT_EQ(h.profileId, -1);
        }
        // The log wording is the same for both refusals: it says "selected profile" for the
        // account's name too. The first letter is enough to tell "ann" from "Hale" among the
        // refused cases.
        const std::string line = std::string("Unable to ") + (c.rename ? "rename" : "delete") +
                                 " currently selected profile " + (c.name[0] == u'a' ? "ann" : "Hale");
        bool logged = false;
        for (const std::string& text : capture.Texts()) {
            if (text.find(line) != std::string::npos) logged = true;
        }
        EXPECT_TRUE(logged) << line;
    }

    // With no profile selected and a name that is no account's, even the
    // empty name goes to the server.
    Account().OnLoginResult(1);
    // Signs in again without selecting a profile, so no selected name can match the empty one.
    SignInCached(false);
    Service().DeleteProfile(u"");
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/accountmanagement/deleteProfile");
}

// Covers the completion step of a successful delete and rename: the signed-in account's own
// profile list must change, not just the event be posted.
TEST_F(AccountManagementTest, ResultZeroDeletesAndRenamesTheAccountsProfile)
{
    SignInCached();
    Service().DeleteProfile(u"Mira");
    Answer("[0]");
    ASSERT_EQ(HeardEvents().size(), 1u); // the account service's dispatch alone
    EXPECT_EQ(HeardEvents()[0].result, 0);
    ASSERT_EQ(Account().GetAccount().profiles.Count(), 1u);
    EXPECT_EQ(Text(Account().GetAccount().profiles[0].profile.alias), u"Hale");

    Account().OnLoginResult(1);
    // A new sign-in brings Mira back after the delete, so the rename starts from two profiles
    // again.
    SignInCached();
    Service().RenameProfile(u"Mira", u"Zed");
    Answer("[0," + Json(Profile(8, u"Zed", 2)) + "]");
    ASSERT_EQ(Account().GetAccount().profiles.Count(), 2u);
    // The renamed profile keeps its ID and its place in the list.
    EXPECT_EQ(Account().GetAccount().profiles[1].profile.profileId, 8);
    EXPECT_EQ(Text(Account().GetAccount().profiles[1].profile.alias), u"Zed");
}

// A second request for the details while the first is running is refused at once with -2 and
// starts nothing. The first goes on undisturbed and still returns the value it was given.
TEST_F(AccountManagementTest, AccountDetailsTwiceInOneFrameSendOneRequest)
{
    SignInCached();
    Corvex::AccountDetails details;
    details.email = u"x@y.z";
    details.value = 3;
    Service().GetAccountDetails(details);
    EXPECT_TRUE(HeardEvents().empty());
    Service().GetAccountDetails(details);
    ASSERT_EQ(HeardEvents().size(), 1u); // before the second call returned
    EXPECT_EQ(HeardEvents()[0].resultCode, -2);
    EXPECT_EQ(HeardEvents()[0].second, u""); // a fresh record, not the given details
    EXPECT_EQ(HeardEvents()[0].detailsValue, 0);
    Answer("[0,\"e@f.g\"]");
    // The refusal of the second request and the answer to the first; a third event would mean that
    // the second request had been sent as well.
    ASSERT_EQ(HeardEvents().size(), 2u);
    EXPECT_EQ(HeardEvents()[1].second, u"e@f.g");
    EXPECT_EQ(HeardEvents()[1].detailsValue, 3);
    EXPECT_EQ(PendingCall(), nullptr);
}

// A reply's account takes the place of the held one when the two IDs are equal, and the result
// plays no part: ID 900 with result 2 replaces, ID 901 with result 0 does not.
TEST_F(AccountManagementTest, ACreatedOrLinkedAccountReplacesTheSignedInOneByIDAlone)
{
    struct Case {
        const char* what;
        bool link;
        // A held ID of -1 stands for an unknown account. These cases make sure that a reply which
        // left the record's account unfilled is not taken for a match.
        int64_t heldId;
        std::string reply; // empty: HTTP 500, the record's account unfilled
        bool replaced;
    };
    const Case cases[] = {
        {"create, the held ID, result 2", false, 900, "[2," + AccountJson(900, u"renamed") + "]", true},
        {"link, the held ID, result 0", true, 900, "[0," + AccountJson(900, u"renamed") + "]", true},
        {"create, another ID", false, 900, "[0," + AccountJson(901, u"renamed") + "]", false},
        {"create failed, held ID unknown", false, -1, "", false},
        {"link failed, held ID unknown", true, -1, "", false},
        {"link unread, held ID unknown", true, -1, "<html>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Corvex::AccountLoginEvent login = LoginReply(u"ann", {Profile(7, u"Hale")}, Profile(-1, u"", -1));
        // The helper's login reply gets its account ID here, before the account service sees it.
        login.info.account.accountID = c.heldId;
        Account().OnLogin(login);
        if (c.link) {
            Service().LinkAccount(u"ann", u"pw");
        } else {
            Corvex::CreateAccountInfo info;
            info.accountName = u"ann";
            Service().CreateAccount(info, true);
        }
        Answer(c.reply);
        ASSERT_NE(Account().GetLoginRecord(), nullptr);
        EXPECT_EQ(Text(Account().GetAccount().accountName), c.replaced ? u"renamed" : u"ann");
        // The reply's account has no profiles, so a count of 0 shows that the whole account was
        // replaced and not merely its name.
        EXPECT_EQ(Account().GetAccount().profiles.Count(), c.replaced ? 0u : 1u);
    }
}

// Sends both password requests through a good reply, a failed call and, for the link, an
// unreadable reply. The passwords must be gone from the event on each path, not just after a
// success.
TEST_F(AccountManagementTest, NoEventCarriesAPasswordWhateverTheOutcome)
{
    SignInCached();
    const std::string replies[] = {"[0," + AccountJson(900, u"ann") + "]", "", "not json"};
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        HeardEvents().clear();
        Service().LinkAccount(u"ann", u"linkpw");
        Answer(reply);
        Service().ChangePassword(u"oldpw", u"newpw");
        // An empty reply fails this call too; in the other two rounds the change succeeds, as its
        // good reply is a bare result and not the link's array with an account.
        Answer(reply.empty() ? reply : "[0]");
        ASSERT_EQ(HeardEvents().size(), 2u);
        for (const ManagementHeard& h : HeardEvents()) {
            EXPECT_EQ(h.password, u"");
            EXPECT_EQ(h.newPassword, u"");
        }
    }
}

// Two changes of the same kind must reach the server in the order they were made. The second job
// therefore holds back its call until the first has read its reply, instead of being refused the
// way a second details request is.
TEST_F(AccountManagementTest, PasswordAndDetailsChangesGoOneAtATime)
{
    SignInCached();
    Corvex::AccountDetails details;
    details.email = u"x@y.z";
    const std::function<void()> starts[] = {
        [&] { Service().ChangePassword(u"a", u"b"); },
        [&] { Service().SetAccountDetails(details); },
    };
    for (const auto& start : starts) {
        HeardEvents().clear();
        start();
        start();
        // Several pumps give the second job more than one chance to start too early.
        Pump();
        Pump();
        Pump();
        // The first call alone: the second job waits at its start.
        Corvex::WorldwideCallContext* first = PendingCall();
        ASSERT_NE(first, nullptr);
        first->SetResponse("[0]");
        // The first call is answered but its reply is not yet read, and the second must still hold
        // back.
        EXPECT_EQ(PendingCall(), nullptr);
        Pump(); // the first reads its reply; the second may start after it
        ASSERT_EQ(HeardEvents().size(), 1u);
        Pump();
        Corvex::WorldwideCallContext* second = PendingCall();
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        second->SetResponse("[0]");
        Pump();
        EXPECT_EQ(HeardEvents().size(), 2u);
    }
}

// The ticket manager serves one user at a time, so the sync job goes through three waits in order:
// until the manager is free, until its own ticket is ready, and only then for the server's reply.
TEST_F(AccountManagementTest, TheSyncJobWaitsForTheTicketManagerAndItsTicket)
{
    SignInCached();
    AccountTest::HeldLoginService& login = *Login();
    login.ticketBusy = true; // a login's ticket is under way
    login.ticketAnswer = Corvex::LoginServiceInterface::kAppTicketWaiting;
    const int32_t request = Service().SyncAppIds();
    for (int i = 0; i < 3; ++i) Pump();
    EXPECT_EQ(PendingCall(), nullptr);
    // While another user holds the manager, the job must not even ask for a ticket.
    EXPECT_EQ(login.ticketRequests, 0);

    login.ticketBusy = false;
    Pump();
    Pump();
    EXPECT_EQ(PendingCall(), nullptr); // claimed, the ticket still out
    // Still one request after two pumps: the job polls for the ticket it asked for and does not
    // ask again.
    EXPECT_EQ(login.ticketRequests, 1);
    // The claim is made under the job's own ID, the same one that SyncAppIds returned.
    EXPECT_EQ(login.ticketOwner, request);

    login.ticketAnswer = Corvex::LoginServiceInterface::kAppTicketReady;
    login.ticket = "VElDS0VU";
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    // With a ticket the "auth" parameter is filled; without a platform the same call goes out with
    // it empty, as in the first test.
    EXPECT_EQ(Params(*call), (std::vector<std::string>{"accountType=STEAM", "auth=VElDS0VU"}));
    EXPECT_TRUE(call->GetRequest().IsPost()); // the ticket never goes into a URL
    EXPECT_EQ(login.ticketOwner, -1);         // released for the next user
    EXPECT_EQ(login.ticketRequests, 1);
}

} // namespace
