// The mission-script library's world functions in a started game over a
// flat ground at height 0: effect events on the game's own terrain animator
// (over event files of the test's data folder and a recording effects
// library), minimap pings on a recording minimap, picking under the mouse
// through a fixed camera looking straight down at the origin, the client
// camera's use under a test clock, the input idle timers of the
// application, the local player's switch and the simulation rate.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFile.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/EventList.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/RulesVisualHook.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraManager.h"
#include "Simulation/tests/DecalTestData.h"
#include "Simulation/tests/PickFixture.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameUIHolder.h"
#include "Src/GameObj/tests/NullGameUI.h"
#include "Src/GameObj/MinimapPingTarget.h"
#include "Src/GameObj/ZarvPersistentState.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lua/ScriptLibraries.h"
#include "math/Matrix43f.h"
#include "simvis/SimVisTerrainAnimator.h"
#include "simvis/SimVisTerrainAnimatorEventSink.h"

extern "C" {
#include <lua.h>
#include <lualib.h>
}

// A namespace of its own: the unity batches put several test files into one
// unit.
namespace quon_world_test {

// Every effect the events start lives until the test ends.
class RecordingEffects final : public ModelEffectsInterface {
public:
    // Handles are numbered by the count after the name is added, so the first effect gets 1 and
    // the second 2.
    ModelFXHandle CreateFX(const char* typeName, int32_t) override
    {
        created.emplace_back(typeName);
        return ModelFXHandle{static_cast<uint32_t>(created.size()), 1};
    }
    void PrecacheType(const char*, const char*) override {}
    // A handle that CreateFX returned does not report dead here, so no effect ends by itself and
    // each end a test counts comes from DestroyFX.
    bool IsDead(ModelFXHandle handle) override { return handle.IsNull(); }
    void SetTransform(ModelFXHandle, const Math::Matrix43f&) override {}
    void SetVisible(ModelFXHandle, bool) override {}
    void SetLength(ModelFXHandle, float) override {}
    void SetScale(ModelFXHandle, float) override {}
    void SetVelocity(ModelFXHandle, const Math::Vector3f&) override {}
    // Only the number of calls is kept, not the handles. A second destruction of the same effect
    // would therefore show as a count that is too high.
    void DestroyFX(ModelFXHandle) override { ++destroyed; }

    std::vector<std::string> created;
    int destroyed = 0;
};

class RecordingMinimap final : public MinimapPingTarget {
public:
    struct Ping {
        int32_t id;
        float x, z, lifetime;
        std::string picture;
    };
    int32_t AddPing(float x, float z, float lifetime, const char* pictureName) override
    {
        // The picture name is copied into a std::string, so the record outlives the caller's
        // pointer. That pointer must not be null.
        pings.push_back({nextId, x, z, lifetime, pictureName});
        return nextId++;
    }
    void RemovePing(int32_t id) override { removed.push_back(id); }

