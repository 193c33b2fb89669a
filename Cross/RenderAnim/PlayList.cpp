/*
 * Owns the play states of one instance in playing order: it starts, finds, reorders and removes
 * them, steps them by time and passes their progress to a listener. A new state takes its delay
 * and transition from the states that are leaving at that moment, so exits have to be requested
 * before StartMotion is called. Update only advances and marks; finished states stay until Remove.
 * Changes to the order or number of states end in CopyNearStates, because m_near repeats the first
 * pointers of m_states.
 */
#include "Cross/RenderAnim/PlayList.h"

#include <algorithm>
#include <cstdio>

#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Engine/Debug/Debug.h"
#include "math/Prefetch.h"

PlayList::PlayList(Dictionary::Key owner) : m_owner(owner) {}

PlayList::~PlayList()
{
    // The listener is dropped only afterwards, since Clear still sends it the stop notifications.
    Clear();
    m_listener = nullptr;
}

const Motion* PlayList::PickRandomChild(const Motion& group)
{
    return group.ChooseChild();
}

int32_t PlayList::StartMotion(const Motion* motion, const ActionSlot* ownerAction)
{
    if (!motion) return -1;
    std::unique_ptr<AnimPlayState, StateDelete> state(new AnimPlayState());
    const Motion* play = motion;
    // A group is remembered beside the child picked from it, so that FindByGroup can find the
    // state. The pick may be null, hence the checks of play below.
    if (motion->GetChildCount() > 0) {
        state->SetGroup(motion);
        play = PickRandomChild(*motion);
    }
    state->SetMotion(play, true);
    state->SetOwnerAction(ownerAction);

    const int32_t n = GetCount();
    const bool ignoreTransitions = play && play->GetIgnoreTransitions();
    // Searches from the newest state down and takes over what remains of the first running fade: a
    // transition of 0.5 with its timer at 0.2 gives 0.3. A motion that ignores transitions instead
    // switches off the fade of each such state and gets no transition time.
    for (int32_t i = n - 1; i >= 0; --i) {
        AnimPlayState& old = Get(i);
        const int32_t s = old.GetState();
        if (s != PlayState_ExitRequested && s != PlayState_TransitionOut) continue;
        const float fade = old.GetMotion() ? old.GetMotion()->GetTransitionOut() : 0.0f;
        if (!(fade > 0.0f)) continue;
        if (ignoreTransitions) {
            old.SetFadeOut(false);
        } else {
            state->SetTransitionInTime(fade - old.GetTransitionOutTimer());
            break;
        }
    }
    const bool ignoreExitDelays = play && play->GetIgnoreExitDelays();
    // The new motion waits for the slowest exit. Delays of 1.0 with 0.25 elapsed and 0.5 with none
    // leave 0.75 and 0.5, so 0.75 is added to its own start delay. Starting from 0 keeps an
    // overrun timer from shortening that delay.
    float longest = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        AnimPlayState& old = Get(i);
        const int32_t s = old.GetState();
        if (s != PlayState_ExitRequested && s != PlayState_ExitDelay) continue;
        if (ignoreExitDelays) {
            if (old.GetExitDelay() > 0.0f) old.SetWaitForExitDelay(false);
        } else {
            longest = std::max(longest, old.GetExitDelay() - old.GetExitDelayTimer());
        }
    }
    if (!ignoreExitDelays) state->SetStartDelay(state->GetStartDelay() + longest);

    m_states.push_back(std::move(state));
    CopyNearStates();
    m_boundsDirty = 1;
    return n;
}

int32_t PlayList::FindByMotion(Dictionary::Key name, int32_t start) const
{
    // Runs from the end, so of several states with the name the last one wins; a negative start
    // counts as 0.
    for (int32_t i = GetCount() - 1; i >= std::max(start, 0); --i) {
        const Motion* motion = Get(i).GetMotion();
        if (motion && motion->GetName() == name) return i;
    }
    return -1;
}

int32_t PlayList::FindByGroup(Dictionary::Key name, int32_t start) const
{
    for (int32_t i = GetCount() - 1; i >= std::max(start, 0); --i) {
        const Motion* group = Get(i).GetGroup();
        if (group && group->GetName() == name) return i;
    }
    return -1;
}

