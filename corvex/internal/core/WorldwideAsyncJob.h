#pragma once
// The context of one server call and the job base that owns it.
//
// A service operation makes a job that derives from AsyncJob and from
// WorldwideAsyncJob. The WorldwideAsyncJob part owns the call's
// WorldwideCallContext, which is registered with the call manager of the
// manager's WorldwideService from the job's construction to its
// destruction. The job fills the context's URL builder, starts the call,
// and on later steps waits until the login service has completed it with
// the server's reply (or a failure), then reads the reply.
#include <cstdint>

#include "corvex/internal/core/CallManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"

namespace Corvex {

// The call manager of the current network manager's service; null when no
// manager exists.
CallManager* GetServiceCallManager();

class WorldwideCallContext : public CallManager::Call, public NetworkMemoryPool {
public:
    // Access levels: what the login service requires before it sends.
    static constexpr int32_t kLevelNone = 0;       // may go without a connection
    static constexpr int32_t kLevelConnection = 1; // a connection
    static constexpr int32_t kLevelLogin = 2;      // a login
    static constexpr int32_t kLevelProfile = 3;    // a selected profile

    // Registers with `manager` (the service's call manager by default).
    explicit WorldwideCallContext(CallManager* manager = GetServiceCallManager());

    HttpURLBuilder& GetBuilder() { return m_builder; }
    const HttpURLBuilder& GetBuilder() const { return m_builder; }
    int32_t GetAccessLevel() const { return m_accessLevel; }
    void SetAccessLevel(int32_t level) { m_accessLevel = level; }

    // The server's reply: the call succeeded with this body.
    void SetResponse(const NarrowString& body);
    // The call failed: `kind` and `value` as CallManager::Call::Complete,
    // `text` the reason (a reply body, a transfer error) kept for the log.
    void SetFailure(int32_t kind, int32_t value, const NarrowString& text);
    const NarrowString& GetResponse() const { return m_response; }
    const NarrowString& GetFailureText() const { return m_failureText; }
    // The HTTP status of the reply; 0 until one arrived.
    int32_t GetHttpStatus() const { return m_httpStatus; }
    void SetHttpStatus(int32_t status) { m_httpStatus = status; }

    // "WorldwideCallContext::LogFailure - <call name> : <text>".
    void LogFailure(const char* text) const;

private:
    NarrowString m_response;
    NarrowString m_failureText;
    int32_t m_httpStatus = 0;
    HttpURLBuilder m_builder;
    int32_t m_accessLevel = kLevelNone;
};

class WorldwideAsyncJob : public NetworkMemoryPool {
public:
    // `name` null keeps the context's empty name; `jobId` goes into the
    // result record (cache fetch jobs pass -1).
    WorldwideAsyncJob(const char* name, int32_t accessLevel, int32_t jobId,
                      CallManager* manager = GetServiceCallManager());
    WorldwideAsyncJob(const WorldwideAsyncJob&) = delete;
    WorldwideAsyncJob& operator=(const WorldwideAsyncJob&) = delete;
    // Deletes the context, which unregisters the call.
    virtual ~WorldwideAsyncJob() = default;

    WorldwideCallContext& GetCallContext() { return *m_context; }
    const WorldwideCallContext& GetCallContext() const { return *m_context; }

private:
    OwningPtr<WorldwideCallContext> m_context;
};

} // namespace Corvex