    std::vector<Ping> pings;
    std::vector<int32_t> removed;
    // Goes up by one with each ping and is not reset when a test clears the list, so a later ping
    // does not share its id with an earlier one.
    int32_t nextId = 65535;
};

// The game's in-game UI as far as these functions reach it: the client
// camera and the game screen's minimap.
class WorldGameUI final : public NullGameUI {
public:
    // Both pointers are borrowed. They lead to members of the fixture, which outlive the game that
    // uses this UI.
    WorldGameUI(CameraCL* camera, MinimapPingTarget* minimap) : m_camera(camera), m_minimap(minimap) {}
    bool HasGameScreen() const override { return true; }
    // The cast to CameraInterface comes before the pointer loses its type. Whoever casts a void
    // pointer back must name the very type it was made from, and a base class may lie at another
    // address than the whole object.
    void* GetCameraController() const override { return static_cast<CameraInterface*>(m_camera); }
    MinimapPingTarget* GetMinimapPings() const override { return m_minimap; }

private:
    CameraCL* m_camera;
    MinimapPingTarget* m_minimap;
};

class WorldApplication final : public RecordingApplication {
public:
    float GetSecondsSinceMouseInput() const override { return sinceMouse; }
    float GetSecondsSinceKeyInput() const override { return sinceKey; }
    // Both times start as "no input yet"; a test that needs recent input writes the seconds here
    // directly.
    float sinceMouse = kNoInputYet;
    float sinceKey = kNoInputYet;
};

// A camera that looks where the test puts it, above every other input.
class FixedCamera final : public ra::CameraManager::CameraInput {
public:
    FixedCamera() : CameraInput("FixedCamera", ra::CameraManager::Absolute, true) {}
    void Update(float) override {}
    // Sets the view and makes it count at once. The matrix built from eye, target and up is
    // inverted to become the view matrix, and the manager is then updated with a time step of 0,
    // so the new view is taken up without any time passing. The up vector must not be parallel to
    // the line from eye to target, or the two span no frame.
    void LookAt(const Math::Vector3f& eye, const Math::Vector3f& at, const Math::Vector3f& up)
    {
        Math::Matrix43f frame;
        Math::Matrix43f::LookAt(frame, eye, at, up);
        GetCamera().SetViewMatrix(frame.InvertAffine());
        ra::CameraManager::Instance()->Update(0.0f);
    }
};

// The texts the library's errors must end with. Tests compare them through Ends(), so whatever
// stands before the message does not matter.
constexpr const char* kNoState = "Zarv persistent state not initialized";
constexpr const char* kNoGame = "Game obj not initialized";
constexpr const char* kSimRateWarning = "Quon_SetSimRate function is being used. Do not use this function.";

class QuonWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time stands still until AdvanceSeconds() is called. The lambda holds this fixture, hence
        // the clock is replaced again in TearDown.
        Plat::Time::SetClock([this] { return m_nanoseconds; });
        Plat::Input::Setup(false, 0);
        // The warehouse is shared by the process. Only the fixture that set it up shuts it down,
        // so one that was there before stays usable for its owner.
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            m_ownsWarehouse = true;
        }
        ASSERT_TRUE(EventFileDB::Create());
        ModelEffectsInterface::SetInstance(&effects);
        WriteEventFile("art/events/flare", "fx_flare");

        ra::CameraManager::Create();
        CameraEffects::Create();
        auto pan = std::make_unique<CameraGamePan>("");
        auto follow = std::make_unique<CameraFollowEntity>(*pan);
        auto fixed = std::make_unique<FixedCamera>();
        // The plain pointers are taken before the moves below, which leave the unique_ptrs empty.
        // Moving a unique_ptr does not move its object, so the follow input's reference to the pan
        // input holds as well.
        CameraGamePan* panInput = pan.get();
        CameraFollowEntity* followInput = follow.get();
        m_fixed = fixed.get();
        ra::CameraManager::Instance()->AddInput(std::move(pan), CameraGamePan::kPriority);
        ra::CameraManager::Instance()->AddInput(std::move(follow), CameraFollowEntity::kPriority);
        // The highest number of the three is meant to put the fixed camera above the others, so
        // picking depends on LookAt() and not on the pan or follow input.
        ra::CameraManager::Instance()->AddInput(std::move(fixed), 1000);
        world.SetTerrain(&ground);
        camera.Init(panInput, followInput);
        camera.InitView(&world, {0.0f, 0.0f, 0.0f});
        // The eye is 20 above the origin and looks straight down, so the up vector is +z: the
        // usual +y would be parallel to the view.
        m_fixed->LookAt({0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});

        // Each player of the world has a slot in the game info with the same id: 1000 is the human
        // the tests switch to, 1001 is an AI and 1002 is another human, whose player the switch
        // must refuse.
        for (int32_t id : {1000, 1001, 1002}) world.AddPlayer(std::make_unique<Player>(id));
        AddSlot(PlayerType::Human, 1000);
        AddSlot(PlayerType::AI, 1001);
        AddSlot(PlayerType::Human, 1002);
        // Set before StartGame so that the game can get its UI from here. The lambda holds this
        // fixture, and TearDown replaces it with an empty one.
        GameUIHolder::SetFactory([this](std::function<void()>) {
            return std::unique_ptr<GameUIHolder>(std::make_unique<WorldGameUI>(&camera, &minimap));
        });
        info.SetGameType(GameType::Skirmish);
        game.SetGameInfo(&info);
        game.SetGameEndState(&end);
        // The accessor gives a reference to the game's world pointer, so this assignment puts the
        // fixture's world into the game. TearDown sets it back to null after the game has ended.
        game.GetWorldUnchecked() = &world;
        game.StartGame();
        ASSERT_NE(game.GetZarvPersistentState(), nullptr);
        // The script functions find the game through the application. Clearing this one pointer is
        // enough to test them without a game, even though the game itself goes on.
        app.runningGame = &game;
        app.devMode = true;
        ASSERT_TRUE(state().RegisterLibrary("lualib_quon"));
        lua_State* lua = state().GetState();
        // Result() needs tostring, which comes from Lua's base library. The opener is called as a
        // Lua function with one argument, and its results are dropped, so the stack ends as it
        // was.
        lua_pushcfunction(lua, luaopen_base);
        lua_pushstring(lua, "");
        lua_call(lua, 1, 0);
    }
    void TearDown() override
    {
        // The library goes first, while the world that owns the script state is still in place.
        // The game is ended before its world pointer is cleared, and the managers and recorders it
        // may use are taken away only after that.
        state().DeRegisterLibrary("lualib_quon");
        app.runningGame = nullptr;
        game.EndGame(true);
        game.GetWorldUnchecked() = nullptr;
        GameUIHolder::SetFactory({});
        CameraEffects::Destroy();
        ra::CameraManager::Destroy();
        ModelEffectsInterface::SetInstance(nullptr);
        EventFileDB::Destroy();
        if (m_ownsWarehouse) Inv::Warehouse::Shutdown();
        Plat::Input::Shutdown();
        Plat::Time::SetClock({});
    }

    // The new slot's index is the old player count, so the first slot is 0. The count is raised
    // before the slot is touched, and the player id is written after the reset so that the reset
    // cannot overwrite it.
    void AddSlot(PlayerType type, int32_t simId)
    {
        const uint32_t index = info.GetPlayerCount();
        info.SetPlayerCount(index + 1);
        info.ResetPlayer(index, type);
        info.GetPlayer(index).simPlayerId = static_cast<uint64_t>(simId);
    }
    // An event file of one event that starts the effect.
    void WriteEventFile(const char* file, const char* effect)
    {
        // The file holds a single event whose "fx" parameter names the effect; that name is what
        // RecordingEffects later finds in its list.
        EventList list;
        Inv::Resource* event = list.AddEvent("obj_event");
        ASSERT_NE(event, nullptr);
        event->GetDataAs<ra::EventData>()->AddParam("fx", effect);
        ASSERT_TRUE(SaveEventFile(file, list));
    }
    void AddUnit(uint32_t id, Math::Vector3f at)
    {
        auto entity = std::make_unique<Entity>(id, &blueprint);
        entity->SetPosition(at.x, at.y, at.z);
        // The pointer for the visual is taken before the entity moves into the world, which owns
        // it from then on.
        Entity* raw = entity.get();
        world.AddEntity(std::move(entity));
        PickVisual visual;
        visual.entity = raw;
        visual.pickFlags = PickFlags::WholeBox;
        visual.bounds.centre = at;
        visual.bounds.extents = {1.0f, 1.0f, 1.0f};
        visual.worldBox = visual.bounds;
        visuals.entries.push_back(visual);
    }
    // Adds whole nanoseconds: 0.5 becomes 500000000. Halves and whole seconds convert exactly,
    // which the tests on the edge of a time span rely on. The value must not be negative, since
    // the clock is unsigned.
    void AdvanceSeconds(double seconds) { m_nanoseconds += static_cast<uint64_t>(seconds * 1e9); }

    LuaConfig& state() { return world.GetZarv().GetState(); }
    // "" when the line runs, else its error.
    std::string Error(const std::string& line)
    {
        return state().RunString(line.c_str(), false) ? std::string() : state().GetLastError();
    }
    void Run(const std::string& line) { ASSERT_EQ(Error(line), ""); }
    // Passes the call's value through a Lua global named "result", as text. A nil thus arrives as
    // "nil" and a boolean as "true" or "false", and one string comparison covers every type. A
    // test's own script must not count on that global.
    std::string Result(const std::string& call)
    {
        Run("result = tostring(" + call + ")");
        std::string text;
        state().GetString("result", text);
        return text;
    }
    // An unchecked cast, valid only while the game is started and its animator is of this class.
    SimVisTerrainAnimator& Animator() { return *static_cast<SimVisTerrainAnimator*>(game.GetTerrainAnimator()); }
    ZarvPersistentState& Kept() { return *game.GetZarvPersistentState(); }
    // Where the animator's object of that id stands.
    Math::Vector3f ObjectAt(uint32_t id)
    {
        const SimVisTerrainAnimatorEventSink* sink = Animator().FindObjectSink(id);
        // NaN differs from every number, so a missing object cannot pass for one that stands at
        // the expected place.
        return sink ? sink->GetSelfTransform().GetTranslation() : Math::Vector3f(NAN, NAN, NAN);
    }

    decaltest::DataFolder folder{"quonworld"};
    RecordingEffects effects;
    RecordingMinimap minimap;
    picktest::SelGround ground;
    picktest::SelVisuals visuals;
    EntityBlueprint blueprint{1, "zubr_unit"};
    SquadBlueprint squadBlueprint{1, "zubr_squad"};
    CameraCL camera;
    ScriptLibraries libraries;
    WorldApplication app;
    GameInfo info;
    GameEndState end;
    World world;
    // Declared after the objects it points to and so destroyed before them: the world, the infos,
    // the camera and the minimap are still there when the game goes.
    GameObj game{GameObj::NoStartUpSteps{}};

