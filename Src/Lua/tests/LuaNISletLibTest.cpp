// The library "luanisletlib" called from a world's mission-script state on
// the game's camera inputs (the game camera, the cinematic camera, the
// blend) and the cinematics table: a camera path, a squad path and an
// object path along the x axis with keys "Start", "2" and "End", and the
// screen fade. Frames run the way the running game takes them: the
// animations, the cameras, then the scripts' waits.
#include "Src/Lua/ScriptLibraries.h"

#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraManager.h"
#include "Simulation/CameraNIS.h"
#include "Simulation/NISletFade.h"
#include "Simulation/NISletPathAnim.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace nislettest {

// Keys at x = 0, 10 and 30 (each 10 a second), named "Start", "2", "End".
void NamedRun(Path& path, float y, float declination = Path::kDeriveAngle)
{
    const float xs[] = {0.0f, 10.0f, 30.0f};
    const char* names[] = {"Start", "2", "End"};
    for (int i = 0; i < 3; ++i) {
        PathKey key;
        key.position = {xs[i], y, 0.0f};
        key.speed = 10.0f;
        key.declination = declination;
        // Copies at most one character fewer than the array holds, so the copy itself leaves the
        // last byte of the name untouched.
        std::strncpy(key.name.data(), names[i], key.name.size() - 1);
        // Inserting at the current count appends, so the keys get the indices 0, 1 and 2 in this
        // order. The key named "2" therefore has index 1, a difference the keyframe lookup test
        // relies on.
        path.InsertKeyData(path.GetKeyCount(), key);
    }
}

