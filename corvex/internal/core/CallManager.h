#pragma once
// The registry of the online client's server calls. Every call of a live
// web job registers itself here (in registration order) and leaves when its
// job is destroyed, so the list holds every web job that exists. The login
// service sends the first pending call, one at a time, and stores the
// outcome in the call; the job reads it on a later step.
//
// Call states: 0 idle, 1 pending (waiting to be sent or for its reply), 2
// replied (a reply text is stored), 3 finished without a usable reply (a
// result code or a failure text is stored).
//
// Main thread only: the long-poll thread never touches the list.
#include <cstdint>
#include <list>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// Call result codes set by the frame's guards (the other codes are in
// Event.h: -2 cancelled, -3 no reply, -4 unavailable, -5 not authorised,
// -8 a reply that did not parse).
inline constexpr int32_t kResultNotConnected = -9;
inline constexpr int32_t kResultNotLoggedIn = -10;
inline constexpr int32_t kResultNoProfile = -11;

class WorldwideCallContext;

class CallManager : public NetworkMemoryPool {
public:
    // One server call.
    class Call {
    public:
        enum State : int32_t {
            kIdle = 0,
            kPending = 1,
            kReplied = 2,
            kFinished = 3,
        };
        // Kinds of SetResult: kind 0 finishes with the given code, kind 3
        // stores a reply, any other kind finishes and leaves the code.
        static constexpr int32_t kResultKindCode = 0;
        static constexpr int32_t kResultKindHttpStatus = 2;
        static constexpr int32_t kResultKindReplied = 3;

        // Registers at the end of `owner`'s list (none when null: such a
        // call is never sent). Name empty, start time 0, state 0.
        explicit Call(CallManager* owner);
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        // State 0; both result values -1.
        virtual void Reset();
        // Finishes with code -2; true.
        virtual bool Cancel();
        virtual void LogFailure(const char* text) const = 0;
        // Unregisters.
        virtual ~Call();
        virtual void SetResult(int32_t kind, int32_t code);

        int32_t GetState() const { return m_state; }
        bool IsPending() const { return m_state == kPending; }
        // When the call was last marked pending (low 32 bits of GetTimeMS).
        uint32_t GetStartTime() const { return m_startTime; }
        // Milliseconds since the start time (wrap-safe).
        uint32_t GetAgeMS() const;
        const NarrowString& GetName() const { return m_name; }
        void SetName(const NarrowString& name) { m_name = name; }
        CallManager* GetOwner() const { return m_owner; }
        ResultInfo& GetResult() { return m_result; }
        const ResultInfo& GetResult() const { return m_result; }
        // A process-unique number: a sender that kept it can tell its call
        // from a later one that happens to reuse the address.
        uint32_t GetCallID() const { return m_callId; }

    protected:
        void SetPending(uint32_t startTime)
        {
            m_startTime = startTime;
            m_state = kPending;
        }

    private:
        friend class CallManager;

        uint32_t m_startTime = 0;
        NarrowString m_name;
        CallManager* m_owner = nullptr;
        ResultInfo m_result;
        int32_t m_state = kIdle;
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

    // Logs "CallManager - terminating all server calls in progress (%d in
    // progress)" with the number of calls in the list (any state), then
    // cancels every pending call.
    void TerminateAllCalls();
    // Among the pending calls the one that has waited longest: its wait
    // and name; empty and 0 when none is pending.
    void GetLongestPendingCall(NarrowString& name, uint32_t& milliseconds) const;
    uint32_t GetCallCount() const { return static_cast<uint32_t>(m_calls.size()); }

protected:
    Call* FirstPendingCall() const;
    bool Contains(const Call* call) const;

private:
    std::list<Call*> m_calls; // registration order
};

class WorldwideCallManager final : public CallManager {
public:
    // The first pending call in list order, or null.
    WorldwideCallContext* GetNextPendingCall() const;
    // Whether the context is still in the list.
    bool HasCall(const WorldwideCallContext* context) const;
};

} // namespace Corvex
