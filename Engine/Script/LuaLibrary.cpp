/*
 * Keeps the process-wide table from names to LuaLibrary objects and supplies the libraries it
 * holds from the start: wrappers around four of Lua's own libraries, and a pair of traceback
 * functions. LuaLibMan resolves a name to a library, whose Register and Unregister then work on
 * the state of the config passed in, so one object serves several configs. Apart from that table,
 * the base class keeps bindings per config; the libraries defined here bind without using that
 * store.
 */
#include "Engine/Script/LuaLibrary.h"

#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaInternal.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// --- LuaLibrary -----------------------------------------------------------

struct LuaLibrary::BindingStore {
    // Keyed by the config's address alone, so entries have to be cleared before the config dies:
    // another config created at the same address would take over the leftovers.
    std::map<const LuaConfig*, std::vector<LuaBinding::Obj>> bindings;
};

// Constructor and destructor are defined here because the unique_ptr member needs BindingStore
// complete, and the header only declares it.
LuaLibrary::LuaLibrary() = default;
LuaLibrary::~LuaLibrary() = default;

void LuaLibrary::StoreLuaBindingObj(LuaConfig& config, const LuaBinding::Obj& obj)
{
    if (!m_store) m_store = std::make_unique<BindingStore>();
    m_store->bindings[&config].push_back(obj);
}

void LuaLibrary::ClearLuaBindingObj(LuaConfig& config)
{
    if (!m_store) return;
    const auto it = m_store->bindings.find(&config);
    if (it == m_store->bindings.end()) return;
    // Taken out of the store first: a binding's destruction must not find
    // itself half removed.
    std::vector<LuaBinding::Obj> released = std::move(it->second);
    m_store->bindings.erase(it);
    while (!released.empty()) released.pop_back(); // newest first
}

size_t LuaLibrary::GetStoredBindingCount(const LuaConfig& config) const
{
    if (!m_store) return 0;
    const auto it = m_store->bindings.find(&config);
    return it == m_store->bindings.end() ? 0 : it->second.size();
}

// --- Libraries of this library -----------------------------------------------

namespace {

// One of Lua's standard libraries, opened under its global name.
class StandardLibrary final : public LuaLibrary {
public:
    // Keeps the name pointer without copying the text, so it must outlive the object; the string
    // literals of lualib.h do.
    StandardLibrary(LuaCFunction open, const char* globalName) : m_open(open), m_globalName(globalName) {}

    bool Register(LuaConfig& config) override
    {
        lua_State* L = config.GetState();
        std::string error;
        // The open function takes the library's name as its one argument. Its result is dropped,
        // since opening already sets the global.
        lua_pushstring(L, m_globalName);
        if (!LuaScript::ProtectedCall(L, m_open, 1, 0, error)) {
            dbTracef("LUA -- cannot open the %s library: %s", m_globalName, error.c_str());
            return false;
        }
        return true;
    }

