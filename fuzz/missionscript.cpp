// Mission scripts: runs the bytes as a mission script in a mission-script
// state, then frames of its rules and its events' waits, then a skip. A
// runaway script is stopped by the state's own call budget (Zarv.h, smaller
// here so that an input stays quick): every call, however many rules it
// made, ends within it; nothing may throw.
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "math/NumberParse.h"

extern "C" {
#include <lua.h>
}

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

ZarvEventSystem* s_missionEvents = nullptr;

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    Zarv zarv;
    ZarvEventSystem& events = zarv.GetEventSystem();
    s_missionEvents = &events;
    LuaConfig::Budget budget = zarv.GetState().GetCallBudget();
    budget.instructions = 20'000;
    budget.bytes = size_t(64) << 20;
    budget.time = std::chrono::milliseconds(500);
    zarv.GetState().SetCallBudget(budget);
    lua_State* L = zarv.GetState().GetState();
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
