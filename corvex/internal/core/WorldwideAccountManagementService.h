#pragma once
// Corvex::WorldwideAccountManagementService: the account itself rather than
// the sign-in (AccountManagementInterface). Each operation is one web job
// (WorldwideAccountManagementJobs.h) added, owned, to the manager's main
// driver; a few settle at the call against the account service's signed-in
// state:
//
// - CreateProfile posts result 1 signed out (or when the account cannot be
//   read), 3 for a name one of the account's profiles has (case ignored),
//   6 when the chat service's word filter changes the name; the posting
//   job's ID is the request ID;
// - DeleteProfile and RenameProfile refuse the signed-in account's name (5
//   and 8) and the selected profile's alias (4 and 7), logging the name;
//   their refusals carry request ID -1;
// - GetTermsAndConditions answers from the terms cache (filled once by a
//   fetch with result 0, kept for the process's life) and
//   GetAccountDetails refuses a second fetch while one runs (call result
//   -2): both dispatch those answers before they return.
//
// Every call ends in exactly one event; when no job can be made nothing is
// added, no event follows and a request ID is -1.
//
// Owned by NetworkManagerInternal; main thread only.
#include <cstdint>
#include <string>

#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AsyncJob;
class NetworkManagerInternal;

class WorldwideAccountManagementService final : public AccountManagementInterface, public NetworkMemoryPool {
public:
    // The results the service writes itself.
    static constexpr int32_t kCreateProfileNotSignedIn = 1;
    static constexpr int32_t kCreateProfileNameTaken = 3;
    static constexpr int32_t kCreateProfileNameFiltered = 6;
    static constexpr int32_t kDeleteProfileSelected = 4;
    static constexpr int32_t kDeleteProfileAccountName = 5;
    static constexpr int32_t kRenameProfileSelected = 7;
    static constexpr int32_t kRenameProfileAccountName = 8;

    WorldwideAccountManagementService() = default;
    ~WorldwideAccountManagementService() override = default;

    // ---- AccountManagementInterface, in its order.
    void CreateAccount(const CreateAccountInfo& info, bool singleSignOn) override;
    int32_t LinkAccount(const WideString& accountName, const WideString& password) override;
    int32_t ResendEmailValidation(const WideString& email) override;
    int32_t SyncAppIds() override;
    void GetTermsAndConditions(WideString& out) override;
    int32_t IsProfileAvailable(const WideString& profileName) override;
    int32_t CreateProfile(const WideString& profileName) override;
    void DeleteProfile(const WideString& profileName) override;
    void RenameProfile(const std::u16string& profileName, const std::u16string& newName) override;
    void ChangePassword(const WideString& password, const WideString& newPassword) override;
    void GetAccountDetails(const AccountDetails& details) override;
    void SetAccountDetails(const AccountDetails& details) override;
    int32_t RequestPasswordReset(const WideString& email) override;

    // The terms job's result 0: the text is cached for good.
    void SetTerms(const WideString& terms);
    const WideString& GetTerms() const { return m_terms; }
    bool AreTermsCached() const { return m_termsCached != 0; }

    // The manager whose account service, chat service and main driver the
    // operations use (null: every operation does nothing).
    void SetManager(NetworkManagerInternal* manager) { m_manager = manager; }

private:
    // Adds the job, owned, to the main driver; its ID or -1.
    int32_t Start(OwningPtr<AsyncJob> job);
    // The refusal's check shared by DeleteProfile and RenameProfile: the
    // result to refuse with (account name, selected profile), 0 to go on.
    int32_t RefusalFor(const WideString& name, int32_t accountNameResult, int32_t selectedResult, bool rename);

    WideString m_terms;
    uint8_t m_termsCached = 0;
    NetworkManagerInternal* m_manager = nullptr; // owns us
};

} // namespace Corvex
