#pragma once
// AnimPlayState: one motion being played by a model instance, walking a
// small state machine driven by the frame's time step:
//   0 new         -> start delay at the next update
//   1 restart     -> playing at the next update
//   2 exit asked  -> exit delay at the next update
//   3 start delay -> 4 transition in -> 5 playing (<-> 6 loop delay)
//   7 exit delay  -> 8 transition out -> 9 finished
// Any other code becomes 9 at the next update. Comparisons are exactly as
// the timers need them: the start and transition-in waits end when the
// timer reaches the wait (<=), the loop pause only once the timer passes it
// (<), the exit delay and fade-out while the timer is below them.
//
// Weight: what the pose evaluator takes of the play state. A motion does
// not fade in by weight; the one that leaves falls from 1 to 0 over its
// transition-out time and the next play state takes the remainder.
//
// An exit request survives a loop pause: a looping motion that enters its
// loop delay while it waits out its exit delay goes on to the fade-out when
// the pause ends, not back to Playing.
//
// Memory: play states come from the "AnimPlayStates" pool (operator new /
// delete of the class), their cursor sets from "AnimDynamic". The motion
// and owner action are the model's and outlive the play state. Neither
// copied nor moved. Main thread only.
#include <cstddef>
#include <cstdint>
#include <new>

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimMemory.h"
#include "Cross/RenderAnim/EventSink.h"
#include "math/Prefetch.h"
#include "math/Quatf.h"
#include "math/Vector3f.h"

class ActionSlot;
class Motion;

enum AnimPlayStateCode : int32_t {
    PlayState_New = 0,
    PlayState_Restart = 1,
    PlayState_ExitRequested = 2,
    PlayState_StartDelay = 3,
    PlayState_TransitionIn = 4,
    PlayState_Playing = 5,
    PlayState_LoopDelay = 6,
    PlayState_ExitDelay = 7,
    PlayState_TransitionOut = 8,
    PlayState_Finished = 9,
};

class alignas(Math::kCacheLine) AnimPlayState {
public:
    AnimPlayState() = default;
    ~AnimPlayState() = default;
    AnimPlayState(const AnimPlayState&) = delete;
    AnimPlayState& operator=(const AnimPlayState&) = delete;

    // From the pool, on a cache line of its own (the pool aligns no
    // further than malloc does).
    static void* operator new(size_t size, std::align_val_t alignment);
    static void operator delete(void* block, std::align_val_t alignment) noexcept;

    // Stores the motion and sizes one zeroed cursor set per anim. With
    // reset: the callback list is told to stop (and drops everything),
    // started is cleared and Reset runs.
    void SetMotion(const Motion* motion, bool reset);
    // Timers to 0; for a driven state the delays and transition-in time
    // become 0 and the time stays; otherwise a random start offset, the
    // previous time 0 and fresh delays drawn from the motion's ranges.
    void Reset();
    // Start delay again (state 3) and Reset.
    void Restart();
    // Also drops an exit request parked in a loop pause.
    void SetState(int32_t state);
    int32_t GetState() const { return m_state; }
    // The debug text of the state ("Playing", "Exiting", ...).
    static const char* GetStateText(int32_t state);

    void SetSpeed(float speed) { m_speed = speed; }
    float GetSpeed() const { return m_speed; }
    // f clamped to 0..1; the state becomes driven; time = f x total duration.
    void SetTimeFraction(float fraction);
    // For a driven state the previous time catches up with the time.
    void SyncPreviousTime();

    // Blend factor for the pose evaluator, 0..1.
    float GetWeight() const;
    // One frame of dt seconds.
    void Update(float dt);

    // Sampling of anim `anim` of the motion, channel `channel`, at the
    // current time with the state's wrap flag and cursors. SampleBone is
    // true when the channel answered with keys.
    bool SampleBone(int32_t anim, int32_t channel, Math::Vector3f& position, Math::Quatf& rotation);
    void SampleCamera(int32_t anim, int32_t channel, Math::Vector3f& position, Math::Quatf& rotation);
    float SampleControl(int32_t anim, int32_t channel);
    // Wrap is on except for a hold-end motion without modifier.
    bool GetWrap() const;
    // The bone cursors of anim `anim` of the motion (one per channel of its
    // anim), null past the motion's anims: for callers that sample many
    // bones of one anim and look the set up once.
    AnimBoneCursors* GetBoneCursors(int32_t anim)
    {
        return anim >= 0 && static_cast<size_t>(anim) < m_cursorSets.size()
                   ? &m_cursorSets[static_cast<size_t>(anim)].bones
                   : nullptr;
    }

