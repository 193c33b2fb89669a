// Action names that mission scripts hand the animator library
// (luaanimatorlib, lua/LuaAnimatorLib.cpp) over a world of two entities
// whose animators play a model of one action, "kill". Each play and stop of
// an entity either finds the action or raises the missing-animation error;
// the squad, talk and synchronised-kill functions never raise for a name;
// the wait objects made are destroyed while their listeners are still on
// the animators, whose next updates must not reach them. Nothing may crash
// or throw out of a call.
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Util/Dictionary.h"
#include "Src/Lua/ScriptLibraries.h"
#include "simvis/SimVisAnimator.h"

extern "C" {
#include <lua.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// Calls the function with (first argument, the fuzzed name[, more]); true
// when it returned without an error.
bool CallAnimatorFunction(lua_State* state, const char* function, int first, std::string_view name, bool sync)
{
    lua_getglobal(state, function);
    if (sync) {
        lua_pushstring(state, "anim_fuzz_attackers");
        lua_pushstring(state, "anim_fuzz_victims");
        lua_pushlstring(state, name.data(), name.size());
        lua_pushlstring(state, name.data(), name.size());
        lua_pushnumber(state, 2.0);
    } else {
        lua_pushnumber(state, first);
        lua_pushlstring(state, name.data(), name.size());
    }
    const bool ran = lua_pcall(state, sync ? 5 : 2, 0, 0) == 0;
    lua_settop(state, 0);
    return ran;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const ScriptLibraries libraries;
    RenderModel model;
    model.GetActionList().AddNew().SetName(KeyFromName("kill"));
    EntityBlueprint blueprint{1, "anim_fuzz_unit"};
    SquadBlueprint squadBlueprint{1, "anim_fuzz_squad"};
    World world;
    for (uint32_t id : {1u, 2u}) {
        auto entity = std::make_unique<Entity>(id, &blueprint);
        entity->SetPosition(static_cast<float>(id), 0.0f, 0.0f);
        Entity& added = *entity;
        world.AddEntity(std::move(entity));
        added.SetAnimator(std::make_unique<SimVisAnimator>(added, nullptr));
        static_cast<SimVisAnimator*>(added.GetAnimator())->GetModelInstance().Init(model);
    }
    // Squad 10 holds both entities, squad 11 the second: the attackers and
    // the victims of the kill.
    for (uint32_t squadId : {10u, 11u}) {
        auto squad = std::make_unique<Squad>(squadId, &squadBlueprint);
        if (squadId == 10) squad->AddEntity(*world.GetEntity(1));
        squad->AddEntity(*world.GetEntity(2));
        world.AddSquad(std::move(squad));
    }
    world.GetZarv().GetSGroupManager().SetGroup("anim_fuzz_attackers", {10});
    world.GetZarv().GetSGroupManager().SetGroup("anim_fuzz_victims", {11});

    LuaConfig config("fuzz");
    config.RegisterLibrary("luaanimatorlib");
    SimScriptWorld::Attach(config, &world);
    GameLuaLinks::Get()->AttachAnimator(&world.GetZarv());
    lua_State* state = config.GetState();
    // A name with a zero byte is cut there by the library, as by C.
    const bool known = name.substr(0, name.find('\0')) == "kill";
    for (const char* function : {"Anim_PlayEntityAnim", "Anim_StopEntityAnim"}) {
        if (CallAnimatorFunction(state, function, 1, name, false) != known) std::abort();
    }
    // The model's action has no motions: a kill named by it is refused.
    // (Before the talk actions: pushing an action the model lacks adds it.)
    if (CallAnimatorFunction(state, "Anim_PlaySyncAnim", 0, name, true) == known) std::abort();
    for (const char* function :
         {"Anim_PlaySquadAnim", "Anim_StopSquadAnim", "Anim_PushNISAction", "Anim_PopNISAction", "Anim_PopNISAction"}) {
        if (!CallAnimatorFunction(state, function, 10, name, false)) std::abort();
    }
    world.GetZarv().GetEventSystem().DestroyAllWaits();
    for (uint32_t id : {1u, 2u})
        static_cast<SimVisAnimator*>(world.GetEntity(id)->GetAnimator())->FrameUpdate(0.1f, 8.0f, 0.0f, 0.0f, 1);
    GameLuaLinks::Get()->DetachAnimator();
    SimScriptWorld::Detach(config);
    config.DeRegisterLibrary("luaanimatorlib");
    return 0;
}
