// Play states and the play list: the state machine as a table of (state,
// time, steps) to the state and time reached, the fade-out weights, how a
// new motion waits for and fades over the leaving ones, modifiers (also a
// scale of 0 and a motion of no length), the list time, the order of the
// states through starts, moves and removals, the states' memory and the
// debug line.
#include "Cross/RenderAnim/PlayList.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimMemory.h"
#include "Cross/RenderAnim/AnimPlayState.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/Motion.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Anims of chosen lengths in anim-list entries, outside the warehouse.
class PlayTestAnims {
public:
    // Builds an anim of the given length and returns a borrowed entry for it. Both objects stay
    // owned by this class, so the pointer is good for as long as the PlayTestAnims lives. The
    // vectors hold unique_ptrs, so their growth does not move an entry handed out earlier.
    const AnimListEntry* Make(float duration)
    {
        auto anim = std::make_unique<Anim>();
        // The name takes the holder count before the push below, so the first anim is play0 and
        // the next play1, and no two anims of one fixture share a name.
        anim->SetName(("play" + std::to_string(m_holders.size())).c_str());
        anim->SetDuration(duration);
        anim->SetFrameCount(30);
        m_holders.push_back(std::make_unique<Inv::Resource>(std::move(anim)));
        auto entry = std::make_unique<AnimListEntry>(0, 0, 0);
        entry->SetAnim(m_holders.back().get());
        m_entries.push_back(std::move(entry));
        return m_entries.back().get();
    }

private:
    // Entries point at these holders. Members are destroyed in reverse order of declaration, so
    // the holders must stay declared first to outlive the entries.
    std::vector<std::unique_ptr<Inv::Resource>> m_holders;
    std::vector<std::unique_ptr<AnimListEntry>> m_entries;
};

// The defaults describe a looping motion of one second without delays or fade, so a test names
// just what it changes. Designated initialisers must follow the order of the fields, which makes
// reordering them a breaking change. A negative duration asks MakeMotion for a motion without an
// anim.
struct PlayMotionSetup {
    int32_t looping = MotionLooping_Loop;
    float duration = 1.0f;
    float startDelay = 0.0f;
    float loopDelay = 0.0f;
    float exitDelay = 0.0f;
    float transitionOut = 0.0f;
};

// Owns everything the list under test points to. The tests pass raw motion pointers to
// StartMotion, so the motions have to live at least as long as the list.
class PlayListTest : public ::testing::Test {
protected:
    // The motion stays owned by the fixture, and the reference remains valid when later calls grow
    // the vector. Motions pile up until the test ends, so one from an earlier table row is still
    // alive after the list has been cleared.
    Motion& MakeMotion(const PlayMotionSetup& setup, const char* name = "m")
    {
        m_motions.push_back(std::make_unique<Motion>());
        Motion& motion = *m_motions.back();
        motion.SetName(KeyFromName(name));
        // A duration of 0 still adds an anim; a value below 0 leaves the motion empty, as the
        // group test and the no-length test need.
        if (setup.duration >= 0.0f) motion.AddAnim(m_anims.Make(setup.duration));
        motion.SetLoopingMode(setup.looping);
        // Each delay setter gets the same value twice, so the delay is one known number that the
        // tests can compare with.
        motion.SetStartDelay(setup.startDelay, setup.startDelay);
        motion.SetLoopDelay(setup.loopDelay, setup.loopDelay);
        motion.SetExitDelay(setup.exitDelay, setup.exitDelay);
        motion.SetTransitionOut(setup.transitionOut);
        return motion;
    }

    // The order of these members matters: the list is destroyed first, then the motions it refers
    // to, then the anims the motions refer to.
    PlayTestAnims m_anims;
    std::vector<std::unique_ptr<Motion>> m_motions;
    PlayList m_list{KeyFromName("model")};
};

