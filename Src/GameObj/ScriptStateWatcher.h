#pragma once
// The developer's watcher of script values sits above the game object, so
// it registers itself here while it exists; the game offers its mission
// script state to it as "ZARV" once the game rules have registered their
// functions, and takes it back before the state goes. Without a registered
// watcher the hand-over does nothing. Main thread only.
#include <string>

class LuaConfig;

class ScriptStateWatcher {
public:
    virtual ~ScriptStateWatcher() = default;

    // The state is not owned; it stays valid until RemoveState(name).
    virtual void AddState(const std::string& name, LuaConfig& state) = 0;
    virtual void RemoveState(const std::string& name) = 0;

    // Registers `watcher` (not owned; null withdraws the registration).
    static void Set(ScriptStateWatcher* watcher);
    static ScriptStateWatcher* Get();
};
