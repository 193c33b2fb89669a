#pragma once
// Named Lua libraries.
//
// A library is an object (usually a global one, built before main) that
// adds itself to LuaLibMan under a name; LuaConfig::RegisterLibrary(name)
// then calls its Register with that config. One library may be registered
// with several configs at once; the bindings it makes for each are kept per
// config (StoreLuaBindingObj) until ClearLuaBindingObj.
//
// Libraries of this library itself, always present in LuaLibMan:
//   LUALIB_DEBUGGER  "Debugger_Traceback([message])" returns the script's
//                    call stack as text; "Debugger_PrintTraceback([message])"
//                    traces it as "LUA -- <traceback>".
//   STDLIB_IO, STDLIB_STRING, STDLIB_MATH, STDLIB_TABLE  open Lua's standard
//                    library of that name in the state (the global io,
//                    string (with the string methods), math, table);
//                    deregistering removes it again.
// Data files never see any of them (LuaConfigSave).
#include <cstddef>
#include <memory>

#include "Engine/Script/LuaBinding.h"

class LuaConfig;

inline constexpr const char* LUALIB_DEBUGGER = "lua_debugger";
inline constexpr const char* STDLIB_IO = "stdlib_io";
inline constexpr const char* STDLIB_STRING = "stdlib_string";
inline constexpr const char* STDLIB_MATH = "stdlib_math";
inline constexpr const char* STDLIB_TABLE = "stdlib_table";

class LuaLibrary {
public:
    LuaLibrary();
    virtual ~LuaLibrary();
    LuaLibrary(const LuaLibrary&) = delete;
    LuaLibrary& operator=(const LuaLibrary&) = delete;

    virtual bool Register(LuaConfig& config) = 0;
    virtual bool Unregister(LuaConfig& config) = 0;

    // Keeps a binding made for config alive until ClearLuaBindingObj(config).
    void StoreLuaBindingObj(LuaConfig& config, const LuaBinding::Obj& obj);
    // Releases every binding kept for config (removing their globals).
    void ClearLuaBindingObj(LuaConfig& config);
    size_t GetStoredBindingCount(const LuaConfig& config) const;

private:
    struct BindingStore;
    std::unique_ptr<BindingStore> m_store; // null until the first binding is stored
};

// The process's table of libraries by name (case-sensitive). Safe to use
// from static initialisers: the table is built on first use. Not locked:
// libraries are added before main and registered from the main thread.
class LuaLibMan {
public:
    // False when the name already belongs to another library (the table is
    // unchanged) or an argument is null. The library is not owned.
    static bool AddLibrary(const char* name, LuaLibrary* library);
    // Removes the name only while it belongs to library.
    static bool RemLibrary(const char* name, LuaLibrary* library);
    static LuaLibrary* FindLibrary(const char* name);
};
