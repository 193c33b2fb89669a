// Frame texts and colours mission scripts give the cinematic library
// "luanisletlib" (lua/LuaNISletLib.cpp): the bytes as a keyframe name or
// number of a camera path with named keys, through the keyframe search,
// a keyframe wait and a camera path's start; and as the channels of a
// fade colour. A bad value is a script error; nothing may crash or throw
// out of the call.
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Simulation/NISletFade.h"
#include "Simulation/NISletPathAnim.h"
#include "Src/Lua/ScriptLibraries.h"

extern "C" {
#include <lua.h>
}

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const ScriptLibraries libraries;
    NISletAnimManager::Create();
    FadeAnim::Create();
    auto made = std::make_unique<CameraAnim>();
    CameraAnim& path = *made;
    path.SetName("fly");
    const char* names[] = {"Start", "2", "End"};
    for (int i = 0; i < 3; ++i) {
        PathKey key;
        key.position = {10.0f * static_cast<float>(i), 5.0f, 0.0f};
        std::strncpy(key.name.data(), names[i], key.name.size() - 1);
        path.GetPath().InsertKeyData(path.GetPath().GetKeyCount(), key);
    }
    NISletAnimManager::Instance()->Add(std::move(made));
    {
        World world;
        int cameraController = 0;
        LuaConfig& config = world.GetZarv().GetState();
        config.RegisterLibrary("luanisletlib");
        LuaNISletLib::Attach(&world, &cameraController);
        const std::string text(reinterpret_cast<const char*>(data), size);
        (void)LuaNISletLib::FindKeyframe(path, text.c_str());
        lua_State* state = config.GetState();
        for (const char* function : {"Path_KeyframeWait", "CPath_CutToPoint"}) {
            lua_getglobal(state, function);
            lua_pushstring(state, "fly");
            lua_pushlstring(state, text.data(), text.size());
            lua_pcall(state, 2, 0, 0);
            lua_settop(state, 0);
        }
        lua_getglobal(state, "CPath_Start");
        lua_pushstring(state, "fly");
        lua_pushstring(state, "Start");
        lua_pushlstring(state, text.data(), text.size());
        lua_pcall(state, 3, 0, 0);
        lua_settop(state, 0);
        // The first bytes as the colour's channels (numbers of any size).
        lua_getglobal(state, "Fade_StartColor");
        lua_pushnumber(state, size > 0 ? data[0] / 16.0 : 0.0);
        lua_createtable(state, 0, 4);
        const char* channels[] = {"r", "g", "b", "a"};
        for (size_t i = 0; i < 4 && i + 1 < size; ++i) {
            lua_pushnumber(state, (static_cast<double>(data[i + 1]) - 64.0) * 1.5);
            lua_setfield(state, -2, channels[i]);
        }
        lua_pushboolean(state, size > 5 && (data[5] & 1) != 0);
        lua_pcall(state, 3, 0, 0);
        lua_settop(state, 0);
        for (int frame = 0; frame < 4; ++frame) {
            NISletAnimManager::Instance()->Update(0.5f);
            world.GetZarv().GetEventSystem().Poll();
        }
        world.GetZarv().GetEventSystem().DestroyAllWaits();
        LuaNISletLib::Detach();
        config.DeRegisterLibrary("luanisletlib");
    }
    FadeAnim::Destroy();
    NISletAnimManager::Destroy();
    return 0;
}
