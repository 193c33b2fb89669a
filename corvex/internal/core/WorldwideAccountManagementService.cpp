#include "corvex/internal/core/WorldwideAccountManagementService.h"

#include <utility>

#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAccountManagementJobs.h"

namespace Corvex {

namespace {

HttpURLBuilder Request(const char* path)
{
    HttpURLBuilder builder;
    builder.SetPath(NarrowString("/game/accountmanagement/") + path);
    return builder;
}

bool SameText(const WideString& a, const WideString& b)
{
    return a.Length() == b.Length() && a == b;
}

template <typename E>
void PostRefusal(AsyncJobDriver& driver, const char* operationName, const typename E::Info& info)
{
    auto* event = new E;
    event->info = info;
    driver.AddOwnedJob(OwningPtr<AsyncJob>(new PostEventAsync(operationName, OwningPtr<Event>(event))));
}

} // namespace

int32_t WorldwideAccountManagementService::Start(OwningPtr<AsyncJob> job)
{
    if (m_manager == nullptr || !job) return -1;
    return m_manager->GetCallDriver().AddOwnedJob(std::move(job));
}

// --- the account ------------------------------------------------------------------

void WorldwideAccountManagementService::CreateAccount(const CreateAccountInfo& info, bool singleSignOn)
{
    if (m_manager == nullptr) return;
    HttpURLBuilder builder = Request(singleSignOn ? "createSSOAccount" : "createAccount");
    builder.SetParamWString("accountName", info.accountName);
    builder.SetParamWString("password", info.password);
    builder.SetParam("country", GetSteamIPCountry());
    builder.SetParamWString("realName", info.fullName);
    builder.SetParamInt("spamAllowed", info.spamAllowed);
    const int32_t guard = singleSignOn ? WorldwideCallContext::kGuardLogin : WorldwideCallContext::kGuardNone;
    Start(OwningPtr<AsyncJob>(new WorldwideCreateAccountAsync(guard, m_manager->GetAccountService(),
                                                              AccountManagementCreateAccountEvent::Info(), builder)));
}

int32_t WorldwideAccountManagementService::LinkAccount(const WideString& accountName, const WideString& password)
{
    if (m_manager == nullptr) return -1;
    HttpURLBuilder builder = Request("linkSSOAccount");
    builder.SetParamWString("accountName", accountName);
    builder.SetParamWString("password", password);
    builder.SetParam("country", GetSteamIPCountry());
    AccountManagementLinkAccountEvent::Info request;
    request.accountName = accountName;
    request.password = password;
    return Start(OwningPtr<AsyncJob>(new WorldwideLinkAccountAsync(m_manager->GetAccountService(), request, builder)));
}

int32_t WorldwideAccountManagementService::ResendEmailValidation(const WideString& email)
{
    if (m_manager == nullptr) return -1;
    HttpURLBuilder builder = Request("resendSSOEmailValidation");
    builder.SetParamWString("email", email);
    AccountManagementResendEmailValidationEvent::Info request;
    request.email = email;
    return Start(OwningPtr<AsyncJob>(new WorldwideResendEmailValidationAsync(request, builder)));
}

int32_t WorldwideAccountManagementService::SyncAppIds()
{
    if (m_manager == nullptr) return -1;
    HttpURLBuilder builder = Request("syncAppIds");
    builder.SetParam("accountType", "STEAM");
    return Start(OwningPtr<AsyncJob>(new WorldwideSyncAppIdsAsync(m_manager->GetWorldwideService().GetLoginService(),
                                                                  AccountManagementSyncAppIDsEvent::Info(), builder)));
}

// --- terms ------------------------------------------------------------------------

void WorldwideAccountManagementService::SetTerms(const WideString& terms)
{
    m_terms = terms;
    m_termsCached = 1;
}

void WorldwideAccountManagementService::GetTermsAndConditions(WideString& out)
{
    out = m_terms;
    if (m_manager == nullptr) return;
    if (m_manager->GetCallDriver().IsRunning("WorldwideGetTermsAndConditionsAsync")) {
        AccountManagementGetTermsAndConditionsEvent busy;
        busy.info.resultCode = -2;
        m_manager->GetEventDispatcher().Dispatch(busy);
        return;
    }
    if (m_termsCached == 0) {
        Start(OwningPtr<AsyncJob>(new WorldwideGetTermsAndConditionsAsync(
            *this, AccountManagementGetTermsAndConditionsEvent::Info(), Request("getTermsAndConditions"))));
        return;
    }
    AccountManagementGetTermsAndConditionsEvent cached;
    cached.info.result = 0;
    cached.info.terms = m_terms;
    m_manager->GetEventDispatcher().Dispatch(cached);
}

// --- profiles ---------------------------------------------------------------------

int32_t WorldwideAccountManagementService::IsProfileAvailable(const WideString& profileName)
{
    if (m_manager == nullptr) return -1;
    HttpURLBuilder builder = Request("isProfileAvailable");
    builder.SetParamWString("profileName", profileName);
    AccountManagementIsProfileAvailableEvent::Info request;
    request.profileName = profileName;
    return Start(OwningPtr<AsyncJob>(new WorldwideIsProfileAvailableAsync(request, builder)));
}

int32_t WorldwideAccountManagementService::CreateProfile(const WideString& profileName)
{
    if (m_manager == nullptr) return -1;
    WorldwideAccountService& account = m_manager->GetAccountService();
    int32_t refusal = 0;
    AccountInfo info;
    if (!account.IsLoggedIn() || !account.GetAccountInfo(info)) {
        refusal = kCreateProfileNotSignedIn;
    } else {
        for (const LocalProfileInfo& local : info.profiles) {
            if (SameProfileName(local.profile.alias, profileName)) {
                refusal = kCreateProfileNameTaken;
                break;
            }
        }
        if (refusal == 0 && !SameText(m_manager->GetChatService().FilterText(profileName), profileName)) {
            refusal = kCreateProfileNameFiltered;
        }
    }
    if (refusal != 0) {
        AccountManagementCreateProfileEvent::Info refused;
        refused.result = refusal;
        refused.profile.alias = profileName;
        return PostResultEvent<AccountManagementCreateProfileEvent>(
            m_manager->GetCallDriver(), "Corvex::WorldwideAccountManagementService::CreateProfile", refused);
    }
    HttpURLBuilder builder = Request("createProfile");
    builder.SetParamWString("profileName", profileName);
    return Start(
        OwningPtr<AsyncJob>(new WorldwideCreateProfileAsync(AccountManagementCreateProfileEvent::Info(), builder)));
}

int32_t WorldwideAccountManagementService::RefusalFor(const WideString& name, int32_t accountNameResult,
                                                      int32_t selectedResult, bool rename)
{
    WorldwideAccountService& account = m_manager->GetAccountService();
    int32_t refusal = 0;
    AccountInfo info;
    if (account.GetAccountInfo(info) && SameText(info.accountName, name)) {
        refusal = accountNameResult;
    } else if (account.HasSelectedProfile()) {
        LocalProfileInfo selected;
        account.GetLocalProfile(selected); // on failure the reset profile, which compares as such
        if (SameText(selected.profile.alias, name)) refusal = selectedResult;
    }
    if (refusal != 0 && rename)
        NetworkLog("Unable to rename currently selected profile %s", LoggableProfileName(name).c_str());
    if (refusal != 0 && !rename)
        NetworkLog("Unable to delete currently selected profile %s", LoggableProfileName(name).c_str());
    return refusal;
}

void WorldwideAccountManagementService::DeleteProfile(const WideString& profileName)
{
    if (m_manager == nullptr) return;
    AccountManagementDeleteProfileEvent::Info request;
    request.profileName = profileName;
    const int32_t refusal = RefusalFor(profileName, kDeleteProfileAccountName, kDeleteProfileSelected, false);
    if (refusal != 0) {
        request.result = refusal;
        PostRefusal<AccountManagementDeleteProfileEvent>(m_manager->GetCallDriver(), "DeleteProfile", request);
        return;
    }
    HttpURLBuilder builder = Request("deleteProfile");
    builder.SetParamWString("profileName", profileName);
    Start(OwningPtr<AsyncJob>(new WorldwideDeleteProfileAsync(m_manager->GetAccountService(), request, builder)));
}

void WorldwideAccountManagementService::RenameProfile(const std::u16string& profileName, const std::u16string& newName)
{
    if (m_manager == nullptr) return;
    const WideString oldName(profileName.c_str(), static_cast<uint32_t>(profileName.size()));
    const WideString wideNewName(newName.c_str(), static_cast<uint32_t>(newName.size()));
    AccountManagementRenameProfileEvent::Info request;
    request.oldName = oldName;
    const int32_t refusal = RefusalFor(oldName, kRenameProfileAccountName, kRenameProfileSelected, true);
    if (refusal != 0) {
        request.newName = wideNewName;
        request.result = refusal;
        PostRefusal<AccountManagementRenameProfileEvent>(m_manager->GetCallDriver(), "RenameProfile", request);
        return;
    }
    // The new name goes into the request only: the record the rename
    // update gets carries the profile the server returns.
    HttpURLBuilder builder = Request("renameProfile");
    builder.SetParamWString("profileName", oldName);
    builder.SetParamWString("newName", wideNewName);
    Start(OwningPtr<AsyncJob>(new WorldwideRenameProfileAsync(m_manager->GetAccountService(), request, builder)));
}

// --- password and details ---------------------------------------------------------

void WorldwideAccountManagementService::ChangePassword(const WideString& password, const WideString& newPassword)
{
    if (m_manager == nullptr) return;
    HttpURLBuilder builder = Request("changePassword");
    builder.SetParamWString("password", password);
    builder.SetParamWString("newPassword", newPassword);
    AccountManagementChangePasswordEvent::Info request;
    request.password = password;
    request.newPassword = newPassword;
    Start(OwningPtr<AsyncJob>(new WorldwideChangePasswordAsync(m_manager->GetCallDriver(), request, builder)));
}

void WorldwideAccountManagementService::GetAccountDetails(const AccountDetails& details)
{
    if (m_manager == nullptr) return;
    AccountManagementGetAccountDetailsEvent::Info request;
    request.details = details;
    if (m_manager->GetCallDriver().IsRunning("WorldwideGetAccountDetailsAsync")) {
        AccountManagementGetAccountDetailsEvent busy;
        busy.info.resultCode = -2;
        m_manager->GetEventDispatcher().Dispatch(busy);
        return;
    }
    Start(OwningPtr<AsyncJob>(new WorldwideGetAccountDetailsAsync(request, Request("getAccountDetails"))));
}

void WorldwideAccountManagementService::SetAccountDetails(const AccountDetails& details)
{
    if (m_manager == nullptr) return;
    HttpURLBuilder builder = Request("setAccountDetails");
    builder.SetParamWString("email", details.email);
    AccountManagementSetAccountDetailsEvent::Info request;
    request.details = details;
    Start(OwningPtr<AsyncJob>(new WorldwideSetAccountDetailsAsync(m_manager->GetCallDriver(), request, builder)));
}

int32_t WorldwideAccountManagementService::RequestPasswordReset(const WideString& email)
{
    if (m_manager == nullptr) return -1;
    HttpURLBuilder builder = Request("requestPasswordReset");
    builder.SetParamWString("email", email);
    return Start(OwningPtr<AsyncJob>(
        new WorldwideRequestPasswordResetAsync(AccountManagementRequestPasswordResetEvent::Info(), builder)));
}

} // namespace Corvex
