// Motions and the motion tree: range swap, durations and wrapping (also of
// a motion of no length, and of deep shared groups), absolute modifiers, the weighted child choice
// (with the animation random generator at seed 4), event windows and their
// order, the debug text, and the tree's linking of children by name.
#include "Cross/RenderAnim/Motion.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimMemory.h"
#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Anims of chosen lengths, each in an anim-list entry, outside the
// warehouse. The entries go first (they release their anims).
class MotionTestAnims {
public:
    // The holder takes the anim and the entry merely points at it. The returned pointer stays good
    // while later calls grow the vectors, since both hold their objects through unique_ptr, but it
    // ends with this object, so declare that before the motions that use it.
    const AnimListEntry* Make(float duration, int32_t frames)
    {
        auto anim = std::make_unique<Anim>();
        // Numbered by the holders made so far, so the names differ within one instance: "anim0",
        // "anim1" and on.
        anim->SetName(("anim" + std::to_string(m_holders.size())).c_str());
        anim->SetDuration(duration);
        anim->SetFrameCount(frames);
        m_holders.push_back(std::make_unique<Inv::Resource>(std::move(anim)));
        auto entry = std::make_unique<AnimListEntry>(0, 0, 0);
        entry->SetAnim(m_holders.back().get());
        m_entries.push_back(std::move(entry));
        return m_entries.back().get();
    }

private:
    std::vector<std::unique_ptr<Inv::Resource>> m_holders;
    // Must stay below m_holders: members are destroyed in reverse order of declaration, which is
    // what lets the entries go first.
    std::vector<std::unique_ptr<AnimListEntry>> m_entries;
};

// The resource starts without references and belongs to the caller. Motions that are given the raw
// pointer count a reference on it, so it has to outlive them. Without a detail level the event
// carries no such parameter at all.
std::unique_ptr<Inv::Resource> MakeMotionEvent(const char* name, const char* detailLevel = nullptr)
{
    auto data = std::make_unique<ra::EventData>();
    data->SetName(name);
    if (detailLevel) data->AddParam("detail_level", detailLevel);
    return std::make_unique<Inv::Resource>(std::move(data));
}

// Records the names of the events it receives at a transform.
class MotionEventRecorder final : public ra::EventSink {
public:
    void OnEvent(EventTrigger&, const char*) override {}
    void OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced) override
    {
        names.push_back(trigger.GetEvent()->GetName());
        lastCallbacks = callbacks;
        // Accumulated, so a single forced event among several is still seen at the end;
        // lastCallbacks keeps just the latest one.
        anyForced = anyForced || forced;
    }
    void Reset() override {}

    std::vector<std::string> names;
    CallbackList* lastCallbacks = nullptr;
    bool anyForced = false;
};

Dictionary::Key MotionKey(const char* name)
{
    return KeyFromName(name);
}

TEST(Motion, NewMotionAndRangeSetters)
{
    Motion motion;
    EXPECT_EQ(motion.GetName(), Dictionary::Key());
    EXPECT_EQ(motion.GetLoopingMode(), MotionLooping_Loop);
    EXPECT_TRUE(motion.GetRechooseOnLoop());
    EXPECT_FALSE(motion.GetIgnoreExitDelays());
    EXPECT_FALSE(motion.GetIgnoreTransitions());
    EXPECT_EQ(motion.GetModifier(), nullptr);
    EXPECT_EQ(motion.GetDuration(), 0.0f);
    EXPECT_EQ(motion.GetStartDelay().max, 0.0f);

    using Setter = void (Motion::*)(float, float);
    using Getter = const MotionRange& (Motion::*)() const;
    // Member pointers pair a setter with its getter, so the four ranges go through the same
    // checks.
    struct Row {
        const char* name;
        Setter set;
        Getter get;
    };
    const Row rows[] = {
        {"start delay", &Motion::SetStartDelay, &Motion::GetStartDelay},
        {"loop delay", &Motion::SetLoopDelay, &Motion::GetLoopDelay},
        {"exit delay", &Motion::SetExitDelay, &Motion::GetExitDelay},
        {"start offset", &Motion::SetStartOffset, &Motion::GetStartOffset},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (motion.*row.set)(2.0f, 0.5f);
        // The call passed 2.0 before 0.5, so the smaller value has to end up as min whatever the
        // order of the arguments.
        EXPECT_EQ((motion.*row.get)().min, 0.5f);
        EXPECT_EQ((motion.*row.get)().max, 2.0f);
        (motion.*row.set)(0.25f, 1.0f);
        // In order already, so nothing is swapped. The call also replaces both ends: merging with
        // the old range would leave 2.0 as max.
        EXPECT_EQ((motion.*row.get)().min, 0.25f);
        EXPECT_EQ((motion.*row.get)().max, 1.0f);
    }
}

