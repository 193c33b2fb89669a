#include "corvex/internal/core/WorldwideAccountManagementJobs.h"

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/LoginServiceInterface.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/WorldwideAccountManagementService.h"
#include "corvex/internal/core/WorldwideAccountService.h"

namespace Corvex {

namespace {

// Another job of `self`'s name on `driver` has its call pending or in
// flight (past step 0: the job ends in the Run that reads its reply).
template <typename Job>
bool OtherCallUnderWay(const AsyncJobDriver& driver, const Job& self)
{
    NetworkArray<AsyncJob*> jobs;
    driver.GetJobs(jobs, self.GetName().c_str(), false);
    for (AsyncJob* job : jobs) {
        if (job == &self) continue;
        const auto* other = dynamic_cast<const Job*>(job);
        if (other != nullptr && other->GetStep() != 0) return true;
    }
    return false;
}

} // namespace

// --- create and link --------------------------------------------------------------

WorldwideCreateAccountAsync::WorldwideCreateAccountAsync(int32_t guardLevel, WorldwideAccountService& account,
                                                         const Info& request, const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideCreateAccountAsync", guardLevel, request, builder), m_account(account)
{}

bool WorldwideCreateAccountAsync::OnCallComplete(bool success)
{
    (void)success;
    m_account.ReplaceAccount(m_event.info.account);
    return true;
}

WorldwideLinkAccountAsync::WorldwideLinkAccountAsync(WorldwideAccountService& account, const Info& request,
                                                     const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideLinkAccountAsync", WorldwideCallContext::kGuardLogin, request, builder),
      m_account(account)
{}

bool WorldwideLinkAccountAsync::OnCallComplete(bool success)
{
    (void)success;
    m_event.info.password.Clear();
    m_account.ReplaceAccount(m_event.info.account);
    return true;
}

WorldwideResendEmailValidationAsync::WorldwideResendEmailValidationAsync(const Info& request,
                                                                         const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideResendEmailValidationAsync", WorldwideCallContext::kGuardLogin, request,
                              builder)
{}

// --- app ticket -------------------------------------------------------------------

WorldwideSyncAppIdsAsync::WorldwideSyncAppIdsAsync(LoginServiceInterface* login, const Info& request,
                                                   const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideSyncAppIdsAsync", WorldwideCallContext::kGuardProfile, request, builder),
      m_login(login)
{
    // The ticket is a credential: never in a URL.
    GetCallContext().GetRequest().SetCarriesCredentials();
}

WorldwideSyncAppIdsAsync::~WorldwideSyncAppIdsAsync()
{
    if (m_claimed && m_login != nullptr) m_login->ReleaseAppTicket(GetJobID());
}

bool WorldwideSyncAppIdsAsync::StartCall()
{
    NarrowString ticket;
    if (m_login != nullptr) {
        if (!m_claimed) {
            if (!m_login->ClaimAppTicket(GetJobID())) return false; // a login's ticket is under way
            m_claimed = true;
        }
        if (m_login->GetAppTicket(GetJobID(), ticket) == LoginServiceInterface::kAppTicketWaiting) return false;
        // A refused ticket leaves the text empty: the call still goes and
        // the server decides.
    }
    GetCallContext().GetRequest().SetParam("auth", ticket);
    GetCallContext().MarkPending();
    if (m_claimed) {
        m_login->ReleaseAppTicket(GetJobID());
        m_claimed = false;
    }
    return true;
}

// --- terms ------------------------------------------------------------------------

WorldwideGetTermsAndConditionsAsync::WorldwideGetTermsAndConditionsAsync(WorldwideAccountManagementService& service,
                                                                         const Info& request,
                                                                         const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideGetTermsAndConditionsAsync", WorldwideCallContext::kGuardConnection, request,
                              builder),
      m_service(service)
{}

bool WorldwideGetTermsAndConditionsAsync::OnCallComplete(bool success)
{
    if (success && m_event.info.result == 0) m_service.SetTerms(m_event.info.terms);
    return true;
}

// --- profiles ---------------------------------------------------------------------

WorldwideIsProfileAvailableAsync::WorldwideIsProfileAvailableAsync(const Info& request, const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideIsProfileAvailableAsync", WorldwideCallContext::kGuardLogin, request, builder)
{}

WorldwideCreateProfileAsync::WorldwideCreateProfileAsync(const Info& request, const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideCreateProfileAsync", WorldwideCallContext::kGuardLogin, request, builder)
{}

WorldwideDeleteProfileAsync::WorldwideDeleteProfileAsync(WorldwideAccountService& account, const Info& request,
                                                         const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideDeleteProfileAsync", WorldwideCallContext::kGuardLogin, request, builder),
      m_account(account)
{}

bool WorldwideDeleteProfileAsync::OnCallComplete(bool success)
{
    (void)success;
    m_account.RemoveDeletedProfile(m_event.info); // dispatches the event
    return false;
}

WorldwideRenameProfileAsync::WorldwideRenameProfileAsync(WorldwideAccountService& account, const Info& request,
                                                         const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideRenameProfileAsync", WorldwideCallContext::kGuardLogin, request, builder),
      m_account(account)
{}

bool WorldwideRenameProfileAsync::OnCallComplete(bool success)
{
    if (success && m_event.info.result == 0) m_account.RenameProfile(m_event.info);
    return true;
}

// --- password and details ---------------------------------------------------------

WorldwideChangePasswordAsync::WorldwideChangePasswordAsync(AsyncJobDriver& driver, const Info& request,
                                                           const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideChangePasswordAsync", WorldwideCallContext::kGuardLogin, request, builder),
      m_driver(driver)
{}

bool WorldwideChangePasswordAsync::StartCall()
{
    if (OtherCallUnderWay(m_driver, *this)) return false;
    GetCallContext().MarkPending();
    return true;
}

bool WorldwideChangePasswordAsync::OnCallComplete(bool success)
{
    (void)success;
    m_event.info.password.Clear();
    m_event.info.newPassword.Clear();
    return true;
}

WorldwideGetAccountDetailsAsync::WorldwideGetAccountDetailsAsync(const Info& request, const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideGetAccountDetailsAsync", WorldwideCallContext::kGuardLogin, request, builder)
{}

WorldwideSetAccountDetailsAsync::WorldwideSetAccountDetailsAsync(AsyncJobDriver& driver, const Info& request,
                                                                 const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideSetAccountDetailsAsync", WorldwideCallContext::kGuardLogin, request, builder),
      m_driver(driver)
{}

bool WorldwideSetAccountDetailsAsync::StartCall()
{
    if (OtherCallUnderWay(m_driver, *this)) return false;
    GetCallContext().MarkPending();
    return true;
}

WorldwideRequestPasswordResetAsync::WorldwideRequestPasswordResetAsync(const Info& request,
                                                                       const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideRequestPasswordResetAsync", WorldwideCallContext::kGuardNone, request, builder)
{}

} // namespace Corvex