// Builds a small world with real managers around it and drives it by hand. SetUp creates the
// animation and camera singletons first, because the paths, the game camera and the cinematic
// camera are handed to them, and TearDown destroys them in the opposite order. Run, Error and Flag
// talk to the world's script state, and Frame advances time. The raw pointers to the camera and
// the paths are borrowed from the managers that own them.
class NISletLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NISletAnimManager::Create();
        FadeAnim::Create();
        ra::CameraManager::Create();
        CameraEffects::Create();
        auto pan = std::make_unique<CameraGamePan>("");
        // The raw pointer is taken before ownership moves to the camera manager on the next line;
        // after the move the local pointer is empty.
        m_pan = pan.get();
        ra::CameraManager::Instance()->AddInput(std::move(pan), CameraGamePan::kPriority);
        // The cinematic camera manager gets a reference to the game camera, so it can be created
        // only after that camera exists.
        CameraNISManager::Create(*m_pan);
        m_world.SetTerrain(&m_terrain);
        m_pan->SetWorld(&m_world);
        m_camera = Add<CameraAnim>("fly");
        NamedRun(m_camera->GetPath(), 20.0f);
        m_other = Add<CameraAnim>("fly2");
        NamedRun(m_other->GetPath(), 25.0f);
        m_march = Add<MoveAnim>("march");
        NamedRun(m_march->GetPath(), 0.0f);
        m_drift = Add<ObjAnim>("drift");
        NamedRun(m_drift->GetPath(), 0.0f);
        // Entities 1 and 2 stand at x = 1 and x = 2. The world takes ownership, and the squad
        // below fetches entity 1 back from it.
        for (uint32_t id : {1u, 2u}) {
            auto entity = std::make_unique<Entity>(id, &m_blueprint);
            entity->SetPosition(static_cast<float>(id), 0.0f, 0.0f);
            m_world.AddEntity(std::move(entity));
        }
        auto squad = std::make_unique<Squad>(50, &m_squadBlueprint);
        squad->AddEntity(*m_world.GetEntity(1));
        m_world.AddSquad(std::move(squad));
        m_world.AddSquad(std::make_unique<Squad>(51, &m_squadBlueprint)); // no members
        Zarv& zarv = m_world.GetZarv();
        zarv.GetSGroupManager().SetGroup("squads", {50});
        zarv.GetSGroupManager().SetGroup("hollow", {51});
        // Id 77 is not a squad of this world, just as 9 below is not an entity. These groups have
        // an entry that finds nothing, which differs from "hollow", whose squad exists but has no
        // members.
        zarv.GetSGroupManager().SetGroup("despawned", {77});
        zarv.GetEGroupManager().SetGroup("pair", {1, 2});
        zarv.GetEGroupManager().SetGroup("gone", {9});
        ASSERT_TRUE(state().RegisterLibrary("luanisletlib"));
        // Attaching gives the library its world and camera controller. Until then its calls fail
        // with the "not initialized" error that the argument test looks for.
        GameLuaLinks::Get()->AttachNISlet(&m_world, &m_cameraController);
    }
    void TearDown() override
    {
        // The waits go first, while the animations, cameras and fade that they were started on
        // still exist.
        events().DestroyAllWaits();
        GameLuaLinks::Get()->DetachNISlet();
        state().DeRegisterLibrary("luanisletlib");
        CameraNISManager::Destroy();
        CameraEffects::Destroy();
        ra::CameraManager::Destroy();
        FadeAnim::Destroy();
        // Skipping is a static flag of the class and would outlive this fixture, so it is put back
        // before the next test starts.
        NISletAnim::SetSkipping(false);
        NISletAnimManager::Destroy();
    }
    // Makes an animation of the given type, names it and hands it to the manager. The returned
    // pointer keeps the concrete type but owns nothing, and is of use only while the manager holds
    // the animation.
    template <class T>
    T* Add(const char* name)
    {
        auto made = std::make_unique<T>();
        made->SetName(name);
        T* raw = made.get();
        NISletAnimManager::Instance()->Add(std::move(made));
        return raw;
    }
    LuaConfig& state() { return m_world.GetZarv().GetState(); }
    ZarvEventSystem& events() { return m_world.GetZarv().GetEventSystem(); }
    std::string Error(const std::string& line)
    {
        // Success is the empty string, so a test that searches the result for a message also fails
        // when the call unexpectedly succeeds.
        return state().RunString(line.c_str(), false) ? std::string() : state().GetLastError();
    }
    // A failed ASSERT returns from this helper only; the calling test records the failure and
    // carries on with its next line.
    void Run(const std::string& line) { ASSERT_EQ(Error(line), ""); }
    bool Flag(const char* expression)
    {
        // The expression goes through a global because RunString hands back no value. A script
        // variable that was not set yet is nil, so "arrived == 1" reads as false instead of
        // raising an error.
        Run(std::string("flag_value = ") + expression);
        lua_State* lua = state().GetState();
        lua_getglobal(lua, "flag_value");
        const bool value = lua_toboolean(lua, -1) != 0;
        lua_pop(lua, 1);
        return value;
    }
    void Frame()
    {
        // The order matters: the path moves first, the camera then takes its view from it, and the
        // poll comes last so that a wait sees the state of this same frame.
        NISletAnimManager::Instance()->Update(0.5f);
        ra::CameraManager::Instance()->Update(0.5f);
        events().Poll();
    }
    // Frames until no wait is pending; limit + 1 when one still is.
    int FramesUntilNoWait(int limit)
    {
        // The count starts at 1 and the check follows the frame, so one frame runs even when
        // nothing was waiting. With a limit of 20, a wait that does not end gives 21, which is why
        // tests compare with "at most 20".
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (events().GetWaitCount() == 0) return frame;
        }
        return limit + 1;
    }
    bool NISActive() { return CameraNISManager::Instance()->GetCameraNIS()->IsActive(); }
    bool BlendActive() { return CameraEffects::Instance()->GetBlend()->IsActive(); }

    // Members are built in the order of declaration and destroyed in reverse, so the libraries
    // exist before the world with its script state and outlast it. The same order keeps the
    // blueprints and the terrain alive for as long as the world points at them.
    ScriptLibraries m_libraries;
    EntityBlueprint m_blueprint{1, "zubr_unit"};
    SquadBlueprint m_squadBlueprint{1, "zubr_squad"};
    FlatTerrain m_terrain{0.0f, 200.0f, 200.0f};
    World m_world;
    CameraGamePan* m_pan = nullptr;
    int m_cameraController = 0; // only ever tested for null
    CameraAnim* m_camera = nullptr;
    CameraAnim* m_other = nullptr;
    MoveAnim* m_march = nullptr;
    ObjAnim* m_drift = nullptr;
};

