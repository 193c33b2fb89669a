// The hooks through which a console follows a state (print, alert, the
// names of bound functions), the call context and the memory figures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Script/tests/ScriptTestUtil.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Checks what a host can observe of a running script state: printed text, alerts, names bound and
// removed, the state of the call in progress and the memory in use. A test hangs lambdas on a
// config from ScriptState, runs short scripts and compares what the lambdas collected. RawHello
// and RawFails are plain Lua C functions bound through kHookRawFunctions, whose order matters: a
// count of 1 takes in only the first, a count of 2 both.
int RawHello(lua_State* state)
{
    luax_print(state, "raw hello");
    return 0;
}

// luaL_error does not return; it unwinds to the nearest protected call, and the return statement
// is only the customary form.
int RawFails(lua_State* state)
{
    return luaL_error(state, "raw failure");
}

const LuaBinding::StaticBound kHookRawFunctions[] = {{"raw_hello", RawHello}, {"raw_fails", RawFails}};

TEST(LuaHooks, PrintAndAlertReachTheirHooks)
{
    auto config = ScriptState();
    std::vector<std::string> printed;
    std::vector<std::string> alerted;
    config->SetOnPrint([&printed](const char* text) { printed.emplace_back(text); });
    config->SetOnAlert([&alerted](const char* text) { alerted.emplace_back(text); });
    // A typed function is not handed a lua_State, so it fetches the state of the current call from
    // GetContext.
    LuaBinding::Obj say = LuaBinding::MakeObj<void(const char*)>(
        *config, "say", [](const char* text) { luax_print(LuaBinding::GetContext(), text); });
    LuaBinding::StaticBind(*config, kHookRawFunctions, 1);

    ASSERT_TRUE(config->RunString("print('a', 1, nil, true) print() say('bound') raw_hello() _ALERT('careful')"))
        << config->GetLastError();
    // print joins its arguments with tabs, and a call without arguments still reports an empty
    // line. Bound and raw functions reach the same hook through luax_print.
    EXPECT_EQ(printed, (std::vector<std::string>{"a\t1\tnil\ttrue", "", "bound", "raw hello"}));
    EXPECT_EQ(alerted, std::vector<std::string>{"careful"});

    // Errors reported by RunString are alerts too; unreported ones are not.
    EXPECT_FALSE(config->RunString("error('loud', 0)", true));
    EXPECT_FALSE(config->RunString("error('quiet', 0)", false));
    EXPECT_EQ(alerted, (std::vector<std::string>{"careful", "loud"}));

    // A failing tostring is the script's error, not a crash.
    EXPECT_FALSE(config->RunString("print(setmetatable({}, {__tostring = function() return {} end}))", false));
    EXPECT_NE(config->GetLastError().find("'tostring' must return a string to 'print'"), std::string::npos)
        << config->GetLastError();
    // The failed print never reached the hook, so the four earlier texts are still all there is.
    EXPECT_EQ(printed.size(), 4u);
    EXPECT_EQ(lua_gettop(config->GetState()), 0);
}

TEST(LuaHooks, BoundNamesAreToldWhenMadeAndRemoved)
{
    auto config = ScriptState();
    std::vector<std::string> events;
    config->SetOnRegister([&events](const char* name) { events.push_back(std::string("+") + name); });
    config->SetOnClear([&events](const char* name) { events.push_back(std::string("-") + name); });

    LuaBinding::Obj kept = LuaBinding::MakeObj<void()>(*config, "kept", [] {});
    LuaBinding::Obj replaced = LuaBinding::MakeObj<void()>(*config, "replaced", [] {});
    LuaBinding::StaticBind(*config, kHookRawFunctions, 1);
    ASSERT_TRUE(config->RunString("replaced = 1"));
    replaced.Reset(); // the script's value is not the binding's: no removal
    LuaBinding::StaticClear(*config, kHookRawFunctions, 1);
    kept.Reset();
    // Removals are told in the order they happen, and replaced has no "-" entry.
    EXPECT_EQ(events, (std::vector<std::string>{"+kept", "+replaced", "+raw_hello", "-raw_hello", "-kept"}));
}

TEST(LuaHooks, TheContextIsTheStateOfTheCallInProgress)
{
    auto config = ScriptState();
    EXPECT_EQ(LuaBinding::GetContext(), nullptr);
    std::vector<lua_State*> seen;
    LuaBinding::Obj where =
        LuaBinding::MakeObj<void()>(*config, "where", [&seen] { seen.push_back(LuaBinding::GetContext()); });
    lua_State* L = config->GetState();
    // co is a global so that the thread stays alive and can be compared with the recorded state
    // below.
    ASSERT_TRUE(config->RunString("where() co = coroutine.create(function() where() end) coroutine.resume(co)"))
        << config->GetLastError();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], L);
    lua_getglobal(L, "co");
    EXPECT_EQ(seen[1], lua_tothread(L, -1));
    lua_settop(L, 0);
    EXPECT_EQ(LuaConfig::GetLC(seen[1]), config.get());
    EXPECT_EQ(LuaConfig::GetParentLC(seen[1]), config.get());
    EXPECT_EQ(LuaBinding::GetContext(), nullptr) << "the outer context is back after the call";

    // A raw function's Lua error leaves its guard by a long jump; the
    // context is put back all the same.
    LuaBinding::StaticBind(*config, kHookRawFunctions, 2);
    // coroutine.resume catches the first failure, so the chunk goes on to the direct call, whose
    // error makes RunString return false. Both ways out are covered.
    EXPECT_FALSE(config->RunString("co = coroutine.create(raw_fails) coroutine.resume(co) raw_fails()", false));
    EXPECT_EQ(LuaBinding::GetContext(), nullptr);
}

TEST(LuaHooks, MemoryFiguresFollowTheState)
{
    auto config = ScriptState();
    const int before = config->GetGcCount();
    EXPECT_GT(before, 0);
    ASSERT_TRUE(config->RunString("big = {} for i = 1, 20000 do big[i] = i end"));
    // big is still reachable here, so its memory cannot have been collected; the margin keeps
    // small allocations from passing the check.
    EXPECT_GT(config->GetGcCount(), before + 100);
    EXPECT_EQ(config->GetGcThreshold(), 0) << "no limit set";
}

} // namespace
