#pragma once
// The login service: it sends every server call of the online client. Each
// pump it advances its own HTTP request, and when no call is in flight it
// sends the first waiting call of the call manager (more than 500 ms after
// the previous send), with the common parameters added, as one HTTPS
// request on the context's server-call handle with a 20 s time-out; when
// the request ends it stores the outcome in the call.
//
// Calls that carry the session id go as POST with a form body (the URL
// builder decides), so the id never appears in a URL.
//
// Result codes it records: -3 timed out (and the service disconnects), -4
// unavailable (HTTP 503 or a failed transfer), -5 not authorised (HTTP
// 401), kResultSecureConnectionFailed when the TLS handshake or the address
// was refused, the HTTP status (completion kind 2) for any other status
// than 200 or a reply carrying a failure code; -9, -10 and -11 when a call
// needs a connection, a login or a profile that the service does not have.
//
// Runs as a job on the manager's service driver, on the main thread.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/CallManager.h"
#include "corvex/internal/core/HttpContext.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

struct NetworkSettings;

inline constexpr int32_t kResultNotConnected = -9;
inline constexpr int32_t kResultNotLoggedIn = -10;
inline constexpr int32_t kResultNoProfile = -11;
// The TLS handshake failed (certificate refused) or the address was not a
// secure one: not the same as a service that is down.
inline constexpr int32_t kResultSecureConnectionFailed = -13;

class WorldwideLoginService final : public AsyncJob {
public:
    static constexpr uint32_t kSendIntervalMs = 500;
    static constexpr uint32_t kCallTimeoutMs = 20000;

    // The endpoint comes from the settings block (ServiceAddress.h); the
    // context verifies certificates against the authorities that
    // NetworkManager::Create loads into it from the settings block.
    WorldwideLoginService(const NetworkSettings& settings, CallManager& callManager);
    ~WorldwideLoginService() override;

    // Pumps the request in flight, then sends the next call or processes
    // the result of the one in flight. Always true.
    bool Run() override;

    void SendNextCall();
    void ProcessServerCommandResult();

    // The connection state the calls' access levels are checked against;
    // the login calls set it.
    void SetSession(const NarrowString& sessionId) { m_sessionId = sessionId; }
    void SetLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }
    void SetProfileSelected(bool selected) { m_profileSelected = selected; }
    bool IsConnected() const { return !m_sessionId.IsEmpty(); }
    const NarrowString& GetSessionID() const { return m_sessionId; }
    // Forgets the session, the login and the profile.
    void Disconnect();

    const NetworkSettings& GetSettings() const { return m_settings; }
    HttpContext& GetHttpContext() { return m_context; }
    const NarrowString& GetAddress() const { return m_address; }
    void SetAddress(const NarrowString& address) { m_address = address; }
    bool IsCallInFlight() const { return m_callInFlight; }
    // The time-out of each call's request (20 s unless a test or developer
    // shortens it).
    void SetCallTimeoutMs(uint32_t milliseconds) { m_callTimeoutMs = milliseconds; }

private:
    void Fail(CallManager::Call& call, int32_t code, const char* text);

    const NetworkSettings& m_settings; // the manager's copy
    CallManager& m_callManager;
    NarrowString m_address;
    HttpContext m_context;
    AsyncJobDriver m_requestDriver; // this service's HTTP requests
    HttpResponse m_response;        // of the call in flight
    bool m_callInFlight = false;
    uint32_t m_callId = 0;       // the call in flight
    int32_t m_requestJobId = -1; // its request
    uint32_t m_lastSendTime = 0; // ms, low 32 bits
    bool m_sentOnce = false;
    uint32_t m_callTimeoutMs = kCallTimeoutMs;
    NarrowString m_sessionId;
    bool m_loggedIn = false;
    bool m_profileSelected = false;
};

} // namespace Corvex
