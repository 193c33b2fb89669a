// One simulation frame of 100 mission-script rules, each calling a cheap
// bound function, run by the event system (RunRules), beside a plain Lua
// loop calling the same 100 rule functions once each from one protected
// call. `vs_lua_loop` is the loop's time over RunRules' (the goal: RunRules
// within 1.5x, so at least 0.67).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "PairedBench.h"

extern "C" {
#include <lua.h>
}

namespace {

constexpr int kRuleCount = 100;

// rule1 ... rule100, each a rule, and RunAll, the loop over the same.
std::string RuleScript()
{
    std::string text;
    std::string list;
    for (int i = 1; i <= kRuleCount; ++i) {
        const std::string name = "rule" + std::to_string(i);
        text += "function " + name + "() Touch() end Rule_Add(" + name + ")\n";
        list += name + ", ";
    }
    return text + "Rules = {" + list + "}\nfunction RunAll() for i = 1, #Rules do Rules[i]() end end\n";
}

void BM_ZarvRulesFrameVsLuaLoop(benchmark::State& state)
{
    Zarv zarv;
    LuaConfig& config = zarv.GetState();
    lua_State* L = config.GetState();
    int64_t touches = 0;
    LuaBinding::Obj touch =
        LuaBinding::MakeObj<void()>(config, "Touch", std::function<void()>([&touches] { ++touches; }));
    if (!config.RunString(RuleScript().c_str()) || zarv.GetEventSystem().GetRuleCount() != kRuleCount) {
        state.SkipWithError("the rules were not made");
        return;
    }
    ZarvEventSystem& events = zarv.GetEventSystem();
    const auto loop = [L] {
        lua_getglobal(L, "RunAll");
        return lua_pcall(L, 0, 0, 0) == 0;
    };
    events.RunRules();
    const int64_t byRules = touches;
    if (!loop() || touches != 2 * byRules || byRules != kRuleCount) {
        state.SkipWithError("the two sides call the functions apart");
        return;
    }
    benchpair::RunPaired(
        state, "vs_lua_loop", 0, [&] { events.RunRules(); }, [&] { benchmark::DoNotOptimize(loop()); });
    state.SetItemsProcessed(state.iterations() * kRuleCount);
    touch.Reset();
}
BENCHMARK(BM_ZarvRulesFrameVsLuaLoop)->UseManualTime();

} // namespace