private:
    uint64_t m_nanoseconds = 0;
    FixedCamera* m_fixed = nullptr;
    bool m_ownsWarehouse = false;

protected:
    FixedCamera& Fixed() { return *m_fixed; }
};

// The length is compared first because the subtraction is unsigned and would wrap round for a text
// shorter than the ending. For a text of 10 characters and an ending of 4, the comparison starts
// at position 6.
bool Ends(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(QuonWorldTest, WithoutARunningGameTheStateAndCameraFunctionsRaiseTheirErrors)
{
    app.runningGame = nullptr;
    const std::pair<const char*, const char*> calls[] = {
        {"World_FXEvent('art/events/flare', {x = 0, y = 0, z = 0})", kNoState},
        {"World_FXEventSquad('art/events/flare', 'squads')", kNoState},
        {"World_FXEventLooping('art/events/flare', {x = 0, y = 0, z = 0})", kNoState},
        {"World_FXEventDestroy(1)", kNoState},
        {"Quon_MinimapPing('ping.tga', {x = 0, y = 0, z = 0}, -1)", kNoState},
        {"Quon_StopMinimapPing(1)", kNoState},
        {"Camera_HasZoomed(1)", kNoGame},
        {"Camera_HasRotated(1)", kNoGame},
        {"Camera_HasPanned(1)", kNoGame},
        {"Camera_HasReset(1)", kNoGame},
        {"Quon_SwitchToPlayer(1001, false)", "Unable to switch to specified player!"},
    };
    // These functions must raise an error and not just do nothing, so an empty string from Error()
    // fails here as well.
    for (const auto& [call, error] : calls) {
        SCOPED_TRACE(call);
        const std::string got = Error(call);
        EXPECT_TRUE(Ends(got, error)) << got;
    }
    // The rest answer "nothing there" or do nothing.
    EXPECT_EQ(Result("Misc_GetMouseOverEntity()"), "nil");
    EXPECT_EQ(Result("Misc_IsMouseOverEntity()"), "false");
    // The fields are joined by hand because tostring of a table would not show its coordinates.
    Run("p = Misc_GetMouseOnTerrain() s = p.x .. ' ' .. p.y .. ' ' .. p.z");
    EXPECT_EQ(Result("s"), "0 0 0");
    Run("World_ClearPersistentBodies()");
    // A valid rate, so neither the missing game nor the argument may raise an error.
    Run("Quon_SetSimRate(16)");
    EXPECT_TRUE(effects.created.empty());
}

TEST_F(QuonWorldTest, EffectsPlayOnTheGroundOrAboveItUnderTheirNormalName)
{
    struct Case {
        const char* position;
        Math::Vector3f expected;
    };
    const Case cases[] = {
        {"{x = 3, y = -5, z = 4}", {3.0f, 0.0f, 4.0f}},    // below the ground: raised to it
        {"{x = -2, y = 7.5, z = 1}", {-2.0f, 7.5f, 1.0f}}, // above it: kept
        {"{1, 0, 2}", {1.0f, 0.0f, 2.0f}},                 // on it
    };
    // The animator's objects are expected to be numbered from 1 in the order they start. Each call
    // below starts one, so the three cases use the ids 1 to 6.
    uint32_t object = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // A path-like name is found under "art/events/" whatever its case,
        // drive, separators and extension.
        Run(std::string("World_FXEvent('DATA:Art\\\\Events\\\\Flare.events', ") + c.position + ")");
        ++object;
        EXPECT_EQ(ObjectAt(object), c.expected);
        Run(std::string("kept = World_FXEventLooping('art/events/flare', ") + c.position + ")");
        ++object;
        EXPECT_EQ(ObjectAt(object), c.expected);
        // The script's number is the key under which the game keeps the event. The lookup with
        // at() throws if the key is absent, so a wrong id cannot go unnoticed.
        EXPECT_EQ(Kept().GetTerrainEvents().at(static_cast<int32_t>(state().GetNumber("kept"))).position, c.expected);
    }
    // Three positions with two calls each make six effects.
    EXPECT_EQ(effects.created, std::vector<std::string>(6, "fx_flare"));
    // Only the looping ones are kept.
    EXPECT_EQ(Kept().GetTerrainEvents().size(), 3u);
}

