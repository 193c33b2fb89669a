#pragma once
// A network manager whose login service makes held jobs: each session job
// ("LoginAsync", "SelectProfileAsync", ...) stays running until the test
// ends it, so the account service's guards can be seen against running
// jobs. Nothing sends calls: a test answers the pending call of a fetch or
// metadata job itself through the manager's call list. The clocks are a
// TestClock's.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/LoginServiceInterface.h"
#include "corvex/internal/core/PresenceBroadcast.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace AccountTest {

// A session job that waits until `finish` is set (or the service releases
// every job), then runs `onFinish` once and ends.
class HeldJob final : public Corvex::AsyncJob {
public:
    HeldJob(const char* name, const bool& releaseAll) : AsyncJob(name), m_releaseAll(releaseAll) {}
    bool Run() override
    {
        if (!finish && !m_releaseAll) return true;
        if (onFinish) onFinish();
        return false;
    }
    bool finish = false;
    std::function<void()> onFinish;

private:
    const bool& m_releaseAll;
};

class HeldLoginService final : public Corvex::LoginServiceInterface {
public:
    HeldLoginService() : LoginServiceInterface("WorldwideLoginService") {}
    bool Run() override { return true; }
    OwningPtr<Corvex::AsyncJob> CreateLoginAsync(int32_t flags) override
    {
        platformFlags.push_back(flags);
        return Make("LoginAsync");
    }
    OwningPtr<Corvex::AsyncJob> CreateLoginAsync(const Corvex::WideString& name,
                                                 const Corvex::WideString& password) override
    {
        loginNames.emplace_back(name.c_str(), name.Length());
        (void)password;
        return Make("LoginAsync");
    }
    OwningPtr<Corvex::AsyncJob> CreateSelectProfileAsync(const Corvex::WideString& name) override
    {
        selectNames.emplace_back(name.c_str(), name.Length());
        return Make("SelectProfileAsync");
    }
    OwningPtr<Corvex::AsyncJob>
    CreateDeselectProfileAsync(const Corvex::AccountSelectProfileEvent::Info& selection) override
    {
        deselected.push_back(selection);
        return Make("DeselectProfileAsync");
    }
    OwningPtr<Corvex::AsyncJob> CreateLogoutAsync(const Corvex::AccountLogoutEvent::Info& logout,
                                                  const Corvex::AccountSelectProfileEvent::Info& selection) override
    {
        logouts.push_back(logout);
        (void)selection;
        return Make("LogoutAsync");
    }
    bool IsConnected() const override { return true; }
    // The app ticket as a test scripts it: claims refused while
    // `ticketBusy`; the claimant then gets `ticketAnswer` (with `ticket`
    // when it is ready).
    bool ClaimAppTicket(int32_t owner) override
    {
        if (ticketBusy || (ticketOwner != -1 && ticketOwner != owner)) return false;
        if (ticketOwner != owner) ++ticketRequests;
        ticketOwner = owner;
        return true;
    }
    int32_t GetAppTicket(int32_t owner, Corvex::NarrowString& out) override
    {
        out.Clear();
        if (owner != ticketOwner) return kAppTicketNone;
        if (ticketAnswer == kAppTicketReady) out = ticket;
        return ticketAnswer;
    }
    void ReleaseAppTicket(int32_t owner) override
    {
        if (owner == ticketOwner) ticketOwner = -1;
    }
    bool GetLobbyAddress(Corvex::LobbyAddress& out) const override
    {
        if (hasLobby) out = lobby;
        return hasLobby;
    }

    bool hasLobby = false;
    Corvex::LobbyAddress lobby;
    bool ticketBusy = false;
    int32_t ticketAnswer = kAppTicketNone;
    Corvex::NarrowString ticket;
    int32_t ticketOwner = -1;
    int32_t ticketRequests = 0;

    bool releaseAll = false;
    std::vector<int32_t> platformFlags;
    std::vector<std::u16string> loginNames;
    std::vector<std::u16string> selectNames;
    std::vector<Corvex::AccountSelectProfileEvent::Info> deselected;
    std::vector<Corvex::AccountLogoutEvent::Info> logouts;

private:
    OwningPtr<Corvex::AsyncJob> Make(const char* name)
    {
        return OwningPtr<Corvex::AsyncJob>(new HeldJob(name, releaseAll));
    }
};

inline Corvex::LoginServiceInterface* MakeHeldLoginService(Corvex::NetworkManager&, const Corvex::NetworkSettings&,
                                                           Corvex::WorldwideCallManager&)
{
    return new HeldLoginService;
}

// What an account event carried.
struct Heard {
    int32_t code = -1;
    int32_t resultCode = -1;
    int32_t jobId = -1;
    int32_t result = -1;
    std::u16string alias; // the profile of a selection record
    bool carriesPassword = false;
    int32_t kind = -1;   // used-remotely events
    std::u16string text; // used-remotely events
};

inline std::u16string Text(const Corvex::WideString& text)
{
    return std::u16string(text.c_str(), text.Length());
}

