/*
 * Drives the client camera as a player's commands would and checks what reaches the game camera,
 * the follow input and the camera manager. Commands go to CameraCL, which works on the pan and
 * follow inputs; the manager's Update then advances these frame by frame. The target a command
 * sets can be read at once, while the game camera's own target may still be gliding towards it.
 * The camera manager and the effects are singletons, so they are created before each test and
 * destroyed after it. Later tests cover the controls' use times, disabled input, the shake, the
 * cinematic camera and the blend.
 */
#include "Simulation/CameraCL.h"

#include "Engine/Plat/Time.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraNIS.h"
#include "math/MathFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace {

// A game's camera set-up as the game UI makes it: the game camera (100)
// and the follow input (150) in the manager with the effects, and the
// client camera over them, on a flat 200 x 200 map with three entities.
class CameraCLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager has to exist before the inputs are handed to it below.
        ra::CameraManager::Create();
        CameraEffects::Create();
        auto pan = std::make_unique<CameraGamePan>("");
        pan->SetWeight(KeyFromName("CameraFollowEntity"), 1.0f);
        pan->SetWeight(KeyFromName("CameraEventShake"), 1.0f);
        auto follow = std::make_unique<CameraFollowEntity>(*pan);
        // The raw pointers are taken before the moves, which hand ownership to the manager; they
        // are valid until TearDown destroys it.
        m_pan = pan.get();
        m_follow = follow.get();
        ra::CameraManager::Instance()->AddInput(std::move(pan), CameraGamePan::kPriority);
        ra::CameraManager::Instance()->AddInput(std::move(follow), CameraFollowEntity::kPriority);
        m_world.SetTerrain(&m_terrain);
        AddUnit(1, 10.0f, 0.0f);
        AddUnit(2, 20.0f, 10.0f);
        AddUnit(3, -30.0f, 40.0f);
        m_camera.Init(m_pan, m_follow);
        m_camera.InitView(&m_world, {0.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        // Taken down in the reverse order of creation.
        CameraEffects::Destroy();
        ra::CameraManager::Destroy();
    }
    void AddUnit(uint32_t id, float x, float z)
    {
        auto entity = std::make_unique<Entity>(id, &m_blueprint);
        entity->SetPosition(x, 0.0f, z);
        m_world.AddEntity(std::move(entity));
    }
    void Frames(int count)
    {
        // A step of 0.125 s is exact in binary, so frame times add up without rounding; 40 frames
        // make 5 s, enough for the glides to settle within the tolerances used.
        for (int i = 0; i < count; ++i) ra::CameraManager::Instance()->Update(0.125f);
    }
    Math::Vector3f Target()
    {
        Math::Vector3f out;
        return m_camera.GetTarget(out);
    }

    // The blueprint and the terrain are declared before the world because it and its entities are
    // given pointers to them: members are destroyed in reverse order, so both outlive the world.
    EntityBlueprint m_blueprint{1, "unit"};
    FlatTerrain m_terrain{0.0f, 200.0f, 200.0f};
    World m_world;
    CameraGamePan* m_pan = nullptr;
    CameraFollowEntity* m_follow = nullptr;
    CameraCL m_camera;
};

TEST_F(CameraCLTest, FollowingGlidesAfterTheGroupUntilItDies)
{
    m_camera.FollowEntities(EntityGroup{1, 2}, false);
    EXPECT_TRUE(m_follow->IsActive());
    Frames(40);
    // Entities at (10, 0) and (20, 10) in x and z have their mean at (15, 5).
    EXPECT_NEAR((Target() - Math::Vector3f{15.0f, 0.0f, 5.0f}).Length(), 0.0f, 1e-4f);
    // The world's camera is the game camera's, now looking at the mean.
    const CameraDesc& camera = ra::CameraManager::Instance()->GetCamera();
    EXPECT_NEAR((m_pan->GetCurrentTarget() - Math::Vector3f{15.0f, 0.0f, 5.0f}).Length(), 0.0f, 0.05f);
    EXPECT_EQ(camera.view, m_pan->GetCamera().view);

    m_world.GetEntity(2)->SetPosition(40.0f, 0.0f, 10.0f); // the group moves: the camera follows
    Frames(1);
    // (10 + 40) / 2 = 25: the client camera's target is at the new mean after a single frame.
    EXPECT_NEAR(Target().x, 25.0f, 1e-4f);
    m_world.DestroyEntity(1);
    m_world.DestroyEntity(2);
    Frames(1); // all dead: following stops in the next frame
    EXPECT_FALSE(m_follow->IsActive());
    EXPECT_TRUE(m_follow->GetCurrentGroup().empty());
}

