#pragma once
// The four web jobs of the account's session, which the login service makes
// for the account service:
//
// | job                           | name                   | guard | path                          |
// | WorldwideLoginAsync           | "LoginAsync"           | 0     | "/game/login/login" (account  |
// |                               |                        |       | name) or ".../platformlogin"  |
// | WorldwideSelectProfileAsync   | "SelectProfileAsync"   | 2     | "/game/login/selectProfile"   |
// | WorldwideDeselectProfileAsync | "DeselectProfileAsync" | 1     | "/game/login/deselectProfile" |
// | WorldwideLogoutAsync          | "LogoutAsync"          | 1     | "/game/login/logout"          |
//
// The login reply: [result, session ID, account, profiles, a 32-bit value,
// a wide text, avatar categories, client settings, select-profile record];
// the select-profile record: [result, profile, relationships, match
// statistics, clan, clan offers, a narrow text]; deselect and logout:
// [result]. The login's reply carries the session ID, so its call logs no
// reply text.
//
// A login or selection whose reply selects a profile primes the other
// services with the select-profile record (PrimeSelectedProfile): the
// profile's statistics, its eight relationship lists, its clan and the
// pending clan offers, and a statistics event for it.
//
// The password of an account-name login lives in the job only until its
// request is built: the record the job dispatches, and every copy made of
// it, carries none; the request holding it is emptied once the call ends.
// Names from the reply reach log lines bounded and without control
// characters.
//
// Main thread only (the manager's main driver).
#include <cstdint>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

class NetworkManagerInternal;
class WorldwideLoginService;

// The select-profile reply record, read on its own and inside the login
// reply.
struct SelectProfileReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    ProfileInfo profile;
    RelationshipLists relationships;
    NetworkArray<MatchStats> stats;
    ClanInfoFull clan;
    NetworkArray<ClanOfferInfo> clanOffers;
    NarrowString text;
};

struct LoginReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NarrowString sessionId;
    AccountInfo account;
    NetworkArray<ProfileInfo> profiles;
    int32_t value32 = 0;
    WideString wideText;
    NetworkArray<AvatarCategory> avatarCategories;
    NetworkArray<ClientSettingItem> clientSettings;
    SelectProfileReply selected;
};

// Priming with a select-profile record whose profile is the one selected:
// the profile's statistics into the user-stats cache, the relationship
// lists (kinds 3, 1, 4, 5, 6 from the record, 2 from the clan's members
// but the owner) into the relationship service, the clan ID into the
// account service, the clan and its offers into the clan service, then a
// LeaderboardGetUserStatsEvent (result 0) to the listeners.
void PrimeSelectedProfile(NetworkManagerInternal& manager, const SelectProfileReply& record);

class WorldwideLoginAsync final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    // Steps: 0 ask for the ticket, 1 wait for it, 2 account-name login,
    // 3 the call is out.
    static constexpr int32_t kStepRequestTicket = 0;
    static constexpr int32_t kStepWaitForTicket = 1;
    static constexpr int32_t kStepAccountName = 2;
    static constexpr int32_t kStepCall = 3;

    // A non-empty password in the record's account selects the
    // account-name login; otherwise the login goes with the platform ticket.
    WorldwideLoginAsync(WorldwideLoginService& login, const AccountLoginEvent::Info& info);
    bool Run() override;
    int32_t GetStep() const { return m_step; }
    bool IsPlatformLogin() const { return m_platformLogin; }
    const AccountLoginEvent& GetEvent() const { return m_event; }

private:
    void AddClientFields(HttpURLBuilder& request) const;
    void Finish();

    WorldwideLoginService& m_login;
    AccountLoginEvent m_event;
    int32_t m_step = 0;
    bool m_platformLogin = false;
};

class WorldwideSelectProfileAsync final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    WorldwideSelectProfileAsync(WorldwideLoginService& login, const AccountSelectProfileEvent::Info& info);
    bool Run() override;

private:
    WorldwideLoginService& m_login;
    int32_t m_step = 0;
    AccountSelectProfileEvent m_event;
};

class WorldwideDeselectProfileAsync final : public WorldwideSimpleEventJob<AccountDeselectProfileEvent> {
public:
    WorldwideDeselectProfileAsync(WorldwideLoginService& login, const AccountSelectProfileEvent::Info& selection);

protected:
    // Hands the event to the account service, which dispatches it.
    bool OnCallComplete(bool success) override;

private:
    WorldwideLoginService& m_login;
};

class WorldwideLogoutAsync final : public WorldwideSimpleEventJob<AccountLogoutEvent> {
public:
    WorldwideLogoutAsync(WorldwideLoginService& login, const AccountLogoutEvent::Info& logout,
                         const AccountSelectProfileEvent::Info& selection);

protected:
    // Whatever the reply: deselects locally, ends the session; the event
    // is dispatched.
    bool OnCallComplete(bool success) override;

private:
    WorldwideLoginService& m_login;
    AccountSelectProfileEvent::Info m_selection;
};

} // namespace Corvex