TEST_F(NISletLibTest, KeyframesAreFoundByNameIgnoringCaseThenByNumber)
{
    // A name match wins over a number: "2" is the name of key 1, while "02" matches no name and is
    // read as index 2. Trailing text after a number is ignored, as in "1abc". An index outside 0
    // to 2, a number too large to hold, an empty name and null give -1.
    const struct {
        const char* frame;
        int index;
    } cases[] = {
        {"end", 2}, {"START", 0}, {"2", 1},      {"0", 0},   {"02", 2},   {"7", -1},
        {"-1", -1}, {"", -1},     {nullptr, -1}, {"x1", -1}, {"1abc", 1}, {"99999999999999999999", -1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.frame ? row.frame : "(null)");
        EXPECT_EQ(LuaNISletLib::FindKeyframe(*m_camera, row.frame), row.index);
    }
}

TEST_F(NISletLibTest, AnglesWrapIntoOneTurn)
{
    // A negative angle gains a turn, so -1 becomes about 5.283, and 20 loses three turns and
    // becomes about 1.150. A full negative turn is expected back as a full positive turn and not
    // as 0, while 0 itself stays 0.
    const struct {
        float angle;
        float wrapped;
    } cases[] = {
        {0.0f, 0.0f}, {-3.14159265f, 3.14159265f}, {7.0f, 7.0f - 6.2831855f},          {-6.2831855f, 6.2831855f},
        {1.0f, 1.0f}, {-1.0f, 6.2831855f - 1.0f},  {20.0f, 20.0f - 3.0f * 6.2831855f},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.angle);
        EXPECT_NEAR(LuaNISletLib::WrapAngle(row.angle), row.wrapped, 1e-5f);
    }
}

