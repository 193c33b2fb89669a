// Budgets of script runs (LuaBudget.h) as a script state's owner sees them:
// a call past one ends with its line, a script cannot catch its way past it,
// and native code is never unwound by a refused allocation.
#include "Engine/Script/LuaBudget.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaInternal.h"
#include "Engine/Script/tests/ScriptTestUtil.h"

extern "C" {
#include <lua.h>
}

namespace {

bool g_madeWhole = false;

// Makes a block of the size asked for and notes that it got past making it
// (nothing here needs destroying, so a refusal may unwind it).
int RawBlock(lua_State* state)
{
    g_madeWhole = false;
    lua_newuserdata(state, static_cast<size_t>(lua_tonumber(state, 1)));
    g_madeWhole = true;
    return 1;
}

const LuaBinding::StaticBound kBudgetRawFunctions[] = {{"block", RawBlock}};

LuaConfig::Budget Budget(uint64_t instructions, size_t bytes, std::chrono::milliseconds time)
{
    LuaConfig::Budget budget;
    budget.instructions = instructions;
    budget.bytes = bytes;
    budget.time = time;
    return budget;
}

// A script's own pcall catches the stop once, and the run stays stopped:
// the next hook or allocation raises it again, whatever limit it was.
TEST(LuaBudget, AScriptCannotCatchItsWayPastALimit)
{
    struct Case {
        const char* name;
        LuaConfig::Budget budget; // bytes: on top of what the state holds
        const char* runaway;
        const char* line;
    };
    const Case cases[] = {
        {"instructions", Budget(100'000, 0, {}), "while true do end", "script stopped: instruction limit reached"},
        {"bytes", Budget(0, 1 << 20, {}), "local s = 'x' while true do s = s .. s end",
         "script stopped: memory limit reached"},
        {"time", Budget(0, 0, std::chrono::milliseconds(5)), "while true do end", "script stopped: time limit reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = ScriptState();
        LuaConfig::Budget budget = c.budget;
        if (budget.bytes != 0) budget.bytes += config->GetStateData().bytesInUse;
        config->SetCallBudget(budget);
        const std::string script = std::string("caught = not pcall(function() ") + c.runaway +
                                   " end) for i = 1, 1000 do local t = {} end reached = true";
        db::CaptureSink capture;
        EXPECT_FALSE(config->RunString(script.c_str()));
        EXPECT_NE(config->GetLastError().find(c.line), std::string::npos) << config->GetLastError();
        EXPECT_EQ(config->GetType("reached"), LuaConfig::TypeNil);
        // Past the call the state is its own again: no hook, no limit.
        EXPECT_EQ(config->GetStateData().budgetDepth, 0);
        config->SetCallBudget({});
        EXPECT_EQ(lua_gethook(config->GetState()), nullptr);
        EXPECT_TRUE(config->RunString("local s = 'x' for i = 1, 22 do s = s .. s end for i = 1, 300000 do end"));
    }
}

// An allocation refused inside a bound function would unwind its C++
// frames: native code takes the state past the bytes (up to twice them),
// and the script stops at its own next allocation.
TEST(LuaBudget, NativeCodeIsNeverUnwoundByTheBytes)
{
    auto config = ScriptState();
    LuaBinding::StaticBind(*config, kBudgetRawFunctions, 1);
    const size_t held = config->GetStateData().bytesInUse;
    config->SetCallBudget(Budget(0, held + (256 << 10), {}));
    db::CaptureSink capture;
    EXPECT_FALSE(config->RunString("local a = block(200 * 1024) local b = block(100 * 1024) local t = {} after = 1"));
    EXPECT_TRUE(g_madeWhole) << "the second block went past the bytes inside the function";
    EXPECT_EQ(config->GetLastError(), "script stopped: memory limit reached");
    EXPECT_EQ(config->GetType("after"), LuaConfig::TypeNil);
    EXPECT_EQ(config->GetStateData().nativeDepth, 0);
    // Twice the bytes is where native code is refused too.
    EXPECT_FALSE(config->RunString("local a = block(600 * 1024)"));
    EXPECT_FALSE(g_madeWhole);
    EXPECT_EQ(config->GetLastError(), "script stopped: memory limit reached");
    EXPECT_EQ(config->GetStateData().nativeDepth, 0) << "the refused function's count is put back";
}

} // namespace
