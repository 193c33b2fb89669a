/*
 * Sends the call manager's waiting calls one at a time and stores each outcome back in its call.
 * Run drives it: it pumps the request driver, then either starts a call or checks whether the
 * current one has ended. A single response buffer and a single set of in-flight fields serve all
 * calls, so a new send must not start until the previous result has been processed. The session,
 * login and profile state decides which calls may go out, and a time-out clears it.
 */
#include "corvex/internal/core/WorldwideLoginService.h"

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceAddress.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

// Both references are kept, so the settings and the call manager must outlive the service. The
// address is worked out once here; later changes to the settings do not reach it.
WorldwideLoginService::WorldwideLoginService(const NetworkSettings& settings, CallManager& callManager)
    : AsyncJob("WorldwideLoginService"), m_settings(settings), m_callManager(callManager),
      m_address(GetServiceAddress(settings)), m_context(true)
{
    NetworkLog("WorldwideLoginService::WorldwideLoginService - initializing");
    // NetworkManager::Create loads the settings' certificates into the
    // context, once.
}

WorldwideLoginService::~WorldwideLoginService()
{
    NetworkLog("WorldwideLoginService::~WorldwideLoginService - uninitializing");
    // The request driver goes before the context (members in reverse), so
    // no request outlives its multi handle.
}

// Pumping first lets a request that ends in this step be processed in the same step. The next call
// then waits for a later step, as only one branch runs.
bool WorldwideLoginService::Run()
{
    m_requestDriver.Process();
    if (!m_callInFlight) {
        SendNextCall();
    } else {
        ProcessServerCommandResult();
    }
    return true;
}

// Only a web-service call can hold the text; for any other kind of call just the code is stored.
void WorldwideLoginService::Fail(CallManager::Call& call, int32_t code, const char* text)
{
    if (auto* context = dynamic_cast<WorldwideCallContext*>(&call)) {
        context->SetFailure(CallManager::Call::kCompleteFailed, code, text);
    } else {
        call.Complete(CallManager::Call::kCompleteFailed, code);
    }
}

void WorldwideLoginService::SendNextCall()
{
    const uint32_t now = static_cast<uint32_t>(GetTimeMS());
    // The unsigned difference survives the clock's wrap: last send 4294967000 and now 200 give 496
    // ms, so the call still waits. m_sentOnce lets the first call go without a wait.
    if (m_sentOnce && now - m_lastSendTime <= kSendIntervalMs) return;
    CallManager::Call* next = m_callManager.GetNextWaitingCall();
    if (next == nullptr) return;

    auto* call = dynamic_cast<WorldwideCallContext*>(next);
    if (call == nullptr) {
        Fail(*next, kResultBadReply, "not a web-service call");
        return;
    }
    // The checks run from the weakest need to the strongest, so the first thing missing names the
    // failure: a profile-level call without a session gets kResultNotConnected. A refused call
    // ends this step but does not restart the send interval.
    const int32_t level = call->GetAccessLevel();
    if (level != WorldwideCallContext::kLevelNone && !IsConnected()) {
        Fail(*call, kResultNotConnected, "We are not connected");
        return;
    }
    if (level >= WorldwideCallContext::kLevelLogin && !m_loggedIn) {
        Fail(*call, kResultNotLoggedIn, "We are not logged in");
        return;
    }
    if (level >= WorldwideCallContext::kLevelProfile && !m_profileSelected) {
        Fail(*call, kResultNoProfile, "No profile selected");
        return;
    }

    HttpURLBuilder& builder = call->GetBuilder();
    AddCommonParameters(builder, m_settings, m_sessionId, level);
    // The buffer is shared by successive calls; what the last reply left must be gone before the
    // new request writes to it.
    m_response.Reset();
    OwningPtr<HttpRequestAsync> request;
    // Set before the request is made, so a failed attempt also holds back the next send.
    m_lastSendTime = now;
    m_sentOnce = true;
    if (!CreateRequest(&m_context, request, HttpContext::kServerCallHandle, m_address.c_str(), builder, &m_response,
                       m_callTimeoutMs)) {
        NetworkLog("WorldwideLoginService::SendNextCall - could not make the request for [%s]",
                   call->GetName().c_str());
        Fail(*call, kResultUnavailable, "could not make the request");
        return;
    }
    m_requestJobId = m_requestDriver.AddOwnedJob(OwningPtr<AsyncJob>(std::move(request)));
    // The ID is kept instead of a pointer because the call may be destroyed while its request is
    // still running.
    m_callId = call->GetCallID();
    m_callInFlight = true;
}

void WorldwideLoginService::ProcessServerCommandResult()
{
    if (m_requestDriver.JobExists(m_requestJobId)) return; // still on the wire
    // Cleared before any early return; otherwise a vanished call would leave the service waiting
    // and block every later send.
    m_callInFlight = false;
    m_requestJobId = -1;

    CallManager::Call* found = m_callManager.FindCall(m_callId);
    auto* call = dynamic_cast<WorldwideCallContext*>(found);
    if (call == nullptr) {
        NetworkLog("ProcessServerCommandResult - Our call context is gone. Perhaps all the calls have been cancelled");
        return;
    }
    // The reply's cookies go with the next requests.
    m_response.ParseHeaderLines(m_context.GetCookies());
    NarrowString body;
    m_response.GetBody(body);
    const int32_t status = m_response.GetStatus();
    // The status and cookies are taken even from a cancelled call; only its result is left alone.
    call->SetHttpStatus(status);
    if (!call->IsWaiting()) return; // cancelled while on the wire

    // A 200 with a failure code falls through to the default case and is stored as a failure with
    // HTTP status 200.
    if (status == 200 && m_response.GetFailureCode() == 0) {
        call->SetResponse(body);
        return;
    }
    switch (status) {
    case 401: call->SetFailure(CallManager::Call::kCompleteFailed, kResultNotAuthorised, body); break;
    case HttpResponse::kStatusUnavailable:
        call->SetFailure(CallManager::Call::kCompleteFailed, kResultUnavailable, body);
        break;
    // A request that has ended with its status still pending is treated as timed out.
    case HttpResponse::kStatusTimedOut:
    case HttpResponse::kStatusPending:
        NetworkLog("ProcessServerCommandResult - call timed out. Disconnecting [%s]", call->GetName().c_str());
        call->SetFailure(CallManager::Call::kCompleteFailed, kResultTimedOut, body);
        // From here on, calls above kLevelNone fail with kResultNotConnected until SetSession
        // supplies a new ID.
        Disconnect();
        break;
    case HttpResponse::kStatusTlsFailure:
        NetworkLog("ProcessServerCommandResult - secure connection refused [%s]", call->GetName().c_str());
        call->SetFailure(CallManager::Call::kCompleteFailed, kResultSecureConnectionFailed,
                         "secure connection refused");
        break;
    case HttpResponse::kStatusPlainHttpRefused:
        NetworkLog("ProcessServerCommandResult - address without TLS refused [%s]", call->GetName().c_str());
        call->SetFailure(CallManager::Call::kCompleteFailed, kResultSecureConnectionFailed, "address without TLS");
        break;
    default: call->SetFailure(CallManager::Call::kCompleteHttpStatus, status, body); break;
    }
}

// Emptying the ID is what makes IsConnected false. A request already running is not stopped, and
// the context's cookies stay.
void WorldwideLoginService::Disconnect()
{
    m_sessionId.Clear();
    m_loggedIn = false;
    m_profileSelected = false;
}

} // namespace Corvex