TEST_F(NISletLibTest, EveryFunctionNeedsTheGameAttachedAndChecksItsArguments)
{
    lua_State* lua = state().GetState();
    // The constants are script globals set by registration. The refused count type 3 further down
    // is the first value past them.
    for (const auto& [name, value] : {std::pair{"CT_Equal", 0}, {"CT_LessThanEqual", 1}, {"CT_GreaterThanEqual", 2}}) {
        lua_getglobal(lua, name);
        EXPECT_EQ(lua_tonumber(lua, -1), value) << name;
        lua_pop(lua, 1);
    }
    // The paths, keys and groups named here exist in the fixture, so a failure cannot come from a
    // lookup.
    const char* calls[] = {
        "CPath_Start('fly', 'Start', 'End')",
        "CPath_CutToPath('fly', 'Start', 'End')",
        "CPath_CutToPoint('fly', 'End')",
        "CPath_Blendout(1)",
        "CPath_IsPlaying()",
        "EPath_StartEx('drift', 'Start', 'End', 'pair', 1, true)",
        "EPath_Start('drift', 'Start', 'End', 'pair')",
        "EPath_Finish('drift')",
        "EPath_IsPlaying('drift')",
        "SPath_StartEx('march', 'Start', 'End', 'squads', 1, true)",
        "SPath_Start('march', 'Start', 'End', 'squads')",
        "SPath_Finish('march')",
        "SPath_IsPlaying('march')",
        "Path_KeyframeWait('march', 'End')",
        "Fade_Start(1, true)",
        "Fade_StartColor(1, {r = 1, g = 2, b = 3}, true)",
        "Fade_IsFading()",
        "SGroup_WaitForCount('squads', 0, CT_Equal)",
    };
    GameLuaLinks::Get()->DetachNISlet();
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_NE(Error(call).find("LuaNISlet is not initialized properly"), std::string::npos);
    }
    EXPECT_FALSE(NISActive());
    EXPECT_EQ(events().GetWaitCount(), 0u);

    GameLuaLinks::Get()->AttachNISlet(&m_world, &m_cameraController);
    // An unknown path is looked up before the cinematic camera takes over.
    EXPECT_NE(Error("CPath_Start('nope', 'Start', 'End')").find("Path anim with name nope does not exist!"),
              std::string::npos);
    EXPECT_FALSE(NISActive());
    // The message tells an unknown name ("Path anim") from a path of the wrong type ("Camera path
    // anim", "Move anim", "Object anim"). Path names are case-sensitive, so 'Drift' is unknown
    // although key names ignore case. An unknown end key is reported as an order error, since its
    // index -1 does not come after 0. The divisions 1/0 and 0/0 give infinity and not-a-number,
    // and both are refused as fade times.
    const struct {
        const char* call;
        const char* error;
    } refused[] = {
        {"CPath_Start('nope', 'Start', 'End')", "Path anim with name nope does not exist!"},
        {"CPath_Start('march', 'Start', 'End')", "Camera path anim with name march does not exist!"},
        {"SPath_Start('fly', 'Start', 'End', 'squads')", "Move anim with name fly does not exist!"},
        {"EPath_Start('march', 'Start', 'End', 'pair')", "Object anim with name march does not exist!"},
        {"EPath_Start('Drift', 'Start', 'End', 'pair')", "Path anim with name Drift does not exist!"},
        {"CPath_Start('fly', 'End', 'Start')", "startframe(End) must be before endframe(Start) when playing anim(fly)"},
        {"CPath_Start('fly', 'Start', 'nowhere')",
         "startframe(Start) must be before endframe(nowhere) when playing anim(fly)"},
        {"CPath_Blendout(1)", "Cannot blendout camera path!  A path must be started to be able to blendout."},
        {"CPath_CutToPath('fly', 'Start', 'End')",
         "Cannot cut to camera anim fly unless one has already been started!"},
        {"CPath_CutToPoint('fly2', 'End')", "Cannot cut to camera anim fly2 unless one has already been started!"},
        {"SPath_Start('march', 'Start', 'End', 'hollow')", "There were no squads found in sgroup hollow"},
        {"SPath_Start('march', 'Start', 'End', 'despawned')", "There were no squads found in sgroup despawned"},
        {"EPath_Start('drift', 'Start', 'End', 'gone')", "Cannot animate empty egroup gone on path drift"},
        {"SGroup_WaitForCount('squads', 0, 3)",
         "Invalid countType.  Use CT_Equal, CT_GreaterThanEqual, or CT_LessThanEqual"},
        {"Fade_Start(-0.5, true)", "Invalid fade time.  Must be greater than zero"},
        {"Fade_Start(1/0, true)", "Invalid fade time.  Must be greater than zero"},
        {"Fade_Start(0/0, false)", "Invalid fade time.  Must be greater than zero"},
        {"Fade_StartColor(1, {r = 256, g = 0, b = 0}, true)", "unknown"},
        {"CPath_Blendout('soon')", "float"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.call);
        EXPECT_NE(Error(row.call).find(row.error), std::string::npos) << Error(row.call);
    }
    // The refused calls must leave nothing behind: no camera path playing and no wait that would
    // hold an event.
    EXPECT_FALSE(Flag("CPath_IsPlaying()"));
    EXPECT_EQ(events().GetWaitCount(), 0u);
}

TEST_F(NISletLibTest, ACameraPathHoldsItsEventToTheEndAndBlendsBackToTheGame)
{
    // The event's function runs at once up to its first wait, so the cinematic camera is active as
    // soon as this line returns, while "arrived" is set only after the path's wait has ended.
    Run("Event_Start(function() CPath_Start('fly', 'Start', 'End'); arrived = 1 end)");
    EXPECT_TRUE(NISActive());
    EXPECT_TRUE(Flag("CPath_IsPlaying()"));
    EXPECT_NE(Error("CPath_Start('fly2', 'Start', 'End')").find("camera anim fly already playing."), std::string::npos);
    // 30 units at 10 a second: 6 frames of half a second.
    EXPECT_EQ(FramesUntilNoWait(20), 7);
    EXPECT_TRUE(Flag("arrived == 1"));
    EXPECT_TRUE(m_camera->IsPlaying() && m_camera->IsPaused()); // held at its end
    EXPECT_NEAR(m_camera->GetPosition().x, 30.0f, 1e-3f);

    // The cinematic camera lets go immediately and the blend takes over. Two seconds in frames of
    // half a second make the four frames counted below.
    Run("Event_Start(function() CPath_Blendout(2); blended = 1 end)");
    EXPECT_FALSE(NISActive());
    EXPECT_TRUE(BlendActive());
    EXPECT_FALSE(Flag("CPath_IsPlaying()"));
    // The game camera took its default view over the point the path looked at.
    EXPECT_EQ(m_pan->GetDistance(), m_pan->GetAttributes().Get(CamAttr_DefaultDistance));
    EXPECT_EQ(FramesUntilNoWait(20), 4);
    EXPECT_TRUE(Flag("blended == 1"));
    EXPECT_FALSE(BlendActive());
    // The path itself is checked one frame after the blend has ended, not in the frame that ends
    // it.
    Frame();
    EXPECT_FALSE(m_camera->IsPlaying());

    Run("CPath_Start('fly', 'Start', '2')");
    EXPECT_TRUE(NISActive());
}

