#pragma once
// What the online client's runtime asks of the login service, which lives
// in the web-service library above it (corvex_worldwide): the job factories
// of the account's session and the connection state. The login service is
// itself a job that never finishes; the manager's third driver runs it once
// per DispatchEvents.
//
// The web-service library installs a maker (SetLoginServiceMaker) before
// the manager is created; without one the manager has no login service,
// and the account service answers its operations with "service
// unavailable" (-4) events.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class NetworkManager;
class WorldwideCallManager;
struct NetworkSettings;
struct LobbyAddress;

class LoginServiceInterface : public AsyncJob {
public:
    explicit LoginServiceInterface(const char* name) : AsyncJob(name) {}
    ~LoginServiceInterface() override = default;

    // Each returns a new job (empty when it cannot be made), which the
    // account service adds to the manager's main driver.
    virtual OwningPtr<AsyncJob> CreateLoginAsync(int32_t flags) = 0;
    virtual OwningPtr<AsyncJob> CreateLoginAsync(const WideString& accountName, const WideString& password) = 0;
    virtual OwningPtr<AsyncJob> CreateSelectProfileAsync(const WideString& profileName) = 0;
    virtual OwningPtr<AsyncJob> CreateDeselectProfileAsync(const AccountSelectProfileEvent::Info& selection) = 0;
    // `selection`: the selected profile's record (profile ID -1 when none),
    // deselected locally when the logout completes.
    virtual OwningPtr<AsyncJob> CreateLogoutAsync(const AccountLogoutEvent::Info& logout,
                                                  const AccountSelectProfileEvent::Info& selection) = 0;
    // True while a session exists.
    virtual bool IsConnected() const = 0;

    // The platform's app ticket for a user other than the platform login,
    // which shares the ticket manager. The user (`owner`: its job ID) claims
    // the manager; a claim is refused (false: ask again on a later frame)
    // while the manager serves anyone else, a login's request included, and
    // a claim that succeeds starts a fresh ticket request. GetAppTicket then
    // answers kAppTicketWaiting until the request settles, kAppTicketReady
    // with the ticket text or kAppTicketNone with an empty text (also for a
    // user that holds no claim). ReleaseAppTicket lets the next user (a
    // login waiting meanwhile) start a request of its own. Without a
    // platform every claim succeeds and no ticket comes.
    static constexpr int32_t kAppTicketWaiting = 0;
    static constexpr int32_t kAppTicketReady = 1;
    static constexpr int32_t kAppTicketNone = 2;
    virtual bool ClaimAppTicket(int32_t owner) { return (void)owner, true; }
    virtual int32_t GetAppTicket(int32_t owner, NarrowString& out)
    {
        (void)owner;
        out.Clear();
        return kAppTicketNone;
    }
    virtual void ReleaseAppTicket(int32_t owner) { (void)owner; }

    // The lobby server this client goes through, which presence broadcasts
    // are compared with; false when there is none.
    virtual bool GetLobbyAddress(LobbyAddress& out) const { return (void)out, false; }
};

// Makes the login service of a manager that is being built; the manager
// owns the result. May return null.
using LoginServiceMaker = LoginServiceInterface* (*)(NetworkManager& manager, const NetworkSettings& settings,
                                                     WorldwideCallManager& calls);
void SetLoginServiceMaker(LoginServiceMaker maker);
LoginServiceMaker GetLoginServiceMaker();

} // namespace Corvex