TEST(Motion, DurationsOfAnimsAndChildren)
{
    MotionTestAnims anims;
    Motion motion;
    motion.AddAnim(anims.Make(1.5f, 45));
    motion.AddAnim(anims.Make(2.0f, 30));
    // A null entry is ignored and takes no slot, so the count below stays at 2.
    motion.AddAnim(nullptr);
    EXPECT_EQ(motion.GetAnimCount(), 2);
    // Duration and frame count are two separate maxima. Here 2.0 s comes from the second anim and
    // 45 frames from the first, so neither may be read from "the longest anim".
    EXPECT_EQ(motion.GetDuration(), 2.0f);
    EXPECT_EQ(motion.GetFrameCount(), 45);
    motion.AddAnim(anims.Make(0.5f, 10));
    EXPECT_EQ(motion.GetAnimCount(), 3) << "beyond the one inside the record";
    EXPECT_EQ(motion.GetDuration(), 2.0f);
    // Without children the total is the motion's own duration.
    EXPECT_EQ(motion.GetTotalDuration(), 2.0f);

    Motion child;
    child.SetName(MotionKey("long"));
    child.AddAnim(anims.Make(3.0f, 90));
    Motion group;
    group.SetName(MotionKey("group"));
    group.AddChildByName(MotionKey("long"), 1.0f);
    EXPECT_EQ(group.GetTotalDuration(), 0.0f) << "an unlinked child counts for nothing";
    ASSERT_TRUE(group.SetChild(0, &child));
    // The own duration looks at the motion's anims alone and stays 0; the total also takes in
    // linked children, here the 3.0 s of "long".
    EXPECT_EQ(group.GetDuration(), 0.0f);
    EXPECT_EQ(group.GetTotalDuration(), 3.0f);
}

// Time modulo the total duration; a motion of no length wraps to 0, never
// to the NaN of a remainder by zero.
TEST(Motion, WrapTimeIsFiniteForEveryDuration)
{
    MotionTestAnims anims;
    Motion second;
    second.AddAnim(anims.Make(1.0f, 30));
    Motion empty;
    Motion zeroLength;
    // An anim that exists but lasts 0 s, unlike the motion above that has no anim; both lead to a
    // total duration of 0.
    zeroLength.AddAnim(anims.Make(0.0f, 1));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        const Motion* motion;
        float time, wrapped;
    };
    // With a length of 1.0 a negative time counts back from the end, -0.25 + 1.0 = 0.75, where a
    // plain fmod would give -0.25. Past the end whole lengths drop out: 2.5 - 2 * 1.0 = 0.5. Times
    // that are not finite have no remainder and give 0.
    const Row rows[] = {
        {"inside", &second, 0.25f, 0.25f},
        {"before the start", &second, -0.25f, 0.75f},
        {"past the end", &second, 2.5f, 0.5f},
        {"infinite time", &second, inf, 0.0f},
        {"time not a number", &second, nan, 0.0f},
        {"no anim", &empty, 0.1f, 0.0f},
        {"anim of no length", &zeroLength, 0.1f, 0.0f},
        {"no length, huge time", &zeroLength, FLT_MAX, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A NaN compares equal to nothing, so this check also fails if the result is not a number.
        EXPECT_FLOAT_EQ(row.motion->WrapTime(row.time), row.wrapped);
    }
}

