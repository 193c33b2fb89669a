// A Lua call of a C++ function through the typed wrapper (argument count
// and type checks, the guard that turns exceptions into script errors, the
// stack check) beside a bare lua_pcall of a raw C function doing the same
// addition. `vs_bare` is the bare call's time over the wrapper's (the goal:
// the wrapper within 2x, so at least 0.5).
#include <benchmark/benchmark.h>

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "PairedBench.h"

extern "C" {
#include <lua.h>
}

namespace {

constexpr int kCallsPerRound = 256;

int Add(int a, int b)
{
    return a + b;
}

int RawAdd(lua_State* state)
{
    lua_pushnumber(state, lua_tonumber(state, 1) + lua_tonumber(state, 2));
    return 1;
}

// kCallsPerRound calls of the global name with (i, 1); the sum of results.
double CallRound(lua_State* state, const char* name)
{
    double sum = 0.0;
    for (int i = 0; i < kCallsPerRound; ++i) {
        lua_getglobal(state, name);
        lua_pushnumber(state, i);
        lua_pushnumber(state, 1);
        if (lua_pcall(state, 2, 1, 0) != 0) return -1.0;
        sum += lua_tonumber(state, -1);
        lua_pop(state, 1);
    }
    return sum;
}

void BM_LuaCallTypedWrapperVsBarePcall(benchmark::State& state)
{
    LuaConfig config("bench");
    lua_State* L = config.GetState();
    LuaBinding::Obj typed = LuaBinding::MakeObj<int(int, int)>(config, "typed_add", Add);
    lua_pushcfunction(L, RawAdd);
    lua_setglobal(L, "raw_add");
    const double expected = CallRound(L, "raw_add");
    if (CallRound(L, "typed_add") != expected || expected < 0) {
        state.SkipWithError("the two calls disagree");
        return;
    }
    benchpair::RunPaired(
        state, "vs_bare", 0, [&] { benchmark::DoNotOptimize(CallRound(L, "typed_add")); },
        [&] { benchmark::DoNotOptimize(CallRound(L, "raw_add")); });
    state.SetItemsProcessed(state.iterations() * kCallsPerRound);
}
BENCHMARK(BM_LuaCallTypedWrapperVsBarePcall)->UseManualTime();

} // namespace
