#pragma once
// The web service's entry points, in construction order: the call manager,
// with which every server call of a live job is registered; the login
// service, which sends those calls and runs as a job on the service driver;
// and the extension service. Destruction runs in reverse.
// The hooks do nothing; the two message hooks answer false.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/CallManager.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideLoginService.h"

namespace Corvex {

class WorldwideExtensionService : public NetworkMemoryPool {
public:
    virtual ~WorldwideExtensionService() = default;
};

class WorldwideService : public NetworkMemoryPool {
public:
    explicit WorldwideService(const NetworkSettings& settings) : m_login(settings, m_callManager) {}
    WorldwideService(const WorldwideService&) = delete;
    WorldwideService& operator=(const WorldwideService&) = delete;
    virtual ~WorldwideService() = default;

    WorldwideCallManager& GetCallManager() { return m_callManager; }

    WorldwideLoginService& GetLoginService() { return m_login; }
    WorldwideExtensionService& GetExtensionService() { return m_extension; }

    // The server call waiting longest: its name and age; empty and 0 when
    // none waits.
    void GetOldestCall(basic_string<char>& name, uint32_t& milliseconds) const
    {
        m_callManager.GetOldestWaitingCall(name, milliseconds);
    }

    virtual void Hook1(int32_t value) { (void)value; }
    virtual void ShutdownHook() {}
    virtual void Hook3() {}
    virtual bool ProcessMessage(int32_t value) { return (void)value, false; }
    virtual bool PreTranslateMessage(int32_t value) { return (void)value, false; }
    virtual void FrameHook() {}

private:
    WorldwideCallManager m_callManager;
    WorldwideLoginService m_login;
    WorldwideExtensionService m_extension;
};

} // namespace Corvex
