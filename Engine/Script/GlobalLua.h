#pragma once
// The global script state: the one LuaConfig shared by the developer
// console, the front-end scripts and the application's libraries. It opens
// Lua's base library (print, pcall, type, pairs, ...); further libraries are
// registered by name (LuaConfig::RegisterLibrary).
class LuaConfig;

class GlobalLua {
public:
    // Creates the state; a second call while it exists does nothing.
    static void Initialize();
    static bool IsInitialized();
    // The state; a fatal report when Initialize has not run.
    static LuaConfig& GetState();
    // Destroys the state (deregistering the libraries still registered).
    static void Shutdown();
};