// Each row starts a fresh motion, forces the play state to a given state and time, runs a few
// updates and checks where it ends up. This reaches states in the middle of the machine without
// playing up to them.
TEST_F(PlayListTest, StateMachineSteps)
{
    struct Row {
        const char* name;
        PlayMotionSetup motion;
        int32_t state;
        float time;
        int32_t steps; // updates of 0.1 s (0.2 s for the start delay row)
        float dt;
        int32_t expectState;
        float expectTime;
        // Looping is reported for the update that passes the end, not for the whole pause. With a
        // loop delay of 0.3 the flag is true after step 1 (0.95 to 1.05), false after step 4, and
        // still false on step 5, when the time wraps.
        bool expectLooped;
    };
    // Some rows worth tracing. A start delay of 0.5 still waits after two steps of 0.2; the third
    // passes it and plays the whole step, giving 0.2 and not the 0.1 left over. With an exit delay
    // of 0.2 and a fade of 0.4, step 2 enters the fade and already counts towards it, so step 5
    // finishes while the time stays at 0.2. In the last exit row the steps spent in the loop pause
    // count towards the exit delay of 0.5, or six steps could not use it up.
    const Row rows[] = {
        {"start delay waits", {.startDelay = 0.5f}, PlayState_New, 0.0f, 2, 0.2f, PlayState_StartDelay, 0.0f, false},
        {"start delay over plays at once",
         {.startDelay = 0.5f},
         PlayState_New,
         0.0f,
         3,
         0.2f,
         PlayState_Playing,
         0.2f,
         false},
        {"end reached is not passed",
         {.looping = MotionLooping_None},
         PlayState_Playing,
         0.9f,
         1,
         0.1f,
         PlayState_Playing,
         1.0f,
         false},
        {"end passed finishes",
         {.looping = MotionLooping_None},
         PlayState_Playing,
         0.9f,
         2,
         0.1f,
         PlayState_Finished,
         1.1f,
         false},
        {"loop wraps", {}, PlayState_Playing, 0.95f, 1, 0.1f, PlayState_Playing, 0.05f, true},
        {"loop pause holds past the end",
         {.loopDelay = 0.3f},
         PlayState_Playing,
         0.95f,
         1,
         0.1f,
         PlayState_LoopDelay,
         1.05f,
         true},
        {"loop pause at its length holds",
         {.loopDelay = 0.3f},
         PlayState_Playing,
         0.95f,
         4,
         0.1f,
         PlayState_LoopDelay,
         1.05f,
         false},
        {"loop pause passed wraps",
         {.loopDelay = 0.3f},
         PlayState_Playing,
         0.95f,
         5,
         0.1f,
         PlayState_Playing,
         0.05f,
         false},
        {"hold end keeps growing",
         {.looping = MotionLooping_HoldEnd},
         PlayState_Playing,
         0.95f,
         2,
         0.1f,
         PlayState_Playing,
         1.15f,
         false},
        {"restart plays", {}, PlayState_Restart, 0.2f, 1, 0.1f, PlayState_Playing, 0.3f, false},
        {"exit waits its delay",
         {.exitDelay = 0.2f, .transitionOut = 0.4f},
         PlayState_ExitRequested,
         0.0f,
         1,
         0.1f,
         PlayState_ExitDelay,
         0.1f,
         false},
        {"exit delay over fades",
         {.exitDelay = 0.2f, .transitionOut = 0.4f},
         PlayState_ExitRequested,
         0.0f,
         2,
         0.1f,
         PlayState_TransitionOut,
         0.2f,
         false},
        {"fade out does not advance",
         {.exitDelay = 0.2f, .transitionOut = 0.4f},
         PlayState_ExitRequested,
         0.0f,
         4,
         0.1f,
         PlayState_TransitionOut,
         0.2f,
         false},
        {"fade over finishes",
         {.exitDelay = 0.2f, .transitionOut = 0.4f},
         PlayState_ExitRequested,
         0.0f,
         5,
         0.1f,
         PlayState_Finished,
         0.2f,
         false},
        {"exit without delays ends at once",
         {},
         PlayState_ExitRequested,
         0.0f,
         1,
         0.1f,
         PlayState_Finished,
         0.1f,
         false},
        // An exit request that meets a loop pause is kept through it.
        {"exit kept through loop pause",
         {.loopDelay = 0.3f, .exitDelay = 1.0f},
         PlayState_ExitRequested,
         0.95f,
         5,
         0.1f,
         PlayState_ExitDelay,
         0.05f,
         false},
        {"exit after loop pause ends",
         {.loopDelay = 0.3f, .exitDelay = 0.5f},
         PlayState_ExitRequested,
         0.95f,
         6,
         0.1f,
         PlayState_Finished,
         0.15f,
         false},
        {"unknown code finishes", {}, 42, 0.3f, 1, 0.1f, PlayState_Finished, 0.3f, false},
        {"finished stays", {}, PlayState_Finished, 0.3f, 3, 0.1f, PlayState_Finished, 0.3f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Empties the list so that this row's motion gets index 0, which the assert on StartMotion
        // relies on.
        m_list.Clear();
        const Motion& motion = MakeMotion(row.motion);
        ASSERT_EQ(m_list.StartMotion(&motion, nullptr), 0);
        // The reference is read again after the updates, also in rows that end in Finished: Update
        // leaves a finished state in the list, and removing it is a separate call.
        AnimPlayState& state = m_list.Get(0);
        // The state must be forced after StartMotion, which creates the play state as New with the
        // motion's delays. SetState takes any number, as the row with code 42 needs.
        state.SetState(row.state);
        state.SetTime(row.time);
        for (int32_t i = 0; i < row.steps; ++i) m_list.Update(row.dt, nullptr);
        EXPECT_EQ(state.GetState(), row.expectState);
        EXPECT_NEAR(state.GetTime(), row.expectTime, 1e-5f);
        EXPECT_EQ(state.HasLooped(), row.expectLooped);
    }
}

// The weight falls in a straight line over the fade: 0.1 s into a fade of 0.4 s leaves 1 - 0.1 /
// 0.4 = 0.75, and the fourth step reaches 0 and finishes.
TEST_F(PlayListTest, FadeOutWeightFallsAndFinishedIsReportedToTheOwner)
{
    const Motion& motion = MakeMotion({.transitionOut = 0.4f});
    const ActionSlot* owner = reinterpret_cast<const ActionSlot*>(&motion); // only compared
    m_list.StartMotion(&motion, owner);
    AnimPlayState& state = m_list.Get(0);
    // This update takes the state from New into playing, where it has its full weight before the
    // fade is forced.
    m_list.Update(0.1f, owner);
    EXPECT_EQ(state.GetWeight(), 1.0f);
    state.SetState(PlayState_TransitionOut);
    const float weights[] = {0.75f, 0.5f, 0.25f};
    for (float weight : weights) {
        SCOPED_TRACE(weight);
        m_list.Update(0.1f, owner);
        EXPECT_NEAR(state.GetWeight(), weight, 1e-5f);
        EXPECT_FALSE(m_list.IsOwnerFinished());
    }
    // Clears the flag just before the finishing update, so that the check below proves that this
    // update set it and not the start of the motion.
    m_list.ClearBoundsDirty();
    m_list.Update(0.1f, owner);
    EXPECT_EQ(state.GetState(), PlayState_Finished);
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_TRUE(state.IsFinished());
    EXPECT_TRUE(m_list.IsOwnerFinished());
    EXPECT_TRUE(m_list.IsBoundsDirty());
    // The finished state is still in the list, but its owner is not the one passed here, so the
    // answer from the previous update must not linger.
    m_list.Update(0.1f, nullptr); // another action: not its owner
    EXPECT_FALSE(m_list.IsOwnerFinished());
}

// Covers what StartMotion works out from the states already in the list: the fade-in time from
// those fading out, the start delay from those still waiting to leave, and the two flags that make
// a motion skip each of these.
TEST_F(PlayListTest, NewMotionFadesOverAndWaitsForLeavingOnes)
{
    const Motion& fading = MakeMotion({.transitionOut = 0.4f}, "fading");
    m_list.StartMotion(&fading, nullptr);
    m_list.Get(0).SetState(PlayState_TransitionOut);
    m_list.Update(0.1f, nullptr); // 0.1 s into its fade
    const Motion& next = MakeMotion({}, "next");
    ASSERT_EQ(m_list.StartMotion(&next, nullptr), 1);
    // The new motion fades in over what is left of the old one's fade: 0.4 - 0.1 = 0.3.
    EXPECT_NEAR(m_list.Get(1).GetTransitionInTime(), 0.3f, 1e-5f);

    Motion& cutting = MakeMotion({}, "cutting");
    // A motion that ignores transitions gets no fade-in and also cuts the running fade short.
    // After the next update the old state is just 0.2 s into its 0.4 s fade, yet it is Finished.
    cutting.SetIgnoreTransitions(true);
    m_list.StartMotion(&cutting, nullptr);
    EXPECT_EQ(m_list.Get(2).GetTransitionInTime(), 0.0f);
    m_list.Update(0.1f, nullptr);
    EXPECT_EQ(m_list.Get(0).GetState(), PlayState_Finished);

    m_list.Clear();
    const Motion& shortExit = MakeMotion({.exitDelay = 0.3f}, "short");
    const Motion& longExit = MakeMotion({.exitDelay = 0.6f}, "long");
    m_list.StartMotion(&shortExit, nullptr);
    m_list.StartMotion(&longExit, nullptr);
    m_list.Get(0).SetState(PlayState_ExitRequested);
    m_list.Get(1).SetState(PlayState_ExitRequested);
    m_list.Update(0.1f, nullptr); // 0.2 s and 0.5 s left
    const Motion& waiting = MakeMotion({.startDelay = 0.25f}, "waiting");
    m_list.StartMotion(&waiting, nullptr);
    // The longest remaining exit delay is added to the motion's own start delay: 0.5 + 0.25 =
    // 0.75. The shorter wait of 0.2 s plays no part.
    EXPECT_NEAR(m_list.Get(2).GetStartDelay(), 0.75f, 1e-5f);

    Motion& impatient = MakeMotion({}, "impatient");
    // Ignoring exit delays works on the leaving states too: starting this motion clears their wait
    // flags. The long one still had 0.5 s to go, but with no fade of its own it finishes on the
    // next update.
    impatient.SetIgnoreExitDelays(true);
    m_list.StartMotion(&impatient, nullptr);
    EXPECT_EQ(m_list.Get(3).GetStartDelay(), 0.0f);
    EXPECT_FALSE(m_list.Get(0).GetWaitForExitDelay());
    EXPECT_FALSE(m_list.Get(1).GetWaitForExitDelay());
    m_list.Update(0.1f, nullptr);
    EXPECT_EQ(m_list.Get(1).GetState(), PlayState_Finished);
}

// A scaled modifier sets the speed to the value divided by the scale, with negative values giving
// 0: 3 / 2 = 1.5. An absolute one sets the time as a share of the motion's length, capped at the
// end: 0.5 of 2 s is 1.0, and 1.4 gives 2.0.
TEST_F(PlayListTest, ModifiersSetSpeedOrTime)
{
    Modifier scaled(KeyFromName("speed"));
    scaled.SetMode(ModifierMode_Scaled);
    scaled.SetScale(2.0f);
    Modifier still(KeyFromName("still"));
    still.SetMode(ModifierMode_Scaled);
    still.SetScale(0.0f);
    Modifier absolute(KeyFromName("dial"));
    absolute.SetMode(ModifierMode_Absolute);
    struct Row {
        const char* name;
        const Modifier* modifier;
        float value;
        float speed;
        float time;
    };
    const Row rows[] = {
        {"no modifier", nullptr, 5.0f, 1.0f, 0.0f},
        {"scaled negative", &scaled, -1.0f, 0.0f, 0.0f},
        {"scaled", &scaled, 3.0f, 1.5f, 0.0f},
        {"absolute clamped", &absolute, 1.4f, 7.0f, 2.0f}, // speed untouched
        {"absolute half", &absolute, 0.5f, 7.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_list.Clear();
        Motion& motion = MakeMotion({.duration = 2.0f});
        motion.SetModifier(row.modifier);
        m_list.StartMotion(&motion, nullptr);
        // The odd speed of 7 is a marker. A row that expects 7 shows that ApplyModifier left the
        // speed alone, while the row without a modifier shows it being set back to 1.
        m_list.Get(0).SetSpeed(7.0f);
        m_list.ApplyModifier(0, row.value);
        EXPECT_FLOAT_EQ(m_list.Get(0).GetSpeed(), row.speed);
        EXPECT_FLOAT_EQ(m_list.Get(0).GetTime(), row.time);
    }

    // A scale of 0 stops the motion instead of making its time infinite.
    m_list.Clear();
    Motion& stopped = MakeMotion({});
    stopped.SetModifier(&still);
    m_list.StartMotion(&stopped, nullptr);
    m_list.ApplyModifier(0, 1.0f);
    // The state has to be playing for Update to move the time by the speed; otherwise an infinite
    // speed might not show up in the time.
    m_list.Get(0).SetState(PlayState_Playing);
    m_list.Update(0.1f, nullptr);
    EXPECT_TRUE(std::isfinite(m_list.Get(0).GetSpeed()));
    EXPECT_TRUE(std::isfinite(m_list.Get(0).GetTime()));
}

// Wrapping a time by a length of 0 has no valid result (a floating-point remainder by 0 is NaN),
// so such a motion must stay at exactly 0 and keep playing through several updates.
TEST_F(PlayListTest, LoopingMotionOfNoLengthStaysAtZero)
{
    const Motion& empty = MakeMotion({.duration = -1.0f}); // no anim
    m_list.StartMotion(&empty, nullptr);
    m_list.Get(0).SetState(PlayState_Playing);
    for (int32_t i = 0; i < 3; ++i) m_list.Update(0.1f, nullptr);
    EXPECT_EQ(m_list.Get(0).GetTime(), 0.0f);
    EXPECT_EQ(m_list.Get(0).GetState(), PlayState_Playing);
}

// The list time comes from freely running motions if they have any time above 0, and otherwise
// from the modifier-driven ones.
TEST_F(PlayListTest, ListTimeFindAndMove)
{
    Modifier absolute(KeyFromName("dial"));
    absolute.SetMode(ModifierMode_Absolute);
    Motion& driven = MakeMotion({.duration = 4.0f}, "driven");
    driven.SetModifier(&absolute);
    m_list.StartMotion(&driven, nullptr);
    // Puts the driven motion at 0.75 of 4 s, which is 3.0. The update that follows must not add
    // its 0.1 s to that.
    m_list.ApplyModifier(0, 0.75f);
    m_list.Update(0.1f, nullptr);
    EXPECT_FLOAT_EQ(m_list.GetListTime(), 3.0f); // only driven ones: the largest of them

    const Motion& free = MakeMotion({.duration = 4.0f}, "free");
    m_list.StartMotion(&free, nullptr);
    // Restart goes straight to playing, so one update of 0.5 s gives this state a time of 0.5.
    // That becomes the list time although the driven state's 3.0 is larger.
    m_list.Get(1).SetState(PlayState_Restart);
    m_list.Update(0.5f, nullptr);
    EXPECT_FLOAT_EQ(m_list.GetListTime(), 0.5f); // the free one wins once above 0

    EXPECT_EQ(m_list.FindByMotion(KeyFromName("driven"), -1), 0);
    // The second argument limits the search to the later part of the list: from 1 on, the driven
    // motion at index 0 is not found, while -1 searches from the front.
    EXPECT_EQ(m_list.FindByMotion(KeyFromName("driven"), 1), -1);
    EXPECT_EQ(m_list.FindByGroup(KeyFromName("driven"), 0), -1); // no group
    // MoveToEnd returns the state's new index. The free motion slides down to index 0, so the
    // Remove(0) below takes that one and leaves the driven one.
    EXPECT_EQ(m_list.MoveToEnd(0), 1);
    EXPECT_EQ(m_list.FindByMotion(KeyFromName("driven"), 0), 1);
    m_list.Remove(0);
    ASSERT_EQ(m_list.GetCount(), 1);
    EXPECT_EQ(m_list.Get(0).GetMotion(), &driven);

    // An empty list must report 0 and not keep the time of its last update.
    m_list.Clear();
    m_list.Update(0.1f, nullptr);
    EXPECT_EQ(m_list.GetListTime(), 0.0f);
}

// The list keeps the first states' addresses beside its table: every
// change of the table, at the front or past the first few states, must
// leave Get answering the states in the list's order.
TEST_F(PlayListTest, StatesStayInOrderThroughStartsMovesAndRemovals)
{
    enum Op { kStart, kMoveToEnd, kRemove, kClear };
    struct Step {
        Op op;
        int32_t index; // the state moved or removed
    };
    // With motions numbered by start, the six starts give 0 1 2 3 4 5. Moving index 0 gives 1 2 3
    // 4 5 0, removing index 1 gives 1 3 4 5 0, and moving index 4, the last, changes nothing. Two
    // removals leave 3 4 5, a start adds 6, and moving index 2 gives 3 4 6 5. The starts after the
    // clear check that the list fills again from index 0. The index is unused for starts and
    // clears.
    const Step kSteps[] = {
        {kStart, 0},     {kStart, 0},  {kStart, 0},     {kStart, 0},  {kStart, 0},  {kStart, 0},
        {kMoveToEnd, 0}, {kRemove, 1}, {kMoveToEnd, 4}, {kRemove, 4}, {kRemove, 0}, {kStart, 0},
        {kMoveToEnd, 2}, {kClear, 0},  {kStart, 0},     {kStart, 0},
    };
    // A plain vector that goes through the same steps as the list and is compared with it after
    // each one.
    std::vector<const Motion*> expected;
    int started = 0;
    for (size_t s = 0; s < std::size(kSteps); ++s) {
        SCOPED_TRACE("step " + std::to_string(s));
        const Step& step = kSteps[s];
        switch (step.op) {
        case kStart: {
            const Motion& motion = MakeMotion({}, ("m" + std::to_string(started++)).c_str());
            EXPECT_EQ(m_list.StartMotion(&motion, nullptr), static_cast<int32_t>(expected.size()));
            expected.push_back(&motion);
            break;
        }
        case kMoveToEnd:
            m_list.MoveToEnd(step.index);
            // Rotating the tail by one puts the chosen element last and keeps the order of the
            // others. For the last element the middle equals the end, and nothing moves.
            std::rotate(expected.begin() + step.index, expected.begin() + step.index + 1, expected.end());
            break;
        case kRemove:
            m_list.Remove(step.index);
            expected.erase(expected.begin() + step.index);
            break;
        case kClear:
            m_list.Clear();
            expected.clear();
            break;
        }
        ASSERT_EQ(m_list.GetCount(), static_cast<int32_t>(expected.size()));
        for (int32_t i = 0; i < m_list.GetCount(); ++i) EXPECT_EQ(m_list.Get(i).GetMotion(), expected[i]) << i;
        // Every state steps once per update, however many there are.
        m_list.Update(0.1f, nullptr);
        // These motions have no start delay, so a single update takes a state out of New. A state
        // that the update skipped after its start would still be New here.
        for (int32_t i = 0; i < m_list.GetCount(); ++i) EXPECT_NE(m_list.Get(i).GetState(), PlayState_New) << i;
    }
}

// Play states come from their pool on a cache line of their own and go
// back to it whole.
TEST(AnimPlayStateMemory, StatesAreLineAlignedAndReturnToTheirPool)
{
    // The pool is shared, so the test compares with the count at its start and does not expect 0.
    const size_t before = AnimPlayStatesPool()->GetStats().liveAllocations;
    {
        // The states live in this inner scope, so they are all released before the last check of
        // the pool.
        std::vector<std::unique_ptr<AnimPlayState>> states;
        for (int i = 0; i < 9; ++i) {
            states.push_back(std::make_unique<AnimPlayState>());
            EXPECT_EQ(reinterpret_cast<uintptr_t>(states.back().get()) % Math::kCacheLine, 0u) << i;
            EXPECT_EQ(states.back()->GetState(), PlayState_New);
        }
        EXPECT_EQ(AnimPlayStatesPool()->GetStats().liveAllocations, before + 9);
    }
    EXPECT_EQ(AnimPlayStatesPool()->GetStats().liveAllocations, before);
}

// Starting a group plays one of its children: the state's motion is the child, and the group is
// kept beside it for FindByGroup. With a single child the random choice has one possible outcome.
TEST_F(PlayListTest, RandomGroupPlaysAChild)
{
    const Motion& child = MakeMotion({}, "child");
    Motion& group = MakeMotion({.duration = -1.0f}, "group");
    // The child is first entered by name and then bound to the actual motion at index 0; the group
    // itself has no anim to play.
    group.AddChildByName(KeyFromName("child"), 1.0f);
    ASSERT_TRUE(group.SetChild(0, &child));
    m_list.StartMotion(&group, nullptr);
    EXPECT_EQ(m_list.Get(0).GetMotion(), &child);
    EXPECT_EQ(m_list.Get(0).GetGroup(), &group);
    EXPECT_EQ(m_list.FindByGroup(KeyFromName("group"), -1), 0);
}

// Writes each callback as a word into one string, so a single comparison checks which calls came,
// how often and in what order.
class PlayTestListener final : public PlayList::EventState {
public:
    void OnMotionStart(const Motion&, CallbackList&) override { calls += "start "; }
    void OnMotionAdvance(const Motion&, CallbackList&, float, float) override { calls += "advance "; }
    void OnMotionStop(const Motion&, CallbackList&) override { calls += "stop "; }
    void OnMotionEnd(const Motion&, CallbackList&) override { calls += "end "; }
    std::string calls;
};

// Notifications without a listener or before the start leave no trace, and a second NotifyStarted
// adds nothing. Event mode 0 silences advance and end, so the string holds one advance and no end,
// while stops still come through.
TEST_F(PlayListTest, NotificationsFollowStartedAndEventMode)
{
    PlayTestListener listener;
    const Motion& motion = MakeMotion({});
    m_list.StartMotion(&motion, nullptr);
    m_list.NotifyAdvanced(0); // no listener
    m_list.SetListener(&listener);
    m_list.NotifyAdvanced(0); // not started
    m_list.NotifyStarted(0);
    m_list.NotifyStarted(0); // once
    m_list.NotifyAdvanced(0);
    m_list.SetEventMode(0);
    m_list.NotifyAdvanced(0);
    m_list.NotifyEnded(0);
    m_list.NotifyStopped(0); // stop goes through whatever the mode
    EXPECT_FALSE(m_list.Get(0).HasStarted());
    // Clearing is part of what is tested, as the string is compared after it. It also empties the
    // list while the listener still exists: the listener is local to the test, and the fixture's
    // list outlives it.
    m_list.Clear();
    EXPECT_EQ(listener.calls, "start advance stop stop ");
}

TEST_F(PlayListTest, FormatShowsStateTimeAndDrivingValue)
{
    const Motion& motion = MakeMotion({}, "walk");
    m_list.StartMotion(&motion, nullptr);
    // State and time are set by hand, since this motion has no loop delay and would not reach that
    // state by playing. The line gives the motion's name, its looping mode, then the state with
    // the time to two decimals, so 0.5 reads 0.50.
    m_list.Get(0).SetState(PlayState_LoopDelay);
    m_list.Get(0).SetTime(0.5f);
    std::string line;
    PlayList::FormatPlayState(line, m_list.Get(0), nullptr);
    EXPECT_EQ(line, "walk <Looping> <Loop Delay, 0.50>");
}

} // namespace
