#pragma once
// The registry of the online client's server calls. Every call of a live
// service job registers itself here (in registration order) and leaves when
// its job is destroyed; the login service sends the first call that waits,
// one at a time, and stores the outcome in the call.
//
// Main thread only.
#include <cstdint>
#include <list>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class CallManager : public NetworkMemoryPool {
public:
    // One server call.
    class Call {
    public:
        enum State : int32_t {
            kNotStarted = 0,
            kStarted = 1,   // waiting for its reply (queued or sent)
            kCompleted = 2, // succeeded
            kFailed = 3,    // failed or cancelled
        };
        // Kinds of completion: kind 0 records its value as the result code,
        // kind 2 an HTTP status (also recorded), kind 3 success.
        static constexpr int32_t kCompleteFailed = 0;
        static constexpr int32_t kCompleteHttpStatus = 2;
        static constexpr int32_t kCompleteSucceeded = 3;

        // Registers with `manager` (none when null: such a call is never
        // sent).
        explicit Call(CallManager* manager);
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        // Unregisters.
        virtual ~Call();

        // Stamps the start with the millisecond clock and waits (state 1).
        void Start();
        void Complete(int32_t kind, int32_t value);
        // Completes as failed with -2.
        void Cancel();

        int32_t GetState() const { return m_state; }
        bool IsWaiting() const { return m_state == kStarted; }
        // Milliseconds since Start (low 32 bits of the clock, wrap-safe).
        uint32_t GetAgeMS() const;
        const NarrowString& GetName() const { return m_name; }
        void SetName(const NarrowString& name) { m_name = name; }
        CallManager* GetManager() const { return m_manager; }
        ResultInfo& GetResult() { return m_result; }
        const ResultInfo& GetResult() const { return m_result; }
        // A process-unique number, so a sender can tell whether the call it
        // sent is still registered.
        uint32_t GetCallID() const { return m_callId; }

    private:
        friend class CallManager;

        uint32_t m_startTime = 0;
        NarrowString m_name;
        CallManager* m_manager = nullptr;
        ResultInfo m_result;
        int32_t m_state = kNotStarted;
        uint32_t m_callId;
    };

    CallManager() = default;
    CallManager(const CallManager&) = delete;
    CallManager& operator=(const CallManager&) = delete;
    // Forgets the calls still registered (they are not deleted; they stop
    // pointing at this manager).
    virtual ~CallManager();

    void Register(Call* call);
    void Unregister(Call* call);

    // The first waiting call in registration order (the next to send), or
    // null.
    Call* GetNextWaitingCall() const;
    // The waiting call with the greatest age; false, name empty and 0 when
    // none waits.
    bool GetOldestWaitingCall(NarrowString& name, uint32_t& milliseconds) const;
    // The registered call with this number, or null.
    Call* FindCall(uint32_t callId) const;
    // Cancels every waiting call; returns how many.
    int32_t CancelAllCalls();
    uint32_t GetCallCount() const { return static_cast<uint32_t>(m_calls.size()); }

private:
    std::list<Call*> m_calls; // registration order
};

class WorldwideCallManager final : public CallManager {};

} // namespace Corvex
