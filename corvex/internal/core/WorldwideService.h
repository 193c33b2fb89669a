#pragma once
// The web service's entry points, in construction order: the call manager,
// with which every server call of a live job is registered; the login
// service, which sends those calls (made by the maker the web-service
// library installs, LoginServiceInterface.h; none without it); and the
// extension service. Destruction runs in reverse.
// The hooks do nothing; the two message hooks answer false.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/CallManager.h"
#include "corvex/internal/core/LoginServiceInterface.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class HttpURLBuilder;

// Makes the jobs of extension calls (ExtensionInternal.h).
class WorldwideExtensionService : public NetworkMemoryPool {
public:
    virtual ~WorldwideExtensionService() = default;
    // A new WorldwideCallExtensionAsync; empty when the name is refused or
    // the job cannot be made.
    virtual OwningPtr<AsyncJob> CreateCallExtensionJob(const NarrowString& extensionName,
                                                       const HttpURLBuilder& parameters, int32_t userValue);
};

class WorldwideService : public NetworkMemoryPool {
public:
    WorldwideService() = default;
    WorldwideService(const WorldwideService&) = delete;
    WorldwideService& operator=(const WorldwideService&) = delete;
    virtual ~WorldwideService() = default;

    // Makes the login service with the installed maker (the manager's
    // constructor, once the manager's members exist).
    void CreateLoginService(NetworkManager& manager, const NetworkSettings& settings)
    {
        if (LoginServiceMaker maker = GetLoginServiceMaker()) {
            m_login = OwningPtr<LoginServiceInterface>(maker(manager, settings, m_callManager));
        }
    }
    // Deletes the login service before anything it uses goes (the
    // manager's destructor).
    void DestroyLoginService() { m_login.Reset(); }

    WorldwideCallManager& GetCallManager() { return m_callManager; }
    // Null without an installed maker.
    LoginServiceInterface* GetLoginService() { return m_login.Get(); }
    WorldwideExtensionService& GetExtensionService() { return m_extension; }

    // The server call waiting longest: its name and age; empty and 0 when
    // none waits.
    void GetOldestCall(basic_string<char>& name, uint32_t& milliseconds) const
    {
        m_callManager.GetLongestPendingCall(name, milliseconds);
    }

    virtual void Hook1(int32_t value) { (void)value; }
    virtual void ShutdownHook() {}
    virtual void Hook3() {}
    virtual bool ProcessMessage(int32_t value) { return (void)value, false; }
    virtual bool PreTranslateMessage(int32_t value) { return (void)value, false; }
    virtual void FrameHook() {}

private:
    WorldwideCallManager m_callManager;
    OwningPtr<LoginServiceInterface> m_login;
    WorldwideExtensionService m_extension;
};

} // namespace Corvex