TEST(Motion, AbsoluteModifierClearsDelaysScaledKeepsThem)
{
    // No mode is set here: the test relies on a new modifier being absolute.
    Modifier absolute(MotionKey("absolute"));
    Modifier scaled(MotionKey("scaled"));
    scaled.SetMode(ModifierMode_Scaled);
    for (const Modifier* modifier : {&absolute, &scaled}) {
        SCOPED_TRACE(NameFromKey(modifier->GetName()));
        const bool clears = modifier == &absolute;
        Motion motion;
        motion.SetStartDelay(0.5f, 1.0f);
        motion.SetLoopDelay(0.5f, 1.0f);
        motion.SetExitDelay(0.5f, 1.0f);
        motion.SetStartOffset(0.5f, 1.0f);
        motion.SetTransitionOut(0.4f);
        // Set last, so that there are delays, an offset and a transition to clear. A scaled
        // modifier must leave them as they were.
        motion.SetModifier(modifier);
        EXPECT_EQ(motion.GetModifier(), modifier);
        const float max = clears ? 0.0f : 1.0f;
        EXPECT_EQ(motion.GetStartDelay().max, max);
        EXPECT_EQ(motion.GetLoopDelay().max, max);
        // Looks at min where the others look at max, so that both ends of a range are covered.
        EXPECT_EQ(motion.GetExitDelay().min, clears ? 0.0f : 0.5f);
        EXPECT_EQ(motion.GetStartOffset().max, max);
        EXPECT_EQ(motion.GetTransitionOut(), clears ? 0.0f : 0.4f);
    }
}

// Children a (weight 0), b (1), c (3), all with anims, an unlinked d and
// an e without anims: only a, b and c take part.
class MotionChoice : public ::testing::Test {
protected:
    // The order in the group differs from the order in m_children: entries 0 to 4 are d, e, a, b,
    // c, while the array holds a, b, c, e. The heavy weights of d and e would swamp the others if
    // they were counted, making the total 154 instead of 4.
    void SetUp() override
    {
        const char* names[] = {"a", "b", "c", "e"};
        for (int i = 0; i < 4; ++i) {
            m_children[i].SetName(MotionKey(names[i]));
            if (i < 3) m_children[i].AddAnim(m_anims.Make(1.0f, 30));
        }
        m_group.SetName(MotionKey("group"));
        m_group.AddChildByName(MotionKey("d"), 100.0f); // never linked
        m_group.AddChildByName(MotionKey("e"), 50.0f);
        m_group.AddChildByName(MotionKey("a"), 0.0f);
        m_group.AddChildByName(MotionKey("b"), 1.0f);
        m_group.AddChildByName(MotionKey("c"), 3.0f);
        m_group.SetChild(1, &m_children[3]);
        // Entries 2, 3 and 4 get a, b and c.
        for (int i = 0; i < 3; ++i) m_group.SetChild(2 + i, &m_children[i]);
    }
    // The generator is shared by the whole program, so a seed left behind would change the choices
    // of tests that run later.
    void TearDown() override { AnimRandom::SetSeed(AnimRandom::kStartSeed); }

    const Motion* A() const { return &m_children[0]; }
    const Motion* B() const { return &m_children[1]; }
    const Motion* C() const { return &m_children[2]; }

    // Declared before the motions so that it outlives them, since they point at its entries.
    MotionTestAnims m_anims;
    Motion m_children[4];
    Motion m_group;
};

TEST_F(MotionChoice, WeightsCountOnlyChildrenWithAnims)
{
    // The count includes entries that are not linked and those that cannot be chosen.
    EXPECT_EQ(m_group.GetChildCount(), 5);
    EXPECT_EQ(m_group.GetChild(0), nullptr);
    // An unlinked entry still answers with the name it was added under.
    EXPECT_EQ(m_group.GetChildName(0), MotionKey("d"));
    EXPECT_EQ(m_group.GetChildName(3), MotionKey("b")) << "the linked child's own name";
    EXPECT_EQ(m_group.GetChildWeight(4), 3.0f);
    // 0 + 1 + 3 from a, b and c.
    EXPECT_EQ(m_group.GetTotalChildWeight(), 4.0f);

    struct Row {
        double u;
        const Motion* chosen;
    };
    // The draw is scaled by the total of 4 and compared with the running sums 0, 1 and 4, upper
    // ends included. So 0.25 gives 1.0 and is still b, 0.2501 gives 1.0004 and is c, and 1.0 gives
    // 4.0, the last sum, which must not run off the list. Anything above 0 passes over a.
    const Row rows[] = {
        {0.0, A()}, // a draw of exactly 0 picks the first, weight 0 or not
        {1e-9, B()}, {0.25, B()}, {0.2501, C()}, {1.0, C()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.u);
        EXPECT_EQ(m_group.ChooseChildAt(row.u), row.chosen);
    }

    // The single child is linked but has no anims, so there is nothing to choose. The result has
    // to be null even for a draw of 0, which would otherwise take the first child.
    Motion noAnims;
    noAnims.SetName(MotionKey("noAnims"));
    noAnims.AddChildByName(MotionKey("e"), 1.0f);
    noAnims.SetChild(0, &m_children[3]);
    EXPECT_EQ(noAnims.GetTotalChildWeight(), 0.0f);
    EXPECT_EQ(noAnims.ChooseChildAt(0.0), nullptr);
    EXPECT_EQ(noAnims.ChooseChild(), nullptr);
}

