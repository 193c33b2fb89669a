#pragma once
// The Lua value watcher: a list of global-state expressions whose values are
// shown while it is active, and its Lua library "lualcwatcher".
//
// The step "Lua Tools" creates the library object (LuaLCWatcherLib::Create),
// which creates the watcher, and registers the library with the global
// script state; its unload deregisters it and destroys both.
#include <memory>
#include <string>
#include <vector>

#include "Engine/Script/LuaLibrary.h"

class LCWatcher {
public:
    static LCWatcher* Instance();

    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    void AddWatch(const std::string& expression);
    void ClearWatches();
    // Re-reads every watched value from the global script state while the
    // watcher is active; called every active frame.
    void Update();

    struct Watch {
        std::string expression;
        std::string value;
    };
    const std::vector<Watch>& GetWatches() const { return m_watches; }

private:
    friend class LuaLCWatcherLib;
    bool m_active = false;
    std::vector<Watch> m_watches;
};

class LuaLCWatcherLib final : public LuaLibrary {
public:
    static constexpr const char* kName = "lualcwatcher";

    // Creates the library object and the watcher; a second call replaces
    // both. The library is added to LuaLibMan under its name.
    static LuaLCWatcherLib* Create();
    static LuaLCWatcherLib* Instance();
    // Removes it from LuaLibMan and deletes the library and the watcher.
    static void Destroy();

    ~LuaLCWatcherLib() override;
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;

    LCWatcher& GetWatcher() { return m_watcher; }

    // Only Create makes the library.
    class CreateKey {
        friend class LuaLCWatcherLib;
        CreateKey() = default;
    };
    explicit LuaLCWatcherLib(CreateKey) {}

private:
    LCWatcher m_watcher;
};
