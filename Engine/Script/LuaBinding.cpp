#include "Engine/Script/LuaBinding.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaInternal.h"
#include "Engine/Win/Format.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// How a C++ failure becomes a Lua error without a longjmp across C++ frames:
// the guard runs the bound code in a try block whose frame owns nothing that
// needs destroying; a caught exception's text is copied into the state's
// StateData (owned by the LuaConfig, not by any frame); once the try block
// is left, the trampoline pushes that text and calls lua_error from a frame
// that holds only plain values.

namespace {

struct BindingBox {
    LuaBinding::ObjInternalBase* binding;
};

// The state of the bound call in progress on this thread (GetContext). A
// guard puts the outer call's state back when it returns; a raw function's
// Lua error skips that, so the entries from C++ into Lua (RunString, data
// files, protected calls) put back what they found when they return, and a
// config being destroyed clears a context of its own.
thread_local lua_State* t_context = nullptr;

void NoteGuardError(lua_State* state, const char* text, std::exception_ptr fatal) noexcept
{
    LuaConfig* config = LuaConfig::GetLC(state);
    if (config == nullptr) return;
    try {
        config->GetStateData().guardError = text ? text : "";
        if (fatal) config->SetPendingFatal(std::move(fatal));
    } catch (...) {
        // Out of memory while copying: the generic text below is used.
    }
}

// Pushes the noted text (or a generic one) and clears it.
void PushGuardError(lua_State* state)
{
    LuaConfig* config = LuaConfig::GetLC(state);
    if (config == nullptr || config->GetStateData().guardError.empty()) {
        lua_pushstring(state, "C++ exception in a bound function");
        return;
    }
    std::string& text = config->GetStateData().guardError;
    lua_pushlstring(state, text.data(), text.size());
    text.clear();
}

// Counts the native code running for the state's budget (LuaBudget.h). A
// raw function's Lua error skips the decrement; the budget scope the call
// runs in puts the count back when it ends.
int* NativeDepth(lua_State* state)
{
    LuaConfig* config = LuaConfig::GetLC(state);
    return config != nullptr ? &config->GetStateData().nativeDepth : nullptr;
}

// Runs call(state) and reports whether it returned normally. Nothing with a
// destructor lives in this frame, so a Lua error raised inside call (by a raw
// function) may pass through it.
template <class Call>
bool CallGuarded(lua_State* state, Call& call)
{
    int* const depth = NativeDepth(state);
    if (depth != nullptr) ++*depth;
    try {
        call(state);
        if (depth != nullptr) --*depth;
        return true;
    } catch (const db::FatalError& error) {
        NoteGuardError(state, error.what(), std::current_exception());
    } catch (const std::exception& error) {
        NoteGuardError(state, error.what(), nullptr);
    } catch (...) {
        NoteGuardError(state, "unknown C++ exception in a bound function", nullptr);
    }
    if (depth != nullptr) --*depth;
    return false;
}

int BindingTrampoline(lua_State* state)
{
    auto* box = static_cast<BindingBox*>(lua_touserdata(state, lua_upvalueindex(1)));
    if (box == nullptr || box->binding == nullptr) {
        lua_pushstring(state, "call of a bound function that no longer exists");
        return lua_error(state);
    }
    LuaBinding::ObjInternalBase* binding = box->binding;
    int results = 0;
    auto call = [binding, &results](lua_State* s) { results = binding->Call(s); };
    lua_State* const outer = t_context;
    t_context = state;
    const bool returned = CallGuarded(state, call);
    t_context = outer;
    if (!returned) {
        PushGuardError(state);
        return lua_error(state);
    }
    return results;
}

// The guarded raw function sits in the closure's last upvalue, after the
// function's own upvalues.
int RawTrampoline(lua_State* state)
{
    int upvalues = 0; // upvalues past the closure's read as none
    while (!lua_isnone(state, lua_upvalueindex(upvalues + 1))) ++upvalues;
    LuaCFunction function = nullptr;
    if (upvalues > 0) {
        const void* box = lua_touserdata(state, lua_upvalueindex(upvalues));
        if (box != nullptr) std::memcpy(&function, box, sizeof function);
    }
    if (function == nullptr) {
        lua_pushstring(state, "guarded function without a target");
        return lua_error(state);
    }
    int results = 0;
    auto call = [function, &results](lua_State* s) { results = function(s); };
    lua_State* const outer = t_context;
    t_context = state;
    const bool returned = CallGuarded(state, call);
    t_context = outer;
    if (!returned) {
        PushGuardError(state);
        return lua_error(state);
    }
    return results;
}

// The raw function behind a guarded closure at index, or null.
LuaCFunction GuardedTarget(lua_State* state, int index)
{
    if (index < 0) index = lua_gettop(state) + index + 1;
    if (lua_tocfunction(state, index) != RawTrampoline) return nullptr;
    int count = 0;
    while (lua_getupvalue(state, index, count + 1) != nullptr) {
        lua_pop(state, 1);
        ++count;
    }
    if (count == 0) return nullptr;
    lua_getupvalue(state, index, count);
    LuaCFunction function = nullptr;
    if (const void* box = lua_touserdata(state, -1)) std::memcpy(&function, box, sizeof function);
    lua_pop(state, 1);
    return function;
}

} // namespace