int32_t PlayList::MoveToEnd(int32_t index)
{
    auto it = m_states.begin() + index;
    // Rotating by one keeps the order of the others: a, b, c with index 0 becomes b, c, a, and 2
    // is returned. The index must be valid.
    std::rotate(it, it + 1, m_states.end());
    CopyNearStates();
    return GetCount() - 1;
}

void PlayList::Remove(int32_t index)
{
    // Destroys the state without telling the listener; the caller sends stop and end first.
    m_states.erase(m_states.begin() + index);
    CopyNearStates();
}

void PlayList::ApplyModifier(int32_t index, float value)
{
    AnimPlayState& state = Get(index);
    const Modifier* modifier = state.GetMotion() ? state.GetMotion()->GetModifier() : nullptr;
    if (!modifier) {
        // Without a modifier the speed goes back to normal, so no earlier scaling stays behind.
        state.SetSpeed(1.0f);
        return;
    }
    switch (modifier->GetMode()) {
    case ModifierMode_Absolute: state.SetTimeFraction(value); break;
    // GetScaledSpeed stays finite for a scale of 0 or a wild value.
    case ModifierMode_Scaled: state.SetSpeed(modifier->GetScaledSpeed(value)); break;
    default: break;
    }
}

void PlayList::Update(float dt, const ActionSlot* ownerAction)
{
    if (m_states.empty()) {
        m_listTime = 0.0f;
        return;
    }
    // Cleared for each step of a list with states, so it tells only about this step and the owner
    // passed in.
    m_ownerFinished = 0;
    float largestAbsolute = 0.0f;
    float largestRest = 0.0f;
    for (int32_t i = 0; i < GetCount(); ++i) {
        AnimPlayState* const state = StateAt(i);
        state->Update(dt);
        // The finished flag first: the owner lies on a line of the state
        // that most frames need not read.
        if (state->IsFinished() && state->GetOwnerAction() == ownerAction) m_ownerFinished = 1;
        if (state->GetState() == PlayState_Finished) {
            // A finished state no longer counts towards the list time, and the bounds have to be
            // worked out again without it.
            m_boundsDirty = 1;
            continue;
        }
        const Modifier* modifier = state->GetMotion() ? state->GetMotion()->GetModifier() : nullptr;
        float& largest = modifier && modifier->GetMode() == ModifierMode_Absolute ? largestAbsolute : largestRest;
        largest = std::max(largest, state->GetTime());
    }
    // Motions driven absolutely by a variable set the list time only when no other motion has a
    // time above 0. An absolute one at 2.0 beside an ordinary one at 0.5 gives 0.5.
    m_listTime = largestRest > 0.0f ? largestRest : largestAbsolute;
}

void PlayList::SetEventMode(int32_t mode)
{
    if (mode == m_eventMode) return;
    m_eventMode = mode;
    const int32_t code = mode == 2 ? CallbackList::Code_Show : CallbackList::Code_Hide;
    // Entries of one code are removed from the states present at the switch: Show for mode 2, Hide
    // for any other mode.
    for (auto& state : m_states) state->GetCallbacks().Remove(code);
}

void PlayList::NotifyStarted(int32_t index)
{
    AnimPlayState& state = Get(index);
    // The started mark is set only when the listener is really called. A state that began without
    // a listener or in mode 0 is therefore reported by the first call after that has changed.
    if (!m_listener || m_eventMode == 0 || state.HasStarted() || !state.GetMotion()) return;
    state.SetStarted(true);
    m_listener->OnMotionStart(*state.GetMotion(), state.GetCallbacks());
}

void PlayList::NotifyAdvanced(int32_t index)
{
    AnimPlayState& state = Get(index);
    if (!m_listener || m_eventMode == 0 || !state.HasStarted() || !state.GetMotion()) return;
    m_listener->OnMotionAdvance(*state.GetMotion(), state.GetCallbacks(), state.GetPreviousTime(), state.GetTime());
}