TEST_F(QuonWorldTest, AnEventThatStartsNothingFailsOnlyWhenItIsToBeKept)
{
    // Four backslashes here are two in the Lua source and a single one in the string the function
    // receives.
    const char* const names[] = {"art/events/missing", "DATA:Art\\\\Events\\\\Missing.lua", "flare", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Error(std::string("World_FXEvent('") + name + "', {x = 0, y = 0, z = 0})"), "");
        // The error names the event as the script gave it.
        std::string shown = name;
        // Turns each doubled backslash into the single one that Lua makes of it. In
        // "DATA:Art\\Events" the pair is found at position 8, one character is erased, and the
        // search goes on at 9, behind the backslash that stays.
        for (size_t at = shown.find("\\\\"); at != std::string::npos; at = shown.find("\\\\", at + 1))
            shown.erase(at, 1);
        const std::string error = Error(std::string("World_FXEventLooping('") + name + "', {x = 0, y = 0, z = 0})");
        EXPECT_TRUE(Ends(error, "Error creating world fx event '" + shown + "' - invalid event")) << error;
    }
    // A failed start must leave no trace: neither a kept entry nor an object in the animator.
    EXPECT_TRUE(Kept().GetTerrainEvents().empty());
    EXPECT_EQ(Animator().GetObjectCount(), 0u);
}