TEST_F(CameraCLTest, EntitiesTheFilterHidesLeaveTheFollowedGroup)
{
    // The filter takes effect in the frame update and not in the commands: entity 2 can still join
    // the group and take the focus, and leaves with the next frame.
    m_follow->SetVisibilityFilter([](const Entity& entity) { return entity.GetID() != 2; });
    m_camera.FollowEntities(EntityGroup{1, 2}, true);
    m_camera.FocusNextEntity(); // entity 2
    EXPECT_EQ(m_follow->GetFocusedEntity(), 2u);
    Frames(1);
    EXPECT_EQ(m_follow->GetCurrentGroup(), (EntityGroup{1}));
    // Losing the focused entity drops only the focus; following goes on with the rest of the
    // group, here entity 1 at x = 10.
    EXPECT_FALSE(m_follow->HasFocusedEntity());
    EXPECT_TRUE(m_follow->IsActive());
    Frames(40);
    EXPECT_NEAR(Target().x, 10.0f, 1e-4f);
}

TEST_F(CameraCLTest, FocusOnJumpsAndStopsWhileSetTargetGlidesAndKeepsFollowing)
{
    m_camera.FollowEntities(EntityGroup{3}, false);
    m_camera.SetTarget({5.0f, 0.0f, 5.0f});
    EXPECT_TRUE(m_follow->IsActive());
    EXPECT_NE(m_pan->GetCurrentTarget(), Math::Vector3f(5.0f, 0.0f, 5.0f)); // glides
    m_camera.FocusOn({-8.0f, 0.0f, 6.0f});
    EXPECT_FALSE(m_follow->IsActive());
    EXPECT_EQ(m_pan->GetCurrentTarget(), Math::Vector3f(-8.0f, 0.0f, 6.0f)); // at once
    // Two frames later the point still holds: the stopped follow input no longer pulls the target
    // back to entity 3.
    Frames(2);
    EXPECT_EQ(Target(), Math::Vector3f(-8.0f, 0.0f, 6.0f));
    m_camera.FollowEntities(EntityGroup{}, false); // empty: ignored
    EXPECT_FALSE(m_follow->IsActive());
}

