// The library "luaanimatorlib" called from Lua over a world of entities
// whose animators play a small model: "kill" and "die" end after half a
// second, "idle" and "talk" loop, "nested" ends only through its sub-action.
// The mission scripts' event system is the world's own; frames step every
// animator, then poll the waits, the way the running game does.
#include "Src/Lua/ScriptLibraries.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
#include <lualib.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// An animator that only notes the infantry offset switch.
class OffsetAnimator final : public EntityAnimator {
public:
    using EntityAnimator::EntityAnimator;
    // Calls are kept in order and duplicates are not merged, so a test can compare the whole
    // sequence and notice an entity that was switched twice by one library call.
    void EnableInfantrySway(bool enable) override { calls.push_back(enable); }
    std::vector<bool> calls;
};

// Holds everything a test needs: the models, a world with five animated units and two recording
// ones, and a Lua state with the library attached to that world. Tests drive it by running Lua
// lines through Run or Error, stepping time with Frame, and reading the result back through
// Forced, Top and Waits.
class AnimatorLibTest : public ::testing::Test {
protected:
    // The order matters: units are given a model that BuildModels has filled, and AddSquad looks
    // its members up in the world, so models come first, then units, then squads and groups.
    void SetUp() override
    {
        BuildModels();
        // Squad 50: 1, 2, 3 (the full model); 51: 4 (idle only); 52: 5, the
        // victim; 53: 6 and 7 with recording animators.
        AddUnit(1, {0, 0, 0}, &m_model);
        AddUnit(2, {5, 0, 0}, &m_model);
        AddUnit(3, {10, 0, 0}, &m_model);
        AddUnit(4, {0, 0, 5}, &m_plainModel, &m_plainBlueprint);
        AddUnit(5, {3, 0, 4}, &m_model);
        // A null model selects the recording OffsetAnimator. Animator() must therefore not be used
        // for 6 and 7, as its cast assumes a SimVisAnimator.
        AddUnit(6, {0, 0, 9}, nullptr);
        AddUnit(7, {0, 0, 9}, nullptr);
        AddSquad(50, {1, 2, 3});
        AddSquad(51, {4});
        AddSquad(52, {5});
        AddSquad(53, {6, 7});
        Zarv& zarv = m_world.GetZarv();
        // Unit 4 lacks "kill" and stands between two units that have it, so a test can tell what
        // happens to the entities before and after a failing one.
        zarv.GetEGroupManager().SetGroup("mixed", {1, 4, 2});
        zarv.GetSGroupManager().SetGroup("attackers", {50});
        zarv.GetSGroupManager().SetGroup("victims", {52});
        zarv.GetSGroupManager().SetGroup("plain", {51});
        // No squad 99 is ever added to the world; a group may name an id that resolves to nothing.
        zarv.GetSGroupManager().SetGroup("both", {99, 53});

        ASSERT_TRUE(state.RegisterLibrary("luaanimatorlib"));
        lua_State* lua = state.GetState();
        lua_pushcfunction(lua, luaopen_base);
        lua_pushstring(lua, "");
        lua_call(lua, 1, 0);
        // Two links are made: the state gets the world, from which scripts look up entities and
        // squads, and the animator link gets the Zarv. One test removes the second link alone to
        // see animations play without waits.
        SimScriptWorld::Attach(state, &m_world);
        GameLuaLinks::Get()->AttachAnimator(&zarv);
    }
    void TearDown() override
    {
        // Waits go first, while the entities and animators they were made for still exist. The
        // link object is reached through GameLuaLinks::Get() and not owned by the fixture, so it
        // has to be detached before m_world is destroyed.
        Events().DestroyAllWaits();
        GameLuaLinks::Get()->DetachAnimator();
        SimScriptWorld::Detach(state);
        state.DeRegisterLibrary("luaanimatorlib");
    }