TEST_F(QuonWorldTest, KeptEffectsHaveTheirOwnIdsAndAreDestroyedOnce)
{
    Run("a = World_FXEventLooping('art/events/flare', {x = 1, y = 0, z = 1})");
    Run("b = World_FXEventLooping('art/events/flare', {x = 2, y = 0, z = 2})");
    const auto a = static_cast<uint32_t>(state().GetNumber("a"));
    const auto b = static_cast<uint32_t>(state().GetNumber("b"));
    EXPECT_NE(a, b);
    // Two kinds of id are at work: the script holds the key of the kept entry, and the entry's
    // handle is the animator's own object id. Destroying takes the first, while HasObject() is
    // asked with the second.
    const uint32_t objectA = Kept().GetTerrainEvents().at(static_cast<int32_t>(a)).handle;
    const uint32_t objectB = Kept().GetTerrainEvents().at(static_cast<int32_t>(b)).handle;

    Run("World_FXEventDestroy(a)");
    EXPECT_FALSE(Animator().HasObject(objectA));
    EXPECT_TRUE(Animator().HasObject(objectB));
    EXPECT_EQ(effects.destroyed, 1);
    // Again, and unknown ids, also past the ids' 31 bits: nothing.
    Run("World_FXEventDestroy(a)  World_FXEventDestroy(0)  World_FXEventDestroy(999)"
        "  World_FXEventDestroy(2147483648 + b)  World_FXEventDestroy(4294967295)");
    // The sum 2147483648 + b differs from b only in the top bit of 32. If that bit were dropped on
    // the way, b's effect would be destroyed here.
    EXPECT_TRUE(Animator().HasObject(objectB));
    EXPECT_EQ(effects.destroyed, 1);
    EXPECT_EQ(Kept().GetTerrainEvents().size(), 1u);
}