void PlayList::NotifyStopped(int32_t index)
{
    AnimPlayState& state = Get(index);
    // Neither the event mode nor the started mark is tested, so a stop is sent even in mode 0 and
    // for a state that never reported a start.
    if (!m_listener || !state.GetMotion()) return;
    state.SetStarted(false);
    m_listener->OnMotionStop(*state.GetMotion(), state.GetCallbacks());
}

void PlayList::NotifyEnded(int32_t index)
{
    AnimPlayState& state = Get(index);
    if (!m_listener || m_eventMode == 0 || !state.GetMotion()) return;
    m_listener->OnMotionEnd(*state.GetMotion(), state.GetCallbacks());
}

void PlayList::Clear()
{
    // Stops are sent while the states still exist, since the listener receives their callbacks; no
    // end notification follows.
    for (int32_t i = 0; i < GetCount(); ++i) NotifyStopped(i);
    m_states.clear();
    CopyNearStates();
    m_listTime = 0.0f;
}

void PlayList::FormatPlayState(std::string& out, const AnimPlayState& state, const VariableList* variables)
{
    if (state.GetMotion()) FormatMotion(out, *state.GetMotion());
    out += " <";
    out += AnimPlayState::GetStateText(state.GetState());
    // The largest float has 39 digits before the point, so even with sign, brackets and decimals
    // it fits.
    char number[64];
    std::snprintf(number, sizeof number, ", %.2f", static_cast<double>(state.GetTime()));
    out += number;
    const Modifier* modifier = state.GetMotion() ? state.GetMotion()->GetModifier() : nullptr;
    if (modifier && modifier->GetMode() == ModifierMode_Absolute) {
        const int32_t found = variables ? variables->Find(modifier->GetVariable(), ra::VariableType_Float) : -1;
        // A missing variable shows as "[?]" rather than a made-up value.
        if (found >= 0)
            std::snprintf(number, sizeof number, ", [%.2f]", static_cast<double>(variables->Get(found).GetFloat()));
        else
            std::snprintf(number, sizeof number, ", [?]");
        out += number;
    }
    out += ">";
}

void PlayList::Dump(const VariableList* variables) const
{
    constexpr uint32_t kChannel = DB_CODE("ANST");
    dbWarningf(kChannel, "~~ Playing Motions ~~");
    std::string line;
    for (const auto& state : m_states) {
        // FormatPlayState appends, so the line must be emptied for each state.
        line.clear();
        FormatPlayState(line, *state, variables);
        dbWarningf(kChannel, "%s", line.c_str());
    }
}

void PlayList::DrawDebug(DebugRenderProxy& proxy, float x, float& y, const VariableList* variables,
                         const char* display) const
{
    AddDebugTextLine(proxy, x, y, "~~ Playing Motions ~~", display);
    std::string line;
    for (const auto& state : m_states) {
        line.clear();
        FormatPlayState(line, *state, variables);
        AddDebugTextLine(proxy, x, y, line.c_str(), display);
    }
}

void PlayList::CopyNearStates()
{
    const size_t count = std::min(m_states.size(), static_cast<size_t>(kNearStates));
    // Unused places are set to null, so no pointer to a destroyed state remains after the list
    // shrinks.
    for (size_t i = 0; i < static_cast<size_t>(kNearStates); ++i) m_near[i] = i < count ? m_states[i].get() : nullptr;
}

void PlayList::PrefetchStates() const
{
    // The line that a Playing state's update, sampling and notifications
    // read; the waits' and fades' timers come on demand.
    for (int32_t i = 0; i < GetCount(); ++i) Math::PrefetchLine(StateAt(i));
}

void PlayList::PrefetchCursorSets() const
{
    // Calls into each state and so reads it; this gains most when PrefetchStates ran earlier. The
    // same holds for PrefetchBoneCursors.
    for (int32_t i = 0; i < GetCount(); ++i) StateAt(i)->PrefetchCursorSets();
}

void PlayList::PrefetchBoneCursors() const
{
    for (int32_t i = 0; i < GetCount(); ++i) StateAt(i)->PrefetchBoneCursors();
}