    // Builds a one-animation entry and returns a pointer the fixture keeps owning. The name takes
    // the current holder count as a suffix, giving "animlib0", "animlib1" and so on, so no two
    // animations share one.
    const AnimListEntry* MakeAnim(float duration)
    {
        auto anim = std::make_unique<Anim>();
        anim->SetName(("animlib" + std::to_string(m_holders.size())).c_str());
        anim->SetDuration(duration);
        anim->SetFrameCount(15);
        // The entry refers to the holder by raw pointer. Both vectors store unique_ptrs, so the
        // pointed-to objects stay where they are when a vector grows.
        m_holders.push_back(std::make_unique<Inv::Resource>(std::move(anim)));
        m_entries.push_back(std::make_unique<AnimListEntry>(0, 0, 0));
        m_entries.back()->SetAnim(m_holders.back().get());
        return m_entries.back().get();
    }
    const Motion* MakeMotion(const char* name, int32_t looping)
    {
        m_motions.push_back(std::make_unique<Motion>());
        Motion& motion = *m_motions.back();
        motion.SetName(KeyFromName(name));
        // Half a second at the 0.1 second step of Frame is about five frames; the frame bounds in
        // the tests rest on this.
        motion.AddAnim(MakeAnim(0.5f));
        motion.SetLoopingMode(looping);
        return &motion;
    }
    // Fills m_model with five actions and m_plainModel with "idle" alone. The plain model is what
    // makes lookups of "kill" fail for unit 4.
    void BuildModels()
    {
        ActionSlotList& actions = m_model.GetActionList();
        const struct {
            const char* name;
            int32_t looping;
        } played[] = {{"kill", MotionLooping_None},
                      {"die", MotionLooping_None},
                      {"idle", MotionLooping_Loop},
                      {"talk", MotionLooping_Loop}};
        for (const auto& action : played) {
            ActionSlot& slot = actions.AddNew();
            slot.SetName(KeyFromName(action.name));
            slot.AddMotion(MakeMotion(action.name, action.looping), ActionCondition_Always, nullptr);
        }
        // Its own motion loops, so the one non-looping motion it can offer is that of its
        // sub-action "die". The sync kill test needs exactly this shape.
        ActionSlot& nested = actions.AddNew();
        nested.SetName(KeyFromName("nested"));
        nested.AddMotion(MakeMotion("nested_loop", MotionLooping_Loop), ActionCondition_Always, nullptr);
        // The sub-action is given by name, so ResolveSubActions is called once both "nested" and
        // "die" are in the list.
        nested.AddSubActionByName("die", ActionCondition_Always, nullptr);
        actions.ResolveSubActions();
        ActionSlot& idle = m_plainModel.GetActionList().AddNew();
        idle.SetName(KeyFromName("idle"));
        idle.AddMotion(MakeMotion("idle", MotionLooping_Loop), ActionCondition_Always, nullptr);
    }
    // A null blueprint falls back to m_blueprint, whose name "zubr_unit" shows up in expected
    // messages; a null model gives a recording animator in place of a playing one.
    void AddUnit(uint32_t id, const Math::Vector3f& at, const RenderModel* model,
                 const EntityBlueprint* blueprint = nullptr)
    {
        auto entity = std::make_unique<Entity>(id, blueprint ? blueprint : &m_blueprint);
        entity->SetPosition(at.x, at.y, at.z);
        // The reference is taken before the move, because the unique_ptr is empty once the world
        // owns the entity.
        Entity& added = *entity;
        m_world.AddEntity(std::move(entity));
        if (model == nullptr) {
            added.SetAnimator(std::make_unique<OffsetAnimator>(added));
            return;
        }
        added.SetAnimator(std::make_unique<SimVisAnimator>(added, nullptr));
        Animator(id).GetModelInstance().Init(*model);
    }
    // Members must already be in the world: the lookup is dereferenced without a check.
    void AddSquad(uint32_t id, const std::vector<uint32_t>& members)
    {
        auto squad = std::make_unique<Squad>(id, &m_squadBlueprint);
        for (uint32_t member : members) squad->AddEntity(*m_world.GetEntity(member));
        m_world.AddSquad(std::move(squad));
    }
    // Unchecked on both counts: the id must name a living entity, and one that AddUnit gave a
    // model. Frame tests for the entity first for this reason.
    SimVisAnimator& Animator(uint32_t id)
    {
        return *static_cast<SimVisAnimator*>(m_world.GetEntity(id)->GetAnimator());
    }
    // The action set as the entity's motion, "" for none.
    std::string Forced(uint32_t id)
    {
        const ActionSlot* forced = Animator(id).GetModelInstance().GetMotionController()->GetForcedAction();
        return forced ? NameFromKey(forced->GetName()) : "";
    }
    std::string Top(uint32_t id)
    {
        const ActionSlot* top = Animator(id).GetModelInstance().GetMotionController()->GetTop();
        return top ? NameFromKey(top->GetName()) : "";
    }
    // The assertion returns from this helper alone. A failing line marks the test as failed, but
    // the statements after the Run call still execute.
    void Run(const std::string& line) { ASSERT_TRUE(state.RunString(line.c_str(), false)) << state.GetLastError(); }
    // An empty result means the line ran without an error, so comparing it with a non-empty
    // message also catches a call that wrongly succeeds.
    std::string Error(const std::string& line)
    {
        return state.RunString(line.c_str(), false) ? std::string() : state.GetLastError();
    }
    ZarvEventSystem& Events() { return m_world.GetZarv().GetEventSystem(); }
    size_t Waits() { return Events().GetWaitCount(); }
    // One frame: every living animator of the full model, then the waits.
    void Frame()
    {
        // Incremented before use, so the first frame carries tick 1 and no two frames of a test
        // share a tick.
        ++m_ticks;
        for (uint32_t id : {1u, 2u, 3u, 4u, 5u}) {
            // The lookup guards against entities a test has destroyed. Units 6 and 7 are left out
            // since their animators are of the other type.
            if (m_world.GetEntity(id)) Animator(id).FrameUpdate(0.1f, 8.0f, 0.0f, 0.0f, m_ticks);
        }
        // Polling after the animators lets a wait finish in the same frame in which its action
        // ended.
        Events().Poll();
    }
    // At least one frame is stepped even if nothing is pending. A return of limit + 1 means the
    // waits outlasted the limit, which is why callers compare with the limit itself.
    int FramesUntilNoWait(int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (Waits() == 0) return frame;
        }
        return limit + 1;
    }

    // Members are destroyed in reverse order, so the world and its animators go before the models,
    // motions, entries and blueprints they point to. Keep m_world below those when adding members.
    ScriptLibraries libraries;
    LuaConfig state{"zarv"};
    EntityBlueprint m_blueprint{1, "zubr_unit"};
    EntityBlueprint m_plainBlueprint{2, "zubr_plain"};
    SquadBlueprint m_squadBlueprint{1, "zubr_squad"};
    std::vector<std::unique_ptr<Inv::Resource>> m_holders;
    std::vector<std::unique_ptr<AnimListEntry>> m_entries;
    std::vector<std::unique_ptr<Motion>> m_motions;
    RenderModel m_model;
    RenderModel m_plainModel;
    World m_world;
    uint32_t m_ticks = 0;
};

