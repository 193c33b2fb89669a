// Mission scripts: runs the bytes as a mission script in a mission-script
// state, then frames of its rules and its events' waits, then a skip. A
// runaway script is stopped by an instruction budget; nothing may throw.
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "math/NumberParse.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

ZarvEventSystem* s_missionEvents = nullptr;
int s_missionBudget = 0;

class MissionFuzzWait final : public ZarvEventSystem::WaitObject {
public:
    explicit MissionFuzzWait(int polls) : m_polls(polls) {}
    bool IsDone() override { return --m_polls <= 0; }
    void Cancel() override {}

private:
    int m_polls;
};

// Wait(polls): a wait done after that many polls (0 to 64).
int MissionFuzzWaitCall(lua_State* L)
{
    const int polls = ClampNumberToInt<int>(lua_tonumber(L, 1), 0, 64, 0);
    if (s_missionEvents != nullptr) s_missionEvents->AddWaitObject(new MissionFuzzWait(polls));
    return 0;
}

void MissionFuzzBudget(lua_State* L, lua_Debug*)
{
    if (--s_missionBudget <= 0) luaL_error(L, "instruction budget spent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    Zarv zarv;
    ZarvEventSystem& events = zarv.GetEventSystem();
    s_missionEvents = &events;
    s_missionBudget = 200; // hooks of 1000 instructions; coroutines take the hook
    lua_State* L = zarv.GetState().GetState();
    lua_sethook(L, MissionFuzzBudget, LUA_MASKCOUNT, 1000);
    lua_register(L, "Wait", MissionFuzzWaitCall);
    ZarvEventSystem::MakeWaiting(L, "Wait");
    const std::string text(reinterpret_cast<const char*>(data), size);
    zarv.GetState().RunString(text.c_str(), false);
    for (int frame = 0; frame < 16; ++frame) {
        events.RunRules();
        events.Poll();
    }
    events.SkipEvent();
    for (int frame = 0; frame < 4; ++frame) events.Poll();
    s_missionEvents = nullptr;
    return 0;
}