// The first twelve draws of the animation generator from seed 4, and the
// share of each child over many draws (1/4 and 3/4; the weight-0 child only
// on an exact 0).
TEST_F(MotionChoice, DrawsOfTheAnimationGeneratorAtSeed4)
{
    AnimRandom::SetSeed(4);
    // Pins the exact sequence: another generator, or another number of draws for a choice, shows
    // up here even if the shares below still fit.
    const char expected[] = "bcbbbcccccbb";
    std::string chosen;
    for (int i = 0; i < 12; ++i) chosen += NameFromKey(m_group.ChooseChild()->GetName());
    EXPECT_EQ(chosen, expected);

    // Goes on from where the twelve draws ended. With 4000 draws the standard deviation of a share
    // is about 0.007, so the tolerance of 0.03 leaves more than four of them, and the fixed seed
    // makes the outcome repeatable.
    int counts[3] = {0, 0, 0};
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i) {
        const Motion* child = m_group.ChooseChild();
        for (int k = 0; k < 3; ++k) counts[k] += child == &m_children[k] ? 1 : 0;
    }
    EXPECT_EQ(counts[0], 0);
    EXPECT_NEAR(counts[1] / double(kDraws), 0.25, 0.03);
    EXPECT_NEAR(counts[2] / double(kDraws), 0.75, 0.03);
}

TEST(Motion, ChildLinksNeverFormACycle)
{
    Motion a, b, c;
    a.SetName(MotionKey("a"));
    b.SetName(MotionKey("b"));
    c.SetName(MotionKey("c"));
    a.AddChildByName(MotionKey("b"), 1.0f);
    b.AddChildByName(MotionKey("c"), 1.0f);
    c.AddChildByName(MotionKey("a"), 1.0f);
    // A second entry of c that names c itself, for the shortest possible cycle.
    c.AddChildByName(MotionKey("c"), 1.0f);
    ASSERT_TRUE(a.SetChild(0, &b));
    ASSERT_TRUE(b.SetChild(0, &c));
    // Containment goes through any depth, here by way of b, and counts the motion itself. It has a
    // direction: c lies in a, not a in c.
    EXPECT_TRUE(Motion::Contains(a, c));
    EXPECT_TRUE(Motion::Contains(a, a));
    EXPECT_FALSE(Motion::Contains(c, a));

    // The link is tested before it is made: a already reaches c, so linking a under c would close
    // the ring.
    EXPECT_FALSE(c.SetChild(0, &a)) << "c inside b inside a";
    EXPECT_FALSE(c.SetChild(1, &c)) << "itself";
    EXPECT_FALSE(c.SetChild(1, nullptr));
    // A refused link leaves the entry in place, unlinked and with its name; removing it is up to
    // the caller.
    EXPECT_EQ(c.GetChild(0), nullptr);
    EXPECT_EQ(c.GetChildName(0), MotionKey("a"));
    EXPECT_EQ(a.GetTotalDuration(), 0.0f);

    c.RemoveChild(0);
    // The later entry moves down, so "c" is now at index 0.
    EXPECT_EQ(c.GetChildCount(), 1);
    EXPECT_EQ(c.GetChildName(0), MotionKey("c"));
}