TEST_F(QuonWorldTest, ASquadsEffectPlaysAtEachOfItsEntitiesInGroupOrder)
{
    // One unit below the ground, one above it and one on it, so the height rule is checked for
    // squads too: -1 is raised to 0, while 2 and 0 stay.
    AddUnit(1, {5.0f, -1.0f, 5.0f});
    AddUnit(2, {6.0f, 2.0f, 5.0f});
    AddUnit(3, {-8.0f, 0.0f, 3.0f});
    auto first = std::make_unique<Squad>(50, &squadBlueprint);
    first->AddEntity(*world.GetEntity(3));
    auto second = std::make_unique<Squad>(51, &squadBlueprint);
    second->AddEntity(*world.GetEntity(1));
    second->AddEntity(*world.GetEntity(2));
    world.AddSquad(std::move(first));
    world.AddSquad(std::move(second));
    // The group names squad 51 before 50, the reverse of the order in which they joined the world.
    // Objects 1 and 2 must therefore belong to squad 51's entities 1 and 2, and object 3 to squad
    // 50's entity 3, which shows that the group's order counts.
    world.GetZarv().GetSGroupManager().SetGroup("squads", {51, 99, 50}); // 99 is not spawned

    Run("World_FXEventSquad('art/events/flare', 'squads')");
    ASSERT_EQ(Animator().GetObjectCount(), 3u);
    EXPECT_EQ(ObjectAt(1), Math::Vector3f(5.0f, 0.0f, 5.0f));
    EXPECT_EQ(ObjectAt(2), Math::Vector3f(6.0f, 2.0f, 5.0f));
    EXPECT_EQ(ObjectAt(3), Math::Vector3f(-8.0f, 0.0f, 3.0f));
    EXPECT_TRUE(Kept().GetTerrainEvents().empty());
    // No group of this name was set, and the call must neither fail nor start anything.
    Run("World_FXEventSquad('art/events/flare', 'empty')");
    EXPECT_EQ(Animator().GetObjectCount(), 3u);
}

