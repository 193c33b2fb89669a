#include "corvex/internal/service/worldwide/WorldwideLoginService.h"

#include <chrono>
#include <thread>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/UrlBuilder.h"

namespace Corvex {

WorldwideLoginService::LongPoller::LongPoller(const NarrowString* address, WorldwideHttpTransport* transport,
                                              NetworkMutex& mutex)
    : m_address(address), m_transport(transport), m_mutex(mutex)
{}

WorldwideLoginService::LongPoller::~LongPoller()
{
    // The driver base deletes the request still listed.
}

void WorldwideLoginService::LongPoller::ThreadFunction(Corvex::Thread& thread)
{
    NetworkLog("Corvex::WorldwideLoginService::LongPoller::ThreadFunction - Entering network thread function...");
    // The rest between steps ends at the stop: a process that quits does
    // not wait up to a rest for this thread.
    while (!thread.IsStopRequested()) {
        Step();
        thread.PauseUnlessStopped(kStepSleepMs);
    }
    NetworkLog(
        "Corvex::WorldwideLoginService::LongPoller::ThreadFunction - Returning from the network thread function...");
}

// Takes no lock itself: Step and ReadSession call it with the mutex held. The list stores a copy,
// so m_result is free for the next poll.
void WorldwideLoginService::LongPoller::Queue(const HttpResponse& result)
{
    m_queue.push_back(result);
}

void WorldwideLoginService::LongPoller::Step()
{
    NetworkMutex::ScopedLock hold(m_mutex);
    if (m_requestInFlight < 0) {
        ReadSession();
    } else {
        const uint32_t waited = static_cast<uint32_t>(GetTimeMS()) - m_previousSend;
        const uint64_t limit = (uint64_t{m_settings.missedPollAllowance} + 2) * m_settings.pollTimeoutMs;
        if (waited > limit) {
            // Lost, typically while the machine slept. The request is
            // cancelled, not left to run: it writes into m_result, which
            // the next poll reuses.
            m_result.SetStatus(HttpResponse::kStatusUnavailable);
            Queue(m_result);
            NetworkLog("ProcessLongPollResult: Hibernate disconnected with time %d", static_cast<int>(waited));
            SetSessionID("");
            m_requestInFlight = DeleteJob(m_requestInFlight);
        } else if (!JobExists(m_requestInFlight)) {
            // A reply for an older session is dropped.
            if (!m_sessionId.IsEmpty() && m_sessionId == m_result.UserText()) {
                if (m_result.GetStatus() == 200) {
                    // The acknowledgement waits for the main thread
                    // (Acknowledge), which handles the batch.
                    m_failureCount = 0;
                    Queue(m_result);
                } else if (m_failureCount < m_settings.missedPollAllowance) {
                    ++m_failureCount;
                } else {
                    Queue(m_result);
                    SetSessionID("");
                }
            }
            m_requestInFlight = -1;
        }
    }
    Process();
}

void WorldwideLoginService::LongPoller::ReadSession()
{
    NetworkMutex::ScopedLock hold(m_mutex);
    const uint32_t now = static_cast<uint32_t>(GetTimeMS());
    if (m_sessionId.IsEmpty() || now - m_previousSend <= kSendSpacingMs || m_transport == nullptr) return;
    HttpURLBuilder request;
    request.SetPath("/game/login/readSession");
    request.SetParam("sessionID", m_sessionId);
    request.SetParamInt64("ack", m_acknowledged);
    m_result.Reset();
    // Set after Reset and compared in Step: if the session changes while the poll runs, the texts
    // differ and the reply is dropped.
    m_result.UserText() = m_sessionId;
    OwningPtr<AsyncJob> job = m_transport->CreateRequest(WorldwideHttpTransport::kLongPollHandle, m_address->c_str(),
                                                         MakePostText(request), &m_result, m_settings.pollTimeoutMs);
    // Recorded even when no job was made, so a failed attempt also waits out the spacing before
    // the next one.
    m_previousSend = now;
    if (!job) {
        // No request could be made: a failed poll like any other.
        m_result.SetStatus(HttpResponse::kStatusUnavailable);
        if (m_failureCount < m_settings.missedPollAllowance) {
            ++m_failureCount;
        } else {
            Queue(m_result);
            SetSessionID("");
        }
        return;
    }
    m_requestInFlight = AddOwnedJob(std::move(job));
}

void WorldwideLoginService::LongPoller::SetSessionID(const NarrowString& sessionId)
{
    NetworkMutex::ScopedLock hold(m_mutex);
    m_sessionId = sessionId;
    m_acknowledged = 0;
    m_failureCount = 0;
}

// A poll already in flight keeps the time-out it was created with, but Step measures its waiting
// limit with the new values.
void WorldwideLoginService::LongPoller::SetSettings(const LongPollSettings& settings)
{
    NetworkMutex::ScopedLock hold(m_mutex);
    m_settings = settings;
}

// The session ID stays, so unless it is cleared as well a later Step polls again.
void WorldwideLoginService::LongPoller::CancelRequest()
{
    NetworkMutex::ScopedLock hold(m_mutex);
    if (JobExists(m_requestInFlight)) DeleteJob(m_requestInFlight);
    m_requestInFlight = -1;
}

bool WorldwideLoginService::LongPoller::PopResult(HttpResponse& out)
{
    NetworkMutex::ScopedLock hold(m_mutex);
    if (m_queue.empty()) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

// Stays true after the request has finished, until a Step has judged it.
bool WorldwideLoginService::LongPoller::IsRequestInFlight()
{
    NetworkMutex::ScopedLock hold(m_mutex);
    return m_requestInFlight >= 0;
}

void WorldwideLoginService::LongPoller::Acknowledge(int64_t sequence)
{
    NetworkMutex::ScopedLock hold(m_mutex);
    m_acknowledged = sequence;
}

int64_t WorldwideLoginService::LongPoller::GetAcknowledgedSequence()
{
    NetworkMutex::ScopedLock hold(m_mutex);
    return m_acknowledged;
}

uint32_t WorldwideLoginService::LongPoller::GetFailureCount()
{
    NetworkMutex::ScopedLock hold(m_mutex);
    return m_failureCount;
}

LongPollSettings WorldwideLoginService::LongPoller::GetSettings()
{
    NetworkMutex::ScopedLock hold(m_mutex);
    return m_settings;
}

uint32_t WorldwideLoginService::LongPoller::GetQueuedCount()
{
    NetworkMutex::ScopedLock hold(m_mutex);
    return static_cast<uint32_t>(m_queue.size());
}

} // namespace Corvex