// Groups that each hold the next group twice: 2^n paths, each motion
// walked once by the total duration and by the cycle test of every link.
TEST(Motion, NestedGroupsAreWalkedOnce)
{
    // Two links at each of 47 steps make 2^47 paths to the last motion, so a walk that followed
    // each path would not come to an end in practice.
    constexpr int kDepth = 48;
    MotionTestAnims anims;
    MotionTree tree;
    for (int i = 0; i < kDepth; ++i) {
        // Created in order, so the index in the tree equals the number in the name, as the checks
        // below expect.
        Motion& motion = tree.GetOrCreate(MotionKey(("nest" + std::to_string(i)).c_str()));
        if (i + 1 < kDepth) {
            const Dictionary::Key next = MotionKey(("nest" + std::to_string(i + 1)).c_str());
            // The next motion does not exist yet at this point; entries are added by name and get
            // linked once the whole chain is there.
            motion.AddChildByName(next, 1.0f);
            motion.AddChildByName(next, 1.0f);
        } else {
            // The one anim sits at the very bottom, so the 4.0 s have to come up through all the
            // levels.
            motion.AddAnim(anims.Make(4.0f, 120));
        }
    }
    tree.ResolveChildren();
    EXPECT_EQ(tree.Get(0)->GetChild(1), tree.Get(1));
    EXPECT_EQ(tree.Get(0)->GetTotalDuration(), 4.0f);
    EXPECT_TRUE(Motion::Contains(*tree.Get(0), *tree.Get(kDepth - 1)));
    // The costly direction: a "no" is known only after everything below motion 1 has been looked
    // at.
    EXPECT_FALSE(Motion::Contains(*tree.Get(1), *tree.Get(0)));
}

TEST(Motion, CopyTakesEverythingButTheNameAndReferencesEvents)
{
    MotionTestAnims anims;
    // The event, the modifier and the child are declared outside the inner block so that they
    // outlive the two motions in it, and the reference count can be read after those are gone.
    auto event = MakeMotionEvent("step");
    Modifier modifier(MotionKey("speed"));
    modifier.SetMode(ModifierMode_Scaled);
    Motion child;
    child.SetName(MotionKey("child"));
    {
        Motion source;
        source.SetName(MotionKey("source"));
        source.SetLoopingMode(MotionLooping_HoldEnd);
        source.AddAnim(anims.Make(1.5f, 10));
        source.AddAnim(anims.Make(2.5f, 20));
        source.AddChildByName(MotionKey("child"), 2.0f);
        source.SetChild(0, &child);
        source.AddEvent(event.get(), 0.5f);
        source.SetStartDelay(1.0f, 2.0f);
        source.SetExitDelay(0.1f, 0.2f);
        source.SetTransitionOut(0.3f);
        source.SetIgnoreExitDelays(true);
        source.SetRechooseOnLoop(false);
        source.SetModifier(&modifier);
        EXPECT_EQ(event->GetRefCount(), 1u);

        Motion copy;
        // Named before the copy, to show that Copy leaves an existing name alone.
        copy.SetName(MotionKey("copy"));
        copy.Copy(source);
        EXPECT_EQ(copy.GetName(), MotionKey("copy"));
        EXPECT_EQ(copy.GetLoopingMode(), MotionLooping_HoldEnd);
        EXPECT_EQ(copy.GetAnimCount(), 2);
        EXPECT_EQ(copy.GetDuration(), 2.5f);
        EXPECT_EQ(copy.GetFrameCount(), 20);
        EXPECT_EQ(copy.GetChild(0), &child);
        EXPECT_EQ(copy.GetChildWeight(0), 2.0f);
        EXPECT_EQ(copy.GetEventCount(), 1);
        EXPECT_EQ(copy.GetEventTime(0), 0.5f);
        // Source and copy share the event resource, one reference from each, instead of
        // duplicating it.
        EXPECT_EQ(event->GetRefCount(), 2u);
        EXPECT_EQ(copy.GetStartDelay().max, 2.0f);
        EXPECT_EQ(copy.GetExitDelay().min, 0.1f);
        EXPECT_EQ(copy.GetTransitionOut(), 0.3f);
        EXPECT_TRUE(copy.GetIgnoreExitDelays());
        EXPECT_FALSE(copy.GetRechooseOnLoop());
        EXPECT_EQ(copy.GetModifier(), &modifier);

        copy.Copy(source); // again: the old references go
        // Still 2: the copy gives up its old reference as it takes the new one. Piling them up
        // would give 3.
        EXPECT_EQ(event->GetRefCount(), 2u);
        copy.CopyWithName(source);
        EXPECT_EQ(copy.GetName(), MotionKey("source"));
        // Copying onto itself must not clear the events before reading them.
        copy.Copy(copy);
        EXPECT_EQ(copy.GetEventCount(), 1);

        // A copy into the child itself keeps the child entry unlinked.
        child.Copy(source);
        // Linking the entry would make the child contain itself, so the copy keeps the name and
        // weight entry but not the link.
        EXPECT_EQ(child.GetChild(0), nullptr);
        EXPECT_EQ(child.GetChildName(0), MotionKey("child"));
        // One reference from each of source, copy and child.
        EXPECT_EQ(event->GetRefCount(), 3u);
    }
    // The end of the block released two of the three references; overwriting the child with an
    // empty motion releases the last.
    child.Copy(Motion());
    EXPECT_EQ(event->GetRefCount(), 0u) << "destroyed and overwritten motions release their events";
}

