#pragma once
// The account-management service's web jobs, one per operation. Each is a
// WorldwideSimpleEventJob for its event whose job name is its class name
// (the service and two of the jobs find running jobs by it on the
// manager's main driver). The operation fills the path and the parameters
// in order; the echoed request fields are already in the record.
//
// | job                                 | guard | path (/game/accountmanagement/...) | parameters                                        |
// | WorldwideCreateAccountAsync         | 0 / 2 | createAccount / createSSOAccount   | accountName, password, country, realName, spamAllowed |
// | WorldwideLinkAccountAsync           | 2     | linkSSOAccount                     | accountName, password, country                    |
// | WorldwideResendEmailValidationAsync | 2     | resendSSOEmailValidation           | email                                             |
// | WorldwideSyncAppIdsAsync            | 3     | syncAppIds                         | accountType = "STEAM", auth (added at the start)  |
// | WorldwideGetTermsAndConditionsAsync | 1     | getTermsAndConditions              |                                                   |
// | WorldwideIsProfileAvailableAsync    | 2     | isProfileAvailable                 | profileName                                       |
// | WorldwideCreateProfileAsync         | 2     | createProfile                      | profileName                                       |
// | WorldwideDeleteProfileAsync         | 2     | deleteProfile                      | profileName                                       |
// | WorldwideRenameProfileAsync         | 2     | renameProfile                      | profileName, newName                              |
// | WorldwideChangePasswordAsync        | 2     | changePassword                     | password, newPassword                             |
// | WorldwideGetAccountDetailsAsync     | 2     | getAccountDetails                  |                                                   |
// | WorldwideSetAccountDetailsAsync     | 2     | setAccountDetails                  | email                                             |
// | WorldwideRequestPasswordResetAsync  | 0     | requestPasswordReset               | email                                             |
//
// Passwords live in the request only while the call needs them: the link
// and password-change jobs empty the echoed passwords of their record
// before the event goes out, so no listener (and no copy of the event)
// carries them.
//
// Main thread only (the manager's main driver).
#include <cstdint>

#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

class AsyncJobDriver;
class LoginServiceInterface;
class WorldwideAccountManagementService;
class WorldwideAccountService;

// Create and link: whatever the result, a returned account with the
// signed-in account's ID replaces the signed-in account record.
class WorldwideCreateAccountAsync final : public WorldwideSimpleEventJob<AccountManagementCreateAccountEvent> {
public:
    // `account` is the manager's and outlives the job.
    WorldwideCreateAccountAsync(int32_t guardLevel, WorldwideAccountService& account, const Info& request,
                                const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAccountService& m_account;
};

class WorldwideLinkAccountAsync final : public WorldwideSimpleEventJob<AccountManagementLinkAccountEvent> {
public:
    WorldwideLinkAccountAsync(WorldwideAccountService& account, const Info& request, const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAccountService& m_account;
};

class WorldwideResendEmailValidationAsync final
    : public WorldwideSimpleEventJob<AccountManagementResendEmailValidationEvent> {
public:
    WorldwideResendEmailValidationAsync(const Info& request, const HttpURLBuilder& builder);
};

// Sends the platform's app ticket. The ticket manager is the platform
// login's too: the job claims it (waiting at step 0 while a login's
// request is out), which starts a fresh request, waits for the ticket,
// adds it as "auth" (empty when the platform refused) and releases the
// manager for the next user. Without a login service no ticket comes.
class WorldwideSyncAppIdsAsync final : public WorldwideSimpleEventJob<AccountManagementSyncAppIDsEvent> {
public:
    // `login` may be null; it outlives the job (the manager's).
    WorldwideSyncAppIdsAsync(LoginServiceInterface* login, const Info& request, const HttpURLBuilder& builder);
    // Releases a claim still held (the driver ends the job early).
    ~WorldwideSyncAppIdsAsync() override;

    bool HoldsTicketClaim() const { return m_claimed; }

protected:
    bool StartCall() override;

private:
    LoginServiceInterface* m_login;
    bool m_claimed = false;
};

// Result 0 fills the service's terms cache.
class WorldwideGetTermsAndConditionsAsync final
    : public WorldwideSimpleEventJob<AccountManagementGetTermsAndConditionsEvent> {
public:
    WorldwideGetTermsAndConditionsAsync(WorldwideAccountManagementService& service, const Info& request,
                                        const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAccountManagementService& m_service;
};

class WorldwideIsProfileAvailableAsync final
    : public WorldwideSimpleEventJob<AccountManagementIsProfileAvailableEvent> {
public:
    WorldwideIsProfileAvailableAsync(const Info& request, const HttpURLBuilder& builder);
};

class WorldwideCreateProfileAsync final : public WorldwideSimpleEventJob<AccountManagementCreateProfileEvent> {
public:
    WorldwideCreateProfileAsync(const Info& request, const HttpURLBuilder& builder);
};

// Hands its record to the account service, which removes the profile on
// result 0 and dispatches the event itself in every case.
class WorldwideDeleteProfileAsync final : public WorldwideSimpleEventJob<AccountManagementDeleteProfileEvent> {
public:
    WorldwideDeleteProfileAsync(WorldwideAccountService& account, const Info& request, const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAccountService& m_account;
};

// Result 0 renames the signed-in account's profile of the old name to the
// profile the server returned.
class WorldwideRenameProfileAsync final : public WorldwideSimpleEventJob<AccountManagementRenameProfileEvent> {
public:
    WorldwideRenameProfileAsync(WorldwideAccountService& account, const Info& request, const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAccountService& m_account;
};

// One at a time: the call starts only while no other job of its name on
// `driver` has its call pending or in flight (the first waiting in the
// driver's list goes first).
class WorldwideChangePasswordAsync final : public WorldwideSimpleEventJob<AccountManagementChangePasswordEvent> {
public:
    // `driver`: the manager's main driver, which runs the job.
    WorldwideChangePasswordAsync(AsyncJobDriver& driver, const Info& request, const HttpURLBuilder& builder);

protected:
    bool StartCall() override;
    bool OnCallComplete(bool success) override;

private:
    AsyncJobDriver& m_driver;
};

class WorldwideGetAccountDetailsAsync final : public WorldwideSimpleEventJob<AccountManagementGetAccountDetailsEvent> {
public:
    WorldwideGetAccountDetailsAsync(const Info& request, const HttpURLBuilder& builder);
};

class WorldwideSetAccountDetailsAsync final : public WorldwideSimpleEventJob<AccountManagementSetAccountDetailsEvent> {
public:
    WorldwideSetAccountDetailsAsync(AsyncJobDriver& driver, const Info& request, const HttpURLBuilder& builder);

protected:
    bool StartCall() override;

private:
    AsyncJobDriver& m_driver;
};

class WorldwideRequestPasswordResetAsync final
    : public WorldwideSimpleEventJob<AccountManagementRequestPasswordResetEvent> {
public:
    WorldwideRequestPasswordResetAsync(const Info& request, const HttpURLBuilder& builder);
};

} // namespace Corvex