    // Start loading the cursor sets' table, then (once it has come) the
    // bone cursors, for a walk over many play states (math/Prefetch.h).
    // Change nothing.
    void PrefetchCursorSets() const
    {
        Math::PrefetchBytes(m_cursorSets.data(), m_cursorSets.size() * sizeof(AnimCursorSet));
    }
    void PrefetchBoneCursors() const
    {
        for (const AnimCursorSet& set : m_cursorSets)
            Math::PrefetchBytes(set.bones.data(), set.bones.size() * sizeof(set.bones[0]));
    }

    const Motion* GetGroup() const { return m_group; }
    void SetGroup(const Motion* group) { m_group = group; }
    const Motion* GetMotion() const { return m_motion; }
    const ActionSlot* GetOwnerAction() const { return m_ownerAction; }
    void SetOwnerAction(const ActionSlot* action) { m_ownerAction = action; }

    bool IsFinished() const { return m_finished != 0; }
    bool HasLooped() const { return m_looped != 0; }
    bool IsDriven() const { return m_driven != 0; }
    bool HasStarted() const { return m_started != 0; }
    void SetStarted(bool started) { m_started = started ? 1 : 0; }

    float GetTime() const { return m_time; }
    void SetTime(float time) { m_time = time; }
    float GetPreviousTime() const { return m_previousTime; }

    float GetStartDelay() const { return m_startDelay; }
    void SetStartDelay(float seconds) { m_startDelay = seconds; }
    float GetLoopDelay() const { return m_loopDelay; }
    void SetLoopDelay(float seconds) { m_loopDelay = seconds; }
    float GetExitDelay() const { return m_exitDelay; }
    void SetExitDelay(float seconds) { m_exitDelay = seconds; }
    float GetTransitionInTime() const { return m_transitionInTime; }
    void SetTransitionInTime(float seconds) { m_transitionInTime = seconds; }
    bool GetWaitForExitDelay() const { return m_waitForExitDelay != 0; }
    void SetWaitForExitDelay(bool on) { m_waitForExitDelay = on ? 1 : 0; }
    bool GetFadeOut() const { return m_fadeOut != 0; }
    void SetFadeOut(bool on) { m_fadeOut = on ? 1 : 0; }

    float GetStartDelayTimer() const { return m_startDelayTimer; }
    float GetLoopDelayTimer() const { return m_loopDelayTimer; }
    float GetExitDelayTimer() const { return m_exitDelayTimer; }
    float GetTransitionInTimer() const { return m_transitionInTimer; }
    float GetTransitionOutTimer() const { return m_transitionOutTimer; }

    CallbackList& GetCallbacks() { return m_callbacks; }

private:
    void StepStartDelay(float dt);
    void StepTransitionIn(float dt);
    bool StepPlaying(float dt);
    void StepLoopDelay(float dt);
    void StepExitDelay(float dt);
    void StepTransitionOut(float dt);
    void Finish();
    float Draw(float min, float max) const;

    // What a frame reads of nearly every play state (its update in the
    // Playing state, the pose's sampling and the notifications) lies in the
    // first cache line, which the class's alignment keeps whole; delays,
    // timers and the callbacks come after, read only in the waits and fades
    // and when an event fires. A battle has thousands of play states, each
    // from memory every frame.
    const Motion* m_motion = nullptr;
    const Motion* m_group = nullptr;
    std::vector<AnimCursorSet, AlignedPoolAllocator<AnimCursorSet, &AnimDynamicPool>> m_cursorSets;
    int32_t m_state = PlayState_New;
    float m_time = 0.0f;
    float m_previousTime = 0.0f;
    float m_speed = 1.0f;
    uint8_t m_finished = 0;
    uint8_t m_looped = 0;
    uint8_t m_driven = 0;
    uint8_t m_started = 0;
    // Set when an exit request met a loop pause; the pause then ends in the
    // fade-out instead of Playing.
    uint8_t m_exitAfterLoopDelay = 0;

    const ActionSlot* m_ownerAction = nullptr;
    float m_startDelay = 0.0f;
    float m_loopDelay = 0.0f;
    float m_exitDelay = 0.0f;
    float m_transitionInTime = 0.0f;
    float m_startDelayTimer = 0.0f;
    float m_loopDelayTimer = 0.0f;
    float m_exitDelayTimer = 0.0f;
    float m_transitionInTimer = 0.0f;
    float m_transitionOutTimer = 0.0f;
    uint8_t m_waitForExitDelay = 1;
    uint8_t m_fadeOut = 1;
    CallbackList m_callbacks;
};
