/*
 * Holds a Lua state to limits on instructions, bytes and time for as long as a scope is open. The
 * constructor saves the limit fields of the shared StateData, writes the run's own and installs a
 * count hook. From then on the hook checks instructions and clock, and the allocator asks
 * BudgetAllowsGrowth before a block grows. The first check to trip records its reason in
 * StateData::stop, from which the scope words its message. End writes the saved fields back, so
 * nested scopes have to end in the reverse order of their opening.
 */
#include "Engine/Script/LuaBudget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Engine/Script/LuaInternal.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

using Stop = LuaConfig::StateData::Stop;
using Clock = std::chrono::steady_clock;

const char* StopText(Stop stop)
{
    switch (stop) {
    case Stop::Instructions: return "instruction limit reached";
    case Stop::Time: return "time limit reached";
    case Stop::Memory: return "memory limit reached";
    case Stop::None: break;
    }
    return "";
}

void NoteStop(LuaConfig::StateData& data, Stop stop)
{
    // The first limit to trip is kept: a refusal that follows while the run unwinds must not
    // change the reported reason.
    if (data.stop == Stop::None) data.stop = stop;
}

void BudgetHook(lua_State* state, lua_Debug*)
{
    LuaConfig* config = LuaConfig::GetLC(state);
    if (config == nullptr) return;
    LuaConfig::StateData& data = config->GetStateData();
    if (data.budgetDepth == 0) return; // a coroutine made under a budget, run without one
    // The count moves in whole hook intervals, so a limit is noticed at the first multiple at or
    // past it: were the interval 1000, a limit of 2500 would stop the run at 3000.
    data.instructions += LuaScript::kHookInterval;
    Stop stop = Stop::None;
    if (data.instructionLimit != 0 && data.instructions >= data.instructionLimit)
        stop = Stop::Instructions;
    else if (data.hasDeadline && Clock::now() >= data.deadline)
        stop = Stop::Time;
    if (stop == Stop::None) return;
    NoteStop(data, stop);
    // Does not return. The wording has to match StopLine, because Explain searches the message for
    // that line.
    luaL_error(state, "%s stopped: %s", data.budgetWhat, StopText(stop));
}

} // namespace

namespace LuaScript {

bool BudgetAllowsGrowth(LuaConfig::StateData& data, size_t oldSize, size_t newSize)
{
    if (data.budgetDepth == 0 || newSize <= oldSize) return true;
    if (data.byteLimit != 0) {
        size_t limit = data.byteLimit;
        // Doubling saturates at SIZE_MAX instead of wrapping round to a small limit.
        if (data.nativeDepth > 0) limit = limit > SIZE_MAX / 2 ? SIZE_MAX : limit * 2;
        // bytesInUse still includes the old block, so the subtraction gives what the other blocks
        // hold, and comparing with the room left avoids an overflowing sum. With a limit of 1000
        // and 900 in use, a block of 100 may grow to 200 but not to 250.
        if (data.bytesInUse - oldSize > limit || newSize > limit - (data.bytesInUse - oldSize)) {
            NoteStop(data, Stop::Memory);
            return false;
        }
    }
    if (data.nativeDepth == 0) {
        // A run that went past its bytes stays stopped, even when it caught
        // the error and let go of them: its next growth is refused too.
        if (data.stop == Stop::Memory) return false;
        // Once past the time every growth is refused: a run that went past
        // it inside one long C operation stops at its next allocation.
        if (data.stop == Stop::Time || (data.hasDeadline && Clock::now() >= data.deadline)) {
            NoteStop(data, Stop::Time);
            return false;
        }
    }
    return true;
}

} // namespace LuaScript

LuaBudgetScope::LuaBudgetScope(LuaConfig& config, lua_State* running, const LuaConfig::Budget& budget)
    : m_data(config.GetStateData()), m_running(running)
{
    LuaConfig::StateData& data = m_data;
    const bool limits = budget.instructions != 0 || budget.bytes != 0 || budget.time.count() > 0;
    // Under an outer budget even one without limits opens, since the run still needs nativeDepth
    // at 0 and a stop reason of its own.
    if (!limits && data.budgetDepth == 0) return;
    m_active = true;
    m_hook = lua_gethook(running);
    m_hookMask = lua_gethookmask(running);
    m_hookCount = lua_gethookcount(running);
    m_budgetDepth = data.budgetDepth;
    m_byteLimit = data.byteLimit;
    m_instructions = data.instructions;
    m_instructionLimit = data.instructionLimit;
    m_hasDeadline = data.hasDeadline;
    m_deadline = data.deadline;
    m_what = data.budgetWhat;
    m_stop = static_cast<int>(data.stop);
    m_nativeDepth = data.nativeDepth;

    const bool nested = data.budgetDepth > 0;
    if (budget.bytes != 0) data.byteLimit = data.byteLimit != 0 ? std::min(data.byteLimit, budget.bytes) : budget.bytes;
    uint64_t instructionLimit = budget.instructions;
    if (nested && data.instructionLimit != 0) {
        // What the outer run has left, at least one hook's worth.
        const uint64_t left = data.instructions < data.instructionLimit ? data.instructionLimit - data.instructions : 1;
        instructionLimit = instructionLimit != 0 ? std::min(instructionLimit, left) : left;
    }
    data.instructions = 0;
    data.instructionLimit = instructionLimit;
    if (budget.time.count() > 0) {
        const Clock::time_point deadline = Clock::now() + budget.time;
        // The deadline is a point in time, so an outer one carries over unchanged, unlike the
        // instruction count, which restarts at 0.
        data.deadline = data.hasDeadline ? std::min(data.deadline, deadline) : deadline;
        data.hasDeadline = true;
    }
    data.budgetWhat = budget.what != nullptr ? budget.what : "script";
    data.stop = Stop::None;
    // Native frames below this call are not unwound by its errors: the
    // call's own allocations are held to the budget.
    data.nativeDepth = 0;
    ++data.budgetDepth;
    lua_sethook(running, BudgetHook, LUA_MASKCOUNT, LuaScript::kHookInterval);
}

void LuaBudgetScope::End()
{
    if (!m_active) return;
    m_active = false;
    LuaConfig::StateData& data = m_data;
    // The outcome is copied out before the outer run's values overwrite these fields; StopLine
    // reads the copies from here on.
    m_runWhat = data.budgetWhat;
    m_runStop = static_cast<int>(data.stop);
    lua_sethook(m_running, m_hook, m_hookMask, m_hookCount);
    const uint64_t ran = data.instructions;
    data.budgetDepth = m_budgetDepth;
    data.byteLimit = m_byteLimit;
    // An outer run at 4000 whose inner run took 3000 goes on at 7000, and its next hook compares
    // that with its own limit.
    data.instructions = m_instructions + ran;
    data.instructionLimit = m_instructionLimit;
    data.hasDeadline = m_hasDeadline;
    data.deadline = m_deadline;
    data.budgetWhat = m_what;
    data.stop = static_cast<Stop>(m_stop);
    data.nativeDepth = m_nativeDepth;
}

std::string LuaBudgetScope::StopLine() const
{
    const Stop stop = m_active ? m_data.stop : static_cast<Stop>(m_runStop);
    if (stop == Stop::None) return {};
    const char* what = m_active ? m_data.budgetWhat : m_runWhat;
    return std::string(what) + " stopped: " + StopText(stop);
}

std::string LuaBudgetScope::Explain(const char* message) const
{
    const std::string line = StopLine();
    if (line.empty()) return message != nullptr ? message : "(error object is not a string)";
    if (message != nullptr && std::strstr(message, line.c_str()) != nullptr) return message;
    return line;
}
