/*
 * Creates the game's script libraries, owns them in one list and announces them to LuaLibMan,
 * which gets raw pointers. Libraries without functions of their own share the base class's
 * Register and Unregister.
 */
#include "lua/ScriptLibraries.h"

#include "Engine/Script/LuaConfig.h"
#include "Src/GameObj/LLGameObj_Game.h"

bool NamedScriptLibrary::Register(LuaConfig& config)
{
    (void)config;
    return true;
}

bool NamedScriptLibrary::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}

ScriptLibraries::ScriptLibraries()
{
    auto add = [this](std::unique_ptr<NamedScriptLibrary> library) {
        const char* name = library->GetName();
        m_libraries.push_back({name, std::move(library)});
    };
    // Entered directly under its kName, while add asks the library for its name.
    m_libraries.push_back({LLGameObj_Game::kName, std::make_unique<LLGameObj_Game>()});
    add(std::make_unique<LuaGameMisc>());
    add(std::make_unique<LuaLocalizer>());
    add(std::make_unique<LuaQuon>());
    add(std::make_unique<LuaCameraLib>());
    add(std::make_unique<LuaGameEngine>());
    add(std::make_unique<LuaSoundLib>());
    add(std::make_unique<LuaNISletLib>());
    add(std::make_unique<LuaAnimatorLib>());
    add(std::make_unique<LuaBlueprintLib>());
    add(std::make_unique<LuaSimVis>());
    for (Entry& entry : m_libraries) {
        LuaLibMan::AddLibrary(entry.name, entry.library.get());
    }
}

ScriptLibraries::~ScriptLibraries()
{
    for (Entry& entry : m_libraries) {
        // The entries are removed while the libraries still exist; m_libraries is freed after this
        // body.
        LuaLibMan::RemLibrary(entry.name, entry.library.get());
    }
}
