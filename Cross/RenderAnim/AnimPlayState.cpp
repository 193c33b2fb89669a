/*
 * Advances one playing motion through its states and samples its anims at the resulting time.
 * Update clears the finished and looped flags, then runs the step of the current state; several
 * steps hand over to the next within the same call, so a wait of zero length costs no frame.
 * SetMotion must come before sampling, because it sizes the cursor sets that the sampling methods
 * index in parallel with the motion's anims. Once a time fraction has been set, the time comes
 * from the caller and the playing step no longer moves it.
 */
#include "Cross/RenderAnim/AnimPlayState.h"

#include <algorithm>

#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/Motion.h"

// The block from the pool is `alignment` bytes longer than the state; the
// state starts at the first aligned address past a pointer's room, and the
// pointer just before it holds the block's start for the delete.
void* AnimPlayState::operator new(size_t size, std::align_val_t alignment)
{
    const size_t align = static_cast<size_t>(alignment);
    char* const block = static_cast<char*>(MemPoolAlloc(AnimPlayStatesPool(), size + align));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
    // With an alignment of 64 and 8-byte pointers, a block at 1000 gives start 1008, rounded up to
    // 1024, so the state sits 24 bytes in and the pointer at 1016. For a block aligned to a
    // pointer the shift is at most the alignment, which is why that many extra bytes are enough.
    char* const state = block + ((start + align - 1) / align * align - reinterpret_cast<uintptr_t>(block));
    reinterpret_cast<void**>(state)[-1] = block;
    return state;
}

void AnimPlayState::operator delete(void* state, std::align_val_t) noexcept
{
    if (state) MemPoolFree(AnimPlayStatesPool(), static_cast<void**>(state)[-1]);
}

// New, restart and unknown codes share the "Playing" text.
const char* AnimPlayState::GetStateText(int32_t state)
{
    switch (state) {
    case PlayState_ExitRequested:
    case PlayState_Finished: return "Exiting";
    case PlayState_StartDelay: return "Start Delay";
    case PlayState_TransitionIn: return "Transition In";
    case PlayState_LoopDelay: return "Loop Delay";
    case PlayState_ExitDelay: return "Exit Delay";
    case PlayState_TransitionOut: return "Transition Out";
    default: return "Playing";
    }
}

// The state code is left alone even with reset, so a caller who wants the motion to begin again
// also has to set the state or call Restart.
void AnimPlayState::SetMotion(const Motion* motion, bool reset)
{
    m_motion = motion;
    const int32_t count = motion ? motion->GetAnimCount() : 0;
    m_cursorSets.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const AnimListEntry* entry = motion->GetAnim(i);
        const Anim* anim = entry ? entry->GetAnim() : nullptr;
        AnimCursorSet& set = m_cursorSets[static_cast<size_t>(i)];
        if (anim) {
            set.Reset(*anim);
        } else {
            // The resize keeps sets from the previous motion, so a missing anim needs its set
            // emptied or GetBoneCursors would hand out stale cursors.
            set.bones.clear();
            set.cameras.clear();
            set.controls.clear();
        }
    }
    if (reset) {
        m_callbacks.Remove(CallbackList::Code_Stop);
        m_started = 0;
        Reset();
    }
}

// A range whose max is zero, negative or NaN gives 0, whatever its min. A unit value of 0.5 in the
// range 1 to 3 gives 2.
float AnimPlayState::Draw(float min, float max) const
{
    if (!m_motion || !(max > 0.0f)) return 0.0f;
    return min + static_cast<float>(AnimRandom::GetUnitInclusive()) * (max - min);
}

void AnimPlayState::Reset()
{
    m_startDelayTimer = m_loopDelayTimer = m_exitDelayTimer = m_transitionInTimer = m_transitionOutTimer = 0.0f;
    m_exitAfterLoopDelay = 0;
    // Cleared for driven states too, so a transition-in time has to be set after Reset, Restart or
    // a resetting SetMotion.
    m_transitionInTime = 0.0f;
    if (m_driven) {
        m_startDelay = m_loopDelay = m_exitDelay = 0.0f;
        return;
    }
    const Motion* m = m_motion;
    m_time = m ? Draw(m->GetStartOffset().min, m->GetStartOffset().max) : 0.0f;
    m_previousTime = 0.0f;
    m_startDelay = m ? Draw(m->GetStartDelay().min, m->GetStartDelay().max) : 0.0f;
    m_loopDelay = m ? Draw(m->GetLoopDelay().min, m->GetLoopDelay().max) : 0.0f;
    m_exitDelay = m ? Draw(m->GetExitDelay().min, m->GetExitDelay().max) : 0.0f;
}