// Compares the tail only, so text put in front of the library's message does not matter. The
// length test must come first: the subtraction is unsigned and would wrap for a text shorter than
// the end.
bool ErrorEnds(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(AnimatorLibTest, ArgumentsOfTheWrongKindEndTheCallBeforeAnyEffect)
{
    // The rows cover an id without an entity, a nil name, a number in place of a group name, a
    // group name in place of a squad id, wrong types for a float and a bool, and a missing
    // argument.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"Anim_PlayEntityAnim(99, 'kill')", "Invalid parameter 1 in call to 'Anim_PlayEntityAnim': unknown expected"},
        {"Anim_PlayEntityAnim(1, nil)", "Invalid parameter 2 in call to 'Anim_PlayEntityAnim': const char* expected"},
        {"Anim_StopEGroupAnim(7, 'kill')", "Invalid parameter 1 in call to 'Anim_StopEGroupAnim': unknown expected"},
        {"Anim_PlaySquadAnim('attackers', 'kill')",
         "Invalid parameter 1 in call to 'Anim_PlaySquadAnim': unknown expected"},
        {"Anim_PlaySyncAnim('attackers', 'victims', 'kill', 'die', 'far')",
         "Invalid parameter 5 in call to 'Anim_PlaySyncAnim': float expected"},
        {"Anim_EnableInfantryOffset('both', 'yes')",
         "Invalid parameter 2 in call to 'Anim_EnableInfantryOffset': bool expected"},
        {"Anim_PushNISAction(50)", "Invalid number of arguments in call to 'Anim_PushNISAction': 2 expected, 1 given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string error = Error(c.call);
        EXPECT_TRUE(ErrorEnds(error, c.error)) << error;
    }
    // Checked once after all the rows, so a wait, action, push or placement left behind by any of
    // them would show here.
    EXPECT_EQ(Waits(), 0u);
    for (uint32_t id : {1u, 2u, 3u, 5u}) EXPECT_EQ(Forced(id), "") << id;
    EXPECT_EQ(Animator(1).GetCinematicCount(), 0);
    EXPECT_EQ(Animator(1).GetTransformOverride(), nullptr);
}

TEST_F(AnimatorLibTest, EntityFunctionsRaiseForAMissingActionAfterTheEntitiesBeforeIt)
{
    Run("Anim_PlayEntityAnim(1, 'kill')");
    EXPECT_EQ(Forced(1), "kill");
    EXPECT_EQ(Waits(), 1u);
    // The message names the blueprint, not the entity, which is why unit 4 has a blueprint of its
    // own.
    EXPECT_TRUE(ErrorEnds(Error("Anim_PlayEntityAnim(4, 'kill')"),
                          "Could not find animation kill in entity with blueprint zubr_plain"));
    Run("Anim_StopEntityAnim(1, 'kill')");
    EXPECT_EQ(Forced(1), "");
    EXPECT_EQ(Waits(), 1u) << "stopping adds no wait";
    Events().DestroyAllWaits();

    // "mixed" is 1, 4, 2: the first plays with its wait, 4 fails, 2 is
    // left alone.
    EXPECT_TRUE(ErrorEnds(Error("Anim_PlayEGroupAnim('mixed', 'kill')"),
                          "Could not find animation kill in entity with blueprint zubr_plain"));
    EXPECT_EQ(Forced(1), "kill");
    EXPECT_EQ(Forced(2), "");
    EXPECT_EQ(Waits(), 1u);
    // Unit 2 is started separately so that the group stop has something to leave behind: 1 is
    // stopped, 4 raises the error, and 2 is not reached and keeps playing.
    Run("Anim_PlayEntityAnim(2, 'kill')");
    EXPECT_FALSE(Error("Anim_StopEGroupAnim('mixed', 'kill')").empty());
    EXPECT_EQ(Forced(1), "");
    EXPECT_EQ(Forced(2), "kill");
}

TEST_F(AnimatorLibTest, SquadFunctionsSkipEntitiesWithoutTheAction)
{
    // Squad 51 holds just unit 4. Where the entity functions raise an error for it, the squad
    // function passes over it and adds no wait.
    Run("Anim_PlaySquadAnim(51, 'kill')");
    EXPECT_EQ(Waits(), 0u);
    Run("Anim_PlaySquadAnim(50, 'kill')");
    EXPECT_EQ(Waits(), 3u);
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(Forced(id), "kill") << id;
    Run("Anim_StopSGroupAnim('attackers', 'kill')");
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(Forced(id), "") << id;
    Run("Anim_PlaySGroupAnim('plain', 'idle') Anim_StopSquadAnim(51, 'kill')");
    // Three waits are left from the squad's "kill", since no frame has polled them, and the
    // looping "idle" of unit 4 adds one: 3 + 1 = 4. The stops change nothing in the count.
    EXPECT_EQ(Waits(), 4u);

    // Detached: the animations play, nothing waits.
    Events().DestroyAllWaits();
    GameLuaLinks::Get()->DetachAnimator();
    Run("Anim_PlaySquadAnim(50, 'die') Anim_PlayEntityAnim(5, 'die')");
    EXPECT_EQ(Forced(3), "die");
    EXPECT_EQ(Forced(5), "die");
    EXPECT_EQ(Waits(), 0u);
}

TEST_F(AnimatorLibTest, AWaitEndsWithItsActionAndItsListenerNeverOutlivesIt)
{
    // Finished: done in the frame the action ends, its listener gone.
    Run("Anim_PlayEntityAnim(1, 'kill')");
    // Five frames of 0.1 seconds cover the half-second action; the bounds of 4 and 8 leave room
    // for the frames at its start and end.
    const int frames = FramesUntilNoWait(50);
    EXPECT_GE(frames, 4);
    EXPECT_LE(frames, 8);
    EXPECT_EQ(Animator(1).GetActionListenerCount(), 0u);

    // Destroyed while listening (the event system dropped it), then
    // cancelled: the next dispatches reach no freed wait (the sanitizer
    // would stop here) and drop the listeners.
    Run("Anim_PlayEntityAnim(1, 'kill') Anim_PlayEntityAnim(2, 'kill')");
    Events().CancelAllWaits();
    EXPECT_EQ(Forced(1), "") << "a cancel clears the action";
    Events().DestroyAllWaits();
    Run("Anim_PlayEntityAnim(2, 'kill')");
    Events().DestroyAllWaits();
    // Cancelling or destroying a wait leaves its listener registered until the animator next
    // dispatches. Unit 2 was played twice with no frame between, so it has 1 + 1 = 2.
    EXPECT_EQ(Animator(2).GetActionListenerCount(), 2u);
    // Ten frames make one second, twice the length of "kill", so the dispatches that drop the
    // listeners have surely come.
    for (int frame = 0; frame < 10; ++frame) Frame();
    EXPECT_EQ(Animator(1).GetActionListenerCount(), 0u);
    EXPECT_EQ(Animator(2).GetActionListenerCount(), 0u);

    // The entity dies first: its wait never ends and cancelling it is
    // harmless.
    Run("Anim_PlayEntityAnim(3, 'kill')");
    ASSERT_TRUE(m_world.DestroyEntity(3));
    for (int frame = 0; frame < 10; ++frame) Frame();
    // With the entity gone nothing reports the end of the action, so the wait is still counted
    // after a full second.
    EXPECT_EQ(Waits(), 1u);
    Events().CancelAllWaits();
    Events().Poll();
}

TEST_F(AnimatorLibTest, APlayFromAnEventHoldsItUntilTheAnimationEnds)
{
    Zarv& zarv = m_world.GetZarv();
    // Connects the event system to the Lua state, which lets a wait suspend the script function
    // that caused it. Tests without this step merely collect waits.
    Events().Attach(zarv, state.GetState());
    Run("played = 0\n"
        "Event_Start(function() Anim_PlaySquadAnim(50, 'die'); played = 1 end)");
    // Event_Start has returned, but its function is held at the play call, so the assignment after
    // it has not run.
    EXPECT_EQ(state.GetNumber("played"), 0.0);
    ASSERT_LE(FramesUntilNoWait(50), 50);
    // One more poll, so the checks below hold whether the event is resumed by the poll that ends
    // the last wait or by the next.
    Events().Poll();
    EXPECT_EQ(state.GetNumber("played"), 1.0);
    EXPECT_FALSE(zarv.IsAnyEventRunning());
    EXPECT_TRUE(zarv.GetErrorLog().empty());
}

TEST_F(AnimatorLibTest, ASyncKillPlacesTheVictimOnTheGroundLineFacingTheAttacker)
{
    // Attacker 1 at the origin; the victim 5 starts where each case puts it.
    const struct {
        Math::Vector3f victim;
        float distance;
        // The victim moves along the ground direction from the attacker by distance - d, where d
        // is the full distance including height. For {3, 0, 4} and 10, d is 5, so it moves 5 along
        // (0.6, 0.8) to {6, 0, 8}. For {0, 3, 4} and 4 it moves -1, so z goes from 4 to 3 and the
        // height stays 3.
        Math::Vector3f placed;
    } cases[] = {
        {{3, 0, 4}, 5.0f, {3, 0, 4}},       // at the distance already: only turned
        {{3, 0, 4}, 10.0f, {6, 0, 8}},      // pushed away
        {{3, 0, 4}, 2.0f, {1.2f, 0, 1.6f}}, // drawn in
        {{0, 3, 4}, 4.0f, {0, 3, 3}},       // higher: keeps its height, d is 5
        {{0, -3, 4}, 5.0f, {0, -3, 4}},     // lower, at the distance
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " " << c.victim.y);
        // The same entity is moved for each row, which relies on the previous row having ended
        // with its transform override released.
        m_world.GetEntity(5)->SetPosition(c.victim.x, c.victim.y, c.victim.z);
        char call[128];
        std::snprintf(call, sizeof call, "Anim_PlaySyncAnim('attackers', 'victims', 'kill', 'die', %g)",
                      static_cast<double>(c.distance));
        Run(call);
        // Read before any frame is stepped: the call itself must place the victim, not the next
        // update.
        const Math::Matrix43f& drawn = Animator(5).GetRenderTransform();
        const Math::Vector3f at = drawn.GetTranslation();
        EXPECT_NEAR(at.x, c.placed.x, 1e-4f);
        EXPECT_NEAR(at.y, c.placed.y, 1e-4f);
        EXPECT_NEAR(at.z, c.placed.z, 1e-4f);
        // Facing: the forward row points at the attacker.
        const float len = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
        // The attacker is at the origin, so the direction to it is -at / len. For {3, 0, 4} that
        // is (-0.6, 0, -0.8). Height counts too, so a victim standing higher is tilted down
        // towards the attacker.
        EXPECT_NEAR(drawn.m[2][0], -at.x / len, 1e-4f);
        EXPECT_NEAR(drawn.m[2][1], -at.y / len, 1e-4f);
        EXPECT_NEAR(drawn.m[2][2], -at.z / len, 1e-4f);
        EXPECT_EQ(Forced(1), "kill");
        EXPECT_EQ(Forced(5), "die");
        // The pair shares a single wait although two animations were started.
        EXPECT_EQ(Waits(), 1u);
        // Held there through the frames until the kill ends, then let go.
        Frame();
        EXPECT_NEAR(Animator(5).GetRenderTransform().GetTranslation().x, c.placed.x, 1e-4f);
        EXPECT_LE(FramesUntilNoWait(50), 50);
        EXPECT_EQ(Animator(5).GetTransformOverride(), nullptr);
    }
}