TEST_F(NISletLibTest, ABlendOutAtOnceWithoutGroundInReachGivesTheDefaultViewBelowThePath)
{
    // The test ground answers no ray: the path's last view looks at no
    // ground within the game camera's reach.
    // An endless blend is taken as one at once.
    for (const char* seconds : {"0", "1/0"}) {
        SCOPED_TRACE(seconds);
        // Set by hand in each round, so that the distance found afterwards comes from this blend
        // out and not from the round before.
        m_pan->SetDistance(12.0f);
        Run("CPath_Start('fly', 'Start', 'End')");
        FramesUntilNoWait(20);
        Run(std::string("CPath_Blendout(") + seconds + ")");
        EXPECT_FALSE(NISActive());
        EXPECT_EQ(m_pan->GetDistance(), m_pan->GetAttributes().Get(CamAttr_DefaultDistance));
        // The target lies under the last key of the path, at x = 30 and z = 0.
        EXPECT_NEAR(m_pan->GetTarget().x, 30.0f, 1e-3f);
        EXPECT_NEAR(m_pan->GetTarget().z, 0.0f, 1e-3f);
        // Even a blend at once leaves a wait behind, and the first poll ends it.
        EXPECT_EQ(FramesUntilNoWait(2), 1);
        EXPECT_FALSE(BlendActive());
    }
}

TEST_F(NISletLibTest, CutsReplaceTheCurrentPathOrJumpWithinIt)
{
    Run("CPath_Start('fly', 'Start', 'End')");
    Frame();
    // Taken as the baseline for the cuts below: a jump within the path adds no wait, and a cut to
    // another path adds one.
    const size_t waits = events().GetWaitCount();
    // An end that names no key changes nothing: the old path stays current
    // with its wait.
    EXPECT_NE(Error("CPath_CutToPath('fly2', 'Start', 'nowhere')").find("Could not find end keyframe index"),
              std::string::npos);
    EXPECT_EQ(events().GetWaitCount(), waits);
    EXPECT_TRUE(m_camera->IsPlaying());
    EXPECT_FALSE(m_other->IsPlaying());

    EXPECT_NE(Error("CPath_CutToPoint('fly', 'nowhere')").find("keyframe(nowhere) does not exist in anim(fly)"),
              std::string::npos);
    Run("CPath_CutToPoint('fly', '2')");
    EXPECT_EQ(events().GetWaitCount(), waits);
    EXPECT_NEAR(m_camera->GetPosition().x, 10.0f, 1e-3f);

    Run("CPath_CutToPath('fly2', 'Start', '2')");
    EXPECT_FALSE(m_camera->IsPlaying());
    EXPECT_TRUE(m_other->IsPlaying());
    // The replaced path's wait is still counted here, because no poll has run since the cut.
    EXPECT_EQ(events().GetWaitCount(), waits + 1);
    EXPECT_NE(Error("CPath_Start('fly', 'Start', 'End')").find("camera anim fly2 already playing."), std::string::npos);
    EXPECT_LE(FramesUntilNoWait(20), 20);
    EXPECT_NEAR(m_other->GetPosition().x, 10.0f, 1e-3f);
}

TEST_F(NISletLibTest, SkippingAnEventJumpsItsCameraPathToTheEnd)
{
    Run("Event_Start(function() CPath_Start('fly', 'Start', '2'); done = 1 end)");
    Frame();
    // Only the waits are polled after the skip, with no animation or camera update. The camera can
    // thus have reached x = 10 only through the skip itself.
    events().SkipEvent();
    events().Poll();
    EXPECT_EQ(events().GetWaitCount(), 0u);
    EXPECT_TRUE(Flag("done == 1"));
    EXPECT_FALSE(NISActive());
    EXPECT_NEAR(m_camera->GetPosition().x, 10.0f, 1e-3f);
}

