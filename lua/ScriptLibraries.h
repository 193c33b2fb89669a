#pragma once
// The Lua libraries of the game and the script-library subsystem, added by
// name to LuaLibMan so that a script state can register them
// ("gameobj_game", "game_misc",
// "lib_localizer", "lualib_quon", "luacameralib", "GameEngine", "Sound",
// "luanisletlib", "luaanimatorlib", "blueprint", "simvis").
//
// The application builds one ScriptLibraries among its global objects,
// before any script state registers a library, and destroys it at exit,
// which takes the names out of LuaLibMan again.
#include <memory>
#include <vector>

#include "Engine/Script/LuaLibrary.h"

// A library known by name that adds no functions to a script state:
// registering it succeeds and changes nothing; deregistering clears the
// state's binding object.
class NamedScriptLibrary : public LuaLibrary {
public:
    explicit NamedScriptLibrary(const char* name) : m_name(name) {}
    const char* GetName() const { return m_name; }
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;

private:
    const char* m_name;
};

class LuaGameMisc final : public NamedScriptLibrary {
public:
    LuaGameMisc() : NamedScriptLibrary("game_misc") {}
};
class LuaLocalizer final : public NamedScriptLibrary {
public:
    LuaLocalizer() : NamedScriptLibrary("lib_localizer") {}
};
class LuaQuon final : public NamedScriptLibrary {
public:
    LuaQuon() : NamedScriptLibrary("lualib_quon") {}
};
class LuaCameraLib final : public NamedScriptLibrary {
public:
    LuaCameraLib() : NamedScriptLibrary("luacameralib") {}
};
class LuaGameEngine final : public NamedScriptLibrary {
public:
    LuaGameEngine() : NamedScriptLibrary("GameEngine") {}
};
class LuaSoundLib final : public NamedScriptLibrary {
public:
    LuaSoundLib() : NamedScriptLibrary("Sound") {}
};
class LuaNISletLib final : public NamedScriptLibrary {
public:
    LuaNISletLib() : NamedScriptLibrary("luanisletlib") {}
};
class LuaAnimatorLib final : public NamedScriptLibrary {
public:
    LuaAnimatorLib() : NamedScriptLibrary("luaanimatorlib") {}
};
class LuaBlueprintLib final : public NamedScriptLibrary {
public:
    LuaBlueprintLib() : NamedScriptLibrary("blueprint") {}
};
// The simulation visuals' library.
class LuaSimVis final : public NamedScriptLibrary {
public:
    LuaSimVis() : NamedScriptLibrary("simvis") {}
};

class ScriptLibraries {
public:
    // Builds the libraries and adds each to LuaLibMan, in the order above.
    ScriptLibraries();
    // Removes them from LuaLibMan.
    ~ScriptLibraries();
    ScriptLibraries(const ScriptLibraries&) = delete;
    ScriptLibraries& operator=(const ScriptLibraries&) = delete;

private:
    struct Entry {
        const char* name;
        std::unique_ptr<LuaLibrary> library;
    };
    std::vector<Entry> m_libraries;
};