TEST_F(AnimatorLibTest, ASyncKillNeedsBothEntitiesAndANonLoopingKill)
{
    {
        // Each sink lives in a block of its own, so the messages of one call cannot satisfy the
        // checks of the next.
        db::CaptureSink log;
        // Unit 4 has no "die". This is logged and not raised, so Run succeeds, and the attacker
        // must not start its half of the pair.
        Run("Anim_PlaySyncAnim('attackers', 'plain', 'kill', 'die', 2)");
        EXPECT_TRUE(log.Contains("Could not find animation 'die' in any spawned squads in sgroup 'plain'"))
            << testing::PrintToString(log.Texts());
        EXPECT_TRUE(log.Contains("Anim_PlaySyncAnim failed - no entity kill or death animation found"));
    }
    EXPECT_EQ(Forced(1), "");
    EXPECT_EQ(Waits(), 0u);
    {
        db::CaptureSink log;
        Run("Anim_PlaySyncAnim('victims', 'victims', 'kill', 'die', 2)"); // 5 has both actions
        EXPECT_TRUE(log.Contains("Anim_PlaySyncAnim failed - the attacker and the victim are one entity"));
    }
    EXPECT_EQ(Forced(5), "");
    EXPECT_EQ(Animator(5).GetTransformOverride(), nullptr);
    EXPECT_EQ(Waits(), 0u);

    // "idle" has a looping motion and no sub-actions, so there is no end to wait for. Unlike a
    // missing action, this stops the script with an error.
    EXPECT_TRUE(ErrorEnds(Error("Anim_PlaySyncAnim('attackers', 'victims', 'idle', 'die', 2)"),
                          "Could not a find Non-Looping motion in action idle for zubr_unit.  Make sure animators have "
                          "SP sync motions set to Non-Looping."));
    // In Lua these give a NaN and an infinity. Both are numbers and pass the argument check, so
    // the function has to refuse the values itself.
    for (const char* distance : {"0 / 0", "1 / 0"}) {
        const std::string error =
            Error(std::string("Anim_PlaySyncAnim('attackers', 'victims', 'kill', 'die', ") + distance + ")");
        EXPECT_TRUE(ErrorEnds(error, "Anim_PlaySyncAnim - invalid distance value!")) << error;
    }
    EXPECT_EQ(Forced(1), "");
    EXPECT_EQ(Forced(5), "");
    EXPECT_EQ(Animator(5).GetTransformOverride(), nullptr);

    // A non-looping motion in a sub-action passes; cancelling detaches.
    Run("Anim_PlaySyncAnim('attackers', 'victims', 'nested', 'die', 2)");
    EXPECT_EQ(Forced(1), "nested");
    EXPECT_NE(Animator(5).GetTransformOverride(), nullptr);
    // Cancelling undoes the whole pair at once: both actions are cleared and the victim's
    // placement is released, with no frame in between.
    Events().CancelAllWaits();
    EXPECT_EQ(Forced(1), "");
    EXPECT_EQ(Forced(5), "");
    EXPECT_EQ(Animator(5).GetTransformOverride(), nullptr);
}

