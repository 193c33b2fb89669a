// The library "luacameralib" called from Lua on a game's camera set-up (the
// game camera and the follow input in the camera manager, the client camera
// over them, the entity camera path) over a flat 200 x 200 map, with the
// mission scripts' groups and event system of a Zarv. Waits are polled the
// way the running game polls them: camera frames, then the event system.
#include "Src/Lua/ScriptLibraries.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Engine/Util/Dictionary.h"
#include "Simulation/CameraAttributes.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"
#include "simvis/AnimatorCameraPath.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include "Src/Lua/tests/PrintedLines.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
#include <lualib.h>
}

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Builds the camera singletons, a small world and a Lua state with the library attached. Tests run
// Lua lines, step time with Frame, and read the outcome from the pan and follow inputs directly,
// so goals and current values can be checked apart.
class CameraLibTest : public ::testing::Test {
protected:
    // The singletons come first, because AddUnit registers its animators with SimVis and the
    // inputs go into the camera manager. The library is attached last, when the camera and the
    // groups are ready.
    void SetUp() override
    {
        ASSERT_TRUE(SimVis::Create(false));
        ra::CameraManager::Create();
        CameraEffects::Create();
        auto pan = std::make_unique<CameraGamePan>("");
        pan->SetWeight(KeyFromName("CameraFollowEntity"), 1.0f);
        auto follow = std::make_unique<CameraFollowEntity>(*pan);
        // Raw pointers are kept before ownership moves to the camera manager. They stay usable
        // until TearDown destroys the manager.
        m_pan = pan.get();
        m_follow = follow.get();
        ra::CameraManager::Instance()->AddInput(std::move(pan), CameraGamePan::kPriority);
        ra::CameraManager::Instance()->AddInput(std::move(follow), CameraFollowEntity::kPriority);
        ASSERT_TRUE(AnimatorCameraPathManager::Create(200));
        m_world.SetTerrain(&m_terrain);
        m_camera.Init(m_pan, m_follow);
        m_camera.InitView(&m_world, {0.0f, 0.0f, 0.0f});
        // "intro" sits at index 1 and index 0 keeps a default camera, so finding the right index
        // cannot be confused with a result of zero.
        m_cameraModel.ResizeCameras(2);
        ModelCamera intro;
        intro.nameKey = KeyFromName("intro").value;
        m_cameraModel.SetCamera(1, intro);
        // Units 1 and 2 have their midpoint at x (10 + 20) / 2 = 15 and z (0 + 10) / 2 = 5, the
        // point the group focus and on-screen tests aim at. Unit 2 alone has the model with
        // cameras.
        AddUnit(1, 10.0f, 0.0f, false);
        AddUnit(2, 20.0f, 10.0f, true);
        AddUnit(3, -30.0f, 40.0f, false);
        auto squad = std::make_unique<Squad>(50, &m_squadBlueprint);
        squad->AddEntity(*m_world.GetEntity(1));
        squad->AddEntity(*m_world.GetEntity(2));
        m_world.AddSquad(std::move(squad));
        m_world.AddSquad(std::make_unique<Squad>(51, &m_squadBlueprint)); // no members
        m_zarv.GetEGroupManager().SetGroup("pair", {1, 2});
        // No entity 9 exists, so this group has an entry and yet nothing to focus on.
        m_zarv.GetEGroupManager().SetGroup("gone", {9});
        // An unknown squad and an empty one stand before the squad with members, so a walk that
        // stops at the first entry would find nothing.
        m_zarv.GetSGroupManager().SetGroup("squads", {99, 51, 50});
        m_zarv.GetSGroupManager().SetGroup("hollow", {51});

        ASSERT_TRUE(state.RegisterLibrary("luacameralib"));
        lua_State* lua = state.GetState();
        // The base library provides tostring, which Result depends on. It also sets the global
        // print, so it is opened before the capture of printed lines is put in place.
        lua_pushcfunction(lua, luaopen_base);
        lua_pushstring(lua, "");
        lua_call(lua, 1, 0);
        ASSERT_TRUE(luatest::CapturePrints(state));
        Attach();
    }
    // Takes things down in the reverse of their creation: waits while the camera is still
    // attached, then the links, then the animators, and the singletons last.
    void TearDown() override
    {
        m_zarv.GetEventSystem().DestroyAllWaits();
        GameLuaLinks::Get()->DetachCamera();
        state.DeRegisterLibrary("luacameralib");
        for (uint32_t id : {1u, 2u, 3u}) {
            // The lookup is needed because one test destroys units 1 and 2 and removes their
            // animators itself.
            if (Entity* entity = m_world.GetEntity(id)) SimVis::Instance()->RemoveAnimator(*entity);
        }
        AnimatorCameraPathManager::Destroy();
        CameraEffects::Destroy();
        ra::CameraManager::Destroy();
        SimVis::Destroy();
    }
    // Kept apart from SetUp so that a test can detach the camera and then bring the same one back.
    void Attach() { GameLuaLinks::Get()->AttachCamera(static_cast<CameraInterface*>(&m_camera), &m_zarv); }
    void AddUnit(uint32_t id, float x, float z, bool withCamera)
    {
        auto entity = std::make_unique<Entity>(id, &m_blueprint);
        entity->SetPosition(x, 0.0f, z);
        Entity& added = *entity;
        m_world.AddEntity(std::move(entity));
        added.SetAnimator(std::make_unique<SimVisAnimator>(added, nullptr));
        auto* animator = static_cast<SimVisAnimator*>(added.GetAnimator());
        animator->GetModelInstance().Init(withCamera ? m_cameraModel : m_plainModel);
        // Besides belonging to its entity, the animator is registered with SimVis, so it must be
        // removed there before the entity is destroyed or SimVis goes away.
        SimVis::Instance()->AddAnimator(added, true, false, false);
    }
    // As a gtest assertion in a helper, this leaves the helper alone on failure; the calling test
    // continues.
    void Run(const std::string& line) { ASSERT_TRUE(state.RunString(line.c_str(), false)) << state.GetLastError(); }
    // "" when the line runs, else its error.
    std::string Error(const std::string& line)
    {
        return state.RunString(line.c_str(), false) ? std::string() : state.GetLastError();
    }
    // Passes the value through the Lua global "result" as text, so booleans read "true" or
    // "false". If the call raises, the global is not assigned and keeps the value of an earlier
    // call.
    std::string Result(const std::string& call)
    {
        Run("result = tostring(" + call + ")");
        std::string text;
        state.GetString("result", text);
        return text;
    }
    std::vector<std::string> Printed() { return luatest::TakePrintedLines(state); }
    // One game frame as the running game takes it: the cameras, then the
    // scripts' waits.
    void Frame()
    {
        // The cameras move first, so the poll judges arrival by this frame's position. The step of
        // 0.125 seconds is exact in binary, so summed frame times pick up no rounding from the
        // step itself.
        ra::CameraManager::Instance()->Update(0.125f);
        m_zarv.GetEventSystem().Poll();
    }
    // Frames until no wait is pending; the number taken (limit + 1 when
    // the wait is still pending then).
    int FramesUntilNoWait(int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (m_zarv.GetEventSystem().GetWaitCount() == 0) return frame;
        }
        return limit + 1;
    }
    size_t Waits() { return m_zarv.GetEventSystem().GetWaitCount(); }

    // Destruction runs from the bottom up, so the world goes before the terrain, models and
    // blueprints it refers to. New members that others point to belong above their users.
    ScriptLibraries libraries;
    LuaConfig state{"zarv"};
    EntityBlueprint m_blueprint{1, "zubr_unit"};
    SquadBlueprint m_squadBlueprint{1, "zubr_squad"};
    RenderModel m_plainModel;
    RenderModel m_cameraModel;
    FlatTerrain m_terrain{0.0f, 200.0f, 200.0f};
    World m_world;
    // Groups and waits live in this Zarv, not in the one the world carries. It is the one handed
    // to AttachCamera, so tests must look here for waits and errors.
    Zarv m_zarv;
    // Not owned: both inputs belong to the camera manager, and the pointers are set in SetUp.
    CameraGamePan* m_pan = nullptr;
    CameraFollowEntity* m_follow = nullptr;
    CameraCL m_camera;
};