TEST_F(CameraCLTest, IsFollowingComparesTheGroupsAsSets)
{
    m_camera.FollowEntities(EntityGroup{1, 2}, false);
    struct Case {
        const char* name;
        EntityGroup group;
        bool following;
    };
    // {2, 3} has as many members as the followed group, so comparing sizes alone would not do. One
    // member too many and one too few are both tried, since a subset test in one direction would
    // let one of them pass.
    const Case cases[] = {
        {"same", {1, 2}, true},   {"other order", {2, 1}, true}, {"one more", {1, 2, 3}, false},
        {"one less", {1}, false}, {"other", {2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_camera.IsFollowing(c.group), c.following);
    }
}

TEST_F(CameraCLTest, FocusNextAndPreviousWrapAround)
{
    // Passing true puts the focus on the group's first entity at once.
    m_camera.FollowEntities(EntityGroup{1, 2, 3}, true);
    EXPECT_EQ(m_follow->GetFocusedEntity(), 1u);
    struct Step {
        bool next;
        uint32_t focused;
    };
    // Forward from 1 to 2 and 3, then past the end to 1; back past the start to 3, and down to 1
    // again. The focus ends on entity 1, which the check after the loop relies on.
    const Step steps[] = {{true, 2}, {true, 3}, {true, 1}, {false, 3}, {false, 2}, {false, 1}};
    for (const Step& s : steps) {
        if (s.next) {
            m_camera.FocusNextEntity();
        } else {
            m_camera.FocusPreviousEntity();
        }
        EXPECT_EQ(m_follow->GetFocusedEntity(), s.focused);
        EXPECT_TRUE(m_follow->IsActive());
    }
    // The mean x of all three is (10 + 20 - 30) / 3 = 0, so a target at 10 tells the focused
    // entity from the group.
    Frames(40);
    EXPECT_NEAR(Target().x, 10.0f, 1e-4f); // on the focused entity alone
    m_camera.StopFollowing();
    EXPECT_FALSE(m_follow->HasFocusedEntity());
    EXPECT_FALSE(m_follow->IsActive());
}

TEST_F(CameraCLTest, FitDistanceGrowsWithTheSpreadOfTheGroup)
{
    m_camera.FollowEntities(EntityGroup{1}, false);
    Frames(40);
    const float near = m_follow->FitDistance();
    m_camera.FollowEntities(EntityGroup{1, 3}, false);
    Frames(40);
    const float far = m_follow->FitDistance();
    // A single entity has no spread but must still give a distance above 0. Entities 1 and 3 are
    // about 57 apart and need a larger one, which has to stay within 1000.
    EXPECT_GT(near, 0.0f);
    EXPECT_GT(far, near);
    EXPECT_LE(far, 1000.0f);
}

TEST_F(CameraCLTest, ControlsTurnAndNoteTheirTime)
{
    const float decl = m_camera.GetDeclination();
    // Inversion is switched off first, as the expected sign of the change depends on it.
    m_pan->SetInvertDeclination(false);
    m_camera.AddDeclination(10.0f); // -10 x DeclRateMouse (-0.01): +0.1 rad
    EXPECT_NEAR(m_camera.GetDeclination(), decl + 0.1f, 1e-5f);
    EXPECT_GE(m_camera.GetDeclinationTime(), 0.0f);

    // A drag down the screen (y > 0) moves the point back along the view.
    m_pan->SetInvertPan(false);
    m_camera.FollowEntities(EntityGroup{1}, false);
    const Math::Vector3f before = Target();
    const Math::Vector3f forward = m_pan->GetCamera().GetForward();
    m_camera.MousePan(0.0f, 0.1f);
    const Math::Vector3f moved = Target() - before;
    // The dot product over x and z is negative when the point moved against the view direction,
    // whatever the orbit is.
    EXPECT_LT(moved.x * forward.x + moved.z * forward.z, 0.0f);
    EXPECT_NEAR(moved.Length(), 0.1f * 30.0f, 1e-3f); // PanScaleMouseDefZ x scroll rate
    EXPECT_FALSE(m_follow->IsActive());               // panning stops following

    m_camera.SetPanKey(0, true);
    EXPECT_TRUE(m_pan->IsPanKeyHeld(0));
    m_camera.FollowEntities(EntityGroup{1}, false); // following releases the keys
    EXPECT_FALSE(m_pan->IsPanKeyHeld(0));
}

TEST_F(CameraCLTest, EachControlNotesTheTimeOfItsOwnUseOnly)
{
    uint64_t nanoseconds = 0;
    // The clock is global while the lambda refers to a local of this test, so the destructor
    // replaces it however the test ends. The counter is declared first and so outlives this
    // object.
    struct TestClock {
        explicit TestClock(uint64_t& ns)
        {
            Plat::Time::SetClock([&ns] { return ns; });
        }
        ~TestClock() { Plat::Time::SetClock({}); }
    } clock(nanoseconds);
    using Control = CameraCL::Control;
    const Control all[] = {Control::DefaultView, Control::Zoom, Control::Orbit, Control::Declination, Control::Pan};
    // Never used: not even within a span longer than the clock has run.
    nanoseconds = 50'000'000'000;
    // The clock stands at 50 s and the span is 1000 s, so a control whose time is still 0 would
    // pass a plain comparison of ages.
    for (Control control : all) EXPECT_FALSE(m_camera.WasUsedWithin(control, 1000.0f, Plat::Time::GetSeconds()));

    struct Case {
        const char* name;
        std::function<void()> use;
        std::optional<Control> noted; // none: no control's time changes
    };
    const Case cases[] = {
        {"SetDistance", [&] { m_camera.SetDistance(40.0f); }, Control::Zoom},
        {"Zoom", [&] { m_camera.Zoom(1.0f); }, Control::Zoom},
        {"WheelZoom", [&] { m_camera.WheelZoom(1.0f); }, Control::Zoom},
        {"SetOrbit", [&] { m_camera.SetOrbit(0.5f); }, Control::Orbit},
        {"AddOrbit", [&] { m_camera.AddOrbit(0.1f); }, Control::Orbit},
        {"SetDeclination", [&] { m_camera.SetDeclination(0.9f); }, Control::Declination},
        {"AddDeclination", [&] { m_camera.AddDeclination(1.0f); }, Control::Declination},
        {"SetPanKey", [&] { m_camera.SetPanKey(2, true); }, Control::Pan},
        {"MousePan", [&] { m_camera.MousePan(0.1f, 0.1f); }, Control::Pan},
        {"DefaultView", [&] { m_camera.DefaultView(); }, Control::DefaultView},
        {"SetTarget",
         [&] {
             m_camera.SetTarget({5.0f, 0.0f, 5.0f});
         },
         std::nullopt},
        {"FocusOn",
         [&] {
             m_camera.FocusOn({6.0f, 0.0f, 6.0f});
         },
         std::nullopt},
        {"FollowEntities", [&] { m_camera.FollowEntities(EntityGroup{1}, true); }, std::nullopt},
        {"SnapView", [&] { m_camera.SnapView(); }, std::nullopt},
        {"ClearPanKeys", [&] { m_camera.ClearPanKeys(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The step keeps each case's time apart from all earlier uses, so a time equal to now
        // comes from this case: the first runs at 60 s, the next at 70 s.
        nanoseconds += 10'000'000'000; // 10 s later
        const float now = Plat::Time::GetSeconds();
        c.use();
        for (Control control : all) {
            // An empty optional equals no control, so after a command that notes nothing no
            // control may carry the present time.
            const bool noted = c.noted == control;
            EXPECT_EQ(m_camera.GetLastUse(control) == now, noted);
            EXPECT_EQ(m_camera.WasUsedWithin(control, 0.0f, now), noted);
        }
        if (c.noted) {
            // The span includes its limit: a use 2 s old is within 2 s but not within 1.99 s. A
            // NaN span matches nothing, not even a use at this very moment.
            EXPECT_TRUE(m_camera.WasUsedWithin(*c.noted, 2.0f, now + 2.0f));
            EXPECT_FALSE(m_camera.WasUsedWithin(*c.noted, 1.99f, now + 2.0f));
            EXPECT_FALSE(m_camera.WasUsedWithin(*c.noted, std::nanf(""), now));
        }
    }
}

TEST_F(CameraCLTest, DisabledInputIgnoresCommandsButAnswers)
{
    m_camera.SetInputEnabled(false);
    EXPECT_FALSE(m_camera.IsInputEnabled());
    const Math::Vector3f target = Target();
    const float distance = m_camera.GetDistance();
    m_camera.FollowEntities(EntityGroup{1}, false);
    m_camera.SetTarget({50.0f, 0.0f, 50.0f});
    // Asks for a distance other than the current one, so that the command would show if it were
    // carried out.
    m_camera.SetDistance(distance + 10.0f);
    m_camera.Zoom(1.0f);
    m_camera.MousePan(1.0f, 1.0f);
    m_camera.DefaultView();
    EXPECT_FALSE(m_follow->IsActive());
    // With nothing followed, the empty group does not count as followed either.
    EXPECT_FALSE(m_camera.IsFollowing(EntityGroup{}));
    EXPECT_EQ(Target(), target);
    EXPECT_FLOAT_EQ(m_camera.GetDistance(), distance);
    // A time of 0 stands for a control not used so far.
    EXPECT_EQ(m_camera.GetZoomTime(), 0.0f);
    m_camera.SetInputEnabled(true);
    m_camera.SetTarget({50.0f, 0.0f, 50.0f});
    EXPECT_EQ(Target(), Math::Vector3f(50.0f, 0.0f, 50.0f));
}

TEST_F(CameraCLTest, ShakeDisturbsTheGameCamera)
{
    // The first frame gives the manager a camera, whose position is then handed to the shake.
    Frames(1);
    const CameraDesc still = ra::CameraManager::Instance()->GetCamera();
    CameraEffects::Instance()->GetShake()->AddShake(1.0f, still.GetPosition(), 2.0f, 50.0f, 1.0f);
    ra::CameraManager::Instance()->Update(0.01f);
    // The shake is added to the manager's camera and not to the game camera's own, so the
    // difference between the two is the shake alone. An offset of less than 2 along each of two
    // perpendicular axes is shorter than sqrt(4 + 4), about 2.83.
    const Math::Vector3f moved =
        ra::CameraManager::Instance()->GetCamera().view.GetTranslation() - m_pan->GetCamera().view.GetTranslation();
    EXPECT_GT(moved.Length(), 0.0f);
    EXPECT_LT(moved.Length(), 2.0f * std::sqrt(2.0f));
}

TEST_F(CameraCLTest, CinematicCameraAndBlendTakeTheScreenWhileActive)
{
    // The cinematic camera starts with the game camera's field of view and is inactive, so the
    // game camera stays the base input until SetActive.
    CameraNISManager::Create(*m_pan);
    CameraNIS& nis = *CameraNISManager::Instance()->GetCameraNIS();
    EXPECT_FALSE(nis.IsActive());
    EXPECT_FLOAT_EQ(nis.GetWeight(KeyFromName("CameraEventShake")), 1.0f);
    EXPECT_FLOAT_EQ(nis.GetCamera().fov, m_pan->GetCamera().fov);
    ra::CameraManager& manager = *ra::CameraManager::Instance();
    Frames(1);
    EXPECT_EQ(manager.GetBaseInput(), m_pan);

    ra::CameraPose pose;
    pose.x = 5.0f;
    pose.y = 40.0f;
    pose.orbit = 1.0f;
    pose.declination = 0.5f;
    // Position and angles are set before activation, so the first active frame already shows the
    // whole pose.
    nis.SetPosition({pose.x, pose.y, pose.z});
    nis.SetAngles(pose.orbit, pose.declination, pose.roll);
    nis.SetActive(true);
    Frames(1);
    EXPECT_EQ(manager.GetCamera().view, ra::MakePoseView(pose));
    EXPECT_FLOAT_EQ(manager.GetCamera().far, m_pan->GetCamera().far);

    // The blend (500) wins over both until its caller deactivates it.
    ra::CameraBlend& blend = *CameraEffects::Instance()->GetBlend();
    ra::CameraPose end = pose;
    end.x = 25.0f;
    // The blend runs from x = 5 to 25 over 1 s; one frame is an eighth of that, which gives 7.5.
    blend.Start(pose, end, 1.0f);
    blend.SetActive(true);
    Frames(1);
    EXPECT_FLOAT_EQ(blend.GetPose().x, 5.0f + 20.0f * 0.125f);
    EXPECT_EQ(manager.GetCamera().view, blend.GetCamera().view);
    // Both are switched off before the frame, after which the game camera has the screen again.
    blend.SetActive(false);
    nis.SetActive(false);
    Frames(1);
    EXPECT_EQ(manager.GetCamera().view, m_pan->GetCamera().view);
    CameraNISManager::Destroy();
    EXPECT_EQ(CameraNISManager::Instance(), nullptr);
    EXPECT_EQ(manager.GetInputCount(), 4u);
}

} // namespace
