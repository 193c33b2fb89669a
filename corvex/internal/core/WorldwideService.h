#pragma once
// The service's entry points: the login service, which sends every server
// call and runs as a job on the service driver, and the extension service.
// The hooks do nothing; the two message hooks answer false.
// A skeleton: the manager constructs it in its place; the calls, the HTTP
// context and the long poll come with the login service.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/CallManager.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class WorldwideLoginService final : public AsyncJob {
public:
    explicit WorldwideLoginService(const NetworkSettings& settings)
        : AsyncJob("WorldwideLoginService"), m_settings(settings)
    {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }
    const NetworkSettings& GetSettings() const { return m_settings; }

private:
    const NetworkSettings& m_settings; // the manager's copy
};

class WorldwideExtensionService final : public NetworkMemoryPool {};

class WorldwideService final : public NetworkMemoryPool {
public:
    explicit WorldwideService(const NetworkSettings& settings) : m_login(settings) {}

    WorldwideCallManager& GetCallManager() { return m_callManager; }

    WorldwideLoginService& GetLoginService() { return m_login; }
    WorldwideExtensionService& GetExtensionService() { return m_extension; }

    // The server call waiting longest: its name and age; empty and 0 when
    // none waits.
    void GetOldestCall(basic_string<char>& name, uint32_t& milliseconds) const
    {
        m_callManager.GetOldestWaitingCall(name, milliseconds);
    }

    void Hook1(int32_t value) { (void)value; }
    void ShutdownHook() {}
    void Hook3() {}
    bool ProcessMessage(int32_t value) { return (void)value, false; }
    bool PreTranslateMessage(int32_t value) { return (void)value, false; }
    void FrameHook() {}

private:
    WorldwideCallManager m_callManager;
    WorldwideLoginService m_login;
    WorldwideExtensionService m_extension;
};

} // namespace Corvex
