#pragma once
// Shared inner workings of the script library's sources. Not for other
// folders.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/Script/LuaConfig.h"

// Bookkeeping of one state, reached from Lua through the allocator's
// user pointer (so also from coroutines of the state).
struct LuaConfig::StateData {
    LuaConfig* owner = nullptr;
    size_t bytesInUse = 0;
    std::string guardError; // text of a C++ exception caught by a binding's guard

    // The budget in force (LuaBudgetScope); the allocator and the count hook
    // read it. Nothing is limited while budgetDepth is 0.
    enum class Stop { None, Instructions, Time, Memory };
    int budgetDepth = 0;           // budget scopes open
    size_t byteLimit = 0;          // the most the state may hold; 0: no limit
    uint64_t instructions = 0;     // counted while a budget is in force
    uint64_t instructionLimit = 0; // 0: no limit
    bool hasDeadline = false;
    std::chrono::steady_clock::time_point deadline;
    const char* budgetWhat = "script"; // names the runner in the stop line
    Stop stop = Stop::None;            // the first limit the run went past
    // Native code bound into the state (a binding's guard) is running: an
    // allocation refused there would unwind its C++ frames, so the budget
    // lets it go further (see LuaBudget.h).
    int nativeDepth = 0;
};

namespace LuaScript {

// Instructions between two calls of a budget's count hook, which also reads
// the clock: small, so that instructions doing long work in C (comparing
// long strings) cannot carry a run far past its time.
constexpr int kHookInterval = 100;

// Whether the allocator may grow the state by the difference of the sizes
// under the budget in force; notes the limit that refuses (StateData::stop).
bool BudgetAllowsGrowth(LuaConfig::StateData& data, size_t oldSize, size_t newSize);

// Shortest of %.15g, %.16g, %.17g that reads back (strtod) as the same
// double; "inf", "-inf", "nan" for the others.
std::string FormatNumber(double value);
// True when name is the canonical text of a finite number (FormatNumber of
// what it reads as), with that number in value.
bool ParseNumericName(const char* name, double& value);

// Pushes the key a name addresses: the number for a numeric name, else the
// string.
void PushKey(lua_State* state, const char* name);
// Pushes the value under name in the table at index tableIndex (raw), with
// the string fallback of numeric names.
void PushRawValue(lua_State* state, int tableIndex, const char* name);

int TypeCode(int luaType);

// Pushes a closure calling function under the guard (C++ exceptions become
// Lua errors). The closure's upvalues are the upvalueCount values on top of
// the stack (popped), followed by the guard's own; function sees them at
// lua_upvalueindex(1..upvalueCount).
void PushGuardedFunction(lua_State* state, LuaCFunction function, int upvalueCount);
// True when the function running at the top of state's call stack is one of
// the guards (ObjInternalBase closures or guarded raw functions).
bool IsInsideGuard(lua_State* state);

// Sets the state GetContext answers and returns the one it answered before.
lua_State* SwapCallContext(lua_State* state);
// Clears the call context when it is a state of config (which is closing).
void ForgetCallContext(const LuaConfig& config);

// Puts the call context back when an entry from C++ into Lua returns.
class CallContextGuard {
public:
    CallContextGuard() : m_saved(SwapCallContext(nullptr)) { SwapCallContext(m_saved); }
    ~CallContextGuard() { SwapCallContext(m_saved); }
    CallContextGuard(const CallContextGuard&) = delete;
    CallContextGuard& operator=(const CallContextGuard&) = delete;

private:
    lua_State* m_saved;
};

// Runs a C function under lua_pcall with the given arguments already pushed;
// on failure returns false with the message in error (and the stack back at
// the height it had before the arguments were pushed).
bool ProtectedCall(lua_State* state, LuaCFunction function, int argCount, int resultCount, std::string& error);

} // namespace LuaScript