TEST_F(AnimatorLibTest, TalkActionsAreCountedAndAPopTooManyIsLogged)
{
    Run("Anim_PushNISAction(50, 'talk')");
    for (uint32_t id : {1u, 2u, 3u}) {
        EXPECT_EQ(Animator(id).GetCinematicCount(), 1) << id;
        EXPECT_EQ(Top(id), "talk") << id;
        // The animator notes a script line for the push, and a value above zero shows that one was
        // passed along.
        EXPECT_EQ(Animator(id).GetLastPushLine() > 0, true);
    }
    Run("Anim_PopNISAction(50, 'talk')");
    for (uint32_t id : {1u, 2u, 3u}) {
        EXPECT_EQ(Animator(id).GetCinematicCount(), 0) << id;
        EXPECT_EQ(Top(id), "") << id;
    }
    // The counts are already back at 0. The surplus pop does not raise, as Run would fail; it logs
    // one warning for each of the squad's three entities.
    Run("Anim_PopNISAction(50, 'talk')");
    const std::vector<std::string> expected(
        3, "Zarv Warning -- Attempting to remove NIS action on animator 'zubr_unit' that is not talking!");
    EXPECT_EQ(m_world.GetZarv().GetErrorLog(), expected);
}

// The despawned squads (here 54, whose entities all left the map) are
// walked after the spawned ones; an entity is switched once per call.
TEST_F(AnimatorLibTest, TheInfantryOffsetReachesEveryEntityOfTheGroupsSquads)
{
    // This squad has no blueprint and no members, so the walk must cope with a squad that offers
    // neither.
    ASSERT_TRUE(m_world.AddSquad(std::make_unique<Squad>(54, nullptr)));
    m_world.GetZarv().GetSGroupManager().SetGroup("both", {99, 54, 53});
    Run("Anim_EnableInfantryOffset('both', true) Anim_EnableInfantryOffset('both', false)");
    for (uint32_t id : {6u, 7u}) {
        const auto* animator = static_cast<OffsetAnimator*>(m_world.GetEntity(id)->GetAnimator());
        // Exact equality proves the count as well as the order: a second switch of the same entity
        // within one call would make the list longer than two.
        EXPECT_EQ(animator->calls, (std::vector<bool>{true, false})) << id;
    }
}

} // namespace
