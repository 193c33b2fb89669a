// The entity animator against a fake simulation entity: the interface's
// slots, the tick and render transforms, fades, speed, off-screen time, the
// blueprint's attributes, the animation control (actions, blends, events,
// targets, selection visual), physics, decals and tint, the transform
// overrides and the camera path.
#include "simvis/SimVisAnimator.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/CameraManager.h"
#include "math/CameraDesc.h"
#include "math/Prefetch.h"
#include "simvis/AnimatorCameraPath.h"
#include "simvis/AnimatorTransformOverrides.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"
#include "simvis/VehiclePhysics.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/tests/DecalTestData.h"
#include "simvis/tests/FrozenModelFixture.h"
#include "simvis/SimVisParticleTunables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The twelve numbers are the three rows of the rotation, here the identity, and then the
// translation row, so At(3, 1, -2) comes back from a transform as m[3] = (3, 1, -2). The checks on
// m[3][0] throughout read the x given here.
Entity::Transform At(float x, float y, float z)
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
}

// A model with the game actions the tests push, in the warehouse, and the
// visual blueprint over it.
class AnimatorModelTest : public ::testing::Test {
protected:
    // The warehouse is shared by the whole process, so it is set up only if nobody has done so,
    // and the fixture remembers whether TearDown has to shut it down. A second Setup, or a
    // Shutdown of a warehouse that another owner still uses, is avoided by that one flag.
    void SetUp() override
    {
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            m_ownsWarehouse = true;
        }
        auto model = std::make_unique<RenderModel>();
        model->SetName("art/ebps/animtest");
        // These names decide what the tests can push without a warning: "wave" is left out on
        // purpose of the missing-action test, and the thrown-death actions are made when a body
        // pushes them. "Default" is the one that StartDefaultAction puts on the stack.
        for (const char* name : {"Default", "move", "attack", "die"})
            model->GetActionList().AddNew().SetName(KeyFromName(name));
        // One camera makes index 0 the sole valid camera index, which the camera path test relies
        // on when it expects 1 and -1 to be refused.
        model->ResizeCameras(1);
        // The plain pointer has to be taken before the model is moved into the warehouse on the
        // next line; afterwards the local unique_ptr is empty. The warehouse owns the model from
        // then on, so m_model is valid only while the warehouse is up.
        m_model = model.get();
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
        m_visual = AnimatorBlueprint::Create("Art/EBPs/animtest");
        ASSERT_NE(m_visual, nullptr);
        // The blueprint is asked for in mixed case while the model is named in lower case, so this
        // also shows that the lookup reaches the same model whatever the case of the path.
        ASSERT_EQ(m_visual->GetRenderModel(), m_model);
    }
    void TearDown() override
    {
        // The blueprint refers to the model that the warehouse owns, so it goes first. Animators a
        // test made must already be gone by now; those held in a local unique_ptr are, since the
        // test body has ended.
        m_visual.reset();
        if (m_ownsWarehouse) Inv::Warehouse::Shutdown();
    }
    // An animator of the model for the entity, with the attributes set.
    std::unique_ptr<SimVisAnimator> Make(Entity& entity,
                                         const std::vector<std::pair<const char*, float>>& attributes = {})
    {
        // One blueprint serves each animator of a test, so what an earlier call set is cleared
        // first; otherwise a case that sets only "melee_block_ratio" would still carry the
        // "melee_size" of the case before. The attributes must be in place before the constructor
        // runs, because that is where the animator takes them.
        m_visual->GetAttributes().Clear();
        for (const auto& [name, value] : attributes) m_visual->GetAttributes().SetFloat(name, value);
        return std::make_unique<SimVisAnimator>(entity, m_visual.get());
    }
    static const char* Top(SimVisAnimator& animator)
    {
        // An empty stack gives "" and not null, so that EXPECT_STREQ fails with a readable
        // difference and has two real strings to compare.
        const ActionSlot* top = animator.GetModelInstance().GetMotionController()->GetTop();
        return top ? NameFromKey(top->GetName()) : "";
    }

    // The entity outlives TearDown, as members are destroyed after it. A test that hands its
    // animator to this entity must therefore take it off again itself, before the blueprint under
    // it is reset; the camera path test does so.
    Entity m_entity{5, nullptr};
    RenderModel* m_model = nullptr;
    std::unique_ptr<AnimatorBlueprint> m_visual;
    bool m_ownsWarehouse = false;
};

// --- Slots ---