constexpr const char* kNotInitialised = "LuaCameraLib not initialized properly";

// True for an empty end whatever the text, so it cannot be used to check that a call succeeded.
// The size test keeps the unsigned subtraction from wrapping.
bool Ends(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(CameraLibTest, WithoutACameraTheSettersFailAndTheFocusCallsDoNothing)
{
    GameLuaLinks::Get()->DetachCamera();
    // Several rows also carry values that would be refused with a camera present, such as the zero
    // shake time or the blend time of -1. Getting the camera's message for them shows which check
    // comes first.
    const char* const kFailing[] = {
        "Camera_GetInputEnabled()",
        "Camera_SetInputEnabled(true)",
        "Camera_DefaultView()",
        "Camera_SetTarget({x = 1, y = 0, z = 1})",
        "Camera_SetOrbit(10)",
        "Camera_SetDistance(10)",
        "Camera_SetDeclination(10)",
        "Camera_IsEntityOnScreen(1)",
        "Camera_IsSquadOnScreen(50)",
        "Camera_IsInFollowMode()",
        // The camera is checked before the values.
        "Camera_Shake({x = 0, y = 0, z = 0}, 0, 0, 0, 0)",
        "Camera_ActivateEntityCam(2, 'intro', 5)",
        "Camera_DisableEntityCam(-1)",
        "Camera_SGActivateEntityCam('squads', 'intro', 0.5)",
        "Camera_SGDisableEntityCam(1)",
    };
    for (const char* call : kFailing) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(Ends(Error(call), kNotInitialised)) << Error(call);
    }
    // With a camera, the "hollow" and "gone" rows raise an error for an empty group. Their silence
    // here shows that the missing camera ends the call before the group is looked at.
    const char* const kQuiet[] = {
        "Camera_FocusOnTargetPos({x = 50, y = 0, z = 50}, 2)",
        "Camera_FocusOnTargetSGroup('hollow', 2)",
        "Camera_FocusOnTargetEGroup('gone', 2)",
        "Camera_Dump()",
    };
    for (const char* call : kQuiet) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Error(call), "");
    }
    EXPECT_EQ(Waits(), 0u);
    EXPECT_TRUE(Printed().empty());
    // The pan input still exists after the detach, so its untouched target proves that the focus
    // call did not reach it by another way.
    EXPECT_EQ(m_pan->GetTarget(), Math::Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(CameraLibTest, SettersTakeDegreesCheckThemAndJump)
{
    struct Case {
        const char* call;
        const char* error; // "" when the call succeeds
    };
    // Both ends of the orbit range, 0 and 360, are accepted, and the nearest values outside are
    // refused. The 0 / 0 rows matter because a NaN fails every ordered comparison and slips
    // through a test written as "below or above".
    const Case kCases[] = {
        {"Camera_SetOrbit(360)", ""},
        {"Camera_SetOrbit(0)", ""},
        {"Camera_SetOrbit(360.5)", "Camera_SetOrbit - invalid orbit value!"},
        {"Camera_SetOrbit(-1)", "Camera_SetOrbit - invalid orbit value!"},
        {"Camera_SetOrbit(0 / 0)", "Camera_SetOrbit - invalid orbit value!"},
        {"Camera_SetDeclination(360.5)", "Camera_SetDeclination - invalid declination value!"},
        {"Camera_SetDeclination(0 / 0)", "Camera_SetDeclination - invalid declination value!"},
        {"Camera_SetDistance(0 / 0)", "Camera_SetDistance - invalid distance value!"},
        {"Camera_SetOrbit('x')", "Invalid parameter 1 in call to 'Camera_SetOrbit': float expected"},
        {"Camera_SetTarget({x = 1, y = 0})", "Invalid parameter 1 in call to 'Camera_SetTarget': unknown expected"},
        {"Camera_SetTarget({x = 1, y = 0, z = 1 / 0})",
         "Invalid parameter 1 in call to 'Camera_SetTarget': unknown expected"},
        {"Camera_SetTarget(5)", "Invalid parameter 1 in call to 'Camera_SetTarget': unknown expected"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.call);
        const std::string error = Error(c.call);
        // Success is compared for equality, since every text ends with an empty string and Ends
        // would accept any error.
        if (c.error[0] == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_TRUE(Ends(error, c.error)) << error;
        }
    }
    // Radians reach the camera, and the current values jump to the goals.
    Run("Camera_SetOrbit(90)");
    // 90 degrees times pi / 180 is about 1.5708, half of pi.
    EXPECT_NEAR(m_pan->GetOrbit(), kPi / 2.0f, 1e-5f);
    // Equal without a frame in between, so the setter has moved the current value along with the
    // goal.
    EXPECT_EQ(m_pan->GetCurrentOrbit(), m_pan->GetOrbit());
    Run("Camera_SetDeclination(30)"); // inside the camera's 0 to 80 degrees
    EXPECT_NEAR(m_pan->GetDeclination(), kPi / 6.0f, 1e-5f);
    Run("Camera_SetDistance(42)");
    EXPECT_FLOAT_EQ(m_pan->GetDistance(), 42.0f);
    EXPECT_FLOAT_EQ(m_pan->GetCurrentDistance(), 42.0f);
    // A target may be given by position as well as by the keys x, y and z.
    Run("Camera_SetTarget({30, 0, -20})");
    EXPECT_FLOAT_EQ(m_pan->GetCurrentTarget().x, 30.0f);
    EXPECT_FLOAT_EQ(m_pan->GetCurrentTarget().z, -20.0f);
    Run("Camera_DefaultView()"); // glides back to the defaults
    EXPECT_NEAR(m_pan->GetDistance(), m_pan->GetAttributes().Get(CamAttr_DefaultDistance), 1e-4f);
    // The goal has changed but no camera frame has run, so the current distance is still the 42
    // set above. This tells the glide from the jump of the setters.
    EXPECT_FLOAT_EQ(m_pan->GetCurrentDistance(), 42.0f);

    EXPECT_EQ(Result("Camera_GetInputEnabled()"), "true");
    Run("Camera_SetInputEnabled(false)");
    EXPECT_FALSE(m_camera.IsInputEnabled());
    EXPECT_EQ(Result("Camera_GetInputEnabled()"), "false");
    EXPECT_EQ(Result("Camera_IsInFollowMode()"), "false");
    // Follow mode is switched on through the input itself, so the Lua query is tested apart from
    // the focus functions that also start it.
    m_follow->Follow(EntityGroup{1, 2}, true);
    m_follow->SetActive(true);
    EXPECT_EQ(Result("Camera_IsInFollowMode()"), "true");
    EXPECT_EQ(Waits(), 0u);
}

TEST_F(CameraLibTest, AGlideWaitsUntilTheCameraHasArrived)
{
    // The input's own slide rate, read before any glide, from which the expected scale is worked
    // out below.
    const float rate = m_pan->GetSlideTargetRate();
    Run("Camera_FocusOnTargetPos({x = 0, y = 0, z = 0}, 0)"); // a jump: no wait
    EXPECT_EQ(Waits(), 0u);

    Run("Camera_FocusOnTargetPos({x = 60, y = 0, z = 40}, 2)");
    // The scale makes rate times scale equal one over the glide time: for 2 seconds that is 0.5,
    // hence 0.5 / rate.
    EXPECT_FLOAT_EQ(m_pan->GetTargetSlideScale(), 0.5f / rate);
    ASSERT_EQ(Waits(), 1u);
    Frame();
    EXPECT_EQ(Waits(), 1u) << "the goal is set at once; the camera is still on its way";
    // The limit of 400 frames is 50 seconds of camera time, far beyond the 2 seconds asked for, so
    // reaching it means that the wait is stuck.
    const int frames = FramesUntilNoWait(400);
    ASSERT_LE(frames, 400);
    const Math::Vector3f& look = m_pan->GetCurrentTarget();
    // Arrival is judged on the ground plane, within a quarter of a unit; the glide need not land
    // exactly on the goal.
    EXPECT_LE(std::hypot(look.x - 60.0f, look.z - 40.0f), 0.25f);
    // The end of the wait puts the scale back to 1, or later moves would keep the speed of this
    // glide.
    EXPECT_FLOAT_EQ(m_pan->GetTargetSlideScale(), 1.0f);

    // A glide time that is not a number jumps.
    Run("Camera_FocusOnTargetPos({x = 5, y = 0, z = 5}, 0 / 0)");
    EXPECT_EQ(Waits(), 0u);
    // No frame was stepped after the call, so the current target being there already shows a jump.
    EXPECT_FLOAT_EQ(m_pan->GetCurrentTarget().x, 5.0f);
}

TEST_F(CameraLibTest, AGlideFromAnEventHoldsItUntilTheCameraHasArrived)
{
    // With the event system attached to the Lua state, a wait made inside an event can suspend it.
    // The same call made outside an event adds its wait and lets the script run on.
    m_zarv.GetEventSystem().Attach(m_zarv, state.GetState());
    Run("glided = 0\n"
        "Event_Start(function() Camera_FocusOnTargetPos({x = 60, y = 0, z = 40}, 2); glided = 1 end)\n"
        "Camera_FocusOnTargetPos({x = 60, y = 0, z = 40}, 2)"); // outside an event: goes on
    // The event is held inside the focus call, while the main script has already reached its end.
    EXPECT_EQ(state.GetNumber("glided"), 0.0);
    EXPECT_TRUE(m_zarv.IsAnyEventRunning());
    // Both glides, the event's and the one outside, have to finish for the count to reach zero.
    ASSERT_LE(FramesUntilNoWait(400), 400);
    EXPECT_EQ(state.GetNumber("glided"), 1.0) << "resumed by the poll that saw the camera arrive";
    EXPECT_FALSE(m_zarv.IsAnyEventRunning());
    EXPECT_TRUE(m_zarv.GetErrorLog().empty());
}

TEST_F(CameraLibTest, AGlideWaitEndsForAClampedGoalAMovedCameraACancelAndAGoneCamera)
{
    // Off the map: the camera stops at the edge, and so does the wait.
    Run("Camera_FocusOnTargetPos({x = 500, y = 0, z = 0}, 1)");
    ASSERT_EQ(Waits(), 1u);
    ASSERT_LE(FramesUntilNoWait(400), 400);
    // The map is 200 wide and centred on the origin, so its edge is at x = 100. The wait has to
    // measure against this reachable point, as the requested 500 would keep it pending for good.
    EXPECT_NEAR(m_pan->GetCurrentTarget().x, 100.0f, 0.25f);
    EXPECT_FLOAT_EQ(m_pan->GetTargetSlideScale(), 1.0f);

    // The camera sent elsewhere on the way: that goal is never reached.
    Run("Camera_FocusOnTargetPos({x = -50, y = 0, z = 0}, 1)");
    Frame();
    m_pan->SetTarget({0.0f, 0.0f, 60.0f});
    // A limit of one returns 1 if the first poll ends the wait and 2 if it is still pending, so
    // this demands that the very next frame notices the new goal.
    EXPECT_EQ(FramesUntilNoWait(1), 1);
    EXPECT_FLOAT_EQ(m_pan->GetTargetSlideScale(), 1.0f);

    // Cancelled: the camera jumps to its goal.
    Run("Camera_FocusOnTargetPos({x = -50, y = 0, z = -50}, 1)");
    m_zarv.GetEventSystem().CancelAllWaits();
    EXPECT_EQ(Waits(), 0u);
    // No frame was run since the glide began; the cancel itself brought the camera to its goal and
    // reset the scale.
    EXPECT_FLOAT_EQ(m_pan->GetCurrentTarget().x, -50.0f);
    EXPECT_FLOAT_EQ(m_pan->GetTargetSlideScale(), 1.0f);

    // The game took its camera away: the wait ends without touching it.
    Run("Camera_FocusOnTargetPos({x = 50, y = 0, z = 50}, 1)");
    // Remembered in mid-glide, so the check below can tell a scale left alone from one reset to 1.
    const float scale = m_pan->GetTargetSlideScale();
    GameLuaLinks::Get()->DetachCamera();
    EXPECT_EQ(FramesUntilNoWait(1), 1);
    EXPECT_FLOAT_EQ(m_pan->GetTargetSlideScale(), scale);
    // The pan still has its interrupted glide. Attaching again shows that a new focus call and its
    // cancel work on the same camera afterwards.
    Attach();
    Run("Camera_FocusOnTargetPos({x = 50, y = 0, z = 50}, 1)");
    m_zarv.GetEventSystem().CancelAllWaits(); // nothing left to cancel but the new wait
    GameLuaLinks::Get()->DetachCamera();
    Run("Camera_FocusOnTargetPos({x = 50, y = 0, z = 50}, 1)"); // without a camera: nothing
    EXPECT_EQ(Waits(), 0u);
}

TEST_F(CameraLibTest, GroupFocusFollowsTheGroupUntilTheCameraIsOverIt)
{
    struct Case {
        const char* call;
        const char* error;
    };
    // A group with an empty squad and a group that was never set give the same message, so scripts
    // cannot tell the two apart. The number 7 fails earlier, at the argument check.
    const Case kErrors[] = {
        {"Camera_FocusOnTargetSGroup('hollow', 1)", "LuaCameraLib: SGroup is empty, are all squads despawned?"},
        {"Camera_FocusOnTargetSGroup('nobody', 1)", "LuaCameraLib: SGroup is empty, are all squads despawned?"},
        {"Camera_FocusOnTargetEGroup('gone', 1)",
         "Camera_FocusOnTargetEGroup: EGroup is empty, are all entities despawned?"},
        {"Camera_FocusOnTargetEGroup(7, 1)",
         "Invalid parameter 1 in call to 'Camera_FocusOnTargetEGroup': unknown expected"},
    };
    for (const Case& c : kErrors) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(Ends(Error(c.call), c.error)) << Error(c.call);
    }
    // A refused call must not leave the follow input switched on, since it would go on steering
    // the camera.
    EXPECT_FALSE(m_follow->IsActive());

    for (const char* call : {"Camera_FocusOnTargetSGroup('squads', 2)", "Camera_FocusOnTargetEGroup('pair', 2)"}) {
        SCOPED_TRACE(call);
        // Each round starts far from the group. Otherwise the second would begin where the first
        // arrived, and its wait would prove nothing.
        m_pan->SetTarget({-80.0f, 0.0f, -80.0f});
        m_pan->Snap();
        Run(call);
        EXPECT_TRUE(m_follow->IsActive());
        // Both calls lead to the same entities: the squad group skips 99 and the empty 51 and
        // takes the members of 50.
        EXPECT_EQ(m_follow->GetCurrentGroup(), (EntityGroup{1, 2}));
        ASSERT_EQ(Waits(), 1u);
        ASSERT_LE(FramesUntilNoWait(400), 400);
        // The goal is the middle of the two units, x = 15 and z = 5, with the same tolerance as a
        // plain glide.
        EXPECT_NEAR(m_pan->GetCurrentTarget().x, 15.0f, 0.25f);
        EXPECT_NEAR(m_pan->GetCurrentTarget().z, 5.0f, 0.25f);
        // The follow input serves the approach only; once the camera has arrived it is released,
        // and the group could move on without it.
        EXPECT_FALSE(m_follow->IsActive());
        EXPECT_FLOAT_EQ(m_pan->GetTargetSlideScale(), 1.0f);
    }

    // The group dies on the way: nothing left to arrive at.
    Run("Camera_FocusOnTargetEGroup('pair', 2)");
    Frame();
    for (uint32_t id : {1u, 2u}) {
        // The animator leaves SimVis while its entity still exists, because destroying the entity
        // first would leave SimVis with a stale one.
        SimVis::Instance()->RemoveAnimator(*m_world.GetEntity(id));
        m_world.DestroyEntity(id);
    }
    EXPECT_LE(FramesUntilNoWait(2), 2);
    EXPECT_FLOAT_EQ(m_pan->GetTargetSlideScale(), 1.0f);
}