void AnimPlayState::Restart()
{
    m_state = PlayState_StartDelay;
    Reset();
}

void AnimPlayState::SetState(int32_t state)
{
    m_state = state;
    m_exitAfterLoopDelay = 0;
}

// No method of the class clears the driven flag again. A fraction of 0.25 on a motion of 4 seconds
// sets the time to 1.
void AnimPlayState::SetTimeFraction(float fraction)
{
    const float f = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f; // NaN -> 0
    m_driven = 1;
    m_previousTime = m_time;
    m_time = m_motion ? f * m_motion->GetTotalDuration() : 0.0f;
}

void AnimPlayState::SyncPreviousTime()
{
    if (m_driven) m_previousTime = m_time;
}

float AnimPlayState::GetWeight() const
{
    switch (m_state) {
    case PlayState_StartDelay:
    case PlayState_Finished: return 0.0f;
    case PlayState_TransitionIn: return m_driven ? 0.0f : 1.0f;
    case PlayState_TransitionOut: {
        const float total = m_motion ? m_motion->GetTransitionOut() : 0.0f;
        // Keeps the division below away from a zero length. With a total of 0.5 and a timer of 0.1
        // the weight is 0.8.
        if (!(total > 0.0f)) return 0.0f;
        return std::clamp(1.0f - m_transitionOutTimer / total, 0.0f, 1.0f);
    }
    default: return 1.0f;
    }
}

// The finished flag is raised only for a state with an owner action and lasts until the next
// Update; the state code is the lasting record.
void AnimPlayState::Finish()
{
    m_state = PlayState_Finished;
    if (m_ownerAction) m_finished = 1;
}

void AnimPlayState::Update(float dt)
{
    m_finished = 0;
    m_looped = 0;
    switch (m_state) {
    case PlayState_New:
        m_state = PlayState_StartDelay;
        StepStartDelay(dt);
        break;
    case PlayState_Restart:
        m_state = PlayState_Playing;
        m_looped = StepPlaying(dt) ? 1 : 0;
        break;
    case PlayState_ExitRequested:
        // The delay counts from the update that takes up the request, so a repeated request starts
        // it over.
        m_exitDelayTimer = 0.0f;
        m_state = PlayState_ExitDelay;
        StepExitDelay(dt);
        break;
    case PlayState_StartDelay: StepStartDelay(dt); break;
    case PlayState_TransitionIn: StepTransitionIn(dt); break;
    case PlayState_Playing: m_looped = StepPlaying(dt) ? 1 : 0; break;
    case PlayState_LoopDelay: StepLoopDelay(dt); break;
    case PlayState_ExitDelay: StepExitDelay(dt); break;
    case PlayState_TransitionOut: StepTransitionOut(dt); break;
    case PlayState_Finished: break;
    default: m_state = PlayState_Finished; break;
    }
}

void AnimPlayState::StepStartDelay(float dt)
{
    m_startDelayTimer += dt;
    if (m_startDelay <= m_startDelayTimer) {
        m_state = PlayState_TransitionIn;
        // The transition starts with this frame's whole dt already counted. With both waits at 0,
        // a new state therefore reaches Playing and advances its time in its first update.
        m_transitionInTimer = dt;
        if (m_transitionInTime <= m_transitionInTimer) {
            m_state = PlayState_Playing;
            StepPlaying(dt);
        }
    }
}

void AnimPlayState::StepTransitionIn(float dt)
{
    m_transitionInTimer += dt;
    if (m_transitionInTime <= m_transitionInTimer) m_state = PlayState_Playing;
}

bool AnimPlayState::StepPlaying(float dt)
{
    if (m_driven || !m_motion) return false;
    m_previousTime = m_time;
    m_time += m_speed * dt;
    // A time exactly equal to the duration still counts as playing; the end is handled only once
    // it is passed.
    if (!(m_time > m_motion->GetTotalDuration())) return false;
    switch (m_motion->GetLoopingMode()) {
    case MotionLooping_None: Finish(); return false;
    case MotionLooping_Loop:
        if (m_loopDelay > 0.0f) {
            // The time stays past the end during the pause, and StepLoopDelay wraps it when the
            // pause is over.
            m_loopDelayTimer = 0.0f;
            m_state = PlayState_LoopDelay;
        } else {
            // WrapTime keeps a motion of no length at 0.0.
            m_time = m_motion->WrapTime(m_time);
        }
        return true;
    // The state stays Playing and the time keeps growing; equal times leave no span between
    // previous and current.
    case MotionLooping_HoldEnd: m_previousTime = m_time; return false;
    default: return false;
    }
}