// Events at 0.0, 0.5 and 1.0 of a 1.0 s motion, one more at 0.6 that fires
// only at a detail level above the program's (2), and one at the end.
class MotionEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_motion.AddAnim(m_anims.Make(1.0f, 30));
        m_motion.AddEvent(m_events[0].get(), 0.0f);
        m_motion.AddEvent(m_events[1].get(), 0.5f);
        m_motion.AddEvent(m_events[2].get(), 0.6f);
        m_motion.AddEvent(m_events[3].get(), 1.0f);
        // FLT_MAX as a time marks an event of the motion's end, whatever its length. It is
        // distinct from the event at 1.0, which belongs to the last step.
        m_motion.AddEvent(m_events[4].get(), FLT_MAX);
    }

    MotionTestAnims m_anims;
    // Declared before m_motion, so that the events are still there when the motion releases its
    // references to them.
    std::unique_ptr<Inv::Resource> m_events[5] = {MakeMotionEvent("e0"), MakeMotionEvent("e05"),
                                                  MakeMotionEvent("fine", "3"), MakeMotionEvent("e1"),
                                                  MakeMotionEvent("end")};
    Motion m_motion;
};

TEST_F(MotionEvents, WindowsOfStartStepAndEnd)
{
    using Names = std::vector<std::string>;
    struct Row {
        const char* name;
        float previous, current;
        Names fired;
    };
    // Events on either edge of a window count: 0.5 to 0.55 fires e05 and 0.9 to 1.0 fires e1. A
    // window that starts at 0 or before leaves e0 to the start events, so it does not fire twice.
    // When current is below previous the motion has looped: 0.7 to 0.2 runs to the end first and
    // then from 0, hence e1 before e0, and e0 does fire.
    const Row rows[] = {
        {"from the start", 0.0f, 0.3f, {}},    {"inside", 0.3f, 0.7f, {"e05"}},
        {"wrapped", 0.7f, 0.2f, {"e1", "e0"}}, {"from an event's own time", 0.5f, 0.55f, {"e05"}},
        {"standing", 0.3f, 0.3f, {}},          {"to the end", 0.9f, 1.0f, {"e1"}},
        {"before the start", -0.5f, 0.3f, {}},
    };
    CallbackList callbacks;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new recorder for each row, so that names do not carry over.
        MotionEventRecorder sink;
        m_motion.FireStepEvents(row.previous, row.current, &sink, &callbacks);
        EXPECT_EQ(sink.names, row.fired);
        // Without an event the recorder was not called and its pointer is still null.
        if (!row.fired.empty()) {
            EXPECT_EQ(sink.lastCallbacks, &callbacks);
        }
        EXPECT_FALSE(sink.anyForced) << "the sink applies its own event mode";
    }

    MotionEventRecorder sink;
    // Takes the event at time 0 and nothing else.
    m_motion.FireStartEvents(&sink, nullptr);
    EXPECT_EQ(sink.names, Names{"e0"});
    sink.names.clear();
    m_motion.FireEndEvents(&sink, nullptr);
    // Not "e1": an event at the motion's length is no end event.
    EXPECT_EQ(sink.names, Names{"end"});
    sink.names.clear();
    // Unlike a step, a plain window from 0 includes e0, and its upper edge takes in the end
    // marker. "fine" is still missing, since its detail level holds it back here too.
    m_motion.FireEvents(0.0f, FLT_MAX, &sink, nullptr);
    EXPECT_EQ(sink.names, (Names{"e0", "e05", "e1", "end"}));

    // No sink: nothing, and no crash.
    m_motion.FireEvents(0.0f, 1.0f, nullptr, nullptr);
    m_motion.FireStepEvents(0.3f, 0.7f, nullptr, nullptr);
    m_motion.FireStartEvents(nullptr, nullptr);
    m_motion.FireEndEvents(nullptr, nullptr);
}