    bool Unregister(LuaConfig& config) override
    {
        lua_State* L = config.GetState();
        const int base = lua_gettop(L);
        lua_pushstring(L, m_globalName);
        lua_pushnil(L);
        // A raw set, so a metatable on the globals table can neither intercept nor refuse the
        // removal.
        lua_rawset(L, LUA_GLOBALSINDEX);
        // luaL_register remembers opened libraries in the registry's _LOADED.
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        // If the old table stayed in _LOADED, luaL_register would refill it on a later Register
        // without setting the global again, leaving the name nil.
        if (lua_istable(L, -1)) {
            lua_pushstring(L, m_globalName);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_settop(L, base);
        if (m_open == luaopen_string) {
            // The string methods ("x"):rep() live in the strings' metatable.
            lua_pushstring(L, "");
            lua_pushnil(L);
            // All strings of a state share one metatable, so clearing it through any string value
            // removes the methods from every string.
            lua_setmetatable(L, -2);
            lua_settop(L, base);
        }
        return true;
    }

private:
    LuaCFunction m_open;
    const char* m_globalName;
};

// "stack traceback:" and one line per level above the calling function.
std::string BuildTraceback(lua_State* state, const char* message)
{
    std::string text;
    if (message != nullptr) {
        text = message;
        text += '\n';
    }
    text += "stack traceback:";
    lua_Debug info;
    for (int level = 1; lua_getstack(state, level, &info); ++level) {
        if (!lua_getinfo(state, "Sln", &info)) break;
        text += "\n\t";
        text += info.short_src;
        // currentline is -1 where no line is known, as in C functions; the number is then left
        // out.
        if (info.currentline > 0) text += ":" + std::to_string(info.currentline);
        text += ": ";
        if (*info.namewhat != '\0')
            text += std::string("in function '") + (info.name ? info.name : "?") + "'";
        else if (*info.what == 'm')
            text += "in main chunk";
        else if (*info.what == 'C')
            text += "?";
        else
            text += std::string("in function <") + info.short_src + ":" + std::to_string(info.linedefined) + ">";
    }
    return text;
}

int DebuggerTraceback(lua_State* state)
{
    // lua_isstring also accepts numbers, which lua_tostring converts in place. A missing argument
    // or one of another type gives a traceback without a message line.
    const char* message = lua_isstring(state, 1) ? lua_tostring(state, 1) : nullptr;
    const std::string text = BuildTraceback(state, message);
    lua_pushlstring(state, text.data(), text.size());
    return 1;
}

int DebuggerPrintTraceback(lua_State* state)
{
    const char* message = lua_isstring(state, 1) ? lua_tostring(state, 1) : nullptr;
    dbTracef("LUA -- %s", BuildTraceback(state, message).c_str());
    return 0;
}

const LuaBinding::StaticBound kDebuggerFunctions[] = {
    {"Debugger_Traceback", DebuggerTraceback},
    {"Debugger_PrintTraceback", DebuggerPrintTraceback},
};

class DebuggerLibrary final : public LuaLibrary {
public:
    bool Register(LuaConfig& config) override
    {
        LuaBinding::StaticBind(config, kDebuggerFunctions, std::size(kDebuggerFunctions));
        return true;
    }
    bool Unregister(LuaConfig& config) override
    {
        LuaBinding::StaticClear(config, kDebuggerFunctions, std::size(kDebuggerFunctions));
        return true;
    }
};

// The name table, built on first use so that libraries constructed before
// main may add themselves; it holds this library's own libraries from the
// start.
struct LibraryTable {
    DebuggerLibrary debugger;
    StandardLibrary io{luaopen_io, LUA_IOLIBNAME};
    StandardLibrary string{luaopen_string, LUA_STRLIBNAME};
    StandardLibrary math{luaopen_math, LUA_MATHLIBNAME};
    StandardLibrary table{luaopen_table, LUA_TABLIBNAME};
    // The values point at the members above, so the struct must stay where it was built; a copy
    // would still point into the original.
    std::map<std::string, LuaLibrary*> libraries{
        {LUALIB_DEBUGGER, &debugger}, {STDLIB_IO, &io},       {STDLIB_STRING, &string},
        {STDLIB_MATH, &math},         {STDLIB_TABLE, &table},
    };
};

LibraryTable& Libraries()
{
    // A global library that adds itself in its constructor finishes construction after this table,
    // so it is destroyed earlier and its destructor can still call RemLibrary.
    static LibraryTable table;
    return table;
}

} // namespace

// --- LuaLibMan ----------------------------------------------------------------

bool LuaLibMan::AddLibrary(const char* name, LuaLibrary* library)
{
    if (name == nullptr || library == nullptr) return false;
    auto& libraries = Libraries().libraries;
    // emplace leaves an existing entry untouched. Adding the same library under its name twice
    // returns true both times; a different library under that name returns false.
    const auto [it, added] = libraries.emplace(name, library);
    return added || it->second == library;
}

bool LuaLibMan::RemLibrary(const char* name, LuaLibrary* library)
{
    if (name == nullptr) return false;
    auto& libraries = Libraries().libraries;
    const auto it = libraries.find(name);
    // A null library never matches, as AddLibrary stores none. Removal only ends lookup by name:
    // configs already registered with the library keep what it set up.
    if (it == libraries.end() || it->second != library) return false;
    libraries.erase(it);
    return true;
}

LuaLibrary* LuaLibMan::FindLibrary(const char* name)
{
    if (name == nullptr) return nullptr;
    auto& libraries = Libraries().libraries;
    const auto it = libraries.find(name);
    return it == libraries.end() ? nullptr : it->second;
}