TEST_F(NISletLibTest, SquadAndObjectPathsHoldAtTheirEndUntilFinished)
{
    Run("Event_Start(function() SPath_Start('march', 'Start', 'End', 'squads'); marched = 1 end)");
    EXPECT_TRUE(Flag("SPath_IsPlaying('march')"));
    EXPECT_LE(FramesUntilNoWait(20), 20);
    EXPECT_TRUE(Flag("marched == 1"));
    // The wait is over, but the march still counts as playing, because it holds the squads at its
    // end until SPath_Finish lets them go.
    EXPECT_TRUE(Flag("SPath_IsPlaying('march')"));
    Run("SPath_Finish('march')");
    EXPECT_FALSE(Flag("SPath_IsPlaying('march')"));
    Run("SPath_Finish('march')"); // only a warning now

    Run("Event_Start(function() EPath_StartEx('drift', 'Start', 'End', 'pair', 2, true); drifted = 1 end)");
    // A second event waits on a key of the path that the first event started. Key "2" lies at x =
    // 10, so it is passed between 8 and 16 units, well before the end at 30.
    Run("Event_Start(function() Path_KeyframeWait('drift', '2'); halfway = 1 end)");
    // At 16 a second (twice the path's speed per simulation frame): the
    // start frame, then 8 and 16 units along.
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(Flag("halfway == 1"));
    EXPECT_FALSE(Flag("drifted == 1"));
    EXPECT_LE(FramesUntilNoWait(20), 20);
    EXPECT_TRUE(Flag("drifted == 1"));
    // Unlike the march above, this path is no longer playing once its wait has ended.
    EXPECT_FALSE(Flag("EPath_IsPlaying('drift')"));
}

TEST_F(NISletLibTest, ASquadCountWaitEndsWhenTheCountHolds)
{
    // The group holds one squad, so "at most 0" fails and "at least 1" holds at the first poll.
    // Destroying squad 50 brings the count to 0 and releases the other event.
    Run("Event_Start(function() SGroup_WaitForCount('squads', 0, CT_LessThanEqual); none = 1 end)");
    Run("Event_Start(function() SGroup_WaitForCount('squads', 1, CT_GreaterThanEqual); some = 1 end)");
    Frame();
    EXPECT_TRUE(Flag("some == 1"));
    EXPECT_FALSE(Flag("none == 1"));
    ASSERT_TRUE(m_world.DestroySquad(50));
    Frame();
    EXPECT_TRUE(Flag("none == 1"));
}

TEST_F(NISletLibTest, FadesRunTheirCourseAndKeepAFullCover)
{
    FadeAnim& fade = *FadeAnim::Instance();
    // A fade of zero seconds covers the screen within one frame, and no wait is left after it.
    Run("Fade_Start(0, false)");
    Frame();
    EXPECT_EQ(fade.GetAlpha(), 1.0f);
    EXPECT_EQ(events().GetWaitCount(), 0u);
    // Fully covered: fading out again keeps the start and end it had.
    fade.SetStartAlpha(0.5f);
    Run("Event_Start(function() Fade_StartColor(1, {r = 255, g = 0, b = 0, a = 128}, false); faded = 1 end)");
    EXPECT_TRUE(Flag("Fade_IsFading()"));
    Frame(); // the first frame shows the start alpha
    EXPECT_EQ(fade.GetAlpha(), 0.5f);
    // The colour is packed as alpha, red, green, blue: a = 128 gives 0x80 and r = 255 gives 0xFF.
    EXPECT_EQ(fade.GetColour(), 0x80FF0000u);
    EXPECT_LE(FramesUntilNoWait(10), 10);
    EXPECT_TRUE(Flag("faded == 1"));
    EXPECT_EQ(fade.GetAlpha(), 1.0f);
    Run("Fade_Start(1, true)");
    EXPECT_LE(FramesUntilNoWait(10), 10);
    EXPECT_EQ(fade.GetAlpha(), 0.0f);
    // Fade_Start brings its own opaque black and does not keep the red of the Fade_StartColor call
    // before it.
    EXPECT_EQ(fade.GetColour(), 0xFF000000u);
}

} // namespace nislettest
