#pragma once
// Shared inner workings of the script library's sources. Not for other
// folders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/Script/LuaConfig.h"

// Bookkeeping of one state, reached from Lua through the allocator's
// user pointer (so also from coroutines of the state).
struct LuaConfig::StateData {
    LuaConfig* owner = nullptr;
    size_t bytesInUse = 0;
    size_t byteLimit = 0;          // 0: no limit
    uint64_t instructions = 0;     // counted while a limit is set
    uint64_t instructionLimit = 0; // 0: no limit
    std::string guardError;        // text of a C++ exception caught by a binding's guard
};

namespace LuaScript {

// Instructions between two calls of the count hook.
constexpr int kHookInterval = 1000;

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