namespace LuaScript {

lua_State* SwapCallContext(lua_State* state)
{
    lua_State* const previous = t_context;
    t_context = state;
    return previous;
}

void ForgetCallContext(const LuaConfig& config)
{
    if (t_context != nullptr && LuaConfig::GetLC(t_context) == &config) t_context = nullptr;
}

void PushGuardedFunction(lua_State* state, LuaCFunction function, int upvalueCount)
{
    void* box = lua_newuserdata(state, sizeof function);
    std::memcpy(box, &function, sizeof function);
    lua_pushcclosure(state, RawTrampoline, upvalueCount + 1);
}

bool IsInsideGuard(lua_State* state)
{
    lua_Debug info;
    if (!lua_getstack(state, 0, &info)) return false;
    if (!lua_getinfo(state, "f", &info)) return false;
    const lua_CFunction running = lua_tocfunction(state, -1);
    lua_pop(state, 1);
    return running == BindingTrampoline || running == RawTrampoline;
}

} // namespace LuaScript

namespace LuaBinding {

lua_State* GetContext()
{
    return t_context;
}

// --- Exception ------------------------------------------------------------

void Exception::ThrowInvalidParameters(int index, const char* typeName, const char* functionName)
{
    throw Exception(Win::Format("Invalid parameter %d in call to '%s': %s expected", index,
                                functionName ? functionName : "?", typeName ? typeName : "?"));
}

void Exception::ThrowInvalidStackOnReturn(int before, int expected, int after)
{
    throw Exception(Win::Format("Invalid stack on return: top %d before the call, %d result(s) expected, top %d after",
                                before, expected, after));
}

void Exception::ThrowMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Win::VFormat(format ? format : "", args);
    va_end(args);
    throw Exception(text);
}

// --- ObjInternalBase -------------------------------------------------------

ObjInternalBase::ObjInternalBase(LuaConfig* config, const char* name) : m_config(config), m_name(name ? name : "")
{
    if (m_config == nullptr || m_name.empty()) {
        m_config = nullptr;
        return;
    }
    lua_State* L = m_config->GetState();
    lua_pushstring(L, m_name.c_str());
    auto* box = static_cast<BindingBox*>(lua_newuserdata(L, sizeof(BindingBox)));
    box->binding = this;
    lua_pushvalue(L, -1);
    m_boxRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcclosure(L, BindingTrampoline, 1);
    lua_rawset(L, LUA_GLOBALSINDEX);
    m_config->AttachBinding(this);
    m_config->NotifyRegistered(m_name.c_str());
}

ObjInternalBase::~ObjInternalBase()
{
    if (m_config == nullptr) return;
    lua_State* L = m_config->GetState();
    const int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_boxRef);
    auto* box = static_cast<BindingBox*>(lua_touserdata(L, -1));
    if (box != nullptr) box->binding = nullptr;
    bool cleared = false;
    // Remove the global only while it is still this binding's closure.
    lua_pushstring(L, m_name.c_str());
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_tocfunction(L, -1) == BindingTrampoline && lua_getupvalue(L, -1, 1) != nullptr) {
        if (lua_rawequal(L, -1, base + 1)) {
            lua_pushstring(L, m_name.c_str());
            lua_pushnil(L);
            lua_rawset(L, LUA_GLOBALSINDEX);
            cleared = true;
        }
    }
    lua_settop(L, base);
    luaL_unref(L, LUA_REGISTRYINDEX, m_boxRef);
    m_config->DetachBinding(this);
    if (cleared) m_config->NotifyCleared(m_name.c_str());
}

void ObjInternalBase::DetachFromConfig()
{
    m_config = nullptr;
    m_boxRef = -1;
}

void ObjInternalBase::CheckArgs(lua_State* state, int count) const
{
    const int given = lua_gettop(state);
    if (given != count)
        throw Exception(Win::Format("Invalid number of arguments in call to '%s': %d expected, %d given",
                                    m_name.c_str(), count, given));
}

// --- Raw function tables ---------------------------------------------------

void StaticBind(LuaConfig& config, const StaticBound* table, size_t count)
{
    if (table == nullptr) return;
    lua_State* L = config.GetState();
    for (size_t i = 0; i < count; ++i) {
        if (table[i].name == nullptr || table[i].function == nullptr) continue;
        lua_pushstring(L, table[i].name);
        LuaScript::PushGuardedFunction(L, table[i].function, 0);
        lua_rawset(L, LUA_GLOBALSINDEX);
        config.NotifyRegistered(table[i].name);
    }
}

void StaticClear(LuaConfig& config, const StaticBound* table, size_t count)
{
    if (table == nullptr) return;
    lua_State* L = config.GetState();
    const int base = lua_gettop(L);
    for (size_t i = 0; i < count; ++i) {
        if (table[i].name == nullptr) continue;
        lua_pushstring(L, table[i].name);
        lua_rawget(L, LUA_GLOBALSINDEX);
        const bool ours = GuardedTarget(L, -1) == table[i].function;
        if (ours) {
            lua_pushstring(L, table[i].name);
            lua_pushnil(L);
            lua_rawset(L, LUA_GLOBALSINDEX);
        }
        lua_settop(L, base);
        if (ours) config.NotifyCleared(table[i].name);
    }
}

} // namespace LuaBinding

void luax_print(lua_State* state, const char* text)
{
    if (LuaConfig* config = LuaConfig::GetLC(state)) {
        config->Print(text);
        return;
    }
    dbTracef("LUA -- %s", text ? text : "");
}

void luax_error(lua_State* state, bool withPosition, const char* format, ...)
{
    {
        va_list args;
        va_start(args, format);
        std::string text = Win::VFormat(format ? format : "", args);
        va_end(args);
        if (withPosition) {
            luaL_where(state, 1);
            text.insert(0, lua_tostring(state, -1));
            lua_pop(state, 1);
        }
        lua_Debug info;
        if (!lua_getstack(state, 0, &info) || LuaScript::IsInsideGuard(state)) throw LuaBinding::Exception(text);
        lua_pushlstring(state, text.data(), text.size());
    } // the text is gone before the longjmp
    lua_error(state);
    std::abort(); // lua_error does not return
}