class AccountEvents final : public Corvex::AccountListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        Heard heard;
        heard.code = e.GetCode();
        if (auto* login = dynamic_cast<const Corvex::AccountLoginEvent*>(&e)) {
            Fill(heard, login->info);
            heard.carriesPassword = !login->info.account.password.IsEmpty();
        } else if (auto* select = dynamic_cast<const Corvex::AccountSelectProfileEvent*>(&e)) {
            Fill(heard, select->info);
            heard.alias = Text(select->info.profile.alias);
        } else if (auto* deselect = dynamic_cast<const Corvex::AccountDeselectProfileEvent*>(&e)) {
            Fill(heard, deselect->info);
            heard.alias = Text(deselect->info.profile.alias);
        } else if (auto* logout = dynamic_cast<const Corvex::AccountLogoutEvent*>(&e)) {
            Fill(heard, logout->info);
        } else if (auto* remote = dynamic_cast<const Corvex::AccountUsedRemotelyEvent*>(&e)) {
            Fill(heard, remote->info);
            heard.kind = remote->info.kind;
            heard.text = Text(remote->info.text);
        } else if (auto* account = dynamic_cast<const Corvex::AccountSetAccountMetadataEvent*>(&e)) {
            Fill(heard, account->info);
        } else if (auto* profile = dynamic_cast<const Corvex::AccountSetProfileMetadataEvent*>(&e)) {
            Fill(heard, profile->info);
            heard.alias = Text(profile->info.profile.alias);
        }
        heard_.push_back(heard);
        if (onHeard) onHeard(e);
    }
    std::vector<Heard> heard_;
    std::function<void(const Corvex::Event&)> onHeard;

private:
    template <typename Info>
    static void Fill(Heard& heard, const Info& info)
    {
        heard.resultCode = info.resultCode;
        heard.jobId = info.jobId;
        heard.result = info.result;
    }
};

class AccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Corvex::SetLoginServiceMaker(&MakeHeldLoginService);
        Corvex::NetworkSettings settings;
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        Corvex::SetLoginServiceMaker(nullptr);
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    }
    void TearDown() override
    {
        if (HeldLoginService* login = Login()) login->releaseAll = true; // lets the shutdown's pumps end
        FailCallsLeft();
        Corvex::NetworkManager::Destroy();
    }
    // Calls a test left unanswered fail, the clock stepped past the call
    // pacing between them, so the shutdown does not wait for them (its wait
    // would last its whole real-time limit on this clock).
    void FailCallsLeft()
    {
        for (int pass = 0; pass < 20; ++pass) {
            Pump();
            Corvex::WorldwideCallContext* call = PendingCall();
            if (call == nullptr) {
                NetworkArray<Corvex::AsyncJob*> jobs;
                manager->GetCallDriver().GetJobs(jobs, nullptr, true);
                if (jobs.IsEmpty()) return;
            } else {
                call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "the test is over", 500);
            }
            clock.Advance(1000);
        }
    }

    Corvex::WorldwideAccountService& Account() { return manager->GetAccountService(); }
    HeldLoginService* Login()
    {
        return static_cast<HeldLoginService*>(manager->GetWorldwideService().GetLoginService());
    }
    void Pump() { manager->DispatchEvents(); }

    // The first running job of that name, or null.
    HeldJob* Running(const char* name)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, name, false);
        return jobs.IsEmpty() ? nullptr : dynamic_cast<HeldJob*>(jobs[0]);
    }

    static Corvex::ProfileInfo Profile(int64_t id, const char16_t* alias, int64_t version = 1)
    {
        Corvex::ProfileInfo profile;
        profile.profileId = id;
        profile.alias = alias;
        profile.version = version;
        return profile;
    }

    // A finished login of `name` as its job hands it over: the account with
    // one profile per entry of `profiles`, the login's own selection
    // `selected` (ID -1: none).
    static Corvex::AccountLoginEvent LoginReply(const char16_t* name, const std::vector<Corvex::ProfileInfo>& profiles,
                                                const Corvex::ProfileInfo& selected, int32_t result = 0)
    {
        Corvex::AccountLoginEvent event;
        event.info.resultCode = -1;
        event.info.jobId = 77;
        event.info.result = result;
        event.info.sessionId = result == 0 ? "session-1" : "";
        event.info.account.accountID = 900;
        event.info.account.accountName = name;
        for (const Corvex::ProfileInfo& profile : profiles) {
            Corvex::LocalProfileInfo local;
            local.profile = profile;
            local.stats.profile = profile;
            local.clanID = 40;
            event.info.account.profiles.PushBack(local);
        }
        event.info.selectedProfile = selected;
        return event;
    }

    // Signed in as "ann" with Hale (7) and Mira (8), Hale selected unless
    // `selectHale` is false.
    void SignIn(bool selectHale = true)
    {
        const Corvex::ProfileInfo none = Profile(-1, u"", -1);
        Account().OnLogin(
            LoginReply(u"ann", {Profile(7, u"Hale"), Profile(8, u"Mira")}, selectHale ? Profile(7, u"Hale") : none));
    }

    // The pending call of the manager's call list, or null.
    Corvex::WorldwideCallContext* PendingCall()
    {
        return manager->GetWorldwideService().GetCallManager().GetNextPendingCall();
    }

    static std::string Param(const Corvex::WorldwideCallContext& call, const char* name)
    {
        const Corvex::NarrowString* value = call.GetRequest().FindParam(name);
        return value != nullptr ? std::string(value->c_str(), value->Length()) : std::string("<none>");
    }

    // "[result,[profile,...]]" in the profiles' full JSON form.
    static Corvex::NarrowString LookupReplyText(int32_t result, const std::vector<Corvex::ProfileInfo>& profiles)
    {
        Corvex::JsonStream::WriteStream stream;
        bool outer = true;
        stream.BeginArray(outer);
        stream.WriteInt32(result);
        NetworkArray<Corvex::ProfileInfo> list;
        for (const Corvex::ProfileInfo& profile : profiles) list.PushBack(profile);
        stream.WriteProfileInfoArray(true, list);
        stream.EndArray(outer);
        return Corvex::NarrowString(stream.GetData(), stream.GetSize());
    }

    Corvex::TestClock clock;
    Corvex::NetworkManagerInternal* manager = nullptr;
};

} // namespace AccountTest