void AnimPlayState::StepLoopDelay(float dt)
{
    m_loopDelayTimer += dt;
    // An exit request waiting out the pause keeps counting its delay.
    if (m_exitAfterLoopDelay) m_exitDelayTimer += dt;
    if (m_loopDelay < m_loopDelayTimer) {
        m_time = m_motion ? m_motion->WrapTime(m_time) : 0.0f;
        m_state = PlayState_Playing;
        // Each pause draws the length of the next one, after the comparison with the old length.
        m_loopDelay = m_motion ? Draw(m_motion->GetLoopDelay().min, m_motion->GetLoopDelay().max) : 0.0f;
        if (m_exitAfterLoopDelay) {
            // Back to the exit delay, not to Playing: the request stands.
            m_exitAfterLoopDelay = 0;
            m_state = PlayState_ExitDelay;
        }
    }
}

void AnimPlayState::StepExitDelay(float dt)
{
    // The motion plays on while it waits to leave, and this step may itself change the state,
    // which the test below relies on.
    StepPlaying(dt);
    m_exitDelayTimer += dt;
    if (m_waitForExitDelay && m_exitDelayTimer < m_exitDelay) {
        // Parks the request while StepLoopDelay runs the pause. With an exit delay of 1.0, 0.4
        // already counted and a pause of 0.8, the timer returns at about 1.2 and the next update
        // starts the fade.
        if (m_state == PlayState_LoopDelay) m_exitAfterLoopDelay = 1;
        return;
    }
    m_transitionOutTimer = 0.0f;
    m_state = PlayState_TransitionOut;
    StepTransitionOut(dt);
}

// The motion's time stands still during the fade. With fade-out off, or a transition-out time of
// 0, the state finishes in the same update that entered it.
void AnimPlayState::StepTransitionOut(float dt)
{
    m_transitionOutTimer += dt;
    const float total = m_motion ? m_motion->GetTransitionOut() : 0.0f;
    if (m_fadeOut && m_transitionOutTimer < total) return;
    Finish();
}

bool AnimPlayState::GetWrap() const
{
    return !(m_motion && m_motion->GetLoopingMode() == MotionLooping_HoldEnd && !m_motion->GetModifier());
}

// The anim index must lie within the motion's anims, since the cursor set is looked up before the
// checks. A channel of -1, the mark of an unbound bone, returns false and leaves the outputs
// untouched.
bool AnimPlayState::SampleBone(int32_t anim, int32_t channel, Math::Vector3f& position, Math::Quatf& rotation)
{
    const AnimListEntry* entry = m_motion ? m_motion->GetAnim(anim) : nullptr;
    const Anim* a = entry ? entry->GetAnim() : nullptr;
    AnimCursorSet& set = m_cursorSets[static_cast<size_t>(anim)];
    if (!a || channel < 0 || static_cast<size_t>(channel) >= set.bones.size()) return false;
    return a->SampleBone(channel, m_time, GetWrap(), position, rotation, set.bones[static_cast<size_t>(channel)]);
}

// Without a usable channel the position and rotation keep the values the caller put in, and
// nothing reports it.
void AnimPlayState::SampleCamera(int32_t anim, int32_t channel, Math::Vector3f& position, Math::Quatf& rotation)
{
    const AnimListEntry* entry = m_motion ? m_motion->GetAnim(anim) : nullptr;
    const Anim* a = entry ? entry->GetAnim() : nullptr;
    AnimCursorSet& set = m_cursorSets[static_cast<size_t>(anim)];
    if (!a || channel < 0 || static_cast<size_t>(channel) >= set.cameras.size()) return;
    a->SampleCamera(channel, m_time, GetWrap(), position, rotation, set.cameras[static_cast<size_t>(channel)]);
}

// An unusable channel gives 0, which the caller can't tell from a sampled 0.
float AnimPlayState::SampleControl(int32_t anim, int32_t channel)
{
    const AnimListEntry* entry = m_motion ? m_motion->GetAnim(anim) : nullptr;
    const Anim* a = entry ? entry->GetAnim() : nullptr;
    AnimCursorSet& set = m_cursorSets[static_cast<size_t>(anim)];
    if (!a || channel < 0 || static_cast<size_t>(channel) >= set.controls.size()) return 0.0f;
    return a->SampleControl(channel, m_time, GetWrap(), set.controls[static_cast<size_t>(channel)]);
}
