#pragma once
// Budgets of script runs: what one entry from C++ into a state's scripts (a
// data file, one call of a mission script) may spend before it is stopped,
// so that a hostile or broken script ends with a line and never with the
// program.
//
// A LuaBudgetScope holds a LuaConfig's state to a LuaConfig::Budget from its
// construction to End (or its destruction). Each limit is off at 0:
//   - instructions: a count hook on the running thread (inherited by the
//     coroutines it starts) stops the run after that many instructions;
//   - bytes: the counting allocator refuses to let the state hold more;
//   - time: the wall clock, read by the count hook every
//     LuaScript::kHookInterval instructions and by the allocator on every
//     growth, so that long work the interpreter does in C between two hooks
//     (interning strings that share a hash chain, concatenating) stops
//     promptly too.
// The run past a limit fails with a Lua error and stays failed: every later
// hook raises it again and, past the bytes or the time, so does every
// allocation, so a script's own pcall cannot go on with it. StopLine names the
// limit: "<what> stopped: instruction limit reached", "... time limit
// reached" or "... memory limit reached" (a refused allocation surfaces as
// Lua's "not enough memory"; Explain puts the line in its place).
//
// While the budget is in force only protected calls (lua_pcall, lua_resume,
// luaL_loadbuffer) may allocate in the state: an allocation refused outside
// one is an error no one catches, which ends the program. So the caller
// pushes what the call needs, opens the scope, calls, and Ends the scope
// before it reads (or converts) the error.
//
// Native code bound into the state (the guards of LuaBinding) runs with the
// state past the bytes up to twice them, and without the clock in its
// allocations: an allocation failing there would unwind C++ frames. The
// interpreter stops at its next allocation or hook once the native code has
// returned.
//
// Scopes nest (a data file loaded during a mission script's call): the inner
// one holds to the tighter of each limit, and the instructions it ran count
// for the outer one afterwards. A budget with no limit at all, opened while
// none is in force, does nothing. Main thread of the state only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/Script/LuaConfig.h"

struct lua_Debug;

class LuaBudgetScope {
public:
    // `running` is the thread the call runs on: config's state or one of its
    // coroutines.
    LuaBudgetScope(LuaConfig& config, lua_State* running, const LuaConfig::Budget& budget);
    ~LuaBudgetScope() { End(); }
    LuaBudgetScope(const LuaBudgetScope&) = delete;
    LuaBudgetScope& operator=(const LuaBudgetScope&) = delete;

    // Puts back the limits and the hook there were before; a second call
    // does nothing.
    void End();
    // The line of the limit the run went past ("" when it went past none);
    // also after End.
    std::string StopLine() const;
    // What a failed call reports: its message, or the stop line when a limit
    // stopped the run and the message does not say so.
    std::string Explain(const char* message) const;

private:
    LuaConfig::StateData& m_data;
    lua_State* m_running;
    bool m_active = false;
    // What the scope replaced, put back by End.
    void (*m_hook)(lua_State*, lua_Debug*) = nullptr;
    int m_hookMask = 0;
    int m_hookCount = 0;
    int m_budgetDepth = 0;
    size_t m_byteLimit = 0;
    uint64_t m_instructions = 0;
    uint64_t m_instructionLimit = 0;
    bool m_hasDeadline = false;
    std::chrono::steady_clock::time_point m_deadline;
    const char* m_what = nullptr;
    int m_stop = 0;
    int m_nativeDepth = 0;
    // The run's own outcome, kept past End.
    const char* m_runWhat = "script";
    int m_runStop = 0;
};
