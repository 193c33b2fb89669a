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

class WorldwideLoginAsync final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    // A non-empty password in `account` selects the account-name login.
    WorldwideLoginAsync(WorldwideLoginService& login, const AccountLoginEvent::Info& info, const AccountInfo& account);
    bool Run() override;
    int32_t GetStep() const { return m_step; }
    bool IsPlatformLogin() const { return m_platformLogin; }

private:
    void AddClientFields(HttpURLBuilder& request) const;
    void Finish();

    WorldwideLoginService& m_login;
    AccountLoginEvent m_event;
    AccountInfo m_account; // the name and password given; the reply's after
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