TEST_F(QuonWorldTest, ANegativeDurationMakesAPersistentPingOthersAreTimed)
{
    struct Case {
        const char* seconds;
        bool persistent;
        float lifetime; // of the minimap's ping; NaN: none made
    };
    const Case cases[] = {
        {"-1", true, -1.0f}, {"-0.25", true, -1.0f}, {"0", false, 0.0f}, {"5", false, 5.0f}, {"0/0", false, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Cleared for each case so that index 0 is the ping of this case.
        minimap.pings.clear();
        Run(std::string("id = Quon_MinimapPing('art/ui/ping.tga', {x = 12, y = 3, z = -7}, ") + c.seconds + ")");
        const double id = state().GetNumber("id");
        // NaN is not equal even to itself, so the case without a ping has to be told apart with
        // isnan.
        if (std::isnan(c.lifetime)) {
            EXPECT_EQ(id, -1);
            EXPECT_TRUE(minimap.pings.empty());
            continue;
        }
        ASSERT_EQ(minimap.pings.size(), 1u);
        EXPECT_EQ(minimap.pings[0].lifetime, c.lifetime);
        EXPECT_EQ(minimap.pings[0].x, 12.0f);
        EXPECT_EQ(minimap.pings[0].z, -7.0f);
        EXPECT_EQ(minimap.pings[0].picture, "art/ui/ping.tga");
        // A timed ping gives the script no id to stop it with: the answer is -1, the same as when
        // no ping was made.
        if (!c.persistent) {
            EXPECT_EQ(id, -1);
            continue;
        }
        ASSERT_GT(id, 0);
        EXPECT_EQ(Kept().GetMinimapPings().count(static_cast<int32_t>(id)), 1u);
        minimap.removed.clear();
        // Only the first stop may reach the minimap. The second finds the entry gone, and -1 and
        // 77 were not given out, so exactly one removal is recorded, under the minimap's id and
        // not the script's.
        Run("Quon_StopMinimapPing(id)  Quon_StopMinimapPing(id)  Quon_StopMinimapPing(-1)  Quon_StopMinimapPing(77)");
        EXPECT_EQ(minimap.removed, std::vector<int32_t>{minimap.pings[0].id});
        EXPECT_EQ(Kept().GetMinimapPings().count(static_cast<int32_t>(id)), 0u);
    }
}

TEST_F(QuonWorldTest, TheMouseFindsTheUnitAndTheGroundUnderItAndNothingInTheSky)
{
    AddUnit(7, {0.0f, 1.0f, 0.0f});
    // Cursor positions are fractions of the screen, so this is its centre, where the camera looks
    // at the origin and the unit stands.
    Plat::Input::SetCursorPos(0.5f, 0.5f);
    EXPECT_EQ(Result("Misc_GetMouseOverEntity()"), "7");
    EXPECT_EQ(Result("Misc_IsMouseOverEntity()"), "true");

    // Off the unit, toward the screen's right (+x), on the ground.
    Plat::Input::SetCursorPos(0.9f, 0.5f);
    EXPECT_EQ(Result("Misc_GetMouseOverEntity()"), "nil");
    EXPECT_EQ(Result("Misc_IsMouseOverEntity()"), "false");
    Run("p = Misc_GetMouseOnTerrain()  px, py, pz = p.x, p.y, p.z");
    // Beyond 1 in x, and thus outside the unit's box. The other two coordinates are compared with
    // a tolerance because the point is computed in floating point.
    EXPECT_GT(state().GetNumber("px"), 1.0);
    EXPECT_NEAR(state().GetNumber("py"), 0.0, 1e-4);
    EXPECT_NEAR(state().GetNumber("pz"), 0.0, 1e-3);

    // Looking at the horizon with the cursor high up: the sky.
    Fixed().LookAt({0.0f, 20.0f, 0.0f}, {0.0f, 20.0f, 10.0f}, {0.0f, 1.0f, 0.0f});
    Plat::Input::SetCursorPos(0.5f, 0.1f);
    Run("p = Misc_GetMouseOnTerrain()  s = p.x .. ' ' .. p.y .. ' ' .. p.z");
    EXPECT_EQ(Result("s"), "0 0 0");
    EXPECT_EQ(Result("Misc_GetMouseOverEntity()"), "nil");
}

TEST_F(QuonWorldTest, InputCountsAsRecentForOneSecond)
{
    struct Case {
        float sinceMouse, sinceKey;
        const char* mouse;
        const char* keys;
    };
    // The limit itself still counts: 1.0 is recent and 1.01 is not. Mouse and keys differ in two
    // of the cases, which shows that each is judged by its own timer.
    const Case cases[] = {
        {0.0f, 0.0f, "true", "true"},
        {1.0f, 0.5f, "true", "true"},
        {1.01f, 1.0f, "false", "true"},
        {0.25f, 30.0f, "true", "false"},
        {ApplicationServices::kNoInputYet, ApplicationServices::kNoInputYet, "false", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sinceMouse);
        app.sinceMouse = c.sinceMouse;
        app.sinceKey = c.sinceKey;
        EXPECT_EQ(Result("Misc_DetectMouseInput()"), c.mouse);
        EXPECT_EQ(Result("Misc_DetectKeyboardInput()"), c.keys);
    }
}

TEST_F(QuonWorldTest, CameraUseIsRecentForTheGivenSeconds)
{
    // The clock stands at 100 s and the queries ask for 1000 s. If an unused control were taken as
    // used at time 0, that would lie within the span and wrongly answer true.
    AdvanceSeconds(100.0);
    // Nothing used yet: not even a span longer than the clock has run.
    for (const char* query : {"Camera_HasZoomed", "Camera_HasRotated", "Camera_HasPanned", "Camera_HasReset"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(Result(std::string(query) + "(1000)"), "false");
    }

    camera.WheelZoom(1.0f);
    EXPECT_EQ(Result("Camera_HasZoomed(0)"), "true"); // the same instant
    AdvanceSeconds(0.5);
    EXPECT_EQ(Result("Camera_HasZoomed(0)"), "false");
    // The span includes its end: exactly 0.5 s have passed, and 0.5 still answers true.
    EXPECT_EQ(Result("Camera_HasZoomed(0.5)"), "true");
    EXPECT_EQ(Result("Camera_HasZoomed(0/0)"), "false");
    EXPECT_EQ(Result("Camera_HasPanned(1000)"), "false");

    // A declination change alone counts as a rotation.
    camera.AddDeclination(1.0f);
    AdvanceSeconds(2.0);
    EXPECT_EQ(Result("Camera_HasRotated(2)"), "true");
    EXPECT_EQ(Result("Camera_HasRotated(1.5)"), "false");
    // A new orbit renews the time of the last rotation, so even a span of 0 answers true again.
    camera.AddOrbit(0.1f);
    EXPECT_EQ(Result("Camera_HasRotated(0)"), "true");

    // The pan and the reset happen at the same instant, and the reset must not wipe out the time
    // of the pan.
    camera.MousePan(0.1f, 0.0f);
    camera.DefaultView();
    AdvanceSeconds(3.0);
    EXPECT_EQ(Result("Camera_HasPanned(3)"), "true");
    EXPECT_EQ(Result("Camera_HasReset(3)"), "true");
    EXPECT_EQ(Result("Camera_HasReset(2.9)"), "false");
}

TEST_F(QuonWorldTest, TheLocalPlayerSwitchIsRefusedWhereTheGameRefusesIt)
{
    Run("Quon_SwitchToPlayer(1000, false)");
    ASSERT_NE(game.GetLocalPlayer(), nullptr);
    EXPECT_EQ(game.GetLocalPlayer()->GetID(), 1000);
    // Another human's player cannot be taken.
    db::CaptureSink log;
    const std::string error = Error("Quon_SwitchToPlayer(1002, false)");
    EXPECT_TRUE(Ends(error, "Unable to switch to specified player!")) << error;
    EXPECT_TRUE(log.Contains("GAME -- Unable to change local player - can't switch to local human"));
    EXPECT_EQ(game.GetLocalPlayer()->GetID(), 1000);
    // No player has this id. Only the fact of an error is checked here, not its text, and the
    // local player must stay the same.
    EXPECT_NE(Error("Quon_SwitchToPlayer(4711, false)"), "");
    EXPECT_EQ(game.GetLocalPlayer()->GetID(), 1000);
}

TEST_F(QuonWorldTest, TheSimRateTakesOnlyAPositiveNumberAndWarnsEveryTime)
{
    db::CaptureSink log;
    Run("Quon_SetSimRate(16)");
    EXPECT_FLOAT_EQ(game.GetSimRate(), 16.0f);
    // Zero, a negative number, both infinities and NaN. Lua divides in floating point, so 1/0 and
    // 0/0 give values and raise no error of their own; the refusal has to come from the function.
    for (const char* rate : {"0", "-8", "1/0", "-1/0", "0/0"}) {
        SCOPED_TRACE(rate);
        const std::string error = Error(std::string("Quon_SetSimRate(") + rate + ")");
        EXPECT_NE(error.find("Quon_SetSimRate: the rate must be a positive number"), std::string::npos) << error;
        // A refused rate leaves the last good one in force.
        EXPECT_FLOAT_EQ(game.GetSimRate(), 16.0f);
    }
    Run("Quon_SetSimRate(4)");
    EXPECT_FLOAT_EQ(game.GetSimRate(), 4.0f);
    size_t warnings = 0;
    // The comparison yields a bool that adds 0 or 1, so a line counts once however often it holds
    // the text.
    for (const db::CapturedLine& line : log.Lines()) warnings += line.text.find(kSimRateWarning) != std::string::npos;
    // One call with 16, five refused ones and one with 4: the warning must come even when the rate
    // is refused.
    EXPECT_EQ(warnings, 7u);
}

} // namespace quon_world_test