TEST_F(CameraLibTest, ShakesAndEntityCamerasCheckTheirValues)
{
    struct Case {
        const char* call;
        const char* error;
    };
    // Values in messages are printed with two decimals. The NaN row gives only the end of the
    // message, as the text printed for a NaN differs between platforms.
    const Case kCases[] = {
        {"Camera_Shake({x = 0, y = 0, z = 0}, 0, 1, 1, 1)", "Invalid timeSecs 0.00, must be greater than zero"},
        {"Camera_Shake({x = 0, y = 0, z = 0}, 1, -2, 1, 1)", "Invalid intensity -2.00, must be greater than zero"},
        {"Camera_Shake({x = 0, y = 0, z = 0}, 1, 1, 0, 1)", "Invalid radius 0.00, must be greater than zero"},
        {"Camera_Shake({x = 0, y = 0, z = 0}, 1, 1, 1, 0 / 0)", "must be greater than zero"},
        {"Camera_ActivateEntityCam(2, 'intro', 1.5)", "Invalid shake amount 1.50 - it must be betwen 0-1.0!"},
        {"Camera_ActivateEntityCam(1, 'intro', 0.5)", "'zubr_unit': Unable to find camera 'intro'!"},
        {"Camera_ActivateEntityCam(2, 'outro', 0.5)", "'zubr_unit': Unable to find camera 'outro'!"},
        {"Camera_ActivateEntityCam(77, 'intro', 0.5)",
         "Invalid parameter 1 in call to 'Camera_ActivateEntityCam': unknown expected"},
        {"Camera_SGActivateEntityCam('hollow', 'intro', 0.5)", "Could not find camera 'intro' in sgroup 'hollow'!"},
        {"Camera_DisableEntityCam(-0.5)", "Invalid blendTime -0.50 it must be greater or equal to zero!"},
        {"Camera_SGDisableEntityCam(-0.5)", "Invalid blendTime -0.50 it must be greater or equal to zero!"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(Ends(Error(c.call), c.error)) << Error(c.call);
    }
    const ra::CameraEventShake& shake = *CameraEffects::Instance()->GetShake();
    // Checked after the whole table, so none of the refused shakes may have started one.
    EXPECT_FALSE(shake.IsActive());
    Run("Camera_Shake({x = 0, y = 0, z = 0}, 3, 1, 10, 2)");
    EXPECT_TRUE(shake.IsActive());
    EXPECT_FLOAT_EQ(shake.GetDuration(), 3.0f);

    AnimatorCameraPath& path = *AnimatorCameraPathManager::Instance()->GetPath();
    EXPECT_EQ(Result("Camera_ActivateEntityCam(2, 'intro', 0.25)"), "true");
    EXPECT_TRUE(path.IsActive());
    // Index 1 is where SetUp stored "intro".
    EXPECT_EQ(path.GetCameraIndex(), 1);
    // The third argument becomes the weight of the shake on this path, which is why it is limited
    // to the range 0 to 1.
    EXPECT_FLOAT_EQ(path.GetWeight(KeyFromName("CameraEventShake")), 0.25f);
    EXPECT_EQ(Result("Camera_DisableEntityCam(5)"), "true");
    // Inactive at once although a blend time of 5 was given and no frame has run; the index of -1
    // stands for no camera.
    EXPECT_FALSE(path.IsActive());
    EXPECT_EQ(path.GetCameraIndex(), -1);
    // The first entity of the group's squads that has the camera.
    EXPECT_EQ(Result("Camera_SGActivateEntityCam('squads', 'intro', 1)"), "true");
    // The walk passes 99 and the empty 51, then unit 1, whose model has no cameras, and settles on
    // unit 2.
    EXPECT_EQ(path.GetAnimator(), SimVis::Instance()->FindAnimator(2));
    // A blend time of zero is the lowest accepted value; the rows above refuse -0.5.
    Run("Camera_SGDisableEntityCam(0)");
    EXPECT_FALSE(path.IsActive());
}

TEST_F(CameraLibTest, OnScreenTestsUseTheManagersCameraAndDumpPrintsTheGameCamera)
{
    // Looking nearly straight down from near by.
    m_pan->SetDistance(10.0f);
    m_pan->SetDeclination(80.0f * kPi / 180.0f);
    // Over the middle of units 1 and 2, each about 7.07 away (5 along x and 5 along z), while unit
    // 3 is far outside the view.
    m_pan->SetTarget({15.0f, 0.0f, 5.0f});
    m_pan->Snap();
    // Moving the pan alone is not enough: the manager's camera, which the tests read, follows in
    // its update.
    Frame();
    EXPECT_EQ(Result("Camera_IsEntityOnScreen(1)"), "true");
    EXPECT_EQ(Result("Camera_IsEntityOnScreen(3)"), "false");
    EXPECT_EQ(Result("Camera_IsSquadOnScreen(50)"), "true");
    EXPECT_EQ(Result("Camera_IsSquadOnScreen(51)"), "false"); // no members
    // An id without a squad is an argument error, whereas the existing but empty squad 51 simply
    // counts as off screen.
    EXPECT_TRUE(Ends(Error("Camera_IsSquadOnScreen(52)"),
                     "Invalid parameter 1 in call to 'Camera_IsSquadOnScreen': unknown expected"));
    m_pan->SetTarget({-30.0f, 0.0f, 40.0f});
    m_pan->Snap();
    Frame();
    EXPECT_EQ(Result("Camera_IsEntityOnScreen(1)"), "false");
    EXPECT_EQ(Result("Camera_IsEntityOnScreen(3)"), "true");
    // Neither member is in view any more; the answer for a squad depends on its members, not on
    // the squad as such.
    EXPECT_EQ(Result("Camera_IsSquadOnScreen(50)"), "false");

    Run("Camera_Dump()");
    const std::vector<std::string> lines = Printed();
    // Must be fatal: the loop below indexes kStarts by line, and lines[4] is read after it.
    ASSERT_EQ(lines.size(), 7u);
    const char* const kStarts[] = {
        "can declinate=", "can orbit=", "fov=", "declination=", "distance=", "eye=", "look at="};
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // line begins with the label.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(kStarts[i], 0), 0u) << lines[i];
    char distance[64];
    std::snprintf(distance, sizeof distance, "distance=%f", static_cast<double>(m_pan->GetDistance()));
    // The fifth line is compared in full, which also fixes the format at the six decimals of %f.
    EXPECT_EQ(lines[4], distance);
}

} // namespace