TEST(SimVisAnimatorSlots, EachSlotReachesItsStateThroughTheInterface)
{
    Entity entity{1, nullptr};
    SimVisAnimator animator(entity, nullptr);
    // The calls go through a reference to the base class, while the checks use the concrete class.
    // A setter that failed to override its virtual slot would still compile, but its case would
    // fail here.
    EntityAnimator& slots = animator;
    struct Case {
        const char* name;
        std::function<void(EntityAnimator&)> call;
        std::function<bool(SimVisAnimator&)> holds;
    };
    using A = SimVisAnimator;
    // The cases run in order on a single animator, so state carries over. "shown" comes straight
    // after "hidden" to prove that the events mode goes back from 1 to 0, and "opacity" comes
    // after the 0.25 and 0.75 pair so that both values have to change to 0.5.
    const Case cases[] = {
        {"keep body", [](EntityAnimator& a) { a.SetKeepBodyOnFadeOut(true); },
         [](A& a) { return (a.GetVisualFlags() & A::Flag_KeepBodyOnFadeOut) != 0; }},
        {"visible off", [](EntityAnimator& a) { a.SetVisibleFlag(false); }, [](A& a) { return !a.IsVisibleFlag(); }},
        {"hotkeys", [](EntityAnimator& a) { a.SetShowHotkeyGroups(true); },
         [](A& a) { return (a.GetVisualFlags() & A::Flag_ShowHotkeyGroups) != 0; }},
        {"occludee", [](EntityAnimator& a) { a.SetOccludee(true); },
         [](A& a) { return (a.GetVisualFlags() & A::Flag_Occludee) != 0; }},
        {"unselectable", [](EntityAnimator& a) { a.SetUnselectable(true); }, [](A& a) { return a.IsUnselectable(); }},
        {"hidden", [](EntityAnimator& a) { a.SetHidden(true); },
         [](A& a) { return a.IsHidden() && a.GetEventsMode() == 1; }},
        {"shown", [](EntityAnimator& a) { a.SetHidden(false); },
         [](A& a) { return !a.IsHidden() && a.GetEventsMode() == 0; }},
        {"stored pair", [](EntityAnimator& a) { a.SetStoredPair(true, 2.5f); },
         [](A& a) { return a.GetStoredFlag() && a.GetStoredFloat() == 2.5f; }},
        {"stored int", [](EntityAnimator& a) { a.SetStoredInt(9); }, [](A& a) { return a.GetStoredInt() == 9; }},
        {"opacity pair", [](EntityAnimator& a) { a.SetOpacityPair(0.25f, 0.75f); },
         [](A& a) { return a.GetOpacityA() == 0.25f && a.GetOpacityB() == 0.75f; }},
        {"opacity", [](EntityAnimator& a) { a.SetOpacity(0.5f); },
         [](A& a) { return a.GetOpacityA() == 0.5f && a.GetOpacityB() == 0.5f; }},
        {"popup", [](EntityAnimator& a) { a.ShowPopup(3); }, [](A& a) { return a.GetPopup() == 3; }},
        {"melee health", [](EntityAnimator& a) { a.SetMeleeHealth(0.4f); },
         [](A& a) { return a.GetMeleeValues().health == 0.4f; }},
        {"drop off-screen time", [](EntityAnimator& a) { a.DropOffscreenTime(); },
         [](A& a) { return a.GetOffscreenTime() == -1.0f; }},
        // Without a model there are no variables, targets or events.
        {"no variable", [](EntityAnimator&) {}, [](A& a) { return a.GetFloatVariable("velocity") == -1; }},
        {"no event", [](EntityAnimator&) {}, [](A& a) { return a.StartEvent("any") == 0; }},
        {"no physics", [](EntityAnimator& a) { a.EnablePhysics(true); }, [](A& a) { return !a.IsPhysicsEnabled(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call(slots);
        EXPECT_TRUE(c.holds(animator));
    }
    EXPECT_EQ(animator.GetCreationMark(), 1);
}

// Animators from `new` start a cache line whatever the pool hands out, so
// the walks' runs of members span the fewest lines; deleting one through
// the entity gives its block back (the sanitizers see a wrong one).
TEST(SimVisAnimatorMemory, AnimatorsStartOnACacheLineAndGoBackToThePool)
{
    // Nine separate entities make a coincidence unlikely: a single allocation could land on a
    // cache line by luck, nine in a row hardly would. Each entity owns its animator and deletes it
    // through the base type, so the matching delete is exercised too.
    std::vector<std::unique_ptr<Entity>> entities;
    for (uint32_t id = 1; id <= 9; ++id) {
        entities.push_back(std::make_unique<Entity>(id, nullptr));
        entities.back()->SetTransform(At(static_cast<float>(id), 0.0f, 0.0f));
        entities.back()->SetAnimator(std::make_unique<SimVisAnimator>(*entities.back(), nullptr));
    }
    for (const auto& entity : entities) {
        const EntityAnimator* animator = entity->GetAnimator();
        ASSERT_NE(animator, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(animator) % Math::kCacheLine, 0u) << entity->GetID();
        // The x of the transform equals the id that was used to place the entity, so two animators
        // handed overlapping memory would show up as a wrong number here and not only as a
        // misaligned address.
        EXPECT_EQ(static_cast<const SimVisAnimator*>(animator)->GetCurrentTransform().m[3][0],
                  static_cast<float>(entity->GetID()));
    }
    // Every other one goes, and new ones take their places.
    for (size_t i = 0; i < entities.size(); i += 2) entities[i]->SetAnimator(nullptr);
    // Indexes 0, 2, 4, 6 and 8 were emptied, so five animators are made again while four old ones
    // are still alive. The alignment must hold for blocks that were given back and reused as well
    // as for fresh ones.
    for (size_t i = 0; i < entities.size(); i += 2) {
        entities[i]->SetAnimator(std::make_unique<SimVisAnimator>(*entities[i], nullptr));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(entities[i]->GetAnimator()) % Math::kCacheLine, 0u);
    }
}

// --- Transforms ---

TEST(SimVisAnimatorTransforms, ANewAnimatorShowsTheEntityWhereItIs)
{
    // The entity is placed before the animator is made, because the constructor fills the whole
    // history from it. Current, previous, older and render transform all start equal, so the first
    // frame has no movement to blend from.
    Entity entity{1, nullptr};
    entity.SetTransform(At(3.0f, 1.0f, -2.0f));
    SimVisAnimator animator(entity, nullptr);
    const Math::Matrix43f& t = animator.GetCurrentTransform();
    EXPECT_EQ(t.GetTranslation(), Math::Vector3f(3.0f, 1.0f, -2.0f));
    EXPECT_EQ(animator.GetPreviousTransform(), t);
    EXPECT_EQ(animator.GetOlderTransform(), t);
    EXPECT_EQ(animator.GetRenderTransform(), t);
    // The world bound volume was made at once.
    EXPECT_EQ(animator.GetVisualFlags(), SimVisAnimator::kInitialFlags & ~SimVisAnimator::Flag_BoundsStale);

    // Each tick shifts the history by one.
    entity.SetTransform(At(4.0f, 1.0f, -2.0f));
    animator.UpdateTransform();
    entity.SetTransform(At(5.0f, 1.0f, -2.0f));
    animator.UpdateTransform();
    // The history after x = 3, then 4, then 5 reads 5, 4, 3 from newest to oldest. The entity's
    // place is read only by UpdateTransform, so a SetTransform without a tick after it would not
    // appear in these values.
    EXPECT_EQ(animator.GetCurrentTransform().m[3][0], 5.0f);
    EXPECT_EQ(animator.GetPreviousTransform().m[3][0], 4.0f);
    EXPECT_EQ(animator.GetOlderTransform().m[3][0], 3.0f);

    // Without a model there are no slices.
    BoundVolume slice;
    EXPECT_EQ(animator.GetMeshCount(), 0);
    EXPECT_FALSE(animator.GetMeshBounds(0, slice, false));
    // The bound volume follows the drawn transform once it changed.
    animator.CatchUp();
    // The box centre of 5 shows that CatchUp took the current tick's transform over as the drawn
    // one; until then the drawn place was still the one from construction, x = 3.
    EXPECT_EQ(animator.GetWorldBoundVolume().boxCentre[0], 5.0f);
    animator.SetRenderTransform(Math::Matrix43f::MakeTranslation({6.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(animator.GetVisualFlags() & SimVisAnimator::Flag_BoundsStale);
    // The volume is computed when it is asked for: setting the render transform merely marks it
    // stale, and this getter recomputes it and clears the mark. The order of the three checks
    // matters, since asking for the volume before looking at the flag would already have cleared
    // it.
    EXPECT_EQ(animator.GetWorldBoundVolume().boxCentre[0], 6.0f);
    EXPECT_FALSE(animator.GetVisualFlags() & SimVisAnimator::Flag_BoundsStale);

    // Teleport without keeping: no movement from the old place next frame.
    entity.SetTransform(At(50.0f, 1.0f, -2.0f));
    animator.Teleport(false);
    animator.CatchUp();
    // The arguments begin with the frame time in seconds and the ticks per second, and end with
    // the world's tick counter. Had the history kept the old place, the jump from x = 5 to 50
    // would appear as an enormous velocity in this frame.
    animator.FrameUpdate(0.1f, 8.0f, 0.5f, 0.4f, 0);
    EXPECT_EQ(animator.GetVelocity(), Math::Vector3f());
    EXPECT_EQ(animator.GetPreviousTransform(), animator.GetCurrentTransform());
}

// A frame shows the opacity for the time that had passed before it and then adds its own time.
// With a fade of 2 s and frames of 1/60 s, the first frame shows 0 and the second (1/60) / 2 =
// 1/120.
TEST(SimVisAnimatorTransforms, FadesRunFromTheElapsedTimeBeforeTheFrame)
{
    Entity entity{1, nullptr};
    SimVisAnimator animator(entity, nullptr);
    animator.FadeIn(2.0f);
    const float dt = 1.0f / 60.0f;
    animator.FrameUpdate(dt, 8.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(animator.GetOpacityA(), 0.0f);
    animator.FrameUpdate(dt, 8.0f, 0.0f, 0.0f, 0);
    EXPECT_NEAR(animator.GetOpacityA(), 1.0f / 120.0f, 1e-6f);
    int frames = 2;
    // A duration of -1 stands for no fade running. Frame n shows (n - 1) / 60 s of fading, so the
    // end at 2 s is due around frame 121, and rounding in the sum can move it by one. The limit of
    // 200 only stops the loop if the fade never ends.
    while (animator.GetFadeInDuration() != -1.0f && frames < 200) {
        animator.FrameUpdate(dt, 8.0f, 0.0f, 0.0f, 0);
        ++frames;
    }
    EXPECT_EQ(animator.GetOpacityA(), 1.0f);
    EXPECT_NEAR(frames, 120, 1);

    // A fade-out cancels a running fade-in and starts from opacity 1.
    animator.FadeIn(2.0f);
    animator.FrameUpdate(dt, 8.0f, 0.0f, 0.0f, 0);
    animator.FrameUpdate(dt, 8.0f, 0.0f, 0.0f, 0);
    animator.FadeOut(1.0f);
    EXPECT_EQ(animator.GetFadeInDuration(), -1.0f);
    EXPECT_EQ(animator.GetOpacityA(), 1.0f);
    animator.FrameUpdate(0.5f, 8.0f, 0.0f, 0.0f, 0);
    // The 0.5 s frame still showed opacity 1, as nothing had elapsed before it. This one sees
    // those 0.5 s of the 1 s fade and gives 1 - 0.5 = 0.5; its own 0.25 s is not counted yet.
    animator.FrameUpdate(0.25f, 8.0f, 0.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ(animator.GetOpacityA(), 0.5f);
}

// Time spent off screen adds up until the animator is drawn again. CatchUp settles the debt and
// marks the animator drawn, which is why the second half of the test clears that mark first: it
// has to look off-screen again before more time can be owed.
TEST(SimVisAnimatorTransforms, OffscreenTimeIsOwedUnlessDropped)
{
    Entity entity{1, nullptr};
    SimVisAnimator animator(entity, nullptr);
    animator.AccumulateOffscreenTime(0.25f);
    animator.AccumulateOffscreenTime(0.25f);
    EXPECT_EQ(animator.GetOffscreenTime(), 0.5f);
    animator.CatchUp();
    EXPECT_EQ(animator.GetOffscreenTime(), 0.0f);
    EXPECT_TRUE(animator.GetVisualFlags() & SimVisAnimator::Flag_Drawn);

    // Dropped: the next off-screen frame restarts the count at 0, so the
    // frame after owes nothing.
    animator.ChangeVisualFlags(0, SimVisAnimator::Flag_Drawn);
    animator.DropOffscreenTime();
    animator.AccumulateOffscreenTime(0.25f);
    // The dropped state is stored as -1. Adding the frame time to it would give -0.75, so the next
    // off-screen frame has to recognise the mark and set the count to 0 instead of adding to it.
    EXPECT_EQ(animator.GetOffscreenTime(), 0.0f);
    // Hidden animators owe nothing.
    animator.SetHidden(true);
    animator.AccumulateOffscreenTime(0.25f);
    EXPECT_EQ(animator.GetOffscreenTime(), 0.0f);
}

TEST_F(AnimatorModelTest, TheSmoothedSpeedSettlesAtExactlyZero)
{
    m_entity.SetTransform(At(0.0f, 0.0f, 0.0f));
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    const int32_t velocity = animator->GetVelocityVariable();
    // The variable must exist for the rest to mean anything: -1 is the answer for no variable, and
    // Get would then be called with an index that belongs to nothing.
    ASSERT_NE(velocity, -1);
    MotionController& controller = *animator->GetModelInstance().GetMotionController();
    // One tick of 0.5 units at 8 ticks a second: 4 units a second.
    m_entity.SetTransform(At(0.5f, 0.0f, 0.0f));
    animator->UpdateTransform();
    animator->FrameUpdate(0.125f, 8.0f, 1.0f, 0.0f, 0);
    // The first sample (-1) still counts: (-1 + 4) / 2.
    EXPECT_FLOAT_EQ(controller.GetVariables().Get(velocity).GetFloat(), 1.5f);
    // Standing: four frames of speed 0 bring the average to exactly 0.
    animator->UpdateTransform();
    // The exact comparisons after this loop are the point. Merely halving 1.5 four times would
    // leave 1.5 / 16 = 0.09375, and an idle unit would keep a trace of walking in its blend, so
    // the average has to arrive at a true 0 within these four frames.
    for (int i = 0; i < 4; ++i) animator->FrameUpdate(0.125f, 8.0f, 1.0f, 0.0f, 0);
    EXPECT_EQ(animator->GetSpeedAverage().average, 0.0f);
    EXPECT_EQ(controller.GetVariables().Get(velocity).GetFloat(), 0.0f);
    // While it stays still the variable is not set again.
    animator->SetFloatVariable(velocity, 7.0f);
    animator->FrameUpdate(0.125f, 8.0f, 1.0f, 0.0f, 0);
    // The 7 is a probe: had the frame written the unchanged speed once more, it would have been
    // replaced by 0. Game code may thus set the variable itself on a standing entity and have it
    // last.
    EXPECT_EQ(controller.GetVariables().Get(velocity).GetFloat(), 7.0f);
}

// --- Attributes ---

TEST_F(AnimatorModelTest, AttributesGiveDefaultsAndKeepTheirLimits)
{
    // Converting a NaN, an infinity or a number too large for the target to an integer is
    // undefined in C++. The last cases of the table use these two and numbers such as 2147483648,
    // one more than INT32_MAX, so the range has to be decided while the value is still a float.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> attributes;
        std::function<bool(const SimVisAnimator&)> holds;
        const char* trace; // expected trace line, or null
    };
    // Each row starts from a cleared attribute list, so what it does not set has its default. A
    // null trace means that no line is looked for, not that the animator stayed quiet.
    const Case cases[] = {
        {"defaults",
         {},
         [](const SimVisAnimator& a) {
             // Distances are stored squared, which spares a square root when they are compared:
             // the defaults 225 and 625 are 15 and 25 squared. The next row shows the lower limit
             // at work, 0.5 being raised to 1 before squaring while 3 becomes 9.
             return a.GetGameMeshLodDistSq() == 225.0f && a.GetNisMeshLodDistSq() == 625.0f &&
                    a.GetGameSkinningLodDistSq() == 225.0f && a.GetMeleeValues().size == 3 &&
                    a.GetMeleeValues().blockRatio == 0.25f && a.GetMeleeValues().unsyncedDamageRatio == 0.0f &&
                    a.GetSelectionFlags() == 1u && a.GetVisScale() == 1.0f && a.GetShadowType() == 0 &&
                    !a.GetVehiclePhysics() && !a.GetInfantrySway() &&
                    !(a.GetVisualFlags() & SimVisAnimator::Flag_InView);
         },
         nullptr},
        {"lod below 1",
         {{"distance_game_mesh_lod", 0.5f}, {"distance_nis_mesh_lod", 3.0f}},
         [](const SimVisAnimator& a) { return a.GetGameMeshLodDistSq() == 1.0f && a.GetNisMeshLodDistSq() == 9.0f; },
         nullptr},
        {"melee size truncates",
         {{"melee_size", 1.7f}},
         [](const SimVisAnimator& a) { return a.GetMeleeValues().size == 1; },
         nullptr},
        {"melee size 3",
         {{"melee_size", 3.0f}},
         [](const SimVisAnimator& a) { return a.GetMeleeValues().size == 3; },
         "SIMVIS -- Melee size must be 0 (small), 1 (medium) or 2 (large)!"},
        {"block 100",
         {{"melee_block_ratio", 100.0f}},
         [](const SimVisAnimator& a) { return a.GetMeleeValues().blockRatio == 1.0f; },
         nullptr},
        {"block 101",
         {{"melee_block_ratio", 101.0f}},
         [](const SimVisAnimator& a) { return a.GetMeleeValues().blockRatio == 0.25f; },
         "SIMVIS -- Melee block ratio must be between 0 and 100%!"},
        {"block -1",
         {{"melee_block_ratio", -1.0f}},
         [](const SimVisAnimator& a) { return a.GetMeleeValues().blockRatio == 0.25f; },
         "SIMVIS -- Melee block ratio must be between 0 and 100%!"},
        {"unsynced 150",
         {{"melee_unsynced_damage_ratio", 150.0f}},
         [](const SimVisAnimator& a) { return a.GetMeleeValues().unsyncedDamageRatio == 0.0f; },
         "SIMVIS -- Unsycned damage ratio must be between 0 and 100%!"},
        {"scale between",
         {{"vis_scale_min", 2.0f}, {"vis_scale_max", 1.0f}},
         [](const SimVisAnimator& a) {
             // The scale is picked at random between the two limits, so only the range can be
             // checked, and the limits may be given in either order, as here with 2 and 1. The
             // inverse is kept beside it, hence the product of both has to be 1 within rounding.
             return a.GetVisScale() >= 1.0f && a.GetVisScale() <= 2.0f &&
                    std::fabs(a.GetInverseScale().m[0][0] * a.GetVisScale() - 1.0f) < 1e-5f;
         },
         nullptr},
        {"scale min only",
         {{"vis_scale_min", 2.0f}},
         [](const SimVisAnimator& a) { return a.GetVisScale() == 1.0f && a.GetInverseScale() == Math::Matrix43f(); },
         nullptr},
        {"scale raised",
         {{"vis_scale_min", 0.05f}, {"vis_scale_max", 0.05f}},
         [](const SimVisAnimator& a) { return a.GetVisScale() == 0.1f; },
         nullptr},
        {"float on water 2",
         {{"vehicle_physics", 1.0f}, {"vehicle_float_on_water", 2.0f}},
         [](const SimVisAnimator& a) {
             // The value 2 does not switch floating on, although vehicle_physics in the same row
             // is switched on by 1; a flag given as a number is not simply true for everything but
             // zero. The tread bone is -1 because the model has no skeleton.
             return a.GetVehiclePhysics() && !a.GetVehiclePhysics()->GetSettings().floatOnWater &&
                    a.GetVehiclePhysics()->GetLeftTreadBone() == -1;
         },
         nullptr},
        {"selection ground",
         {{"selection_ground", 1.0f}, {"selection_sloppiness", 2.0f}},
         [](const SimVisAnimator& a) { return a.GetSelectionFlags() == 4u && a.GetSelectionSloppiness() == 2.0f; },
         nullptr},
        {"shadow 0.9",
         {{"shadow_type", 0.9f}},
         [](const SimVisAnimator& a) { return a.GetShadowType() == 0; },
         nullptr},
        {"always visible",
         {{"always_visible", 1.0f}, {"occluder", 1.0f}},
         [](const SimVisAnimator& a) {
             // Being always visible is a property of its own and does not set the in-view flag,
             // which stays clear until a view test calls SetInView.
             const uint32_t f = a.GetVisualFlags();
             return (f & SimVisAnimator::Flag_AlwaysVisible) && (f & SimVisAnimator::Flag_Occluder) &&
                    !(f & SimVisAnimator::Flag_InView);
         },
         nullptr},
        {"sway time raised",
         {{"infantry_physics", 1.0f}, {"infantry_sway_update_time", 0.01f}},
         [](const SimVisAnimator& a) { return a.GetInfantrySway() && a.GetInfantrySway()->updateTime == 0.1f; },
         nullptr},
        // Numbers no integer holds are range-checked before they become one.
        {"melee size huge",
         {{"melee_size", 1e10f}},
         [](const SimVisAnimator& a) { return a.GetMeleeValues().size == 3; },
         "SIMVIS -- Melee size must be 0 (small), 1 (medium) or 2 (large)!"},
        {"melee size NaN",
         {{"melee_size", kNaN}},
         [](const SimVisAnimator& a) { return a.GetMeleeValues().size == 3; },
         "SIMVIS -- Melee size must be 0 (small), 1 (medium) or 2 (large)!"},
        {"shadow type -inf: no shadow",
         {{"shadow_type", -kInf}},
         [](const SimVisAnimator& a) { return a.GetShadowType() == 0 && a.GetShadow() == nullptr; },
         nullptr},
        {"shadow type 2^31: no shadow",
         {{"shadow_type", 2147483648.0f}},
         [](const SimVisAnimator& a) { return a.GetShadowType() == 0; },
         nullptr},
        {"wheels huge: the most",
         {{"vehicle_physics", 1.0f}, {"vehicle_nr_wheels", 1e30f}},
         [](const SimVisAnimator& a) { return a.GetVehiclePhysics()->GetSettings().wheelsPerSide == INT32_MAX; },
         nullptr},
        {"wheels NaN: the default",
         {{"vehicle_physics", 1.0f}, {"vehicle_nr_wheels", kNaN}},
         [](const SimVisAnimator& a) { return a.GetVehiclePhysics()->GetSettings().wheelsPerSide == 2; },
         nullptr},
        {"wheels -inf: the fewest",
         {{"vehicle_physics", 1.0f}, {"vehicle_nr_wheels", -kInf}},
         [](const SimVisAnimator& a) { return a.GetVehiclePhysics()->GetSettings().wheelsPerSide == INT32_MIN; },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink has to be open before the animator is made, because the messages come from the
        // constructor. A new one for each row keeps the lines of the rows before out of the count,
        // which matters as several rows expect the same text.
        db::CaptureSink capture;
        std::unique_ptr<SimVisAnimator> animator = Make(m_entity, c.attributes);
        EXPECT_TRUE(c.holds(*animator));
        if (c.trace) {
            // The count must be exactly one: none would mean that a bad value was swallowed
            // silently, two that the attribute was read and reported twice.
            EXPECT_EQ(capture.Count(c.trace), 1u);
        }
    }
}

TEST_F(AnimatorModelTest, RandomDisplayVariablesAreMadeWithoutTheFirstNumber)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    const VariableList& variables = animator->GetModelInstance().GetMotionController()->GetVariables();
    EXPECT_GE(variables.Find(KeyFromName("random_display"), ra::VariableType_Float), 0);
    EXPECT_GE(variables.Find(KeyFromName("random_display_10"), ra::VariableType_Float), 0);
    // The plain "random_display" stands in the place of number one, so the numbered names do not
    // include 1. Find answers -1 for a name without a variable and does not make one, so these
    // three questions leave the list as it was.
    EXPECT_EQ(variables.Find(KeyFromName("random_display_1"), ra::VariableType_Float), -1);
}

// --- Actions ---

TEST_F(AnimatorModelTest, ActionsPushAndPopOnTheModelsStack)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    animator->StartDefaultAction();
    EXPECT_STREQ(Top(*animator), "Default");
    EXPECT_NE(animator->GetLastPushFile(), nullptr); // the default push says where it came from

    EntityAnimator::PushAction(animator.get(), "move", "rules.cpp", 42);
    EXPECT_STREQ(Top(*animator), "move");
    animator->PushAction("move"); // already on top: restarts, no second copy
    // The stack holds "Default" and "move". A second copy of "move" would make it three, and a
    // single pop of "move" would then leave the entity still moving.
    EXPECT_EQ(animator->GetModelInstance().GetMotionController()->GetStackSize(), 2u);
    animator->PushAction("attack");
    animator->PopAction("attack");
    EXPECT_STREQ(Top(*animator), "move");

    // A pop that does not match the top is an error naming both actions
    // and where the last push came from.
    db::CaptureSink capture;
    // The pop throws before it changes anything: "move" remains on the stack, as the depth counted
    // at the end of the test confirms.
    EXPECT_THROW(animator->PopAction("attack"), db::FatalError);
    const std::string expected = "'art/ebps/animtest' -- Attempted to 'Pop' Action 'attack', but found 'move' "
                                 "(File: rules.cpp, Line: 42) instead!";
    // The expected text is looked for inside the captured lines, so whatever the error output puts
    // before or after it does not matter, while the number of lines that hold it still has to be
    // one.
    size_t found = 0;
    for (const std::string& line : capture.Texts()) found += line.find(expected) != std::string::npos ? 1 : 0;
    EXPECT_EQ(found, 1u);

    // Held by a cinematic, a pop takes the action from below the top.
    animator->PushAction("attack");
    animator->PushAction("die");
    // While the cinematic count is above 0, game code may pop an action that is no longer on top.
    // The stack is Default, move, attack, die, and popping "attack" takes it out of the middle,
    // leaving three with "die" still on top. Without the count the same call would be the mismatch
    // error above.
    animator->SetCinematicCount(1);
    animator->PopAction("attack");
    EXPECT_STREQ(Top(*animator), "die");
    EXPECT_EQ(animator->GetModelInstance().GetMotionController()->GetStackSize(), 3u);
    animator->SetCinematicCount(0);
}

// The warning belongs to the model and the name, not to the animator: the second animator pushes
// the same name and adds no line. Both use one sink, so the count of 1 covers the two pushes
// together. The first push leaves an empty action behind, which is why "wave" can be found
// afterwards.
TEST_F(AnimatorModelTest, AMissingActionWarnsOnceAndBecomesAnEmptyAction)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    db::CaptureSink capture;
    animator->PushAction("wave");
    EXPECT_STREQ(Top(*animator), "wave");
    std::unique_ptr<SimVisAnimator> second = Make(m_entity);
    second->PushAction("wave");
    EXPECT_EQ(capture.Count("'art/ebps/animtest': Missing game action 'wave'!"), 1u);
    EXPECT_GE(animator->FindAction("wave"), 0);
    // Only a push creates the empty action. A mere question about an unknown name answers -1 and
    // leaves the list alone.
    EXPECT_EQ(animator->FindAction("swim"), -1);
}

// A forced motion sits apart from the action stack. Clearing with a name takes effect only if that
// name is the one being forced, so a late clear from an earlier user cannot end the motion of a
// later one; clearing with null ends whichever is forced.
TEST_F(AnimatorModelTest, MotionsAreForcedAndClearedByName)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    MotionController& controller = *animator->GetModelInstance().GetMotionController();
    animator->SetMotion("attack");
    ASSERT_NE(controller.GetForcedAction(), nullptr);
    animator->ClearMotion("move"); // not the current one
    EXPECT_NE(controller.GetForcedAction(), nullptr);
    animator->ClearMotion("attack");
    EXPECT_EQ(controller.GetForcedAction(), nullptr);
    animator->SetMotion("die");
    animator->ClearMotion(nullptr);
    EXPECT_EQ(controller.GetForcedAction(), nullptr);
    // A dropped off-screen time stays dropped through the action calls.
    animator->DropOffscreenTime();
    animator->PushAction("move");
    // Were the -1 mark reset by the push, the time spent off screen would be owed again although
    // the caller had asked for it to be dropped.
    EXPECT_EQ(animator->GetOffscreenTime(), -1.0f);
}

// --- Blends ---

TEST_F(AnimatorModelTest, BlendsTakeTheShortWayRoundTheirWrapRange)
{
    struct Case {
        const char* name;
        float from, to, wrap;
        float at[3]; // t = 0.25, 0.5, 0.75
    };
    // From 350 to 10 the plain difference is -340, but within a range of 360 the short way is +20:
    // a quarter gives 355, half gives 360, which has to come out as 0, and three quarters give 5.
    // A wrap of 0 or less turns this off and the blend is a straight line.
    const Case cases[] = {
        {"forwards through 0", 350.0f, 10.0f, 360.0f, {355.0f, 0.0f, 5.0f}},
        {"backwards through 0", 10.0f, 350.0f, 360.0f, {5.0f, 0.0f, 355.0f}},
        {"no wrap", 0.0f, 8.0f, 0.0f, {2.0f, 4.0f, 6.0f}},
        {"negative wrap is none", 0.0f, 8.0f, -1.0f, {2.0f, 4.0f, 6.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
        const int32_t index = animator->GetFloatVariable("heading");
        const VariableList& variables = animator->GetModelInstance().GetMotionController()->GetVariables();
        animator->BlendFloatVariable(index, c.from, c.wrap);
        // The first call gives the variable its starting value, the second a target to run to from
        // there. A single call would leave nothing to blend between.
        animator->BlendFloatVariable(index, c.to, c.wrap);
        const float ts[3] = {0.25f, 0.5f, 0.75f};
        for (int i = 0; i < 3; ++i) {
            // The two arguments are the place within the tick now and at the previous frame. As
            // long as the first does not fall below the second it is still the same tick; after
            // the loop 0.1 follows 0.75, which can only mean that a new tick has begun.
            animator->UpdateBlends(ts[i], i == 0 ? 0.0f : ts[i - 1]);
            EXPECT_NEAR(variables.Get(index).GetFloat(), c.at[i], 1e-3f) << "t " << ts[i];
        }
        // The next tick brings no target: the blend ends at it.
        animator->UpdateBlends(0.1f, 0.75f);
        EXPECT_EQ(variables.Get(index).GetFloat(), c.to);
    }
}

// Successive targets join up at the targets and not at the values shown in between, so a frame
// that has fallen behind cannot make the variable drift from what the simulation asked for. The
// middle part has 4 as its start and 8 as its target, so half way is 6.
TEST_F(AnimatorModelTest, ASecondBlendStartsFromTheFirstTargetAndASetEndsIt)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    const int32_t index = animator->GetFloatVariable("lean");
    const VariableList& variables = animator->GetModelInstance().GetMotionController()->GetVariables();
    animator->BlendFloatVariable(index, 0.0f, 0.0f);
    animator->BlendFloatVariable(index, 4.0f, 0.0f);
    animator->UpdateBlends(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(variables.Get(index).GetFloat(), 2.0f);
    // A second target in the same tick starts from the first target (4),
    // not from where the blend has got to (2).
    animator->BlendFloatVariable(index, 8.0f, 0.0f);
    EXPECT_FLOAT_EQ(variables.Get(index).GetFloat(), 4.0f);
    animator->UpdateBlends(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(variables.Get(index).GetFloat(), 6.0f);
    // Setting the variable ends the blend at once.
    animator->SetFloatVariable(index, 1.0f);
    animator->UpdateBlends(0.9f, 0.5f);
    EXPECT_FLOAT_EQ(variables.Get(index).GetFloat(), 1.0f);
    // Variables by name; -1 for none.
    EXPECT_EQ(animator->GetFloatVariable("lean"), index);
    EXPECT_EQ(animator->GetFloatVariable(""), -1);
    EXPECT_EQ(animator->GetBoolVariable(nullptr), -1);
    const int32_t kind = animator->GetStringVariable("kind");
    // Text variables hold the key of a name and not the characters, hence the comparison of keys.
    // A new one starts with the key of "<NONE>" and is never without a value.
    EXPECT_EQ(variables.Get(kind).GetString(), KeyFromName("<NONE>"));
    animator->SetStringVariable(kind, "tank");
    EXPECT_EQ(variables.Get(kind).GetString(), KeyFromName("tank"));
    // The lookups above answer -1 for an empty or null name, so a caller may pass their result
    // straight on without asking whether there was a variable.
    animator->SetFloatVariable(-1, 3.0f); // ignored
}

// --- Events, targets, selection visual, listeners ---

TEST_F(AnimatorModelTest, PersistentEventsLiveWhileTheirCallbacksDo)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    db::CaptureSink capture;
    // An event that starts nothing leaves no record; "once" then starts it
    // again each time.
    EXPECT_EQ(animator->StartEvent("nothing_here"), 0);
    // An event that started nothing is answered with 0, the same value that is passed here as the
    // id of the earlier event. So 0 works as "none yet" and the call tries to start it anew.
    EXPECT_EQ(animator->StartEventOnce("nothing_here", 0), 0);
    EXPECT_EQ(animator->StartEvent(""), 0);
    EXPECT_EQ(animator->GetPersistentEventCount(), 0u);
    // Stopping id 0 has to be harmless, because 0 is what a caller holds after a start that
    // failed.
    animator->StopEvent(0);
    animator->StopEvent(17); // unknown: nothing
    animator->ShowEvent(17, false);
    animator->TriggerEvent("", nullptr);
}

// Asking for a name creates the target the first time and gives the same index from then on, while
// the questions by name never create one. Names and indexes therefore stay fixed for as long as
// the animator lives.
TEST_F(AnimatorModelTest, TargetsAreNamedOnceAndFollowTheirEntity)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    EXPECT_EQ(animator->GetTargetIndex(nullptr), -1);
    const int32_t gun = animator->GetTargetIndex("gun");
    const int32_t eye = animator->GetTargetIndex("eye");
    EXPECT_EQ(animator->GetTargetIndex("gun"), gun);
    EXPECT_NE(eye, gun);
    EXPECT_EQ(animator->GetTargets()[static_cast<size_t>(gun)].weight, 1.0f);

    Entity enemy{9, nullptr};
    enemy.SetPosition(4.0f, 0.0f, 2.0f);
    animator->SetTargetEntity(gun, &enemy);
    animator->SetTargetOffset(gun, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(animator->GetTargetEntityIdByName("gun"), 9u);
    EXPECT_EQ(animator->GetTargetEntityIdByName(nullptr), 9u); // the first target
    // The offset of (0, 1, 0) is not added to the position: both are kept and answered separately,
    // so a caller that wants the aim point has to add them itself.
    EXPECT_EQ(animator->GetTargetPositionByName("gun"), Math::Vector3f(4.0f, 0.0f, 2.0f));
    EXPECT_EQ(animator->GetTargetOffsetByName("gun"), Math::Vector3f(0.0f, 1.0f, 0.0f));
    animator->SetTargetPosition(gun, {1.0f, 2.0f, 3.0f});
    // A fixed position and an entity exclude each other: setting the position lets go of entity 9,
    // and the id becomes 0. Taking the entity away on the next line leaves the position at the
    // origin, not at the (1, 2, 3) set before.
    EXPECT_EQ(animator->GetTargetEntityIdByName("gun"), 0u);
    animator->SetTargetEntity(gun, nullptr);
    EXPECT_EQ(animator->GetTargetPositionByName("gun"), Math::Vector3f());
    EXPECT_EQ(animator->GetTargetPositionByName("tail"), Math::Vector3f());
    // Indexes GetTargetIndex did not give are ignored (they indexed past
    // the targets).
    for (const int32_t index : {-1, -7, 2, 1000}) {
        // Index 2 is the interesting one, being the first past the two targets "gun" and "eye"; -1
        // is what GetTargetIndex gives for a null name.
        SCOPED_TRACE(index);
        animator->SetTargetWeight(index, 3.0f);
        animator->SetTargetOffset(index, {1.0f, 1.0f, 1.0f});
        animator->SetTargetPosition(index, {1.0f, 1.0f, 1.0f});
        animator->SetTargetEntity(index, &enemy);
    }
    // The count is still two, so neither the stray indexes nor the question about "tail" added a
    // target.
    EXPECT_EQ(animator->GetTargets().size(), 2u);
}

// A selection variant is requested for one frame at a time: the frame update takes the request,
// shows it and clears it, so whoever wants the visual must ask again before each frame. When
// nobody asks, the next frame hides it without an explicit call.
TEST_F(AnimatorModelTest, TheSelectionVisualShowsOnlyWhileRequested)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    // Before a base name: no names, and a request shows no event.
    animator->SetSelectionVisual(1, nullptr);
    EXPECT_EQ(animator->GetSelectionVisualName(3), "");
    animator->SetSelectionVariant(3);
    animator->FrameUpdate(0.1f, 8.0f, 0.0f, 0.0f, 0);
    // The variant counts as shown although no name exists for it and no event was started; shown
    // state and running event are tracked apart.
    EXPECT_EQ(animator->GetShownSelectionVariant(), 3);
    EXPECT_EQ(animator->GetPersistentEventCount(), 0u);
    animator->SetSelectionVisual(1, "ring");
    EXPECT_EQ(animator->GetSelectionVisualName(0), "ring");
    // The names are the base name with an ending for each variant, where variant 0 has no ending.
    // They are built when the visual is set, so asking for them needs no work in the frame.
    EXPECT_EQ(animator->GetSelectionVisualName(6), "ring_over_enemy");
    animator->SetSelectionVariant(2);
    animator->FrameUpdate(0.1f, 8.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(animator->GetShownSelectionVariant(), 2);
    EXPECT_EQ(animator->GetRequestedSelectionVariant(), SimVisAnimator::kNoSelectionVariant);
    animator->FrameUpdate(0.1f, 8.0f, 0.0f, 0.0f, 0); // not requested again
    EXPECT_EQ(animator->GetShownSelectionVariant(), SimVisAnimator::kNoSelectionVariant);
    // Another kind keeps the names.
    animator->SetSelectionVisual(0, "other");
    EXPECT_EQ(animator->GetSelectionVisualName(0), "ring");
}

// With answers starting at 2, the first call returns true (1 is left) and the second returns false
// (0 is left), which removes the listener. Four updates therefore bring two calls, and the update
// before the push brings none.
TEST_F(AnimatorModelTest, ListenersHearTheirActionUntilTheyAnswerFalse)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    std::vector<bool> heard;
    int answers = 2;
    animator->AddAnimationListener(KeyFromName("move"), [&](bool action) {
        heard.push_back(action);
        return --answers > 0;
    });
    animator->UpdateAnimationListeners(); // nothing plays
    animator->PushAction("move");
    for (int i = 0; i < 4; ++i) animator->UpdateAnimationListeners();
    EXPECT_EQ(heard, (std::vector<bool>{true, true}));
}

TEST_F(AnimatorModelTest, ActionListenersHearTheCurrentActionInOrderAndGoWithTheirOwner)
{
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    std::vector<std::string> heard;
    // The animator must not keep the owner alive by itself: the test later lets go of the only
    // pointer it holds and expects the listener to disappear. A strong reference held with the
    // listener would keep both forever.
    auto owner = std::make_shared<int>(0);
    int firstAnswers = 2;
    animator->AddActionListener(
        KeyFromName("move"),
        [&](int code) {
            heard.push_back("first " + std::to_string(code));
            return --firstAnswers > 0;
        },
        owner);
    // Given without an owner, this listener stays until it answers false, which it never does.
    animator->AddActionListener(KeyFromName("move"), [&](int code) {
        heard.push_back("second " + std::to_string(code));
        return true;
    });
    animator->AddActionListener(
        KeyFromName("attack"), [&](int) { return true; }, owner);
    animator->DispatchActionListeners(); // nothing plays
    EXPECT_TRUE(heard.empty());
    animator->PushAction("move");
    animator->DispatchActionListeners();
    animator->DispatchActionListeners(); // the first answers false and goes: the second waits
    animator->DispatchActionListeners();
    EXPECT_EQ(heard, (std::vector<std::string>{"first 0", "second 0", "first 0", "second 0"}));
    // Left are the second listener for "move" and the one for "attack"; the first went when it
    // answered false. The "attack" listener has never been called, so only its owner can end it.
    EXPECT_EQ(animator->GetActionListenerCount(), 2u);
    // The owner gone, its listener goes though its action never plays.
    owner.reset();
    animator->DispatchActionListeners();
    EXPECT_EQ(animator->GetActionListenerCount(), 1u);
}

// The bind pose puts the bone at y = 1 and the test moves it by hand to y = 9. Making the animator
// static computes the pose anew and brings back 1, while a moving animator keeps the 9 until
// something else updates it.
TEST_F(AnimatorModelTest, AStaticAnimatorBakesItsPoseOnceAndAMovingOneDoesNot)
{
    auto bones = std::make_unique<BoneList>(1);
    bones->SetNameKey(0, KeyFromName("hip").value);
    bones->SetPosition(0, {0, 1, 0});
    bones->ComputeBindTransforms();
    // The skeleton goes onto the model before any animator is made, since the pose of the instance
    // needs a bone 0 for the lines below to write to.
    m_model->SetSkeleton(std::move(bones));
    for (bool isStatic : {false, true}) {
        SCOPED_TRACE(isStatic);
        std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
        AnimPose& pose = *animator->GetModelInstance().GetPose();
        pose.BoneTransform(0) = Math::Matrix43f::MakeTranslation({0, 9, 0});
        animator->SetStatic(isStatic);
        EXPECT_EQ(animator->GetModelInstance().IsStatic(), isStatic);
        EXPECT_EQ(pose.GetBoneTransform(0).GetTranslation().y, isStatic ? 1.0f : 9.0f);
    }
}

// --- Physics, decals, tint ---

TEST(SimVisAnimatorDecals, SlotsAreReusedFromTheFirstFree)
{
    Entity entity{1, nullptr};
    SimVisAnimator animator(entity, nullptr);
    // Slots are numbered from 1, so 0 can mean no decal, and forgetting 0 is ignored. After slot 2
    // is given back, the next decal takes it and not slot 4, which keeps the numbers of the other
    // decals unchanged.
    EXPECT_EQ(animator.AddDecal(10), 1);
    EXPECT_EQ(animator.AddDecal(11), 2);
    EXPECT_EQ(animator.AddDecal(12), 3);
    animator.ForgetDecal(2);
    animator.ForgetDecal(0); // ignored
    EXPECT_EQ(animator.GetDecalId(2), -1);
    EXPECT_EQ(animator.AddDecal(13), 2);
    EXPECT_EQ(animator.GetDecalId(2), 13);
    EXPECT_EQ(animator.GetDecalId(4), -1);
    EXPECT_EQ(animator.GetDecalId(0), -1);
}

// Decals attached to an animator in a flat terrain's decal set: one that
// lives as long as the entity, one of its own lifetime with a fixed
// rotation.
class AttachedDecalTest : public FrozenModelTest {
protected:
    // The order follows what each step needs: the model first, then the device, then the image
    // files, and the terrain only when the fallback decal can be read. The entity and its decals
    // come last, as they use both the model and the terrain's decal set.
    void SetUp() override
    {
        FrozenModelTest::SetUp();
        OpenNullDevice();
        m_folder.WriteBytes("art/decals/baddecal.tga", decaltest::TgaBytes(4, 4, 0xFF));
        m_folder.WriteBytes("art/decals/blood.tga", decaltest::TgaBytes(4, 4, 0x80));
        m_terrain = MakeFlatTerrain();
        Entity& entity = MakeEntity(0.0f, 0.0f);
        // A lifetime of -1 ties the decal to the entity, and the 5 seconds of the other run by
        // themselves. The two ids are kept to compare how the same animator treats both kinds.
        m_withEntity = Attach(entity, -1.0f, false);
        m_ownLife = Attach(entity, 5.0f, true);
    }
    // The animators point into the terrain's decal set and release their decals there, so the
    // entities go before the terrain, and the terrain before the device. The base class clears the
    // entities too, but that would be after the terrain was gone.
    void TearDown() override
    {
        // Only one test creates the manager, but destroying it here also covers the case where
        // that test stops early at a failed assertion.
        PersistentBodyManager::Destroy();
        m_entities.clear();
        m_terrain.reset();
        CloseDevice();
        FrozenModelTest::TearDown();
    }
    int32_t Attach(Entity& entity, float lifetime, bool fixedRotation)
    {
        DynamicDecal* decal = Decals().CreateDecal(Decals().GetType("art/decals/blood"), 0.0f, 0.0f, 1.0f, 0.25f);
        // An ASSERT cannot be used in a function that returns a value, because it expands to a
        // plain return; so a null decal is reported here and the function goes on.
        EXPECT_NE(decal, nullptr);
        // Both the fade and the scale have a hold time of their own and have to agree. The angle
        // of 0.25 given at creation is what a decal with a fixed rotation is expected to keep.
        decal->fade.holdTime = decal->scaleEnvelope.holdTime = lifetime;
        decal->ownerFlag = fixedRotation;
        decal->Start();
        // The animator has to know the decal set before it is given an id, as an id means nothing
        // without the set it is looked up in.
        AnimatorOf(entity).SetDynamicDecals(&Decals());
        AnimatorOf(entity).AddDecal(decal->id);
        return decal->id;
    }
    // The entity stands at (x, 0, z) facing +z (its first row along +z:
    // yaw pi/2) and the animator has its frame.
    void TurnAndMove(float x, float z)
    {
        // The reset makes the whole history equal to the new place, the render transform then puts
        // the drawn place there as well, and the frame update of 0 seconds is what passes it on to
        // the decals. Without that last call the decals would stay where they were.
        Entity& entity = *m_entities[0];
        entity.SetTransform({0, 0, 1, 0, 1, 0, -1, 0, 0, x, 0, z});
        AnimatorOf(entity).ResetTransform();
        AnimatorOf(entity).SetRenderTransform(SimVisAnimator::EntityTransform(entity));
        AnimatorOf(entity).FrameUpdate(0.0f, 8.0f, 0.0f, 0.0f, 0);
    }
    DynamicDecals& Decals() { return m_terrain->GetDynamicDecals(); }

    decaltest::DataFolder m_folder{"animatordecals"};
    std::unique_ptr<Terrain> m_terrain;
    int32_t m_withEntity = -1;
    int32_t m_ownLife = -1;
};

// Both decals take over the place, and each is marked dirty so that it is rebuilt there. The angle
// differs: the free one gets the entity's yaw, 1.5707964 or a quarter turn, and the other keeps
// the one it was made with.
TEST_F(AttachedDecalTest, DecalsFollowTheEntityAndOnlyFreeOnesTurn)
{
    TurnAndMove(1.5f, -2.0f);
    for (int32_t id : {m_withEntity, m_ownLife}) {
        SCOPED_TRACE(id);
        const DynamicDecal* decal = Decals().FindDecal(id);
        ASSERT_NE(decal, nullptr);
        EXPECT_EQ(decal->x, 1.5f);
        EXPECT_EQ(decal->z, -2.0f);
        EXPECT_TRUE(decal->dirty);
    }
    EXPECT_FLOAT_EQ(Decals().FindDecal(m_withEntity)->angle, 1.5707964f);
    EXPECT_EQ(Decals().FindDecal(m_ownLife)->angle, 0.25f) << "a fixed rotation stays";
}

// The blood under a body has to stay with the body that is left behind, so the decals stop
// following as soon as bodies are kept, here at level 2. The decal therefore still has the x of 0
// where it was attached, although the entity has moved to 1.5.
TEST_F(AttachedDecalTest, AnEntityThatWillLeaveABodyLeavesItsDecalsWhereTheyLie)
{
    ASSERT_TRUE(PersistentBodyManager::Create());
    PersistentBodyManager::Instance()->SetLevel(2);
    ASSERT_TRUE(PersistentBodyManager::Instance()->KeepsBodies());
    TurnAndMove(1.5f, -2.0f);
    EXPECT_EQ(Decals().FindDecal(m_withEntity)->x, 0.0f);
    // Bit 0x10 of the entity's state: it leaves no body, its decals follow.
    m_entities[0]->SetState(0x10u);
    TurnAndMove(1.5f, -2.0f);
    EXPECT_EQ(Decals().FindDecal(m_withEntity)->x, 1.5f);
}

// A mark with its own lifetime belongs to the ground once it is made, so it stays visible when the
// entity leaves the view and remains after the entity is gone.
TEST_F(AttachedDecalTest, OnlyDecalsOfTheEntitysLifeHideWithItAndGoWithIt)
{
    SimVisAnimator& animator = AnimatorOf(*m_entities[0]);
    // An animator starts out of view, so it is brought into view first; the following call is then
    // a real change from seen to unseen.
    animator.SetInView(true);
    animator.SetInView(false);
    EXPECT_FALSE(Decals().FindDecal(m_withEntity)->visible);
    EXPECT_TRUE(Decals().FindDecal(m_ownLife)->visible);
    animator.SetInView(true);
    EXPECT_TRUE(Decals().FindDecal(m_withEntity)->visible);

    m_entities.clear();
    // Clearing the entities ends the hold of the first decal, and the update lets the set remove
    // it. The 0.1 s is far below the 5 s of the other, so that one cannot have expired by itself.
    Decals().Update(0.1f);
    EXPECT_EQ(Decals().FindDecal(m_withEntity), nullptr);
    EXPECT_NE(Decals().FindDecal(m_ownLife), nullptr) << "its own lifetime runs on";
}

// The view test tells every animator every frame; what came between two
// of its calls reaches the decals and the light level all the same.
TEST_F(AttachedDecalTest, ADecalAddedOrALevelResetBetweenTwoViewTestsFollowsTheView)
{
    SimVisAnimator& animator = AnimatorOf(*m_entities[0]);
    // Two equal answers in a row establish the state in which nothing has changed. If the animator
    // then skipped its work for an unchanged answer, a decal added afterwards would remain visible
    // out of view.
    animator.SetInView(false);
    animator.SetInView(false);
    ASSERT_FALSE(Decals().FindDecal(m_withEntity)->visible);
    // Made shown, the new decal hides at the next test out of view.
    const int32_t added = Attach(*m_entities[0], -1.0f, false);
    ASSERT_TRUE(Decals().FindDecal(added)->visible);
    animator.SetInView(false);
    EXPECT_FALSE(Decals().FindDecal(added)->visible);
    animator.SetInView(true);
    EXPECT_TRUE(Decals().FindDecal(added)->visible);
    ASSERT_NE(animator.GetModelInstance().GetModel(), nullptr);
    EXPECT_TRUE(animator.GetModelInstance().IsActive());
    // A reset puts the instance out; the next test in view lights it again.
    animator.ResetTransform();
    // The view answer has not changed since the last call, yet the instance is inactive. The next
    // call with the same answer must therefore look at the instance itself and not only at the
    // remembered flag.
    EXPECT_FALSE(animator.GetModelInstance().IsActive());
    animator.SetInView(true);
    EXPECT_TRUE(animator.GetModelInstance().IsActive());
    EXPECT_TRUE(Decals().FindDecal(m_withEntity)->visible);
}

// The pulse follows the world's tick counter: animators made at different
// times (that have seen different numbers of ticks) pulse in step.
TEST(SimVisAnimatorTint, ThePulseFollowsTheWorldsTicksForEveryAnimator)
{
    EntityBlueprint blueprint{1, "unit"};
    Player owner(1);
    Entity older{1, &blueprint};
    Entity newer{2, &blueprint};
    older.SetOwner(&owner);
    newer.SetOwner(&owner);
    SimVisAnimator first(older, nullptr);
    // The three ticks put the first animator ahead of the second. If each counted its own ticks,
    // they would be 3/8 of the period apart and could not show the same colour.
    for (int tick = 0; tick < 3; ++tick) first.UpdateTransform();
    SimVisAnimator second(newer, nullptr);
    struct Case {
        uint32_t worldTicks;
        uint32_t own; // c1 black to c2 green, period 1 s at 8 ticks a second
    };
    // At tick 0 the sine is 0 (halfway), at tick 6 (0.75 s) it is -1.
    const Case cases[] = {{0, 0xFF007F00u}, {6, 0xFF000000u}, {8, 0xFF007F00u}};
    for (SimVisAnimator* animator : {&first, &second})
        animator->SetPlayerTint(0xFF000000u, 0xFF00FF00u, 0xFF000000u, 0xFFFF0000u, 1.0f);
    // Half of 255 is 127.5, stored as 0x7F, hence 0xFF007F00 at tick 0. Tick 6 is 0.75 s, where
    // the sine is at its lowest and the colour is black. Tick 8 is a full second and has to match
    // tick 0, which shows that the pulse repeats.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worldTicks);
        for (SimVisAnimator* animator : {&first, &second}) {
            animator->FrameUpdate(0.125f, 8.0f, 0.0f, 0.0f, c.worldTicks);
            uint32_t colour = 0;
            ASSERT_TRUE(animator->GetPlayerTint(&owner, false, colour));
            EXPECT_EQ(colour, c.own);
        }
    }
}

// The frame update keeps a floating vehicle at its dynamics' float height
// and the model's light set on the entity.
TEST_F(AnimatorModelTest, TheFrameGivesTheVehicleItsFloatHeightAndMovesTheLightSet)
{
    EntityBlueprint boat{4, "boat"};
    boat.m_floats = true;
    boat.m_floatHeight = 1.5f;
    Entity entity{3, &boat};
    entity.SetTransform(At(10.0f, 0.0f, 10.0f));
    // The bounds are set on the model before the animator is made, and the receiver's radius of
    // 1.8 checked below comes from them.
    auto group = std::make_unique<MeshGroup>();
    BoundVolume bounds;
    bounds.sphereRadius = 1.8f;
    bounds.flags = BoundVolume::kHasVolume;
    group->SetBounds(bounds);
    m_model->SetMeshGroup(std::move(group));
    // The light manager has to exist before the animator, or the instance could not register a
    // receiver with it. The inner block ends the animator before the manager is destroyed, so that
    // the receiver is given back to a manager that is still there.
    LightManager::Create(4);
    {
        std::unique_ptr<SimVisAnimator> animator = Make(entity, {{"vehicle_physics", 1.0f}});
        ASSERT_NE(animator->GetVehiclePhysics(), nullptr);
        // The height starts at 0 and comes from the entity's blueprint only with the first frame
        // update, so code that reads it earlier sees 0.
        EXPECT_EQ(animator->GetVehiclePhysics()->GetFloatHeight(), 0.0f);
        const uint32_t receiver = animator->GetModelInstance().GetLightReceiver();
        ASSERT_NE(receiver, LightManager::kInvalidId);
        LightManager& lights = *LightManager::Instance();

        // Not drawn: the light set stands at the current tick.
        animator->UpdateTransform();
        animator->FrameUpdate(0.125f, 8.0f, 0.0f, 0.0f, 0);
        EXPECT_EQ(animator->GetVehiclePhysics()->GetFloatHeight(), 1.5f);
        EXPECT_EQ(lights.GetReceiverPosition(receiver).x, 10.0f);
        EXPECT_EQ(lights.GetReceiverRadius(receiver), 1.8f);
        // Drawn: where the entity is drawn.
        animator->CatchUp();
        Math::Matrix43f drawn = animator->GetCurrentTransform();
        drawn.SetTranslation(Math::Vector3f(12.0f, 0.0f, 10.0f));
        animator->SetRenderTransform(drawn);
        animator->FrameUpdate(0.125f, 8.0f, 0.5f, 0.0f, 0);
        EXPECT_EQ(lights.GetReceiverPosition(receiver).x, 12.0f);
    }
    LightManager::Destroy();
    m_model->SetMeshGroup(nullptr);
}

// Answers in its Update whether the motion of the watched animator has been
// reported started yet.
class MotionWatchingHandler final : public SimVisHandler {
public:
    MotionWatchingHandler() : SimVisHandler("MotionWatching", 1.0f) {}
    void Update(const SimVisFrameContext&) override
    {
        // An empty play list and a motion that has not started both leave the answer false. The
        // test therefore checks afterwards that the list does hold a motion, since otherwise the
        // false would prove nothing.
        const PlayList* list = watched ? watched->GetModelInstance().GetPlayList() : nullptr;
        ++updates;
        startedDuringUpdate = list && list->GetCount() > 0 && list->Get(0).HasStarted();
    }
    SimVisAnimator* watched = nullptr;
    int updates = 0;
    bool startedDuringUpdate = false;
};

// A model's motion starts and stops reach their listeners once the frame's
// handlers have updated, not while the animators update.
TEST(SimVisMotionNotifications, ReachTheListenersAfterTheHandlersUpdate)
{
    const bool ownsWarehouse = !Inv::Warehouse::IsSetup();
    if (ownsWarehouse) Inv::Warehouse::Setup();
    // The motion outlives the model, which the warehouse may keep.
    static Inv::Resource s_anim([] {
        auto anim = std::make_unique<Anim>();
        anim->SetName("flush walk");
        anim->SetDuration(1.0f);
        anim->SetFrameCount(30);
        return anim;
    }());
    static AnimListEntry s_entry(0, 0, 0);
    static Motion s_motion;
    s_entry.SetAnim(&s_anim);
    // The statics keep their contents when the test is run repeatedly in one process. Without this
    // condition each run would add the same animation to the motion once more.
    if (s_motion.GetAnimCount() == 0) s_motion.AddAnim(&s_entry);
    s_motion.SetName(KeyFromName("walk"));
    auto model = std::make_unique<RenderModel>();
    model->SetName("art/ebps/flushtest");
    ActionSlot& action = model->GetActionList().AddNew();
    action.SetName(KeyFromName("Default"));
    action.AddMotion(&s_motion, ActionCondition_Always, nullptr);
    ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
    std::unique_ptr<AnimatorBlueprint> visual = AnimatorBlueprint::Create("Art/EBPs/flushtest");
    ASSERT_NE(visual->GetRenderModel(), nullptr);
    {
        ASSERT_TRUE(SimVis::Create(false));
        World world;
        Entity entity{1, nullptr};
        entity.SetAnimator(std::make_unique<SimVisAnimator>(entity, visual.get()));
        auto& animator = static_cast<SimVisAnimator&>(*entity.GetAnimator());
        // Hidden: updated (with events of its own) wherever the camera is.
        animator.SetHidden(true);
        SimVis::Instance()->AddAnimator(entity, true, true, false);
        MotionWatchingHandler handler;
        // The handler holds a plain pointer and owns nothing, so the animator has to live until
        // the handler has been removed again.
        handler.watched = &animator;
        SimVis::Instance()->AddHandler(&handler);
        world.Simulate();
        SimVis::Instance()->Update(&world, nullptr, 0.125f, 8.0f);
        EXPECT_EQ(handler.updates, 1);
        // Taken together with the check on the play list below, this fixes the order within a
        // frame: the motion is already in the list while the handlers run, but it is reported as
        // started only between the last handler and the return of Update.
        EXPECT_FALSE(handler.startedDuringUpdate);
        const PlayList* list = animator.GetModelInstance().GetPlayList();
        ASSERT_TRUE(list && list->GetCount() > 0);
        EXPECT_TRUE(list->Get(0).HasStarted());
        // The handler and the entity are locals of this block, and SimVis does not own them. Both
        // have to be signed off before SimVis is destroyed and before the block ends.
        SimVis::Instance()->RemoveHandler(&handler);
        SimVis::Instance()->RemoveAnimator(entity);
        SimVis::Destroy();
    }
    visual.reset();
    if (ownsWarehouse) Inv::Warehouse::Shutdown();
}

// With a period of 0 the phase would be a division by zero, so such a tint does not pulse but
// shows the second colour of the pair, whatever the tick: green to the owner and red to another
// player. Before any tint is set, the answer is false and the colour argument is not to be used.
TEST(SimVisAnimatorTint, APulseOfNoPeriodKeepsTheSecondColours)
{
    EntityBlueprint blueprint{1, "unit"};
    Entity entity{1, &blueprint};
    Player owner(1);
    Player other(2);
    entity.SetOwner(&owner);
    SimVisAnimator animator(entity, nullptr);
    uint32_t colour = 0;
    EXPECT_FALSE(animator.GetPlayerTint(&owner, false, colour)); // no tint yet
    animator.SetPlayerTint(0xFF000000u, 0xFF00FF00u, 0xFF000000u, 0xFFFF0000u, 0.0f);
    for (int i = 0; i < 3; ++i) {
        animator.UpdateTransform();
        animator.FrameUpdate(0.125f, 8.0f, 0.0f, 0.0f, 0);
    }
    ASSERT_TRUE(animator.GetPlayerTint(&owner, false, colour));
    EXPECT_EQ(colour, 0xFF00FF00u);
    ASSERT_TRUE(animator.GetPlayerTint(&other, false, colour));
    EXPECT_EQ(colour, 0xFFFF0000u);
    EXPECT_FALSE(animator.GetPlayerTint(&other, true, colour)); // allies see no tint
    EXPECT_FALSE(animator.GetPlayerTint(nullptr, false, colour));
    animator.SetOpacityPair(0.2f, 0.8f);
    // The second opacity is given to another player when the flag is true. With the flag false, or
    // without a player, the answer is the first opacity, 0.2.
    EXPECT_EQ(animator.GetOpacityFor(&other, true), 0.8f);
    EXPECT_EQ(animator.GetOpacityFor(&other, false), 0.2f);
    EXPECT_EQ(animator.GetOpacityFor(nullptr, true), 0.2f);
}

TEST_F(AnimatorModelTest, InfantrySwayMovesOnlyWhileTheEntityWalks)
{
    m_entity.SetTransform(At(10.0f, 0.0f, 10.0f));
    std::unique_ptr<SimVisAnimator> animator =
        Make(m_entity, {{"infantry_physics", 1.0f}, {"infantry_sway_update_time", 1.0f}});
    ASSERT_NE(animator->GetInfantrySway(), nullptr);
    animator->UpdateTransform();
    animator->FrameUpdate(0.25f, 8.0f, 0.0f, 0.0f, 0);
    const float timer = animator->GetInfantrySway()->timer;
    EXPECT_EQ(timer, 0.25f); // it moved onto its position
    for (int i = 0; i < 3; ++i) animator->FrameUpdate(0.25f, 8.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(animator->GetInfantrySway()->timer, timer) << "standing still";
    const Math::Vector3f drawn = animator->GetRenderPosition();
    const float dx = drawn.x - 10.0f, dz = drawn.z - 10.0f;
    // The offset is measured on the ground only, without the height, and must lie within the
    // default radius of 0.25; the small addition allows for rounding.
    EXPECT_LE(std::sqrt(dx * dx + dz * dz), 0.25f + 1e-5f);
}

TEST_F(AnimatorModelTest, TreadSpeedsHaveADeadZoneAndASidePerDirection)
{
    struct Case {
        float speed;             // units per second along the heading
        float forward, backward; // of each side
    };
    const Case cases[] = {{0.19f, 0.0f, 0.0f}, {-0.19f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.5f}, {1.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // A new entity and animator for each row keep the speed of the row before out of the
        // physics. Each frame moves by speed * 0.5 s, so the row with speed 1 ends at z = 1.5.
        Entity tank{3, nullptr};
        std::unique_ptr<SimVisAnimator> animator = Make(tank, {{"vehicle_physics", 1.0f}});
        ASSERT_NE(animator->GetVehiclePhysics(), nullptr);
        const VariableList& variables = animator->GetModelInstance().GetMotionController()->GetVariables();
        float z = 0.0f;
        for (int frame = 0; frame < 3; ++frame) {
            z += c.speed * 0.5f;
            tank.SetTransform(At(0.0f, 0.0f, z));
            animator->UpdateTransform();
            animator->FrameUpdate(0.5f, 8.0f, 0.0f, 0.0f, 0);
        }
        const char* names[4] = {"LeftTreadForward", "LeftTreadBackward", "RightTreadForward", "RightTreadBackward"};
        // Driving straight gives both sides the same values; a difference between left and right
        // would come only from turning.
        const float expected[4] = {c.forward, c.backward, c.forward, c.backward};
        for (int i = 0; i < 4; ++i) {
            const int32_t index = variables.Find(KeyFromName(names[i]), ra::VariableType_Float);
            ASSERT_GE(index, 0) << names[i];
            EXPECT_NEAR(variables.Get(index).GetFloat(), expected[i], 1e-5f) << names[i];
        }
        // The body is drawn where the physics puts it.
        EXPECT_FLOAT_EQ(animator->GetRenderPosition().z, z);
    }
}

// The pads are not added up: with 1 and 3 the larger one counts, so x runs from 10 - 3 = 7 to 13
// and z from 17 to 23. The height is left alone. The array holds the lowest corner first and then
// the highest.
TEST(SimVisAnimatorTransforms, TheWorldBoxIsWidenedSidewaysByTheLargerPad)
{
    Entity entity{1, nullptr};
    entity.SetTransform(At(10.0f, 0.0f, 20.0f));
    SimVisAnimator animator(entity, nullptr); // no model: a point
    animator.SetBoundsPadA(1.0f);
    animator.SetBoundsPadB(3.0f);
    float box[6];
    animator.GetWorldBox(box);
    const float expected[6] = {7.0f, 0.0f, 17.0f, 13.0f, 0.0f, 23.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], expected[i]) << i;
}

// The link is a pair of plain pointers, one at each end, so whichever animator goes first has to
// clear the pointer of the other. Otherwise the survivor would follow an address that has been
// freed.
TEST(SimVisAnimatorLinks, EitherEndOfAnAttachmentMayGoFirst)
{
    Entity carrierEntity{1, nullptr};
    Entity riderEntity{2, nullptr};
    carrierEntity.SetAnimator(std::make_unique<SimVisAnimator>(carrierEntity, nullptr));
    riderEntity.SetAnimator(std::make_unique<SimVisAnimator>(riderEntity, nullptr));
    auto& carrier = static_cast<SimVisAnimator&>(*carrierEntity.GetAnimator());
    auto& rider = static_cast<SimVisAnimator&>(*riderEntity.GetAnimator());
    rider.AttachToEntity(&carrierEntity);
    EXPECT_TRUE(rider.IsHidden());
    EXPECT_EQ(rider.GetLink(), &carrier);
    EXPECT_EQ(carrier.GetLink(), &rider);
    // Detaching unhides both on their next frame.
    rider.DetachFromEntity();
    // The links are cut at once, but the rider stays hidden until the pending unhide is applied,
    // so the two effects of detaching have to be checked at different moments.
    EXPECT_EQ(carrier.GetLink(), nullptr);
    rider.ApplyPendingUnhide();
    EXPECT_FALSE(rider.IsHidden());

    // The carrier goes first: the rider keeps no pointer to it.
    rider.AttachToEntity(&carrierEntity);
    carrierEntity.SetAnimator(nullptr);
    EXPECT_EQ(rider.GetLink(), nullptr);
    rider.DetachFromEntity(); // nothing left to reach
}

// --- Transform overrides ---

// A per-tick override that finishes after its first step.
class OneStepOverride final : public EntityTransformOverride {
public:
    // The places 7 before and 8 after a step tell the test which state of the override the
    // animator read. The flag written by the destructor is the only way to see the deletion, as
    // the animator owns the object.
    explicit OneStepOverride(bool* gone) : m_gone(gone) { m_transform.SetTranslation({7.0f, 0.0f, 0.0f}); }
    ~OneStepOverride() override { *m_gone = true; }
    void Step(float) override
    {
        m_transform.SetTranslation({8.0f, 0.0f, 0.0f});
        m_steps++;
    }
    const Math::Matrix43f& GetTransform() const override { return m_transform; }
    bool IsFinished() const override { return m_steps > 0; }

private:
    Math::Matrix43f m_transform;
    bool* m_gone;
    int m_steps = 0;
};

TEST(SimVisAnimatorOverrides, AFinishedPerTickOverrideGoesAfterItsTransformWasTaken)
{
    Entity entity{1, nullptr};
    SimVisAnimator animator(entity, nullptr);
    bool gone = false;
    animator.CatchUp(); // drawn: the render transform is its own
    animator.SetTransformOverride(std::make_unique<OneStepOverride>(&gone), false);
    // Setting an override makes its transform the current one at once, while the drawn one remains
    // at 0, so that the picture moves over from there and does not jump.
    EXPECT_EQ(animator.GetCurrentTransform().m[3][0], 7.0f);
    EXPECT_EQ(animator.GetRenderTransform().m[3][0], 0.0f); // shown from where it was
    EXPECT_TRUE(animator.OverrideAllowsControl());
    animator.UpdateTransform();
    EXPECT_TRUE(gone);
    EXPECT_EQ(animator.GetTransformOverride(), nullptr);
    // The value 8 proves the order within the tick: step, take the transform, and only then delete
    // the finished override. Deleting it first would lose the last step and leave 7.
    EXPECT_EQ(animator.GetCurrentTransform().m[3][0], 8.0f);

    // A per-frame override is never ended by the tick.
    gone = false;
    animator.SetTransformOverride(std::make_unique<OneStepOverride>(&gone), true);
    // The frame steps this override, so it already reports that it is finished when the tick
    // comes. That the tick leaves it alone is therefore due to the kind of override and not to its
    // state; whoever set it has to take it off with null.
    animator.FrameUpdate(0.1f, 8.0f, 0.0f, 0.0f, 0);
    animator.UpdateTransform();
    EXPECT_FALSE(gone);
    EXPECT_NE(animator.GetTransformOverride(), nullptr);
    animator.SetTransformOverride(nullptr, false);
    EXPECT_TRUE(gone);
}

// The offset of -2 over 2 s is a rate of -1 a second, so two steps of 0.25 s give -0.5. Without a
// usable duration the full -2 is reached, and the second step adds nothing. A NaN fails each
// comparison, so a check written as "duration <= 0" would let it through and the rate would become
// NaN too.
TEST(SimVisAnimatorOverrides, ATimedOffsetDriftsAtItsRateAndOfNoDurationEndsAtOnce)
{
    struct Case {
        const char* name;
        float duration;
        float afterHalfSecond; // y after two steps of 0.25 s
    };
    const Case cases[] = {
        {"two seconds", 2.0f, -0.5f},
        {"no duration", 0.0f, -2.0f},
        {"negative", -1.0f, -2.0f},
        {"not a number", std::nanf(""), -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedOffsetOverride sink(Math::Matrix43f(), {0.0f, -2.0f, 0.0f}, c.duration);
        EXPECT_FALSE(sink.AllowsControl());
        sink.Step(0.25f);
        sink.Step(0.25f);
        EXPECT_FLOAT_EQ(sink.GetTransform().m[3][1], c.afterHalfSecond);
        EXPECT_TRUE(std::isfinite(sink.GetRate().y));
    }
}

class ThrownBodyTest : public AnimatorModelTest {
protected:
    // The tunables set through a local object reach bodies that were never given that object, so
    // they outlast the test. They are put back here and not at the end of a test body, because
    // this also runs after a failed assertion.
    void TearDown() override
    {
        SimVisParticleTunables tunables;
        tunables.SetGravity(1.0f);
        tunables.SetUpdateRate(1.0f);
        tunables.SetBounce(0.0f);
        AnimatorModelTest::TearDown();
    }
};

// A throw without sideways speed has no direction to face, so the body needs a fixed one, +z,
// instead of normalising a zero vector. For the same reason its x and z are expected back
// unchanged at 2 and 3.
TEST_F(ThrownBodyTest, ABodyThrownStraightUpFacesZAndLandsWhereItStarted)
{
    SimVisParticleTunables tunables;
    tunables.SetGravity(10.0f);
    tunables.SetUpdateRate(8.0f);
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    animator->StartDefaultAction();
    Math::Matrix43f start;
    start.SetTranslation({2.0f, 0.0f, 3.0f});
    ParticleOverride body(start, {0.0f, 5.0f, 0.0f}, *animator, nullptr);
    EXPECT_STREQ(Top(*animator), "thrown_death_flying");
    EXPECT_EQ(body.GetTransform().Row(2), Math::Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(body.GetTransform().Row(0), Math::Vector3f(1.0f, 0.0f, 0.0f));
    // Thrown at 5 against a gravity of 10, a body is down again after 2 * 5 / 10 = 1 s, about 8
    // steps at 8 a second, so the limit of 40 only ends the loop if the landing never comes. The
    // step moves the body although the time passed in is 0.
    for (int i = 0; i < 40 && !body.IsLandingDone(); ++i) body.Step(0.0f);
    ASSERT_TRUE(body.IsLandingDone());
    EXPECT_STREQ(Top(*animator), "thrown_death_landing");
    EXPECT_FLOAT_EQ(body.GetTransform().m[3][0], 2.0f);
    EXPECT_FLOAT_EQ(body.GetTransform().m[3][2], 3.0f);
    EXPECT_FLOAT_EQ(body.GetTransform().m[3][1], 0.0f);
    // Landing again pushes nothing more.
    const size_t depth = animator->GetModelInstance().GetMotionController()->GetStackSize();
    for (int i = 0; i < 10; ++i) body.Step(0.0f);
    // IsLandingDone stays true, and each further step must notice that. A push per step would let
    // the action stack grow for as long as the body lies there.
    EXPECT_EQ(animator->GetModelInstance().GetMotionController()->GetStackSize(), depth);
}

// Without gravity and with one update a second, each step moves the body by its whole velocity, so
// the numbers can be followed by hand: it starts at y = 3 with -2 and is at 1 after the
// constructor's own first step.
TEST_F(ThrownBodyTest, ABounceReflectsTheSpeedDampedAndABuriedBodyStays)
{
    SimVisParticleTunables tunables;
    tunables.SetGravity(0.0f);
    tunables.SetUpdateRate(1.0f);
    tunables.SetBounce(0.5f);
    std::unique_ptr<SimVisAnimator> animator = Make(m_entity);
    Math::Matrix43f start;
    start.SetTranslation({0.0f, 3.0f, 0.0f});
    ParticleOverride body(start, {1.0f, -2.0f, 0.0f}, *animator, nullptr);
    body.Step(0.0f); // 1 -> -1: hits the ground
    // The speed is read as the distance between the last two positions, which at one update a
    // second is also units per second. The bounce of 0.5 damps both parts: the downward 2 comes
    // back as 1 upward and the sideways 1 becomes 0.5.
    const Math::Vector3f v = body.GetPosition() - body.GetPreviousPosition();
    EXPECT_FLOAT_EQ(v.y, 1.0f); // 0.5 of the downward 2
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    // Faces against its flight: flying +x, it looks toward -x.
    EXPECT_FLOAT_EQ(body.GetTransform().m[2][0], -1.0f);

    Math::Matrix43f below;
    below.SetTranslation({0.0f, -1.0f, 0.0f});
    std::unique_ptr<SimVisAnimator> other = Make(m_entity);
    ParticleOverride buried(below, {0.0f, 0.0f, 0.0f}, *other, nullptr);
    // The start at -1 is already below the ground at 0, so the body counts as grounded from its
    // construction and goes to the landing with its first step. It must not be lifted to 0, as
    // that would show as a jump.
    EXPECT_TRUE(buried.IsGrounded());
    buried.Step(0.0f);
    EXPECT_TRUE(buried.IsLandingDone());
    EXPECT_STREQ(Top(*other), "thrown_death_landing");
    buried.Step(0.0f);
    EXPECT_FLOAT_EQ(buried.GetTransform().m[3][1], -1.0f);
}

// A marker of -1 means the entity itself, so no model is needed. The two flags choose how much is
// taken over: the vertical form takes the carrier's place and keeps the carried entity's heading,
// the aligned form takes the carrier's whole drawn transform.
TEST(SimVisAnimatorOverrides, MarkersCarryTheEntity)
{
    Entity carrierEntity{1, nullptr};
    Entity carriedEntity{2, nullptr};
    carrierEntity.SetTransform(At(10.0f, 2.0f, 0.0f));
    // The first row points along -z, unlike the carrier's +x, so the checks on Row(0) can tell
    // whose heading was used.
    Entity::Transform turned = {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    carriedEntity.SetTransform(turned);
    SimVisAnimator carrier(carrierEntity, nullptr);
    SimVisAnimator carried(carriedEntity, nullptr);
    EntityMarkerOverride vertical(carrier, -1, carried, -1, true, false);
    vertical.Step(0.1f);
    EXPECT_EQ(vertical.GetTransform().GetTranslation(), Math::Vector3f(10.0f, 2.0f, 0.0f));
    EXPECT_EQ(vertical.GetTransform().Row(0), Math::Vector3f(0.0f, 0.0f, -1.0f)); // its own heading
    EntityMarkerOverride aligned(carrier, -1, carried, -1, false, true);
    aligned.Step(0.1f);
    EXPECT_EQ(aligned.GetTransform(), carrier.GetRenderTransform());
    EXPECT_TRUE(aligned.AllowsControl());

    MeleePositionOverride melee(carried, {1.0f, 0.0f, 1.0f});
    melee.Step(0.0f);
    EXPECT_EQ(melee.GetTransform().GetTranslation(), Math::Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(melee.GetTransform().Row(0), Math::Vector3f(0.0f, 0.0f, -1.0f));
}

// --- Camera path ---

TEST_F(AnimatorModelTest, TheCameraPathFollowsTheModelsCameraAndRefusesOthers)
{
    // The camera manager is created before the path manager and destroyed after it, because the
    // path is a camera input of that manager.
    ra::CameraManager::Create();
    ASSERT_TRUE(AnimatorCameraPathManager::Create(200));
    AnimatorCameraPath* path = AnimatorCameraPathManager::Instance()->GetPath();
    ASSERT_NE(path, nullptr);
    m_entity.SetTransform(At(4.0f, 0.0f, -3.0f));
    m_entity.SetAnimator(Make(m_entity));

    db::CaptureSink capture;
    EXPECT_FALSE(path->SetEntity(&m_entity, 1)); // the model has one camera
    EXPECT_FALSE(path->SetEntity(&m_entity, -1));
    // The message names the index that was refused, so the second refusal, for -1, does not count
    // towards this one. A refusal leaves the path without an animator.
    EXPECT_EQ(capture.Count("SIMVIS -- Camera 1 is not one of the 1 cameras of 'art/ebps/animtest'"), 1u);
    EXPECT_EQ(path->GetAnimator(), nullptr);

    // This also shows that the refusals above left the path usable.
    ASSERT_TRUE(path->SetEntity(&m_entity, 0));
    path->Update(0.1f);
    // The model's camera at its identity: the view is the inverse of the
    // entity's transform.
    EXPECT_EQ(path->GetCamera().GetPosition(), Math::Vector3f(4.0f, 0.0f, -3.0f));

    // The entity's animator going leaves nothing to follow.
    m_entity.SetAnimator(nullptr);
    EXPECT_EQ(path->GetAnimator(), nullptr);
    // An update with nothing to follow must simply pass: the entity can lose its animator at any
    // time between two frames while the path is still active.
    path->Update(0.1f);
    ASSERT_TRUE(path->SetEntity(nullptr, 0));
    EXPECT_EQ(path->GetCameraIndex(), -1);
    AnimatorCameraPathManager::Destroy();
    ra::CameraManager::Destroy();
    EXPECT_EQ(AnimatorCameraPathManager::Instance(), nullptr);
}

// --- Drawing ---

// Notes the device controls and their values.
std::vector<std::pair<int32_t, int32_t>>& AnimatorControls()
{
    // The device is made by a plain function that cannot be handed anything by the test, so the
    // notes live in a static that both can reach. Each case clears it before it draws.
    static std::vector<std::pair<int32_t, int32_t>> s_controls;
    return s_controls;
}

// Stands in for a driver and draws nothing. It keeps the controls in the order they arrive, so the
// test can compare not only which were sent but how they are nested.
class ControlDevice final : public vx::NullDevice {
public:
    intptr_t Control(int32_t operation, void* data) override
    {
        // 8 takes an int, 12 and 13 one byte; the device layer's own
        // controls are not the animator's.
        if ((operation != 8 && operation != 12 && operation != 13) || data == nullptr) return 0;
        // The size that is read has to match what was sent: reading a whole int through the
        // pointer of a one-byte control would take in three bytes that do not belong to it.
        const int32_t value = operation == 8 ? *static_cast<int32_t*>(data) : *static_cast<uint8_t*>(data);
        AnimatorControls().push_back({operation, value});
        return 0;
    }
};

vx::DriverArray InspectControlDevice(int32_t* version, int32_t* revision, int32_t*)
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "AnimatorControls";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    // The answer is a pair of pointers, first and one past the last, so the description has to be
    // static to be there after the return. It lists exactly one driver.
    return {&s_desc, &s_desc + 1};
}

vx::Device* CreateControlDevice(int32_t, const char*)
{
    return new ControlDevice();
}

TEST(SimVisAnimatorRender, TheDrawIsWrappedInTheDeviceControls)
{
    // The folder handed to the enumeration holds a single file that is no library, so the only
    // driver that can be found is the built-in one registered here, whatever is installed on the
    // machine.
    TempFolder drivers{"animatordrivers"};
    drivers.Write("vxnone.so", "not a library");
    if (vxGetDevice()) vxDestroyDevice();
    vxResetState();
    vxClearBuiltInDrivers();
    vxRegisterBuiltInDriver(&InspectControlDevice, &CreateControlDevice);
    int32_t status = 0;
    vxEnumerateDrivers(&status, (drivers.Path().string() + "/").c_str());
    for (const vx::DriverDesc& d : vxGetDriverList())
        if (d.name == "AnimatorControls") {
            ASSERT_TRUE(vxOpenDevice(&d));
        }
    // The loop opens nothing if the name does not turn up in the list, and the assertion inside it
    // would never run. This one catches that case.
    ASSERT_NE(vxGetDevice(), nullptr);

    Entity entity{1, nullptr};
    SimVisAnimator animator(entity, nullptr);
    struct Case {
        const char* name;
        bool flag;
        int32_t overlayMode;
        float scale;
        std::vector<std::pair<int32_t, int32_t>> controls;
    };
    // The controls close in the reverse order of opening. Control 8 appears when the flag or the
    // overlay mode asks for it, and once only. Control 12 is sent in each case and carries 1 only
    // if the scale is not 1. No model is needed, as the wrapping is sent around an empty draw too.
    const Case cases[] = {
        {"plain", false, 0, 1.0f, {{12, 0}, {13, 1}, {13, 0}, {12, 0}}},
        {"flagged", true, 0, 1.0f, {{12, 0}, {8, 1}, {13, 1}, {13, 0}, {8, 0}, {12, 0}}},
        {"overlay mode", false, 1, 1.0f, {{12, 0}, {8, 1}, {13, 1}, {13, 0}, {8, 0}, {12, 0}}},
        {"scaled", false, 0, 2.0f, {{12, 1}, {13, 1}, {13, 0}, {12, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatorControls().clear();
        // The animator is shared by the cases and keeps both settings, so each case sets them even
        // where it wants the plain values.
        animator.SetOverlayMode(c.overlayMode);
        animator.SetVisScale(c.scale);
        animator.Render(c.flag, &animator.GetRenderTransform(), nullptr, 0.0f, 0.0f);
        EXPECT_EQ(AnimatorControls(), c.controls);
    }
    vxDestroyDevice();
    vxResetState();
    // The built-in list is global; left as it is, it would offer this driver to later tests in the
    // same process.
    vxClearBuiltInDrivers();
}

} // namespace

namespace {

// The map is centred on the origin: the sway keeps a walker west or south
// of the centre where it is and clamps only at the map's edges.
TEST(InfantrySwayTest, TheSwayStaysNearTheWalkerAndOnTheMap)
{
    // The ground is flat at height 0 and 100 by 80 in size. Centred on the origin it reaches from
    // -50 to 50 in x and from -40 to 40 in z, which is where the third walker, at (70, -60), is
    // held. Clamping to 0 and 100 instead would drag the first one to the corner.
    const FlatTerrain ground(0.0f, 100.0f, 80.0f);
    const struct {
        float x, z;         // where the entity walks
        float wantX, wantZ; // about where the feet are (within the radius)
    } cases[] = {{-30.0f, -20.0f, -30.0f, -20.0f}, {10.0f, 5.0f, 10.0f, 5.0f}, {70.0f, -60.0f, 50.0f, -40.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        SimVisAnimator::InfantrySway sway(1.0f, 0.25f);
        Math::Matrix43f input;
        // The walker has to move at each step, or the sway would stand still. Four steps of 0.3 s
        // make 1.2 s, just past the update time of 1 s, so the result includes a newly picked
        // offset and not only the first.
        for (int step = 0; step < 4; ++step) {
            input.SetTranslation({c.x + 0.1f * static_cast<float>(step), 0.0f, c.z});
            sway.Step(input, 0.3f, &ground);
        }
        const Math::Vector3f at = sway.output.GetTranslation();
        // The last step has moved the walker by 0.3, which is added before clamping: 50.3 becomes
        // 50 at the edge. The tolerance of 0.6 leaves room for the sway's radius of 0.25 on either
        // side.
        EXPECT_NEAR(at.x, std::clamp(c.wantX + 0.3f, -50.0f, 50.0f), 0.6f);
        EXPECT_NEAR(at.z, c.wantZ, 0.6f);
    }
}

} // namespace