TEST_F(MotionEvents, SortByTimeThenNameWithoutCase)
{
    // A comparison of bytes would put "Beta" before "alpha", as capitals come first, so this pair
    // tells the two orders apart. The events are added in the reverse of the expected order.
    auto beta = MakeMotionEvent("Beta");
    auto alpha = MakeMotionEvent("alpha");
    auto late = MakeMotionEvent("Zeta");
    Motion motion;
    motion.AddEvent(late.get(), 1.0f);
    motion.AddEvent(beta.get(), 0.5f);
    motion.AddEvent(alpha.get(), 0.5f);
    motion.SortEvents();
    ASSERT_EQ(motion.GetEventCount(), 3);
    EXPECT_EQ(motion.GetEvent(0), alpha.get());
    EXPECT_EQ(motion.GetEvent(1), beta.get());
    EXPECT_EQ(motion.GetEvent(2), late.get());
    // The time has to move together with its event.
    EXPECT_EQ(motion.GetEventTime(2), 1.0f);
}

TEST(Motion, DebugText)
{
    Modifier scaled(MotionKey("scaledBy"));
    scaled.SetVariable(MotionKey("speed"));
    scaled.SetMode(ModifierMode_Scaled);
    Modifier absolute(MotionKey("absoluteBy"));
    absolute.SetVariable(MotionKey("blend"));
    Modifier other(MotionKey("otherBy"));
    // A mode that is neither scaled nor absolute; the text then reads as if there were no
    // modifier.
    other.SetMode(5);
    struct Row {
        int32_t looping;
        const Modifier* modifier;
        const char* text;
    };
    // A scaled modifier is added after the looping mode, while an absolute one takes its place in
    // the text. An unknown looping mode leaves the brackets empty. No scale is set on the scaled
    // modifier, so its 0.01 is what a new one brings along.
    const Row rows[] = {
        {1, nullptr, "walk <Looping>"},
        {0, nullptr, "walk <Non-Looping>"},
        {2, nullptr, "walk <Hold End>"},
        {7, nullptr, "walk <>"},
        {1, &scaled, "walk <Looping, Scaled [speed = 0.01]>"},
        {0, &absolute, "walk <Absolute [blend]>"},
        {2, &other, "walk <Hold End>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Motion motion;
        motion.SetName(MotionKey("walk"));
        motion.SetLoopingMode(row.looping);
        motion.SetModifier(row.modifier);
        std::string text;
        FormatMotion(text, motion);
        EXPECT_EQ(text, row.text);
    }
}

TEST(MotionTree, FindGetOrCreateRemoveClear)
{
    MotionTree tree;
    // -1 stands for a name that is not in the tree.
    EXPECT_EQ(tree.Find(MotionKey("walk")), -1);
    Motion& walk = tree.GetOrCreate(MotionKey("walk"));
    EXPECT_EQ(walk.GetName(), MotionKey("walk"));
    EXPECT_EQ(walk.GetLoopingMode(), MotionLooping_Loop);
    // Asking again gives the same object, and the count of 3 below confirms that no second "walk"
    // was added.
    EXPECT_EQ(&tree.GetOrCreate(MotionKey("walk")), &walk);
    tree.GetOrCreate(MotionKey("run"));
    tree.GetOrCreate(MotionKey("idle"));
    EXPECT_EQ(tree.GetCount(), 3);
    EXPECT_EQ(tree.Find(MotionKey("idle")), 2);

    tree.Remove(0);
    EXPECT_EQ(tree.GetCount(), 2);
    EXPECT_EQ(tree.Find(MotionKey("walk")), -1);
    // Later motions move down on removal, "idle" from 2 to 1, so indexes held across a Remove are
    // stale.
    EXPECT_EQ(tree.Find(MotionKey("idle")), 1);
    tree.Clear();
    EXPECT_EQ(tree.GetCount(), 0);
}

// Motions, their anim arrays and the tree's array live in "AnimStatic"; a
// motion with one anim takes no array for it.
TEST(MotionTree, MotionsLiveInTheStaticPool)
{
    MotionTestAnims anims;
    const AnimListEntry* first = anims.Make(1.0f, 30);
    const AnimListEntry* second = anims.Make(2.0f, 60);
    // Read after the anims are made, so that whatever they take is not counted.
    const size_t before = AnimStaticPool()->GetStats().liveAllocations;
    {
        MotionTree tree;
        Motion& motion = tree.GetOrCreate(MotionKey("pooled"));
        const size_t withMotion = AnimStaticPool()->GetStats().liveAllocations;
        EXPECT_EQ(withMotion, before + 2) << "the motion and the tree's array";
        motion.AddAnim(first);
        EXPECT_EQ(AnimStaticPool()->GetStats().liveAllocations, withMotion);
        motion.AddAnim(second);
        // The second anim no longer fits inside the motion and brings the one extra allocation,
        // the array.
        EXPECT_EQ(AnimStaticPool()->GetStats().liveAllocations, withMotion + 1);
        tree.Clear();
    }
    // Read after the tree is destroyed, so an array it might keep through Clear is gone as well.
    EXPECT_EQ(AnimStaticPool()->GetStats().liveAllocations, before);
}

TEST(MotionTree, ResolveChildrenLinksAndDropsByName)
{
    MotionTree tree;
    // These references are held while more motions are added. That works because motions are
    // allocated one by one and only the tree's array of them grows.
    Motion& group = tree.GetOrCreate(MotionKey("group"));
    Motion& walk = tree.GetOrCreate(MotionKey("walk"));
    Motion& run = tree.GetOrCreate(MotionKey("run"));
    group.AddChildByName(MotionKey("walk"), 1.0f);
    // Neighbours catch a loop that removes an entry and then steps over the one that moved into
    // its place.
    group.AddChildByName(MotionKey("missing1"), 1.0f); // two missing side by side
    group.AddChildByName(MotionKey("missing2"), 1.0f);
    group.AddChildByName(MotionKey("run"), 2.0f);
    group.AddChildByName(MotionKey("missing3"), 1.0f); // missing at the end
    walk.AddChildByName(MotionKey("run"), 1.0f);

    db::CaptureSink log;
    tree.ResolveChildren();
    ASSERT_EQ(group.GetChildCount(), 2);
    EXPECT_EQ(group.GetChild(0), &walk);
    EXPECT_EQ(group.GetChild(1), &run);
    // The weight moves down together with its child when the missing ones before it go.
    EXPECT_EQ(group.GetChildWeight(1), 2.0f);
    EXPECT_EQ(walk.GetChild(0), &run);
    EXPECT_TRUE(log.Lines().empty()) << "missing children go silently";

    tree.ResolveChildren(); // again: nothing changes
    EXPECT_EQ(group.GetChildCount(), 2);
    EXPECT_EQ(group.GetChild(1), &run);

    // Removing a motion unlinks it from the groups that held it.
    tree.Remove(tree.Find(MotionKey("run")));
    // Here the entry itself is dropped, not just its link, in the group and in walk alike.
    ASSERT_EQ(group.GetChildCount(), 1);
    EXPECT_EQ(group.GetChild(0), &walk);
    EXPECT_EQ(walk.GetChildCount(), 0);
}

TEST(MotionTree, ResolveChildrenRefusesCycles)
{
    MotionTree tree;
    Motion& a = tree.GetOrCreate(MotionKey("loopA"));
    Motion& b = tree.GetOrCreate(MotionKey("loopB"));
    Motion& self = tree.GetOrCreate(MotionKey("self"));
    // Links are made in tree order: a takes b first, so it is b's link back to a that would close
    // the ring and is refused. With the motions created the other way round, a would lose its
    // entry instead.
    a.AddChildByName(MotionKey("loopB"), 1.0f);
    b.AddChildByName(MotionKey("loopA"), 1.0f);
    b.AddChildByName(MotionKey("self"), 1.0f);
    self.AddChildByName(MotionKey("self"), 1.0f);

    db::CaptureSink log;
    tree.ResolveChildren();
    EXPECT_EQ(a.GetChild(0), &b);
    // Unlike a refused SetChild, which keeps the entry unlinked, resolving removes it, and "self"
    // moves to index 0.
    ASSERT_EQ(b.GetChildCount(), 1) << "b cannot hold a, which holds b";
    EXPECT_EQ(b.GetChild(0), &self);
    EXPECT_EQ(self.GetChildCount(), 0);
    EXPECT_EQ(a.GetTotalDuration(), 0.0f);

    size_t warnings = 0;
    for (const db::CapturedLine& line : log.Lines())
        warnings += line.level == db::Level::Warning && line.code == DB_CODE("ANIM") ? 1 : 0;
    // One for loopA under loopB and one for "self" under itself.
    EXPECT_EQ(warnings, 2u);
    EXPECT_TRUE(log.Contains(
        "RENDER ANIM -- Motion 'loopA' cannot be a child of motion 'loopB': it contains it, dropping it!"));
}

} // namespace
