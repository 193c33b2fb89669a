#pragma once
// Native functions bound into a LuaConfig.
//
// Each ObjInternalBase makes its name a global function of the state. The
// Lua side is a C closure whose upvalue points at the object; calling it runs
// the object's Call inside a guard that catches every C++ exception, copies
// its text, leaves the try block and only then raises the Lua error, so no
// longjmp ever crosses a live C++ frame. A LuaBinding::Exception (or any
// std::exception) thrown by Call becomes a Lua error of the calling script
// with exactly the exception's text. A db::FatalError is turned into a Lua
// error too (it cannot cross the interpreter) and is re-raised by
// LuaConfig::RunString once the script has unwound.
//
// Call must not raise Lua errors itself (lua_error, luaL_check*...) while it
// holds C++ objects that need destroying: throw LuaBinding::Exception
// instead.
//
// Lifetime: destroying the object removes its global (if it still holds this
// binding) and cuts the closure off from it; a script that kept the function
// gets a Lua error when it calls it. When the LuaConfig goes first, its
// bindings are detached and their destruction touches nothing.
#include <cstdarg>
#include <memory>
#include <stdexcept>
#include <string>

#include "Engine/Script/LuaConfig.h"

namespace LuaBinding {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // "Invalid parameter <index> in call to '<function>': <type> expected"
    [[noreturn]] static void ThrowInvalidParameters(int index, const char* typeName, const char* functionName);
    // "Invalid stack on return: top <before> before the call, <expected>
    //  result(s) expected, top <after> after"
    [[noreturn]] static void ThrowInvalidStackOnReturn(int before, int expected, int after);
    // Formats through Win::VFormat (Windows printf rules).
    [[noreturn]] static void ThrowMessage(const char* format, ...);
};

class ObjInternalBase {
public:
    // Makes name a global function of config's state (replacing what the
    // global held). config may be null: the object then binds nothing.
    ObjInternalBase(LuaConfig* config, const char* name);
    virtual ~ObjInternalBase();
    ObjInternalBase(const ObjInternalBase&) = delete;
    ObjInternalBase& operator=(const ObjInternalBase&) = delete;

    // Runs the bound function with the script's arguments on the stack and
    // returns the number of results it pushed.
    virtual int Call(lua_State* state) = 0;

    const char* FunctionName() const { return m_name.c_str(); }
    LuaConfig* GetConfig() const { return m_config; }

    // Throws Exception unless the call has exactly count arguments:
    // "Invalid number of arguments in call to '<function>': <count> expected,
    //  <given> given"
    void CheckArgs(lua_State* state, int count) const;

    // The config is being destroyed: forget it. Internal.
    void DetachFromConfig();

private:
    LuaConfig* m_config;
    std::string m_name;
    int m_boxRef = -1; // registry reference of the box the closure points through
};

// A shared handle to one binding: copies refer to the same binding, which is
// destroyed with the last of them.
class Obj {
public:
    Obj() = default;
    // Takes ownership of a binding made with new.
    explicit Obj(ObjInternalBase* binding) : m_binding(binding) {}
    explicit Obj(std::unique_ptr<ObjInternalBase> binding) : m_binding(std::move(binding)) {}

    ObjInternalBase* Get() const { return m_binding.get(); }
    explicit operator bool() const { return m_binding != nullptr; }
    void Reset() { m_binding.reset(); }

private:
    std::shared_ptr<ObjInternalBase> m_binding;
};

// The Lua state of the bound call in progress (the coroutine a script runs
// in, which may not be its config's main state); null outside a call.
lua_State* GetContext();

// One entry of a table of raw C functions.
struct StaticBound {
    const char* name;
    LuaCFunction function;
};

// Makes each name a global of config's state calling its function. The
// functions run in the same guard as bindings, so a C++ exception thrown by
// one becomes a Lua error; they may also raise Lua errors themselves in the
// usual way (with no live C++ objects).
void StaticBind(LuaConfig& config, const StaticBound* table, size_t count);
// Removes those globals again (each only while it still holds the bound
// function).
void StaticClear(LuaConfig& config, const StaticBound* table, size_t count);

} // namespace LuaBinding

// Raises a script error with the formatted text (Windows printf rules); when
// withPosition is set the text is prefixed with the script position of the
// caller ("chunk:line: "), as luaL_error does. It never returns:
//   - inside a function bound through this library (ObjInternalBase,
//     StaticBind, BindVar, the libraries' raw functions) it throws
//     LuaBinding::Exception, which the binding's guard turns into the Lua
//     error once the C++ frames are gone;
//   - inside any other C function called by Lua it raises the Lua error
//     directly (lua_error): call it there only where no C++ object awaits
//     destruction, and never from inside a catch block (copy the text, leave
//     the block, then call);
//   - with no Lua function running (plain C++ code) it throws
//     LuaBinding::Exception to the caller.
// Prints text through the print of state's config (LuaConfig::SetOnPrint);
// a state without a config traces "LUA -- <text>".
void luax_print(lua_State* state, const char* text);

[[noreturn]] void luax_error(lua_State* state, bool withPosition, const char* format, ...);
